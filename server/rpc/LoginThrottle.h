#pragma once
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>
#include <functional>

namespace qpx::rpc {

// Slows password guessing, per operator code and per client address, in this process.
//
// Rule: an operator code may fail FreeFailuresPerOperator logins in a row, a client address
// FreeFailuresPerAddress, without delay. After that each further attempt must wait, from the
// last failure, 1 s, then 2 s, 4 s… doubling with every further failure up to MaxDelaySecs.
// An attempt made during the wait is refused without its password being checked. A
// successful login clears its operator's and its address's count; a count is forgotten
// ForgetAfterSecs after its last failure. Unknown operator codes count like known ones.
// The counts are per server process (several processes each apply the rule on their own).
// Thread-safe.
class LoginThrottle {
public:
    static constexpr int FreeFailuresPerOperator = 3;
    static constexpr int FreeFailuresPerAddress = 10;
    static constexpr qint64 MaxDelaySecs = 60;
    static constexpr qint64 ForgetAfterSecs = 15 * 60;

    LoginThrottle();

    // Seconds still to wait before a login for op from address may be checked; 0 when it
    // may go ahead. An empty address (a call not from the network) counts only the operator.
    qint64 waitSecs(const QString &op, const QString &address) const;
    void failed(const QString &op, const QString &address);
    void succeeded(const QString &op, const QString &address);

    // The refusal for an attempt made during the wait.
    static QString waitMessage(qint64 secs);

    void setClockForTesting(std::function<QDateTime()> now);

private:
    struct Count {
        int failures = 0;
        QDateTime last;
    };
    QDateTime now() const;
    qint64 waitFor(const QString &key, int freeFailures, const QDateTime &now) const;
    void forgetOld(const QDateTime &now);

    std::function<QDateTime()> m_now;
    mutable QMutex m_mutex;
    QHash<QString, Count> m_counts; // "o:CODE" and "a:ADDRESS"
};

} // namespace qpx::rpc
