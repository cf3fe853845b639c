/*
 * Turns two readings of one SELECT into history entries. The constructor takes the first reading,
 * so the object must exist before the write it follows. changes() reads again, compares the two by
 * key in the order of m_order, and keeps the second reading as the new baseline; record() passes
 * the result on to the audit. The two helpers at the end prepare bind names and bind lists for
 * statements.
 */
#include "methods/RowHistory.h"
#include <QSqlRecord>

namespace qpx::methods {

RowHistory::RowHistory(rpc::CallContext &ctx, QString table, QString select, store::Binds binds, int keyCount)
    : m_ctx(ctx), m_table(std::move(table)), m_select(std::move(select)), m_binds(std::move(binds)),
      m_keyCount(keyCount)
{
    // m_before is still empty during this first read(), so the key of each row found enters
    // m_order.
    m_before = read();
}

QHash<QString, RowHistory::Row> RowHistory::read()
{
    QSqlQuery q = store::exec(m_ctx.db(), m_select, m_binds);
    const QSqlRecord rec = q.record();
    if (m_fields.isEmpty())
        for (int i = 0; i < rec.count(); ++i)
            m_fields.append(rec.fieldName(i).toUpper()); // PostgreSQL answers them in lower case
    QHash<QString, Row> rows;
    while (q.next()) {
        Row row;
        QStringList key;
        for (int i = 0; i < rec.count(); ++i) {
            const QString text = audit::historyText(q.value(i));
            if (i < m_keyCount)
                key.append(text);
            else
                row.values.append(text);
        }
        row.company = key.value(0);
        const QString k = key.join(QLatin1Char('|'));
        // On a later reading, only keys missing from m_before are appended, so rows that came with
        // the write follow those known before it.
        if (!rows.contains(k) && !m_before.contains(k))
            m_order.append(k);
        rows.insert(k, std::move(row));
    }
    return rows;
}

QVector<audit::HistoryEntry> RowHistory::changes()
{
    const QHash<QString, Row> after = read();
    QVector<audit::HistoryEntry> out;
    for (const QString &key : std::as_const(m_order)) {
        const auto was = m_before.constFind(key);
        const auto is = after.constFind(key);
        const Row &row = was != m_before.cend() ? *was : *is;
        audit::HistoryEntry base{.table = m_table, .company = row.company, .key = key};
        if (was == m_before.cend() || is == after.cend()) {
            // m_order keeps the keys of earlier calls, so a row already reported as deleted is in
            // neither reading and has nothing more to tell.
            if (was == m_before.cend() && is == after.cend())
                continue;
            base.kind = was == m_before.cend() ? audit::Event::Inserted : audit::Event::Deleted;
            out.append(base);
            continue;
        }
        for (int i = 0; i < was->values.size(); ++i) {
            if (was->values[i] == is->values.value(i))
                continue;
            audit::HistoryEntry e = base;
            e.kind = audit::Event::Altered;
            // values leaves out the key columns, so value i belongs to column m_keyCount + i: with
            // a key of 2 columns, values[0] is the third column.
            e.field = m_fields.value(m_keyCount + i);
            e.oldValue = was->values[i];
            e.newValue = is->values.value(i);
            out.append(e);
        }
    }
    // A second call reports only what changed since this one.
    m_before = after;
    return out;
}

void RowHistory::record()
{
    recordHistory(m_ctx, changes());
}

void recordHistory(rpc::CallContext &ctx, const QVector<audit::HistoryEntry> &entries)
{
    audit::record(ctx.db(), ctx.dialect(), ctx.operatorCode(), ctx.clientAddress(), entries);
}

} // namespace qpx::methods

namespace qpx::methods {

// An empty list of values gives an empty text and adds no bind.
QString boundList(const QString &prefix, const QStringList &values, store::Binds *binds)
{
    QStringList names;
    names.reserve(values.size());
    for (int i = 0; i < values.size(); ++i) {
        names.append(QStringLiteral(":P_%1%2").arg(prefix).arg(i));
        binds->append({names.last(), values[i]});
    }
    return names.join(QStringLiteral(", "));
}

// Names are compared exactly, colon and case included, and the order of binds is kept.
store::Binds bindsNamed(const store::Binds &binds, const QStringList &names)
{
    store::Binds out;
    for (const auto &b : binds)
        if (names.contains(b.first))
            out.append(b);
    return out;
}

} // namespace qpx::methods
