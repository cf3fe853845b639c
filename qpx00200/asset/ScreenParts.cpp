/*
 * Reads the company and the page in front from the live controls at each call, so the answers
 * follow the user without any stored copy.
 */
#include "asset/ScreenParts.h"
#include "ui_ManutBemPages.h"

#include "asset/TfrmManutBem.h"
#include "qvl/ui/TMaskEdit.h"
#include "qvl/ui/TPageControl.h"

namespace qpx {

QString ScreenParts::Company() const
{
    return form->medEmpresa->text().trimmed();
}

bool ScreenParts::InView(const QWidget *page) const
{
    return form->pgcPadrao->currentWidget() == page;
}

bool ScreenParts::CiapInView(const QWidget *innerPage) const
{
    return ui->pgcCiap->currentWidget() == innerPage;
}

} // namespace qpx
