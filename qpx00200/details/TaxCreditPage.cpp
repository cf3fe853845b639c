#include "details/TaxCreditPage.h"

#include "asset/TfrmManutBem.h"
#include "details/ImpostoBem.h"
#include "details/Parcela.h"
#include "shared/DetailSets.h"
#include "shared/ScreenParts.h"

#include "qvl/services/Messages.h"

namespace qpx {

TaxCreditPage InstallTaxCreditPage(ScreenParts &parts, std::function<void()> habilitaBotao)
{
    parts.msg->LoadFromResource(QStringLiteral(":/qpx00200/details/TaxCredits.msg"));
    TaxCreditPage page;
    page.credits = new ImpostoBemRegister(parts, habilitaBotao, parts.form);
    page.installments = new ParcelaRegister(parts, habilitaBotao, parts.form);
    ParcelaRegister *installments = page.installments;
    ImpostoBemRegister *credits = page.credits;
    page.credits->AtualizaParcela = [installments] { installments->AtualizaParcela(); };
    parts.details->AtualizaImposto = [credits] { credits->AtualizaImposto(); };
    parts.details->AtualizaParcela = [installments] { installments->AtualizaParcela(); };
    return page;
}

} // namespace qpx
