/*
 * Gives tests a PostgreSQL cluster to create databases on, either one named by the environment or
 * a private one built with the server's own tools. The constructor settles this once and leaves
 * either a usable cluster or a reason why there is none, which createDatabase() consults before it
 * does anything. SQL is run through a separate psql process, and dsnFor() turns a database name
 * into a connection string for both kinds of cluster. The destructor stops only a cluster that was
 * started here.
 */
#include "PgCluster.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QUrl>
#include <QUuid>
#include <pwd.h>
#include <unistd.h>

namespace qpx::test {

static const QString PgBin = QStringLiteral("/usr/lib/postgresql/15/bin/");
static const char *PgUser = "postgres";

PgCluster &PgCluster::shared()
{
    // Built on the first call, after PgBin, and therefore destroyed before it at exit, so the
    // destructor can still use that path. It must not be called from another file's static
    // initialiser, when PgBin may not exist yet.
    static PgCluster cluster;
    return cluster;
}

PgCluster::PgCluster()
{
    m_externalDsn = qEnvironmentVariable("QPX_PG_DSN");
    if (!m_externalDsn.isEmpty()) {
        QString error;
        // psql() picks its target from m_externalDsn, so that field has to be set before this
        // probe.
        m_ok = psql(QStringLiteral("SELECT 1"), &error);
        if (!m_ok)
            m_why = QStringLiteral("QPX_PG_DSN cluster not reachable: ") + error;
        return;
    }
    m_ok = start();
}

PgCluster::~PgCluster()
{
    if (m_owned) {
        QString out;
        // An immediate stop skips the final checkpoint, which costs nothing as the data is thrown
        // away. -w waits for the end, so the folder is removed only after the server has left it.
        runAsOwner({PgBin + "pg_ctl", "-D", m_dataDir, "-m", "immediate", "-w", "stop"}, &out, 30000);
    }
}

static int freePort()
{
    // Port 0 lets the system pick a free number. The cluster opens no TCP port: the number only
    // becomes part of its socket's file name.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool PgCluster::runAsOwner(const QStringList &command, QString *output, int timeoutMs) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args = command;
    QString program = args.takeFirst();
    // PostgreSQL's tools refuse to run as root. A command such as "initdb -D x" becomes "runuser
    // -u postgres -- initdb -D x", where the -- keeps runuser from reading the options as its own.
    if (::geteuid() == 0) {
        args = QStringList{"-u", PgUser, "--", program} + args;
        program = QStringLiteral("runuser");
    }
    p.start(program, args);
    const bool finished = p.waitForFinished(timeoutMs);
    *output = QString::fromLocal8Bit(p.readAll());
    if (!finished) {
        p.kill();
        p.waitForFinished(5000);
        *output += QStringLiteral(" (timed out)");
        return false;
    }
    // Both tests are needed, because the exit code means nothing when the process crashed.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool PgCluster::start()
{
    if (!QFile::exists(PgBin + "initdb")) {
        m_why = QStringLiteral("PostgreSQL 15 is not installed (%1initdb missing)").arg(PgBin);
        return false;
    }
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/qpxpg-XXXXXX");
    if (!m_dir->isValid()) {
        m_why = QStringLiteral("cannot create a folder under /tmp");
        return false;
    }
    // The temporary folder belongs to root and is closed to others, so it is handed over before
    // the postgres user has to create the data and the socket in it.
    if (::geteuid() == 0) {
        const passwd *pw = ::getpwnam(PgUser);
        if (!pw || ::chown(QFile::encodeName(m_dir->path()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
            m_why = QStringLiteral("running as root and no usable \"postgres\" user");
            return false;
        }
    }
    m_dataDir = m_dir->path() + "/data";
    m_port = freePort();
    QString out;
    if (!runAsOwner({PgBin + "initdb", "-D", m_dataDir, "-A", "trust", "-U", PgUser, "-E", "UTF8", "--locale=C.UTF-8",
                     "--no-sync"},
                    &out)) {
        m_why = QStringLiteral("initdb failed: ") + out.right(500);
        return false;
    }
    // The flags that turn off syncing trade crash recovery for speed, which suits data that lives
    // no longer than the test program.
    const QString opts = QStringLiteral("-k %1 -p %2 -c listen_addresses='' -c fsync=off -c synchronous_commit=off "
                                        "-c full_page_writes=off -c max_connections=100")
                             .arg(m_dir->path())
                             .arg(m_port);
    if (!runAsOwner(
            {PgBin + "pg_ctl", "-D", m_dataDir, "-o", opts, "-l", m_dir->path() + "/log", "-w", "-t", "60", "start"},
            &out)) {
        m_why = QStringLiteral("pg_ctl start failed: ") + out.right(500);
        return false;
    }
    // Set only once pg_ctl has reported success, so after an earlier failure the destructor does
    // not try to stop anything.
    m_owned = true;
    return true;
}

QString PgCluster::dsnFor(const QString &dbName) const
{
    if (m_externalDsn.isEmpty())
        return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4").arg(m_dir->path()).arg(m_port).arg(dbName, PgUser);
    // The prefix covers both URL schemes libpq accepts. Only the path is replaced, so user, host,
    // port and options stay: "/main" becomes "/qpx_test_…".
    if (m_externalDsn.startsWith("postgres")) {
        QUrl url(m_externalDsn);
        url.setPath("/" + dbName);
        return url.toString();
    }
    return m_externalDsn + " dbname=" + dbName; // a later keyword wins in libpq
}

bool PgCluster::psql(const QString &sql, QString *error) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // A new cluster already has a database called postgres, which serves as the place to issue
    // CREATE DATABASE from.
    const QString target = m_externalDsn.isEmpty() ? dsnFor("postgres") : m_externalDsn;
    p.start(PgBin + "psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", target, "-c", sql});
    const bool finished = p.waitForFinished(30000);
    if (finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    if (!finished)
        p.kill();
    *error = QString::fromLocal8Bit(p.readAll()).right(500);
    return false;
}

QString PgCluster::createDatabase(QString *error)
{
    if (!m_ok) {
        *error = m_why;
        return {};
    }
    // The process id separates programs running at once, the counter separates calls within one,
    // and the random part covers a reused id on a lasting cluster, as in qpx_test_4211_1_9f3c07ab.
    // All characters are lower case, digits or underscores, so the name needs no quoting.
    const QString name = QStringLiteral("qpx_test_%1_%2_%3")
                             .arg(::getpid())
                             .arg(++m_dbCounter)
                             .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    if (!psql(QStringLiteral("CREATE DATABASE %1").arg(name), error))
        return {};
    return dsnFor(name);
}

} // namespace qpx::test
