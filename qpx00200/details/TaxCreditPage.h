#pragma once
#include "shared/DetailSets.h"
#include <functional>

namespace qpx {

struct ScreenParts;
class ImpostoBemRegister;
class ParcelaRegister;

// The "Créditos de Impostos" page: the credit and installment registers with the PIS/COFINS
// indicators, each with the record of its inner page. The objects are children of the screen.
struct TaxCreditPage {
    ImpostoBemRegister *credits = nullptr;
    ParcelaRegister *installments = nullptr;
    QList<DetailPage> Pages() const;
};
TaxCreditPage MakeTaxCreditPage(ScreenParts &parts, std::function<void()> habilitaBotao);

} // namespace qpx
