#pragma once
#include "audit/History.h"
#include "rpc/MethodRegistry.h"
#include "store/Sql.h"
#include <QHash>
#include <QStringList>
#include <QVector>

namespace qpx::methods {

// What a direct write changed, for the history: the rows it may touch are read before it and
// again after it, in its transaction, and compared field by field (a row that came is an
// inclusion, one that went a deletion). One SELECT each way however many rows: set-wide
// writes stay set-wide.
class RowHistory {
public:
    // select's first keyCount columns are the row's key, the company first; the others are
    // the fields followed (leave the last-change stamps out: they are not the change).
    RowHistory(rpc::CallContext &ctx, QString table, QString select, store::Binds binds, int keyCount);

    // Reads the rows again and appends what differs to the history, in the caller's
    // transaction. Throws store::StoreError.
    void record();
    // The differences found by reading again (record() without the writing).
    QVector<audit::HistoryEntry> changes();

private:
    struct Row {
        QString company{};
        QStringList values{};
    };
    QHash<QString, Row> read();

    rpc::CallContext &m_ctx;
    QString m_table{};
    QString m_select{};
    store::Binds m_binds{};
    int m_keyCount = 1;
    QStringList m_fields{};
    QStringList m_order{}; // keys as first read, so entries come in a stable order
    QHash<QString, Row> m_before{};
};

// Appends entries to the history with the call's operator and workstation.
void recordHistory(rpc::CallContext &ctx, const QVector<audit::HistoryEntry> &entries);

} // namespace qpx::methods

namespace qpx::methods {

// ":P_<prefix>0, :P_<prefix>1, …" for an IN list of values, their binds appended to binds.
QString boundList(const QString &prefix, const QStringList &values, store::Binds *binds);

// The binds of binds named in names (a statement is given only the parameters it has).
store::Binds bindsNamed(const store::Binds &binds, const QStringList &names);

} // namespace qpx::methods
