#pragma once
// The engines' own connections behind Qt's drivers, for the paths that read and write through
// the engines' libraries. nullptr when the driver is another engine's, or holds no connection.
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <cstring>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace qpx::store {

inline PGconn *postgresHandle(const QSqlDriver *driver)
{
    const QVariant handle = driver ? driver->handle() : QVariant();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.data());
}

inline PGconn *postgresHandle(const QSqlDatabase &db)
{
    return postgresHandle(db.driver());
}

inline sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.data());
}

} // namespace qpx::store
