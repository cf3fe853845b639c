#include "rpc/SessionStore.h"
#include "rpc/MethodRegistry.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "wire/DateText.h"
#include <QCryptographicHash>
#include <QRandomGenerator>

namespace qpx::rpc {

namespace {

// Expired rows are deleted at a login at most this often, by whichever process sees it first.
constexpr qint64 SweepEverySecs = 600;

// Dates in SESSAO are UTC wall-clock, so processes in different time zones agree.
QDateTime utcOf(const QVariant &stored)
{
    const QDateTime d = QDateTime::fromString(wire::wireDateText(stored), QLatin1String(wire::WireDateFormat));
    return d.isValid() ? QDateTime(d.date(), d.time(), Qt::UTC) : QDateTime();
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

SessionStore::SessionStore(std::chrono::seconds idleLimit, std::chrono::seconds recheckEvery)
    : m_idle(idleLimit), m_recheck(recheckEvery), m_now([] { return QDateTime::currentDateTimeUtc(); })
{}

void SessionStore::setClockForTesting(std::function<QDateTime()> now)
{
    QMutexLocker lock(&m_mutex);
    m_now = std::move(now);
}

QDateTime SessionStore::now() const
{
    QMutexLocker lock(&m_mutex);
    // Whole seconds: the stored dates have no fraction, and comparisons must match them.
    const QDateTime t = m_now().toUTC();
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()), Qt::UTC);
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
        throw MethodError(QStringLiteral("O banco de dados está ocupado. Tente novamente."));
    sweepExpired(db, dialect, t);
    store::exec(db,
                QStringLiteral("INSERT INTO SESSAO (HASHTOKEN, CDOPERADOR, DTCRIACAO, DTEXPIRACAO) "
                               "VALUES (:P_HASHTOKEN, :P_CDOPERADOR, :P_DTCRIACAO, :P_DTEXPIRACAO)"),
                {{QStringLiteral(":P_HASHTOKEN"), key},
                 {QStringLiteral(":P_CDOPERADOR"), session.operatorCode},
                 {QStringLiteral(":P_DTCRIACAO"), bindUtc(t, dialect)},
                 {QStringLiteral(":P_DTEXPIRACAO"), bindUtc(expires, dialect)}});
    if (!tx.commit())
        throw MethodError(QStringLiteral("O banco de dados está ocupado. Tente novamente."));
    QMutexLocker lock(&m_mutex);
    m_cache.insert(key, {session, expires, t});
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

// A fresh cache entry that is neither expired nor due for a write-back answers the call alone.
std::optional<Session> SessionStore::fromCache(const QString &key, const QDateTime &now)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_cache.constFind(key);
    if (it == m_cache.constEnd() || it->checkedAt.secsTo(now) >= m_recheck.count() ||
        now.secsTo(it->expires) < m_idle.count())
        return std::nullopt;
    return it->session;
}

std::optional<Session> SessionStore::fromDatabase(QSqlDatabase &db, store::Dialect dialect, const QString &key,
                                                  const QDateTime &now)
{
    QSqlQuery q = store::exec(db,
                              QStringLiteral("SELECT S.CDOPERADOR, O.NMOPERADOR, S.DTEXPIRACAO, O.IDOPERATIVO "
                                             "FROM SESSAO S JOIN OPERADOR O ON O.CDOPERADOR = S.CDOPERADOR "
                                             "WHERE S.HASHTOKEN = :P_HASHTOKEN"),
                              {{QStringLiteral(":P_HASHTOKEN"), key}});
    const bool found = q.next();
    const Session session =
        found ? Session{q.value(0).toString().trimmed(), q.value(1).toString().trimmed()} : Session{};
    QDateTime expires = found ? utcOf(q.value(2)) : QDateTime();
    // An operator set inactive loses the sessions it had.
    const bool inactive = found && q.value(3).toString().trimmed() == QLatin1String("I");
    q.finish();
    const auto forget = [&] {
        QMutexLocker lock(&m_mutex);
        m_cache.remove(key);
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
    QMutexLocker lock(&m_mutex);
    m_cache.insert(key, {session, expires, now});
    return session;
}

// Moves DTEXPIRACAO to idle and a half from now; false when the row is gone.
bool SessionStore::slideExpiry(QSqlDatabase &db, store::Dialect dialect, const QString &key, const QDateTime &now,
                               QDateTime *expires)
{
    const QDateTime next = now.addSecs(m_idle.count() + m_idle.count() / 2);
    QSqlQuery q = store::exec(
        db, QStringLiteral("UPDATE SESSAO SET DTEXPIRACAO = :P_DTEXPIRACAO WHERE HASHTOKEN = :P_HASHTOKEN"),
        {{QStringLiteral(":P_DTEXPIRACAO"), bindUtc(next, dialect)}, {QStringLiteral(":P_HASHTOKEN"), key}});
    if (q.numRowsAffected() < 1)
        return false;
    *expires = next;
    return true;
}

void SessionStore::close(QSqlDatabase &db, store::Dialect dialect, const QString &token)
{
    Q_UNUSED(dialect);
    if (token.isEmpty())
        return;
    const QString key = hashOf(token);
    {
        QMutexLocker lock(&m_mutex);
        m_cache.remove(key);
    }
    store::exec(db, QStringLiteral("DELETE FROM SESSAO WHERE HASHTOKEN = :P_HASHTOKEN"),
                {{QStringLiteral(":P_HASHTOKEN"), key}});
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
        for (auto it = m_cache.begin(); it != m_cache.end();)
            it = it->expires <= now ? m_cache.erase(it) : std::next(it);
    }
    store::exec(db, QStringLiteral("DELETE FROM SESSAO WHERE DTEXPIRACAO <= :P_AGORA"),
                {{QStringLiteral(":P_AGORA"), bindUtc(now, dialect)}});
}

} // namespace qpx::rpc
