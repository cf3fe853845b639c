#pragma once
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <functional>

namespace qpx::rpc {

// Slows password guessing, per operator code and per client address, in this process.
//
// Rule: an operator code may fail FreeFailuresPerOperator logins in a row, a client address
// FreeFailuresPerAddress, without delay. After that each further attempt must wait, from the
// last failure, 1 s, then 2 s, 4 s… doubling with every further failure up to MaxDelaySecs.
// An attempt made during the wait is refused without its password being checked. A
// successful login clears its operator's count only: its address keeps the failures of the
// other codes tried from it. A count is forgotten ForgetAfterSecs after its last failure.
// Unknown operator codes count like known ones. The counts are per server process (several
// processes each apply the rule on their own). Thread-safe.
//
// The check and the count are one step (begin): an attempt whose password is being checked
// holds a place in both counts until it is resolved, so attempts sent at the same instant
// are checked no more often than the rule allows. One that would need a place still held
// by another waits (a moment: one password check) for that one's outcome.
class LoginThrottle {
public:
    static constexpr int FreeFailuresPerOperator = 3;
    static constexpr int FreeFailuresPerAddress = 10;
    static constexpr qint64 MaxDelaySecs = 60;
    static constexpr qint64 ForgetAfterSecs = 15 * 60;

    // One login attempt. Resolve it with failed() or succeeded() once the password has been
    // checked; one ended unresolved (an error on the way) counts as neither.
    class Attempt {
    public:
        Attempt(Attempt &&other) noexcept;
        Attempt &operator=(Attempt &&) = delete;
        ~Attempt();
        // Seconds to wait before trying again; > 0: refused, its password must not be checked.
        qint64 waitSecs() const { return m_wait; }
        void failed();
        void succeeded();

    private:
        friend class LoginThrottle;
        Attempt(LoginThrottle *throttle, QString op, QString address, qint64 wait);
        LoginThrottle *m_throttle; // null once resolved (or when refused)
        QString m_op, m_address;
        qint64 m_wait;
    };

    LoginThrottle();

    // Admits or refuses a login for op from address. An empty address (a call not from the
    // network) counts only the operator.
    Attempt begin(const QString &op, const QString &address);

    // Seconds still to wait, from the failures counted so far; 0 when none is due.
    qint64 waitSecs(const QString &op, const QString &address) const;

    // The refusal for an attempt made during the wait.
    static QString waitMessage(qint64 secs);

    void setClockForTesting(std::function<QDateTime()> now);

private:
    struct Count {
        int failures = 0;
        int pending = 0; // attempts admitted and not yet resolved
        QDateTime last;
    };
    enum class Outcome { Failed, Succeeded, Abandoned };
    QDateTime now() const;
    qint64 waitFor(const QString &key, int freeFailures, const QDateTime &now) const;
    // > 0: seconds to wait; 0: a place is free; -1: every free place is held by attempts in flight.
    qint64 admission(const QString &key, int freeFailures, const QDateTime &now) const;
    void resolve(const QString &op, const QString &address, Outcome outcome);
    void forgetOld(const QDateTime &now);

    std::function<QDateTime()> m_now;
    mutable QMutex m_mutex;
    QWaitCondition m_resolved;
    QHash<QString, Count> m_counts; // "o:CODE" and "a:ADDRESS"
};

} // namespace qpx::rpc
