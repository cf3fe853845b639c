/*
 * Creates the asset screen's detail registers and adds their pages to the shared page list.
 * Construction loads the message texts and builds the registers; Install, called afterwards, wires
 * them in a fixed page order.
 */
#include "details/DetailRegisters.h"

#include "details/Especificacoes.h"
#include "details/ParametrizacaoContabil.h"
#include "details/PhotoRegister.h"
#include "details/Rateio.h"
#include "details/Suspensao.h"
#include "shared/DetailSets.h"
#include "shared/ScreenParts.h"

#include "qvl/services/Messages.h"

namespace qpx {

namespace {

// The registers' texts come before the registers: some fill their lists from them.
ScreenParts &withTexts(ScreenParts &parts)
{
    parts.msg->LoadFromResource(QStringLiteral(":/qpx00200/details/Details.msg"));
    return parts;
}

} // namespace

// Members are built in the order the class declares them, so especificacoes has to stay declared
// first for withTexts to run ahead of the other registers.
DetailRegisters::DetailRegisters(ScreenParts &parts, std::function<void()> habilitaBotao)
    : especificacoes(std::make_unique<Especificacoes>(withTexts(parts))),
      contabil(std::make_unique<ParametrizacaoContabil>(parts)), rateio(std::make_unique<Rateio>(parts)),
      suspensao(std::make_unique<Suspensao>(parts)), taxCredits(MakeTaxCreditPage(parts, std::move(habilitaBotao))),
      photos(new PhotoRegister(parts)), p(parts)
{}

// Defined here because the owning pointers need the complete register types to delete them.
DetailRegisters::~DetailRegisters() = default;

void DetailRegisters::Install()
{
    DetailSets &pages = *p.details;
    pages.Add(especificacoes->Install());
    pages.Add(contabil->Install());
    pages.Add(rateio->Install());
    for (DetailPage &page : taxCredits.Pages())
        pages.Add(std::move(page));
    pages.Add(suspensao->Install());
    pages.Add(photos->Wire());
}

} // namespace qpx
