/*
 * Opens a write transaction on a connection it only borrows and ends it by commit or rollback.
 * m_active ties the methods together: a successful BEGIN sets it, commit() and rollback() clear
 * it, and the destructor rolls back only while it is set. Driver errors go through failed(), whose
 * findings failureMessage() uses.
 */
#include "store/Transaction.h"
#include "store/Connection.h"
#include "store/Sql.h"
#include "store/Statements.h"
#include "store/StoreError.h"
#include <QSqlError>
#include <QSqlQuery>

namespace qpx::store {

Transaction::Transaction(QSqlDatabase &db, Dialect dialect) : m_db(db), m_dialect(dialect)
{
    runPendingCheck(m_db); // nothing is written for a call that may not go on
    QSqlError error;
    m_active = SqlDialect::of(m_dialect).begin(m_db, &error);
    if (!m_active)
        failed(error);
}

void Transaction::failed(const QSqlError &error)
{
    m_error = error.text();
    m_cannotWrite = SqlDialect::of(m_dialect).classify(error) == SqlDialect::Failure::CannotWrite;
}

QString Transaction::failureMessage(const QString &otherwise) const
{
    return m_cannotWrite ? cannotWriteMessage() : otherwise;
}

Transaction::~Transaction()
{
    if (m_active)
        rollback();
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    QSqlError error;
    if (!SqlDialect::of(m_dialect).commit(m_db, &error)) {
        failed(error);
        // m_active is still set here, so this rollback runs in full and also settles the
        // connection.
        rollback();
        return false;
    }
    m_active = false;
    detail::settle(m_db);
    return true;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    SqlDialect::of(m_dialect).rollback(m_db);
    // What a failure left prepared can be deallocated now.
    detail::settle(m_db);
}

} // namespace qpx::store
