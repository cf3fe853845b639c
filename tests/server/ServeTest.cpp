// The real qpx-server over loopback: set-up commands, login, refused and malformed calls.
#include "Backend.h"
#include "RpcJson.h"
#include "rpc/MethodRegistry.h"
#include "rpc/Password.h"
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <sys/stat.h>

using namespace qpx;
using namespace qpx::test;

namespace {

// A database with the application schema and one operator whose password was set with
// `qpx-server passwd`.
class ServeTest : public ServedTest {
protected:
    // Every test here starts from this state. The server itself is not started yet, so each test
    // can pass startServer() its own arguments.
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(initSchemaWithServer());
        // login() puts this prefix before "Login", and the tests here send the bare name. With the
        // prefix empty, pingWorks() has to spell out the module itself.
        m_methodPrefix.clear();
        sql("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, IDADMINISTRADOR) VALUES ('TESTE', 'Operador de teste', 'A', 'S')");
        QString out, err;
        // The command gets the operator in lower case while the row holds 'TESTE'. The hash read
        // back below from the 'TESTE' row shows that the two were matched.
        ASSERT_EQ(ServerProcess::run({"passwd", "--db", m_dsnText, "--operator", "teste"}, m_secret.toUtf8() + "\n",
                                     &out, &err),
                  0)
            << err.toStdString();
        EXPECT_FALSE(out.contains(m_secret) || err.contains(m_secret));
        const QString stored = value("SELECT HASHSENHA FROM OPERADOR WHERE CDOPERADOR = 'TESTE'").toString();
        EXPECT_TRUE(stored.startsWith("pbkdf2-sha256$")) << stored.toStdString();
        EXPECT_TRUE(rpc::password::verify(m_secret, stored));
    }

    // An error answer or a body that is not JSON reads as an empty value, so it gives false just
    // like another operator's name would.
    bool pingWorks(const QByteArray &token)
    {
        const HttpReply r = httpPost(m_server.port(), "/rpc", rpcBody("QPX00200.rdmBem.Ping", "[]"), token);
        return r.status == 200 && parse(r.body)["result"].toObject()["value"].toString() == "TESTE";
    }
};

TEST_P(ServeTest, LoginThenCallsNeedTheToken)
{
    startServer();
    // A refused login is still an HTTP 200. The refusal is only in the JSON-RPC error, so the
    // status alone cannot tell the two apart.
    const HttpReply wrong = httpPost(m_server.port(), "/rpc", rpcBody("Login", loginParams("TESTE", m_secret + "x")));
    EXPECT_EQ(wrong.status, 200);
    EXPECT_EQ(parse(wrong.body)["error"].toObject()["message"].toString(), QString("Operador ou senha inválidos."));
    const QByteArray token = login("TESTE");
    ASSERT_FALSE(token.isEmpty());
    EXPECT_TRUE(pingWorks(token));
    EXPECT_EQ(errorCode(parse(httpPost(m_server.port(), "/rpc", rpcBody("Ping", "[]")).body)),
              rpc::ErrorCode::NotAuthenticated);
    EXPECT_EQ(errorCode(parse(httpPost(m_server.port(), "/rpc", rpcBody("Ping", "[]"), "x" + token).body)),
              rpc::ErrorCode::NotAuthenticated);
    // Read after the refused login, the good one and the calls with bad tokens, so the log is
    // checked for what any of them may have written.
    const QString log = m_server.stderrText();
    EXPECT_FALSE(log.contains(m_secret));
    EXPECT_FALSE(log.contains(QString::fromLatin1(token)));
}

TEST_P(ServeTest, BadInputGetsAnErrorAndTheServerKeepsServing)
{
    startServer();
    const QByteArray token = login("TESTE");
    const int port = m_server.port();
    // Each case is sent with a valid token, so the expected code comes from the body and not from
    // a missing session.
    const struct {
        const char *what;
        QByteArray body;
        int code;
    } rpcCases[] = {
        {"malformed JSON", "{\"jsonrpc\":\"2.0\",", rpc::ErrorCode::ParseError},
        {"unknown method", rpcBody("QPX00200.rdmBem.Nada", "[]"), rpc::ErrorCode::MethodNotFound},
        {"wrong arg count", rpcBody("Login", R"([{"str":"TESTE"}])"), rpc::ErrorCode::InvalidParams},
        {"wrong arg kind", rpcBody("Login", R"([{"str":"TESTE"},{"num":1}])"), rpc::ErrorCode::InvalidParams},
    };
    for (const auto &c : rpcCases) {
        const HttpReply r = httpPost(port, "/rpc", c.body, token);
        EXPECT_EQ(errorCode(parse(r.body)), c.code) << c.what << ": " << r.body.toStdString();
    }
    const HttpReply other = httpRaw(port, "GET /rpc HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(errorCode(parse(other.body)), rpc::ErrorCode::InvalidRequest) << other.status << other.body.toStdString();
    // The reply is ignored. What counts is that the server still answers the ping at the end of
    // the test.
    httpRaw(port, "NONSENSE\r\n\r\n", 5000);

    // 64 * 1024 * 1024 + 1 is 67,108,865 bytes, one over 64 MiB. Blanks alone are not valid JSON
    // either, so InvalidRequest instead of ParseError shows that the size was refused before any
    // parsing.
    const QByteArray huge(64 * 1024 * 1024 + 1, ' ');
    const HttpReply big = httpPost(port, "/rpc", huge, token, 60000);
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(errorCode(parse(big.body)), rpc::ErrorCode::InvalidRequest) << big.body.toStdString();

    // The token from before the bad calls must still be good: neither the session nor the process
    // may be lost to them.
    EXPECT_TRUE(pingWorks(token));
    EXPECT_TRUE(m_server.isRunning());
}

TEST_P(ServeTest, SlowClientIsDropped)
{
    startServer(4, {"--timeout", "1"});
    QTcpSocket slow;
    slow.connectToHost("127.0.0.1", quint16(m_server.port()));
    ASSERT_TRUE(slow.waitForConnected(5000));
    // The header announces 100 body bytes and only one follows, so the request stays incomplete
    // and only the server's time limit can end it.
    slow.write("POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{"); // and then nothing
    slow.flush();
    // waitForDisconnected() returns false on a socket that is already unconnected, so the state is
    // tested first in case the server has closed by now.
    EXPECT_TRUE(slow.state() == QAbstractSocket::UnconnectedState || slow.waitForDisconnected(15000));
    EXPECT_TRUE(pingWorks(login("TESTE")));
}

// prepare() has already created the schema and operator TESTE, so init has to succeed on a
// database that is already set up.
TEST_P(ServeTest, DemoSetUpWritesAPrivatePasswordFileAndPrintsOnlyItsPath)
{
    TempSqlite folder; // a private folder for the password file
    // The test creates neither conf nor conf/qpx; the command has to make both, and their modes
    // are checked below.
    const QString file = folder.dir() + "/conf/qpx/demo-password";
    QString out, err;
    const int rc = ServerProcess::run({"init", "--db", m_dsnText, "--demo", "--password-file", file}, {}, &out, &err);
    ASSERT_EQ(rc, 0) << out.toStdString() << err.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString secret = QString::fromUtf8(f.readAll()).trimmed();
    EXPECT_GE(secret.size(), 12);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
    // the owner, nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const QString &created : {folder.dir() + "/conf", folder.dir() + "/conf/qpx"}) {
        ASSERT_EQ(::stat(QFile::encodeName(created).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << created.toStdString();
    }
    EXPECT_TRUE(out.contains(QFileInfo(file).absoluteFilePath())) << out.toStdString();
    EXPECT_FALSE(out.contains(secret) || err.contains(secret));
    EXPECT_TRUE(value("SELECT HASHSENHA FROM OPERADOR WHERE CDOPERADOR = '000000000099'")
                    .toString()
                    .startsWith("pbkdf2-sha256$"));

    // The hash in the table only proves that some password was set. Logging in with the text from
    // the file proves that it is the same one.
    startServer();
    const HttpReply r = httpPost(m_server.port(), "/rpc", rpcBody("Login", loginParams("000000000099", secret)));
    EXPECT_EQ(parse(r.body)["result"].toObject()["value"].toObject()["operator"].toString(), "000000000099")
        << r.body.toStdString();
}

QPX_BACKENDS(ServeTest);

} // namespace
