#include "store/Sql.h"
#include "rpc/MethodRegistry.h"
#include "store/Connection.h"
#include "store/DateText.h"
#include "store/PacketWriter.h"
#include <QDebug>
#include <QSqlError>

namespace qpx::store {

static const QString DatabaseFailure =
    QStringLiteral("Erro ao acessar o banco de dados. Tente novamente ou procure o suporte.");

QVariant dateBind(const QDateTime &value, Dialect dialect)
{
    // Wall-clock text for both engines: Qt's PostgreSQL driver sends a QDateTime as UTC,
    // which a TIMESTAMP column would store shifted by the client's offset.
    Q_UNUSED(dialect);
    if (!value.isValid())
        return QVariant(QMetaType::fromType<QString>());
    return value.toString(QLatin1String(WireDateFormat));
}

[[noreturn]] static void fail(const QSqlDatabase &db, const QSqlQuery &q, const QString &sql)
{
    // The connection may be the reason: the next call checks it before use.
    markConnectionSuspect(db);
    // The driver's text may name tables and constraints: it belongs in the log.
    qWarning().noquote() << "SQL failed:" << q.lastError().text() << "| statement:" << sql.simplified().left(300);
    throw rpc::MethodError(DatabaseFailure);
}

static StatementTrace &statementTrace()
{
    static StatementTrace trace;
    return trace;
}

void setStatementTrace(StatementTrace trace) { statementTrace() = std::move(trace); }

QSqlQuery exec(QSqlDatabase &db, const QString &sql, const Binds &binds)
{
    if (const StatementTrace &trace = statementTrace())
        trace(sql, binds);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        fail(db, q, sql);
    for (const auto &[name, value] : binds)
        q.bindValue(name, value);
    if (!q.exec())
        fail(db, q, sql);
    return q;
}

QByteArray selectPacket(QSqlDatabase &db, const QString &sql, const Binds &binds, const Fields &fields)
{
    QSqlQuery q = exec(db, sql, binds);
    QByteArray out;
    QString error;
    if (!PacketWriter::write(q, fields, &out, &error)) {
        markConnectionSuspect(db);
        qWarning().noquote() << "packet failed:" << error << "| statement:" << sql.simplified().left(300);
        throw rpc::MethodError(DatabaseFailure);
    }
    return out;
}

GenericPlans::GenericPlans(QSqlDatabase &db, Dialect dialect)
{
    if (dialect != Dialect::PostgreSQL)
        return;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("SET plan_cache_mode = force_generic_plan")))
        m_db = &db;
    else {   // only the plan is at stake: go on with the default
        markConnectionSuspect(db);
        qWarning().noquote() << "plan_cache_mode not set:" << q.lastError().text();
    }
}

GenericPlans::~GenericPlans()
{
    if (!m_db)
        return;
    QSqlQuery q(*m_db);
    if (!q.exec(QStringLiteral("RESET plan_cache_mode"))) {
        markConnectionSuspect(*m_db);
        qWarning().noquote() << "plan_cache_mode not reset:" << q.lastError().text();
    }
}

// A planner setting for the life of a guard; a failure only costs the plan.
static bool setPlanner(QSqlDatabase &db, const char *statement)
{
    QSqlQuery q(db);
    if (q.exec(QLatin1String(statement)))
        return true;
    markConnectionSuspect(db);
    qWarning().noquote() << "planner setting failed:" << statement << q.lastError().text();
    return false;
}

WrittenJoinOrder::WrittenJoinOrder(QSqlDatabase &db, Dialect dialect)
{
    if (dialect == Dialect::PostgreSQL && setPlanner(db, "SET join_collapse_limit = 1"))
        m_db = &db;
}

WrittenJoinOrder::~WrittenJoinOrder()
{
    if (m_db)
        setPlanner(*m_db, "RESET join_collapse_limit");
}

QVariant selectValue(QSqlDatabase &db, const QString &sql, const Binds &binds)
{
    QSqlQuery q = exec(db, sql, binds);
    return q.next() ? q.value(0) : QVariant();
}

} // namespace qpx::store
