/*
 * Inserts a tax and strips one demo asset of its credit rows, on a connection whose transaction
 * belongs to the caller. A query picks the asset, and its code then drives the deletes in
 * PARCELACIAP and IMPOSTOBEM. The steps go through run, and the first failure stops the rest.
 */
#include "schema/TaxCreditDemo.h"
#include <QSqlError>
#include <QSqlQuery>

namespace qpx::schema {

namespace {

bool run(QSqlDatabase &db, const QString &sql, const QVariantList &binds, QString *error, QSqlQuery *out = nullptr)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    if (out)
        *out = std::move(q);
    return true;
}

} // namespace

bool fillTaxCreditDemo(QSqlDatabase &db, store::Dialect, QString *error)
{
    if (!run(db, QStringLiteral("INSERT INTO IMPOSTO (CDIMPOSTO, NMIMPOSTO) VALUES ('70', 'ISS')"), {}, error))
        return false;
    QSqlQuery q(db);
    // Among assets acquired on the same date the lowest code wins, so the choice is repeatable.
    if (!run(
            db,
            QStringLiteral("SELECT B.CDBEMATIVO FROM BEMATIVO B WHERE B.CDEMPRESA = '01'"
                           " AND B.DTBAIXATOTABEMA IS NULL AND EXISTS (SELECT 1 FROM IMPITEMNFENTRADA T"
                           " WHERE T.CDEMPRESA = B.CDEMPRESA AND T.NRLANCTONF = B.NRLANCTONF AND T.CDIMPOSTONFE = '02')"
                           " ORDER BY B.DTAQUIBEMATIVO DESC, B.CDBEMATIVO LIMIT 1"),
            {}, error, &q))
        return false;
    // Finding no such asset is not a failure: the tax stays inserted and nothing is deleted.
    if (!q.next() || q.value(0).isNull())
        return true;
    const QString asset = q.value(0).toString();
    return run(db, QStringLiteral("DELETE FROM PARCELACIAP WHERE CDEMPRESA = '01' AND CDBEMATIVO = ?"), {asset},
               error) &&
           run(db, QStringLiteral("DELETE FROM IMPOSTOBEM WHERE CDEMPRESA = '01' AND CDBEMATIVO = ?"), {asset}, error);
}

} // namespace qpx::schema
