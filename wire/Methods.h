/*
 * Keeps the remote call contract in one macro table and turns each of its lines into a
 * compile-time constant. QPX_WIRE_METHODS takes the name of another macro and applies it to every
 * line, so one list can yield different code. Here it defines a Method per line through
 * makeMethod, which counts the kinds and checks their limit while compiling; Methods.cpp applies
 * it again to collect the addresses of those constants. Code that knows its method in advance
 * names the constant, as in method::GetBem, while a name held as text goes through findMethod.
 * Both reach the same object.
 */
#pragma once
#include "wire/ArgKind.h"
#include <QString>

namespace qpx::wire {

// One remote method of the data module QPX00200.rdmBem: its name and the kinds of its
// positional arguments, in order. The server registers its handlers under these and the
// client names its calls through them, so both speak the same contract.
struct Method {
    // Fixes the length of kinds, so a Method is a flat constant that needs no allocation. GetBem
    // fills it exactly, with one Str and eleven Ref; a method with thirteen arguments needs this
    // raised first, which makes every Method larger.
    static constexpr int MaxArgs = 12;
    // For a table method this is the spelling of its line, case included (getBemPrin, Vd_Impost).
    // It points to a string literal, so it stays valid for the whole run and must not be freed.
    const char *name;
    // The number of valid entries in kinds, and the only mark of where they end: 0 for Logout, 2
    // for Login, 12 for GetBem. A loop over kinds must stop here, not at MaxArgs.
    int argCount;
    // Entries from argCount on are value-initialised to 0, which is ArgKind::Str, so they look
    // like real string arguments: GetResponsavel has argCount 1, yet kinds[1] to kinds[11] read
    // Str as well. Position carries meaning, as kinds[i] describes argument i of the call.
    ArgKind kinds[MaxArgs];

    QString qname() const { return QString::fromLatin1(name); }
};

// The length of the pack K gives argCount, so no count is written by hand: two kinds after the
// name yield 2. Being constexpr, it lets the compiler build the table's constants, with no
// start-up code whose order could matter. Only the pointer to the name is stored, so the caller
// must pass text that outlives the Method, as a literal does.
template <class... K> constexpr Method makeMethod(const char *name, K... kinds)
{
    // The bound is inclusive: 12 kinds pass, 13 stop the build. Without this check the array
    // initialiser below would still refuse the excess, but with a less direct message.
    static_assert(sizeof...(K) <= Method::MaxArgs, "too many arguments for a remote method");
    // Fields are filled by position, so this order must match the struct's. Each kind must already
    // be an ArgKind, since a scoped enum takes no plain number here. An empty pack leaves {} and
    // the whole array value-initialised.
    return Method{name, int(sizeof...(K)), {kinds...}};
}

// The table: one line a method, M(Name, kinds...).
#define QPX_WIRE_METHODS(M)                                                                                            \
    M(Login, Str, Str)                                                                                                 \
    M(Logout)                                                                                                          \
    M(Ping)                                                                                                            \
    M(GetCtblBemAtivo, Str, Str)                                                                                       \
    M(GetPesqTipoContaBem, Str, Str)                                                                                   \
    M(GetVd_TipoConta, Str, Str, Str)                                                                                  \
    M(GetPesqContCtbl, Str, Str)                                                                                       \
    M(GetVd_ContCtbl, Str, Str, Str)                                                                                   \
    M(GetCtblGrupoBem, Str, Str, Str)                                                                                  \
    M(SetCtblBemAtivoGrupo, Str, Str, Str, Str, Str)                                                                   \
    M(SetCtblBemAtivo, Var)                                                                                            \
    M(GetRateio, Str, Str)                                                                                             \
    M(VdFilialRat, Str, Str)                                                                                           \
    M(VdCentCustRat, Str, Str)                                                                                         \
    M(VdRateio, Str, Str, Str, Str)                                                                                    \
    M(SetRateio, Var)                                                                                                  \
    M(GetSerieNF, Str, Ref, Ref)                                                                                       \
    M(GetNFEntrada, Str, Str, Ref, Ref)                                                                                \
    M(GetPesqsProd, Str, Str)                                                                                          \
    M(getBemPrin, Str, Str)                                                                                            \
    M(GetVd_BemPrin, Str, Str)                                                                                         \
    M(GetResponsavel, Str)                                                                                             \
    M(GetSetor, Str, Str)                                                                                              \
    M(getCalculosQpx, Str, Str, Str, Str, Str, Str)                                                                    \
    M(GetBem, Str, Ref, Ref, Ref, Ref, Ref, Ref, Ref, Ref, Ref, Ref, Ref)                                              \
    M(GetOperacaoBem, Str, Str)                                                                                        \
    M(GetGrbPis, Str, Str)                                                                                             \
    M(PrxBemAtivo, Str)                                                                                                \
    M(SetBem, Var, Str)                                                                                                \
    M(FiltrSeqCadAuto, Str)                                                                                            \
    M(Vd_BemCadAuto, Str, Str)                                                                                         \
    M(CadastAuto, Str, Str, Str, Str, Str, Str, Ref, Ref, Ref, Ref)                                                    \
    M(VdSuspensaoLote, Str, Date, Date, Str)                                                                           \
    M(SetSuspensaoLote, Str, Str, Str, Str, Date, Date, Str)                                                           \
    M(GetFornecedor)                                                                                                   \
    M(GetVdFornecedor, Str)                                                                                            \
    M(pesqNFFilt, Str, Str)                                                                                            \
    M(getCentCusto, Ref)                                                                                               \
    M(GetFotoBem, Str, Str)                                                                                            \
    M(GetImagemFotoBem, Str, Str, Str)                                                                                 \
    M(prxFotoBem, Str, Str)                                                                                            \
    M(SetFotoBem, Var)                                                                                                 \
    M(Atualiza_Ajuste, Str, Str, Str, Str)                                                                             \
    M(Inclui_Obs, Str, Str, Str)                                                                                       \
    M(Manut_Foto, Str, Str, Str)                                                                                       \
    M(OpenQuery, Str, Var)                                                                                             \
    M(GetEspecBemAtivo, Str, Str)                                                                                      \
    M(GetEspecificacao, Str, Str)                                                                                      \
    M(GetVD_Especificacao, Str, Str, Str)                                                                              \
    M(GetEspecBemAtivoGrupo, Str, Str, Str)                                                                            \
    M(SetEspecBemAtivoGrupo, Str, Str, Str, Str, Str)                                                                  \
    M(SetEspecBemAtivo, Var)                                                                                           \
    M(getSuspensao, Str, Str)                                                                                          \
    M(VdSuspensao, Str, Str, Date, Date)                                                                               \
    M(SetSuspensao, Var)                                                                                               \
    M(GetImpostoBem, Str, Str)                                                                                         \
    M(GetImposto, Str, Str)                                                                                            \
    M(Vd_Impost, Str)                                                                                                  \
    M(GetVdImposto, Str, Str, Str)                                                                                     \
    M(GetImpostoDFE, Str, Str, Str, Str, Str, Str, Str, Str, Str)                                                      \
    M(SetImposto, Var)                                                                                                 \
    M(SetImpostoPis, Str, Str, Str, Str, Str, Str)                                                                     \
    M(GetParcela, Str, Str, Str)                                                                                       \
    M(SetParcela, Var)                                                                                                 \
    M(SetDelParcela, Str, Str, Str)                                                                                    \
    M(GeraParcelaImposto, Str, Str, Str, Num, Date, Str, Str, Str, Str, Num)                                           \
    M(SimulaFechamento, Str, Str)                                                                                      \
    M(CalculaFechamento, Str, Str)                                                                                     \
    M(EstornaFechamento, Str, Str)                                                                                     \
    M(GetProgressoFechamento, Str)                                                                                     \
    M(GetProxCompetencia, Str)                                                                                         \
    M(GetFechamento, Str)                                                                                              \
    M(GetLanctoFechamento, Str, Str)                                                                                   \
    M(GetLanctoFechamentoCsv, Str, Str)                                                                                \
    M(GetErroFechamento, Str, Str)                                                                                     \
    M(GetProjecaoDepreciacao, Str, Str)                                                                                \
    M(GeraBlocoG, Str, Str)                                                                                            \
    M(GeraBlocoF, Str, Str)                                                                                            \
    M(SimulaBaixaBem, Str, Str, Date, Str, Str, Num, Num, Num, Str, Str, Str)                                          \
    M(BaixaBem, Str, Str, Date, Str, Str, Num, Num, Num, Str, Str, Str)                                                \
    M(EstornaBaixaBem, Str, Str)                                                                                       \
    M(TransfereBens, Str, Str, Date, Str, Str, Str, Str)                                                               \
    M(GetMovimentosBem, Str, Str)                                                                                      \
    M(AbreInventario, Str, Str, Var)                                                                                   \
    M(GetInventarios, Str)                                                                                             \
    M(RegistraLeitura, Str, Str, Str, Str, Str, Str, Str, Str)                                                         \
    M(RegistraLeituras, Str, Str, Str, Var)                                                                            \
    M(GetTotaisInventario, Str, Str)                                                                                   \
    M(GetConciliacao, Str, Str)                                                                                        \
    M(FechaInventario, Str, Str)                                                                                       \
    M(MoveEncontradosOutroLocal, Str, Str)                                                                             \
    M(GetDireitosEmpresa, Str)                                                                                         \
    M(GetHistoricoBem, Str, Str)

namespace method {
namespace kind {
// Lets table lines write Str or Ref without ArgKind:: in front. The lines are expanded inside
// method, which pulls these names in with the using directive below. A new ArgKind needs a
// constant here before a table line can use it.
inline constexpr ArgKind Str = ArgKind::Str, Ref = ArgKind::Ref, Var = ArgKind::Var, Date = ArgKind::Date,
                         Num = ArgKind::Num;
}
using namespace kind;
// #name makes the literal from the same word that names the constant, so the two cannot drift
// apart. __VA_OPT__ writes the comma only when kinds follow: Ping becomes makeMethod("Ping"),
// GetSetor becomes makeMethod("GetSetor", Str, Str). A plain comma would leave Ping with an empty
// last argument, which does not compile. inline gives each constant one address in the whole
// program, so pointers taken in different source files compare equal.
#define QPX_WIRE_DEFINE_METHOD(name, ...) inline constexpr Method name = makeMethod(#name __VA_OPT__(, ) __VA_ARGS__);
QPX_WIRE_METHODS(QPX_WIRE_DEFINE_METHOD)
#undef QPX_WIRE_DEFINE_METHOD
} // namespace method

// Every method of the table, in its order.
const Method *const *methodsBegin();
// One past the last entry, so not to be dereferenced. Entries are themselves pointers: an iterator
// it reaches the method's name as (*it)->name.
const Method *const *methodsEnd();
// Equals methodsEnd() - methodsBegin(), and follows the table by itself when a line is added.
int methodCount();
// The method of that name in any letter case (names match so on the wire); nullptr when none.
const Method *findMethod(const QString &name);

} // namespace qpx::wire
