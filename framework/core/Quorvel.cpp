/*
 * Holds the session values and one named, read-only SQL connection in a single function-local
 * static. OpenDatabase first closes what was open, then picks the SQLite or PostgreSQL driver from
 * the DSN and sets the dialect only once the connection has proved usable. DBPict reads edit masks
 * through that connection, or through the host's picture source when none is open, and keeps each
 * answer. Kept masks are dropped by a cache listener, by closing the database or by changing the
 * source.
 */
#include "qvl/core/Quorvel.h"
#include "core/LocalCache.h"
#include "qvl/data/DataSet.h"
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

namespace qvl {

namespace {
struct Session {
    QString host, op, token;
    int port = 0;
    DbDialect dialect = DbDialect::None;
    QHash<int, QString> pictures;
    // Id of the PARAMPICT listener; 0 means not registered yet, since LocalCache numbers its
    // listeners from 1.
    int cacheListener = 0;
};
Session &session()
{
    static Session s;
    return s;
}
const QString kConnection = QStringLiteral("qvl_readonly");

struct PgParams {
    QString host, db, user, password, options;
    // -1 means the DSN named no port, and the driver then uses its own default.
    int port = -1;
};

// Sorts one key into the fields that QSqlDatabase has setters for; other keys go to rest as
// "key=value" and end up in the connect options. A repeated key overwrites the earlier value.
void takePgKey(PgParams &p, const QString &key, const QString &value, QStringList &rest)
{
    if (key == QLatin1String("host") || key == QLatin1String("hostaddr"))
        p.host = value;
    else if (key == QLatin1String("port"))
        p.port = value.toInt();
    else if (key == QLatin1String("dbname"))
        p.db = value;
    else if (key == QLatin1String("user"))
        p.user = value;
    else if (key == QLatin1String("password"))
        p.password = value;
    else
        rest << key + QLatin1Char('=') + value;
}

// "key=value key='quoted value'" or a postgresql:// URI.
PgParams parsePg(const QString &dsn)
{
    PgParams p;
    QStringList rest;
    if (dsn.startsWith(QLatin1String("postgresql://")) || dsn.startsWith(QLatin1String("postgres://"))) {
        const QUrl url(dsn);
        p.host = url.host();
        p.port = url.port(-1);
        p.user = url.userName();
        p.password = url.password();
        // The URI path is "/db", so the leading slash is cut off.
        p.db = url.path().mid(1);
        // Query parameters come after the URI's own parts, so "?host=" or "?port=" overrides what
        // stood before the path.
        for (const auto &[k, v] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
            takePgKey(p, k, v, rest);
    } else {
        int i = 0;
        const int n = int(dsn.size());
        while (i < n) {
            while (i < n && dsn[i].isSpace())
                ++i;
            const int eq = int(dsn.indexOf(QLatin1Char('='), i));
            // Text without a further "=" ends the parse, which also covers trailing blanks.
            if (eq < 0)
                break;
            const QString key = dsn.mid(i, eq - i).trimmed();
            i = eq + 1;
            QString value;
            if (i < n && dsn[i] == QLatin1Char('\'')) {
                // A backslash takes the next character literally, so 'a\'b' yields a'b instead of
                // ending at the inner quote.
                for (++i; i < n && dsn[i] != QLatin1Char('\''); ++i) {
                    if (dsn[i] == QLatin1Char('\\') && i + 1 < n)
                        ++i;
                    value += dsn[i];
                }
                // Steps over the closing quote, so that the next key does not begin with it.
                ++i;
            } else {
                while (i < n && !dsn[i].isSpace())
                    value += dsn[i++];
            }
            takePgKey(p, key, value, rest);
        }
    }
    // Without a limit, an unreachable server could block the UI thread for long; a timeout given
    // in the DSN is kept.
    if (!rest.join(QLatin1Char(' ')).contains(QLatin1String("connect_timeout")))
        rest << QStringLiteral("connect_timeout=5");
    // Qt expects connect options separated by semicolons, not by the blanks of a connection
    // string.
    p.options = rest.join(QLatin1Char(';'));
    return p;
}

// Undoes a half-made connection, then throws. Callers must have let go of their QSqlDatabase and
// QSqlQuery objects first, because Qt cannot cleanly remove a connection still in use.
[[noreturn]] void failOpen(const QString &detail)
{
    QSqlDatabase::database(kConnection, false).close();
    QSqlDatabase::removeDatabase(kConnection);
    session().dialect = DbDialect::None;
    throw EDatabaseError(QStringLiteral("Não foi possível abrir o banco de dados para consulta: %1").arg(detail));
}

void listenToCache()
{
    if (session().cacheListener)
        return;
    // Registered once and kept across reopenings, so repeated OpenDatabase calls do not pile up
    // listeners. The names arrive trimmed and in upper case, hence the plain comparison.
    session().cacheListener = LocalCache::AddListener([](const QStringList &tables) {
        if (tables.contains(QLatin1String("PARAMPICT")))
            session().pictures.clear();
    });
}
} // namespace

QString Quorvel::WebURL()
{
    return session().host;
}
void Quorvel::SetWebURL(const QString &host)
{
    session().host = host;
}
int Quorvel::WebPort()
{
    return session().port;
}
void Quorvel::SetWebPort(int port)
{
    session().port = port;
}
QString Quorvel::Operador()
{
    return session().op;
}
void Quorvel::SetOperador(const QString &op)
{
    session().op = op;
}
QString Quorvel::Token()
{
    return session().token;
}
void Quorvel::SetToken(const QString &token)
{
    session().token = token;
}

void Quorvel::ClearSession()
{
    session().token.clear();
    session().op.clear();
}

void Quorvel::OpenDatabase(const QString &dsn)
{
    // Runs before the DSN is looked at, so a failed or empty DSN also leaves no previous
    // connection behind.
    CloseDatabase();
    const QString text = dsn.trimmed();
    if (text.startsWith(QLatin1String("sqlite:"))) {
        const QString path = text.mid(7);
        // The text of the error is carried out of the block below, whose end destroys the database
        // and query handles.
        QString failure;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
            if (!db.open()) {
                failure = db.lastError().text();
            } else {
                // A read-only open may only fail at the first statement: check now.
                QSqlQuery probe(db);
                if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
                    failure = probe.lastError().text();
            }
        }
        if (!failure.isEmpty())
            failOpen(failure); // with no handle left, so the connection can be removed
        // Set last: DatabaseOpen relies on the dialect and so stays false until the probe has
        // passed.
        session().dialect = DbDialect::SQLite;
    } else if (!text.isEmpty()) {
        const PgParams p = parsePg(text);
        QString failure;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kConnection);
            db.setHostName(p.host);
            db.setDatabaseName(p.db);
            db.setUserName(p.user);
            db.setPassword(p.password);
            if (p.port > 0)
                db.setPort(p.port);
            db.setConnectOptions(p.options);
            if (!db.open()) {
                failure = db.lastError().text();
            } else {
                QSqlQuery readOnly(db);
                // Makes read-only the default for the session's later transactions. If the server
                // refuses the statement, the whole open counts as failed.
                if (!readOnly.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")))
                    failure = readOnly.lastError().text();
            }
        }
        if (!failure.isEmpty())
            failOpen(failure);
        session().dialect = DbDialect::PostgreSQL;
    } else {
        throw EDatabaseError(QStringLiteral("Banco de dados para consulta não configurado."));
    }
    listenToCache();
}

void Quorvel::CloseDatabase()
{
    // Cleared directly, because InvalidateAll raises generations without calling the listener that
    // would otherwise drop the masks.
    session().pictures.clear();
    session().dialect = DbDialect::None;
    LocalCache::InvalidateAll(); // rows cached from this database must not outlive it
    if (QSqlDatabase::contains(kConnection)) {
        QSqlDatabase::database(kConnection, false).close();
        QSqlDatabase::removeDatabase(kConnection);
    }
}

bool Quorvel::DatabaseOpen()
{
    return session().dialect != DbDialect::None && QSqlDatabase::contains(kConnection);
}

DbDialect Quorvel::Dialect()
{
    return session().dialect;
}
QString Quorvel::ConnectionName()
{
    return kConnection;
}

QSqlDatabase Quorvel::Database()
{
    if (!DatabaseOpen())
        throw EDatabaseError(QStringLiteral("Banco de dados para consulta não está aberto."));
    // The false argument keeps Qt from trying to reopen a connection that has dropped; the
    // caller's query reports the error instead.
    return QSqlDatabase::database(kConnection, false);
}

static std::function<QString(int)> &pictureSource()
{
    static std::function<QString(int)> source;
    return source;
}

void Quorvel::SetPictureSource(std::function<QString(int kind)> source)
{
    pictureSource() = std::move(source);
    // Masks from the former source, empty ones included, must be asked for again.
    session().pictures.clear();
}

// Looks in the kept masks first, then in the open database, and turns to the picture source only
// when no database is open. A missing row or failed query gives an empty mask, which is kept as
// well, so the lookup is not repeated on every call.
QString Quorvel::DBPict(int kind)
{
    Session &s = session();
    if (s.pictures.contains(kind))
        return s.pictures.value(kind);
    QString picture;
    if (DatabaseOpen()) {
        QSqlQuery q(Database());
        q.prepare(QStringLiteral("SELECT DSPICT FROM PARAMPICT WHERE IDTPPICT = ?"));
        q.addBindValue(kind);
        if (q.exec() && q.next())
            picture = q.value(0).toString().trimmed();
    } else if (pictureSource()) {
        try {
            picture = pictureSource()(kind).trimmed();
        } catch (const std::exception &) {
            picture.clear(); // no mask, as without the table
        }
    }
    // A bare picture gets the mask suffix, so "9.9.9" becomes "9.9.9;0; ", while text that already
    // has a semicolon is taken as a full mask.
    QString mask;
    if (!picture.isEmpty())
        mask = picture.contains(QLatin1Char(';')) ? picture : picture + QStringLiteral(";0; ");
    s.pictures.insert(kind, mask);
    return mask;
}

void Quorvel::AtualizaLocalCache(const QStringList &tables)
{
    LocalCache::Invalidate(tables);
}

} // namespace qvl
