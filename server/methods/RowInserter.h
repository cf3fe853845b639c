#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

namespace qpx::methods {

// Inserts many rows into one table inside the caller's transaction, through the engine's own
// library (Qt's binding costs more than the insert itself at 100,000 rows): on SQLite in
// multi-row INSERT statements as the rows come, on PostgreSQL in one COPY at finish() (rows
// are held until then); another driver through schema::BulkInsert. Values: null, numbers,
// text (a date as the dialect binds it). Not thread-safe; same thread as the connection.
class RowInserter {
public:
    RowInserter(QSqlDatabase &db, const QString &table, const QStringList &columns);
    ~RowInserter();
    RowInserter(const RowInserter &) = delete;
    RowInserter &operator=(const RowInserter &) = delete;

    bool add(QVariantList row); // false on a write failure (error())
    bool finish();              // writes the rest; once, at the end
    const QString &error() const { return m_error; }

    class Engine;

private:
    std::unique_ptr<Engine> m_engine;
    QString m_error;
};

} // namespace qpx::methods
