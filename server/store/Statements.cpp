/*
 * Keeps each connection's prepared statements in a recency-ordered list with a hash of iterators
 * into it, so that lookup, reordering and removal need no search by key. A caller takes a free
 * statement or has a new one adopted, and a failed one is forgotten. PostgreSQL statements that
 * cannot be deallocated at once wait in the cache, as parked queries or stale names, until settle
 * finds the connection able to run commands. Column lists are kept there too under one schema
 * stamp, while plan hints live apart, per thread and connection name.
 */
#include "store/Statements.h"
#include "store/NativeHandle.h"
#include <QSqlDriver>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace qpx::store::detail {

Statement::~Statement()
{
    if (sqlite)
        sqlite3_finalize(sqlite);
}

StatementCache::~StatementCache()
{
    // Statements go before the connection closes: their owners may still hold some.
    for (const auto &s : m_order) {
        s->cached = false;
        // A statement in use is left to its holder: ~Statement finalizes its SQLite handle when
        // the last shared_ptr goes.
        if (!s->inUse) {
            s->query.reset();
            if (s->sqlite) {
                sqlite3_finalize(s->sqlite);
                s->sqlite = nullptr;
            }
        }
    }
}

const QSqlRecord *StatementCache::columns(const QString &table, const SchemaStamp &stamp)
{
    if (!(stamp == m_columnsStamp)) {
        m_columns.clear();
        m_columnsStamp = stamp;
        return nullptr;
    }
    // The pointer leads into m_columns, so it is good only until the next keepColumns or a call
    // with another stamp.
    const auto it = m_columns.constFind(table.toUpper());
    return it == m_columns.constEnd() ? nullptr : &*it;
}

void StatementCache::keepColumns(const QString &table, const SchemaStamp &stamp, const QSqlRecord &columns)
{
    if (!(stamp == m_columnsStamp)) {
        m_columns.clear();
        m_columnsStamp = stamp;
    }
    m_columns.insert(table.toUpper(), columns);
}

std::shared_ptr<Statement> StatementCache::take(const QString &key)
{
    const auto it = m_byKey.constFind(key);
    if (it == m_byKey.constEnd() || (**it)->inUse)
        return {};
    std::shared_ptr<Statement> s = **it;
    // splice moves the node without invalidating iterators, so those held in m_byKey stay right.
    m_order.splice(m_order.begin(), m_order, *it);
    s->inUse = true;
    return s;
}

bool StatementCache::adopt(const std::shared_ptr<Statement> &s)
{
    if (m_byKey.contains(s->key))
        return false; // another of the same text is kept (this one ran nested in it)
    if (int(m_order.size()) >= Capacity) {
        auto victim = m_order.end();
        // Walks from the least recently used end past statements in use: with 256 kept and the
        // last one busy, the one before it goes if free, and the size stays 256.
        for (auto it = m_order.end(); it != m_order.begin();) {
            --it;
            if (!(*it)->inUse) {
                victim = it;
                break;
            }
        }
        if (victim == m_order.end())
            return false;
        dropped(**victim);
        // The hash entry goes before the node, since the key is read through victim.
        m_byKey.remove((*victim)->key);
        m_order.erase(victim);
    }
    m_order.push_front(s);
    m_byKey.insert(s->key, m_order.begin());
    s->cached = true;
    return true;
}

void StatementCache::forget(const std::shared_ptr<Statement> &s)
{
    if (!s->cached)
        return;
    const auto it = m_byKey.find(s->key);
    if (it != m_byKey.end() && **it == s) {
        m_order.erase(*it);
        m_byKey.erase(it);
    }
    dropped(*s);
}

void StatementCache::dropped(Statement &s)
{
    s.cached = false;
    // Emptying pgName as it is queued keeps the same name from being deallocated twice.
    if (!s.pgName.isEmpty())
        m_stale.append(std::exchange(s.pgName, {}));
}

bool inFailedTransaction(const QSqlDriver *driver)
{
    PGconn *conn = postgresHandle(driver);
    if (!conn)
        return false;
    // Active: the failure's result is still to be read (single-row mode); a DEALLOCATE sent
    // now would be refused as well.
    const PGTransactionStatusType status = PQtransactionStatus(conn);
    // A healthy open transaction (PQTRANS_INTRANS) gives false, so settle can also work inside
    // one.
    return status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

void release(const QString &connection, std::unique_ptr<QSqlQuery> q)
{
    if (!q)
        return;
    StatementCache *cache = statementCache(connection);
    // When not parked, q is destroyed on return, which ends the statement at once.
    if (cache && cache->dialect() == Dialect::PostgreSQL && inFailedTransaction(q->driver()))
        cache->park(std::move(q));
}

ParkOnFailure::~ParkOnFailure()
{
    if (inFailedTransaction(m_q.driver()) && statementCache(m_connection))
        release(m_connection, std::make_unique<QSqlQuery>(std::move(m_q)));
}

void settle(const QSqlDatabase &db)
{
    StatementCache *cache = statementCache(db);
    if (!cache || !cache->unsettled())
        return;
    PGconn *conn = postgresHandle(db.driver());
    if (!conn || inFailedTransaction(db.driver()))
        return;
    cache->takeParked(); // each deallocates its statement as it goes
    // The names have already left the cache and the result is not checked, so a DEALLOCATE that
    // fails is not tried again.
    for (const QByteArray &name : cache->takeStale())
        PQclear(PQexec(conn, "DEALLOCATE " + name));
}

namespace {
struct Hints {
    int wanted = 0;
    int applied = 0;
};
thread_local QHash<QString, Hints> t_hints;
} // namespace

int planHints(const QSqlDatabase &db)
{
    return t_hints.isEmpty() ? 0 : t_hints.value(db.connectionName()).wanted;
}

int appliedPlanHints(const QSqlDatabase &db)
{
    return t_hints.isEmpty() ? 0 : t_hints.value(db.connectionName()).applied;
}

void setPlanHints(const QSqlDatabase &db, int wanted, int applied)
{
    // Removing the entry at 0, 0 lets the map become empty again, which spares the readers above
    // the lookup by name.
    if (wanted == 0 && applied == 0)
        t_hints.remove(db.connectionName());
    else
        t_hints.insert(db.connectionName(), {wanted, applied});
}

} // namespace qpx::store::detail
