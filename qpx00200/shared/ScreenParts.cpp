/*
 * Gives the asset screen's routines its pages and menu items and tells which page is showing, read
 * from the widgets at each call and not stored. The pointers are used unchecked, so screen, own
 * and ui must be set first.
 */
#include "shared/ScreenParts.h"
#include "ui_ManutBemPages.h"

#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/ui/TMaskEdit.h"
#include "qvl/ui/TPageControl.h"
#include "ui_TfrmManutBem.h"

namespace qpx {

QList<qvl::TTabSheet *> ScreenParts::Pages() const
{
    return {screen->tshPadrao,     ui->tshFormulario,       ui->tshDadosComplementares,
            ui->tshObservacaoFoto, ui->tshDadosDepreciacao, ui->tshEspecBemAtivo,
            ui->tshCtblBemAtivo,   ui->tshRateio,           ui->tshCiap,
            ui->tshSuspensao};
}

// The order differs from Pages(): tshRateio is seventh here and eighth there, and tshSuspensao has
// no item, so one index can't serve both lists.
QList<ScreenParts::PageItem> ScreenParts::PageItems() const
{
    return {{ui->mnuPadrao, screen->tshPadrao},
            {ui->mnuFormulario, ui->tshFormulario},
            {ui->mnuDadosComplementares, ui->tshDadosComplementares},
            {ui->mnuObservacaoFoto, ui->tshObservacaoFoto},
            {ui->mnuDadosDepreciacao, ui->tshDadosDepreciacao},
            {ui->mnuEspecBemAtivo, ui->tshEspecBemAtivo},
            {ui->mnuRateio, ui->tshRateio},
            {ui->mnuCtblBemAtivo, ui->tshCtblBemAtivo},
            {ui->mnuCIAP, ui->tshCiap}};
}

QString ScreenParts::Company() const
{
    return own->medEmpresa->text().trimmed();
}

bool ScreenParts::InView(const QWidget *page) const
{
    return screen->pgcPadrao->currentWidget() == page;
}

// Looks at pgcCiap alone, so it can be true while pgcPadrao shows another page.
bool ScreenParts::CiapInView(const QWidget *innerPage) const
{
    return ui->pgcCiap->currentWidget() == innerPage;
}

} // namespace qpx
