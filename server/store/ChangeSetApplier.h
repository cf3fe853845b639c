#pragma once
#include "audit/History.h"
#include "store/Dialect.h"
#include "wire/ChangeSet.h"
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

namespace qpx::store {

using wire::ChangeSet;
using wire::Field;
using wire::Fields;
using wire::FieldType;

// A column that records who included or last changed a row. Its value must be the session's
// operator: a value sent that differs is refused; when the client leaves it empty (or, on an
// update, unchanged) the server writes the operator itself.
struct AuditColumn {
    QString name;
    bool onInsert = true; // set when a row is included
    bool onUpdate = true; // set at every update (false: an inclusion column, never changed)
};

// A date column the server sets to the current time when it writes a row (the date a row was
// included or last changed): the client's clock is not to be trusted with it, so whatever the
// client sends for it is ignored.
struct StampColumn {
    QString name;
    bool onInsert = true;
    bool onUpdate = true;
};

// What a Set… method declares about the table its change set goes to.
struct TableRules {
    QString table{};         // upper case identifier, e.g. "BEMATIVO"
    QStringList keyFields{}; // identify a row; must be in the change set
    QVector<AuditColumn> audit{};
    QStringList writable{}; // when not empty: the only columns ever written
    QStringList readOnly{}; // never written (e.g. computed by the server elsewhere)

    // Runs for each change before it is applied, inside the transaction, e.g. to give an
    // inserted row its number. It may change newValues of fields present in the set. Return
    // false with a Portuguese message to refuse the whole set.
    std::function<bool(ChangeSet::Change &change, const ChangeSet &set, QString *error)> beforeChange{};

    QVector<StampColumn> stamps{}; // written with the server's time, like the audit columns
};

// Applies a change set to one table inside the caller's transaction, keyed by the table's
// key fields. Only fields that are columns of the table (and writable) are written; joined
// display fields in the set are ignored. An update must find its row (by the old key) still
// holding the old values of the fields it changes; a delete must find all present key and
// non-key columns still holding their old values. The first refused change stops the work
// with a message; the caller then lets its Transaction roll back, so nothing is half-stored.
// On PostgreSQL the rows to update or delete are locked first, all of them, in key order.
// Within a call of the register (audit::CallScope) each row's company is checked against the
// operator's rights before anything is written, and every change goes to the history in the
// same transaction.
class ChangeSetApplier {
public:
    static const QString ConflictMessage; // "O registro foi alterado por outro usuário. …"

    ChangeSetApplier(QSqlDatabase &db, Dialect dialect, QString operatorCode);

    // True when every change was applied. False with a Portuguese message otherwise.
    bool apply(const TableRules &tableRules, ChangeSet &set, QString *error);

    // After a failed apply(): the database gave the work up to break a deadlock or a
    // serialisation conflict; the caller may run the whole transaction again.
    bool transientFailure() const { return m_transient; }

    int inserted() const { return m_inserted; }
    int updated() const { return m_updated; }
    int deleted() const { return m_deleted; }

private:
    struct Plan;
    bool prepare(const TableRules &tableRules, const ChangeSet &set, Plan *plan, QString *error);
    bool lockRows(const Plan &plan, QString *error);
    bool applyInsert(const Plan &plan, const ChangeSet::Change &c, QString *error);
    bool applyUpdate(const Plan &plan, const ChangeSet::Change &c, QString *error);
    bool applyDelete(const Plan &plan, const ChangeSet::Change &c, QString *error);
    bool checkAudit(const Plan &plan, const ChangeSet::Change &c, QString *error) const;
    bool checkRights(const Plan &plan, QString *error);
    void noteHistory(const Plan &plan, const ChangeSet::Change &c);
    bool readCurrent(const Plan &plan, const ChangeSet::Change &c, QVariantList *current, bool *found, QString *error);
    QVariant bindValue(const Field &f, const QVariant &v) const;
    const Field &fieldOf(int setIndex) const { return m_set->fields[setIndex]; }

    QSqlDatabase &m_db;
    Dialect m_dialect;
    QString m_operator;
    const ChangeSet *m_set = nullptr; // the set being applied
    int m_inserted = 0, m_updated = 0, m_deleted = 0;
    bool m_transient = false;
    QVector<audit::HistoryEntry> m_history; // of the set being applied
};

} // namespace qpx::store
