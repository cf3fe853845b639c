#include "methods/RowInserter.h"
#include "schema/BulkInsert.h"
#include <QSqlDriver>
#include <map>
#include <sqlite3.h>

namespace qpx::methods {

class RowInserter::Engine {
public:
    virtual ~Engine() = default;
    virtual bool add(QVariantList row, QString *error) = 0;
    virtual bool finish(QString *error) = 0;
};

namespace {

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

constexpr int MaxValuesPerStatement = 4000;

class SqliteEngine final : public RowInserter::Engine {
public:
    SqliteEngine(sqlite3 *h, const QString &table, const QStringList &columns)
        : m_h(h), m_table(table), m_columns(columns),
          m_batch(std::max<int>(1, std::min<int>(200, MaxValuesPerStatement / int(columns.size()))))
    {
        m_pending.reserve(m_batch);
    }
    ~SqliteEngine() override
    {
        for (auto &[rows, stmt] : m_statements)
            sqlite3_finalize(stmt);
    }
    bool add(QVariantList row, QString *error) override
    {
        m_pending.append(std::move(row));
        return int(m_pending.size()) < m_batch || write(error);
    }
    bool finish(QString *error) override { return m_pending.isEmpty() || write(error); }

private:
    sqlite3_stmt *statementFor(int rows, QString *error)
    {
        sqlite3_stmt *&stmt = m_statements[rows];
        if (stmt)
            return stmt;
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
        int pos = 1;
        for (const QVariantList &row : std::as_const(m_pending))
            for (const QVariant &v : row) {
                int rc;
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

sqlite3 *sqliteHandle(QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.data());
}

} // namespace

RowInserter::RowInserter(QSqlDatabase &db, const QString &table, const QStringList &columns)
{
    if (sqlite3 *h = sqliteHandle(db))
        m_engine = std::make_unique<SqliteEngine>(h, table, columns);
    else
        m_engine = std::make_unique<QtEngine>(db, table, columns);
}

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
