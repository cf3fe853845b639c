#include "shared/ScreenParts.h"
#include "ui_ManutBemPages.h"

#include "asset/TfrmManutBem.h"
#include "qvl/ui/TMaskEdit.h"
#include "qvl/ui/TPageControl.h"

namespace qpx {

QList<qvl::TTabSheet *> ScreenParts::Pages() const
{
    return {form->tshPadrao,       ui->tshFormulario,       ui->tshDadosComplementares,
            ui->tshObservacaoFoto, ui->tshDadosDepreciacao, ui->tshEspecBemAtivo,
            ui->tshCtblBemAtivo,   ui->tshRateio,           ui->tshCiap,
            ui->tshSuspensao};
}

QList<ScreenParts::PageItem> ScreenParts::PageItems() const
{
    return {{ui->mnuPadrao, form->tshPadrao},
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
