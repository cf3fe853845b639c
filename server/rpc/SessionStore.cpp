#include "rpc/SessionStore.h"
#include "rpc/MethodRegistry.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "wire/DateText.h"
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QScopeGuard>

namespace qpx::rpc {

namespace {

// Expired rows are deleted at a login at most this often, by whichever process sees it first.
constexpr qint64 SweepEverySecs = 600;

// A thread's caches have at most this many sessions; beyond, they are dropped and read anew.
constexpr qsizetype CacheLimit = 4096;

// Dates in SESSAO are UTC wall-clock, so processes in different time zones agree. Read at every
// call: parsed by hand, not through a format.
QDateTime utcOf(const QVariant &stored)
{
    qint64 ms = 0;
    const QByteArray text = wire::wireDateText(stored).toLatin1();
    if (!wire::parseWireDateMsecs(std::string_view(text.constData(), size_t(text.size())), &ms))
        return {};
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

std::atomic<quint64> g_storeIds{0};

// A session's row and its operator's: read at every call.
const QString &sessionSql()
{
    static const QString sql = QStringLiteral("SELECT S.CDOPERADOR, O.NMOPERADOR, S.DTEXPIRACAO, O.IDOPERATIVO "
                                              "FROM SESSAO S JOIN OPERADOR O ON O.CDOPERADOR = S.CDOPERADOR "
                                              "WHERE S.HASHTOKEN = :P_HASHTOKEN");
    return sql;
}

QVariant bindUtc(const QDateTime &when, store::Dialect dialect)
{
    return store::dateBind(when.toUTC(), dialect);
}

QString newToken()
{
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray raw(reinterpret_cast<const char *>(words), sizeof words);
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

// Each thread's session caches, one per store, by the store's id (never reused).
QHash<quint64, SessionStore::Cache> &SessionStore::threadCaches()
{
    thread_local QHash<quint64, SessionStore::Cache> caches;
    return caches;
}

SessionStore::SessionStore(std::chrono::seconds idleLimit, std::chrono::seconds recheckEvery)
    : m_idle(idleLimit), m_recheck(recheckEvery), m_id(++g_storeIds)
{}

SessionStore::~SessionStore()
{
    threadCaches().remove(m_id); // other threads' caches of it are dropped with their thread
}

SessionStore::Cache &SessionStore::threadCache() const
{
    return threadCaches()[m_id];
}

void SessionStore::remember(const QString &key, Entry entry)
{
    Cache &cache = threadCache();
    if (cache.size() >= CacheLimit)
        cache.clear();
    entry.closes = m_closes.load(std::memory_order_acquire);
    cache.insert(key, std::move(entry));
}

void SessionStore::setClockForTesting(std::function<QDateTime()> now)
{
    QMutexLocker lock(&m_mutex);
    m_now = std::move(now);
    m_testClock = bool(m_now);
}

QDateTime SessionStore::now() const
{
    QDateTime t;
    if (m_testClock) {
        QMutexLocker lock(&m_mutex);
        t = m_now().toUTC();
    } else {
        t = QDateTime::currentDateTimeUtc();
    }
    // Whole seconds: the stored dates have no fraction, and comparisons must match them.
    return QDateTime::fromMSecsSinceEpoch(t.toMSecsSinceEpoch() / 1000 * 1000, Qt::UTC);
}

QString SessionStore::hashOf(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString SessionStore::open(QSqlDatabase &db, store::Dialect dialect, const Session &session)
{
    const QDateTime t = now();
    const QString token = newToken();
    const QString key = hashOf(token);
    const QDateTime expires = t.addSecs(m_idle.count() + m_idle.count() / 2);
    // A writer from its first statement: on SQLite a read turned write later fails at once
    // when another login committed meanwhile, whatever the busy timeout.
    store::Transaction tx(db, dialect);
    if (!tx.isActive())
        throw MethodError(tx.failureMessage(QStringLiteral("O banco de dados está ocupado. Tente novamente.")));
    sweepExpired(db, dialect, t);
    store::exec(db,
                QStringLiteral("INSERT INTO SESSAO (HASHTOKEN, CDOPERADOR, DTCRIACAO, DTEXPIRACAO) "
                               "VALUES (:P_HASHTOKEN, :P_CDOPERADOR, :P_DTCRIACAO, :P_DTEXPIRACAO)"),
                {{QStringLiteral(":P_HASHTOKEN"), key},
                 {QStringLiteral(":P_CDOPERADOR"), session.operatorCode},
                 {QStringLiteral(":P_DTCRIACAO"), bindUtc(t, dialect)},
                 {QStringLiteral(":P_DTEXPIRACAO"), bindUtc(expires, dialect)}});
    if (!tx.commit())
        throw MethodError(tx.failureMessage(QStringLiteral("O banco de dados está ocupado. Tente novamente.")));
    remember(key, {session, expires, t});
    return token;
}

std::optional<Session> SessionStore::touch(QSqlDatabase &db, store::Dialect dialect, const QString &token)
{
    if (token.isEmpty())
        return std::nullopt;
    const QString key = hashOf(token);
    const QDateTime t = now();
    if (auto s = fromCache(key, t))
        return s;
    return fromDatabase(db, dialect, key, t);
}

std::optional<Session> SessionStore::touchDeferred(QSqlDatabase &db, store::Dialect dialect, const QString &token)
{
    if (token.isEmpty())
        return std::nullopt;
    const QString key = hashOf(token);
    const QDateTime t = now();
    if (auto s = fromCache(key, t))
        return s;
    const Cache &cache = threadCache();
    const auto it = cache.constFind(key);
    // Only a session already confirmed here: a token nobody has seen makes the database do no
    // work before its row is read.
    if (it == cache.constEnd() || t.secsTo(it->expires) < m_idle.count())
        return fromDatabase(db, dialect, key, t);
    const Session session = it->session;
    store::deferCheck(
        db, {sessionSql(), {{QStringLiteral(":P_HASHTOKEN"), key}}, [this, key, session, t](const QVariantList *row) {
                 // The row as fromDatabase reads it; anything but a plain yes goes
                 // back to it (an end, a slide due).
                 if (!row || row->size() < 4 || row->at(0).toString().trimmed() != session.operatorCode ||
                     row->at(3).toString().trimmed() == QLatin1String("I"))
                     return false;
                 const QDateTime expires = utcOf(row->at(2));
                 if (!expires.isValid() || t.secsTo(expires) < m_idle.count())
                     return false;
                 Cache &c = threadCache();
                 const auto e = c.find(key);
                 if (e != c.end()) {
                     e->expires = expires;
                     e->checkedAt = t;
                 }
                 return true;
             }});
    return session;
}

// A fresh cache entry that is neither expired nor due for a write-back answers the call alone.
std::optional<Session> SessionStore::fromCache(const QString &key, const QDateTime &now)
{
    if (m_recheck.count() <= 0)
        return std::nullopt;
    const Cache &cache = threadCache();
    const auto it = cache.constFind(key);
    if (it == cache.constEnd() || it->closes != m_closes.load(std::memory_order_acquire) ||
        it->checkedAt.secsTo(now) >= m_recheck.count() || now.secsTo(it->expires) < m_idle.count())
        return std::nullopt;
    return it->session;
}

std::optional<Session> SessionStore::fromDatabase(QSqlDatabase &db, store::Dialect dialect, const QString &key,
                                                  const QDateTime &now)
{
    QSqlQuery q = store::exec(db, sessionSql(), {{QStringLiteral(":P_HASHTOKEN"), key}});
    const bool found = q.next();
    const Session session =
        found ? Session{q.value(0).toString().trimmed(), q.value(1).toString().trimmed()} : Session{};
    QDateTime expires = found ? utcOf(q.value(2)) : QDateTime();
    // An operator set inactive loses the sessions it had.
    const bool inactive = found && q.value(3).toString().trimmed() == QLatin1String("I");
    q.finish();
    const auto forget = [&] {
        threadCache().remove(key);
        return std::nullopt;
    };
    if (!found)
        return forget();
    if (!expires.isValid() || expires <= now || inactive) {
        store::exec(db, QStringLiteral("DELETE FROM SESSAO WHERE HASHTOKEN = :P_HASHTOKEN"),
                    {{QStringLiteral(":P_HASHTOKEN"), key}});
        return forget();
    }
    if (now.secsTo(expires) < m_idle.count() && !slideExpiry(db, dialect, key, now, &expires))
        return forget(); // deleted meanwhile by a logout elsewhere
    remember(key, {session, expires, now});
    return session;
}

// Moves DTEXPIRACAO to idle and a half from now; false when the row is gone. Calls of this
// process that find a slide under way leave it to that one; a row slid meanwhile by another
// process is not written again.
bool SessionStore::slideExpiry(QSqlDatabase &db, store::Dialect dialect, const QString &key, const QDateTime &now,
                               QDateTime *expires)
{
    const QDateTime next = now.addSecs(m_idle.count() + m_idle.count() / 2);
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_slides.constFind(key);
        if (it != m_slides.constEnd()) {
            if (!it->isValid())
                return true; // under way; valid for the idle limit at least
            if (now.secsTo(*it) >= m_idle.count()) {
                *expires = *it;
                return true;
            }
        }
        if (m_slides.size() >= CacheLimit)
            m_slides.clear();
        m_slides.insert(key, QDateTime());
    }
    bool written = false;
    const auto record = qScopeGuard([&] {
        QMutexLocker lock(&m_mutex);
        if (written)
            m_slides.insert(key, next);
        else
            m_slides.remove(key);
    });
    QSqlQuery q =
        store::exec(db,
                    QStringLiteral("UPDATE SESSAO SET DTEXPIRACAO = :P_DTEXPIRACAO WHERE HASHTOKEN = :P_HASHTOKEN"
                                   " AND DTEXPIRACAO < :P_LIMITE"),
                    {{QStringLiteral(":P_DTEXPIRACAO"), bindUtc(next, dialect)},
                     {QStringLiteral(":P_HASHTOKEN"), key},
                     {QStringLiteral(":P_LIMITE"), bindUtc(now.addSecs(m_idle.count()), dialect)}});
    if (q.numRowsAffected() >= 1) {
        *expires = next;
        written = true;
        return true;
    }
    q.finish();
    // Slid by another process, or ended.
    const QDateTime stored =
        utcOf(store::selectValue(db, QStringLiteral("SELECT DTEXPIRACAO FROM SESSAO WHERE HASHTOKEN = :P_HASHTOKEN"),
                                 {{QStringLiteral(":P_HASHTOKEN"), key}}));
    if (!stored.isValid() || stored <= now)
        return false;
    *expires = stored;
    return true;
}

void SessionStore::close(QSqlDatabase &db, store::Dialect dialect, const QString &token)
{
    Q_UNUSED(dialect);
    if (token.isEmpty())
        return;
    const QString key = hashOf(token);
    threadCache().remove(key);
    store::exec(db, QStringLiteral("DELETE FROM SESSAO WHERE HASHTOKEN = :P_HASHTOKEN"),
                {{QStringLiteral(":P_HASHTOKEN"), key}});
    m_closes.fetch_add(1, std::memory_order_acq_rel); // the other threads' caches read it anew
}

void SessionStore::endSessionsOf(QSqlDatabase &db, const QString &operatorCode)
{
    // A process that trusts its cache (recheckEvery > 0) sees this within recheckEvery.
    store::exec(db, QStringLiteral("DELETE FROM SESSAO WHERE CDOPERADOR = :P_CDOPERADOR"),
                {{QStringLiteral(":P_CDOPERADOR"), operatorCode}});
}

void SessionStore::sweepExpired(QSqlDatabase &db, store::Dialect dialect, const QDateTime &now)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_lastSweep.isValid() && m_lastSweep.secsTo(now) < SweepEverySecs)
            return;
        m_lastSweep = now;
    }
    Cache &cache = threadCache();
    for (auto it = cache.begin(); it != cache.end();)
        it = it->expires <= now ? cache.erase(it) : std::next(it);
    store::exec(db, QStringLiteral("DELETE FROM SESSAO WHERE DTEXPIRACAO <= :P_AGORA"),
                {{QStringLiteral(":P_AGORA"), bindUtc(now, dialect)}});
}

} // namespace qpx::rpc
