/*
 * Answers the asset screen's searches and computes depreciation rates. The lookups share one
 * pattern: codeArg trims and limits each code, a fixed SELECT gains an extra condition unless the
 * caller sent "T" for all, and packetResult returns the rows with the declared fields. The rate
 * calculation instead reads one row each of group, regime and depreciation type, passes their
 * values to bookRate once per book, and answers with a JSON array. None of the methods writes to
 * the database. Invalid arguments leave by throwing MethodError.
 */
#include "methods/AssetEditingMethods.h"
#include "methods/Helpers.h"
#include "store/Sql.h"
#include "wire/Methods.h"
#include <QLocale>
#include <cmath>

// Lookups of the asset screen while an asset is edited, and the rates and useful lives of
// its depreciation books.

namespace qpx::methods {

using rpc::MethodError;
using store::date;
using store::num;
using store::str;

namespace {

const QString All = QStringLiteral("T");

// Accepts the flag in either case and with blanks around it, so " t " also means all.
bool isAll(const QString &flag)
{
    return flag.trimmed().compare(All, Qt::CaseInsensitive) == 0;
}

// A code argument: trimmed, refused when longer than its column (it cannot name a row).
QString codeArg(const rpc::CallContext &ctx, int i, int width, const char *what)
{
    const QString code = ctx.str(i).trimmed();
    // A code exactly as long as the column passes; for a company of width 2, "01" is accepted and
    // "001" refused. An empty code passes too and simply matches whatever the query finds for it.
    if (code.size() > width)
        throw MethodError(QStringLiteral("Código inválido para %1.").arg(QLatin1String(what)));
    return code;
}

// One row per invoice item (an invoice without items gives one row without product), in the
// order of series, number and entry. The supplier's invoices of every company: each row names
// its company (CDEMPRESA), and the screen keeps those of the asset's. Only the companies the
// operator may consult.
const QString InvoiceRows =
    QStringLiteral(" FROM NFENTRADA N"
                   " LEFT JOIN ITEMNFENTRADA I ON I.CDEMPRESA = N.CDEMPRESA AND I.NRLANCTONF = N.NRLANCTONF"
                   " LEFT JOIN PRODUTO P ON P.CDEMPRESA = I.CDEMPRESA AND P.CDPRODUTO = I.CDPRODUTO"
                   " WHERE N.CDFORNECED = :P_CDFORNECED AND N.CDEMPRESA IN (SELECT A.CDEMPRESA FROM ACESSOEMPRESA A"
                   " WHERE A.CDUSUARIO = :P_CDUSUARIOATUAL)");
// Kept apart from InvoiceRows because the optional conditions are appended to the WHERE clause
// first; the ordering has to come last.
const QString InvoiceOrder = QStringLiteral(" ORDER BY N.CDSERIEENTR, N.NRNOTAFISC, N.NRLANCTONF, I.NRITEMNF");

// An invoice's short text: the one recorded with it, else series and number.
const QString Description =
    QStringLiteral("COALESCE(N.DESCRICAO, SUBSTR(N.CDSERIEENTR || '-' || N.NRNOTAFISC, 1, 17)) AS DESCRICAO");

// Arguments: supplier, series, and a flag that is "T" for every series.
rpc::Result getSerieNF(rpc::CallContext &ctx)
{
    const QString supplier = codeArg(ctx, 0, 21, "o fornecedor");
    // Checked for length even when the flag makes the series irrelevant.
    const QString series = codeArg(ctx, 1, 5, "a série");
    QString sql = QStringLiteral("SELECT N.CDSERIEENTR, N.NRNOTAFISC, N.DTENTRSAID, N.VRNOTAFISC, ") + Description +
                  QStringLiteral(", P.CDPRODUTO, P.CDARVPROD, P.NMPRODUTO, N.NRLANCTONF, N.CDEMPRESA") + InvoiceRows;
    store::Binds binds{{QStringLiteral(":P_CDFORNECED"), supplier},
                       {QStringLiteral(":P_CDUSUARIOATUAL"), ctx.operatorCode()}};
    // The condition and its bind are added together, so the statement never holds a placeholder
    // without a value.
    if (!isAll(ctx.str(2))) {
        sql += QStringLiteral(" AND N.CDSERIEENTR = :P_CDSERIEENTR");
        binds.append({QStringLiteral(":P_CDSERIEENTR"), series});
    }
    // An invoice with three items comes back as three rows, each repeating the invoice's total in
    // VRNOTAFISC, so that column must not be added up over the rows.
    return packetResult(ctx, sql + InvoiceOrder, binds,
                        {str(QStringLiteral("CDSERIEENTR"), 5), str(QStringLiteral("NRNOTAFISC"), 20),
                         date(QStringLiteral("DTENTRSAID")), num(QStringLiteral("VRNOTAFISC")),
                         str(QStringLiteral("DESCRICAO"), 17), str(QStringLiteral("CDPRODUTO"), 10),
                         str(QStringLiteral("CDARVPROD"), 20), str(QStringLiteral("NMPRODUTO"), 50),
                         str(QStringLiteral("NRLANCTONF"), 10), str(QStringLiteral("CDEMPRESA"), 2)});
}

// Arguments: supplier, series, number, and a flag that is "T" for every number. Unlike getSerieNF,
// the series always filters here.
rpc::Result getNFEntrada(rpc::CallContext &ctx)
{
    const QString supplier = codeArg(ctx, 0, 21, "o fornecedor");
    const QString series = codeArg(ctx, 1, 5, "a série");
    const QString number = codeArg(ctx, 2, 20, "a nota fiscal");
    // The receiving branch is renamed to CDFILIAL, the name the field list below declares.
    QString sql = QStringLiteral("SELECT N.NRNOTAFISC, N.DTENTRSAID, N.VRNOTAFISC, ") + Description +
                  QStringLiteral(", P.CDPRODUTO, P.CDARVPROD, P.NMPRODUTO, N.CDFILIRECE AS CDFILIAL, N.NRLANCTONF,"
                                 " N.CDEMPRESA") +
                  InvoiceRows + QStringLiteral(" AND N.CDSERIEENTR = :P_CDSERIEENTR");
    store::Binds binds{{QStringLiteral(":P_CDFORNECED"), supplier},
                       {QStringLiteral(":P_CDUSUARIOATUAL"), ctx.operatorCode()},
                       {QStringLiteral(":P_CDSERIEENTR"), series}};
    if (!isAll(ctx.str(3))) {
        sql += QStringLiteral(" AND N.NRNOTAFISC = :P_NRNOTAFISC");
        binds.append({QStringLiteral(":P_NRNOTAFISC"), number});
    }
    return packetResult(ctx, sql + InvoiceOrder, binds,
                        {str(QStringLiteral("NRNOTAFISC"), 20), date(QStringLiteral("DTENTRSAID")),
                         num(QStringLiteral("VRNOTAFISC")), str(QStringLiteral("DESCRICAO"), 17),
                         str(QStringLiteral("CDPRODUTO"), 10), str(QStringLiteral("CDARVPROD"), 20),
                         str(QStringLiteral("NMPRODUTO"), 50), str(QStringLiteral("CDFILIAL"), 4),
                         str(QStringLiteral("NRLANCTONF"), 10), str(QStringLiteral("CDEMPRESA"), 2)});
}

// Products of the company: only the deepest level of its tree names real products.
rpc::Result getPesqsProd(rpc::CallContext &ctx)
{
    // This argument is both value and flag: a product's tree code, or "T" for the whole list.
    const QString tree = codeArg(ctx, 0, 20, "o produto");
    const QString company = codeArg(ctx, 1, 2, "a empresa");
    // The level is compared with the highest one the company has. If its tree reaches level 4, a
    // product that ends at level 3 is not listed. A company without products gets an empty list,
    // as MAX is then null and equals nothing.
    QString sql = QStringLiteral("SELECT P.CDARVPROD, P.NMPRODUTO, P.CDPRODUTO, P.CDNVPRODUTO FROM PRODUTO P"
                                 " WHERE P.CDEMPRESA = :P_CDEMPRESA AND P.CDNVPRODUTO ="
                                 " (SELECT MAX(X.CDNVPRODUTO) FROM PRODUTO X WHERE X.CDEMPRESA = :P_CDEMPRESA2)");
    // The company is bound twice, under a separate name for the subquery.
    store::Binds binds{{QStringLiteral(":P_CDEMPRESA"), company}, {QStringLiteral(":P_CDEMPRESA2"), company}};
    if (!isAll(tree)) {
        sql += QStringLiteral(" AND P.CDARVPROD = :P_CDARVPROD");
        binds.append({QStringLiteral(":P_CDARVPROD"), tree});
    }
    return packetResult(ctx, sql + QStringLiteral(" ORDER BY P.CDARVPROD"), binds,
                        {str(QStringLiteral("CDARVPROD"), 20), str(QStringLiteral("NMPRODUTO"), 50),
                         str(QStringLiteral("CDPRODUTO"), 10), str(QStringLiteral("CDNVPRODUTO"), 1)});
}

// One field list for both principal asset lookups, built at the first call and then reused. Their
// queries must keep these column aliases, and they cut the name to 50 characters to fit the width
// declared here.
const store::Fields &principalFields()
{
    static const store::Fields fields{str(QStringLiteral("CDPATRIBEMPRIN"), 30), str(QStringLiteral("CDBEMPRIN"), 10),
                                      str(QStringLiteral("NMBEMPRIN"), 50)};
    return fields;
}

// Assets another one can be aggregated to: the company's active assets but the asset itself.
rpc::Result getBemPrin(rpc::CallContext &ctx)
{
    // An asset counts as active while DTBAIXATOTABEMA is null. The asset itself is excluded by
    // CDPATRIBEMATIVO, not by the CDBEMATIVO code that getVdBemPrin searches for.
    return packetResult(ctx,
                        QStringLiteral("SELECT CDPATRIBEMATIVO AS CDPATRIBEMPRIN, CDBEMATIVO AS CDBEMPRIN,"
                                       " SUBSTR(NMBEMATIVO, 1, 50) AS NMBEMPRIN FROM BEMATIVO"
                                       " WHERE CDEMPRESA = :P_CDEMPRESA AND DTBAIXATOTABEMA IS NULL"
                                       " AND CDPATRIBEMATIVO <> :P_CDPATRIBEMATIVO ORDER BY CDPATRIBEMATIVO"),
                        {{QStringLiteral(":P_CDEMPRESA"), codeArg(ctx, 0, 2, "a empresa")},
                         {QStringLiteral(":P_CDPATRIBEMATIVO"), ctx.str(1).trimmed()}},
                        principalFields());
}

// The asset of a number, whatever its state: the screen decides what it accepts.
rpc::Result getVdBemPrin(rpc::CallContext &ctx)
{
    // Has no condition on DTBAIXATOTABEMA, so an asset missing from the getBemPrin list can still
    // be returned.
    return packetResult(ctx,
                        QStringLiteral("SELECT CDPATRIBEMATIVO AS CDPATRIBEMPRIN, CDBEMATIVO AS CDBEMPRIN,"
                                       " SUBSTR(NMBEMATIVO, 1, 50) AS NMBEMPRIN FROM BEMATIVO"
                                       " WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO"),
                        {{QStringLiteral(":P_CDEMPRESA"), codeArg(ctx, 0, 2, "a empresa")},
                         {QStringLiteral(":P_CDBEMATIVO"), codeArg(ctx, 1, 10, "o bem principal")}},
                        principalFields());
}

// The people who answer for assets: the active ones ("T", the pick list) or the one of a code,
// active or not. Only codes and names leave the operator register.
rpc::Result getResponsavel(rpc::CallContext &ctx)
{
    const QString code = codeArg(ctx, 0, 12, "o responsável");
    // Decides the query and its binds together: the full list has no placeholder and so gets an
    // empty bind list.
    const bool all = isAll(code);
    return packetResult(
        ctx,
        all ? QStringLiteral("SELECT CDOPERADOR, NMOPERADOR FROM OPERADOR WHERE IDOPERATIVO = 'A'"
                             " ORDER BY CDOPERADOR")
            : QStringLiteral("SELECT CDOPERADOR, NMOPERADOR FROM OPERADOR WHERE CDOPERADOR = :P_CDOPERADOR"),
        all ? store::Binds{} : store::Binds{{QStringLiteral(":P_CDOPERADOR"), code}},
        {str(QStringLiteral("CDOPERADOR"), 12), str(QStringLiteral("NMOPERADOR"), 40)});
}

// The sectors of a cost centre ("T") or one of them, with the operator who answers for it.
rpc::Result getSetor(rpc::CallContext &ctx)
{
    // A sector code is looked up within its cost centre, so the centre always filters, even when
    // all sectors are wanted.
    const QString centre = codeArg(ctx, 0, 4, "o centro de custo");
    const QString sector = codeArg(ctx, 1, 4, "o setor");
    // The LEFT JOIN keeps a sector that has no responsible operator, or one no longer registered.
    QString sql = QStringLiteral(
        "SELECT S.CDSETOR, S.NMSETOR, S.SGSETOR, S.CDOPERESPBEM || ' - ' || O.NMOPERADOR AS OPERRESPSETOR FROM SETOR S"
        " LEFT JOIN OPERADOR O ON O.CDOPERADOR = S.CDOPERESPBEM WHERE S.CDCENTCUST = :P_CDCENTCUST");
    store::Binds binds{{QStringLiteral(":P_CDCENTCUST"), centre}};
    if (!isAll(sector)) {
        sql += QStringLiteral(" AND S.CDSETOR = :P_CDSETOR");
        binds.append({QStringLiteral(":P_CDSETOR"), sector});
    }
    // The width of OPERRESPSETOR is that of its parts: 12 for the operator's code, 3 for " - " and
    // 40 for the name make 55.
    return packetResult(ctx, sql + QStringLiteral(" ORDER BY S.CDSETOR"), binds,
                        {str(QStringLiteral("CDSETOR"), 4), str(QStringLiteral("NMSETOR"), 30),
                         str(QStringLiteral("SGSETOR"), 10), str(QStringLiteral("OPERRESPSETOR"), 55)});
}

// Rounds to two decimals, halves away from zero, working on the absolute value and putting the
// sign back. The 1e-9 helps values whose binary form falls just short of a half: 1.005 * 100 is
// 100.49999999999999, which would give 1.00 without it and gives 1.01 with it.
double round2(double v)
{
    return std::copysign(std::floor(std::fabs(v) * 100.0 + 0.5 + 1e-9), v) / 100.0;
}

// Months of previous use as the screen sends them ("24", "24,5", "24.5", ""); refused when
// not a number of months.
double usedMonthsArg(const QString &text)
{
    const QString t = text.trimmed();
    // Blank means no previous use, which leaves bookRate with the full life.
    if (t.isEmpty())
        return 0;
    bool ok = false;
    // The Brazilian format is tried first, so "24,5" is 24.5 and "1.200" is 1200, the dot being
    // its thousands separator. "24.5" is not a valid grouping there, fails, and is then read with
    // the dot as decimal point. Swapping the two attempts would turn "1.200" into 1.2.
    double v = QLocale(QLocale::Portuguese, QLocale::Brazil).toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    // isfinite is needed besides the range test, because comparisons with NaN are false and would
    // let it through. The message quotes at most 20 characters of the input.
    if (!ok || !std::isfinite(v) || v < 0 || v > 12000)
        throw MethodError(QStringLiteral("Quantidade de meses de uso inválida: \"%1\".").arg(t.left(20)));
    return v;
}

// The first row of a query. values stays empty when found is false, so it may be indexed only
// after found has been tested.
struct Row {
    bool found = false;
    QVariantList values;
};

// columns must not exceed the number of columns the query selects. Any rows after the first are
// ignored.
Row readRow(rpc::CallContext &ctx, const QString &sql, const store::Binds &binds, int columns)
{
    QSqlQuery q = store::exec(ctx.db(), sql, binds);
    Row r;
    if (q.next()) {
        r.found = true;
        for (int i = 0; i < columns; ++i)
            r.values << q.value(i);
    }
    return r;
}

// Null, blank and anything other than a capital "S" count as no.
bool isYes(const QVariant &v)
{
    return v.toString().trimmed() == QLatin1String("S");
}

// [accounting rate, accounting life, fiscal rate, fiscal life] of an asset's group, regime,
// depreciation type and new/used state (income-tax rules: used life, shift coefficient, fiscal
// incentive).
rpc::Result getCalculosQpx(rpc::CallContext &ctx)
{
    const QString company = codeArg(ctx, 0, 2, "a empresa");
    const store::Binds byCompany{{QStringLiteral(":P_CDEMPRESA"), company}};
    // Works on a copy of the company bind, so the code of one lookup does not carry over into the
    // next.
    auto with = [&](const char *param, const QString &code) {
        store::Binds b = byCompany;
        b.append({QLatin1String(param), code});
        return b;
    };
    // Values by position: accounting life, fiscal life, accounting depreciation flag, fiscal
    // depreciation flag. The calls to bookRate below rely on this order.
    const Row group = readRow(ctx,
                              QStringLiteral("SELECT QTMESDEPREGRBEM, QTMESDEPREFISC, IDDEPRECIAGRBEM, IDDEPRECIAFISC"
                                             " FROM GRUPOBEM WHERE CDEMPRESA = :P_CDEMPRESA AND CDGRUPOBEM = :P_CODE"),
                              with(":P_CODE", codeArg(ctx, 1, 6, "o grupo de bem")), 4);
    const Row regime = readRow(ctx,
                               QStringLiteral("SELECT IDDEPREGBEM, IDDEPREGBEMFIS FROM REGIMEBEM"
                                              " WHERE CDEMPRESA = :P_CDEMPRESA AND CDREGIMEBEM = :P_CODE"),
                               with(":P_CODE", codeArg(ctx, 2, 6, "o regime")), 2);
    const Row type = readRow(ctx,
                             QStringLiteral("SELECT NRCOETIPODEP, NRCOETIPODEPFIS, VRTXINCFISTPFIS FROM TIPODEPREC"
                                            " WHERE CDEMPRESA = :P_CDEMPRESA AND CDTIPODEPREC = :P_CODE"),
                             with(":P_CODE", codeArg(ctx, 3, 6, "o tipo de depreciação")), 3);
    const bool used = ctx.str(4).trimmed() == QLatin1String("U");
    // -1 marks a new asset, which bookRate tells from a used one with 0 months. The months are
    // parsed only for a used asset, so invalid text there does not refuse a new one.
    const double usedMonths = used ? usedMonthsArg(ctx.str(5)) : -1;

    BookRate cont, fisc;
    // Without the group there is no useful life to start from, so both books keep their default
    // values and the method still answers.
    if (group.found) {
        // A book depreciates only if the group says so and the regime does not object; a regime
        // that is not found has no say.
        const bool regimeCont = !regime.found || isYes(regime.values[0]);
        const bool regimeFisc = !regime.found || isYes(regime.values[1]);
        // Without a depreciation type the coefficients are neutral: factor 1 and no incentive.
        const double coefCont = type.found ? type.values[0].toDouble() : 1.0;
        const double coefFisc = type.found ? type.values[1].toDouble() : 1.0;
        const double incentive = type.found ? type.values[2].toDouble() : 0.0;
        // The accounting book is passed an incentive of 0; only the fiscal book receives the one
        // from the depreciation type.
        cont = bookRate(group.values[0].toDouble(), usedMonths, coefCont, 0.0, isYes(group.values[2]) && regimeCont);
        fisc =
            bookRate(group.values[1].toDouble(), usedMonths, coefFisc, incentive, isYes(group.values[3]) && regimeFisc);
    }
    // Fifteen significant digits print 13.33 as "13.33", without binary noise, and the decimal
    // separator is a dot in any locale, as JSON requires.
    auto n = [](double v) { return QByteArray::number(v, 'g', 15); };
    return rpc::Result::json("[" + n(cont.rate) + "," + n(cont.life) + "," + n(fisc.rate) + "," + n(fisc.life) + "]");
}

} // namespace

// Yearly rate in percent and the life in months that it implies. A life of 60 months, 24 already
// used, and coefficient 1.5 leave 36 months: 1200 / 36 * 1.5 gives a rate of 50, and 1200 / 50 a
// life of 24. A negative usedMonths means a new asset.
BookRate bookRate(double lifeMonths, double usedMonths, double coefficient, double incentive, bool depreciates)
{
    // Written as !(lifeMonths > 0) so that NaN is caught along with zero and negatives; the
    // division by life below needs a positive value.
    if (!depreciates || !(lifeMonths > 0))
        return {};
    double life = lifeMonths;
    // A used asset keeps what is left of its life, but never less than half of the full one. Of 60
    // months, 24 used leave 36, while 40 used leave 30 and not 20.
    if (usedMonths >= 0)
        life = std::max(lifeMonths / 2.0, lifeMonths - usedMonths);
    // A coefficient of 0, which is also what a null column converts to, counts as 1. Otherwise the
    // rate could be 0 and the division that gives the life would fail.
    const double coef = coefficient > 0 ? coefficient : 1.0;
    // The incentive is added in percentage points after the coefficient is applied: 120 months,
    // coefficient 2 and incentive 5 give 10 * 2 + 5 = 25.
    const double rate = 100.0 * 12.0 / life * coef + (incentive > 0 ? incentive : 0.0);
    // The life comes from the unrounded rate. For 90 months the rate is 13.333..., returned as
    // 13.33, and the life is 90; computed from 13.33 it would be 90.02.
    return {round2(rate), round2(100.0 * 12.0 / rate)};
}

// Registers the handlers above under their wire names. bookRate is not a remote method; it sits
// outside the unnamed namespace so that other sources can call it too.
void registerAssetEditingMethods(rpc::MethodRegistry &registry)
{
    registry.add(wire::method::GetSerieNF, getSerieNF);
    registry.add(wire::method::GetNFEntrada, getNFEntrada);
    registry.add(wire::method::GetPesqsProd, getPesqsProd);
    registry.add(wire::method::getBemPrin, getBemPrin);
    registry.add(wire::method::GetVd_BemPrin, getVdBemPrin);
    registry.add(wire::method::GetResponsavel, getResponsavel);
    registry.add(wire::method::GetSetor, getSetor);
    registry.add(wire::method::getCalculosQpx, getCalculosQpx);
}

} // namespace qpx::methods
