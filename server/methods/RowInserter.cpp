/*
 * Feeds rows to one table through whichever of three engines suits the connection: a native SQLite
 * handle is tried first, then a PostgreSQL one, and Qt serves the rest. RowInserter forwards add()
 * and finish() to the engine and keeps its message in m_error; once that is set, neither call
 * reaches the engine again. SQLite writes whenever a batch is full, PostgreSQL only in finish().
 * Neither native engine writes the rows it still holds when destroyed, so finish() must be called.
 */
#include "methods/RowInserter.h"
#include "schema/BulkInsert.h"
#include "store/NativeHandle.h"
#include <QSqlDriver>
#include <libpq-fe.h>
#include <map>
#include <sqlite3.h>

namespace qpx::methods {

// An engine that returns false must set *error to a text that is not empty, because RowInserter
// recognises an earlier failure only by that text.
class RowInserter::Engine {
public:
    virtual ~Engine() = default;
    virtual bool add(QVariantList row, QString *error) = 0;
    virtual bool finish(QString *error) = 0;
};

namespace {

// schema::BulkInsert keeps its error to itself, so each failure copies it out for RowInserter to
// hold.
class QtEngine final : public RowInserter::Engine {
public:
    QtEngine(QSqlDatabase &db, const QString &table, const QStringList &columns) : m_insert(db, table, columns) {}
    bool add(QVariantList row, QString *error) override
    {
        if (m_insert.add(std::move(row)))
            return true;
        *error = m_insert.error();
        return false;
    }
    bool finish(QString *error) override
    {
        if (m_insert.finish())
            return true;
        *error = m_insert.error();
        return false;
    }

private:
    schema::BulkInsert m_insert;
};

// Limits the placeholders of one INSERT. A table of 30 columns gets 4000 / 30 = 133 rows a
// statement, one of 20 columns or fewer stops at 200 rows, and a very wide one still gets 1. The
// column list must not be empty, since its size is the divisor.
constexpr int MaxValuesPerStatement = 4000;

// Prepared statements are kept by their number of rows: full batches share one, and the shorter
// rest written by finish() gets its own.
class SqliteEngine final : public RowInserter::Engine {
public:
    SqliteEngine(sqlite3 *h, const QString &table, const QStringList &columns)
        : m_h(h), m_table(table), m_columns(columns),
          m_batch(std::max<int>(1, std::min<int>(200, MaxValuesPerStatement / int(columns.size()))))
    {
        m_pending.reserve(m_batch);
    }
    // SQLite does not fully close a connection that still has prepared statements. An entry left
    // null by a failed prepare is harmless to sqlite3_finalize.
    ~SqliteEngine() override
    {
        for (auto &[rows, stmt] : m_statements)
            sqlite3_finalize(stmt);
    }
    bool add(QVariantList row, QString *error) override
    {
        m_pending.append(std::move(row));
        // The row is only stored until the batch is full, so a failure reported here may come from
        // an earlier row of the batch.
        return int(m_pending.size()) < m_batch || write(error);
    }
    bool finish(QString *error) override { return m_pending.isEmpty() || write(error); }

private:
    sqlite3_stmt *statementFor(int rows, QString *error)
    {
        // A reference into the map: a new entry starts null, and preparing fills it in place for
        // the next batch of this size.
        sqlite3_stmt *&stmt = m_statements[rows];
        if (stmt)
            return stmt;
        // For two columns this builds "(?,?,", drops the last comma and closes it to "(?,?)";
        // three rows then give "(?,?),(?,?),(?,?)".
        QString one = QLatin1String("(") + QString(QLatin1String("?,")).repeated(m_columns.size());
        one.chop(1);
        one += QLatin1Char(')');
        QString values = (one + QLatin1Char(',')).repeated(rows);
        values.chop(1);
        const QByteArray sql = (QLatin1String("INSERT INTO ") + m_table + QLatin1String(" (") +
                                m_columns.join(QLatin1Char(',')) + QLatin1String(") VALUES ") + values)
                                   .toUtf8();
        if (sqlite3_prepare_v2(m_h, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
            *error = m_table + QLatin1String(": ") + QString::fromUtf8(sqlite3_errmsg(m_h));
            stmt = nullptr;
        }
        return stmt;
    }
    bool write(QString *error)
    {
        sqlite3_stmt *stmt = statementFor(int(m_pending.size()), error);
        if (!stmt)
            return false;
        // SQLite counts parameters from 1, and the position runs on across rows: with 3 columns
        // the second row starts at 4. A row with too few values would shift those after it.
        int pos = 1;
        for (const QVariantList &row : std::as_const(m_pending))
            for (const QVariant &v : row) {
                int rc;
                // Null is tested before the type, so a null number or text is bound as NULL. A
                // type without its own case goes in as its text.
                switch (v.isNull() ? QMetaType::UnknownType : v.typeId()) {
                case QMetaType::UnknownType:
                    rc = sqlite3_bind_null(stmt, pos);
                    break;
                case QMetaType::Int:
                case QMetaType::LongLong:
                case QMetaType::UInt:
                case QMetaType::ULongLong:
                    rc = sqlite3_bind_int64(stmt, pos, v.toLongLong());
                    break;
                case QMetaType::Double:
                    rc = sqlite3_bind_double(stmt, pos, v.toDouble());
                    break;
                default: {
                    const QByteArray text = v.toString().toUtf8();
                    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because text
                    // is gone before the statement runs.
                    rc = sqlite3_bind_text(stmt, pos, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                }
                }
                if (rc != SQLITE_OK) {
                    *error = m_table + QLatin1String(": ") + QString::fromUtf8(sqlite3_errmsg(m_h));
                    return false;
                }
                ++pos;
            }
        const int rc = sqlite3_step(stmt);
        // The statement must be reset before it can be bound again. Reset keeps the bindings, so
        // they are cleared separately.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (rc != SQLITE_DONE) {
            *error = m_table + QLatin1String(": ") + QString::fromUtf8(sqlite3_errmsg(m_h));
            return false;
        }
        m_pending.clear();
        return true;
    }

    sqlite3 *m_h;
    QString m_table;
    QStringList m_columns;
    int m_batch;
    QVector<QVariantList> m_pending;
    std::map<int, sqlite3_stmt *> m_statements;
};

// PostgreSQL: the rows in COPY's text form, sent in one COPY at the end (a COPY in progress
// holds the connection, and the close fills several tables at once).
class PostgresEngine final : public RowInserter::Engine {
public:
    PostgresEngine(PGconn *conn, const QString &table, const QStringList &columns)
        : m_conn(conn), m_copy((QLatin1String("COPY ") + table + QLatin1String(" (") + columns.join(QLatin1Char(',')) +
                                QLatin1String(") FROM STDIN"))
                                   .toUtf8()),
          m_table(table)
    {}
    // Builds one line of COPY text: the row 7, null, "x" becomes 7, a tab, \N, a tab, x and a
    // newline. Nothing is sent, so this cannot report a failure.
    bool add(QVariantList row, QString *) override
    {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                m_data.append('\t');
            append(row[i]);
        }
        m_data.append('\n');
        return true;
    }
    bool finish(QString *error) override
    {
        if (m_data.isEmpty())
            return true;
        PGresult *r = PQexec(m_conn, m_copy.constData());
        const bool started = PQresultStatus(r) == PGRES_COPY_IN;
        PQclear(r);
        if (!started)
            return fail(error);
        // PQputCopyData takes its length as an int, so the buffer goes out in pieces of 1,048,576
        // bytes. A piece may end in the middle of a row; the server joins them. 2,500,000 bytes
        // take three calls, the last of 402,848.
        constexpr qsizetype Piece = 1 << 20;
        for (qsizetype at = 0; at < m_data.size(); at += Piece)
            if (PQputCopyData(m_conn, m_data.constData() + at, int(std::min(Piece, m_data.size() - at))) != 1) {
                // Ending with a message makes the server fail the COPY, so none of the rows
                // already sent stay.
                PQputCopyEnd(m_conn, "aborted");
                drain();
                return fail(error);
            }
        m_data.clear();
        if (PQputCopyEnd(m_conn, nullptr) != 1)
            return fail(error);
        bool ok = true;
        QString why;
        // Errors in the data itself, such as a broken constraint, arrive here. The results must be
        // read until null, or the connection accepts no further command.
        while (PGresult *done = PQgetResult(m_conn)) {
            if (PQresultStatus(done) != PGRES_COMMAND_OK) {
                ok = false;
                why = QString::fromUtf8(PQresultErrorMessage(done)).trimmed();
            }
            PQclear(done);
        }
        if (!ok)
            *error = m_table + QLatin1String(": ") + why;
        return ok;
    }

private:
    void append(const QVariant &v)
    {
        // A text that reads \N stays distinct from null, because the loop below doubles its
        // backslash.
        if (v.isNull()) {
            m_data.append("\\N");
            return;
        }
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            m_data.append(QByteArray::number(v.toLongLong()));
            return;
        case QMetaType::Double:
            // 17 significant digits bring a double back to exactly the same value.
            m_data.append(QByteArray::number(v.toDouble(), 'g', 17));
            return;
        default:
            break;
        }
        // These four characters have a meaning in COPY's text form. Working byte by byte is
        // enough, as UTF-8 never uses their codes inside a longer character.
        for (const char c : v.toString().toUtf8()) {
            switch (c) {
            case '\\':
                m_data.append("\\\\");
                break;
            case '\t':
                m_data.append("\\t");
                break;
            case '\n':
                m_data.append("\\n");
                break;
            case '\r':
                m_data.append("\\r");
                break;
            default:
                m_data.append(c);
            }
        }
    }
    void drain()
    {
        while (PGresult *r = PQgetResult(m_conn))
            PQclear(r);
    }
    // The message is taken before drain(), whose further calls to the library could replace it.
    bool fail(QString *error)
    {
        *error = m_table + QLatin1String(": ") + QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        drain();
        return false;
    }

    PGconn *m_conn;
    QByteArray m_copy;
    QString m_table;
    QByteArray m_data;
};

} // namespace

RowInserter::RowInserter(QSqlDatabase &db, const QString &table, const QStringList &columns)
{
    if (sqlite3 *h = store::sqliteHandle(db))
        m_engine = std::make_unique<SqliteEngine>(h, table, columns);
    else if (PGconn *conn = store::postgresHandle(db))
        m_engine = std::make_unique<PostgresEngine>(conn, table, columns);
    else
        m_engine = std::make_unique<QtEngine>(db, table, columns);
}

// Defined here because deleting through unique_ptr needs the complete Engine, which the header
// only declares.
RowInserter::~RowInserter() = default;

bool RowInserter::add(QVariantList row)
{
    return m_error.isEmpty() && m_engine->add(std::move(row), &m_error);
}

bool RowInserter::finish()
{
    return m_error.isEmpty() && m_engine->finish(&m_error);
}

} // namespace qpx::methods
