#include "store/Transaction.h"
#include "store/Connection.h"
#include "store/Sql.h"
#include <QSqlError>
#include <QSqlQuery>

namespace qpx::store {

Transaction::Transaction(QSqlDatabase &db, Dialect dialect) : m_db(db), m_dialect(dialect)
{
    runPendingCheck(m_db); // nothing is written for a call that may not go on
    m_active = SqlDialect::of(m_dialect).begin(m_db, &m_error);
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
    if (!SqlDialect::of(m_dialect).commit(m_db, &m_error)) {
        rollback();
        return false;
    }
    m_active = false;
    return true;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    SqlDialect::of(m_dialect).rollback(m_db);
}

} // namespace qpx::store
