/*
 * Holds what differs between SQLite and PostgreSQL, so that other code can build its SQL without
 * asking which engine it talks to. Two stateless classes implement SqlDialect, and SqlDialect::of
 * picks the shared instance. Some methods return fragments to append to a query or whole
 * statements to run, empty where the engine needs none; others control transactions or sort driver
 * errors into Failure kinds. Failed transaction calls also mark the connection suspect, which
 * makes threadConnection check it before its next use.
 */
#include "store/Dialect.h"
#include "store/Connection.h"
#include "wire/DateText.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlQuery>

namespace qpx::store {

namespace {

// The error is read from the query, since a failed statement reports there and not on the
// connection. A null error pointer means the caller does not want the details, but the connection
// is marked all the same.
bool execText(QSqlDatabase &db, const char *sql, QSqlError *error)
{
    QSqlQuery q(db);
    if (q.exec(QLatin1String(sql)))
        return true;
    markConnectionSuspect(db);
    if (error)
        *error = q.lastError();
    return false;
}

// SQLite has one writer at a time for the whole database, so once begin() holds the write lock
// there are no rows to lock and the lock fragments are empty.
class SqliteDialect final : public SqlDialect {
public:
    // An empty result means the token is unknown, which translateSchema relies on.
    QString columnType(const QString &token) const override
    {
        if (token == QLatin1String("DATETIME"))
            return QStringLiteral("TEXT"); // ISO text, yyyy-MM-ddTHH:mm:ss
        if (token == QLatin1String("FLOAT"))
            return QStringLiteral("REAL");
        if (token == QLatin1String("BLOB"))
            return QStringLiteral("BLOB");
        return {};
    }
    // ISO text compares as the dates do; date-only bounds are right against any time part.
    QVariant periodBind(const QDate &day) const override { return day.toString(Qt::ISODate); }
    // The parameter is one JSON text from codesBind, so the statement stays the same however many
    // codes there are. An empty list, [], matches no row.
    QString inCodes(const QString &column, const QString &param) const override
    {
        return column + QLatin1String(" IN (SELECT value FROM json_each(") + param + QLatin1String("))");
    }
    // "+" keeps the term's index out of the plan: SQLite would rather walk it than sort.
    QString sortedTerm(const QString &expr) const override { return QLatin1Char('+') + expr; }
    // whereSql must already hold a WHERE clause, because the conditions are added with AND. Values
    // are compared as numbers: of '9', '0010' and 'A7' the answer is 10, where text order would
    // put '9' above '0010'. Empty and non-digit values are left out, and with no value remaining
    // the result is NULL.
    QString highestNumber(const QString &column, const QString &table, const QString &whereSql) const override
    {
        return QStringLiteral("SELECT MAX(CAST(%1 AS INTEGER)) FROM %2%3 AND %1 <> '' AND %1 NOT GLOB '*[^0-9]*'")
            .arg(column, table, whereSql);
    }
    QString byteOrder(const QString &column) const override { return column; } // BINARY by default
    QString rowLock() const override { return {}; }
    QString keyShareLock() const override { return {}; }
    QString sharedRowLock() const override { return {}; }
    QString migrationLock() const override { return {}; }
    // The name is compared in upper case, so the bound value has to be upper case too.
    QString tableExistsSql() const override
    {
        return QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND upper(name) = ?");
    }
    QString genericPlansOn() const override { return {}; }
    QString genericPlansOff() const override { return {}; }
    QString writtenJoinOrderOn() const override { return {}; }
    QString writtenJoinOrderOff() const override { return {}; }
    QString refreshTableStatistics(const QString &) const override { return {}; }
    QString indexedReadsOn() const override { return {}; }
    QString indexedReadsOff() const override { return {}; }
    QString serialPlansOn() const override { return {}; }
    QString serialPlansOff() const override { return {}; }
    // BEGIN IMMEDIATE takes the write lock at once: two writers never both read, then clash.
    bool begin(QSqlDatabase &db, QSqlError *error) const override { return execText(db, "BEGIN IMMEDIATE", error); }
    bool commit(QSqlDatabase &db, QSqlError *error) const override { return execText(db, "COMMIT", error); }
    bool rollback(QSqlDatabase &db) const override { return execText(db, "ROLLBACK", nullptr); }
    QSqlRecord record(const QSqlDatabase &db, const QString &table) const override { return db.record(table); }
    // Constraint failures are told apart by SQLite's message text. Transient is not returned here:
    // a database still busy after the timeout comes out as Other.
    Failure classify(const QSqlError &e) const override
    {
        const QString text = e.text();
        if (text.contains(QLatin1String("UNIQUE constraint")))
            return Failure::Duplicate;
        if (text.contains(QLatin1String("FOREIGN KEY constraint")))
            return Failure::MissingReference;
        // SQLITE_READONLY and SQLITE_FULL, with their extended codes.
        const int code = e.nativeErrorCode().toInt() & 0xff;
        // The low byte is the primary code: the extended code 1032 is 8 + 4 * 256, so the mask
        // leaves 8.
        if (code == 8 || code == 13)
            return Failure::CannotWrite;
        return Failure::Other;
    }
};

class PostgresDialect final : public SqlDialect {
public:
    QString columnType(const QString &token) const override
    {
        if (token == QLatin1String("DATETIME"))
            return QStringLiteral("TIMESTAMP");
        if (token == QLatin1String("FLOAT"))
            return QStringLiteral("DOUBLE PRECISION");
        if (token == QLatin1String("BLOB"))
            return QStringLiteral("BYTEA");
        return {};
    }
    // Bound as the first moment of the day, in the same text format dateBind gives other dates.
    QVariant periodBind(const QDate &day) const override { return dateBind(day.startOfDay()); }
    QString inCodes(const QString &column, const QString &param) const override
    {
        // An array computed once (an init plan) is an index condition on the column itself; an
        // IN (subquery) is planned as a semi-join after the joins of every row of the company.
        return column + QLatin1String(" = ANY (ARRAY(SELECT json_array_elements_text(CAST(") + param +
               QLatin1String(" AS json))))");
    }
    // Sorts whenever that is cheaper: a key lookup of a few rows is planned as one.
    QString sortedTerm(const QString &expr) const override { return expr; }
    // As in SQLite, whereSql must bring its own WHERE. The plus sign in the pattern also rules out
    // empty text, and rows are filtered before MAX works out its CAST, so a value such as 'A7'
    // does not reach the conversion.
    QString highestNumber(const QString &column, const QString &table, const QString &whereSql) const override
    {
        return QStringLiteral("SELECT MAX(CAST(%1 AS BIGINT)) FROM %2%3 AND %1 ~ '^[0-9]+$'")
            .arg(column, table, whereSql);
    }
    // Collation C compares bytes, which gives the order SQLite uses by default, whatever language
    // the database was created with.
    QString byteOrder(const QString &column) const override { return column + QStringLiteral(" COLLATE \"C\""); }
    QString rowLock() const override { return QStringLiteral(" FOR UPDATE"); }
    // Holds off other writers of the row but still lets transactions insert rows that refer to it,
    // since a foreign key check takes only FOR KEY SHARE. FOR UPDATE would block those as well.
    QString keyShareLock() const override { return QStringLiteral(" FOR NO KEY UPDATE"); }
    // The weakest row lock: it stops the row from being deleted or its key from changing, while
    // other columns can still be updated.
    QString sharedRowLock() const override { return QStringLiteral(" FOR KEY SHARE"); }
    // Held until the transaction ends, so it must be taken inside the one that does the migration.
    // A second process asking for the same number waits there.
    QString migrationLock() const override { return QStringLiteral("SELECT pg_advisory_xact_lock(7200200)"); }
    QString tableExistsSql() const override
    {
        return QStringLiteral("SELECT COUNT(*) FROM information_schema.tables"
                              " WHERE table_schema = current_schema() AND upper(table_name) = ?");
    }
    // This and the other On settings last for the session, and a thread keeps its connection
    // between calls; without the matching Off they would affect later, unrelated queries.
    QString genericPlansOn() const override { return QStringLiteral("SET plan_cache_mode = force_generic_plan"); }
    QString genericPlansOff() const override { return QStringLiteral("RESET plan_cache_mode"); }
    // Searching the orders of twenty joins costs about 20 ms a call, far more than the lookup.
    QString writtenJoinOrderOn() const override { return QStringLiteral("SET join_collapse_limit = 1"); }
    QString writtenJoinOrderOff() const override { return QStringLiteral("RESET join_collapse_limit"); }
    QString refreshTableStatistics(const QString &table) const override { return QStringLiteral("ANALYZE ") + table; }
    // This only makes sequential scans look very costly to the planner; a table with no usable
    // index is still read that way.
    QString indexedReadsOn() const override { return QStringLiteral("SET enable_seqscan = off"); }
    QString indexedReadsOff() const override { return QStringLiteral("RESET enable_seqscan"); }
    // Starting the workers costs milliseconds, more than a small company's whole answer.
    QString serialPlansOn() const override { return QStringLiteral("SET max_parallel_workers_per_gather = 0"); }
    QString serialPlansOff() const override { return QStringLiteral("RESET max_parallel_workers_per_gather"); }
    bool begin(QSqlDatabase &db, QSqlError *error) const override { return fromDriver(db, db.transaction(), error); }
    bool commit(QSqlDatabase &db, QSqlError *error) const override { return fromDriver(db, db.commit(), error); }
    bool rollback(QSqlDatabase &db) const override { return fromDriver(db, db.rollback(), nullptr); }
    // Unquoted names are folded to lower case.
    QSqlRecord record(const QSqlDatabase &db, const QString &table) const override
    {
        // The name is tried as given first, which finds a table created with a quoted upper case
        // name, and then in lower case.
        const QSqlRecord r = db.record(table);
        return r.isEmpty() ? db.record(table.toLower()) : r;
    }
    // Decides by SQLSTATE, which does not depend on the server's message language. Transient marks
    // work the server gave up because of other transactions, so running the whole transaction
    // again may succeed.
    Failure classify(const QSqlError &e) const override
    {
        const QString code = e.nativeErrorCode();
        if (code == QLatin1String("23505"))
            return Failure::Duplicate;
        if (code == QLatin1String("23503"))
            return Failure::MissingReference;
        if (code == QLatin1String("40P01") || code == QLatin1String("40001")) // deadlock, serialisation
            return Failure::Transient;
        if (code == QLatin1String("53100") || code == QLatin1String("25006")) // disk full, read-only transaction
            return Failure::CannotWrite;
        return Failure::Other;
    }

private:
    // A failed transaction call may mean a dropped connection: checked before its next use.
    static bool fromDriver(QSqlDatabase &db, bool ok, QSqlError *error)
    {
        // The driver's transaction calls leave their error on the connection, unlike execText,
        // where the query holds it.
        if (!ok) {
            markConnectionSuspect(db);
            if (error)
                *error = db.lastError();
        }
        return ok;
    }
};

} // namespace

const SqlDialect &SqlDialect::of(Dialect d)
{
    // Built once, on first use, and without data members, so every thread can use the same two
    // objects. The cast gives both branches of the conditional a common type.
    static const SqliteDialect sqlite;
    static const PostgresDialect postgres;
    return d == Dialect::SQLite ? static_cast<const SqlDialect &>(sqlite) : postgres;
}

// Copies the text between tokens and replaces each known one. For SQLite, "D {DATETIME}, N {FOO}"
// becomes "D TEXT, N {FOO}".
QString SqlDialect::translateSchema(const QString &text) const
{
    static const QRegularExpression token(QStringLiteral("\\{([A-Z]+)\\}"));
    QString out;
    qsizetype at = 0;
    for (auto it = token.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString type = columnType(m.captured(1));
        out += QStringView(text).mid(at, m.capturedStart() - at);
        out += type.isEmpty() ? m.captured(0) : type; // an unknown token is left for the engine to refuse
        at = m.capturedEnd();
    }
    out += QStringView(text).mid(at);
    return out;
}

QVariant SqlDialect::dateBind(const QDateTime &value) const
{
    // An invalid date is bound as a null of string type, so the column receives NULL and not an
    // empty text.
    if (!value.isValid())
        return QVariant(QMetaType::fromType<QString>());
    return value.toString(QLatin1String(wire::WireDateFormat));
}

// Gives the JSON text that inCodes unpacks: the codes A1 and B2 become ["A1","B2"]. JSON escaping
// keeps a comma or quote inside a code from splitting it.
QVariant SqlDialect::codesBind(const QStringList &codes)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(codes)).toJson(QJsonDocument::Compact));
}

} // namespace qpx::store
