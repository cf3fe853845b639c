/*
 * Fills an empty database with two demo companies, or adds generated assets to one company with a
 * two-character code. Both entry points open a transaction, make sure the shared registers and
 * then the company's registers exist, and pass an AssetRun to generateAssets, which needs both.
 * Operator rights and statistics follow once the commit has succeeded. A step that fails before
 * the commit ends the call without committing.
 */
#include "schema/AssetGenerator.h"
#include "schema/Registers.h"
#include "schema/Schema.h"
#include "schema/TaxCreditDemo.h"
#include "store/Transaction.h"
#include <QSqlError>
#include <QSqlQuery>

namespace qpx::schema {

using store::Dialect;

namespace {

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Runs a one-value query with the binds in placeholder order. Returns -1 on failure, which no
// COUNT can yield, so callers test for a negative result before using it.
int countOf(QSqlDatabase &db, const QString &sql, const QVariantList &binds, QString *error)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec() || !q.next()) {
        fail(error, q.lastError().text());
        return -1;
    }
    return q.value(0).toInt();
}

QString patrimonyPrefix(const QString &company)
{
    if (company == QLatin1String("01"))
        return QStringLiteral("PAT-");
    if (company == QLatin1String("02"))
        return QStringLiteral("BH-");
    return QStringLiteral("PT%1-").arg(company);
}

// Company 01 lets written-off assets hand their patrimony code on: the newest active asset
// takes the code of the oldest written-off one.
bool reusePatrimonyCode(QSqlDatabase &db, QString *error)
{
    // The receiving asset must stand alone: neither a component (CDBEMPRINCIPAL set) nor the main
    // asset of others. At least one written-off asset must exist, because an empty subquery yields
    // NULL as the new code.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral(
            "UPDATE BEMATIVO SET CDPATRIBEMATIVO = (SELECT B.CDPATRIBEMATIVO FROM BEMATIVO B"
            "  WHERE B.CDEMPRESA = '01' AND B.DTBAIXATOTABEMA IS NOT NULL ORDER BY B.CDBEMATIVO LIMIT 1)"
            " WHERE CDEMPRESA = '01' AND CDBEMATIVO = (SELECT MAX(A.CDBEMATIVO) FROM BEMATIVO A"
            "  WHERE A.CDEMPRESA = '01' AND A.DTBAIXATOTABEMA IS NULL AND A.CDBEMPRINCIPAL IS NULL"
            "  AND NOT EXISTS (SELECT 1 FROM BEMATIVO P WHERE P.CDEMPRESA = A.CDEMPRESA AND P.CDBEMPRINCIPAL = A.CDBEMATIVO))")))
        return fail(error, q.lastError().text());
    return true;
}

} // namespace

bool fillDemo(QSqlDatabase &db, Dialect dialect, QString *error)
{
    const int companies = countOf(db, QStringLiteral("SELECT COUNT(*) FROM EMPRESA"), {}, error);
    if (companies < 0)
        return false;
    if (companies > 0) {
        if (!upgradeDemoOperator(db, dialect, error))
            return false;
        // The two tables are joined without a link, so the count is above zero just when both
        // company 01 and the demo operator exist. Companies without that pair are real data, and
        // filling is refused.
        const int demo = countOf(db,
                                 QStringLiteral("SELECT COUNT(*) FROM EMPRESA E, OPERADOR O"
                                                " WHERE E.CDEMPRESA = '01' AND O.CDOPERADOR = '000000000099'"),
                                 {}, error);
        if (demo < 0)
            return false;
        if (demo > 0)
            return ensureDemoRights(db, dialect, error); // already filled
        return fail(error,
                    QStringLiteral("O banco de dados já contém empresas: os dados de demonstração não foram gerados."));
    }
    store::Transaction tx(db, dialect);
    if (!tx.isActive())
        return fail(error, tx.error());
    if (!reg::ensureShared(db, dialect, error))
        return false;
    const struct {
        const char *company;
        int assets;
        std::uint64_t seed;
    } plan[] = {{"01", 260, 20250101}, {"02", 90, 20250202}};
    for (const auto &p : plan) {
        const QString company = QString::fromLatin1(p.company);
        if (!reg::ensureCompany(db, dialect, company, error))
            return false;
        AssetRun run;
        run.company = company;
        run.count = p.assets;
        run.details = true;
        run.seed = p.seed;
        run.patrimonyPrefix = patrimonyPrefix(company);
        run.patrimonyDigits = 6;
        if (!generateAssets(db, dialect, run, error))
            return false;
    }
    if (!reusePatrimonyCode(db, error) || !fillTaxCreditDemo(db, dialect, error))
        return false;
    // The rights and statistics steps run after the commit, so false can also mean that the rows
    // are already stored. The next call then takes the branch for a filled database and repeats
    // the rights.
    return (tx.commit() || fail(error, tx.error())) && ensureDemoRights(db, dialect, error) &&
           refreshStatistics(db, dialect, error);
}

bool fillAssets(QSqlDatabase &db, Dialect dialect, const QString &company, int count, QString *error)
{
    if (company.size() != 2)
        return fail(error, QStringLiteral("Código de empresa inválido: \"%1\".").arg(company));
    if (count < 0)
        return fail(error, QStringLiteral("Quantidade de bens inválida."));
    store::Transaction tx(db, dialect);
    if (!tx.isActive())
        return fail(error, tx.error());
    if (!reg::ensureShared(db, dialect, error) || !reg::ensureCompany(db, dialect, company, error))
        return false;
    const int existing =
        countOf(db, QStringLiteral("SELECT COUNT(*) FROM BEMATIVO WHERE CDEMPRESA = ?"), {company}, error);
    if (existing < 0)
        return false;
    AssetRun run;
    run.company = company;
    run.count = count;
    run.details = false;
    // Mixes the company code and the current asset count, so a second run on the same company
    // draws different data while an identical starting state repeats it. "03" is the bytes 30 33,
    // hence 0x3033, shifted clear of counts below 2^20.
    run.seed = 0xA55E7000ull ^ (std::uint64_t(company.toUtf8().toHex().toULongLong(nullptr, 16)) << 20) ^
               std::uint64_t(existing);
    run.patrimonyPrefix = patrimonyPrefix(company);
    run.patrimonyDigits = company == QLatin1String("01") || company == QLatin1String("02") ? 6 : 7;
    if (!generateAssets(db, dialect, run, error))
        return false;
    return (tx.commit() || fail(error, tx.error())) && ensureDemoRights(db, dialect, error) &&
           refreshStatistics(db, dialect, error);
}

} // namespace qpx::schema
