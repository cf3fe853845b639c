/*
 * Turns the text of a database address into an open Qt connection and keeps one such connection
 * per thread. Dsn::parse fills a Dsn, openConnection applies the settings its engine needs, and
 * threadConnection hands the result back on later calls while the address stays the same. The
 * thread-local t_connection holds the connection's name, its statement cache and the suspect flag:
 * markConnectionSuspect raises that flag after a failure, and the next threadConnection call
 * probes the connection or replaces it. Nothing is shared between threads except the counter that
 * makes connection names unique.
 */
#include "store/Connection.h"
#include "store/Statements.h"
#include <QAtomicInt>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qpx::store {

static constexpr int BusyTimeoutMs = 10000;

// libpq's key=value form: values may be single-quoted, with \' and \\ escapes.
static bool parseKeyValues(const QString &text, QVector<std::pair<QString, QString>> *out, QString *error)
{
    // Each turn of the loop takes one pair, with spaces allowed around the equals sign. For
    // example, host = db password='a b\'c' gives (host, db) and (password, a b'c). Keys are
    // lower-cased; values keep their case.
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        while (i < n && text[i].isSpace())
            ++i;
        if (i >= n)
            break;
        const int keyStart = i;
        while (i < n && text[i] != '=' && !text[i].isSpace())
            ++i;
        const QString key = text.mid(keyStart, i - keyStart);
        while (i < n && text[i].isSpace())
            ++i;
        if (i >= n || text[i] != '=' || key.isEmpty()) {
            *error = QStringLiteral("Conexão inválida: esperado chave=valor em \"%1\".").arg(key);
            return false;
        }
        ++i;
        while (i < n && text[i].isSpace())
            ++i;
        QString value;
        // Inside quotes a backslash takes the next character literally, so \' does not end the
        // value. Spaces count as part of the value until the closing quote.
        if (i < n && text[i] == '\'') {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == '\\' && i + 1 < n) {
                    value += text[i + 1];
                    i += 2;
                } else if (text[i] == '\'') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    value += text[i++];
                }
            }
            if (!closed) {
                *error = QStringLiteral("Conexão inválida: aspas sem fechamento.");
                return false;
            }
        } else {
            while (i < n && !text[i].isSpace())
                value += text[i++];
        }
        out->append({key.toLower(), value});
    }
    return true;
}

// Known keys fill their own field, and a repeated key overwrites the earlier value. Anything else,
// such as sslmode, is kept as key=value for the driver's connect options.
static void takePgPair(Dsn *d, const QString &key, const QString &value, QStringList *options)
{
    if (key == QLatin1String("host") || key == QLatin1String("hostaddr"))
        d->host = value;
    else if (key == QLatin1String("port"))
        d->port = value.toInt();
    else if (key == QLatin1String("dbname"))
        d->dbName = value;
    else if (key == QLatin1String("user"))
        d->user = value;
    else if (key == QLatin1String("password"))
        d->password = value;
    else
        options->append(key + QLatin1Char('=') + value);
}

// Works on a local Dsn and copies it to *out only on success, so a failed parse leaves the
// caller's value as it was.
bool Dsn::parse(const QString &text, Dsn *out, QString *error)
{
    Dsn d;
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        *error = QStringLiteral("Informe o banco de dados (--db sqlite:ARQUIVO ou uma conexão PostgreSQL).");
        return false;
    }
    if (t.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive)) {
        d.dialect = Dialect::SQLite;
        d.sqlitePath = t.mid(7);
        if (d.sqlitePath.startsWith(QLatin1String("//")))
            d.sqlitePath = d.sqlitePath.mid(2);
        if (d.sqlitePath.isEmpty()) {
            *error = QStringLiteral("Informe o arquivo SQLite após \"sqlite:\".");
            return false;
        }
        *out = d;
        return true;
    }
    d.dialect = Dialect::PostgreSQL;
    QStringList options;
    if (t.startsWith(QLatin1String("postgresql://")) || t.startsWith(QLatin1String("postgres://"))) {
        const QUrl url(t, QUrl::StrictMode);
        if (!url.isValid()) {
            *error = QStringLiteral("Endereço PostgreSQL inválido.");
            return false;
        }
        d.host = url.host();
        d.port = url.port(-1);
        d.user = url.userName();
        d.password = url.password();
        // The path of a URL begins with a slash, so /shop names the database shop.
        d.dbName = url.path().mid(1);
        // Query pairs are taken after the URL's own parts, so ?host=… or ?user=… replaces what
        // stood before the path.
        for (const auto &[k, v] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
            takePgPair(&d, k.toLower(), v, &options);
    } else {
        QVector<std::pair<QString, QString>> pairs;
        if (!parseKeyValues(t, &pairs, error))
            return false;
        for (const auto &[k, v] : pairs)
            takePgPair(&d, k, v, &options);
    }
    // Qt's setConnectOptions expects its options separated by semicolons.
    d.options = options.join(QLatin1Char(';'));
    *out = d;
    return true;
}

QString Dsn::describe() const
{
    if (dialect == Dialect::SQLite)
        return QStringLiteral("sqlite:") + sqlitePath;
    return QStringLiteral("postgresql host=%1 port=%2 dbname=%3 user=%4")
        .arg(host.isEmpty() ? QStringLiteral("(padrão)") : host)
        .arg(port > 0 ? QString::number(port) : QStringLiteral("(padrão)"), dbName, user);
}

static bool run(QSqlDatabase &db, const QString &sql, QString *error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    *error = q.lastError().text();
    return false;
}

// The missing folders of dir, readable by their owner only; existing ones stay as they are.
static bool makePrivateFolders(const QString &dir)
{
    // Works upwards first: for /data/a/b with only /data present, the call for /data/a/b calls
    // itself for /data/a, which is made before b. The root is its own parent, which ends the
    // recursion. EEXIST counts as success when another process made the folder between the check
    // and mkdir.
    if (QFileInfo(dir).isDir())
        return true;
    const QString parent = QFileInfo(dir).absolutePath();
    if (parent != dir && !makePrivateFolders(parent))
        return false;
    return ::mkdir(QFile::encodeName(dir).constData(), 0700) == 0 || (errno == EEXIST && QFileInfo(dir).isDir());
}

// The file holds every operator's password hash: a new one is made readable by its owner
// only, in a private folder when the folder is new too. SQLite gives its WAL and
// shared-memory files the database file's permissions.
static bool createPrivateSqliteFile(const QString &path, QString *error)
{
    // An empty path or one starting with a colon, such as :memory:, names no file on disk. An
    // existing file keeps the permissions it has.
    if (path.isEmpty() || path.startsWith(QLatin1Char(':')) || QFileInfo::exists(path))
        return true;
    const QString dir = QFileInfo(path).absolutePath();
    if (!makePrivateFolders(dir)) {
        *error = QStringLiteral("não foi possível criar a pasta %1: %2")
                     .arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // O_EXCL makes sure that only a file created here gets mode 0600; EEXIST means someone else
    // created it first, which is no failure. The file is left empty, which SQLite accepts as a new
    // database.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) {
        *error =
            QStringLiteral("não foi possível criar %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (fd >= 0)
        ::close(fd);
    return true;
}

// SQLite counts its memory under one mutex for the whole process, taken at every allocation: with
// several workers reading at once they spend most of their time waiting for it. The count is
// only for sqlite3_status, which nothing here reads. It can be turned off only before SQLite
// starts, so before the first connection.
static void stopSqliteMemoryCount()
{
    // Connections are opened from several threads, and sqlite3_config must not run alongside other
    // SQLite calls; call_once makes later threads wait until the first has finished.
    static std::once_flag once;
    std::call_once(once, [] {
        if (sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) != SQLITE_OK)
            qWarning() << "SQLite memory count left on: SQLite had already started";
    });
}

QSqlDatabase openConnection(const Dsn &dsn, const QString &connectionName, QString *error)
{
    if (dsn.dialect == Dialect::SQLite) {
        stopSqliteMemoryCount();
        // The name is registered from here on, even if opening fails, so the caller has to remove
        // it in that case too.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        if (!createPrivateSqliteFile(dsn.sqlitePath, error))
            return db;
        db.setDatabaseName(dsn.sqlitePath);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
        if (!db.open()) {
            *error = db.lastError().text();
            return db;
        }
        // WAL lets readers go on while one writer writes; NORMAL sync is durable enough in WAL.
        if (!run(db, QStringLiteral("PRAGMA journal_mode=WAL"), error) ||
            !run(db, QStringLiteral("PRAGMA busy_timeout=%1").arg(BusyTimeoutMs), error) ||
            !run(db, QStringLiteral("PRAGMA foreign_keys=ON"), error) ||
            !run(db, QStringLiteral("PRAGMA synchronous=NORMAL"), error)) {
            // Callers judge success by isOpen(), so a connection that lacks one of these settings
            // must not stay open. SQLite leaves foreign keys unchecked unless each connection
            // turns them on.
            db.close();
        }
        return db;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    if (!dsn.host.isEmpty())
        db.setHostName(dsn.host);
    if (dsn.port > 0)
        db.setPort(dsn.port);
    db.setDatabaseName(dsn.dbName);
    if (!dsn.user.isEmpty())
        db.setUserName(dsn.user);
    if (!dsn.password.isEmpty())
        db.setPassword(dsn.password);
    QString options = dsn.options;
    // Without a limit an unreachable host could hold the calling thread for a long time. A
    // connect_timeout given in the DSN is kept.
    if (!options.contains(QLatin1String("connect_timeout")))
        options += (options.isEmpty() ? "" : ";") + QStringLiteral("connect_timeout=10");
    db.setConnectOptions(options);
    if (!db.open()) {
        *error = db.lastError().text();
        return db;
    }
    QString ignored;
    run(db, QStringLiteral("SET client_encoding TO 'UTF8'"), &ignored);
    return db;
}

namespace {
// Owns this thread's connection name; removes the connection when the thread ends.
struct ThreadConnection {
    // Empty while the thread has no connection; the other members count only when this is set.
    QString name;
    QString dsnKey;
    bool suspect = false; // a statement failed on it since it was last handed out
    std::unique_ptr<detail::StatementCache> statements;
    void drop()
    {
        // Cached statements belong to the connection, and Qt warns about queries still alive when
        // a connection is removed. Clearing the name afterwards makes a second drop() harmless, as
        // when the thread ends.
        statements.reset(); // before the driver closes
        if (!name.isEmpty())
            QSqlDatabase::removeDatabase(name);
        name.clear();
        suspect = false;
    }
    ~ThreadConnection() { drop(); }
};
thread_local ThreadConnection t_connection;

QString dsnKey(const Dsn &d)
{
    // Covers the options and the password, which describe() leaves out, so that a change in either
    // reopens the connection. Because it holds the password, this text must not be logged.
    return d.describe() + QLatin1Char('|') + d.options + QLatin1Char('|') + d.password;
}

// A connection can look open and serve nothing (a drop the driver has not noticed yet, a
// transaction left aborted): only a round trip tells.
bool stillAnswers(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("SELECT 1")) && q.next())
        return true;
    qWarning().noquote() << "database connection unusable, reopening:" << q.lastError().text();
    return false;
}
} // namespace

void markConnectionSuspect(const QSqlDatabase &db)
{
    // Compares names because a connection opened directly with openConnection may also report
    // failures here, and those say nothing about the thread's own.
    if (!t_connection.name.isEmpty() && db.connectionName() == t_connection.name)
        t_connection.suspect = true;
}

QSqlDatabase threadConnection(const Dsn &dsn, QString *error)
{
    static QAtomicInt counter;
    ThreadConnection &tc = t_connection;
    const QString key = dsnKey(dsn);
    if (!tc.name.isEmpty()) {
        // The false stops Qt from reopening a closed connection by itself, which would skip the
        // settings made in openConnection.
        QSqlDatabase db = QSqlDatabase::database(tc.name, false);
        // The probe comes last, so a connection without a reported failure is handed out with no
        // extra round trip.
        if (tc.dsnKey == key && db.isOpen() && (!tc.suspect || stillAnswers(db))) {
            tc.suspect = false;
            return db;
        }
        // removeDatabase, called by drop(), wants no QSqlDatabase handle left on the connection,
        // so the local one is released first.
        db = QSqlDatabase();
        tc.drop();
    }
    const QString name = QStringLiteral("qpx-worker-%1").arg(counter.fetchAndAddRelaxed(1));
    QSqlDatabase db = openConnection(dsn, name, error);
    // The failed name is removed and t_connection stays empty, so the next call starts afresh
    // under a new name.
    if (!db.isOpen()) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        return QSqlDatabase();
    }
    // Recorded only once the connection is open, together with an empty statement cache for it.
    tc.name = name;
    tc.dsnKey = key;
    tc.statements = std::make_unique<detail::StatementCache>(dsn.dialect);
    return db;
}

detail::StatementCache *detail::statementCache(const QSqlDatabase &db)
{
    return statementCache(db.connectionName());
}

detail::StatementCache *detail::statementCache(const QString &connectionName)
{
    // Returns null for a connection that is not this thread's own. The pointer lasts until the
    // thread's connection is dropped, so it should not be kept across threadConnection calls.
    const ThreadConnection &tc = t_connection;
    if (tc.name.isEmpty() || !tc.statements || connectionName != tc.name)
        return nullptr;
    return tc.statements.get();
}

} // namespace qpx::store
