#pragma once
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace qpx::store {

// The two database engines the server speaks: the value that travels with a connection.
enum class Dialect { SQLite, PostgreSQL };

// Everything in SQL that differs between the engines, one class per engine: statements and
// methods ask it for their engine's text instead of testing the engine themselves. Stateless;
// SqlDialect::of answers the one object of an engine.
class SqlDialect {
public:
    static const SqlDialect &of(Dialect d);
    virtual ~SqlDialect() = default;

    // -- column types: the schema's type tokens ({DATETIME}, {FLOAT}, {BLOB}; see
    //    server/schema/README.md) in this engine's words. Empty for an unknown token.
    virtual QString columnType(const QString &token) const = 0;
    // The text of a single-source migration with its tokens replaced.
    QString translateSchema(const QString &text) const;

    // -- values
    // A date-time to bind (wall-clock text on both: Qt's PostgreSQL driver would send a
    // QDateTime as UTC, stored shifted in a TIMESTAMP column). Invalid binds NULL.
    QVariant dateBind(const QDateTime &value) const;
    // The first bound of a whole-days period (the day's start), compared with >= and <.
    virtual QVariant periodBind(const QDate &day) const = 0;
    // `column IN (…)` over one bound parameter holding a JSON array of codes (codesBind).
    virtual QString inCodes(const QString &column, const QString &param) const = 0;
    static QVariant codesBind(const QStringList &codes);
    // An ORDER BY term over `expr` that the engine sorts rather than reads from an index: for
    // a few rows found by their key, which an index in that order would walk all of.
    virtual QString sortedTerm(const QString &expr) const = 0;

    // -- statements
    // SELECT of the highest numeric value of a text column (digits only) over `whereSql`.
    virtual QString highestNumber(const QString &column, const QString &table, const QString &whereSql) const = 0;
    // A text column compared by character codes ("10" before "9"), whatever the collation.
    virtual QString byteOrder(const QString &column) const = 0;
    // Appended to a SELECT that reads rows about to be changed: locks them until commit
    // (empty where the write transaction already excludes other writers).
    virtual QString rowLock() const = 0;
    // Same, for a parent row whose children are checked: other writers' key checks stay free.
    virtual QString keyShareLock() const = 0;
    // Same, for a row that many writers read at once and one may later change: they do not wait
    // on one another, the one that changes it waits for them all.
    virtual QString sharedRowLock() const = 0;
    // The statement that serialises schema migrations until commit; empty when none is needed.
    virtual QString migrationLock() const = 0;
    // Does `table` exist (any letter case)? One bound value: the upper-case name.
    virtual QString tableExistsSql() const = 0;
    // Plans statements for any value of their binds; empty when the engine has no such setting.
    virtual QString genericPlansOn() const = 0;
    virtual QString genericPlansOff() const = 0;
    // Joins in the order written instead of searching every order; empty when not needed.
    virtual QString writtenJoinOrderOn() const = 0;
    virtual QString writtenJoinOrderOff() const = 0;
    // Reads tables through their indexes, never whole; empty when not needed.
    virtual QString indexedReadsOn() const = 0;
    virtual QString indexedReadsOff() const = 0;
    // Brings the planner's statistics of one table up to date, so that statements planned on
    // it before are planned again; empty when no plan depends on them (SQLite checks a foreign
    // key through the parent's key whatever its statistics).
    virtual QString refreshTableStatistics(const QString &table) const = 0;
    // Runs a statement in one process, without parallel workers; empty when not needed.
    virtual QString serialPlansOn() const = 0;
    virtual QString serialPlansOff() const = 0;

    // -- transactions: a write transaction that excludes other writers from its start.
    virtual bool begin(QSqlDatabase &db, QSqlError *error) const = 0;
    virtual bool commit(QSqlDatabase &db, QSqlError *error) const = 0;
    virtual bool rollback(QSqlDatabase &db) const = 0;

    // -- the catalogue and failures
    virtual QSqlRecord record(const QSqlDatabase &db, const QString &table) const = 0;
    // Transient: given up to break a deadlock or a serialisation conflict; the transaction may run again.
    // CannotWrite: the disk is full or the database is read-only, whatever was written.
    enum class Failure { Other, Duplicate, MissingReference, Transient, CannotWrite };
    virtual Failure classify(const QSqlError &error) const = 0;
};

} // namespace qpx::store
