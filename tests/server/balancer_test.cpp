// Several servers on one PostgreSQL database behind the balancer of scripts/balancer.sh: a
// server killed under load loses no acknowledged save, and the clients (the screens' own
// TNetConnection) carry on through the others.
#include "Backend.h"
#include "TestTables.h"
#include "qvl/net/NetConnection.h"
#include "rpc/Password.h"
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <atomic>
#include <csignal>
#include <mutex>
#include <sys/prctl.h>

using namespace qpx;
using namespace qpx::test;

namespace {

QString haproxyPath()
{
    return QStandardPaths::findExecutable("haproxy", {"/usr/sbin", "/usr/bin", "/usr/local/sbin"});
}

int freeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// A process gone for good (or a zombie waiting for its parent).
bool processGone(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

// What one client did: the saves the server acknowledged (asset and text) and the calls that
// failed, with their messages.
struct ClientLog {
    std::vector<std::pair<QString, QString>> acked;
    int ackedAfterKill = 0;
    QStringList failures; // of saves
    int reads = 0;
    QStringList readFailures;
};

class BalancerTest : public BackendTest {
protected:
    static constexpr int Clients = 8, MaxSaves = 250;

    void prepare() override
    {
        if (haproxyPath().isEmpty())
            GTEST_SKIP() << "haproxy is not installed (scripts/deps.sh installs it)";
        ASSERT_NO_FATAL_FAILURE(initSchemaWithServer());
        addOperator(m_db, "ANA", "Ana Souza", m_secret);
        QString error;
        ASSERT_TRUE(schema::fillAssets(m_db, dialect(), "01", Clients * MaxSaves, &error)) << error.toStdString();
        sql("UPDATE BEMATIVO SET DTBAIXATOTABEMA = NULL, DSOBSBEMATIVO = NULL WHERE CDEMPRESA = '01'");
        QSqlQuery q(m_db);
        ASSERT_TRUE(q.exec("SELECT CDBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = '01' ORDER BY CDBEMATIVO"));
        while (q.next())
            m_assets << q.value(0).toString();
        ASSERT_EQ(m_assets.size(), Clients * MaxSaves);
    }
    void TearDown() override
    {
        if (m_balancer.state() != QProcess::NotRunning) {
            m_balancer.terminate();
            if (!m_balancer.waitForFinished(15000))
                m_balancer.kill();
            m_balancer.waitForFinished(5000);
        }
        BackendTest::TearDown();
    }

    // Starts the script with `servers` servers; their pids in m_serverPids, the front in m_port.
    void startBalancer(int servers)
    {
        m_port = freeLoopbackPort();
        ASSERT_GT(m_port, 0);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QPX_SERVER_EXE", QPX_SERVER_EXE);
        m_balancer.setProcessEnvironment(env);
        // Should this program die, the script still stops what it started.
        m_balancer.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_balancer.start("bash",
                         {QString(QPX_SCRIPTS_DIR) + "/balancer.sh", "--db", m_dsnText, "--servers",
                          QString::number(servers), "--listen", QString("127.0.0.1:%1").arg(m_port), "--threads", "2"});
        ASSERT_TRUE(m_balancer.waitForStarted(10000));
        QElapsedTimer t;
        t.start();
        QByteArray out;
        const QRegularExpression serverLine("^servidor \\d+: pid (\\d+) em 127\\.0\\.0\\.1:\\d+$");
        while (!out.contains("balanceador: pid") && t.elapsed() < 60000 && m_balancer.state() == QProcess::Running) {
            m_balancer.waitForReadyRead(200);
            out += m_balancer.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("balanceador: pid"))
            << out.toStdString() << m_balancer.readAllStandardError().toStdString();
        for (const QString &line : QString::fromUtf8(out).split('\n'))
            if (const auto m = serverLine.match(line.trimmed()); m.hasMatch())
                m_serverPids << m.captured(1).toLongLong();
        ASSERT_EQ(m_serverPids.size(), servers) << out.toStdString();
    }

    QString m_secret = rpc::password::generate(14);
    QStringList m_assets;
    QProcess m_balancer;
    QList<qint64> m_serverPids;
    int m_port = 0;
};

TEST_P(BalancerTest, AServerKilledUnderLoadLosesNoAcknowledgedSave)
{
    ASSERT_NO_FATAL_FAILURE(startBalancer(3));
    const QByteArray token = httpLogin(m_port, "ANA", m_secret);
    ASSERT_FALSE(token.isEmpty()) << "login through the balancer";

    std::atomic<bool> killed{false};
    std::atomic<int> acked{0};
    std::vector<ClientLog> logs(Clients);
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> killedAt{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int k = 0; k < Clients; ++k) {
        threads.emplace_back(QThread::create([&, k] {
            qvl::TNetConnection conn;
            conn.ThrowException = false;
            conn.Host = "127.0.0.1";
            conn.Port = m_port;
            conn.Token = QString::fromLatin1(token);
            ClientLog &log = logs[size_t(k)];
            // Each save writes an asset of its own, so every acknowledged one can be checked.
            for (int i = 0; i < MaxSaves; ++i) {
                if (killed && (log.ackedAfterKill >= 40 || clock.elapsed() - killedAt > 10000))
                    break;
                if (!killed && clock.elapsed() > 15000)
                    break;
                const QString asset = m_assets[k * MaxSaves + i];
                const QString text = QString("cliente %1, gravação %2").arg(k).arg(i);
                const bool before = killed;
                const QVariant v = conn.call("Inclui_Obs", text, "01", asset);
                if (qvl::IsServerError(v)) {
                    log.failures << qvl::ToServerError(v).message;
                } else {
                    log.acked.emplace_back(asset, text);
                    ++acked;
                    if (before)
                        ++log.ackedAfterKill;
                }
                // And a read between saves, as a screen reloads what it saved.
                const QVariant read = conn.call("GetOperacaoBem", "01", asset);
                ++log.reads;
                if (qvl::IsServerError(read))
                    log.readFailures << qvl::ToServerError(read).message;
            }
        }));
        threads.back()->start();
    }
    // The kill comes while every client is saving.
    while (acked < Clients * 15 && clock.elapsed() < 15000)
        QThread::msleep(5);
    ASSERT_EQ(::kill(pid_t(m_serverPids.front()), SIGKILL), 0);
    killedAt = clock.elapsed();
    killed = true;
    for (auto &t : threads)
        ASSERT_TRUE(t->wait(60000));
    EXPECT_TRUE(processGone(m_serverPids.front()));

    int failures = 0, readFailures = 0;
    for (int k = 0; k < Clients; ++k) {
        const ClientLog &log = logs[size_t(k)];
        SCOPED_TRACE(QString("cliente %1").arg(k).toStdString());
        EXPECT_GE(log.ackedAfterKill, 40)
            << "carries on through the other servers: " << log.failures.join(" | ").toStdString();
        failures += int(log.failures.size());
        // A save in flight on the killed server may have been done: the message says so.
        for (const QString &why : log.failures)
            EXPECT_TRUE(why.contains("não se sabe se a operação foi concluída") ||
                        why.startsWith("Não foi possível conectar ao servidor de aplicação"))
                << why.toStdString();
        readFailures += int(log.readFailures.size());
        for (const auto &[asset, text] : log.acked)
            EXPECT_EQ(value("SELECT DSOBSBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = '01' AND CDBEMATIVO = ?", {asset})
                          .toString(),
                      text)
                << "an acknowledged save of asset " << asset.toStdString();
    }
    // Only the calls in flight on the killed server (and a reconnection racing its end) fail.
    EXPECT_LE(failures, Clients * 2);
    // A read in flight is asked again through another server; only one whose second try also
    // met the dying server (before the balancer saw it gone) could fail, at most once a client.
    for (const ClientLog &log : logs)
        EXPECT_LE(log.readFailures.size(), 1) << log.readFailures.join(" | ").toStdString();
    EXPECT_LE(readFailures, Clients);
    EXPECT_GT(acked, Clients * 55);
}

INSTANTIATE_TEST_SUITE_P(Db, BalancerTest, ::testing::Values(Backend::PostgreSQL), backendName);

} // namespace
