/*
 * Answers the lookups over an asset's credits (IMPOSTOBEM) and installments (PARCELACIAP), and
 * checks, writes and regenerates their rows. The argument readers trim and pad the codes and throw
 * on a missing one before a transaction opens; inside it, a credit's row is locked before its
 * installments are judged against the company's last closed month. Both ways of generating, from a
 * stored credit and from an invoice, meet in generateInstallments, which collects the inputs, has
 * the plan computed and lets replaceOpenInstallments store it. Writes made by direct SQL record
 * their history in the same transaction. Amounts are compared as whole cents, so that
 * floating-point noise does not count as a change.
 */
#include "methods/TaxCreditMethods.h"
#include "methods/Helpers.h"
#include "methods/RowHistory.h"
#include "rules/BrazilianText.h"
#include "rules/Installments.h"
#include "store/Dialect.h"
#include "store/PacketWriter.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "texts/ModuleTexts.h"
#include "wire/DateText.h"
#include "wire/Methods.h"
#include <QDebug>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <cmath>

// The asset's tax credits and their appropriation installments.
//
// Every call that writes runs in one transaction and is safe on its own, so that the screen's
// sequence of calls after a store (SetImposto, SetDelParcela, GeraParcelaImposto) may stop at
// any call and be run again: an installment whose month is closed in the company's tax books
// is never deleted or rewritten (the call is refused and nothing changes), and
// GeraParcelaImposto replaces the credit's open installments as a whole.

namespace qpx::methods {

using rpc::MethodError;
using store::ChangeSet;

namespace {

// %1 is the tax code and %2 the last closed month. Callers fill both in one arg() call, which does
// not search the inserted texts for further markers.
const QString ClosedCredit = QStringLiteral(
    "O imposto %1 possui parcelas apropriadas em período fechado (até %2): as parcelas não podem ser excluídas ou alteradas.");
constexpr int TaxWidth = 2;

QString bindName(const char *n)
{
    return QString::fromLatin1(n);
}

// A code as the screen's Consiste.Ajusta brings it to its width.
QString adjust(const QString &code, int width)
{
    const QString t = code.trimmed();
    // A blank code stays blank instead of turning into "00", and a longer one is not cut: at width
    // 2, "1" gives "01" and "123" stays "123".
    return t.isEmpty() || t.size() >= width ? t : t.rightJustified(width, QLatin1Char('0'));
}

// A text of spaces counts as missing. It throws rather than returning an error, so handlers can
// read their arguments in one expression before they open a transaction.
QString required(const rpc::CallContext &ctx, int i, const QString &what)
{
    const QString v = ctx.str(i).trimmed();
    if (v.isEmpty())
        throw MethodError(QStringLiteral("%1 deve ser informado.").arg(what));
    return v;
}
QString companyOf(const rpc::CallContext &ctx, int i)
{
    const QString v = ctx.str(i).trimmed();
    if (v.isEmpty())
        throw MethodError(texts::asset("EMP_N_CAD"));
    return v;
}
QString assetOf(const rpc::CallContext &ctx, int i)
{
    return required(ctx, i, QStringLiteral("Bem"));
}
QString taxOf(const rpc::CallContext &ctx, int i)
{
    // The test for a missing code comes before the padding, and the result has the stored width,
    // so "1" finds the rows of tax "01".
    return adjust(required(ctx, i, QStringLiteral("Imposto")), TaxWidth);
}

// Goes through the wire's date text and parses it back, then drops the time of day.
// CreditRules::check and closedInstallments tell a missing date by isValid() on the result.
QDate dateOf(const QVariant &v)
{
    return wire::parseWireDate(wire::wireDateText(v)).date();
}

// "YYYYMM" of a month, the form in which SQL compares the installments' "MM/YYYY" texts.
QString monthKey(const QDate &month)
{
    return month.isValid() ? month.toString(QStringLiteral("yyyyMM")) : QString();
}
// The year is put before the month so that the order of the texts is the order of the months:
// "12/2023" becomes "202312", which is below the "202401" of "01/2024", while the stored texts
// would compare the other way round. The statement must give PARCELACIAP the alias P.
const QString CompetenceKey = QStringLiteral("SUBSTR(P.COMPETENCIA, 4, 4) || SUBSTR(P.COMPETENCIA, 1, 2)");

QString closedUntil(const QDate &lastClosed)
{
    return rules::competenceText(lastClosed);
}

// The key of one credit. Statements with more parameters append their own binds to it. The tax is
// compared as it stands, so a code typed by a user has to be padded first.
store::Binds creditBinds(const QString &company, const QString &asset, const QString &tax)
{
    return {{bindName(":P_CDEMPRESA"), company}, {bindName(":P_CDBEMATIVO"), asset}, {bindName(":P_CDIMPOSTO"), tax}};
}

// The credit's row, locked until commit (PostgreSQL; SQLite's write transaction excludes other
// writers already), so that a check of its installments holds while this call writes.
// False when the asset has no such credit.
bool lockCredit(rpc::CallContext &ctx, const QString &company, const QString &asset, const QString &tax,
                double *value = nullptr)
{
    const QString sql = QStringLiteral("SELECT VRIMPOSTPAGOBEM FROM IMPOSTOBEM WHERE CDEMPRESA = :P_CDEMPRESA"
                                       " AND CDBEMATIVO = :P_CDBEMATIVO AND CDIMPOSTO = :P_CDIMPOSTO");
    // The dialect's locking clause is added at the very end, so the statement before it must be
    // complete and take nothing after it.
    QSqlQuery q =
        store::exec(ctx.db(), sql + store::SqlDialect::of(ctx.dialect()).rowLock(), creditBinds(company, asset, tax));
    if (!q.next())
        return false;
    // Written only when the row exists; after a false result the caller's variable still holds its
    // old content.
    if (value)
        *value = q.value(0).toDouble();
    return true;
}

// ---------------------------------------------------------------- reading

const store::Fields &creditFields()
{
    using store::str, store::num, store::date;
    // Lists the columns in the order of the SELECT in getImpostoBem; change the two together.
    static const store::Fields f{str("CDEMPRESA", 2),        str("CDBEMATIVO", 10),     str("CDIMPOSTO", 2),
                                 num("VRIMPOSTPAGOBEM"),     str("NMIMPOSTO", 30),      num("VRAQUIBEMATIVO"),
                                 date("DTAQUIBEMATIVO"),     str("LOCATE", 14),         num("ITEMEXIST"),
                                 num("COMPETCAD"),           str("IDTPAPROPPISCOF", 2), str("IDIDENTBEMPISCOF", 2),
                                 str("IDINDICUTLPISCOF", 2), str("IDNRPARCPISCOF", 2)};
    return f;
}

// The credits of an asset. LOCATE is the tax code (the row's key within the asset), so a
// reload, or a move to another asset, returns to the same tax. ITEMEXIST counts the credit's
// installments, COMPETCAD those in closed months.
rpc::Result getImpostoBem(rpc::CallContext &ctx)
{
    const QString company = ctx.str(0).trimmed(), asset = ctx.str(1).trimmed();
    // The outer join to IMPOSTO keeps a credit whose tax has no row there, with no name. COMPETCAD
    // includes the last closed month itself: with March 2024 closed, "03/2024" counts (202403 <=
    // 202403) and "04/2024" does not.
    const QString sql =
        QStringLiteral(
            "SELECT I.CDEMPRESA, I.CDBEMATIVO, I.CDIMPOSTO, I.VRIMPOSTPAGOBEM, T.NMIMPOSTO, B.VRAQUIBEMATIVO,"
            " B.DTAQUIBEMATIVO, I.CDIMPOSTO AS LOCATE,"
            " (SELECT COUNT(*) FROM PARCELACIAP P WHERE P.CDEMPRESA = I.CDEMPRESA AND P.CDBEMATIVO = I.CDBEMATIVO"
            "   AND P.CDIMPOSTO = I.CDIMPOSTO) AS ITEMEXIST,"
            " (SELECT COUNT(*) FROM PARCELACIAP P WHERE P.CDEMPRESA = I.CDEMPRESA AND P.CDBEMATIVO = I.CDBEMATIVO"
            "   AND P.CDIMPOSTO = I.CDIMPOSTO AND %1 <= :P_FECHADO) AS COMPETCAD,"
            " B.IDTPAPROPPISCOF, B.IDIDENTBEMPISCOF, B.IDINDICUTLPISCOF, B.IDNRPARCPISCOF"
            " FROM IMPOSTOBEM I JOIN BEMATIVO B ON B.CDEMPRESA = I.CDEMPRESA AND B.CDBEMATIVO = I.CDBEMATIVO"
            " LEFT JOIN IMPOSTO T ON T.CDIMPOSTO = I.CDIMPOSTO"
            " WHERE I.CDEMPRESA = :P_CDEMPRESA AND I.CDBEMATIVO = :P_CDBEMATIVO ORDER BY I.CDIMPOSTO")
            .arg(CompetenceKey);
    return packetResult(ctx, sql,
                        {{bindName(":P_FECHADO"), monthKey(lastClosedMonth(ctx.db(), company))},
                         {bindName(":P_CDEMPRESA"), company},
                         {bindName(":P_CDBEMATIVO"), asset}},
                        creditFields());
}

// The tax lookup: the taxes the asset has no credit of yet.
rpc::Result getImposto(rpc::CallContext &ctx)
{
    return packetResult(
        ctx,
        QStringLiteral("SELECT T.CDIMPOSTO, T.NMIMPOSTO FROM IMPOSTO T WHERE NOT EXISTS (SELECT 1"
                       " FROM IMPOSTOBEM I WHERE I.CDEMPRESA = :P_CDEMPRESA AND I.CDBEMATIVO = :P_CDBEMATIVO"
                       " AND I.CDIMPOSTO = T.CDIMPOSTO) ORDER BY T.CDIMPOSTO"),
        {{bindName(":P_CDEMPRESA"), ctx.str(0).trimmed()}, {bindName(":P_CDBEMATIVO"), ctx.str(1).trimmed()}},
        {store::str(QStringLiteral("CDIMPOSTO"), 2), store::str(QStringLiteral("NMIMPOSTO"), 30)});
}

// The tax's relationship to the fiscal register, for the code as typed ("1" is tax 01). No row
// when it has none; "X" when it is marked as having none.
rpc::Result vdImpost(rpc::CallContext &ctx)
{
    // Unlike taxOf, adjust does not refuse a blank code; it is looked up as it is.
    return packetResult(ctx, QStringLiteral("SELECT CDIMPOSTONFE FROM RELIMPOSTO WHERE CDIMPOSTO = :P_CDIMPOSTO"),
                        {{bindName(":P_CDIMPOSTO"), adjust(ctx.str(0), TaxWidth)}},
                        {store::str(QStringLiteral("CDIMPOSTONFE"), 2)});
}

// The tax's row when it exists, then one more row when the asset already has a credit of it:
// no row means not registered, two mean already registered for the asset.
rpc::Result getVdImposto(rpc::CallContext &ctx)
{
    // UNION ALL matters here: a plain UNION would merge the two equal rows into one, and an
    // existing credit could no longer be told from a tax that is merely registered. The tax is
    // bound under two names, one for each half.
    return packetResult(ctx,
                        QStringLiteral("SELECT T.CDIMPOSTO, T.NMIMPOSTO FROM IMPOSTO T WHERE T.CDIMPOSTO = :P_CDIMPOSTO"
                                       " UNION ALL SELECT T.CDIMPOSTO, T.NMIMPOSTO FROM IMPOSTOBEM I"
                                       " JOIN IMPOSTO T ON T.CDIMPOSTO = I.CDIMPOSTO WHERE I.CDEMPRESA = :P_CDEMPRESA"
                                       " AND I.CDBEMATIVO = :P_CDBEMATIVO AND I.CDIMPOSTO = :P_CDIMPOSTO2"),
                        {{bindName(":P_CDIMPOSTO"), adjust(ctx.str(0), TaxWidth)},
                         {bindName(":P_CDEMPRESA"), ctx.str(1).trimmed()},
                         {bindName(":P_CDBEMATIVO"), ctx.str(2).trimmed()},
                         {bindName(":P_CDIMPOSTO2"), adjust(ctx.str(0), TaxWidth)}},
                        {store::str(QStringLiteral("CDIMPOSTO"), 2), store::str(QStringLiteral("NMIMPOSTO"), 30)});
}

// LOCATE repeats the installment number, which identifies a row within its credit. The tax code is
// padded like a typed one, so "1" lists the installments of tax "01".
rpc::Result getParcela(rpc::CallContext &ctx)
{
    using store::str, store::num;
    return packetResult(ctx,
                        QStringLiteral("SELECT CDEMPRESA, CDBEMATIVO, CDIMPOSTO, NRPARCELACIAP, VRPARCELACIAP,"
                                       " VRCOEFIPARCCIAP, VRAPROPARCCIAP, COMPETENCIA, NRPARCELACIAP AS LOCATE"
                                       " FROM PARCELACIAP WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO"
                                       " AND CDIMPOSTO = :P_CDIMPOSTO ORDER BY NRPARCELACIAP"),
                        creditBinds(ctx.str(0).trimmed(), ctx.str(1).trimmed(), adjust(ctx.str(2), TaxWidth)),
                        {str("CDEMPRESA", 2), str("CDBEMATIVO", 10), str("CDIMPOSTO", 2), str("NRPARCELACIAP", 5),
                         num("VRPARCELACIAP"), num("VRCOEFIPARCCIAP"), num("VRAPROPARCCIAP"), str("COMPETENCIA", 7),
                         str("LOCATE", 14)});
}

// ---------------------------------------------------------------- the PIS/COFINS codes

struct PisCofinsCodes {
    // codesOf fills these by position, so their order must stay that of the call's arguments.
    QString type, identifier, use, installments;
};

// The codes' tables and the completeness rule the screen applies, repeated for every caller.
QString pisCofinsProblem(const PisCofinsCodes &c)
{
    const struct {
        const QString &value;
        QStringList domain;
        const char *label;
    } fields[] = {
        {c.type, {"09", "10", "11", "99"}, "Tipo de Apropriação"},
        {c.identifier, {"01", "02", "03", "04", "05", "06", "99"}, "Identificador do Bem"},
        {c.use, {"01", "02", "03", "09"}, "Indicador de Utilização"},
        {c.installments, {"01", "02", "03", "04"}, "Nr. de Parcelas"},
    };
    // Only codes that were given are tested here, and before the rules on completeness, so a wrong
    // code is refused even where it would not be required: type "99" with use "05" fails on the
    // use.
    for (const auto &f : fields)
        if (!f.value.isEmpty() && !f.domain.contains(f.value))
            return QStringLiteral("%1 \"%2\" inválido.").arg(QString::fromUtf8(f.label), f.value.left(2));
    // Four blank codes are accepted, which is how an asset's codes are cleared.
    if (c.type.isEmpty() && c.identifier.isEmpty() && c.use.isEmpty() && c.installments.isEmpty())
        return {};
    // From here on at least one code was given, and none of them stands without the type.
    if (c.type.isEmpty())
        return texts::asset("TPAprop_Inf");
    // Type "99" needs none of the other three.
    if (c.type == QLatin1String("99"))
        return {};
    if (c.identifier.isEmpty())
        return texts::asset("IdentfBemInf_Inf");
    if (c.use.isEmpty())
        return texts::asset("IndcUtl_Inf");
    // Only type "10" requires the code of the number of installments: type "09" with identifier
    // "01" and use "01" passes without it.
    if (c.installments.isEmpty() && c.type == QLatin1String("10"))
        return texts::asset("NrParc_Inf");
    return {};
}

// Reads four consecutive arguments beginning at first: 2 to 5 for setImpostoPis, 5 to 8 for the
// two calls that generate installments.
PisCofinsCodes codesOf(const rpc::CallContext &ctx, int first)
{
    return {ctx.str(first).trimmed(), ctx.str(first + 1).trimmed(), ctx.str(first + 2).trimmed(),
            ctx.str(first + 3).trimmed()};
}

rpc::Result setImpostoPis(rpc::CallContext &ctx)
{
    const QString company = companyOf(ctx, 0), asset = assetOf(ctx, 1);
    const PisCofinsCodes c = codesOf(ctx, 2);
    // The codes are checked before the transaction opens, so a refusal here touches neither the
    // asset nor its history.
    const QString problem = pisCofinsProblem(c);
    if (!problem.isEmpty())
        return rpc::Result::error(problem);
    return inWriteTransaction(ctx, [&] {
        const store::Binds key{{bindName(":P_CDEMPRESA"), company}, {bindName(":P_CDBEMATIVO"), asset}};
        QSqlQuery current = store::exec(ctx.db(),
                                        QStringLiteral("SELECT IDTPAPROPPISCOF, IDIDENTBEMPISCOF, IDINDICUTLPISCOF,"
                                                       " IDNRPARCPISCOF FROM BEMATIVO WHERE CDEMPRESA = :P_CDEMPRESA"
                                                       " AND CDBEMATIVO = :P_CDBEMATIVO"),
                                        key);
        if (!current.next())
            return rpc::Result::error(
                QStringLiteral("Bem %1 não cadastrado na empresa %2.").arg(asset.left(10), company.left(2)));
        // Unchanged codes leave the asset (and who changed it last) alone.
        const QStringList stored{current.value(0).toString().trimmed(), current.value(1).toString().trimmed(),
                                 current.value(2).toString().trimmed(), current.value(3).toString().trimmed()};
        // Both sides are trimmed and a stored null reads as blank, so a null column and a blank
        // argument count as equal.
        if (stored == QStringList{c.type, c.identifier, c.use, c.installments})
            return rpc::Result::null();
        auto code = [](const QString &v) {
            // A blank code is stored as a null of text type, not as an empty text.
            return v.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(v);
        };
        // Ends the SELECT, which would otherwise stay open on the connection during the reads and
        // the UPDATE that follow.
        current.finish();
        // Has to be built before the UPDATE, because the constructor takes the first reading. The
        // 2 key columns are company and asset, so the four codes are compared one by one.
        // CDOPERATUBEM is left out of the SELECT, so the change of operator makes no entry of its
        // own.
        RowHistory history(ctx, QStringLiteral("BEMATIVO"),
                           QStringLiteral("SELECT CDEMPRESA, CDBEMATIVO, IDTPAPROPPISCOF, IDIDENTBEMPISCOF,"
                                          " IDINDICUTLPISCOF, IDNRPARCPISCOF FROM BEMATIVO"
                                          " WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO"),
                           key, 2);
        store::exec(ctx.db(),
                    QStringLiteral("UPDATE BEMATIVO SET IDTPAPROPPISCOF = :P_TP, IDIDENTBEMPISCOF = :P_ID,"
                                   " IDINDICUTLPISCOF = :P_IU, IDNRPARCPISCOF = :P_NR, CDOPERATUBEM = :P_OPER"
                                   " WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO"),
                    key + store::Binds{{bindName(":P_TP"), code(c.type)},
                                       {bindName(":P_ID"), code(c.identifier)},
                                       {bindName(":P_IU"), code(c.use)},
                                       {bindName(":P_NR"), code(c.installments)},
                                       {bindName(":P_OPER"), ctx.operatorCode()}});
        history.record();
        return rpc::Result::null();
    });
}

// ---------------------------------------------------------------- generating installments

// What the plan needs of the asset besides the call's arguments.
struct AssetFacts {
    // Stays false when the asset does not exist; the other members then hold nothing of use.
    bool found = false;
    double accountingLife = 0; // months
    QDate writeOff;
};

AssetFacts assetFacts(QSqlDatabase &db, const QString &company, const QString &asset)
{
    // The outer join still finds an asset without a group. A null life reads as 0 and falls back
    // to the group's: an own life of 0 with a group life of 60 gives 60, and when both are missing
    // the plan receives 0.
    QSqlQuery q =
        store::exec(db,
                    QStringLiteral("SELECT B.QTMESDEPBEM, G.QTMESDEPREGRBEM, B.DTBAIXATOTABEMA FROM BEMATIVO B"
                                   " LEFT JOIN GRUPOBEM G ON G.CDEMPRESA = B.CDEMPRESA AND G.CDGRUPOBEM = B.CDGRUPOBEM"
                                   " WHERE B.CDEMPRESA = :P_CDEMPRESA AND B.CDBEMATIVO = :P_CDBEMATIVO"),
                    {{bindName(":P_CDEMPRESA"), company}, {bindName(":P_CDBEMATIVO"), asset}});
    AssetFacts f;
    if (!q.next())
        return f;
    f.found = true;
    // The asset's own computed life; its group's when the asset has none yet.
    f.accountingLife = q.value(0).toDouble() > 0 ? q.value(0).toDouble() : q.value(1).toDouble();
    f.writeOff = dateOf(q.value(2));
    return f;
}

// All of the company's coefficients are loaded at once, by the month's text, so the plan can ask
// month after month without a query for each.
QHash<QString, double> icmsCoefficients(QSqlDatabase &db, const QString &company)
{
    QHash<QString, double> out;
    QSqlQuery q =
        store::exec(db, QStringLiteral("SELECT COMPETENCIA, VRCOEFICIAP FROM COEFCIAP WHERE CDEMPRESA = :P_CDEMPRESA"),
                    {{bindName(":P_CDEMPRESA"), company}});
    while (q.next())
        out.insert(q.value(0).toString().trimmed(), q.value(1).toDouble());
    return out;
}

// One stored row as compared with the plan: number and month as trimmed texts, the value not yet
// rounded.
struct StoredInstallment {
    QString number, competence;
    double value = 0;
};

// The credit's installments, for the history of what a call does to them.
RowHistory installmentHistory(rpc::CallContext &ctx, const QString &company, const QString &asset, const QString &tax)
{
    // The first reading happens right here, so call this before the write and record() after it.
    // The 4 key columns end with the installment number; month, value, coefficient and
    // appropriated amount are the fields compared.
    return RowHistory(ctx, QStringLiteral("PARCELACIAP"),
                      QStringLiteral("SELECT CDEMPRESA, CDBEMATIVO, CDIMPOSTO, NRPARCELACIAP, COMPETENCIA,"
                                     " VRPARCELACIAP, VRCOEFIPARCCIAP, VRAPROPARCCIAP FROM PARCELACIAP"
                                     " WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO"
                                     " AND CDIMPOSTO = :P_CDIMPOSTO"),
                      creditBinds(company, asset, tax), 4);
}

// Replaces the credit's open installments by those of the plan, inside the caller's
// transaction, with the credit's row already locked. The installments of closed months stay
// as they are; they must be the plan's own (same number, month and value), or the credit's
// schedule cannot change any more and the call is refused.
void replaceOpenInstallments(rpc::CallContext &ctx, const QString &company, const QString &asset, const QString &tax,
                             const QVector<rules::Installment> &plan)
{
    const QDate closed = lastClosedMonth(ctx.db(), company);
    // Taken before anything is deleted. Because rows are compared by key at the end, an
    // installment deleted and inserted again shows only the fields that differ, and none at all
    // when it came back the same.
    RowHistory history = installmentHistory(ctx, company, asset, tax);
    QSqlQuery q = store::exec(ctx.db(),
                              QStringLiteral("SELECT NRPARCELACIAP, COMPETENCIA, VRPARCELACIAP FROM PARCELACIAP"
                                             " WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO"
                                             " AND CDIMPOSTO = :P_CDIMPOSTO"),
                              creditBinds(company, asset, tax));
    QSet<QString> kept;
    while (q.next()) {
        const StoredInstallment s{q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                                  q.value(2).toDouble()};
        // Open installments need no check, since they are deleted below.
        if (!rules::isClosedMonth(rules::competenceMonth(s.competence), closed))
            continue;
        // Values match when their cents do: a stored 83.3300001 and a planned 83.33 both give
        // 8333. The coefficient and the appropriated amount are not compared, so a closed
        // installment keeps its own.
        const auto same = std::find_if(plan.begin(), plan.end(), [&](const rules::Installment &p) {
            return p.numberText() == s.number && p.competence() == s.competence &&
                   std::llround(p.value * 100) == std::llround(rules::roundMoney(s.value) * 100);
        });
        // Thrown before the DELETE, while the credit's installments are all still in place.
        if (same == plan.end())
            throw MethodError(ClosedCredit.arg(tax, closedUntil(closed)));
        // Remembered by number, so that the loop over the plan does not insert an installment that
        // is still stored.
        kept.insert(s.number);
    }
    // Says in SQL what isClosedMonth decided above, and the two must agree: a row counted as kept
    // but deleted here would be missing from the schedule, since the insert loop skips its number.
    // CompetenceKey does not fit, because it needs the alias P and this statement has none.
    store::exec(ctx.db(),
                QStringLiteral("DELETE FROM PARCELACIAP WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO"
                               " AND CDIMPOSTO = :P_CDIMPOSTO AND NOT (%1 <= :P_FECHADO)")
                    .arg(QStringLiteral("SUBSTR(COMPETENCIA, 4, 4) || SUBSTR(COMPETENCIA, 1, 2)")),
                creditBinds(company, asset, tax) + store::Binds{{bindName(":P_FECHADO"), monthKey(closed)}});
    // With 48 installments planned and the first 3 in closed months, 45 are inserted.
    for (const rules::Installment &p : plan) {
        if (kept.contains(p.numberText()))
            continue;
        store::exec(
            ctx.db(),
            QStringLiteral("INSERT INTO PARCELACIAP (CDEMPRESA, CDBEMATIVO, CDIMPOSTO, NRPARCELACIAP, COMPETENCIA,"
                           " VRPARCELACIAP, VRCOEFIPARCCIAP, VRAPROPARCCIAP) VALUES (:P_CDEMPRESA, :P_CDBEMATIVO,"
                           " :P_CDIMPOSTO, :P_NR, :P_COMP, :P_VR, :P_COEF, :P_APROP)"),
            creditBinds(company, asset, tax) + store::Binds{{bindName(":P_NR"), p.numberText()},
                                                            {bindName(":P_COMP"), p.competence()},
                                                            {bindName(":P_VR"), p.value},
                                                            {bindName(":P_COEF"), p.coefficient},
                                                            {bindName(":P_APROP"), p.appropriated}});
    }
    // Must follow the last INSERT, as this takes the second reading.
    history.record();
}

// Plans and stores the installments of a credit (its row locked by the caller).
void generateInstallments(rpc::CallContext &ctx, const QString &company, const QString &asset, const QString &tax,
                          double credit, const QDate &acquisition, const PisCofinsCodes &codes)
{
    const AssetFacts facts = assetFacts(ctx.db(), company, asset);
    // Needed because the plan's inputs come partly from the asset's row; without it the life and
    // write-off date would be mere defaults.
    if (!facts.found)
        throw MethodError(QStringLiteral("Bem %1 não cadastrado na empresa %2.").arg(asset.left(10), company.left(2)));
    rules::CreditInput in;
    in.taxCode = tax;
    in.credit = credit;
    in.acquisition = acquisition;
    in.appropriationType = codes.type;
    in.installmentsCode = codes.installments;
    in.accountingLifeMonths = facts.accountingLife;
    in.writeOff = facts.writeOff;
    const QHash<QString, double> coefficients = icmsCoefficients(ctx.db(), company);
    // A month without a coefficient uses 1.0. The function holds a reference to the local table,
    // so in must not be kept beyond this call.
    in.icmsCoefficient = [&coefficients](const QDate &month) {
        return coefficients.value(rules::competenceText(month), 1.0);
    };
    QVector<rules::Installment> plan;
    QString error;
    // A plan that cannot be made ends the call before any installment is touched.
    if (!rules::planInstallments(in, &plan, &error))
        throw MethodError(error);
    replaceOpenInstallments(ctx, company, asset, tax, plan);
}

// The credit given by the caller only proves that its screen is up to date; the installments are
// computed from the stored value.
rpc::Result geraParcelaImposto(rpc::CallContext &ctx)
{
    const QString company = companyOf(ctx, 0), asset = assetOf(ctx, 1), tax = taxOf(ctx, 2);
    const QDate acquisition = ctx.date(4).date();
    const PisCofinsCodes codes = codesOf(ctx, 5);
    const double credit = ctx.num(9);
    // Tested before the comparison in cents, because rounding a NaN or an infinity to an integer
    // has no defined result.
    if (!std::isfinite(credit) || !std::isfinite(ctx.num(3)))
        return rpc::Result::error(QStringLiteral("Valor inválido."), rpc::ErrorCode::InvalidParams);
    return inWriteTransaction(ctx, [&] {
        double stored = 0;
        // The value is read together with the lock, so another workstation cannot change it
        // between the comparison and the writing of the installments.
        if (!lockCredit(ctx, company, asset, tax, &stored))
            return rpc::Result::error(
                QStringLiteral("Imposto %1 não cadastrado para o bem %2.").arg(tax, asset.left(10)));
        // The installments add up to the stored credit: a value other than it was read before
        // another workstation changed the credit.
        if (std::llround(rules::roundMoney(stored) * 100) != std::llround(rules::roundMoney(credit) * 100))
            return rpc::Result::error(QStringLiteral("O valor do imposto %1 foi alterado por outro usuário."
                                                     " Atualize a tela e grave novamente.")
                                          .arg(tax));
        // Passes stored and not credit: the two were only shown to be equal to the cent.
        generateInstallments(ctx, company, asset, tax, stored, acquisition, codes);
        return rpc::Result::null();
    });
}

rpc::Result setDelParcela(rpc::CallContext &ctx)
{
    const QString company = companyOf(ctx, 0), asset = assetOf(ctx, 1), tax = taxOf(ctx, 2);
    return inWriteTransaction(ctx, [&] {
        if (!lockCredit(ctx, company, asset, tax))
            return rpc::Result::null(); // nothing left to delete: a repeated call changes nothing
        // One closed installment refuses the whole deletion: with 3 of 48 closed, the 45 open ones
        // stay too. The lock taken above keeps the count true until the DELETE.
        if (closedInstallments(ctx.db(), company, asset, tax) > 0)
            return rpc::Result::error(ClosedCredit.arg(tax, closedUntil(lastClosedMonth(ctx.db(), company))));
        // The reading before the DELETE; record() then finds the rows gone and notes each as
        // deleted.
        RowHistory history = installmentHistory(ctx, company, asset, tax);
        store::exec(
            ctx.db(),
            QStringLiteral("DELETE FROM PARCELACIAP WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO"
                           " AND CDIMPOSTO = :P_CDIMPOSTO"),
            creditBinds(company, asset, tax));
        history.record();
        return rpc::Result::null();
    });
}

// ---------------------------------------------------------------- change sets

QString fieldText(const ChangeSet &set, const QVariantList &row, const char *field)
{
    // A field the set does not have, a short row and a null all give a blank text. Where the
    // difference matters, hasField tells whether the set has the field.
    const int i = set.indexOf(QLatin1String(field));
    if (i < 0 || i >= row.size() || row[i].isNull() || !row[i].isValid())
        return {};
    return row[i].toString().trimmed();
}
bool hasField(const ChangeSet &set, const char *field)
{
    return set.indexOf(QLatin1String(field)) >= 0;
}
// present separates a missing or null number from a real 0, since both return 0.
double fieldNumber(const ChangeSet &set, const QVariantList &row, const char *field, bool *present)
{
    const int i = set.indexOf(QLatin1String(field));
    *present = i >= 0 && i < row.size() && row[i].isValid() && !row[i].isNull();
    return *present ? row[i].toDouble() : 0;
}

// An insert has its key only in the new values, while an update or a delete concerns the row named
// by the old ones. The reference is valid only as long as the change it comes from.
const QVariantList &keyRow(const ChangeSet::Change &c)
{
    return c.op == ChangeSet::Op::Insert ? c.newValues : c.oldValues;
}

// The rules of the credit list, checked change by change inside SetImposto's transaction.
class CreditRules {
public:
    explicit CreditRules(rpc::CallContext &ctx) : m_ctx(ctx) {}

    // Tests what all three operations share, a complete key and an existing asset, and then goes
    // by operation. A false result leaves the reason in *error.
    bool check(ChangeSet::Change &c, const ChangeSet &set, QString *error)
    {
        const QString company = fieldText(set, keyRow(c), "CDEMPRESA"), asset = fieldText(set, keyRow(c), "CDBEMATIVO");
        const QString tax = fieldText(set, keyRow(c), "CDIMPOSTO");
        if (company.isEmpty() || asset.isEmpty() || tax.isEmpty())
            return refuse(error, QStringLiteral("Empresa, bem e imposto do crédito devem ser informados."));
        QDate writeOff;
        if (!assetOf(company, asset, &writeOff))
            return refuse(error,
                          QStringLiteral("Bem %1 não cadastrado na empresa %2.").arg(asset.left(10), company.left(2)));
        switch (c.op) {
        case ChangeSet::Op::Insert:
            return checkInsert(c, set, company, asset, tax, error);
        case ChangeSet::Op::Update:
            return checkUpdate(c, set, company, asset, tax, error);
        case ChangeSet::Op::Delete:
            // The write-off date blocks only a delete; after it, the closed months decide as they
            // do for a changed value.
            if (writeOff.isValid())
                return refuse(error, QStringLiteral("Operação não permitida. O bem está baixado."));
            return checkClosed(company, asset, tax, error);
        }
        return false;
    }

private:
    static bool refuse(QString *error, const QString &text)
    {
        *error = text;
        return false;
    }

    // Inside the class this hides the free function of the same name, which reads an argument of
    // the call. *writeOff is set only when the asset exists, and is invalid when it has no
    // write-off date.
    bool assetOf(const QString &company, const QString &asset, QDate *writeOff)
    {
        QSqlQuery q = store::exec(m_ctx.db(),
                                  QStringLiteral("SELECT DTBAIXATOTABEMA FROM BEMATIVO WHERE CDEMPRESA = :P_CDEMPRESA"
                                                 " AND CDBEMATIVO = :P_CDBEMATIVO"),
                                  {{bindName(":P_CDEMPRESA"), company}, {bindName(":P_CDBEMATIVO"), asset}});
        if (!q.next())
            return false;
        *writeOff = dateOf(q.value(0));
        return true;
    }

    static bool checkValue(const ChangeSet &set, const QVariantList &row, QString *error)
    {
        bool present = false;
        const double v = fieldNumber(set, row, "VRIMPOSTPAGOBEM", &present);
        if (!present)
            return refuse(error, texts::taxCredits("VR_INF"));
        // Rounded before it is compared with zero, so 0.004 is refused as 0.00 while 0.01 passes.
        // A value that is not finite is caught first.
        if (!std::isfinite(v) || rules::roundMoney(v) <= 0)
            return refuse(error, texts::taxCredits("VR_MAIOR"));
        return true;
    }

    bool checkInsert(const ChangeSet::Change &c, const ChangeSet &set, const QString &company, const QString &asset,
                     const QString &tax, QString *error)
    {
        if (!checkValue(set, c.newValues, error))
            return false;
        // One query answers two questions. A tax that is not registered gives no row, which the
        // next test expects as an invalid value; a registered tax without a relationship gives a
        // null through the outer join.
        const QVariant relation = store::selectValue(
            m_ctx.db(),
            QStringLiteral("SELECT R.CDIMPOSTONFE FROM IMPOSTO T LEFT JOIN RELIMPOSTO R ON R.CDIMPOSTO = T.CDIMPOSTO"
                           " WHERE T.CDIMPOSTO = :P_CDIMPOSTO"),
            {{bindName(":P_CDIMPOSTO"), tax}});
        if (!relation.isValid())
            return refuse(error, texts::taxCredits("IMPOSTO_N_CAD"));
        // Null, blank and the mark "X" all count as having no relationship.
        if (relation.isNull() || relation.toString().trimmed().isEmpty() ||
            relation.toString().trimmed() == QLatin1String("X"))
            return refuse(error, texts::taxCredits("IMPOSTO_N_RELAC"));
        // Finding the row means that the credit exists already, so the user gets the rule's
        // message instead of a database error about a duplicate key.
        if (lockCredit(m_ctx, company, asset, tax))
            return refuse(error, texts::taxCredits("IMPOSTO_J_CAD"));
        return true;
    }

    bool checkUpdate(const ChangeSet::Change &c, const ChangeSet &set, const QString &company, const QString &asset,
                     const QString &tax, QString *error)
    {
        // The installments carry the same three columns, so a changed key would leave them behind
        // under the old one. Only the value of a credit can be updated.
        for (const char *key : {"CDEMPRESA", "CDBEMATIVO", "CDIMPOSTO"})
            if (fieldText(set, c.oldValues, key) != fieldText(set, c.newValues, key))
                return refuse(
                    error,
                    QStringLiteral("O imposto de um crédito não pode ser alterado: exclua o crédito e inclua outro."));
        if (!checkValue(set, c.newValues, error))
            return false;
        bool present = false;
        const double before = fieldNumber(set, c.oldValues, "VRIMPOSTPAGOBEM", &present);
        const double after = fieldNumber(set, c.newValues, "VRIMPOSTPAGOBEM", &present);
        // A credit saved again with the same cents passes even when months are closed: 100.00
        // against 100.004 is no change. An old value missing from the set reads as 0 and so counts
        // as changed.
        if (std::llround(rules::roundMoney(before) * 100) == std::llround(rules::roundMoney(after) * 100))
            return true;
        // The closed installments are parts of the credit as it was.
        return checkClosed(company, asset, tax, error);
    }

    bool checkClosed(const QString &company, const QString &asset, const QString &tax, QString *error)
    {
        // Only the lock is wanted, not the answer: it keeps the installments from being
        // regenerated by another call between the count and the write.
        lockCredit(m_ctx, company, asset, tax);
        if (closedInstallments(m_ctx.db(), company, asset, tax) == 0)
            return true;
        return refuse(error, ClosedCredit.arg(tax, closedUntil(lastClosedMonth(m_ctx.db(), company))));
    }

    rpc::CallContext &m_ctx;
};

const store::TableRules &creditTableRules()
{
    // Built once and shared by the calls, so it carries no hook. writable names the columns a
    // change set may write; VRIMPOSTPAGOBEM is the only one outside the key.
    static const store::TableRules tableRules{
        .table = QStringLiteral("IMPOSTOBEM"),
        .keyFields = {QStringLiteral("CDEMPRESA"), QStringLiteral("CDBEMATIVO"), QStringLiteral("CDIMPOSTO")},
        .writable = {QStringLiteral("CDEMPRESA"), QStringLiteral("CDBEMATIVO"), QStringLiteral("CDIMPOSTO"),
                     QStringLiteral("VRIMPOSTPAGOBEM")},
    };
    return tableRules;
}

rpc::Result setImposto(rpc::CallContext &ctx)
{
    CreditRules rules(ctx);
    // A copy, because the hook set below refers to this call's rules object and must not end up in
    // the shared static one.
    store::TableRules tableRules = creditTableRules();
    tableRules.beforeChange = [&rules](ChangeSet::Change &c, const ChangeSet &set, QString *error) {
        return rules.check(c, set, error);
    };
    return applyChangeSet(ctx, tableRules, 0);
}

// The installment list's change set: no change may touch a closed month, and every credit it
// touches still adds up to its value afterwards.
rpc::Result setParcela(rpc::CallContext &ctx)
{
    // Decoded here and not left to applyChangeSet, because the sums have to be tested after the
    // last change but still within the same transaction.
    ChangeSet set;
    QString error;
    if (!ChangeSet::decode(ctx.var(0), &set, &error))
        return rpc::Result::error(error, rpc::ErrorCode::InvalidParams);
    // A missing key field would read as blank in the hook and be searched for as such, so the set
    // is refused before the transaction opens.
    for (const char *f : {"CDEMPRESA", "CDBEMATIVO", "CDIMPOSTO", "NRPARCELACIAP"})
        if (!hasField(set, f))
            return rpc::Result::error(
                QStringLiteral("Conjunto de alterações inválido: falta o campo %1.").arg(QLatin1String(f)),
                rpc::ErrorCode::InvalidParams);
    struct Credit {
        QString company, asset, tax;
    };
    // Filled by the hook while the set is applied and read afterwards. A credit with several
    // changed installments appears several times, which only repeats its check.
    QVector<Credit> touched;
    store::TableRules tableRules{
        .table = QStringLiteral("PARCELACIAP"),
        .keyFields = {QStringLiteral("CDEMPRESA"), QStringLiteral("CDBEMATIVO"), QStringLiteral("CDIMPOSTO"),
                      QStringLiteral("NRPARCELACIAP")},
        .writable = {QStringLiteral("CDEMPRESA"), QStringLiteral("CDBEMATIVO"), QStringLiteral("CDIMPOSTO"),
                     QStringLiteral("NRPARCELACIAP"), QStringLiteral("COMPETENCIA"), QStringLiteral("VRPARCELACIAP"),
                     QStringLiteral("VRCOEFIPARCCIAP"), QStringLiteral("VRAPROPARCCIAP")},
    };
    // Runs before each change is written. Its captures are by reference, so credits collected here
    // are visible to the check of the sums below.
    tableRules.beforeChange = [&](ChangeSet::Change &c, const ChangeSet &s, QString *why) {
        const Credit credit{fieldText(s, keyRow(c), "CDEMPRESA"), fieldText(s, keyRow(c), "CDBEMATIVO"),
                            fieldText(s, keyRow(c), "CDIMPOSTO")};
        // The lock comes first, so that the month read below cannot be changed by another call
        // before this change is written.
        if (!lockCredit(ctx, credit.company, credit.asset, credit.tax)) {
            *why = QStringLiteral("Imposto %1 não cadastrado para o bem %2.")
                       .arg(credit.tax.left(2), credit.asset.left(10));
            return false;
        }
        const QDate closed = lastClosedMonth(ctx.db(), credit.company);
        // The month a change leaves and the month it writes: neither may be closed.
        QStringList months;
        // The month being left is read from the table and not from the caller's old values, which
        // may be out of date. With March 2024 closed, moving an installment from "03/2024" to
        // "05/2024" is refused because of this entry, although May is open.
        if (c.op != ChangeSet::Op::Insert)
            months << store::selectValue(
                          ctx.db(),
                          QStringLiteral("SELECT COMPETENCIA FROM PARCELACIAP WHERE CDEMPRESA = :P_CDEMPRESA"
                                         " AND CDBEMATIVO = :P_CDBEMATIVO AND CDIMPOSTO = :P_CDIMPOSTO"
                                         " AND NRPARCELACIAP = :P_NR"),
                          creditBinds(credit.company, credit.asset, credit.tax) +
                              store::Binds{{bindName(":P_NR"), fieldText(s, c.oldValues, "NRPARCELACIAP")}})
                          .toString()
                          .trimmed();
        // When the set has no COMPETENCIA field, an update leaves the month as it is, and the
        // stored one is the only one to test.
        if (c.op != ChangeSet::Op::Delete && hasField(s, "COMPETENCIA")) {
            const QString competence = fieldText(s, c.newValues, "COMPETENCIA");
            // An unreadable month is refused with its own message, as it could not be placed
            // before or after the closed one.
            if (!rules::competenceMonth(competence).isValid()) {
                *why = QStringLiteral("Competência \"%1\" inválida: use MM/AAAA.").arg(competence.left(10));
                return false;
            }
            months << competence;
        }
        for (const QString &m : months)
            if (rules::isClosedMonth(rules::competenceMonth(m), closed)) {
                *why = ClosedCredit.arg(credit.tax, closedUntil(closed));
                return false;
            }
        touched.append(credit);
        return true;
    };
    return inWriteTransaction(ctx, [&] {
        store::ChangeSetApplier applier(ctx.db(), ctx.dialect(), ctx.operatorCode());
        QString why;
        // Applies the set change by change, with the hook above called for each; the first refusal
        // ends the call with its reason.
        if (!applier.apply(tableRules, set, &why))
            return rpc::Result::error(why);
        // Only the state after the whole set can be tested: moving 10.00 from one installment to
        // another takes two changes, and the sum is wrong between them.
        for (const Credit &c : touched) {
            QSqlQuery q = store::exec(
                ctx.db(),
                QStringLiteral("SELECT I.VRIMPOSTPAGOBEM, (SELECT COUNT(*) FROM PARCELACIAP P"
                               " WHERE P.CDEMPRESA = I.CDEMPRESA AND P.CDBEMATIVO = I.CDBEMATIVO AND"
                               " P.CDIMPOSTO = I.CDIMPOSTO), (SELECT SUM(P.VRPARCELACIAP) FROM PARCELACIAP P"
                               " WHERE P.CDEMPRESA = I.CDEMPRESA AND P.CDBEMATIVO = I.CDBEMATIVO AND"
                               " P.CDIMPOSTO = I.CDIMPOSTO) FROM IMPOSTOBEM I WHERE I.CDEMPRESA = :P_CDEMPRESA"
                               " AND I.CDBEMATIVO = :P_CDBEMATIVO AND I.CDIMPOSTO = :P_CDIMPOSTO"),
                creditBinds(c.company, c.asset, c.tax));
            // A credit left with no installments passes, so that a set may delete them all.
            // Otherwise the sum must equal the credit to the cent. The rows are already written at
            // this point, so the refusal relies on inWriteTransaction not committing an error
            // result.
            if (q.next() && q.value(1).toInt() > 0 &&
                std::llround(rules::roundMoney(q.value(0).toDouble()) * 100) !=
                    std::llround(rules::roundMoney(q.value(2).toDouble()) * 100))
                return rpc::Result::error(
                    QStringLiteral("As parcelas do imposto %1 devem somar o valor do imposto.").arg(c.tax));
        }
        return rpc::Result::null();
    });
}

// ---------------------------------------------------------------- credits from the invoice

// The one-row answer of GetImpostoDFE.
QByteArray retornoPacket(const QString &code)
{
    // The header leaves the list of rows open, and the tail closes the text, the row, the list and
    // the object. The code is put in without escaping, so it must be plain text like the digits
    // used below.
    return store::PacketWriter::header({store::str(QStringLiteral("Retorno"), 20)}) + "[\"" + code.toLatin1() + "\"]]}";
}

struct InvoiceTax {
    QString fiscalCode, assetTax; // assetTax empty: no relationship
    // amount is the tax summed over the chosen items; base is the total value of those items and
    // is the same for each tax.
    double amount = 0, base = 0;
};

// Answers "0" when every tax of the invoice was loaded, "1" when some had no relationship
// (the others were loaded), "2" when the invoice holds no tax.
rpc::Result getImpostoDFE(rpc::CallContext &ctx)
{
    const QString company = companyOf(ctx, 0), asset = assetOf(ctx, 1);
    const QString entry = ctx.str(2).trimmed();
    if (entry.isEmpty())
        return rpc::Result::error(texts::taxCredits("NF_INF"));
    if (ctx.str(3).trimmed().isEmpty())
        return rpc::Result::error(QStringLiteral("Valor de aquisição do bem deve ser informado."));
    if (ctx.str(4).trimmed().isEmpty())
        return rpc::Result::error(QStringLiteral("Data de aquisição do bem deve ser informada."));
    double value = 0;
    // Value and date arrive as the user's text in Brazilian form, so "1.234,56" is 1234.56. A
    // value of zero is accepted and leads to a share of 1 below.
    if (!rules::parseBrazilianNumber(ctx.str(3), &value) || value < 0)
        return rpc::Result::error(QStringLiteral("Valor de aquisição \"%1\" inválido.").arg(ctx.str(3).left(30)),
                                  rpc::ErrorCode::InvalidParams);
    QDate acquisition;
    if (!rules::parseBrazilianDate(ctx.str(4), &acquisition))
        return rpc::Result::error(
            QStringLiteral("Data de aquisição \"%1\" inválida: use dd/mm/aaaa.").arg(ctx.str(4).left(30)),
            rpc::ErrorCode::InvalidParams);
    const PisCofinsCodes codes = codesOf(ctx, 5);
    // Checked even though the codes are not stored here, because the installments generated below
    // depend on them.
    const QString problem = pisCofinsProblem(codes);
    if (!problem.isEmpty())
        return rpc::Result::error(problem);

    return inWriteTransaction(ctx, [&]() -> rpc::Result {
        // The items of the asset's product carry its taxes; an asset without a product (or
        // one the invoice does not list) shares the whole invoice. The asset takes the part of
        // each tax that its value is of the items' value.
        const store::Binds itemBinds{{bindName(":P_CDEMPRESA"), company},
                                     {bindName(":P_NRLANCTONF"), entry},
                                     {bindName(":P_CDBEMATIVO"), asset},
                                     {bindName(":P_CDBEMATIVO2"), asset}};
        // Used by both queries below, so that the total value and the taxes cover the same items;
        // both must call ITEMNFENTRADA IT. The NOT EXISTS part holds when no item of the invoice
        // has the asset's product, and then all its items count. A product that is null equals
        // nothing and so leads there too.
        const QString items = QStringLiteral(
            " IT.CDEMPRESA = :P_CDEMPRESA AND IT.NRLANCTONF = :P_NRLANCTONF AND"
            " (NOT EXISTS (SELECT 1 FROM ITEMNFENTRADA X JOIN BEMATIVO B ON B.CDEMPRESA = X.CDEMPRESA"
            "   AND B.CDPRODUTO = X.CDPRODUTO WHERE X.CDEMPRESA = IT.CDEMPRESA AND X.NRLANCTONF = IT.NRLANCTONF"
            "   AND B.CDBEMATIVO = :P_CDBEMATIVO)"
            "  OR IT.CDPRODUTO = (SELECT B.CDPRODUTO FROM BEMATIVO B WHERE B.CDEMPRESA = IT.CDEMPRESA"
            "   AND B.CDBEMATIVO = :P_CDBEMATIVO2))");
        const double base =
            store::selectValue(
                ctx.db(), QStringLiteral("SELECT SUM(IT.VRTOTITEMNF) FROM ITEMNFENTRADA IT WHERE") + items, itemBinds)
                .toDouble();
        // Gives one row for each fiscal tax code. The outer join keeps a code without a
        // relationship, whose assetTax then comes out blank and leads to the answer "1".
        QSqlQuery q = store::exec(
            ctx.db(),
            QStringLiteral("SELECT T.CDIMPOSTONFE, MAX(R.CDIMPOSTO), SUM(T.VRIMPOSTO) FROM IMPITEMNFENTRADA T"
                           " JOIN ITEMNFENTRADA IT ON IT.CDEMPRESA = T.CDEMPRESA AND IT.NRLANCTONF = T.NRLANCTONF"
                           " AND IT.NRITEMNF = T.NRITEMNF"
                           " LEFT JOIN RELIMPOSTO R ON R.CDIMPOSTONFE = T.CDIMPOSTONFE WHERE") +
                items + QStringLiteral(" GROUP BY T.CDIMPOSTONFE ORDER BY T.CDIMPOSTONFE"),
            itemBinds);
        QVector<InvoiceTax> taxes;
        while (q.next())
            taxes.append(
                {q.value(0).toString().trimmed(), q.value(1).toString().trimmed(), q.value(2).toDouble(), base});
        // No tax row at all means there is nothing to load, so neither credits nor installments
        // are written.
        if (taxes.isEmpty())
            return rpc::Result::packet(retornoPacket(QStringLiteral("2")));
        // An asset worth 2,500 out of items worth 10,000 takes 0.25, so a tax of 1,800 gives a
        // credit of 450.00. An asset worth more than the items takes no more than the whole, and
        // without a usable value on either side it takes the whole too.
        const double share = base > 0 && value > 0 ? std::min(1.0, value / base) : 1.0;
        bool unrelated = false;
        for (const InvoiceTax &t : taxes) {
            // The tax is noted for the answer and skipped; the loop goes on, so the remaining ones
            // are still loaded.
            if (t.assetTax.isEmpty() || t.assetTax == QLatin1String("X")) {
                unrelated = true;
                continue;
            }
            const double credit = rules::roundMoney(t.amount * share);
            // Because an existing credit is passed over together with its installments, the call
            // can be repeated without adding a second credit or overwriting a value already there.
            if (credit <= 0 || lockCredit(ctx, company, asset, t.assetTax))
                continue; // nothing to credit, or the asset has this credit already
            store::exec(ctx.db(),
                        QStringLiteral("INSERT INTO IMPOSTOBEM (CDEMPRESA, CDBEMATIVO, CDIMPOSTO, VRIMPOSTPAGOBEM)"
                                       " VALUES (:P_CDEMPRESA, :P_CDBEMATIVO, :P_CDIMPOSTO, :P_VR)"),
                        creditBinds(company, asset, t.assetTax) + store::Binds{{bindName(":P_VR"), credit}});
            // The row is known to be new, so one entry is enough and no reading before and after
            // is needed. The key has the same form that RowHistory builds, its parts joined by
            // "|".
            recordHistory(ctx, {{.kind = audit::Event::Inserted,
                                 .table = QStringLiteral("IMPOSTOBEM"),
                                 .company = company,
                                 .key = company + QLatin1Char('|') + asset + QLatin1Char('|') + t.assetTax}});
            // The credit's row was inserted by this very transaction, which serves as the lock
            // that generateInstallments expects from its caller.
            generateInstallments(ctx, company, asset, t.assetTax, credit, acquisition, codes);
        }
        return rpc::Result::packet(retornoPacket(unrelated ? QStringLiteral("1") : QStringLiteral("0")));
    });
}

} // namespace

// The date is invalid when the company has no row or no closing date. Callers treat it as a month,
// so the day within it does not matter.
QDate lastClosedMonth(QSqlDatabase &db, const QString &company)
{
    return dateOf(
        store::selectValue(db, QStringLiteral("SELECT DTFECHAFISCAL FROM PARAMEMPRESA WHERE CDEMPRESA = :P_CDEMPRESA"),
                           {{bindName(":P_CDEMPRESA"), company}}));
}

int closedInstallments(QSqlDatabase &db, const QString &company, const QString &asset, const QString &tax)
{
    const QDate closed = lastClosedMonth(db, company);
    // Without a closing date no month is closed, so the answer needs no query.
    if (!closed.isValid())
        return 0;
    QString sql = QStringLiteral("SELECT COUNT(*) FROM PARCELACIAP P WHERE P.CDEMPRESA = :P_CDEMPRESA"
                                 " AND P.CDBEMATIVO = :P_CDBEMATIVO AND %1 <= :P_FECHADO")
                      .arg(CompetenceKey);
    store::Binds binds{{bindName(":P_CDEMPRESA"), company},
                       {bindName(":P_CDBEMATIVO"), asset},
                       {bindName(":P_FECHADO"), monthKey(closed)}};
    // A blank tax counts over all the asset's credits; a given one limits the count to that
    // credit. The bind is added together with its condition, so the statement and its parameters
    // stay in step.
    if (!tax.isEmpty()) {
        sql += QStringLiteral(" AND P.CDIMPOSTO = :P_CDIMPOSTO");
        binds.append({bindName(":P_CDIMPOSTO"), tax});
    }
    return store::selectValue(db, sql, binds).toInt();
}

// Running the statement is enough to take the locks, so its rows are not read. It has to be called
// inside the caller's transaction, because the locks last only until that ends.
void lockAssetCredits(rpc::CallContext &ctx, const QString &company, const QString &asset)
{
    const QString sql = QStringLiteral("SELECT CDIMPOSTO FROM IMPOSTOBEM WHERE CDEMPRESA = :P_CDEMPRESA"
                                       " AND CDBEMATIVO = :P_CDBEMATIVO");
    store::exec(ctx.db(), sql + store::SqlDialect::of(ctx.dialect()).rowLock(),
                {{bindName(":P_CDEMPRESA"), company}, {bindName(":P_CDBEMATIVO"), asset}});
}

void registerTaxCreditMethods(rpc::MethodRegistry &registry)
{
    registry.add(wire::method::GetImpostoBem, getImpostoBem);
    registry.add(wire::method::GetImposto, getImposto);
    registry.add(wire::method::Vd_Impost, vdImpost);
    registry.add(wire::method::GetVdImposto, getVdImposto);
    registry.add(wire::method::GetImpostoDFE, getImpostoDFE);
    registry.add(wire::method::SetImposto, setImposto);
    registry.add(wire::method::SetImpostoPis, setImpostoPis);
    registry.add(wire::method::GetParcela, getParcela);
    registry.add(wire::method::SetParcela, setParcela);
    registry.add(wire::method::SetDelParcela, setDelParcela);
    registry.add(wire::method::GeraParcelaImposto, geraParcelaImposto);
}

} // namespace qpx::methods
