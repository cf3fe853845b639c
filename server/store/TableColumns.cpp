#include "store/TableColumns.h"
#include "store/Statements.h"
#include <QAtomicInt>
#include <QSqlQuery>

namespace qpx::store {

namespace {

QAtomicInt g_generation; // bumped by schemaChanged
QAtomicInt g_reads;

QSqlRecord readColumns(const QSqlDatabase &db, Dialect dialect, const QString &table)
{
    g_reads.fetchAndAddRelaxed(1);
    return SqlDialect::of(dialect).record(db, table);
}

// SQLite's own count of schema changes in the file, bumped by any connection's DDL. Read from
// the open file's header in memory: no I/O.
qint64 sqliteSchemaCookie(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("PRAGMA schema_version")) && q.next() ? q.value(0).toLongLong() : -1;
}

} // namespace

QSqlRecord tableColumns(const QSqlDatabase &db, Dialect dialect, const QString &table)
{
    detail::StatementCache *cache = detail::statementCache(db);
    if (!cache)
        return readColumns(db, dialect, table);
    const qint64 cookie = dialect == Dialect::SQLite ? sqliteSchemaCookie(db) : 0;
    const detail::SchemaStamp stamp{g_generation.loadRelaxed(), cookie};
    if (const QSqlRecord *kept = cache->columns(table, stamp))
        return *kept;
    const QSqlRecord rec = readColumns(db, dialect, table);
    if (!rec.isEmpty())
        cache->keepColumns(table, stamp, rec);
    return rec;
}

void schemaChanged()
{
    g_generation.fetchAndAddRelaxed(1);
}

int detail::columnListReads()
{
    return g_reads.loadRelaxed();
}

} // namespace qpx::store
