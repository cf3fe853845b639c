/*
 * Gives callers one access point for user dialogs: an installed service if there is one, otherwise
 * a QtInteraction built on first use. The two title helpers split a text at "|": "A|B" gives the
 * caption "A" and the empty text "B".
 */
#include "qvl/dialogs/Interaction.h"
#include "qvl/dialogs/QtInteraction.h"

namespace qvl {

namespace {
IInteraction *g_installed = nullptr;   // UI thread only

IInteraction &production()
{
    static QtInteraction service;
    return service;
}
} // namespace

IInteraction &Interaction() { return g_installed ? *g_installed : production(); }

// Returns the previous service so the caller can put it back; null brings back the default one.
// Ownership stays with the caller.
IInteraction *SetInteraction(IInteraction *service)
{
    IInteraction *previous = g_installed;
    g_installed = service;
    return previous;
}

bool ConfirmaExclusao(QWidget *parent)
{
    return Interaction().question(parent, QStringLiteral("Confirma a exclusão do registro?"), MsgType::Confirmation,
                                  mbYesNo, mrNo)
        == mrYes;
}

QString TitleCaption(const QString &title) { return title.section(QLatin1Char('|'), 0, 0); }
QString TitleEmptyText(const QString &title) { return title.section(QLatin1Char('|'), 1); }

} // namespace qvl
