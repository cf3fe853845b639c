#include "schema/Schema.h"
#include <QSqlError>
#include <QSqlQuery>

namespace qpx::schema {

bool refreshStatistics(QSqlDatabase &db, store::Dialect dialect, QString *error)
{
    Q_UNUSED(dialect); // the same statement on both engines
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("ANALYZE")))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

} // namespace qpx::schema
