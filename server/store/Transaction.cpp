#include "store/Transaction.h"
#include "store/Connection.h"
#include <QSqlError>
#include <QSqlQuery>

namespace qpx::store {

static bool execText(QSqlDatabase &db, const char *sql, QString *error)
{
    QSqlQuery q(db);
    if (q.exec(QString::fromLatin1(sql)))
        return true;
    markConnectionSuspect(db);
    if (error)
        *error = q.lastError().text();
    return false;
}

Transaction::Transaction(QSqlDatabase &db, Dialect dialect) : m_db(db), m_dialect(dialect)
{
    if (m_dialect == Dialect::SQLite) {
        m_active = execText(m_db, "BEGIN IMMEDIATE", &m_error);
    } else {
        m_active = m_db.transaction();
        if (!m_active) {
            markConnectionSuspect(m_db);
            m_error = m_db.lastError().text();
        }
    }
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
    const bool ok = m_dialect == Dialect::SQLite ? execText(m_db, "COMMIT", &m_error) : m_db.commit();
    if (!ok) {
        if (m_dialect != Dialect::SQLite) {
            markConnectionSuspect(m_db);
            m_error = m_db.lastError().text();
        }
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
    if (m_dialect == Dialect::SQLite)
        execText(m_db, "ROLLBACK", nullptr);
    else if (!m_db.rollback())
        markConnectionSuspect(m_db);
}

} // namespace qpx::store
