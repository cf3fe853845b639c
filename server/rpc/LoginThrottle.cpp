/*
 * Counts failed logins per operator code and per client address, and refuses or holds back further
 * attempts from those counts. begin() takes a place in the operator's count and, when an address
 * is given, in the address's, and hands out an Attempt. failed(), succeeded() or the Attempt's
 * destructor then gives the places back through resolve(), which wakes the callers waiting in
 * begin(). Counts and clock are guarded by m_mutex. An Attempt holds a plain pointer to its
 * throttle, so the throttle must outlive it.
 */
#include "rpc/LoginThrottle.h"
#include <QDeadlineTimer>

namespace qpx::rpc {

namespace {
// Past this many counts the old ones are swept at each failure, so a flood of made-up codes
// cannot grow the table without bound.
constexpr int SweepAbove = 10000;
// The longest an attempt waits with no attempt in flight resolved (each is one password check).
constexpr int HoldLimitMs = 10000;

// " ab1 " and "AB1" share one count, and the cut at 64 characters bounds the key's size. The
// prefix keeps a code apart from an address with the same text.
QString operatorKey(const QString &op)
{
    return QStringLiteral("o:") + op.trimmed().toUpper().left(64);
}
QString addressKey(const QString &address)
{
    return QStringLiteral("a:") + address;
}
} // namespace

LoginThrottle::Attempt::Attempt(LoginThrottle *throttle, QString op, QString address, qint64 wait)
    : m_throttle(throttle), m_op(std::move(op)), m_address(std::move(address)), m_wait(wait)
{}

// Nulling the source's pointer leaves one owner of the places, so the moved-from object's
// destructor does not release them too.
LoginThrottle::Attempt::Attempt(Attempt &&other) noexcept
    : m_throttle(std::exchange(other.m_throttle, nullptr)), m_op(std::move(other.m_op)),
      m_address(std::move(other.m_address)), m_wait(other.m_wait)
{}

LoginThrottle::Attempt::~Attempt()
{
    if (m_throttle)
        m_throttle->resolve(m_op, m_address, Outcome::Abandoned);
}

// The pointer is cleared before resolving, so a second call, or the destructor later, changes
// nothing.
void LoginThrottle::Attempt::failed()
{
    if (LoginThrottle *t = std::exchange(m_throttle, nullptr))
        t->resolve(m_op, m_address, Outcome::Failed);
}

void LoginThrottle::Attempt::succeeded()
{
    if (LoginThrottle *t = std::exchange(m_throttle, nullptr))
        t->resolve(m_op, m_address, Outcome::Succeeded);
}

LoginThrottle::LoginThrottle() : m_now([] { return QDateTime::currentDateTimeUtc(); }) {}

void LoginThrottle::setClockForTesting(std::function<QDateTime()> now)
{
    QMutexLocker lock(&m_mutex);
    m_now = std::move(now);
}

// Call with m_mutex held: setClockForTesting may replace m_now, and locking here again would
// deadlock.
QDateTime LoginThrottle::now() const
{
    return m_now();
}

QString LoginThrottle::waitMessage(qint64 secs)
{
    return QStringLiteral("Muitas tentativas de entrada sem sucesso. Aguarde %1 segundo(s) e tente novamente.")
        .arg(secs);
}

qint64 LoginThrottle::waitFor(const QString &key, int freeFailures, const QDateTime &now) const
{
    const auto it = m_counts.constFind(key);
    if (it == m_counts.constEnd() || it->failures < freeFailures)
        return 0;
    // With 3 free failures, the 3rd gives 1 s and the 5th 4 s; from the 9th on, 64 s is cut to 60
    // s.
    const int over = std::min(it->failures - freeFailures, 6); // 2^6 > MaxDelaySecs
    const qint64 delayMs = std::min<qint64>(1000LL << over, MaxDelaySecs * 1000);
    const qint64 leftMs = delayMs - it->last.msecsTo(now);
    // Rounds up, so that 2500 ms left is told as 3 s and a caller who waits that long is not
    // refused again for a fraction.
    return leftMs > 0 ? (leftMs + 999) / 1000 : 0;
}

qint64 LoginThrottle::admission(const QString &key, int freeFailures, const QDateTime &now) const
{
    const auto it = m_counts.constFind(key);
    if (it == m_counts.constEnd())
        return 0;
    const bool stale = it->last.isValid() && it->last.secsTo(now) >= ForgetAfterSecs;
    const int failures = stale ? 0 : it->failures;
    // Places in flight count as if they will fail: 1 failure and 2 pending use up an operator's 3,
    // so the next caller gets -1 and waits.
    if (failures + it->pending < freeFailures)
        return 0;
    if (failures >= freeFailures)
        if (const qint64 wait = waitFor(key, freeFailures, now); wait > 0)
            return wait;
    // Past the free failures one attempt at a time; within them, as many as are left.
    return it->pending > 0 ? -1 : 0;
}

qint64 LoginThrottle::waitSecs(const QString &op, const QString &address) const
{
    QMutexLocker lock(&m_mutex);
    const QDateTime t = now();
    qint64 wait = waitFor(operatorKey(op), FreeFailuresPerOperator, t);
    if (!address.isEmpty())
        wait = std::max(wait, waitFor(addressKey(address), FreeFailuresPerAddress, t));
    return wait;
}

LoginThrottle::Attempt LoginThrottle::begin(const QString &op, const QString &address)
{
    const QString opKey = operatorKey(op);
    const QString addrKey = address.isEmpty() ? QString() : addressKey(address);
    QMutexLocker lock(&m_mutex);
    for (;;) {
        // Read again on each pass, since a failure resolved during the wait may have started a
        // delay.
        const QDateTime t = now();
        const qint64 byOperator = admission(opKey, FreeFailuresPerOperator, t);
        const qint64 byAddress = addrKey.isEmpty() ? 0 : admission(addrKey, FreeFailuresPerAddress, t);
        // A delay on one key outranks a -1 on the other, so such a call is refused at once instead
        // of waiting for a place.
        const qint64 wait = std::max(byOperator, byAddress);
        if (wait > 0)
            return Attempt(nullptr, op, address, wait);
        if (byOperator == 0 && byAddress == 0) {
            if (m_counts.size() > SweepAbove)
                forgetOld(t);
            ++m_counts[opKey].pending;
            if (!addrKey.isEmpty())
                ++m_counts[addrKey].pending;
            return Attempt(this, op, address, 0);
        }
        // The limit runs from the last attempt resolved: behind a queue of valid logins that
        // are being checked one after another the wait goes on; behind a check that hangs it ends.
        if (!m_resolved.wait(&m_mutex, QDeadlineTimer(HoldLimitMs)))
            return Attempt(nullptr, op, address, 1);
    }
}

void LoginThrottle::resolve(const QString &op, const QString &address, Outcome outcome)
{
    QMutexLocker lock(&m_mutex);
    const QDateTime t = now();
    const auto settle = [&](const QString &key, bool clearsCount) {
        const auto it = m_counts.find(key);
        if (it == m_counts.end())
            return;
        Count &c = *it;
        c.pending = std::max(c.pending - 1, 0);
        if (outcome == Outcome::Failed) {
            if (c.last.isValid() && c.last.secsTo(t) >= ForgetAfterSecs)
                c.failures = 0;
            ++c.failures;
            c.last = t;
        } else if (clearsCount) {
            c.failures = 0;
        }
        // An entry with neither failures nor places says nothing, so it goes; c must not be used
        // after this.
        if (c.failures == 0 && c.pending == 0)
            m_counts.erase(it);
    };
    settle(operatorKey(op), outcome == Outcome::Succeeded);
    if (!address.isEmpty())
        settle(addressKey(address), false);
    // Waiters may be held by different keys, so all wake and each tests its own again.
    m_resolved.wakeAll();
}

void LoginThrottle::forgetOld(const QDateTime &now)
{
    for (auto it = m_counts.begin(); it != m_counts.end();)
        it = it->pending == 0 && it->last.secsTo(now) >= ForgetAfterSecs ? m_counts.erase(it) : std::next(it);
}

} // namespace qpx::rpc
