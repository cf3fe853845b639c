// A session that ends at the server (logout elsewhere, expiry, a server restarted without it)
// reaches the client as its own failure, not as a lost connection: the host's renewal is asked
// for a new login, and the call that found the session ended is sent again.
#include "Backend.h"
#include "RpcJson.h"
#include "qvl/core/Quorvel.h"
#include "qvl/net/NetConnection.h"
#include "rpc/Password.h"
#include <functional>

using namespace qpx;
using namespace qpx::test;

namespace {

class SessionEndTest : public ServedTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(initSchemaWithServer());
        sql("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, IDADMINISTRADOR) VALUES ('TESTE', 'Operador de teste', 'A', 'S')");
        QString error;
        ASSERT_TRUE(ServerProcess::setPassword(m_dsnText, "TESTE", m_secret, &error)) << error.toStdString();
        startServer();
        m_net.ServerName = "QPX00200.rdmBem";
        m_net.ThrowException = false;
        m_net.BeforeConnect = [this](qvl::TNetConnection &c) {
            c.Host = m_server.host();
            c.Port = m_server.port();
        };
        qvl::Quorvel::SetToken(login());
    }
    void TearDown() override
    {
        qvl::TNetConnection::SetSessionRenewal({});
        qvl::Quorvel::ClearSession();
        BackendTest::TearDown();
    }
    // On port, or on any free port when 0.
    void startServer(int port = 0)
    {
        // Sessions checked against the database on every call: an ended one is seen at once.
        QStringList args{"--session-check", "0"};
        if (port)
            args << "--listen" << QStringLiteral("127.0.0.1:%1").arg(port);
        ASSERT_NO_FATAL_FAILURE(ServedTest::startServer(2, args));
        ASSERT_TRUE(port == 0 || m_server.port() == port);
    }
    QString login()
    {
        QString error;
        const QString token = qvl::TNetConnection::Login(m_server.host(), m_server.port(), "TESTE", m_secret, &error);
        EXPECT_FALSE(token.isEmpty()) << error.toStdString();
        return token;
    }
    QVariant call() { return m_net.call("GetFornecedor"); }

    qvl::TNetConnection m_net;
};

struct Ending {
    const char *name;
    std::function<void()> end;
};

TEST_P(SessionEndTest, EveryWayASessionEndsAsksForANewLoginAndTheCallIsSentAgain)
{
    const Ending endings[] = {
        {"logout elsewhere",
         [this] { EXPECT_TRUE(qvl::TNetConnection::Logout(m_server.host(), m_server.port(), qvl::Quorvel::Token())); }},
        {"expiry", [this] { sql("UPDATE SESSAO SET DTEXPIRACAO = '2000-01-01T00:00:00'"); }},
        {"server restarted without the session",
         [this] {
             // On the same port: the client's open connection is dropped and reopened.
             const int port = m_server.port();
             m_server.stop();
             sql("DELETE FROM SESSAO");
             startServer(port);
         }},
    };
    for (const Ending &ending : endings) {
        SCOPED_TRACE(ending.name);
        ASSERT_FALSE(qvl::IsServerError(call())) << qvl::ToServerError(call()).message.toStdString();

        // Without a renewal (tools, tests) the call fails with its own code and message.
        ending.end();
        qvl::TNetConnection::SetSessionRenewal({});
        QVariant answer = call();
        ASSERT_TRUE(qvl::IsServerError(answer));
        EXPECT_EQ(qvl::ToServerError(answer).code, qvl::seSessionEnded);
        EXPECT_NE(qvl::ToServerError(answer).code, qvl::seConnect);
        EXPECT_TRUE(qvl::ToServerError(answer).message.startsWith("Sua sessão no servidor de aplicação terminou"))
            << qvl::ToServerError(answer).message.toStdString();

        // The operator gives up at the login: the same failure, asked once.
        int asked = 0;
        qvl::TNetConnection::SetSessionRenewal([&](const qvl::ServerError &why) {
            ++asked;
            EXPECT_EQ(why.code, qvl::seSessionEnded);
            return QString();
        });
        answer = call();
        ASSERT_TRUE(qvl::IsServerError(answer));
        EXPECT_EQ(qvl::ToServerError(answer).code, qvl::seSessionEnded);
        EXPECT_EQ(asked, 1);

        // The operator logs in again: the same call goes through, on the new session.
        asked = 0;
        qvl::TNetConnection::SetSessionRenewal([&](const qvl::ServerError &) {
            ++asked;
            const QString token = login();
            qvl::Quorvel::SetToken(token);
            return token;
        });
        answer = call();
        EXPECT_FALSE(qvl::IsServerError(answer)) << qvl::ToServerError(answer).message.toStdString();
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(qvl::IsServerError(call()));
        EXPECT_EQ(asked, 1);
    }
}

// A connection working off the UI thread (the count's sender) must not open the login there:
// it fails the call with its own code and leaves the renewal to the screen.
TEST_P(SessionEndTest, AConnectionThatRenewsNoSessionFailsWithoutAskingForALogin)
{
    int asked = 0;
    qvl::TNetConnection::SetSessionRenewal([&](const qvl::ServerError &) {
        ++asked;
        const QString token = login();
        qvl::Quorvel::SetToken(token);
        return token;
    });
    m_net.RenewsSession = false;
    ASSERT_FALSE(qvl::IsServerError(call()));
    EXPECT_TRUE(qvl::TNetConnection::Logout(m_server.host(), m_server.port(), qvl::Quorvel::Token()));
    const QVariant answer = call();
    ASSERT_TRUE(qvl::IsServerError(answer));
    EXPECT_EQ(qvl::ToServerError(answer).code, qvl::seSessionEnded);
    EXPECT_EQ(asked, 0);
    m_net.RenewsSession = true; // the same connection, renewing: asked once, and through
    EXPECT_FALSE(qvl::IsServerError(call()));
    EXPECT_EQ(asked, 1);
}

TEST_P(SessionEndTest, ALostConnectionIsNoEndedSessionAndAsksForNoLogin)
{
    int asked = 0;
    qvl::TNetConnection::SetSessionRenewal([&](const qvl::ServerError &) {
        ++asked;
        return QString();
    });
    ASSERT_FALSE(qvl::IsServerError(call()));
    m_server.stop();
    const QVariant answer = call();
    ASSERT_TRUE(qvl::IsServerError(answer));
    EXPECT_EQ(qvl::ToServerError(answer).code, qvl::seConnect);
    EXPECT_EQ(asked, 0);

    // Thrown as well, with its code, when the connection throws.
    startServer();
    m_net.ThrowException = true;
    qvl::TNetConnection::Logout(m_server.host(), m_server.port(), qvl::Quorvel::Token());
    try {
        call();
        FAIL() << "an ended session answered";
    } catch (const qvl::EServerError &e) {
        EXPECT_EQ(e.error().code, qvl::seSessionEnded);
    }
    EXPECT_EQ(asked, 1);
}

INSTANTIATE_TEST_SUITE_P(Db, SessionEndTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

} // namespace
