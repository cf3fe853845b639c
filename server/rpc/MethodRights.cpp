/*
 * Decides whether an operator may call a method, from a table that gives for each method where its
 * company is found and which right it needs. requireMethodRights() compares the table with the
 * registry and throws on a mismatch. For a call, ruleOf() finds the rule and companiesOf()
 * collects the companies it names. refuseCall() then asks for the right on each of them at once,
 * while deferCall() hands the question over as an SQL check, joined to the session's pending check
 * if there is one.
 */
#include "rpc/MethodRights.h"
#include "store/NativePacket.h"
#include "store/Sql.h"
#include "wire/Methods.h"
#include <QJsonObject>

namespace qpx::rpc {

namespace {

using audit::Right;
constexpr int NoCompany = MethodRule::NoCompany, InChangeSet = MethodRule::InChangeSet,
              InQueryParams = MethodRule::InQueryParams;

// One line a method of wire/Methods.h. Reads need consult; writes the right of what they do.
const MethodRule Rules[] = {
    {.method = "Login", .companyArg = NoCompany},
    {.method = "Logout", .companyArg = NoCompany},
    {.method = "Ping", .companyArg = NoCompany},
    {.method = "GetCtblBemAtivo", .companyArg = 0},
    {.method = "GetPesqTipoContaBem", .companyArg = 0},
    {.method = "GetVd_TipoConta", .companyArg = 0},
    {.method = "GetPesqContCtbl", .companyArg = 0},
    {.method = "GetVd_ContCtbl", .companyArg = 1},
    {.method = "GetCtblGrupoBem", .companyArg = 0},
    {.method = "SetCtblBemAtivoGrupo", .companyArg = 0, .right = Right::Alter},
    {.method = "SetCtblBemAtivo", .companyArg = InChangeSet},
    {.method = "GetRateio", .companyArg = 0},
    {.method = "VdFilialRat", .companyArg = 0},
    {.method = "VdCentCustRat", .companyArg = NoCompany}, // cost centres are shared
    {.method = "VdRateio", .companyArg = 1},
    {.method = "SetRateio", .companyArg = InChangeSet},
    {.method = "GetSerieNF", .companyArg = NoCompany},   // a supplier's invoices: only the operator's companies'
    {.method = "GetNFEntrada", .companyArg = NoCompany}, // the same
    {.method = "GetPesqsProd", .companyArg = 1},
    {.method = "getBemPrin", .companyArg = 0},
    {.method = "GetVd_BemPrin", .companyArg = 0},
    {.method = "GetResponsavel", .companyArg = NoCompany},
    {.method = "GetSetor", .companyArg = NoCompany},
    {.method = "getCalculosQpx", .companyArg = 0},
    {.method = "GetBem", .companyArg = 0},
    {.method = "GetOperacaoBem", .companyArg = 0},
    {.method = "GetGrbPis", .companyArg = 0},
    {.method = "PrxBemAtivo", .companyArg = 0, .right = Right::Include},
    {.method = "SetBem", .companyArg = InChangeSet},
    {.method = "FiltrSeqCadAuto", .companyArg = 0},
    {.method = "Vd_BemCadAuto", .companyArg = 0},
    {.method = "CadastAuto", .companyArg = 3, .right = Right::Alter}, // reclassifies existing assets
    {.method = "VdSuspensaoLote", .companyArg = 0},
    {.method = "SetSuspensaoLote", .companyArg = 0, .right = Right::Alter},
    {.method = "GetFornecedor", .companyArg = NoCompany},
    {.method = "GetVdFornecedor", .companyArg = NoCompany},
    {.method = "pesqNFFilt", .companyArg = 0},
    {.method = "getCentCusto", .companyArg = NoCompany},
    {.method = "GetFotoBem", .companyArg = 0},
    {.method = "GetImagemFotoBem", .companyArg = 0},
    {.method = "prxFotoBem", .companyArg = 0, .right = Right::Alter},
    {.method = "SetFotoBem", .companyArg = InChangeSet},
    {.method = "Atualiza_Ajuste", .companyArg = 1, .right = Right::Alter},
    {.method = "Inclui_Obs", .companyArg = 1, .right = Right::Alter},
    {.method = "Manut_Foto", .companyArg = 1, .right = Right::Alter},
    {.method = "OpenQuery", .companyArg = InQueryParams},
    {.method = "GetEspecBemAtivo", .companyArg = 0},
    {.method = "GetEspecificacao", .companyArg = 0},
    {.method = "GetVD_Especificacao", .companyArg = 0},
    {.method = "GetEspecBemAtivoGrupo", .companyArg = 0},
    {.method = "SetEspecBemAtivoGrupo", .companyArg = 0, .right = Right::Alter},
    {.method = "SetEspecBemAtivo", .companyArg = InChangeSet},
    {.method = "getSuspensao", .companyArg = 0},
    {.method = "VdSuspensao", .companyArg = 1},
    {.method = "SetSuspensao", .companyArg = InChangeSet},
    {.method = "GetImpostoBem", .companyArg = 0},
    {.method = "GetImposto", .companyArg = 0},
    {.method = "Vd_Impost", .companyArg = NoCompany},
    {.method = "GetVdImposto", .companyArg = 1},
    {.method = "GetImpostoDFE", .companyArg = 0, .right = Right::Alter}, // adds the invoice's credits
    {.method = "SetImposto", .companyArg = InChangeSet},
    {.method = "SetImpostoPis", .companyArg = 0, .right = Right::Alter},
    {.method = "GetParcela", .companyArg = 0},
    {.method = "SetParcela", .companyArg = InChangeSet},
    {.method = "SetDelParcela", .companyArg = 0, .right = Right::Alter},
    {.method = "GeraParcelaImposto", .companyArg = 0, .right = Right::Alter},
    {.method = "SimulaFechamento", .companyArg = 0},
    {.method = "CalculaFechamento", .companyArg = 0, .right = Right::Close},
    {.method = "EstornaFechamento", .companyArg = 0, .right = Right::Reopen},
    {.method = "GetProgressoFechamento", .companyArg = 0},
    {.method = "GetProxCompetencia", .companyArg = 0},
    {.method = "GetFechamento", .companyArg = 0},
    {.method = "GetLanctoFechamento", .companyArg = 0},
    {.method = "GetLanctoFechamentoCsv", .companyArg = 0},
    {.method = "GetErroFechamento", .companyArg = 0},
    {.method = "GetProjecaoDepreciacao", .companyArg = 0},
    {.method = "GetDireitosEmpresa", .companyArg = NoCompany}, // the caller's own rights
    {.method = "GetHistoricoBem", .companyArg = 0},
    {.method = "GeraBlocoG", .companyArg = 0, .right = Right::TaxFiles},
    {.method = "GeraBlocoF", .companyArg = 0, .right = Right::TaxFiles},
    {.method = "SimulaBaixaBem", .companyArg = 0},
    {.method = "BaixaBem", .companyArg = 0, .right = Right::Alter},
    {.method = "EstornaBaixaBem", .companyArg = 0, .right = Right::Alter},
    {.method = "TransfereBens", .companyArg = 0, .right = Right::Alter},
    {.method = "GetMovimentosBem", .companyArg = 0},
    {.method = "AbreInventario", .companyArg = 0, .right = Right::Include},
    {.method = "GetInventarios", .companyArg = 0},
    {.method = "RegistraLeitura", .companyArg = 0, .right = Right::Include}, // a read adds to the count
    {.method = "RegistraLeituras", .companyArg = 0, .right = Right::Include},
    {.method = "GetTotaisInventario", .companyArg = 0},
    {.method = "GetConciliacao", .companyArg = 0},
    {.method = "FechaInventario", .companyArg = 0, .right = Right::Alter},
    {.method = "MoveEncontradosOutroLocal", .companyArg = 0, .right = Right::Alter}, // transfers the assets
};

QString lower(const char *name)
{
    return QString::fromLatin1(name).toLower();
}

// Built once, on the first call; C++ makes that initialisation thread-safe. The pointers lead into
// Rules, which lives as long as the program. If two lines had the same name in any letter case,
// the later one would replace the earlier.
const QHash<QString, const MethodRule *> &byName()
{
    static const QHash<QString, const MethodRule *> index = [] {
        QHash<QString, const MethodRule *> out;
        for (const MethodRule &r : Rules)
            out.insert(lower(r.method), &r);
        return out;
    }();
    return index;
}

} // namespace

// Expects the short name: unlike MethodRegistry::find, it does not strip the server's prefix, so a
// full name gives nullptr. Letter case does not matter.
const MethodRule *ruleOf(const QString &methodName)
{
    return byName().value(methodName.toLower(), nullptr);
}

// Goes from the registry to the table, so a table line whose method is not registered goes
// unreported. The faults come out in name order because names() is sorted.
void requireMethodRights(const MethodRegistry &registry)
{
    QStringList faults;
    for (const QString &name : registry.names()) {
        const MethodRule *rule = ruleOf(name);
        const MethodInfo *m = registry.find(name);
        if (!rule) {
            // Without this, a newly registered method would have no rule, and ruleOf() would
            // answer nullptr when it is called.
            faults.append(name + QStringLiteral(": no entry in the table of rights (server/rpc/MethodRights.cpp)"));
        } else if (rule->companyArg >= 0 &&
                   (rule->companyArg >= m->kinds.size() || m->kinds[rule->companyArg] != ArgKind::Str)) {
            // The size is tested before the kind is read, to stay inside the list. A position that
            // passes here cannot make ctx.str() throw in companiesOf(), as the arguments match the
            // registered kinds.
            faults.append(name + QStringLiteral(": its company argument is not a string argument"));
        } else if (rule->companyArg == MethodRule::InChangeSet && !m->kinds.contains(ArgKind::Var)) {
            faults.append(name + QStringLiteral(": takes no change set"));
        }
    }
    if (!faults.isEmpty())
        throw std::logic_error(("method rights: " + faults.join(QStringLiteral("; "))).toStdString());
}

namespace {

// For NoCompany and InChangeSet the list stays empty, so the right in such a line is not consulted
// by refuseCall() or deferCall().
QStringList companiesOf(const MethodRule &rule, CallContext &ctx)
{
    QStringList companies;
    if (rule.companyArg >= 0) {
        companies.append(ctx.str(rule.companyArg).trimmed());
    } else if (rule.companyArg == MethodRule::InQueryParams) {
        for (int i = 0; i < ctx.argCount(); ++i) {
            if (ctx.arg(i).kind != ArgKind::Var)
                continue;
            // A null or scalar argument becomes an empty object here and adds no company.
            const QJsonObject params = ctx.var(i).toObject();
            // Collects every key that contains the column's name, so {"P_CDEMPRESA":"01
            // ","cdempresaFim":"02"} gives "01" and "02". A value that is not a JSON string is
            // added as empty text rather than skipped.
            for (auto it = params.begin(); it != params.end(); ++it)
                if (it.key().contains(QLatin1String("CDEMPRESA"), Qt::CaseInsensitive))
                    companies.append(it.value().toString().trimmed());
        }
    }
    return companies;
}

} // namespace

// The right must hold for each company named; the first one that lacks it ends the loop and gives
// the refusal's text. std::nullopt means no objection, which is also the result when the rule
// yields no company.
std::optional<QString> refuseCall(const MethodRule &rule, CallContext &ctx)
{
    const QStringList companies = companiesOf(rule, ctx);
    for (const QString &company : std::as_const(companies))
        if (!audit::mayDo(ctx.db(), ctx.operatorCode(), company, rule.right))
            return audit::refusal(ctx.operatorCode(), company, rule.right);
    return std::nullopt;
}

} // namespace qpx::rpc

namespace qpx::rpc {

// Returns true when a check was handed to store::deferCheck; nothing has been decided yet at that
// point. Returns false, with the connection's pending check left alone, unless the call names
// exactly one non-empty company, since the statement below has room for just one.
bool deferCall(const MethodRule &rule, CallContext &ctx)
{
    const QStringList companies = companiesOf(rule, ctx);
    if (companies.size() != 1 || companies[0].isEmpty())
        return false;
    // Gives 1 or more when the operator may act, otherwise 0. Company and right are tested in the
    // join and not in the WHERE, so an administrator without a row in DIREITOOPERADOR is still
    // counted. An operator whose IDOPERATIVO is not 'A' gives 0, even with the right or as
    // administrator. Being a COUNT, it yields a number even when no row matches.
    const QString rights = QStringLiteral(
        "(SELECT COUNT(*) FROM OPERADOR RO LEFT JOIN DIREITOOPERADOR RD ON RD.CDOPERADOR = RO.CDOPERADOR"
        " AND RD.CDEMPRESA = :P_RIGHTCOMPANY AND RD.IDDIREITO = :P_RIGHT WHERE RO.CDOPERADOR = :P_RIGHTOPERATOR"
        " AND RO.IDOPERATIVO = 'A' AND (RO.IDADMINISTRADOR = 'S' OR RD.IDDIREITO IS NOT NULL))");
    // Listed in the order in which the placeholders stand in the text. The names must not occur in
    // the session's statement, because both sets of binds are joined below. The right is bound as
    // a one-character string, made from the enum's value.
    store::Binds binds{{QStringLiteral(":P_RIGHTCOMPANY"), companies[0]},
                       {QStringLiteral(":P_RIGHT"), QString(QChar(char(rule.right)))},
                       {QStringLiteral(":P_RIGHTOPERATOR"), ctx.operatorCode()}};
    // Taken only after the early return above, so a call that cannot be deferred does not disturb
    // the session's check.
    std::optional<store::DeferredCheck> session = store::detail::takePendingCheck(ctx.db());
    if (!session) {
        // With no session check to join, the count is the only column, and a missing row refuses.
        store::deferCheck(ctx.db(), {QStringLiteral("SELECT ") + rights + QStringLiteral(" AS N"), binds,
                                     [](const QVariantList *row) { return row && row->value(0).toInt() > 0; }});
        return true;
    }
    // The session's row with one column more: the rights are read in the same statement.
    binds += session->binds;
    // The count is put in front, so the session's columns follow in their own order and can be
    // split off again. If the session's statement finds no row, the joined one finds none either.
    // The session's binds come after the rights' ones, as its text does. accept is copied into the
    // lambda because session ends with this function.
    store::deferCheck(ctx.db(), {QStringLiteral("SELECT ") + rights + QStringLiteral(" AS NRIGHT, S.* FROM (") +
                                     session->sql + QStringLiteral(") S"),
                                 binds, [accept = session->accept](const QVariantList *row) {
                                     // Without a row there is no count to read, so the session's
                                     // own test decides, told of the missing row by nullptr as it
                                     // would be when run alone.
                                     if (!row || row->isEmpty())
                                         return accept(nullptr);
                                     // From a row (1, a, b) the session's test sees (a, b), as if
                                     // its statement had run by itself.
                                     const QVariantList rest = row->mid(1);
                                     // Both must hold: (0, a, b) fails even if the session accepts
                                     // (a, b). The session's test runs first, so it sees its row
                                     // even when the right is missing. The single bool does not
                                     // tell which of the two failed.
                                     return accept(&rest) && row->at(0).toInt() > 0;
                                 }});
    return true;
}

} // namespace qpx::rpc
