#include "store/Sql.h"
#include "store/Connection.h"
#include "store/PacketWriter.h"
#include "store/StoreError.h"
#include "wire/DateText.h"
#include <QDebug>
#include <QSqlError>

namespace qpx::store {

static const QString DatabaseFailure =
    QStringLiteral("Erro ao acessar o banco de dados. Tente novamente ou procure o suporte.");

QVariant dateBind(const QDateTime &value, Dialect dialect)
{
    return SqlDialect::of(dialect).dateBind(value);
}

TransientFailure::TransientFailure()
    : StoreError(QStringLiteral("Outra gravação usava os mesmos registros. Nada foi gravado; tente novamente."))
{}

bool isTransientFailure(const QSqlError &error, Dialect dialect)
{
    return SqlDialect::of(dialect).classify(error) == SqlDialect::Failure::Transient;
}

[[noreturn]] static void fail(const QSqlDatabase &db, const QSqlQuery &q, const QString &sql)
{
    // The connection may be the reason: the next call checks it before use.
    markConnectionSuspect(db);
    // The driver's text may name tables and constraints: it belongs in the log.
    qWarning().noquote() << "SQL failed:" << q.lastError().text() << "| statement:" << sql.simplified().left(300);
    if (isTransientFailure(q.lastError(),
                           db.driverName() == QLatin1String("QPSQL") ? Dialect::PostgreSQL : Dialect::SQLite))
        throw TransientFailure();
    throw StoreError(DatabaseFailure);
}

static StatementTrace &statementTrace()
{
    static StatementTrace trace;
    return trace;
}

void setStatementTrace(StatementTrace trace)
{
    statementTrace() = std::move(trace);
}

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
        throw StoreError(DatabaseFailure);
    }
    return out;
}

void streamPacket(QSqlDatabase &db, const QString &sql, const Binds &binds, const Fields &fields, PacketSink &sink,
                  qsizetype pieceBytes)
{
    Q_UNUSED(pieceBytes); // one piece until the writer learns to hand rows over as it reads them
    sink.write(selectPacket(db, sql, binds, fields));
}

GenericPlans::GenericPlans(QSqlDatabase &db, Dialect dialect)
{
    const QString on = SqlDialect::of(dialect).genericPlansOn();
    if (on.isEmpty())
        return;
    m_off = SqlDialect::of(dialect).genericPlansOff();
    QSqlQuery q(db);
    if (q.exec(on))
        m_db = &db;
    else { // only the plan is at stake: go on with the default
        markConnectionSuspect(db);
        qWarning().noquote() << "plan_cache_mode not set:" << q.lastError().text();
    }
}

GenericPlans::~GenericPlans()
{
    if (!m_db)
        return;
    QSqlQuery q(*m_db);
    if (!q.exec(m_off)) {
        markConnectionSuspect(*m_db);
        qWarning().noquote() << "plan_cache_mode not reset:" << q.lastError().text();
    }
}

WrittenJoinOrder::WrittenJoinOrder(QSqlDatabase &db, Dialect dialect)
{
    const QString on = SqlDialect::of(dialect).writtenJoinOrderOn();
    if (on.isEmpty())
        return;
    m_off = SqlDialect::of(dialect).writtenJoinOrderOff();
    QSqlQuery q(db);
    if (q.exec(on))
        m_db = &db;
    else { // only the plan is at stake: go on with the default
        markConnectionSuspect(db);
        qWarning().noquote() << "join order not set:" << q.lastError().text();
    }
}

WrittenJoinOrder::~WrittenJoinOrder()
{
    if (!m_db)
        return;
    QSqlQuery q(*m_db);
    if (!q.exec(m_off)) {
        markConnectionSuspect(*m_db);
        qWarning().noquote() << "join order not reset:" << q.lastError().text();
    }
}

QVariant selectValue(QSqlDatabase &db, const QString &sql, const Binds &binds)
{
    QSqlQuery q = exec(db, sql, binds);
    return q.next() ? q.value(0) : QVariant();
}

} // namespace qpx::store
