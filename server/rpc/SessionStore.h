#pragma once
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace qpx::rpc {

struct Session {
    QString operatorCode;   // CDOPERADOR
    QString operatorName;   // NMOPERADOR
};

// Logged-in sessions, in memory: a server restart logs everybody out. Tokens are 256 random
// bits (base64url); a session ends at Logout or after idleLimit without a call. Thread-safe.
// Tokens are kept only as their SHA-256, so a memory dump does not hand them out as they are.
class SessionStore {
public:
    explicit SessionStore(std::chrono::seconds idleLimit = std::chrono::hours(8));

    QString open(const Session &session);                  // the new token
    std::optional<Session> touch(const QString &token);    // nullopt when unknown or expired
    void close(const QString &token);
    int count() const;

    // For tests: moves the clock used for expiry.
    void setClockForTesting(std::function<QDateTime()> now);

private:
    struct Entry { Session session; QDateTime lastUse; };
    QByteArray keyOf(const QString &token) const;
    void dropExpired(const QDateTime &now);   // with m_mutex held

    std::chrono::seconds m_idle;
    std::function<QDateTime()> m_now;
    mutable QMutex m_mutex;
    QHash<QByteArray, Entry> m_sessions;
    QDateTime m_lastSweep;
};

} // namespace qpx::rpc
