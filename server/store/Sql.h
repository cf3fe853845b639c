#pragma once
#include "store/Dialect.h"
#include "store/Fields.h"
#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <initializer_list>
#include <utility>

namespace qpx::store {

// Named parameters for a statement: {{":P_CDEMPRESA", company}, …}. Every value is bound,
// never pasted into the SQL text.
using Binds = QVector<std::pair<QString, QVariant>>;

// The value to bind for a date in this dialect: SQLite stores "yyyy-MM-ddTHH:mm:ss" text,
// PostgreSQL a timestamp. A null (invalid) date binds NULL.
QVariant dateBind(const QDateTime &value, Dialect dialect);

// Prepares sql, binds every pair and executes it forward-only. Throws rpc::MethodError with a
// generic Portuguese message on failure (the driver's text goes to the log, not the user).
QSqlQuery exec(QSqlDatabase &db, const QString &sql, const Binds &binds = {});

// Runs a SELECT and writes its rows as a data packet with the declared fields.
// Throws rpc::MethodError as exec().
QByteArray selectPacket(QSqlDatabase &db, const QString &sql, const Binds &binds, const Fields &fields);

// First column of the first row, or an invalid QVariant when there is no row.
QVariant selectValue(QSqlDatabase &db, const QString &sql, const Binds &binds = {});

// Picks the SQL text for the dialect: the general form unless a form for PostgreSQL is given.
inline const QString &pick(Dialect d, const QString &general, const QString &postgres = {}) {
    return (d == Dialect::PostgreSQL && !postgres.isEmpty()) ? postgres : general;
}

} // namespace qpx::store
