#pragma once
#include "store/Dialect.h"
#include <QSqlDatabase>
#include <QString>
#include <QVector>

namespace qpx::audit {

// The kinds of event of HISTALTERACAO.IDEVENTO.
namespace Event {
constexpr char Inserted = 'I', Altered = 'A', Deleted = 'E', Closed = 'F', Reopened = 'R', TaxFile = 'T',
               RightsChanged = 'D', OperatorChanged = 'O', LoginRefused = 'L';
}

struct HistoryEntry {
    char kind = Event::Altered;
    QString table{};
    QString company{};
    QString key{};   // the row's key values, '|' between them
    QString field{}; // the column, for an alteration
    QString oldValue{};
    QString newValue{};
};

// Who is calling on this thread and from where: the dispatcher opens one for each call of a
// method of the register, and the change-set engine checks rights and records history only
// inside one (outside, e.g. a test's own tables, it does neither).
class CallScope {
public:
    CallScope(QString operatorCode, QString address);
    ~CallScope();
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;

    // The innermost scope of this thread; nullptr outside any.
    static const CallScope *current();
    const QString &operatorCode() const { return m_operator; }
    const QString &address() const { return m_address; }

private:
    QString m_operator{};
    QString m_address{};
    const CallScope *m_outer = nullptr;
};

// Appends the entries, chained after the last row, in the caller's write transaction (the
// chain's head row is locked until it ends). Throws store::StoreError on failure.
void record(QSqlDatabase &db, store::Dialect dialect, const QString &operatorCode, const QString &address,
            const QVector<HistoryEntry> &entries);
// The same, in a transaction of its own (an event that changes nothing else: a refused login).
bool recordAlone(QSqlDatabase &db, store::Dialect dialect, const QString &operatorCode, const QString &address,
                 const QVector<HistoryEntry> &entries, QString *error);

struct ChainCheck {
    bool intact = false;
    qint64 rows = 0;
    qint64 firstBroken = 0; // the number of the first row that does not follow; 0 when intact
    QString why{};          // Portuguese
};
// Reads every row in order and recomputes the chain.
ChainCheck verifyChain(QSqlDatabase &db, store::Dialect dialect);

// A value as the history keeps it: text as it is, numbers without exponent, dates ISO.
QString historyText(const QVariant &value);

} // namespace qpx::audit
