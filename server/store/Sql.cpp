/*
 * Runs SQL text with named binds on a Qt connection and turns failures into StoreError kinds.
 * exec() reports to the trace and passes to execUntraced, which runs the connection's pending
 * check, applies plan hints, and then reuses a prepared statement or prepares a new one. Packet
 * calls try the engine's own library first and fall back to that same path. Kept statements are
 * shared through the connection's cache and count as in use until the caller's query ends. Pending
 * checks and the round-trip count are per thread, so a check has to be deferred on the thread that
 * runs the next statement.
 */
#include "store/Sql.h"
#include "store/Connection.h"
#include "store/NativePacket.h"
#include "store/PacketWriter.h"
#include "store/Statements.h"
#include "store/StoreError.h"
#include "wire/DateText.h"
#include <QDebug>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>
#include <limits>
#include <memory>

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

// Never returns. Callers pass a copied error or one whose query is still alive, because the text
// is logged before the error is classified.
[[noreturn]] static void fail(const QSqlDatabase &db, const QSqlError &error, const QString &sql)
{
    // The connection may be the reason: the next call checks it before use.
    markConnectionSuspect(db);
    // The driver's text may name tables and constraints: it belongs in the log.
    qWarning().noquote() << "SQL failed:" << error.text() << "| statement:" << sql.simplified().left(300);
    // Any driver name other than QPSQL is classified by SQLite's rules.
    switch (SqlDialect::of(db.driverName() == QLatin1String("QPSQL") ? Dialect::PostgreSQL : Dialect::SQLite)
                .classify(error)) {
    case SqlDialect::Failure::Transient:
        throw TransientFailure();
    case SqlDialect::Failure::CannotWrite:
        throw StoreError(cannotWriteMessage());
    default:
        throw StoreError(DatabaseFailure);
    }
}

// One trace for the process, built on first use; while it tests false, nothing is reported.
static StatementTrace &statementTrace()
{
    static StatementTrace trace;
    return trace;
}

void setStatementTrace(StatementTrace trace)
{
    statementTrace() = std::move(trace);
}

namespace {

// What exec() hands out for a kept statement: reads through to it, and frees it for the next
// call of the same text when the caller's query ends.
class KeptResult final : public QSqlResult {
public:
    // The statement has already been executed, so its flags are copied here: QSqlQuery refuses to
    // step a result that is not marked both active and select.
    KeptResult(const QSqlDatabase &db, std::shared_ptr<detail::Statement> s, const QString &sql)
        : QSqlResult(db.driver()), m_s(std::move(s)), m_connection(db.connectionName())
    {
        QSqlQuery &q = *m_s->query;
        setQuery(sql);
        setForwardOnly(true);
        setSelect(q.isSelect());
        setActive(q.isActive());
        setAt(QSql::BeforeFirstRow);
    }
    ~KeptResult() override
    {
        // The query may have been moved out while the rows were still held, hence the test.
        // finish() drops the rows but keeps the statement prepared.
        if (m_s->query)
            m_s->query->finish(); // SQLite resets the statement; PostgreSQL's rest is dropped by the next one
        // From here the cache may hand the statement out again. One the cache no longer holds has
        // no other owner, so its query is released here.
        m_s->inUse = false;
        if (!m_s->cached)
            detail::release(m_connection, std::move(m_s->query));
    }
    QVariant handle() const override { return m_s->query->result()->handle(); }

protected:
    QSqlQuery &q() const { return *m_s->query; }
    QVariant data(int i) override { return q().value(i); }
    bool isNull(int i) override { return q().isNull(i); }
    // Preparing or running other text through this result would change a statement the cache keeps
    // under its own key, so it is refused.
    bool reset(const QString &) override
    {
        setLastError(QSqlError(QStringLiteral("a statement of store::exec runs once"), {}, QSqlError::StatementError));
        return false;
    }
    // Copies the inner error when no row comes, so a caller can tell the end of the rows from a
    // failed read.
    bool fetchNext() override
    {
        if (!q().next()) {
            setLastError(q().lastError());
            return false;
        }
        setAt(q().at());
        return true;
    }
    // QSqlQuery::next() asks for the first row through this call, so before the first row it steps
    // once. Past row 0 it fails, since the rows only go forward.
    bool fetchFirst() override { return at() == 0 || (at() == QSql::BeforeFirstRow && fetchNext()); }
    // Steps forward only: from row 2, fetch(5) reads three rows, while fetch(1) reads none and
    // returns false.
    bool fetch(int i) override
    {
        while (at() < i && fetchNext()) {
        }
        return at() == i;
    }
    bool fetchLast() override
    {
        bool any = false;
        while (fetchNext())
            any = true;
        return any;
    }
    int size() override { return q().size(); }
    int numRowsAffected() override { return q().numRowsAffected(); }
    QSqlRecord record() const override { return q().record(); }
    QVariant lastInsertId() const override { return q().lastInsertId(); }
    bool nextResult() override { return false; }
    // Reached from QSqlQuery::finish(): the rows go at once, but the statement stays in use until
    // this result is destroyed.
    void detachFromResultSet() override { q().finish(); }

private:
    std::shared_ptr<detail::Statement> m_s;
    QString m_connection;
};

QStringList bindNames(const Binds &binds)
{
    QStringList names;
    names.reserve(binds.size());
    for (const auto &b : binds)
        names.append(b.first);
    return names;
}

} // namespace

namespace {
// At most one check waits per connection: deferring another replaces it.
thread_local QHash<QString, DeferredCheck> t_checks; // by connection name
thread_local quint64 t_roundTrips = 0;
} // namespace

CheckRefused::CheckRefused() : StoreError(QStringLiteral("Sessão inválida ou expirada.")) {}

void deferCheck(const QSqlDatabase &db, DeferredCheck check)
{
    t_checks.insert(db.connectionName(), std::move(check));
}

void dropPendingCheck(const QSqlDatabase &db)
{
    if (!t_checks.isEmpty())
        t_checks.remove(db.connectionName());
}

quint64 roundTrips()
{
    return t_roundTrips;
}

namespace detail {

// The entry is removed before the caller runs it, which is what ends the recursion between
// runPendingCheck and execUntraced.
std::optional<DeferredCheck> takePendingCheck(const QSqlDatabase &db)
{
    if (t_checks.isEmpty())
        return std::nullopt;
    const auto it = t_checks.find(db.connectionName());
    if (it == t_checks.end())
        return std::nullopt;
    DeferredCheck check = std::move(*it);
    t_checks.erase(it);
    return check;
}

bool hasPendingCheck(const QSqlDatabase &db)
{
    return !t_checks.isEmpty() && t_checks.contains(db.connectionName());
}

void countRoundTrip()
{
    ++t_roundTrips;
}

} // namespace detail

static QSqlQuery execUntraced(QSqlDatabase &db, const QString &sql, const Binds &binds);

void runPendingCheck(QSqlDatabase &db)
{
    std::optional<DeferredCheck> check = detail::takePendingCheck(db);
    if (!check)
        return;
    QVariantList row;
    bool found = false;
    {
        // The inner scope ends the query before accept is called, so the check's statement is
        // already free again by then.
        QSqlQuery q = execUntraced(db, check->sql, check->binds);
        if (q.next()) {
            found = true;
            const int n = q.record().count();
            for (int i = 0; i < n; ++i)
                row.append(q.value(i));
        }
    }
    // accept gets the first row's values, or a null pointer when the check found no row.
    if (!check->accept(found ? &row : nullptr))
        throw CheckRefused();
}

static QSqlQuery execUntraced(QSqlDatabase &db, const QString &sql, const Binds &binds)
{
    // Comes first so that a refused check throws before the caller's statement runs. On PostgreSQL
    // a call with a check pending counts two round trips, the check's and its own.
    runPendingCheck(db);
    if (db.driverName() == QLatin1String("QPSQL"))
        detail::countRoundTrip();
    detail::applyPlanHintsForQt(db);
    detail::StatementCache *cache = detail::statementCache(db);
    if (cache && cache->unsettled())
        detail::settle(db);
    // Without a cache the statement belongs to the returned query alone and is prepared on each
    // call.
    if (!cache) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            fail(db, q.lastError(), sql);
        for (const auto &[name, value] : binds)
            q.bindValue(name, value);
        if (!q.exec())
            fail(db, q.lastError(), sql);
        return q;
    }
    // Plans made under hints are kept apart from the others of the same text.
    const QString key = QStringLiteral("q%1|").arg(detail::planHints(db)) + sql;
    const QStringList names = bindNames(binds);
    std::shared_ptr<detail::Statement> s = cache->take(key);
    // The lists are compared in order, so the same names in another order also lead to a new
    // statement.
    if (s && s->bindNames != names) { // other binds than last time: none may stay from then
        s->inUse = false;
        cache->forget(s);
        s.reset();
    }
    if (!s) {
        s = std::make_shared<detail::Statement>();
        s->key = key;
        s->inUse = true;
        s->bindNames = names;
        s->query = std::make_unique<QSqlQuery>(db);
        s->query->setForwardOnly(true);
        if (!s->query->prepare(sql)) {
            // Copied before release(), which takes the query that holds the error.
            const QSqlError error = s->query->lastError();
            detail::release(db.connectionName(), std::move(s->query));
            fail(db, error, sql);
        }
        // Adopted only after prepare succeeded, so text the engine rejects is not kept.
        cache->adopt(s);
    }
    QSqlQuery &q = *s->query;
    for (const auto &[name, value] : binds)
        q.bindValue(name, value);
    if (!q.exec()) {
        // A statement that failed to run is not reused: the next call with this text prepares it
        // afresh.
        s->inUse = false;
        cache->forget(s);
        const QSqlError error = q.lastError();
        detail::release(db.connectionName(), std::move(s->query));
        fail(db, error, sql);
    }
    // The returned query owns the KeptResult, whose destructor gives the statement back. Holding
    // the query longer than needed keeps the statement from other calls.
    return QSqlQuery(new KeptResult(db, std::move(s), sql));
}

QSqlQuery exec(QSqlDatabase &db, const QString &sql, const Binds &binds)
{
    // Traced before running, so failed statements show up too. A pending check goes straight to
    // execUntraced and is not traced.
    if (const StatementTrace &trace = statementTrace())
        trace(sql, binds);
    return execUntraced(db, sql, binds);
}

static void writePacket(QSqlDatabase &db, const QString &sql, const Binds &binds, const Fields &fields,
                        PacketSink &sink, qsizetype pieceBytes)
{
    if (const StatementTrace &trace = statementTrace())
        trace(sql, binds);
    // False means nothing was run or written, so running the text again below repeats neither its
    // effects nor part of the packet.
    if (detail::streamNative(db, sql, binds, fields, sink, pieceBytes))
        return;
    // Left to Qt's driver: the same packet, row by row.
    QSqlQuery q = execUntraced(db, sql, binds);
    QString error;
    if (!PacketWriter::write(q, fields, sink, pieceBytes, &error)) {
        markConnectionSuspect(db);
        qWarning().noquote() << "packet failed:" << error << "| statement:" << sql.simplified().left(300);
        throw StoreError(DatabaseFailure);
    }
}

QByteArray selectPacket(QSqlDatabase &db, const QString &sql, const Binds &binds, const Fields &fields)
{
    BufferSink sink;
    // The limit is never reached by row ends. Pieces also skips its reserve for sizes of 1 << 30
    // and up, where adding a quarter to this maximum would overflow.
    writePacket(db, sql, binds, fields, sink, std::numeric_limits<qsizetype>::max()); // one piece: no copy
    return std::move(sink.text());
}

void streamPacket(QSqlDatabase &db, const QString &sql, const Binds &binds, const Fields &fields, PacketSink &sink,
                  qsizetype pieceBytes)
{
    // Zero or a negative size becomes 1, which hands over a piece after each row.
    writePacket(db, sql, binds, fields, sink, std::max<qsizetype>(pieceBytes, 1));
}

void streamJoinedPacket(QSqlDatabase &db, const QString &baseSql, const QVector<JoinedRegister> &registers,
                        const QString &joinedSql, const Binds &binds, const Fields &fields, PacketSink &sink,
                        qsizetype pieceBytes)
{
    if (const StatementTrace &trace = statementTrace()) {
        for (const JoinedRegister &r : registers)
            trace(r.sql, r.binds);
        trace(baseSql, binds);
    }
    // If the join cannot be done in this process, joinedSql has to give the same fields with the
    // same binds. It is then traced as well, after the statements above.
    if (detail::streamNativeJoined(db, baseSql, registers, binds, fields, sink, std::max<qsizetype>(pieceBytes, 1)))
        return;
    writePacket(db, joinedSql, binds, fields, sink, std::max<qsizetype>(pieceBytes, 1));
}

PlanHints::PlanHints(QSqlDatabase &db, Dialect dialect, int plans)
{
    if (dialect != Dialect::PostgreSQL || plans == 0)
        return;
    m_db = &db;
    m_outerWanted = detail::planHints(db);
    m_outerApplied = detail::appliedPlanHints(db);
    // Hints add to the outer scope's: outer 1 with plans 2 makes 3 wanted. The applied set is
    // passed on unchanged, because the settings are made later, when a statement needs them.
    detail::setPlanHints(db, m_outerWanted | plans, m_outerApplied);
}

PlanHints::~PlanHints()
{
    if (!m_db)
        return;
    // Settings made for statements of this scope that the outer scope does not want.
    const int extra = detail::appliedPlanHints(*m_db) & ~m_outerApplied;
    // With 3 applied now and 1 applied outside, extra is 3 & ~1 = 2, so only hint 2 is reset. A
    // failed reset is logged, not thrown, since this is a destructor.
    for (const QString &reset : detail::planHintStatements(extra, false)) {
        QSqlQuery q(*m_db);
        if (!q.exec(reset)) {
            markConnectionSuspect(*m_db);
            qWarning().noquote() << "plan setting not reset:" << q.lastError().text();
        }
    }
    // Restores the outer scope's values, so nested scopes must end in reverse order.
    detail::setPlanHints(*m_db, m_outerWanted, m_outerApplied);
}

GenericPlans::GenericPlans(QSqlDatabase &db, Dialect dialect)
{
    const QString on = SqlDialect::of(dialect).genericPlansOn();
    if (on.isEmpty())
        return;
    m_off = SqlDialect::of(dialect).genericPlansOff();
    // Run directly on the connection, so it is neither traced nor counted and leaves a pending
    // check waiting.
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
    // Set only when the constructor's statement succeeded; otherwise there is nothing to undo.
    if (!m_db)
        return;
    QSqlQuery q(*m_db);
    if (!q.exec(m_off)) {
        markConnectionSuspect(*m_db);
        qWarning().noquote() << "plan_cache_mode not reset:" << q.lastError().text();
    }
}

// Lists the settings for the hints wanted now, whether or not they have been applied yet.
QStringList planSettings(const QSqlDatabase &db)
{
    if (db.driverName() != QLatin1String("QPSQL"))
        return {};
    return detail::planHintStatements(detail::planHints(db), true);
}

QVariant selectValue(QSqlDatabase &db, const QString &sql, const Binds &binds)
{
    QSqlQuery q = exec(db, sql, binds);
    // No row gives an invalid QVariant; rows after the first are left unread.
    return q.next() ? q.value(0) : QVariant();
}

} // namespace qpx::store
