#pragma once
#include "store/Dialect.h"
#include "store/PacketSink.h"
#include "store/PacketWriter.h"
#include "store/StoreError.h"
#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <initializer_list>
#include <utility>

namespace qpx::store {

// Named parameters for a statement: {{":P_CDEMPRESA", company}, …}. Every value is bound,
// never pasted into the SQL text.
using Binds = QVector<std::pair<QString, QVariant>>;

// The value to bind for a date in this dialect: SQLite stores "yyyy-MM-ddTHH:mm:ss" text,
// PostgreSQL a timestamp. A null (invalid) date binds NULL.
QVariant dateBind(const QDateTime &value, Dialect dialect);

// A statement the database gave up to break a deadlock or a serialisation conflict: the
// transaction is lost, and running it again from the start may well succeed.
class TransientFailure : public StoreError {
public:
    TransientFailure();
};
bool isTransientFailure(const QSqlError &error, Dialect dialect);

// Prepares sql, binds every pair and executes it forward-only. Throws StoreError with a
// generic Portuguese message on failure (the driver's text goes to the log, not the user),
// TransientFailure for a deadlock or serialisation conflict.
// On the thread's own connection (threadConnection) the statement stays prepared for the next
// call of the same text (PostgreSQL then neither parses nor plans it again); a text whose
// earlier result is still being read gets a statement of its own. The cheap path for a
// statement run on every call.
QSqlQuery exec(QSqlDatabase &db, const QString &sql, const Binds &binds = {});

// Called with every statement exec() prepares and its binds, before it runs; empty: none.
// Lets the plan tests explain the statements the methods really send. Set it before the
// calls start (it is read without a lock); it may be called from any worker thread.
using StatementTrace = std::function<void(const QString &sql, const Binds &binds)>;
void setStatementTrace(StatementTrace trace);

// Runs a SELECT and writes its rows as a data packet with the declared fields (values read
// through the engine's own client library where Qt's driver would only convert them twice).
// Throws StoreError as exec().
QByteArray selectPacket(QSqlDatabase &db, const QString &sql, const Binds &binds, const Fields &fields);

// Same, the packet handed to sink in pieces of about pieceBytes as the rows are read, so that
// no answer is held whole. Throws StoreError as exec(), before or after pieces were written.
void streamPacket(QSqlDatabase &db, const QString &sql, const Binds &binds, const Fields &fields, PacketSink &sink,
                  qsizetype pieceBytes = 64 * 1024);

// A register joined to a packet's rows by the server instead of the database: its rows read
// once per call. The first keys.size() columns of sql are its key, matched byte for byte with
// the base statement's columns that keys names (a null on either side matches nothing); its
// other columns are packet fields, null for a base row that matches no row (a left join).
struct JoinedRegister {
    QString sql;
    Binds binds;
    QStringList keys;
};

// The packet of joinedSql, written from baseSql's rows with the registers joined as they
// stream by: for large answers, where reading each register once costs less than a join or a
// lookup per row in the database. joinedSql, with the same binds, answers when the engine's
// own library cannot (the same packet).
void streamJoinedPacket(QSqlDatabase &db, const QString &baseSql, const QVector<JoinedRegister> &registers,
                        const QString &joinedSql, const Binds &binds, const Fields &fields, PacketSink &sink,
                        qsizetype pieceBytes = 64 * 1024);

// First column of the first row, or an invalid QVariant when there is no row.
QVariant selectValue(QSqlDatabase &db, const QString &sql, const Binds &binds = {});

// While alive, the statements that exec, selectValue, selectPacket and streamPacket run on db
// are planned as asked (PostgreSQL; no-op on SQLite), at no round trip of their own for the
// packets (the settings travel with the statement) and one per setting for the others (set at
// the first, reset when this ends). Generic: plans for any value of the binds (see
// GenericPlans); JoinsAsWritten: joins in the order written (join_collapse_limit = 1);
// IndexedReads: tables read through an index on what the statement restricts them to, never
// whole (enable_seqscan = off), so that a plan made for any company costs what the company
// holds, not what the table holds; Serial: no parallel workers. Statements run by other means
// keep the connection's settings. Same thread as the statements; nestable.
class PlanHints {
public:
    enum Plan { Generic = 1, JoinsAsWritten = 2, IndexedReads = 4, Serial = 8 };
    PlanHints(QSqlDatabase &db, Dialect dialect, int plans);
    ~PlanHints();
    PlanHints(const PlanHints &) = delete;
    PlanHints &operator=(const PlanHints &) = delete;

private:
    QSqlDatabase *m_db = nullptr; // set only on PostgreSQL
    int m_outerWanted = 0, m_outerApplied = 0;
};

// While alive, PostgreSQL plans db's statements for any value of their binds (a generic plan)
// rather than for the values at hand. For statements keyed by a company over large tables: a
// company loaded since the last ANALYZE is a value the statistics do not know, planned as one
// row, and the nested loops chosen for one row are quadratic over 100,000. The generic plan
// estimates from the column's number of distinct values instead. No-op on SQLite. Same thread
// as the statements; restores the connection's setting when it ends.
class GenericPlans {
public:
    GenericPlans(QSqlDatabase &db, Dialect dialect);
    ~GenericPlans();
    GenericPlans(const GenericPlans &) = delete;
    GenericPlans &operator=(const GenericPlans &) = delete;

private:
    QSqlDatabase *m_db = nullptr; // set only when the setting was changed
    QString m_off;
};

// A check that decides whether a call may go on (its session), sent with the call's next
// statement on db, so that on PostgreSQL both travel in one round trip (one pipeline); where
// that cannot be, it runs on its own just before that statement. accept gets the check's first
// row (null when it found none) and answers whether the call may go on; when it may not, that
// statement's rows are dropped unread and CheckRefused is thrown: nothing the statement read
// reaches the caller. Every statement run through this header, and every Transaction, runs a
// pending check first; what is left when the call ends runs with runPendingCheck. Same thread
// as the statements; one pending check per connection (a new one replaces it).
struct DeferredCheck {
    QString sql;
    Binds binds;
    std::function<bool(const QVariantList *row)> accept;
};
class CheckRefused : public StoreError {
public:
    CheckRefused();
};
void deferCheck(const QSqlDatabase &db, DeferredCheck check);
// Runs db's pending check now, when there is one. Throws CheckRefused when it does not pass,
// StoreError when the database fails.
void runPendingCheck(QSqlDatabase &db);
void dropPendingCheck(const QSqlDatabase &db);

// How many times this thread has waited for a database server's answer through the store (a
// pipeline counts once; SQLite, which runs in the process, never). For the round-trip tests.
quint64 roundTrips();

// The settings (SET statements) that db's statements on this thread run under now: those of the
// PlanHints in force. Empty on SQLite. For the plan tests, which explain a statement as it ran.
QStringList planSettings(const QSqlDatabase &db);

// For a transition: picks the general form unless a form for PostgreSQL is given. New code
// asks SqlDialect::of(dialect) for its engine's text instead.
inline const QString &pick(Dialect d, const QString &general, const QString &postgres = {})
{
    return (d == Dialect::PostgreSQL && !postgres.isEmpty()) ? postgres : general;
}

} // namespace qpx::store
