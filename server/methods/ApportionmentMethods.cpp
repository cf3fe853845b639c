#include "methods/DetailRules.h"
#include "methods/Helpers.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "texts/ModuleTexts.h"
#include "wire/Methods.h"
#include <QDebug>
#include <QHash>
#include <QMap>
#include <cmath>

// Apportionment of an asset over branches and cost centres, in percent: the list, the
// branch and cost-centre lookups, the duplicate test and the change set, with the rules the
// stored rows keep (a branch of the company, a cost centre of the branch, a percentage above
// 0 and at most 100, one row per branch and cost centre, a total of at most 100 %).

namespace qpx::methods {

using store::ChangeSet;

namespace {

// Compared after trimming and with case, so "t" is taken as a code. The SQL of the two lookups
// spells the same letter as a literal and must change together with it.
const QString AllCodes = QStringLiteral("T");

// Arguments: company, asset. The left joins keep a row whose branch or cost centre is not
// registered; its name is then null, but its percentage still shows.
rpc::Result getRateio(rpc::CallContext &ctx)
{
    using store::str, store::num;
    return packetResult(
        ctx,
        QStringLiteral(
            "SELECT R.CDBEMATIVO, R.CDFILICCUST, R.CDEMPRESA, R.CDCENTCUSBEM, F.NMFILIAL, C.NMCENTCUST, R.VRRATEBEM"
            " FROM RATEIOBEM R LEFT JOIN FILIAL F ON F.CDFILIAL = R.CDFILICCUST"
            " LEFT JOIN CENTCUST C ON C.CDCENTCUST = R.CDCENTCUSBEM"
            " WHERE R.CDEMPRESA = :P_CDEMPRESA AND R.CDBEMATIVO = :P_CDBEMATIVO"
            " ORDER BY R.CDFILICCUST, R.CDCENTCUSBEM"),
        {{QStringLiteral(":P_CDEMPRESA"), companyArgument(ctx, 0)},
         {QStringLiteral(":P_CDBEMATIVO"), ctx.str(1).trimmed()}},
        {str("CDBEMATIVO", 10), str("CDFILICCUST", 4), str("CDEMPRESA", 2), str("CDCENTCUSBEM", 4), str("NMFILIAL", 30),
         str("NMCENTCUST", 40), num("VRRATEBEM")});
}

// Arguments: company, branch or "T" for every branch of the company.
rpc::Result vdFilialRat(rpc::CallContext &ctx)
{
    using store::str;
    const QString branch = ctx.str(1).trimmed();
    // One SQL text serves both cases: with "T" the second half of the OR is true for every row,
    // with a code only the equality can match.
    return packetResult(ctx,
                        QStringLiteral("SELECT CDFILIAL, NMFILIAL FROM FILIAL WHERE CDEMPRESA = :P_CDEMPRESA"
                                       " AND (CDFILIAL = :P_CDFILIAL OR :P_TODAS = 'T') ORDER BY CDFILIAL"),
                        {{QStringLiteral(":P_CDEMPRESA"), companyArgument(ctx, 0)},
                         {QStringLiteral(":P_CDFILIAL"), branch},
                         {QStringLiteral(":P_TODAS"), branch == AllCodes ? AllCodes : QString()}},
                        {str("CDFILIAL", 10), str("NMFILIAL", 45)});
}

// Arguments: cost centre or "T" for every one, branch. The cost centres the branch uses.
rpc::Result vdCentCustRat(rpc::CallContext &ctx)
{
    using store::str;
    const QString centre = ctx.str(0).trimmed();
    // Starts from CENTCUSTFIL, the table the write checks too, so a centre picked here for a
    // branch passes the branch and centre test of ApportionmentRules::check.
    return packetResult(ctx,
                        QStringLiteral("SELECT C.CDCENTCUST, C.NMCENTCUST FROM CENTCUSTFIL L"
                                       " JOIN CENTCUST C ON C.CDCENTCUST = L.CDCENTCUST WHERE L.CDFILIAL = :P_CDFILIAL"
                                       " AND (L.CDCENTCUST = :P_CDCENTCUST OR :P_TODOS = 'T') ORDER BY C.CDCENTCUST"),
                        {{QStringLiteral(":P_CDFILIAL"), ctx.str(1).trimmed()},
                         {QStringLiteral(":P_CDCENTCUST"), centre},
                         {QStringLiteral(":P_TODOS"), centre == AllCodes ? AllCodes : QString()}},
                        {str("CDCENTCUST", 10), str("NMCENTCUST", 45)});
}

// Arguments: asset, company, branch, cost centre. The asset's row of that branch and cost
// centre, if any; the codes are compared as sent.
rpc::Result vdRateio(rpc::CallContext &ctx)
{
    using store::str, store::num;
    // Finds a row by the same four columns setRateio names in its table spec. No row means the
    // pair is free; the write repeats the test for new or moved rows.
    return packetResult(
        ctx,
        QStringLiteral("SELECT CDEMPRESA, CDBEMATIVO, CDFILICCUST, CDCENTCUSBEM, VRRATEBEM FROM RATEIOBEM"
                       " WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO"
                       " AND CDFILICCUST = :P_CDFILICCUST AND CDCENTCUSBEM = :P_CDCENTCUSBEM"),
        {{QStringLiteral(":P_CDBEMATIVO"), ctx.str(0).trimmed()},
         {QStringLiteral(":P_CDEMPRESA"), companyArgument(ctx, 1)},
         {QStringLiteral(":P_CDFILICCUST"), ctx.str(2).trimmed()},
         {QStringLiteral(":P_CDCENTCUSBEM"), ctx.str(3).trimmed()}},
        {str("CDEMPRESA", 2), str("CDBEMATIVO", 10), str("CDFILICCUST", 4), str("CDCENTCUSBEM", 4), num("VRRATEBEM")});
}

// Removes the noise of adding binary fractions: a sum of 100.00000000000001 becomes 100, and so
// does 100.004, while 100.01 stays above 100.
double roundTwo(double v)
{
    return std::round(v * 100.0) / 100.0;
}

class ApportionmentRules {
public:
    explicit ApportionmentRules(rpc::CallContext &ctx) : m_detail(ctx) {}

    bool check(const ChangeSet::Change &c, const ChangeSet &set, QString *error)
    {
        if (!m_detail.check(c, set, error))
            return false;
        const QVariantList &row = currentRow(c);
        const QString rowCompany = rowText(set, row, "CDEMPRESA"), rowAsset = rowText(set, row, "CDBEMATIVO");
        if (!m_touched[rowCompany].contains(rowAsset)) {
            // Read before the set's first change of the asset (its rows are locked by now).
            m_before.insert(rowCompany + QLatin1Char('|') + rowAsset, total(rowCompany, rowAsset).second);
            m_touched[rowCompany].insert(rowAsset);
        }
        if (c.op == ChangeSet::Op::Delete)
            return true;
        const QString company = rowText(set, row, "CDEMPRESA");
        const QString branch = rowText(set, row, "CDFILICCUST");
        const QString centre = rowText(set, row, "CDCENTCUSBEM");
        if (branch.isEmpty()) {
            *error = texts::asset("FILIAL_INF");
            return false;
        }
        if (centre.isEmpty()) {
            *error = texts::details("CENTCUST_INF");
            return false;
        }
        const QVariant share = rowValue(set, row, "VRRATEBEM");
        if (share.isNull() || !share.isValid()) {
            *error = texts::details("VRRAT_INF");
            return false;
        }
        const double value = share.toDouble();
        if (!(value > 0)) {
            *error = texts::details("VALOR_ZERO");
            return false;
        }
        if (!(value <= 100)) {
            *error = texts::details("RAT_MAIOR");
            return false;
        }
        if (count(
                QStringLiteral("SELECT COUNT(*) FROM FILIAL WHERE CDEMPRESA = :P_CDEMPRESA AND CDFILIAL = :P_CDFILIAL"),
                {{QStringLiteral(":P_CDEMPRESA"), company}, {QStringLiteral(":P_CDFILIAL"), branch}}) == 0) {
            *error = texts::details("FILIAL_INV");
            return false;
        }
        if (count(QStringLiteral(
                      "SELECT COUNT(*) FROM CENTCUSTFIL WHERE CDFILIAL = :P_CDFILIAL AND CDCENTCUST = :P_CDCENTCUST"),
                  {{QStringLiteral(":P_CDFILIAL"), branch}, {QStringLiteral(":P_CDCENTCUST"), centre}}) == 0) {
            *error = texts::details("CENTCUST_N_CAD");
            return false;
        }
        const bool moved = c.op == ChangeSet::Op::Insert || branch != rowText(set, c.oldValues, "CDFILICCUST") ||
                           centre != rowText(set, c.oldValues, "CDCENTCUSBEM");
        if (moved &&
            count(QStringLiteral(
                      "SELECT COUNT(*) FROM RATEIOBEM WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO"
                      " AND CDFILICCUST = :P_CDFILIAL AND CDCENTCUSBEM = :P_CDCENTCUST"),
                  {{QStringLiteral(":P_CDEMPRESA"), company},
                   {QStringLiteral(":P_CDBEMATIVO"), rowText(set, row, "CDBEMATIVO")},
                   {QStringLiteral(":P_CDFILIAL"), branch},
                   {QStringLiteral(":P_CDCENTCUST"), centre}}) > 0) {
            *error = texts::details("RATEIO_J_CAD");
            return false;
        }
        return true;
    }

    // After the whole set: each asset it touched adds up to at most 100 % (two decimals), so
    // a set may lower one row and raise another. A list is built up to 100 % a row at a time,
    // but a set that takes rows or percent away must leave 100 % or no rows at all: what it
    // removes goes with what takes its place, never alone.
    bool checkTotals(QString *error)
    {
        for (auto it = m_touched.cbegin(); it != m_touched.cend(); ++it)
            for (const QString &asset : it.value()) {
                const auto [rows, sum] = total(it.key(), asset);
                const double after = roundTwo(sum);
                if (after > 100.0) {
                    *error = texts::details("RAT_MAIOR");
                    return false;
                }
                const double before = roundTwo(m_before.value(it.key() + QLatin1Char('|') + asset));
                if (rows > 0 && after < 100.0 && after < before) {
                    *error = texts::details("RAT_MENOR");
                    return false;
                }
            }
        return true;
    }

private:
    // The asset's rows: how many, and their percentages added up.
    std::pair<int, double> total(const QString &company, const QString &asset)
    {
        const store::Binds binds{{QStringLiteral(":P_CDEMPRESA"), company}, {QStringLiteral(":P_CDBEMATIVO"), asset}};
        const QString where =
            QStringLiteral(" FROM RATEIOBEM WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO");
        return {
            count(QStringLiteral("SELECT COUNT(*)") + where, binds),
            store::selectValue(m_detail.ctx().db(), QStringLiteral("SELECT COALESCE(SUM(VRRATEBEM), 0)") + where, binds)
                .toDouble()};
    }

    // A null or invalid result converts to 0, which the callers read as no such row.
    int count(const QString &sql, const store::Binds &binds)
    {
        return store::selectValue(m_detail.ctx().db(), sql, binds).toInt();
    }

    DetailSetRules m_detail;
    QMap<QString, QSet<QString>> m_touched; // company → assets
    QHash<QString, double> m_before;        // "company|asset" → total before the set
};

rpc::Result setRateio(rpc::CallContext &ctx)
{
    ChangeSet set;
    QString error;
    if (!ChangeSet::decode(ctx.var(0), &set, &error))
        return rpc::Result::error(error, rpc::ErrorCode::InvalidParams);
    ApportionmentRules rules(ctx);
    store::TableRules tableRules{
        .table = QStringLiteral("RATEIOBEM"),
        .keyFields = {QStringLiteral("CDEMPRESA"), QStringLiteral("CDBEMATIVO"), QStringLiteral("CDFILICCUST"),
                      QStringLiteral("CDCENTCUSBEM")},
    };
    tableRules.beforeChange = [&rules](ChangeSet::Change &c, const ChangeSet &s, QString *why) {
        return rules.check(c, s, why);
    };
    store::Transaction tx(ctx.db(), ctx.dialect());
    if (!tx.isActive()) {
        qWarning().noquote() << "begin failed:" << tx.error();
        return rpc::Result::error(tx.failureMessage(QStringLiteral("O banco de dados está ocupado. Tente novamente.")));
    }
    store::ChangeSetApplier applier(ctx.db(), ctx.dialect(), ctx.operatorCode());
    if (!applier.apply(tableRules, set, &error) || !rules.checkTotals(&error))
        return rpc::Result::error(error);
    if (!tx.commit()) {
        qWarning().noquote() << "commit failed:" << tx.error();
        return rpc::Result::error(
            tx.failureMessage(QStringLiteral("Não foi possível gravar as alterações. Nenhuma alteração foi gravada.")));
    }
    return rpc::Result::null();
}

} // namespace

void registerApportionmentMethods(rpc::MethodRegistry &registry)
{
    registry.add(wire::method::GetRateio, getRateio);
    registry.add(wire::method::VdFilialRat, vdFilialRat);
    registry.add(wire::method::VdCentCustRat, vdCentCustRat);
    registry.add(wire::method::VdRateio, vdRateio);
    registry.add(wire::method::SetRateio, setRateio);
}

} // namespace qpx::methods
