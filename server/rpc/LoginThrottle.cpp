/*
 * Turns failed logins into a growing wait, kept in one table where operators and addresses have
 * separate entries. The caller asks waitSecs() before checking a password, then reports the
 * outcome through failed() or succeeded(); nothing here sleeps. Those three take m_mutex for their
 * whole run, and the private helpers they call rely on it being held.
 */
#include "rpc/LoginThrottle.h"

namespace qpx::rpc {

namespace {
// Past this many counts the old ones are swept at each failure, so a flood of made-up codes
// cannot grow the table without bound.
constexpr int SweepAbove = 10000;

QString operatorKey(const QString &op)
{
    // Trimming and upper-casing make " ab1" and "AB1" share one count; the cut at 64 characters
    // bounds the key's size.
    return QStringLiteral("o:") + op.trimmed().toUpper().left(64);
}
QString addressKey(const QString &address)
{
    return QStringLiteral("a:") + address;
}
} // namespace

LoginThrottle::LoginThrottle() : m_now([] { return QDateTime::currentDateTimeUtc(); }) {}

void LoginThrottle::setClockForTesting(std::function<QDateTime()> now)
{
    QMutexLocker lock(&m_mutex);
    m_now = std::move(now);
}

QDateTime LoginThrottle::now() const
{
    // Takes no lock itself: the callers hold m_mutex, which is not recursive, so locking here
    // would deadlock.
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
    // With 3 free failures, the 3rd gives over = 0 and 1 s, the 5th 4 s, the 9th 64 s cut to 60.
    const int over = std::min(it->failures - freeFailures, 6); // 2^6 > MaxDelaySecs
    const qint64 delayMs = std::min<qint64>(1000LL << over, MaxDelaySecs * 1000);
    const qint64 leftMs = delayMs - it->last.msecsTo(now);
    // Rounds up, so 1 ms left still reports 1 and 0 means the wait is over.
    return leftMs > 0 ? (leftMs + 999) / 1000 : 0;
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

void LoginThrottle::forgetOld(const QDateTime &now)
{
    for (auto it = m_counts.begin(); it != m_counts.end();)
        it = it->last.secsTo(now) >= ForgetAfterSecs ? m_counts.erase(it) : std::next(it);
}

void LoginThrottle::failed(const QString &op, const QString &address)
{
    QMutexLocker lock(&m_mutex);
    const QDateTime t = now();
    if (m_counts.size() > SweepAbove)
        forgetOld(t);
    const auto count = [&](const QString &key) {
        Count &c = m_counts[key];
        // An expired entry may not have been swept yet, so it restarts from zero here.
        if (c.last.isValid() && c.last.secsTo(t) >= ForgetAfterSecs)
            c.failures = 0;
        ++c.failures;
        c.last = t;
    };
    count(operatorKey(op));
    if (!address.isEmpty())
        count(addressKey(address));
}

void LoginThrottle::succeeded(const QString &op, const QString &address)
{
    QMutexLocker lock(&m_mutex);
    m_counts.remove(operatorKey(op));
    if (!address.isEmpty())
        m_counts.remove(addressKey(address));
}

} // namespace qpx::rpc
