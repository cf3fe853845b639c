/*
 * Assembles the tax credit page from its two registers and wires them together, then hands out
 * their page records, credits first.
 */
#include "details/TaxCreditPage.h"

#include "details/ImpostoBem.h"
#include "details/Parcela.h"
#include "shared/ScreenParts.h"

#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/services/Messages.h"

namespace qpx {

TaxCreditPage MakeTaxCreditPage(ScreenParts &parts, std::function<void()> habilitaBotao)
{
    parts.msg->LoadFromResource(QStringLiteral(":/qpx00200/details/TaxCredits.msg"));
    TaxCreditPage page;
    page.credits = new ImpostoBemRegister(parts, habilitaBotao, parts.screen);
    // The credits must exist first, because the installments are built on their data set.
    page.installments = new ParcelaRegister(parts, page.credits->cdsImpostoBem, habilitaBotao, parts.screen);
    ParcelaRegister *installments = page.installments;
    // Captures the register's pointer, not page, which is a local returned by value.
    page.credits->AtualizaParcela = [installments] { installments->AtualizaParcela(); };
    return page;
}

QList<DetailPage> TaxCreditPage::Pages() const
{
    return {credits->Page(), installments->Page()};
}

} // namespace qpx
