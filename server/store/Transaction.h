#pragma once
#include "store/Dialect.h"
#include <QSqlDatabase>
#include <QString>

namespace qpx::store {

// A write transaction that rolls back unless committed. On SQLite it takes the write lock at
// once (BEGIN IMMEDIATE), so that two writers wait on the busy timeout instead of failing
// half-way on a lock upgrade. Not nestable: one per connection at a time. The connection's
// pending check (deferCheck in Sql.h) runs before BEGIN: CheckRefused from the constructor.
class Transaction {
public:
    Transaction(QSqlDatabase &db, Dialect dialect);
    ~Transaction(); // rolls back when still open
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool isActive() const { return m_active; }       // false when BEGIN failed
    const QString &error() const { return m_error; } // the driver's text, for the log
    // What to tell the user when BEGIN or COMMIT failed: otherwise, unless the database could
    // not write at all (disk full, read-only), which only an administrator can mend.
    QString failureMessage(const QString &otherwise) const;
    bool commit(); // false (and rolled back) on failure
    void rollback();

private:
    QSqlDatabase &m_db;
    Dialect m_dialect;
    bool m_active = false;
    bool m_cannotWrite = false;
    QString m_error;
    void failed(const QSqlError &error);
};

} // namespace qpx::store
