#pragma once
#include <memory>

namespace qpx {

struct ScreenParts;
class Especificacoes;
class ParametrizacaoContabil;
class Rateio;
class Suspensao;

// The detail registers of the asset screen that live in their own sources: specifications,
// accounting parameters, apportionment and suspension periods. Install() gives each its
// fields, messages, handlers and loaders (through ScreenParts::details).
class DetailRegisters {
public:
    explicit DetailRegisters(ScreenParts &parts);
    ~DetailRegisters();

    void Install();

    // The silent loads from the asset's group, for the asset save right after a new asset
    // has been stored: the group's specifications, then its accounts, each only when the group
    // has some; no message for an empty group and no refresh. A server failure is reported
    // and aborts like any other.
    void CarregaDoGrupoSilencioso();

    std::unique_ptr<Especificacoes> especificacoes;
    std::unique_ptr<ParametrizacaoContabil> contabil;
    std::unique_ptr<Rateio> rateio;
    std::unique_ptr<Suspensao> suspensao;

private:
    ScreenParts &p;
};

} // namespace qpx
