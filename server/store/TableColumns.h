#pragma once
// The columns of a table as a change set writes them: read from the database once per
// connection, not on every save.
#include "store/Dialect.h"
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>

namespace qpx::store {

// The table's columns on db (empty when there is no such table). On the thread's own
// connection (threadConnection) they are kept until the connection is reopened or the schema
// changes: a migration run by this process (schemaChanged), or on SQLite any change of its
// schema cookie, whoever made it. Any other connection reads them every time.
QSqlRecord tableColumns(const QSqlDatabase &db, Dialect dialect, const QString &table);

// The schema was changed by this process: every connection reads its column lists again.
void schemaChanged();

namespace detail {
// How many times the column lists were read from the database, in this process (for tests).
int columnListReads();
} // namespace detail

} // namespace qpx::store
