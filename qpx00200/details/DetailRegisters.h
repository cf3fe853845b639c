#pragma once
#include "details/TaxCreditPage.h"
#include <functional>
#include <memory>

namespace qpx {

struct ScreenParts;
class Especificacoes;
class ParametrizacaoContabil;
class PhotoRegister;
class Rateio;
class Suspensao;

// The detail registers of the asset screen, one per page (the tax credits' page has two):
// built with the screen (each makes its list and binds its page's controls to it), then
// installed, each handing the screen its page's record (ScreenParts::details), in page
// order. A new page is one more register here.
class DetailRegisters {
public:
    DetailRegisters(ScreenParts &parts, std::function<void()> habilitaBotao);
    ~DetailRegisters();

    void Install();

    std::unique_ptr<Especificacoes> especificacoes;
    std::unique_ptr<ParametrizacaoContabil> contabil;
    std::unique_ptr<Rateio> rateio;
    std::unique_ptr<Suspensao> suspensao;
    TaxCreditPage taxCredits;        // children of the screen
    PhotoRegister *photos = nullptr; // child of the screen

private:
    ScreenParts &p;
};

} // namespace qpx
