#include "methods/AssetFilter.h"
#include "methods/AssetRecord.h"
#include "methods/AssetWriteMethods.h"
#include "methods/FilterMethods.h"
#include "methods/Helpers.h"
#include "rpc/MethodRegistry.h"
#include "store/Sql.h"
#include "texts/ModuleTexts.h"
#include "wire/AssetRecord.h"
#include "wire/Methods.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

// The asset list (GetBem) and the per-asset lookups of the asset screen.

namespace qpx::methods {

using rpc::MethodError;

// ---------------------------------------------------------------- the asset record

const QVector<AssetColumn> &assetRecordColumns()
{
    // The SQL of each field of the wire's asset record, in the record's order; the fields'
    // types and sizes are the wire's.
    struct Expr {
        const char *name;
        const char *expr;
    };
    static const Expr exprs[] = {
        {"CDEMPRESA", "B.CDEMPRESA"},
        {"CDBEMATIVO", "B.CDBEMATIVO"},
        {"CDPATRIBEMATIVO", "B.CDPATRIBEMATIVO"},
        {"NMBEMATIVO", "B.NMBEMATIVO"},
        {"NMABREVBEMATIVO", "B.NMABREVBEMATIVO"},
        {"STATUS", "CASE WHEN B.DTBAIXATOTABEMA IS NULL THEN 'Ativo' ELSE 'Baixado' END"},
        {"IDTIPOBEMATIVO", "B.IDTIPOBEMATIVO"},
        {"CDBARRABEMATIVO", "B.CDBARRABEMATIVO"},
        {"CDFORNECED", "B.CDFORNECED"},
        {"NRINSJURFORN", "FO.NRINSJURFORN"},
        {"IDTPIJURFORN", "FO.IDTPIJURFORN"},
        {"NMFANTFORN", "FO.NMFANTFORN"},
        {"FORNECEDGRID", "SUBSTR(FO.NRINSJURFORN || ' - ' || FO.NMFANTFORN, 1, 61)"},
        {"CDSERIEENTRBEM", "B.CDSERIEENTRBEM"},
        {"NRNOTAFISCBEM", "B.NRNOTAFISCBEM"},
        {"DESCRICAO", "NF.DESCRICAO"},
        {"NRLANCTONF", "B.NRLANCTONF"},
        {"CDFILIALNF", "B.CDFILIALNF"},
        {"CDPRODUTO", "B.CDPRODUTO"},
        {"CDARVPROD", "PR.CDARVPROD"},
        {"NMPRODUTO", "PR.NMPRODUTO"},
        {"DTAQUIBEMATIVO", "B.DTAQUIBEMATIVO"},
        {"QTORIGBEMATIVO", "B.QTORIGBEMATIVO"},
        {"QTATUABEMATIVO", "B.QTATUABEMATIVO"},
        {"SGUNIDADE", "B.SGUNIDADE"},
        {"DSUNIDADE", "UN.DSUNIDADE"},
        {"VRAQUIBEMATIVO", "B.VRAQUIBEMATIVO"},
        {"IDNOVOUSABEM", "B.IDNOVOUSABEM"},
        {"QTMESUSOBEM", "B.QTMESUSOBEM"},
        {"DTINIUSOBEM", "B.DTINIUSOBEM"},
        {"CDGRUPOBEM", "B.CDGRUPOBEM"},
        {"NMGRUPOBEM", "GR.NMGRUPOBEM"},
        {"QTMESDEPREGRBEM", "GR.QTMESDEPREGRBEM"},
        {"QTMESDEPREFISC", "GR.QTMESDEPREFISC"},
        {"CDTIPODEPREC", "B.CDTIPODEPREC"},
        {"NMTIPODEPREC", "TD.NMTIPODEPREC"},
        {"NRCOETIPODEP", "TD.NRCOETIPODEP"},
        {"VRTXINCFISTPDEP", "TD.VRTXINCFISTPDEP"},
        {"NRCOETIPODEPFIS", "TD.NRCOETIPODEPFIS"},
        {"VRTXINCFISTPFIS", "TD.VRTXINCFISTPFIS"},
        {"CDREGIMEBEM", "B.CDREGIMEBEM"},
        {"NMREGIMEBEM", "RG.NMREGIMEBEM"},
        {"IDDEPREGBEM", "RG.IDDEPREGBEM"},
        {"IDDEPREGBEMFIS", "RG.IDDEPREGBEMFIS"},
        {"CDCLASSIFICABEM", "B.CDCLASSIFICABEM"},
        {"CDARVCLASSIFBEM", "CL.CDARVCLASSIFBEM"},
        {"NMCLASSIFICABEM", "CL.NMCLASSIFICABEM"},
        {"CDPICTBEM", "PE.CDPICTBEM"},
        {"CDESTCONSERVA", "B.CDESTCONSERVA"},
        {"NMESTCONSERVA", "EC.NMESTCONSERVA"},
        {"CDFABRIC", "B.CDFABRIC"},
        {"NMFABRIC", "FA.NMFABRIC"},
        {"CDMODELO", "B.CDMODELO"},
        {"NMMODELO", "MO.NMMODELO"},
        {"CDBEMPRINCIPAL", "B.CDBEMPRINCIPAL"},
        {"NMAGREGADO", "SUBSTR(BP.NMBEMATIVO, 1, 50)"},
        {"CDFILIAL", "B.CDFILIAL"},
        {"NMFILIAL", "FI.NMFILIAL"},
        {"CDCENTCUST", "B.CDCENTCUST"},
        {"NMCENTCUST", "CC.NMCENTCUST"},
        {"CDSETOR", "B.CDSETOR"},
        {"NMSETOR", "SE.NMSETOR"},
        {"OPERRESPSETOR", "SE.CDOPERESPBEM || ' - ' || OS.NMOPERADOR"},
        {"CDOPERADOR", "B.CDOPERADOR"},
        {"NMOPERADOR", "OP.NMOPERADOR"},
        {"IDBEMALOC", "B.IDBEMALOC"},
        {"DSLOCALBEMATIVO", "B.DSLOCALBEMATIVO"},
        {"IDDEPRECIAGRBEM", "B.IDDEPRECIAGRBEM"},
        {"VRTAXANODEPBEM", "B.VRTAXANODEPBEM"},
        {"QTMESDEPBEM", "B.QTMESDEPBEM"},
        {"VRINIDEPBEM", "B.VRINIDEPBEM"},
        {"DTINIDEPRECBEM", "B.DTINIDEPRECBEM"},
        {"VRJADEPBEMATIVO", "B.VRJADEPBEMATIVO"},
        {"QTMESJADEPBEM", "B.QTMESJADEPBEM"},
        {"VRFALTADEPBEM", "B.VRFALTADEPBEM"},
        {"QTMESFALTADBEM", "B.QTMESFALTADBEM"},
        {"DTULTDEPBEM", "B.DTULTDEPBEM"},
        {"VRULTDEPBEM", "B.VRULTDEPBEM"},
        {"IDDEPRECIAFISC", "B.IDDEPRECIAFISC"},
        {"VRAQUIBEMFISC", "B.VRAQUIBEMFISC"},
        {"VRTXANODEPBEMFI", "B.VRTXANODEPBEMFI"},
        {"QTMESDEPBEMFISC", "B.QTMESDEPBEMFISC"},
        {"VRINIDEPRECFIS", "B.VRINIDEPRECFIS"},
        {"DTINIDEPRECFIS", "B.DTINIDEPRECFIS"},
        {"VRJADEPBEMFISC", "B.VRJADEPBEMFISC"},
        {"QTMESJADEPBEMFI", "B.QTMESJADEPBEMFI"},
        {"VRFALTDEPBEMFIS", "B.VRFALTDEPBEMFIS"},
        {"QTMESFALTDBEMFIS", "B.QTMESFALTDBEMFIS"},
        {"DTULTDEPBEMFIS", "B.DTULTDEPBEMFIS"},
        {"VRULTDEPBEMFIS", "B.VRULTDEPBEMFIS"},
        {"IDTPAPROPPISCOF", "B.IDTPAPROPPISCOF"},
        {"IDIDENTBEMPISCOF", "B.IDIDENTBEMPISCOF"},
        {"IDINDICUTLPISCOF", "B.IDINDICUTLPISCOF"},
        {"IDNRPARCPISCOF", "B.IDNRPARCPISCOF"},
        {"DTBAIXATOTABEMA", "B.DTBAIXATOTABEMA"},
        {"DTBAIXAPARCBEMA", "B.DTBAIXAPARCBEMA"},
        {"DSOBSBEMATIVO", "B.DSOBSBEMATIVO"},
        {"DTINCBEMATIVO", "B.DTINCBEMATIVO"},
        {"CDOPERINCBEM", "B.CDOPERINCBEM"},
        {"DTULTATU", "B.DTULTATU"},
        {"CDOPERATUBEM", "B.CDOPERATUBEM"},
        {"NMMANUTENCAO", "OA.NMOPERADOR"},
    };
    static const QVector<AssetColumn> columns = [] {
        const wire::Fields &fields = wire::assetRecord();
        if (fields.size() != qsizetype(std::size(exprs)))
            throw std::logic_error("the asset record's SQL and the wire's record differ in length");
        QVector<AssetColumn> out;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (fields[i].name != QLatin1String(exprs[i].name))
                throw std::logic_error(std::string("the asset record's SQL is out of the wire's order at ") +
                                       exprs[i].name);
            out.append({fields[i], exprs[i].expr});
        }
        return out;
    }();
    return columns;
}

// Projects the packet fields out of the column table, keeping its order, so that field number n
// describes select expression number n.
const store::Fields &assetRecordFields()
{
    static const store::Fields fields = [] {
        store::Fields out;
        for (const AssetColumn &c : assetRecordColumns())
            out.append(c.field);
        return out;
    }();
    return fields;
}

namespace {

// A register the asset record names: found by its primary key, so joining it never multiplies
// the asset. `via` is the alias its condition starts from (the asset, or another register).
struct AssetLookup {
    // The pointers refer to string literals, so the entries own nothing and can be copied freely.
    const char *table;
    const char *alias;
    // The condition does double duty: it is the ON text of a join in one SELECT form, and the
    // WHERE text of a correlated subquery in the other.
    const char *on;
    // Only OS departs from the default: its operator code is read from the sector row SE, not from
    // the asset.
    const char *via = "B";
};

const QVector<AssetLookup> &assetLookups()
{
    // Order matters: an entry has to stand after the one its `via` names, as OS does after SE,
    // since joins are written in this order and a condition can only use aliases already
    // introduced. OPERADOR appears three times under different aliases because one asset can refer
    // to three different operators.
    static const QVector<AssetLookup> lookups{
        {"FORNECEDOR", "FO", "FO.CDFORNECED = B.CDFORNECED"},
        {"NFENTRADA", "NF", "NF.CDEMPRESA = B.CDEMPRESA AND NF.NRLANCTONF = B.NRLANCTONF"},
        {"PRODUTO", "PR", "PR.CDEMPRESA = B.CDEMPRESA AND PR.CDPRODUTO = B.CDPRODUTO"},
        {"UNIDMEDIDA", "UN", "UN.SGUNIDADE = B.SGUNIDADE"},
        {"GRUPOBEM", "GR", "GR.CDEMPRESA = B.CDEMPRESA AND GR.CDGRUPOBEM = B.CDGRUPOBEM"},
        {"TIPODEPREC", "TD", "TD.CDEMPRESA = B.CDEMPRESA AND TD.CDTIPODEPREC = B.CDTIPODEPREC"},
        {"REGIMEBEM", "RG", "RG.CDEMPRESA = B.CDEMPRESA AND RG.CDREGIMEBEM = B.CDREGIMEBEM"},
        {"CLASSIFICABEM", "CL", "CL.CDEMPRESA = B.CDEMPRESA AND CL.CDCLASSIFICABEM = B.CDCLASSIFICABEM"},
        {"PARAMEMPRESA", "PE", "PE.CDEMPRESA = B.CDEMPRESA"},
        {"ESTADOCONSERVA", "EC", "EC.CDEMPRESA = B.CDEMPRESA AND EC.CDESTCONSERVA = B.CDESTCONSERVA"},
        {"FABRICANTE", "FA", "FA.CDFABRIC = B.CDFABRIC"},
        {"MODELO", "MO", "MO.CDFABRIC = B.CDFABRIC AND MO.CDMODELO = B.CDMODELO"},
        {"BEMATIVO", "BP", "BP.CDEMPRESA = B.CDEMPRESA AND BP.CDBEMATIVO = B.CDBEMPRINCIPAL"},
        {"FILIAL", "FI", "FI.CDFILIAL = B.CDFILIAL"},
        {"CENTCUST", "CC", "CC.CDCENTCUST = B.CDCENTCUST"},
        {"SETOR", "SE", "SE.CDCENTCUST = B.CDCENTCUST AND SE.CDSETOR = B.CDSETOR"},
        {"OPERADOR", "OS", "OS.CDOPERADOR = SE.CDOPERESPBEM", "SE"},
        {"OPERADOR", "OP", "OP.CDOPERADOR = B.CDOPERADOR"},
        {"OPERADOR", "OA", "OA.CDOPERADOR = B.CDOPERATUBEM"},
    };
    return lookups;
}

QString joinOf(const AssetLookup &l)
{
    // LEFT JOIN keeps an asset in the list when its code is NULL or has no matching register row;
    // those columns then come back as NULL.
    return QStringLiteral(" LEFT JOIN %1 %2 ON %3")
        .arg(QLatin1String(l.table), QLatin1String(l.alias), QLatin1String(l.on));
}

bool names(const char *expr, const char *alias)
{
    // The word boundary and the dot make this match a whole alias only: "OP" is found in
    // "OP.NMOPERADOR" but not in "SE.CDOPERESPBEM", where the letters sit inside a column name.
    return QString::fromLatin1(expr).contains(QRegularExpression(QStringLiteral("\\b%1\\.").arg(QLatin1String(alias))));
}

// A column over the registers as one subquery of its own, with the registers it reads and
// those they are reached through, in the table's order (a register comes after its `via`).
QString lookedUpColumn(const char *expr)
{
    const QVector<AssetLookup> &all = assetLookups();
    QVector<bool> used(all.size());
    // Walking from the end lets one pass suffice: an entry is marked before the register it is
    // reached through is visited. For OPERRESPSETOR, OS is met first and marks SE, and SE would be
    // included even if the expression named OS alone.
    for (int i = all.size() - 1; i >= 0; --i) {
        if (!used[i] && !names(expr, all[i].alias))
            continue;
        used[i] = true;
        // Only earlier entries are searched, which relies on the table's order. The default "B"
        // equals no alias in the table, so registers reached straight from the asset mark nothing
        // further.
        for (int j = 0; j < i; ++j)
            used[j] = used[j] || qstrcmp(all[j].alias, all[i].via) == 0;
    }
    QString from, where;
    for (int i = 0; i < all.size(); ++i) {
        if (!used[i])
            continue;
        // The first register used becomes the FROM table, and its condition moves to WHERE, where
        // it ties the subquery to the outer row B. The rest are joined to it. OPERRESPSETOR thus
        // reads FROM SETOR SE LEFT JOIN OPERADOR OS, with SE's two key comparisons against B in
        // the WHERE.
        if (from.isEmpty()) {
            from = QLatin1String(all[i].table) + QLatin1Char(' ') + QLatin1String(all[i].alias);
            where = QLatin1String(all[i].on);
        } else {
            from += joinOf(all[i]);
        }
    }
    // A column of the asset itself needs no subquery and stays as written, as B.CDFILIAL does.
    if (from.isEmpty())
        return QLatin1String(expr);
    return QStringLiteral("(SELECT %1 FROM %2 WHERE %3)").arg(QLatin1String(expr), from, where);
}

// Both forms end with FROM BEMATIVO B, so the caller can append the joins or go straight on to a
// WHERE that uses alias B.
QString selectList(bool lookedUp)
{
    QStringList select;
    for (const AssetColumn &c : assetRecordColumns())
        select.append((lookedUp ? lookedUpColumn(c.expr) : QLatin1String(c.expr)) + QLatin1String(" AS ") +
                      c.field.name);
    return QLatin1String("SELECT ") + select.join(QLatin1String(", ")) + QLatin1String(" FROM BEMATIVO B");
}

} // namespace

namespace {

// The root of a lookup: the register read straight from the asset that it is reached through.
int rootOf(int i)
{
    const QVector<AssetLookup> &all = assetLookups();
    while (qstrcmp(all[i].via, "B") != 0) {
        int j = 0;
        while (qstrcmp(all[j].alias, all[i].via) != 0)
            ++j;
        i = j;
    }
    return i;
}

// The register a column reads, by its root lookup; -1 for a column of the asset alone.
int registerOf(const char *expr)
{
    const QVector<AssetLookup> &all = assetLookups();
    for (int i = 0; i < all.size(); ++i)
        if (names(expr, all[i].alias))
            return rootOf(i);
    return -1;
}

// Registers that grow with the company's assets: only the rows its assets name are read.
bool growsWithAssets(const AssetLookup &l)
{
    return qstrcmp(l.table, "BEMATIVO") == 0 || qstrcmp(l.table, "NFENTRADA") == 0;
}

AssetListing buildListing()
{
    const QVector<AssetLookup> &all = assetLookups();
    AssetListing out;
    QStringList base;
    QStringList baseNames;
    for (const AssetColumn &c : assetRecordColumns())
        if (registerOf(c.expr) < 0) {
            base.append(QLatin1String(c.expr) + QLatin1String(" AS ") + c.field.name);
            baseNames.append(c.field.name);
        }
    for (int i = 0; i < all.size(); ++i) {
        if (rootOf(i) != i)
            continue;
        const AssetLookup &l = all[i];
        store::JoinedRegister reg;
        QStringList select, where;
        // "R.X = B.Y AND …": R.X is the register's key, matched with the asset's column Y.
        for (const QString &term : QString::fromLatin1(l.on).split(QLatin1String(" AND "))) {
            const QStringList sides = term.split(QLatin1String(" = "));
            Q_ASSERT(sides.size() == 2 && sides[1].startsWith(QLatin1String("B.")));
            const QString column = sides[1].mid(2);
            select.append(sides[0]);
            reg.keys.append(column);
            if (!baseNames.contains(column)) { // a key the record does not carry itself
                base.append(sides[1] + QLatin1String(" AS ") + column);
                baseNames.append(column);
            }
            if (column == QLatin1String("CDEMPRESA"))
                where.append(sides[0] + QLatin1String(" = :P_CDEMPRESA"));
            else if (growsWithAssets(l))
                where.append(sides[0] + QLatin1String(" IN (SELECT B.") + column +
                             QLatin1String(" FROM BEMATIVO B WHERE B.CDEMPRESA = :P_CDEMPRESA)"));
        }
        for (const AssetColumn &c : assetRecordColumns())
            if (registerOf(c.expr) == i)
                select.append(QLatin1String(c.expr) + QLatin1String(" AS ") + c.field.name);
        QString from = QLatin1String(l.table) + QLatin1Char(' ') + QLatin1String(l.alias);
        for (int j = i + 1; j < all.size(); ++j)
            if (rootOf(j) == i)
                from += joinOf(all[j]);
        reg.sql = QLatin1String("SELECT ") + select.join(QLatin1String(", ")) + QLatin1String(" FROM ") + from;
        if (!where.isEmpty()) {
            reg.sql += QLatin1String(" WHERE ") + where.join(QLatin1String(" AND "));
            reg.binds.append({QStringLiteral(":P_CDEMPRESA"), QString()});
        }
        out.registers.append(reg);
    }
    out.baseSelect = QLatin1String("SELECT ") + base.join(QLatin1String(", ")) + QLatin1String(" FROM BEMATIVO B");
    return out;
}

} // namespace

const AssetListing &assetRecordListing()
{
    static const AssetListing listing = buildListing();
    return listing;
}

AssetListing assetRecordListing(const QString &company)
{
    AssetListing out = assetRecordListing();
    for (store::JoinedRegister &r : out.registers)
        for (auto &b : r.binds)
            b.second = company;
    return out;
}

// Joins every register, even for columns that could do without, and stops before WHERE so that
// getBem() can append its filter and sort order.
const QString &assetRecordSelect()
{
    static const QString sql = [] {
        QString out = selectList(false);
        for (const AssetLookup &l : assetLookups())
            out += joinOf(l);
        return out;
    }();
    return sql;
}

// No joins follow here, since each register column already carries its own subquery. Filters can
// therefore refer to B only, which holds for the whole of assetFilterWhere().
const QString &assetRecordLookupSelect()
{
    static const QString sql = selectList(true);
    return sql;
}

// ---------------------------------------------------------------- filter values

CodeList parseCodeList(const QString &text, const QString &what, int width)
{
    // Returned untouched, the list means no restriction. That is the answer for blank text and for
    // "T", so a code that is exactly "T" cannot be asked for alone.
    CodeList list;
    const QString value = text.trimmed();
    if (value.isEmpty() || value == QLatin1String("T"))
        return list;
    // From here on the text counts as a restriction, even if it turns out to hold no code at all.
    list.all = false;
    // Count first: a hostile list of millions of pieces is refused before it is split.
    if (value.count(QLatin1Char('_')) >= MaxListCodes)
        throw MethodError(
            QStringLiteral("A lista de %1 do filtro tem códigos demais (no máximo %2).").arg(what).arg(MaxListCodes));
    // Empty pieces are dropped, so "0001__0002_" yields the two codes 0001 and 0002. They were
    // still counted above, where n separators stand for up to n + 1 codes. Spaces inside the list
    // are kept as part of a code, since only the ends of the whole text are trimmed.
    for (const QString &code : value.split(QLatin1Char('_'), Qt::SkipEmptyParts)) {
        if (code.size() > width)
            throw MethodError(
                QStringLiteral("Código inválido na lista de %1 do filtro: \"%2\" (no máximo %3 caracteres).")
                    .arg(what, code.left(30))
                    .arg(width));
        list.codes.append(code);
    }
    // Only separators: a restriction to nothing, not to everything.
    if (list.codes.isEmpty())
        list.codes.append(QString());
    return list;
}

void restrictToCodes(QString &where, store::Binds &binds, store::Dialect dialect, const CodeList &list,
                     const QString &column, const QString &param)
{
    // Neither SQL nor a bind is added in this case, keeping the placeholders in the text and the
    // bind list in step.
    if (list.all)
        return;
    where += QLatin1String(" AND ") + store::SqlDialect::of(dialect).inCodes(column, param);
    // All codes travel in one bind, so the number of placeholders does not grow with the list. The
    // column and parameter names do go into the SQL text and must be constants of the caller,
    // never request data.
    binds.append({param, store::SqlDialect::codesBind(list.codes)});
}

// Tries the formats in turn and returns an invalid date when none fits, leaving the message to
// requiredDate(), which knows which date it was.
QDate parseFilterDate(const QString &text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("d/M/yyyy"));
    if (!d.isValid()) {
        // Qt reads a two-digit year as 19yy, so "05/03/24" first becomes 1924 and the added
        // century makes it 2024. The four-digit formats come before this one, so a full year such
        // as 1998 is not shifted.
        d = QDate::fromString(t, QStringLiteral("dd/MM/yy"));
        if (d.isValid())
            d = d.addYears(100); // two-digit years are this century's
    }
    if (!d.isValid())
        d = QDate::fromString(t, Qt::ISODate);
    return d;
}

namespace {

// The eleven filter values, in the order GetBem receives them after the company.
enum FilterArg {
    // The values are argument positions passed to ctx.str(), with the company at 0. Reordering or
    // inserting a name changes which argument is read, and the argument list registered for GetBem
    // has to keep matching, up to StatusLocal at 11.
    CdBemA = 1,
    CdFilial,
    GrupoBem,
    CentCusto,
    DtIni,
    DtFin,
    DataT,
    Situacao,
    Fornecedor,
    NotaFiscal,
    StatusLocal
};

// A one-letter switch of the filter: "T"/empty → no restriction, else one of `allowed`.
QString switchValue(const QString &text, const QString &allowed, const QString &what)
{
    // An empty result tells the caller to add no condition, so "T" and blank need no separate
    // handling there.
    const QString v = text.trimmed();
    if (v.isEmpty() || v == QLatin1String("T"))
        return {};
    // The length test is needed because contains() looks for a substring: with "01" allowed, the
    // text "01" would otherwise pass as if it were one switch value.
    if (v.size() != 1 || !allowed.contains(v))
        throw MethodError(QStringLiteral("Valor inválido para %1 no filtro: \"%2\".").arg(what, v.left(30)));
    return v;
}

// Separates a missing date from an unreadable one so that the user gets a fitting message, and
// never returns an invalid date to the period check.
QDate requiredDate(const QString &text, const QString &which)
{
    if (text.trimmed().isEmpty())
        throw MethodError(QStringLiteral("Data %1 do período de aquisição deve ser informada.").arg(which));
    const QDate d = parseFilterDate(text);
    if (!d.isValid())
        throw MethodError(
            QStringLiteral("Data %1 do período de aquisição inválida: \"%2\".").arg(which, text.trimmed().left(30)));
    return d;
}

// Whole days, both included: from the first day's start up to (not including) the day after
// the last. SQLite keeps ISO text, so date-only bounds compare right against any time part.
void restrictToPeriod(QString &where, store::Binds &binds, store::Dialect dialect, const QDate &from, const QDate &to)
{
    where += QLatin1String(" AND B.DTAQUIBEMATIVO >= :P_DTINI AND B.DTAQUIBEMATIVO < :P_DTFIMPROX");
    const store::SqlDialect &sql = store::SqlDialect::of(dialect);
    // A period of 01/01/2024 to 31/01/2024 becomes >= 1 January and < 1 February, so an
    // acquisition stored as 31 January 15:00 is still included.
    binds.append({QStringLiteral(":P_DTINI"), sql.periodBind(from)});
    binds.append({QStringLiteral(":P_DTFIMPROX"), sql.periodBind(to.addDays(1))});
}

QString companyArg(const rpc::CallContext &ctx, int i)
{
    const QString company = ctx.str(i).trimmed();
    if (company.isEmpty())
        throw MethodError(texts::asset("EMP_N_CAD"));
    return company;
}

} // namespace

// WHERE clause (starting with the company) and binds for the eleven filter values. True when
// the list is restricted to the assets of a code list.
static bool assetFilterWhere(const rpc::CallContext &ctx, QString &where, store::Binds &binds)
{
    const store::Dialect d = ctx.dialect();
    where = QStringLiteral(" WHERE B.CDEMPRESA = :P_CDEMPRESA");
    binds.append({QStringLiteral(":P_CDEMPRESA"), companyArg(ctx, 0)});

    const CodeList assets = parseCodeList(ctx.str(CdBemA), QStringLiteral("bens"), 10);
    restrictToCodes(where, binds, d, assets, QStringLiteral("B.CDBEMATIVO"), QStringLiteral(":P_CDBEMATIVO"));
    restrictToCodes(where, binds, d, parseCodeList(ctx.str(CdFilial), QStringLiteral("filiais"), 4),
                    QStringLiteral("B.CDFILIAL"), QStringLiteral(":P_CDFILIAL"));
    restrictToCodes(where, binds, d, parseCodeList(ctx.str(GrupoBem), QStringLiteral("grupos de bem"), 6),
                    QStringLiteral("B.CDGRUPOBEM"), QStringLiteral(":P_CDGRUPOBEM"));
    restrictToCodes(where, binds, d, parseCodeList(ctx.str(CentCusto), QStringLiteral("centros de custo"), 4),
                    QStringLiteral("B.CDCENTCUST"), QStringLiteral(":P_CDCENTCUST"));
    restrictToCodes(where, binds, d, parseCodeList(ctx.str(NotaFiscal), QStringLiteral("notas fiscais"), 10),
                    QStringLiteral("B.NRLANCTONF"), QStringLiteral(":P_NRLANCTONF"));

    // The period applies only when the period switch is empty ("T": no start date given).
    const QString dataT = ctx.str(DataT).trimmed();
    if (dataT.isEmpty()) {
        const QDate from = requiredDate(ctx.str(DtIni), QStringLiteral("inicial"));
        const QDate to = requiredDate(ctx.str(DtFin), QStringLiteral("final"));
        if (from > to)
            throw MethodError(texts::filter("DATA_MAIOR"));
        restrictToPeriod(where, binds, d, from, to);
    } else if (dataT != QLatin1String("T")) {
        throw MethodError(
            QStringLiteral("Valor inválido para o período de aquisição no filtro: \"%1\".").arg(dataT.left(30)));
    }

    const QString situacao = switchValue(ctx.str(Situacao), QStringLiteral("01"), QStringLiteral("a situação"));
    if (situacao == QLatin1String("0"))
        where += QLatin1String(" AND B.DTBAIXATOTABEMA IS NULL");
    else if (situacao == QLatin1String("1"))
        where += QLatin1String(" AND B.DTBAIXATOTABEMA IS NOT NULL");

    const QString fornecedor = ctx.str(Fornecedor).trimmed();
    if (!fornecedor.isEmpty() && fornecedor != QLatin1String("T")) {
        if (fornecedor.size() > 21)
            throw MethodError(QStringLiteral("Fornecedor inválido no filtro."));
        where += QLatin1String(" AND B.CDFORNECED = :P_CDFORNECED");
        binds.append({QStringLiteral(":P_CDFORNECED"), fornecedor});
    }

    // An asset without a location status counts as available ("N").
    const QString local = switchValue(ctx.str(StatusLocal), QStringLiteral("SN"), QStringLiteral("o status local"));
    if (local == QLatin1String("S"))
        where += QLatin1String(" AND B.IDBEMALOC = 'S'");
    else if (local == QLatin1String("N"))
        where += QLatin1String(" AND (B.IDBEMALOC IS NULL OR B.IDBEMALOC <> 'S')");
    return !assets.all;
}

// ---------------------------------------------------------------- methods

// From this many assets on, a company's whole list is read by parallel workers: their start
// (some 10 ms) is then won back, at 100,000 assets three times over.
constexpr int ParallelListFrom = 2000;

// Whether the company of the call has more than count assets, read by its key's index up to
// count + 1 entries (the order by the key keeps any plan on it).
static bool hasAssetsBeyond(rpc::CallContext &ctx, int count)
{
    const QVariant n = store::selectValue(
        ctx.db(),
        QStringLiteral("SELECT COUNT(*) FROM (SELECT B.CDBEMATIVO FROM BEMATIVO B WHERE B.CDEMPRESA = :P_CDEMPRESA"
                       " ORDER BY B.CDEMPRESA, B.CDBEMATIVO LIMIT :P_LIMITE) X"),
        {{QStringLiteral(":P_CDEMPRESA"), companyArg(ctx, 0)}, {QStringLiteral(":P_LIMITE"), count + 1}});
    return n.toLongLong() > count;
}

static rpc::Result getBem(rpc::CallContext &ctx)
{
    QString where;
    store::Binds binds;
    const bool listed = assetFilterWhere(ctx, where, binds);
    // Patrimony code order (the list's natural order); the asset number breaks ties. Listed
    // assets are looked up by their key and sorted, not read in the order of an index that
    // would walk the whole company.
    const QString first = QStringLiteral("B.CDPATRIBEMATIVO");
    const QString sql =
        (listed ? assetRecordLookupSelect() : assetRecordSelect()) + where + QLatin1String(" ORDER BY ") +
        (listed ? store::SqlDialect::of(ctx.dialect()).sortedTerm(first) : first) + QLatin1String(", B.CDBEMATIVO");
    // A company imported since the last ANALYZE would be planned as one row (see GenericPlans);
    // a generic plan is also made once per connection, not per call. Made for any company, it
    // estimates a share of the whole table: a small company's rows are read through its indexes
    // and in this process, so that its list does not pay for the others' rows nor for starting
    // parallel workers; a large company's list keeps the plan that reads the table with them.
    const bool small = !listed && !hasAssetsBeyond(ctx, ParallelListFrom);
    const store::PlanHints plans(ctx.db(), ctx.dialect(),
                                 small ? store::PlanHints::Generic | store::PlanHints::IndexedReads |
                                             store::PlanHints::Serial
                                       : store::PlanHints::Generic);
    // Lists restricted by codes, the period or the supplier (more binds than the company's) may
    // be short: their joins cost less than reading every register.
    if (listed || small || binds.size() > 1)
        return packetResult(ctx, sql, binds, assetRecordFields());
    // A large company's whole list: the asset rows read once, in the patrimony index's order,
    // and each register once per call, joined here as the rows stream by.
    const AssetListing listing = assetRecordListing(companyArg(ctx, 0));
    const QString base =
        listing.baseSelect + where + QLatin1String(" ORDER BY ") + first + QLatin1String(", B.CDBEMATIVO");
    QSqlDatabase &db = ctx.db();
    return ctx.stream([&](store::PacketSink &sink) {
        store::streamJoinedPacket(db, base, listing.registers, sql, binds, assetRecordFields(), sink);
    });
}

// COUNT without GROUP BY gives one row in every case, so an unknown company or asset is answered
// with 0 and not with an error. SetBem refuses to delete an asset that has rows in this same
// table.
static rpc::Result getOperacaoBem(rpc::CallContext &ctx)
{
    return packetResult(ctx,
                        QStringLiteral("SELECT COUNT(*) AS CONTADOR FROM OPERDEPRECBEM"
                                       " WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO"),
                        {{QStringLiteral(":P_CDEMPRESA"), ctx.str(0).trimmed()},
                         {QStringLiteral(":P_CDBEMATIVO"), ctx.str(1).trimmed()}},
                        {store::num(QStringLiteral("CONTADOR"))});
}

// Unlike the count above, an unknown group selects no row at all, which a caller has to tell apart
// from a row whose value is NULL.
static rpc::Result getGrbPis(rpc::CallContext &ctx)
{
    return packetResult(ctx,
                        QStringLiteral("SELECT IDIDENTIFBEM FROM GRUPOBEM"
                                       " WHERE CDEMPRESA = :P_CDEMPRESA AND CDGRUPOBEM = :P_CDGRUPOBEM"),
                        {{QStringLiteral(":P_CDEMPRESA"), ctx.str(0).trimmed()},
                         {QStringLiteral(":P_CDGRUPOBEM"), ctx.str(1).trimmed()}},
                        {store::str(QStringLiteral("IDIDENTIFBEM"), 2)});
}

} // namespace qpx::methods

namespace qpx::rpc {

void registerAssetMethods(MethodRegistry &registry)
{
    registry.add(wire::method::GetBem, methods::getBem);
    registry.add(wire::method::GetOperacaoBem, methods::getOperacaoBem);
    registry.add(wire::method::GetGrbPis, methods::getGrbPis);
    methods::registerAssetWriteMethods(registry);
    // The filter screen's lookups live beside the asset list they serve.
    methods::registerFilterMethods(registry);
}

} // namespace qpx::rpc
