/*
 * Buffers rows and writes them in full batches, leaving the short remainder to a flush. Each batch
 * size gets its own prepared statement, kept for reuse, so a long run mostly repeats one. Rows
 * leave the buffer only after their statement has succeeded, and the caller must finish, or the
 * last short batch stays unwritten.
 */
#include "schema/BulkInsert.h"
#include <QSqlError>
#include <algorithm>

namespace qpx::schema {

// SQLite allows 32766 bound values per statement, PostgreSQL 65535; stay well below both and
// keep the statement text small enough to prepare quickly.
static constexpr qsizetype MaxValuesPerStatement = 4000;

// The column list must not be empty, since it is the divisor. 8 columns give min(200, 500) = 200
// rows a batch, 25 columns give 160.
BulkInsert::BulkInsert(QSqlDatabase &db, const QString &table, const QStringList &columns, bool onConflictIgnore)
    : m_db(db), m_table(table), m_columns(columns), m_ignore(onConflictIgnore),
      m_batchRows(std::max<qsizetype>(1, std::min<qsizetype>(200, MaxValuesPerStatement / columns.size())))
{
    m_pending.reserve(m_batchRows);
}

// Two columns and three rows give "(?,?),(?,?),(?,?)"; each chop removes the trailing comma that
// repeated() leaves.
static QString insertText(const QString &table, const QStringList &columns, qsizetype rows, bool ignore)
{
    QString one = QLatin1String("(") + QString(QLatin1String("?,")).repeated(columns.size());
    one.chop(1);
    one += QLatin1Char(')');
    QString values = (one + QLatin1Char(',')).repeated(rows);
    values.chop(1);
    QString sql = QLatin1String("INSERT INTO ") + table + QLatin1String(" (") + columns.join(QLatin1Char(',')) +
                  QLatin1String(") VALUES ") + values;
    if (ignore)
        sql += QLatin1String(" ON CONFLICT DO NOTHING");
    return sql;
}

QSqlQuery *BulkInsert::statementFor(qsizetype rows)
{
    auto &slot = m_statements[rows];
    if (slot)
        return slot.get();
    auto q = std::make_unique<QSqlQuery>(m_db);
    if (!q->prepare(insertText(m_table, m_columns, rows, m_ignore))) {
        // The slot stays empty after a failed prepare, so the next call for this size prepares
        // again.
        m_error = m_table + QLatin1String(": ") + q->lastError().text();
        return nullptr;
    }
    slot = std::move(q);
    return slot.get();
}

bool BulkInsert::writeRows(qsizetype count)
{
    if (count == 0)
        return true;
    QSqlQuery *q = statementFor(count);
    if (!q)
        return false;
    int pos = 0;
    for (qsizetype r = 0; r < count; ++r)
        for (const QVariant &v : std::as_const(m_pending[r]))
            q->bindValue(pos++, v);
    if (!q->exec()) {
        m_error = m_table + QLatin1String(": ") + q->lastError().text();
        return false;
    }
    q->finish();
    // Counts the rows sent, including those that ON CONFLICT DO NOTHING skipped.
    m_written += count;
    m_pending.remove(0, count);
    return true;
}

bool BulkInsert::add(QVariantList row)
{
    Q_ASSERT(row.size() == m_columns.size());
    m_pending.append(std::move(row));
    if (m_pending.size() >= m_batchRows)
        return writeRows(m_batchRows);
    return true;
}

bool BulkInsert::flush()
{
    return writeRows(m_pending.size());
}

} // namespace qpx::schema
