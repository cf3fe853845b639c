/*
 * Serves the accounts of an asset as remote methods: read methods that each turn one SELECT into a
 * packet, and two writers. Codes come from the call's positional arguments, trimmed and bound by
 * name. One writer copies rows from the asset's group with a single INSERT, the other applies a
 * change set sent by the client. The change set passes row by row through AccountingRules, which
 * may rewrite a row before it is stored and can refuse it with a message. Both writers end in
 * CTBLBEMATIVO, whose key is company, asset and account type.
 */
#include "methods/DetailRules.h"
#include "methods/Helpers.h"
#include "methods/RowHistory.h"
#include "store/Sql.h"
#include "texts/ModuleTexts.h"
#include "wire/Methods.h"

// Accounting parameters of an asset: for each account type, the account and the standard
// history. The list, the lookups, the group's accounts and the change set, with the rules a
// stored row keeps (registered type, account and history; one row per type).

namespace qpx::methods {

using store::ChangeSet;

namespace {

// Lists the asset's rows in account type order. The LEFT JOINs keep a row whose type, account or
// history is no longer registered; its name then comes back null instead of the row vanishing from
// the list. Accounts and histories are joined by code alone, while account types belong to a
// company.
rpc::Result getCtblBemAtivo(rpc::CallContext &ctx)
{
    using store::str, store::date;
    return packetResult(
        ctx,
        QStringLiteral(
            "SELECT A.CDEMPRESA, A.CDBEMATIVO, A.CDTIPOCONTABEM, A.CDHISTPADR, H.DSHISTPADR, A.CDCONTCTBLBEM,"
            " A.CDOPEATUCTBLBEM, A.DTULTATU, A.CDOPEINCCTBLBEM, A.DTINCLUCTBLBEM, C.NMCONTCTBL, T.NMTIPOCONTABEM"
            " FROM CTBLBEMATIVO A"
            " LEFT JOIN TIPOCONTABEM T ON T.CDEMPRESA = A.CDEMPRESA AND T.CDTIPOCONTABEM = A.CDTIPOCONTABEM"
            " LEFT JOIN CONTCTBL C ON C.CDCONTCTBL = A.CDCONTCTBLBEM"
            " LEFT JOIN HISTPADR H ON H.CDHISTPADR = A.CDHISTPADR"
            " WHERE A.CDEMPRESA = :P_CDEMPRESA AND A.CDBEMATIVO = :P_CDBEMATIVO ORDER BY A.CDTIPOCONTABEM"),
        {{QStringLiteral(":P_CDEMPRESA"), companyArgument(ctx, 0)},
         {QStringLiteral(":P_CDBEMATIVO"), ctx.str(1).trimmed()}},
        {str("CDEMPRESA", 2), str("CDBEMATIVO", 10), str("CDTIPOCONTABEM", 6), str("CDHISTPADR", 4),
         str("DSHISTPADR", 60), str("CDCONTCTBLBEM", 20), str("CDOPEATUCTBLBEM", 12), date("DTULTATU"),
         str("CDOPEINCCTBLBEM", 12), date("DTINCLUCTBLBEM"), str("NMCONTCTBL", 40), str("NMTIPOCONTABEM", 50)});
}

// The company's account types the asset has no row for yet.
rpc::Result getPesqTipoContaBem(rpc::CallContext &ctx)
{
    using store::str;
    // NOT EXISTS ties the asset's rows to the type by company and code, so this list is the
    // complement of getCtblBemAtivo: with types 01, 02 and 03 registered and a row for 02, it
    // offers 01 and 03.
    return packetResult(
        ctx,
        QStringLiteral("SELECT T.CDTIPOCONTABEM, T.NMTIPOCONTABEM FROM TIPOCONTABEM T WHERE T.CDEMPRESA = :P_CDEMPRESA"
                       " AND NOT EXISTS (SELECT 1 FROM CTBLBEMATIVO A WHERE A.CDEMPRESA = T.CDEMPRESA"
                       " AND A.CDBEMATIVO = :P_CDBEMATIVO AND A.CDTIPOCONTABEM = T.CDTIPOCONTABEM)"
                       " ORDER BY T.CDTIPOCONTABEM"),
        {{QStringLiteral(":P_CDEMPRESA"), companyArgument(ctx, 0)},
         {QStringLiteral(":P_CDBEMATIVO"), ctx.str(1).trimmed()}},
        {str("CDTIPOCONTABEM", 6), str("NMTIPOCONTABEM", 50)});
}

// The type's row, then the asset's own row of it when it has one (the screen counts them).
rpc::Result getVdTipoConta(rpc::CallContext &ctx)
{
    using store::str;
    // ORDEM exists only to put the register's row before the asset's own. With one register row
    // per type, no rows mean an unknown type, one row a type that is free for this asset, and two
    // rows a type it already uses. Both halves return the register's name, so the rows look alike
    // and only their number tells the cases apart.
    return packetResult(
        ctx,
        QStringLiteral("SELECT CDTIPOCONTABEM, NMTIPOCONTABEM FROM ("
                       "SELECT 0 AS ORDEM, T.CDTIPOCONTABEM, T.NMTIPOCONTABEM FROM TIPOCONTABEM T"
                       " WHERE T.CDEMPRESA = :P_CDEMPRESA AND T.CDTIPOCONTABEM = :P_CDTIPOCONTABEM"
                       " UNION ALL SELECT 1 AS ORDEM, T.CDTIPOCONTABEM, T.NMTIPOCONTABEM FROM CTBLBEMATIVO A"
                       " JOIN TIPOCONTABEM T ON T.CDEMPRESA = A.CDEMPRESA AND T.CDTIPOCONTABEM = A.CDTIPOCONTABEM"
                       " WHERE A.CDEMPRESA = :P_CDEMPRESA AND A.CDBEMATIVO = :P_CDBEMATIVO"
                       " AND A.CDTIPOCONTABEM = :P_CDTIPOCONTABEM) V ORDER BY ORDEM"),
        {{QStringLiteral(":P_CDEMPRESA"), companyArgument(ctx, 0)},
         {QStringLiteral(":P_CDTIPOCONTABEM"), ctx.str(1).trimmed()},
         {QStringLiteral(":P_CDBEMATIVO"), ctx.str(2).trimmed()}},
        {str("CDTIPOCONTABEM", 6), str("NMTIPOCONTABEM", 50)});
}

// Accounts that take entries (analytic), for the lookup.
rpc::Result getPesqContCtbl(rpc::CallContext &ctx)
{
    using store::str;
    // The returned code is dropped because the query has no company condition: the same accounts
    // are listed whatever company is sent.
    companyArgument(ctx, 0);
    return packetResult(ctx,
                        QStringLiteral("SELECT CDCONTCTBL, CDCONTREDU, NMCONTCTBL FROM CONTCTBL WHERE IDTIPOCONTA = 'A'"
                                       " ORDER BY CDCONTCTBL"),
                        {}, {str("CDCONTCTBL", 20), str("CDCONTREDU", 20), str("NMCONTCTBL", 40)});
}

QString withoutSeparators(QString account)
{
    account.remove(QLatin1Char('.'));
    return account.trimmed();
}

// Arguments: account, company, asset. The account is registered when it has a row.
rpc::Result getVdContCtbl(rpc::CallContext &ctx)
{
    using store::str;
    // As in getPesqContCtbl, the company does not narrow the query; accounts are found by code
    // alone.
    companyArgument(ctx, 1);
    // The account loses its dots before the comparison, as AccountingRules does before storing, so
    // both agree on what counts as the same account. IDTIPOCONTA is not tested here, so an account
    // absent from the getPesqContCtbl list can still be found.
    return packetResult(ctx,
                        QStringLiteral("SELECT CDCONTCTBL, CDCONTREDU, NMCONTCTBL FROM CONTCTBL"
                                       " WHERE CDCONTCTBL = :P_CDCONTCTBL"),
                        {{QStringLiteral(":P_CDCONTCTBL"), withoutSeparators(ctx.str(0))}},
                        {str("CDCONTCTBL", 20), str("CDCONTREDU", 20), str("NMCONTCTBL", 40)});
}

// Shows the group's accounts without their standard history. A row that setCtblBemAtivoGrupo would
// pass over for lack of one therefore looks like the others in this list.
rpc::Result getCtblGrupoBem(rpc::CallContext &ctx)
{
    using store::str;
    return packetResult(
        ctx,
        QStringLiteral("SELECT CDEMPRESA, CDGRUPOBEM, CDTIPOCONTABEM, CDCONTCTBLGRBEM FROM CTBLGRUPOBEM"
                       " WHERE CDEMPRESA = :P_CDEMPRESA AND CDGRUPOBEM = :P_CDGRUPOBEM ORDER BY CDTIPOCONTABEM"),
        {{QStringLiteral(":P_CDEMPRESA"), companyArgument(ctx, 0)},
         {QStringLiteral(":P_CDGRUPOBEM"), ctx.str(1).trimmed()}},
        {str("CDEMPRESA", 2), str("CDGRUPOBEM", 6), str("CDTIPOCONTABEM", 6), str("CDCONTCTBLGRBEM", 20)});
}

// The group's accounts for the types the asset has no row for; its own rows stay. A group
// row without a standard history cannot become an asset row (the history is required) and
// is left for the user to enter.
rpc::Result setCtblBemAtivoGrupo(rpc::CallContext &ctx)
{
    // The callback gets its binds from runGroupLoad, and the INSERT relies on finding company,
    // asset, group, operator and current time among them under exactly these names.
    return runGroupLoad(ctx, [&ctx](const store::Binds &binds) {
        // Built before the INSERT and told to record after it, so the two steps enclose the
        // change; moving either across the INSERT would break that. Its query covers the asset's
        // rows only and names two placeholders, so just those two are picked from the binds.
        RowHistory history(
            ctx, QStringLiteral("CTBLBEMATIVO"),
            QStringLiteral("SELECT CDEMPRESA, CDBEMATIVO, CDTIPOCONTABEM, CDCONTCTBLBEM, CDHISTPADR FROM CTBLBEMATIVO"
                           " WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO"),
            bindsNamed(binds, {QStringLiteral(":P_CDEMPRESA"), QStringLiteral(":P_CDBEMATIVO")}), 3);
        // One statement does the whole copy. If the group has types 01, 02 and 03, the asset
        // already has 02, and the group's 03 has no history, only 01 is inserted. Running it again
        // adds nothing, because NOT EXISTS then finds 01 as well. A new row gets the same operator
        // and time as its creation and its last update.
        store::exec(
            ctx.db(),
            QStringLiteral("INSERT INTO CTBLBEMATIVO (CDEMPRESA, CDBEMATIVO, CDTIPOCONTABEM, CDCONTCTBLBEM,"
                           " CDHISTPADR, CDOPEINCCTBLBEM, DTINCLUCTBLBEM, CDOPEATUCTBLBEM, DTULTATU)"
                           " SELECT G.CDEMPRESA, :P_CDBEMATIVO, G.CDTIPOCONTABEM, G.CDCONTCTBLGRBEM, G.CDHISTPADR,"
                           " :P_CDOPERADOR, :P_DTAGORA, :P_CDOPERADOR, :P_DTAGORA FROM CTBLGRUPOBEM G"
                           " WHERE G.CDEMPRESA = :P_CDEMPRESA AND G.CDGRUPOBEM = :P_CDGRUPOBEM"
                           " AND G.CDHISTPADR IS NOT NULL"
                           " AND NOT EXISTS (SELECT 1 FROM CTBLBEMATIVO A WHERE A.CDEMPRESA = G.CDEMPRESA"
                           " AND A.CDBEMATIVO = :P_CDBEMATIVO AND A.CDTIPOCONTABEM = G.CDTIPOCONTABEM)"),
            binds);
        history.record();
    });
}

// The checks of one change set. One object serves all the rows of a call, so the DetailSetRules it
// holds can keep what it learns from one row to the next.
class AccountingRules {
public:
    explicit AccountingRules(rpc::CallContext &ctx) : m_detail(ctx) {}

    // Returns false with a message in error at the first rule broken. The change is taken by
    // non-const reference because the account in it may be rewritten.
    bool check(ChangeSet::Change &c, const ChangeSet &set, QString *error)
    {
        // The shared detail checks come first; when they refuse, their message stands and none of
        // the queries below run.
        if (!m_detail.check(c, set, error))
            return false;
        // A deleted row leaves no type, account or history to verify, so it stops here, before
        // newValues is read.
        if (c.op == ChangeSet::Op::Delete)
            return true;
        // The account is kept without the separators of its picture.
        const int account = set.indexOf(QStringLiteral("CDCONTCTBLBEM"));
        // The account is rewritten only where the row really carries one. Without these tests a
        // null would be turned into an empty string, and a row shorter than the field list would
        // be read past its end.
        if (account >= 0 && account < c.newValues.size() && !c.newValues[account].isNull() &&
            c.newValues[account].isValid())
            c.newValues[account] = withoutSeparators(c.newValues[account].toString());
        // A reference to the values about to be written, so the lookups below test the account
        // without its dots.
        const QVariantList &row = c.newValues;
        const QString company = rowText(set, row, "CDEMPRESA");
        const QString type = rowText(set, row, "CDTIPOCONTABEM");
        // The order of the entries decides which message wins: a row lacking both type and history
        // is refused for the type. Each entry pairs the value with a message for an empty code,
        // one for an unregistered code, and the query that counts its register rows.
        const struct {
            QString value;
            QString missing, unknown;
            const char *sql;
        } refs[] = {
            {type, texts::details("TIPOCTBL_INF"), texts::details("TIPOCTBL_N_CAD"),
             "SELECT COUNT(*) FROM TIPOCONTABEM WHERE CDEMPRESA = :P_CDEMPRESA AND CDTIPOCONTABEM = :P_CODE"},
            {rowText(set, row, "CDCONTCTBLBEM"), texts::details("CTBL_INF"), texts::details("CTBL_N_CAD"),
             "SELECT COUNT(*) FROM CONTCTBL WHERE CDCONTCTBL = :P_CODE"},
            {rowText(set, row, "CDHISTPADR"), texts::details("CDHISTPADR_INF"), texts::details("CDHISTPADR_INV"),
             "SELECT COUNT(*) FROM HISTPADR WHERE CDHISTPADR = :P_CODE"},
        };
        // An empty code is refused before its query runs, so the user is told that it is missing,
        // not that it is unregistered.
        for (const auto &r : refs) {
            if (r.value.isEmpty()) {
                *error = r.missing;
                return false;
            }
            store::Binds binds{{QStringLiteral(":P_CODE"), r.value}};
            // Only the account type's query names the company; the other two registers are
            // searched by code alone.
            if (QString::fromLatin1(r.sql).contains(QLatin1String(":P_CDEMPRESA")))
                binds.append({QStringLiteral(":P_CDEMPRESA"), company});
            // The count is 0 when the code is not registered.
            if (store::selectValue(m_detail.ctx().db(), QString::fromLatin1(r.sql), binds).toInt() == 0) {
                *error = r.unknown;
                return false;
            }
        }
        // An update that keeps its type would count its own stored row and be refused, so the
        // search runs only for an insert or a changed type. Giving a type 01 row another account
        // skips it; turning 01 into 02 looks for an existing 02.
        if (c.op == ChangeSet::Op::Insert || type != rowText(set, c.oldValues, "CDTIPOCONTABEM")) {
            const int used =
                store::selectValue(m_detail.ctx().db(),
                                   QStringLiteral("SELECT COUNT(*) FROM CTBLBEMATIVO WHERE CDEMPRESA = :P_CDEMPRESA"
                                                  " AND CDBEMATIVO = :P_CDBEMATIVO AND CDTIPOCONTABEM = :P_CODE"),
                                   {{QStringLiteral(":P_CDEMPRESA"), company},
                                    {QStringLiteral(":P_CDBEMATIVO"), rowText(set, row, "CDBEMATIVO")},
                                    {QStringLiteral(":P_CODE"), type}})
                    .toInt();
            if (used > 0) {
                *error = texts::details("TIPOCTBL_CAD");
                return false;
            }
        }
        return true;
    }

private:
    // Also gives the queries above their database, through its call context.
    DetailSetRules m_detail;
};

// Applies the client's inserts, updates and deletes to the asset's rows, with AccountingRules
// called for each change.
rpc::Result setCtblBemAtivo(rpc::CallContext &ctx)
{
    // Captured by reference in the callback below, so it must live until applyChangeSet has
    // returned.
    AccountingRules rules(ctx);
    // The creation operator and date are marked onUpdate = false so that a later edit leaves them
    // alone; the last-update pair has no such mark.
    store::TableRules tableRules{
        .table = QStringLiteral("CTBLBEMATIVO"),
        .keyFields = {QStringLiteral("CDEMPRESA"), QStringLiteral("CDBEMATIVO"), QStringLiteral("CDTIPOCONTABEM")},
        .audit = {{.name = QStringLiteral("CDOPEINCCTBLBEM"), .onUpdate = false},
                  {.name = QStringLiteral("CDOPEATUCTBLBEM")}},
        .stamps = {{.name = QStringLiteral("DTINCLUCTBLBEM"), .onUpdate = false}, {.name = QStringLiteral("DTULTATU")}},
    };
    // The change is passed on as a mutable reference; taking a copy here would lose the account
    // without its dots.
    tableRules.beforeChange = [&rules](ChangeSet::Change &c, const ChangeSet &set, QString *error) {
        return rules.check(c, set, error);
    };
    return applyChangeSet(ctx, tableRules, 0);
}

} // namespace

// Ties each wire name to its handler. The handlers are in the unnamed namespace, so this function
// is the only way to reach them from outside.
void registerAccountingMethods(rpc::MethodRegistry &registry)
{
    registry.add(wire::method::GetCtblBemAtivo, getCtblBemAtivo);
    registry.add(wire::method::GetPesqTipoContaBem, getPesqTipoContaBem);
    registry.add(wire::method::GetVd_TipoConta, getVdTipoConta);
    registry.add(wire::method::GetPesqContCtbl, getPesqContCtbl);
    registry.add(wire::method::GetVd_ContCtbl, getVdContCtbl);
    registry.add(wire::method::GetCtblGrupoBem, getCtblGrupoBem);
    registry.add(wire::method::SetCtblBemAtivoGrupo, setCtblBemAtivoGrupo);
    registry.add(wire::method::SetCtblBemAtivo, setCtblBemAtivo);
}

} // namespace qpx::methods
