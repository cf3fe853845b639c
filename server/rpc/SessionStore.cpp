#include "rpc/SessionStore.h"
#include <QCryptographicHash>
#include <QRandomGenerator>

namespace qpx::rpc {

SessionStore::SessionStore(std::chrono::seconds idleLimit)
    : m_idle(idleLimit), m_now([] { return QDateTime::currentDateTimeUtc(); })
{
}

void SessionStore::setClockForTesting(std::function<QDateTime()> now) { m_now = std::move(now); }

QByteArray SessionStore::keyOf(const QString &token) const
{
    return QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Sha256);
}

QString SessionStore::open(const Session &session)
{
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray raw(reinterpret_cast<const char *>(words), sizeof words);
    const QString token = QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    QMutexLocker lock(&m_mutex);
    m_sessions.insert(keyOf(token), {session, m_now()});
    return token;
}

void SessionStore::dropExpired(const QDateTime &now)
{
    if (m_lastSweep.isValid() && m_lastSweep.secsTo(now) < 60)
        return;
    m_lastSweep = now;
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = it->lastUse.secsTo(now) > m_idle.count() ? m_sessions.erase(it) : std::next(it);
}

std::optional<Session> SessionStore::touch(const QString &token)
{
    if (token.isEmpty())
        return std::nullopt;
    const QByteArray key = keyOf(token);
    QMutexLocker lock(&m_mutex);
    const QDateTime now = m_now();
    dropExpired(now);
    auto it = m_sessions.find(key);
    if (it == m_sessions.end())
        return std::nullopt;
    if (it->lastUse.secsTo(now) > m_idle.count()) {
        m_sessions.erase(it);
        return std::nullopt;
    }
    it->lastUse = now;
    return it->session;
}

void SessionStore::close(const QString &token)
{
    QMutexLocker lock(&m_mutex);
    m_sessions.remove(keyOf(token));
}

int SessionStore::count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_sessions.size());
}

} // namespace qpx::rpc
