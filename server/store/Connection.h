#pragma once
#include "store/Dialect.h"
#include <QSqlDatabase>
#include <QString>

namespace qpx::store {

// Where the database is: "sqlite:PATH", "postgresql://user@host:port/db?…", or a libpq
// key=value string ("host=… port=… dbname=… user=…"). Passwords are best left to
// PGPASSWORD or ~/.pgpass so that they do not show in the process list.
struct Dsn {
    Dialect dialect = Dialect::SQLite;
    QString sqlitePath;                            // SQLite
    QString host, dbName, user, password, options; // PostgreSQL; options: the rest, "k=v;k=v"
    int port = -1;

    // False (with a message) for an empty or unreadable DSN.
    static bool parse(const QString &text, Dsn *out, QString *error);
    QString describe() const; // for logs: no password
};

// Opens a new connection with the given Qt connection name: SQLite in WAL mode with a busy
// timeout and foreign keys on; PostgreSQL through QPSQL. On failure returns a closed database
// and sets *error. The caller owns the name (QSqlDatabase::removeDatabase when done).
QSqlDatabase openConnection(const Dsn &dsn, const QString &connectionName, QString *error);

// This thread's connection to dsn, opened on first use and kept for the thread's lifetime
// (removed when the thread ends). One per thread, never shared between threads. When the
// thread's connection points at another DSN it is reopened. When a statement failed on it
// since the last call (markConnectionSuspect), it is probed first and reopened when the
// database no longer answers on it (server restart, terminated backend, network loss): a
// dropped connection costs the call that was running, not the ones after it. Returns a closed
// database and sets *error when the database cannot be reached; a later call retries.
QSqlDatabase threadConnection(const Dsn &dsn, QString *error);

// Tells threadConnection that a statement failed on db, so that the next call on this thread
// checks the connection before using it. No-op unless db is this thread's connection. Every
// place that sees a statement fail calls it; a needless mark costs one `SELECT 1`.
void markConnectionSuspect(const QSqlDatabase &db);

} // namespace qpx::store
