/*
 * Evaluates the enabling table's rules against a bit mask of the screen's state, and switches a
 * container's children on or off together.
 */
#include "shared/EnableRules.h"

#include "qvl/ui/Control.h"
#include "qvl/ui/TCustomEdit.h"

#include <QWidget>

namespace qpx {
namespace {

bool isDisplayOnlyEdit(QWidget *w)
{
    return qobject_cast<qvl::TCustomEdit *>(w) && qvl::colorOf(w) == QLatin1String("clBtnFace");
}

} // namespace

void SetChildEnabledNovo(QWidget *container, bool enabled)
{
    if (!container)
        return;
    for (QWidget *child : container->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (qvl::tagOf(child) == 99 || isDisplayOnlyEdit(child))
            continue;
        child->setEnabled(enabled);
    }
}

int EvalRule(const EnableRule &rule, unsigned state)
{
    switch (rule.kind) {
    case EnableRule::On:
        return 1;
    case EnableRule::Off:
        return 0;
    case EnableRule::Keep:
        return -1;
    case EnableRule::When:
        // Extra bits do no harm: for needs nB|nR, which is 5, state 13 gives 1, while state 9
        // lacks nR and gives 0.
        return (state & rule.needs) == rule.needs ? 1 : 0;
    }
    return 0;
}

} // namespace qpx
