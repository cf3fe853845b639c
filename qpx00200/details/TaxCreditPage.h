#pragma once
#include <functional>

namespace qpx {

struct ScreenParts;
class ImpostoBemRegister;
class ParcelaRegister;

// The "Créditos de Impostos" page: the credit and installment registers with the PIS/COFINS
// indicators, their loaders given to DetailSets. The objects are children of the screen.
struct TaxCreditPage {
    ImpostoBemRegister *credits = nullptr;
    ParcelaRegister *installments = nullptr;
};
TaxCreditPage InstallTaxCreditPage(ScreenParts &parts, std::function<void()> habilitaBotao);

} // namespace qpx
