#pragma once
// What a benchmark against a real qpx-server needs: a database with a company of N assets and
// an operator to log in with, the server on a loopback port, the asset list loaded the way the
// asset screen loads it, and the server's memory figures from /proc.
#include "ProcStatus.h"
#include "methods/AssetRecord.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/Field.h"
#include "qvl/net/NetConnection.h"
#include "qvl/services/Consiste.h"
#include "rpc/Password.h"
#include "schema/Schema.h"
#include "store/Connection.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>

namespace bench {

[[noreturn]] inline void die(const QString &what)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), what.toUtf8().constData());
    std::exit(1);
}

// Sets the process's VmHWM back to its VmRSS (Linux ≥ 4.0), so a peak is the peak of what follows.
inline bool resetPeakOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

inline qint64 assetCount(QSqlDatabase &db, const QString &company)
{
    QSqlQuery q(db);
    q.prepare("SELECT COUNT(*) FROM BEMATIVO WHERE CDEMPRESA = ?");
    q.addBindValue(company);
    return q.exec() && q.next() ? q.value(0).toLongLong() : 0;
}

// Brings the schema up to date and the company to at least count assets.
inline void fillCompany(QSqlDatabase &db, qpx::store::Dialect dialect, const QString &company, int count)
{
    QString error;
    if (!qpx::schema::migrate(db, dialect, &error))
        die("migrate: " + error);
    const qint64 have = assetCount(db, company);
    if (have >= count)
        return;
    QElapsedTimer t;
    t.start();
    if (!qpx::schema::fillAssets(db, dialect, company, int(count - have), &error))
        die("fillAssets: " + error);
    std::printf("  filled company %s with %d assets in %.1f s\n", qPrintable(company), count, t.elapsed() / 1000.0);
}

const char *const Operator = "BENCH";

// The benchmark's operator, active, with this password (a cheap hash: logins are not measured).
inline void setOperator(QSqlDatabase &db, const QString &secret)
{
    const QString hash = qpx::rpc::password::hash(secret, 1000);
    QSqlQuery q(db);
    q.prepare("UPDATE OPERADOR SET HASHSENHA = ?, IDOPERATIVO = 'A', IDADMINISTRADOR = 'S' WHERE CDOPERADOR = ?");
    q.addBindValue(hash);
    q.addBindValue(QString::fromLatin1(Operator));
    if (!q.exec())
        die("operator: " + q.lastError().text());
    if (q.numRowsAffected() == 1)
        return;
    q.prepare(
        "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, IDADMINISTRADOR, HASHSENHA) VALUES (?, 'Benchmark', 'A', 'S', ?)");
    q.addBindValue(QString::fromLatin1(Operator));
    q.addBindValue(hash);
    if (!q.exec())
        die("operator: " + q.lastError().text());
}

// A server program of the build's bin folder, run until this object goes; it must print
// "listening on HOST:PORT" first. Its log goes to logFile, or nowhere: an unread pipe would
// stop it mid-run.
class ChildProcess {
public:
    ~ChildProcess() { stop(); }

    void start(const QString &program, const QStringList &args, const QString &logFile = {})
    {
        const QString exe = QCoreApplication::applicationDirPath() + QLatin1Char('/') + program;
        m_proc.setProcessChannelMode(QProcess::SeparateChannels);
        m_proc.setStandardErrorFile(logFile.isEmpty() ? QProcess::nullDevice() : logFile);
        // die() exits without unwinding: the child must end with this program anyway.
        m_proc.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_proc.start(exe, args);
        if (!m_proc.waitForStarted(10000))
            die("cannot start " + exe);
        QByteArray out;
        static const QRegularExpression re("listening on [^:]+:(\\d+)");
        for (int i = 0; i < 600 && m_port == 0; ++i) {
            m_proc.waitForReadyRead(100);
            out += m_proc.readAllStandardOutput();
            const auto m = re.match(QString::fromUtf8(out));
            if (m.hasMatch())
                m_port = m.captured(1).toInt();
            if (m_proc.state() == QProcess::NotRunning)
                die(program + " ended before it listened (run it by hand to see why)");
        }
        if (!m_port)
            die(program + " did not say where it listens");
    }

    // Ends the child with SIGTERM, as a service manager does; answers its exit code, -1 when it
    // had to be killed or was not running.
    int stop(int waitMs = 30000)
    {
        if (m_proc.state() == QProcess::NotRunning)
            return -1;
        m_proc.terminate();
        if (!m_proc.waitForFinished(waitMs)) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
            return -1;
        }
        return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1;
    }

    int port() const { return m_port; }
    qint64 pid() const { return m_proc.processId(); }
    qint64 rssKb() const { return statusKbOf(pid(), "VmRSS:"); }
    qint64 peakKb() const { return statusKbOf(pid(), "VmHWM:"); }
    bool resetPeak() const { return resetPeakOf(pid()); }

private:
    QProcess m_proc;
    int m_port = 0;
};

// qpx-server serve on 127.0.0.1, a port the kernel chooses. Its log (a line per call) goes to
// logFile, or nowhere.
class ServerProcess : public ChildProcess {
public:
    void start(const QString &dsn, const QStringList &extraArgs = {}, const QString &logFile = {})
    {
        ChildProcess::start(QStringLiteral("qpx-server"),
                            QStringList{"serve", "--db", dsn, "--listen", "127.0.0.1:0"} + extraArgs, logFile);
    }
};

// A logged-in keep-alive connection to the asset module's remote data module.
inline void connect(qvl::TNetConnection &net, int port, const QString &secret)
{
    QString error;
    const QString token = qvl::TNetConnection::Login("127.0.0.1", port, QString::fromLatin1(Operator), secret, &error);
    if (token.isEmpty())
        die("login: " + error);
    net.ServerName = "QPX00200.rdmBem";
    net.ThrowException = false;
    net.Host = "127.0.0.1";
    net.Port = port;
    net.Token = token;
    net.Open();
}

// The persistent fields of cdsBem, as the asset screen declares them.
inline void declareAssetFields(qvl::TClientDataSet &cds)
{
    for (const qpx::store::Field &f : qpx::methods::assetRecordFields()) {
        const qvl::FieldType t = f.type == qpx::store::FieldType::String     ? qvl::FieldType::String
                                 : f.type == qpx::store::FieldType::Float    ? qvl::FieldType::Float
                                 : f.type == qpx::store::FieldType::DateTime ? qvl::FieldType::DateTime
                                                                             : qvl::FieldType::Blob;
        cds.AddField(f.name, t, f.type == qpx::store::FieldType::String ? f.size : 20);
    }
}

// GetBem with every filter open, or restricted to one asset's code, loaded into cds.
inline void loadAssets(qvl::TNetConnection &net, const QString &company, qvl::TClientDataSet &cds,
                       const QString &code = QStringLiteral("T"))
{
    QString f[11] = {code, "T", "T", "T", "", "", "T", "T", "T", "T", "T"};
    const QVariant answer =
        net.call("GetBem", company, qvl::rpc::Ref(f[0]), qvl::rpc::Ref(f[1]), qvl::rpc::Ref(f[2]), qvl::rpc::Ref(f[3]),
                 qvl::rpc::Ref(f[4]), qvl::rpc::Ref(f[5]), qvl::rpc::Ref(f[6]), qvl::rpc::Ref(f[7]),
                 qvl::rpc::Ref(f[8]), qvl::rpc::Ref(f[9]), qvl::rpc::Ref(f[10]));
    if (qvl::IsServerError(answer))
        die("GetBem: " + qvl::ToServerError(answer).message);
    cds.SetData(qvl::Consiste::CheckResultServ(answer, true, 0));
}

} // namespace bench
