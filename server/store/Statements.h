#pragma once
// The store's own bookkeeping per connection: statements kept prepared, and the plan hints in
// force. Not for methods: they go through Sql.h.
#include "store/Dialect.h"
#include <QByteArray>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVector>
#include <list>
#include <memory>
#include <utility>
#include <vector>

struct sqlite3_stmt;
class QSqlDriver;

namespace qpx::store::detail {

// One statement kept prepared on its connection. inUse while a caller reads its rows: the same
// text run meanwhile (a nested loop) gets a statement of its own.
struct Statement {
    QString key;
    bool inUse = false;
    bool cached = false;              // returned to the cache when released
    std::unique_ptr<QSqlQuery> query; // store::exec's, through Qt's driver
    sqlite3_stmt *sqlite = nullptr;   // streamPacket's, SQLite
    QByteArray pgName;                // streamPacket's, PostgreSQL: the server-side name
    QVector<unsigned> pgTypes;        // ... its result columns' type oids
    QStringList columns;              // result column names (native statements)
    QStringList bindNames;            // exec's: the names bound last time
    QVector<QString> pgParams;        // ... the bind name of each $n
    QByteArray pgText;                // ... its text with $n (sent whole when not kept)
    bool qtOnly = false;              // the native reader cannot write it exactly: Qt's path
    ~Statement();
};

// What the schema was when a connection read a column list: this process's count of
// migrations and, on SQLite, the file's schema cookie.
struct SchemaStamp {
    int generation = 0;
    qint64 cookie = 0;
    bool operator==(const SchemaStamp &o) const { return generation == o.generation && cookie == o.cookie; }
};

// The statements of one connection, the least recently used dropped beyond Capacity. Owned by
// the thread's connection and dropped with it (before the driver closes, so that SQLite's
// handle closes cleanly).
class StatementCache {
public:
    static constexpr int Capacity = 256;
    explicit StatementCache(Dialect dialect) : m_dialect(dialect) {}
    ~StatementCache();
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    Dialect dialect() const { return m_dialect; }
    // A free statement kept under key, marked in use; null when there is none (or it is in
    // use): the caller prepares one and may adopt() it.
    std::shared_ptr<Statement> take(const QString &key);
    // Keeps s (prepared, in use) under its key from now on; drops the least recently used
    // free statement when full. False when every kept statement is in use.
    bool adopt(const std::shared_ptr<Statement> &s);
    // Drops s (it failed: its state is unknown).
    void forget(const std::shared_ptr<Statement> &s);
    int size() const { return int(m_order.size()); }
    int nextId() { return ++m_ids; }
    // Server-side names of PostgreSQL statements dropped since the last call: to deallocate
    // when the connection is next free.
    QVector<QByteArray> takeStale() { return std::exchange(m_stale, {}); }
    // Keeps a statement of Qt's driver that ended inside a transaction a failure aborted:
    // PostgreSQL refuses its DEALLOCATE until the transaction ends, so it is dropped then
    // (settle), not left prepared for the life of the connection.
    void park(std::unique_ptr<QSqlQuery> q) { m_parked.push_back(std::move(q)); }
    std::vector<std::unique_ptr<QSqlQuery>> takeParked() { return std::exchange(m_parked, {}); }
    // Something waits for the end of a failed transaction.
    bool unsettled() const { return !m_parked.empty() || !m_stale.isEmpty(); }

    // The columns of table as read under stamp; null when not kept or read under another
    // schema (then every kept list is let go).
    const QSqlRecord *columns(const QString &table, const SchemaStamp &stamp);
    void keepColumns(const QString &table, const SchemaStamp &stamp, const QSqlRecord &columns);

private:
    Dialect m_dialect;
    std::list<std::shared_ptr<Statement>> m_order; // most recently used first
    QHash<QString, std::list<std::shared_ptr<Statement>>::iterator> m_byKey;
    int m_ids = 0;
    QVector<QByteArray> m_stale;
    std::vector<std::unique_ptr<QSqlQuery>> m_parked;
    SchemaStamp m_columnsStamp;
    QHash<QString, QSqlRecord> m_columns; // by table, upper case
    void dropped(Statement &s);
};

// True when driver's connection is a PostgreSQL one inside a transaction that a failed
// statement aborted (it refuses every command but the end of the transaction), or still
// delivering a result: a DEALLOCATE sent now would not run.
bool inFailedTransaction(const QSqlDriver *driver);

// Ends a statement of Qt's driver on the connection named connection: at once, or parked in
// its cache until the transaction ends when a failure aborted it.
void release(const QString &connection, std::unique_ptr<QSqlQuery> q);

// Once db is out of a failed transaction: drops the parked statements and deallocates the
// stale names. Cheap when there is nothing to do; called when a transaction ends and before
// a statement runs.
void settle(const QSqlDatabase &db);

// Declared right after a statement of its own: parks it, when it ends inside a failed
// transaction, until the transaction ends (StatementCache::park).
class ParkOnFailure {
public:
    ParkOnFailure(const QSqlDatabase &db, QSqlQuery &q) : m_connection(db.connectionName()), m_q(q) {}
    ~ParkOnFailure();
    ParkOnFailure(const ParkOnFailure &) = delete;
    ParkOnFailure &operator=(const ParkOnFailure &) = delete;

private:
    QString m_connection;
    QSqlQuery &m_q;
};

// The cache of db when db is this thread's connection (threadConnection); null otherwise:
// a connection the store does not own keeps no statements between calls.
StatementCache *statementCache(const QSqlDatabase &db);
StatementCache *statementCache(const QString &connectionName);

// Plan hints (PlanHints in Sql.h) in force on db on this thread, and whether they were set on
// the connection itself for statements that cannot carry them.
int planHints(const QSqlDatabase &db);
int appliedPlanHints(const QSqlDatabase &db);
void setPlanHints(const QSqlDatabase &db, int wanted, int applied);

} // namespace qpx::store::detail
