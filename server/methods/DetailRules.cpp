/*
 * Gives the detail registers their common row checks. The free functions read a field of a change
 * row as text, value or date, and DetailSetRules builds on them: check() locks the assets of the
 * whole set on its first call and then tests the asset of the row at hand, while checkAsset()
 * locks and tests a single one. Both end in assetWritable(), which remembers the assets it
 * accepted, so an instance carries state from row to row.
 */
#include "methods/DetailRules.h"
#include "rules/Suspension.h"
#include "store/Sql.h"
#include "texts/ModuleTexts.h"
#include "wire/DateText.h"
#include <QMap>

namespace qpx::methods {

using store::ChangeSet;

QString rowText(const ChangeSet &set, const QVariantList &row, const char *field)
{
    // A null, a missing field and a text of blanks come back alike, so callers can test for "not
    // filled in" with isEmpty() alone.
    const QVariant v = rowValue(set, row, field);
    return v.isNull() || !v.isValid() ? QString() : v.toString().trimmed();
}

QVariant rowValue(const ChangeSet &set, const QVariantList &row, const char *field)
{
    const int i = set.indexOf(QLatin1String(field));
    // A row shorter than the set's field list counts as lacking the field, which keeps the index
    // below within the row.
    if (i < 0 || i >= row.size())
        return {};
    return row[i];
}

QDate rowDate(const ChangeSet &set, const QVariantList &row, const char *field)
{
    const QVariant v = rowValue(set, row, field);
    if (v.isNull() || !v.isValid())
        return {};
    return wire::parseWireDate(wire::wireDateText(v)).date();
}

const QVariantList &currentRow(const ChangeSet::Change &c)
{
    return c.op == ChangeSet::Op::Delete ? c.oldValues : c.newValues;
}

QString companyArgument(const rpc::CallContext &ctx, int i)
{
    const QString company = ctx.str(i).trimmed();
    if (company.isEmpty())
        throw rpc::MethodError(texts::asset("EMP_N_CAD"));
    return company;
}

bool DetailSetRules::lockSet(const ChangeSet &set, QString *error)
{
    // Every asset the set touches, locked once, in one order, before the first change.
    QMap<QString, QStringList> byCompany;
    for (const ChangeSet::Change &c : set.changes)
        for (const QVariantList *row : {&c.oldValues, &c.newValues}) {
            // A side of the change without values names no asset; when both sides have values,
            // both assets are locked.
            if (row->isEmpty())
                continue;
            const QString company = rowText(set, *row, "CDEMPRESA");
            const QString asset = rowText(set, *row, "CDBEMATIVO");
            if (company.isEmpty() || asset.isEmpty()) {
                *error = QStringLiteral("Empresa e bem devem ser informados em cada linha.");
                return false;
            }
            byCompany[company].append(asset);
        }
    // QMap walks the companies in key order, so two sets naming companies 01 and 02 both start
    // with 01, whatever the order of their rows.
    for (auto it = byCompany.cbegin(); it != byCompany.cend(); ++it)
        rules::lockAssets(m_ctx.db(), m_ctx.dialect(), it.key(), it.value());
    m_locked = true;
    return true;
}

bool DetailSetRules::assetWritable(const QString &company, const QString &asset, QString *error)
{
    // The separator keeps pairs apart: company 1 with asset 23 gives 1|23, company 12 with asset 3
    // gives 12|3.
    const QString key = company + QLatin1Char('|') + asset;
    if (m_checked.contains(key))
        return true;
    QSqlQuery q = store::exec(m_ctx.db(),
                              QStringLiteral("SELECT DTBAIXATOTABEMA FROM BEMATIVO WHERE CDEMPRESA = :P_CDEMPRESA"
                                             " AND CDBEMATIVO = :P_CDBEMATIVO"),
                              {{QStringLiteral(":P_CDEMPRESA"), company}, {QStringLiteral(":P_CDBEMATIVO"), asset}});
    if (!q.next()) {
        *error = QStringLiteral("Bem %1 não cadastrado na empresa %2.").arg(asset.left(10), company.left(2));
        return false;
    }
    if (!wire::wireDateText(q.value(0)).isEmpty()) {
        *error = QStringLiteral("Bem baixado: seus registros não podem ser alterados.");
        return false;
    }
    // Only accepted assets are remembered; a refused one is queried again if asked for again.
    m_checked.insert(key);
    return true;
}

bool DetailSetRules::check(const ChangeSet::Change &c, const ChangeSet &set, QString *error)
{
    if (!m_locked && !lockSet(set, error))
        return false;
    if (c.op == ChangeSet::Op::Update)
        for (const char *key : {"CDEMPRESA", "CDBEMATIVO"})
            if (rowText(set, c.oldValues, key) != rowText(set, c.newValues, key)) {
                *error = QStringLiteral("Um registro não pode ser passado para outro bem.");
                return false;
            }
    // Past the update test both sides name the same asset, so testing one row is enough.
    const QVariantList &row = currentRow(c);
    return assetWritable(rowText(set, row, "CDEMPRESA"), rowText(set, row, "CDBEMATIVO"), error);
}

bool DetailSetRules::checkAsset(const QString &company, const QString &asset, QString *error)
{
    if (asset.isEmpty()) {
        *error = texts::filter("BEM_N_INF");
        return false;
    }
    // The lock comes before the read, so the write-off date tested is the one in force while the
    // lock is held.
    rules::lockAssets(m_ctx.db(), m_ctx.dialect(), company, {asset});
    return assetWritable(company, asset, error);
}

void registerDetailMethods(rpc::MethodRegistry &registry)
{
    registerEspecificacaoMethods(registry);
    registerAccountingMethods(registry);
    registerApportionmentMethods(registry);
    registerSuspensionMethods(registry);
}

} // namespace qpx::methods
