#include "details/DetailRegisters.h"

#include "details/Especificacoes.h"
#include "details/ParametrizacaoContabil.h"
#include "details/Rateio.h"
#include "details/Suspensao.h"
#include "shared/DetailSets.h"
#include "shared/ScreenParts.h"

#include "qvl/services/Messages.h"

namespace qpx {

DetailRegisters::DetailRegisters(ScreenParts &parts)
    : especificacoes(std::make_unique<Especificacoes>(parts)),
      contabil(std::make_unique<ParametrizacaoContabil>(parts)), rateio(std::make_unique<Rateio>(parts)),
      suspensao(std::make_unique<Suspensao>(parts)), p(parts)
{}

DetailRegisters::~DetailRegisters() = default;

void DetailRegisters::Install()
{
    p.msg->LoadFromResource(QStringLiteral(":/qpx00200/details/Details.msg"));
    especificacoes->Install();
    contabil->Install();
    rateio->Install();
    suspensao->Install();
    p.details->CarregaDoGrupoSilencioso = [this] { CarregaDoGrupoSilencioso(); };
}

void DetailRegisters::CarregaDoGrupoSilencioso()
{
    especificacoes->CarregaEspecGrupo(true);
    contabil->CarregaCtblGrupo(true);
}

} // namespace qpx
