#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

namespace qpx::methods {

// Runs a SELECT whose parameters are $1, $2 … (text values, in order) through libpq's own
// result on a PostgreSQL connection, and hands each row's values to row: null, double (float
// columns), qlonglong (integer columns), or the text the server sent (dates too, in its
// "yyyy-MM-dd HH:mm:ss" form). Qt's driver fetches a large result one row per call, which costs
// more than the read itself at 100,000 rows. False, with nothing read, when db is not a
// PostgreSQL connection; throws store::StoreError when the statement fails.
bool readPostgresRows(QSqlDatabase &db, const QString &sql, const QStringList &params,
                      const std::function<void(const QVariantList &row)> &row);

} // namespace qpx::methods
