#pragma once
#include "rpc/LoginThrottle.h"
#include "store/Dialect.h"
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QSqlDatabase>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

namespace qpx::rpc {

struct Session {
    QString operatorCode; // CDOPERADOR
    QString operatorName; // NMOPERADOR
};

// Logged-in sessions, kept in table SESSAO so that every server process on the database sees
// the same sessions (a token from one process works on another; a logout anywhere ends it
// everywhere). Tokens are 256 random bits (base64url); the table holds only their SHA-256 in
// hex, so a copy of the database does not hand them out.
//
// A session also ends, at once and for every process, when its operator's password is
// changed (endSessionsOf deletes the rows) or the operator is set inactive (OPERADOR.IDOPERATIVO
// 'I': the row no longer answers). With recheckEvery 0, the default, every call reads its row;
// a larger value lets a process answer from its cache for that long, and a logout, password
// change or deactivation elsewhere is then seen within recheckEvery. A call costs no database
// write. A session ends at Logout or after idleLimit without a call: DTEXPIRACAO
// slides, written back only when less than idleLimit remains, and then set to idleLimit and a
// half ahead. A session thus ends between idleLimit and 1.5 × idleLimit after its last call,
// never earlier, with at most one write per session every idleLimit / 2.
//
// Every method takes the calling thread's own connection (store::threadConnection) and its
// dialect. Thread-safe, and a call's check shares no lock with other calls: each thread keeps a
// cache of its own (answering alone only when recheckEvery > 0; otherwise it names the sessions
// whose row touchDeferred may leave to the call's statement), and a logout in this process
// makes every thread's cache read the database again. When the expiry is due to slide, one call of the
// process writes it while the others go on, and a row another process slid meanwhile is left
// as it is.
// open() and close() throw MethodError when the database fails; touch() too (the caller
// answers that error, not a refusal).
class SessionStore {
public:
    explicit SessionStore(std::chrono::seconds idleLimit = std::chrono::hours(8),
                          std::chrono::seconds recheckEvery = std::chrono::seconds(0));
    ~SessionStore();
    SessionStore(const SessionStore &) = delete;
    SessionStore &operator=(const SessionStore &) = delete;

    // Stores a new session for an operator of OPERADOR and answers its token. Now and then
    // also deletes the rows of expired sessions.
    QString open(QSqlDatabase &db, store::Dialect dialect, const Session &session);
    // The session of token, nullopt when unknown, logged out or expired.
    std::optional<Session> touch(QSqlDatabase &db, store::Dialect dialect, const QString &token);
    // The same, but for a session this thread has confirmed before and whose expiry is not due
    // to slide, the reading of its row is left to the call's next statement (store::deferCheck:
    // on PostgreSQL both go in one round trip), and the session is answered as last confirmed.
    // The call must then end with store::runPendingCheck; a store::CheckRefused on the way
    // means the row no longer confirms it: the caller asks touch() and starts the call again.
    std::optional<Session> touchDeferred(QSqlDatabase &db, store::Dialect dialect, const QString &token);
    // Ends the session of token (no-op when unknown).
    void close(QSqlDatabase &db, store::Dialect dialect, const QString &token);
    // Ends every session of an operator, inside the caller's transaction when there is one
    // (the password change that calls for it). Throws the store's error when the database fails.
    static void endSessionsOf(QSqlDatabase &db, const QString &operatorCode);

    // Failed-login counts of this process.
    LoginThrottle &loginThrottle() { return m_throttle; }

    // The SHA-256 hex form of a token, as it is stored in SESSAO.HASHTOKEN.
    static QString hashOf(const QString &token);

    // For tests: the clock used for expiry and cache age (UTC).
    void setClockForTesting(std::function<QDateTime()> now);

private:
    struct Entry {
        Session session;
        QDateTime expires;   // DTEXPIRACAO as last read or written
        QDateTime checkedAt; // when the database last confirmed the row
        quint64 closes = 0;  // m_closes when it was confirmed
    };
    using Cache = QHash<QString, Entry>; // by HASHTOKEN
    static QHash<quint64, Cache> &threadCaches();
    Cache &threadCache() const;
    void remember(const QString &key, Entry entry);
    QDateTime now() const;
    std::optional<Session> fromCache(const QString &key, const QDateTime &now);
    std::optional<Session> fromDatabase(QSqlDatabase &db, store::Dialect dialect, const QString &key,
                                        const QDateTime &now);
    bool slideExpiry(QSqlDatabase &db, store::Dialect dialect, const QString &key, const QDateTime &now,
                     QDateTime *expires);
    void sweepExpired(QSqlDatabase &db, store::Dialect dialect, const QDateTime &now);

    std::chrono::seconds m_idle;
    std::chrono::seconds m_recheck;
    const quint64 m_id; // names this store's caches in the threads
    std::function<QDateTime()> m_now;
    std::atomic<bool> m_testClock{false};
    std::atomic<quint64> m_closes{0}; // sessions ended by this process: older cache entries are stale
    mutable QMutex m_mutex;           // the test clock, the sweep stamp, the slides under way
    // Expiries this process slid (invalid while a call writes it): a call that read the row
    // before the write does not write again.
    QHash<QString, QDateTime> m_slides;
    QDateTime m_lastSweep;
    LoginThrottle m_throttle;
};

} // namespace qpx::rpc
