// qpx-server serving over TLS: a client trusting the server's certificate talks JSON-RPC as
// over plain HTTP; one that does not trust it, or speaks plain HTTP, gets nothing.
#include "Backend.h"
#include "RpcJson.h"
#include "TestTables.h"
#include "rpc/Password.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

using namespace qpx;
using namespace qpx::test;

namespace {

// A self-signed certificate for 127.0.0.1 and its key, in a temporary folder.
struct TestCertificate {
    // The folder and both files are deleted with this object, so it has to live as long as
    // anything that still reads them by path.
    QTemporaryDir dir;
    QString cert() const { return dir.path() + "/cert.pem"; }
    QString key() const { return dir.path() + "/key.pem"; }
    // Runs openssl to write both files. On failure it returns false and hands back what the tool
    // printed to standard error.
    bool make(const QString &name, QString *error)
    {
        QProcess p;
        // The key is left without a passphrase, so the server can load it unattended. The
        // alternative names matter because clients connect by IP address and check the certificate
        // against it; the name in the subject would not match.
        p.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key(), "-out", cert(), "-days",
                            "2", "-subj", "/CN=" + name, "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
        // waitForFinished also returns false when the program cannot be started or takes over a
        // minute, so those cases count as failures too.
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            *error = QString::fromLocal8Bit(p.readAllStandardError());
            return false;
        }
        return true;
    }
};

// Sends one request over TLS trusting only caFile; the answer's bytes, empty when the
// handshake failed.
QByteArray overTls(int port, const QString &caFile, const QByteArray &body, QString *why)
{
    QSslSocket s;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // Replaces the system's authorities instead of adding to them, so the handshake succeeds only
    // for a server certificate that caFile vouches for.
    conf.setCaCertificates(QSslCertificate::fromPath(caFile));
    s.setSslConfiguration(conf);
    s.connectToHostEncrypted("127.0.0.1", quint16(port));
    if (!s.waitForEncrypted(10000)) {
        *why = s.errorString();
        return {};
    }
    s.write(
        "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray reply;
    // The request asks for the connection to be closed, so the loop normally ends when the server
    // hangs up; otherwise it gives up after ten seconds of silence. The read after it collects
    // what is still buffered.
    while (s.waitForReadyRead(10000))
        reply += s.readAll();
    reply += s.readAll();
    return reply;
}

class TlsServeTest : public ServedTest {
protected:
    // The certificate has to exist before the server starts, since its paths are passed as start
    // options. Without TLS support in Qt the test is skipped before anything is set up.
    void prepare() override
    {
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "no TLS backend in Qt";
        ASSERT_NO_FATAL_FAILURE(initSchemaWithServer());
        addOperator(m_db, "ANA", "Ana Souza", m_secret);
        QString error;
        ASSERT_TRUE(m_cert.make("qpx-test", &error)) << error.toStdString();
        ASSERT_NO_FATAL_FAILURE(startServer(2, {"--tls-cert", m_cert.cert(), "--tls-key", m_cert.key()}));
    }

    TestCertificate m_cert;
};

// One server faces three clients: one that trusts its certificate and logs in, one that trusts
// another certificate and fails the handshake, and one that speaks plain HTTP.
TEST_P(TlsServeTest, TrustingClientsAreServedOthersGetNothing)
{
    QString why;
    const QByteArray reply =
        overTls(m_server.port(), m_cert.cert(), rpcBody("Login", loginParams("ANA", m_secret)), &why);
    ASSERT_TRUE(reply.startsWith("HTTP/1.1 200")) << why.toStdString() << reply.toStdString();
    // The token is looked for in the body alone, which starts four bytes after the blank line that
    // ends the headers is found.
    EXPECT_FALSE(tokenIn(reply.mid(reply.indexOf("\r\n\r\n") + 4)).isEmpty()) << reply.toStdString();

    TestCertificate stranger;
    QString error;
    ASSERT_TRUE(stranger.make("outro", &error)) << error.toStdString();
    EXPECT_TRUE(overTls(m_server.port(), stranger.cert(), rpcBody("Ping", "[]"), &why).isEmpty())
        << "a certificate the client does not trust";

    const HttpReply plain = httpPost(m_server.port(), "/rpc", rpcBody("Ping", "[]"), {}, 2000);
    EXPECT_FALSE(plain.body.contains("jsonrpc")) << "plain HTTP on the TLS port";
}

// Two ways of lacking the key: the option is left out, or it names a file that does not exist.
// Each must end the process with a non-zero code and a message of its own.
TEST_P(TlsServeTest, ACertificateWithoutItsKeyIsRefusedAtStart)
{
    QString out, err;
    EXPECT_NE(ServerProcess::run({"serve", "--db", m_dsnText, "--listen", "127.0.0.1:0", "--tls-cert", m_cert.cert()},
                                 {}, &out, &err, 30000),
              0);
    EXPECT_TRUE(err.contains("--tls-cert e --tls-key")) << err.toStdString();
    EXPECT_NE(ServerProcess::run({"serve", "--db", m_dsnText, "--listen", "127.0.0.1:0", "--tls-cert", m_cert.cert(),
                                  "--tls-key", m_cert.dir.path() + "/nada.pem"},
                                 {}, &out, &err, 30000),
              0);
    EXPECT_TRUE(err.contains("Não foi possível ler a chave")) << err.toStdString();
}

TEST_P(TlsServeTest, PlainHttpOutsideThisMachineOnlyWhenAskedFor)
{
    QString out, err;
    // The wildcard addresses of IPv4 and IPv6 both listen beyond the loopback interface, so either
    // one without TLS must be refused with a hint at the option that allows it.
    for (const char *listen : {"0.0.0.0:0", "[::]:0"}) {
        EXPECT_EQ(ServerProcess::run({"serve", "--db", m_dsnText, "--listen", listen}, {}, &out, &err, 30000), 1)
            << listen << " served without TLS";
        EXPECT_TRUE(err.contains("--allow-plain-http")) << listen << ": " << err.toStdString();
    }

    QString error;
    // With TLS the same wildcard address needs no extra option. Port 0 takes a free port, so this
    // server can run beside the fixture's and the next one.
    ServerProcess overTlsOutside;
    EXPECT_TRUE(overTlsOutside.start(m_dsnText, &error, 1,
                                     {"--listen", "0.0.0.0:0", "--tls-cert", m_cert.cert(), "--tls-key", m_cert.key()}))
        << error.toStdString();

    ServerProcess plainOutside;
    ASSERT_TRUE(plainOutside.start(m_dsnText, &error, 1, {"--listen", "0.0.0.0:0", "--allow-plain-http"}))
        << error.toStdString();
    EXPECT_FALSE(httpLogin(plainOutside.port(), "ANA", m_secret).isEmpty()) << "told explicitly, it serves";
    // The server is stopped before its error output is read, so that the warning it printed is
    // complete.
    plainOutside.stop();
    EXPECT_TRUE(plainOutside.stderrText().contains("plain HTTP (--allow-plain-http)"))
        << plainOutside.stderrText().toStdString();
}

// Behind a trusted balancer that passes TLS through, its PROXY line comes before the handshake.
TEST_P(TlsServeTest, ABalancersLineComesBeforeTheHandshake)
{
    ServerProcess behind;
    QString error;
    ASSERT_TRUE(behind.start(m_dsnText, &error, 2,
                             {"--tls-cert", m_cert.cert(), "--tls-key", m_cert.key(), "--trusted-proxy", "127.0.0.1"}))
        << error.toStdString();
    QSslSocket s;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates(QSslCertificate::fromPath(m_cert.cert()));
    s.setSslConfiguration(conf);
    // Connects without encryption at first, because the PROXY line must travel in clear text. The
    // order is fixed: connect, write the line, then start the handshake; connectToHostEncrypted
    // would begin the handshake before the line could be sent.
    s.connectToHost("127.0.0.1", quint16(behind.port()));
    ASSERT_TRUE(s.waitForConnected(10000));
    s.write("PROXY TCP4 10.9.0.9 127.0.0.1 40000 8421\r\n");
    s.startClientEncryption();
    ASSERT_TRUE(s.waitForEncrypted(10000)) << s.errorString().toStdString();
    const QByteArray body = rpcBody("Login", loginParams("ANA", m_secret));
    s.write("POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
            QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray reply;
    while (s.waitForReadyRead(10000))
        reply += s.readAll();
    reply += s.readAll();
    ASSERT_TRUE(reply.startsWith("HTTP/1.1 200")) << reply.toStdString();
    EXPECT_FALSE(tokenIn(reply.mid(reply.indexOf("\r\n\r\n") + 4)).isEmpty()) << reply.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Db, TlsServeTest, ::testing::Values(Backend::SQLite), backendName);

} // namespace
