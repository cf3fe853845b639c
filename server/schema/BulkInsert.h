#pragma once
#include "store/Dialect.h"
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <map>
#include <memory>

namespace qpx::schema {

// Inserts rows into one table with multi-row INSERT statements, prepared once per batch size
// and bound by position. Rows are buffered; finish() writes the rest. The caller holds the
// transaction.
class BulkInsert {
public:
    // onConflictIgnore: rows whose key already exists are skipped (ON CONFLICT DO NOTHING).
    BulkInsert(QSqlDatabase &db, const QString &table, const QStringList &columns, bool onConflictIgnore = false);

    // Appends one row; its size must match the column list. False on a write failure.
    bool add(QVariantList row);
    // Writes the buffered rows now (also a short batch). False (and error()) on failure.
    bool flush();
    // Writes the rest; call it once at the end. False (and error()) on failure.
    bool finish() { return m_error.isEmpty() && flush(); }
    // True when the next add() writes a batch.
    bool nextAddWrites() const { return m_pending.size() + 1 >= m_batchRows; }

    const QString &error() const { return m_error; }
    qsizetype rowsWritten() const { return m_written; }

private:
    bool writeRows(qsizetype count);
    QSqlQuery *statementFor(qsizetype rows);

    QSqlDatabase &m_db;
    QString m_table;
    QStringList m_columns;
    bool m_ignore;
    qsizetype m_batchRows;
    QVector<QVariantList> m_pending;
    std::map<qsizetype, std::unique_ptr<QSqlQuery>> m_statements; // by row count
    qsizetype m_written = 0;
    QString m_error;
};

} // namespace qpx::schema
