// The per-address connection limit against greedy clients that share their address with
// well-behaved ones (an office behind one NAT, workstations behind a balancer), and the
// client address that a trusted balancer forwards.
#include "Backend.h"
#include "RawClient.h"
#include "RpcJson.h"
#include "TestTables.h"
#include "qvl/net/NetConnection.h"
#include "rpc/Password.h"
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <thread>

using namespace qpx;
using namespace qpx::test;

namespace {

QByteArray pingRequest(const QByteArray &token, bool close)
{
    const QByteArray body = rpcBody("Ping", "[]");
    return "POST /rpc HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: application/json\r\n" + (close ? "Connection: close\r\n" : "") +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray loginRequest(const QString &op)
{
    const QByteArray body = rpcBody("Login", loginParams(op, "senha-errada"));
    return "POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray proxyLine(const char *client)
{
    return QByteArray("PROXY TCP4 ") + client + " 127.0.0.1 40000 8421\r\n";
}

// Holds its address's whole share of connections, silent or trickling a request that never
// ends, and opens a new one as soon as it loses one. Stops when destroyed (or after 60 s).
class Hog {
public:
    Hog(const char *from, int port, int count, bool trickle) : m_from(from), m_port(port), m_trickle(trickle)
    {
        for (int i = 0; i < count; ++i)
            m_conns.push_back(open());
        m_thread = std::thread([this] { run(); });
    }
    ~Hog()
    {
        m_stop = true;
        m_thread.join();
    }
    int reopened() const { return m_reopened; }

private:
    std::unique_ptr<RawClient> open()
    {
        auto c = std::make_unique<RawClient>(m_from, m_port);
        if (m_trickle)
            c->send("POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n{");
        return c;
    }
    void run()
    {
        QElapsedTimer timer;
        timer.start();
        for (int round = 0; !m_stop && timer.elapsed() < 60000; ++round) {
            for (auto &c : m_conns) {
                if (c->closedByServer()) {
                    c = open();
                    ++m_reopened;
                } else if (m_trickle && round % 50 == 0) {
                    c->send(" ");
                }
            }
            QThread::msleep(2);
        }
    }

    const char *m_from;
    int m_port;
    bool m_trickle;
    std::vector<std::unique_ptr<RawClient>> m_conns;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_reopened{0};
    std::thread m_thread;
};

class ConnectionCapTest : public ServedTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(initSchemaWithServer());
        addOperator(m_db, "ANA", "Ana Souza", m_secret);
        m_methodPrefix.clear();
    }
};

// The screen's own client, from 127.0.0.1, while a hog holds a whole share of connections on
// the same address or on another one: every call is served, on a kept connection and on new ones.
TEST_P(ConnectionCapTest, AWellBehavedClientIsServedBesideAHog)
{
    constexpr int Limit = 16, Calls = 60;
    ASSERT_NO_FATAL_FAILURE(serveAndLogin(4, {"--connections-per-address", QString::number(Limit)}));
    const struct {
        const char *hogFrom;
        bool trickle;
    } cases[] = {{"127.0.0.1", false}, {"127.0.0.1", true}, {"127.0.0.2", false}, {"127.0.0.2", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("hog on ") + c.hogFrom + (c.trickle ? ", trickling" : ", silent"));
        Hog hog(c.hogFrom, m_server.port(), Limit, c.trickle);
        QThread::msleep(200);
        qvl::TNetConnection conn;
        conn.ThrowException = false;
        conn.Host = "127.0.0.1";
        conn.Port = m_server.port();
        conn.Token = QString::fromLatin1(m_token);
        int served = 0;
        QString firstError;
        for (int i = 0; i < Calls; ++i) {
            if (i % 3 == 0)
                conn.Close(); // the next call opens a new connection, as after an idle screen
            const QVariant v = conn.callList("Ping", {});
            if (v.toString() == "ANA")
                ++served;
            else if (firstError.isEmpty())
                firstError = v.value<qvl::ServerError>().message;
        }
        EXPECT_EQ(served, Calls) << firstError.toStdString();
        if (std::string(c.hogFrom) == "127.0.0.1")
            EXPECT_GT(hog.reopened(), 0) << "the hog's connections gave their places";
    }
}

// When every connection of an address is at work, one more gets a clear refusal, not a reset;
// an answered connection that has gone idle gives its place. Directly, and through a trusted
// balancer that names the client (whose address is the one counted and shown).
TEST_P(ConnectionCapTest, OverTheLimitWithAllAtWorkAClearRefusal)
{
    ASSERT_NO_FATAL_FAILURE(serveAndLogin(4, {"--connections-per-address", "1", "--trusted-proxy", "127.0.0.30"}));
    const struct {
        const char *from;
        QByteArray prefix;
        const char *counted;
    } cases[] = {{"127.0.0.12", {}, "127.0.0.12"}, {"127.0.0.30", proxyLine("10.9.0.9"), "10.9.0.9"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from);
        // Four logins in a row, each a slow password check: the connection stays at work.
        RawClient busy(c.from, m_server.port());
        busy.send(c.prefix + loginRequest("X1") + loginRequest("X2") + loginRequest("X3") + loginRequest("X4"));
        QThread::msleep(60);
        RawClient refused(c.from, m_server.port());
        refused.send(c.prefix + pingRequest(m_token, true));
        ASSERT_TRUE(refused.waitClosed(5000));
        const QString answer = QString::fromUtf8(refused.received());
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 503")) << answer.toStdString();
        EXPECT_TRUE(answer.contains("Retry-After: 1")) << answer.toStdString();
        EXPECT_TRUE(answer.contains(QString("no limite de conexões do endereço %1; nada foi feito").arg(c.counted)))
            << answer.toStdString();
        // The four answers come, then the idle connection gives its place to a newcomer.
        QElapsedTimer t;
        t.start();
        while (busy.received().count("HTTP/1.1 200") < 4 && t.elapsed() < 20000 && !busy.closedByServer())
            QThread::msleep(20);
        EXPECT_EQ(busy.received().count("HTTP/1.1 200"), 4);
        RawClient next(c.from, m_server.port());
        next.send(c.prefix + pingRequest(m_token, true));
        ASSERT_TRUE(next.waitClosed(5000));
        EXPECT_TRUE(next.received().startsWith("HTTP/1.1 200")) << next.received().toStdString();
        EXPECT_TRUE(next.received().contains("\"ANA\""));
        EXPECT_TRUE(busy.waitClosed(2000)) << "the idle connection gave its place";
    }
}

// A trusted balancer's connections count against the client each one names.
TEST_P(ConnectionCapTest, ABalancerIsChargedPerClientItNames)
{
    ASSERT_NO_FATAL_FAILURE(
        serveAndLogin(4, {"--connections-per-address", "2", "--trusted-proxy", "127.0.0.4/30,::1"}));
    const char *clients[] = {"10.9.0.1", "10.9.0.2", "10.9.0.3", "10.9.0.1", "10.9.0.1"};
    std::vector<std::unique_ptr<RawClient>> conns;
    for (const char *client : clients) {
        conns.push_back(std::make_unique<RawClient>("127.0.0.5", m_server.port())); // inside 127.0.0.4/30
        conns.back()->send(proxyLine(client));
        QThread::msleep(30);
    }
    EXPECT_TRUE(conns[0]->waitClosed(2000)) << "the third from 10.9.0.1 takes the place of its first";
    for (size_t i = 1; i < conns.size(); ++i)
        EXPECT_FALSE(conns[i]->closedByServer()) << i;
    // A call through it is answered; without its line it is told why.
    RawClient call("127.0.0.5", m_server.port());
    call.send(proxyLine("10.9.0.4") + pingRequest(m_token, true));
    ASSERT_TRUE(call.waitClosed(5000));
    EXPECT_TRUE(call.received().startsWith("HTTP/1.1 200")) << call.received().toStdString();
    EXPECT_TRUE(call.received().contains("\"ANA\""));
    // Its health checks name nobody, and are answered while the process serves.
    RawClient check("127.0.0.5", m_server.port());
    check.send("PROXY UNKNOWN\r\nGET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(check.waitClosed(5000));
    EXPECT_TRUE(check.received().startsWith("HTTP/1.1 200")) << check.received().toStdString();
    EXPECT_TRUE(check.received().endsWith("{\"status\":\"ok\"}")) << check.received().toStdString();
    RawClient bare("127.0.0.5", m_server.port());
    bare.send(pingRequest(m_token, true));
    ASSERT_TRUE(bare.waitClosed(5000));
    EXPECT_TRUE(bare.received().startsWith("HTTP/1.1 400")) << bare.received().toStdString();
    EXPECT_TRUE(QString::fromUtf8(bare.received()).contains("Requisição sem o endereço do cliente"));
    for (const QByteArray &bad : {QByteArray("PROXY TCP4 10.9.0.300 127.0.0.1 1 2\r\n"),
                                  QByteArray("PROXY TCP4 10.9.0.5 127.0.0.1 1 2"), // no end within the longest line
                                  QByteArray("PROXY TCP6 10.9.0.5 127.0.0.1 1 2\r\n"), QByteArray(120, 'P')}) {
        RawClient odd("127.0.0.5", m_server.port());
        odd.send(bad + (bad.endsWith('\n') ? QByteArray() : QByteArray(80, ' ')) + pingRequest(m_token, true));
        ASSERT_TRUE(odd.waitClosed(5000)) << bad.toStdString();
        EXPECT_FALSE(odd.received().contains("\"ANA\"")) << bad.toStdString();
    }
}

// Without --trusted-proxy nobody may name another address: the line is no HTTP. A balancer
// that cannot be read is refused at start.
TEST_P(ConnectionCapTest, AProxyLineIsNotTrustedByDefault)
{
    ASSERT_NO_FATAL_FAILURE(serveAndLogin(4, {"--connections-per-address", "2"}));
    RawClient claim("127.0.0.1", m_server.port());
    claim.send(proxyLine("10.9.0.1") + pingRequest(m_token, true));
    ASSERT_TRUE(claim.waitClosed(5000));
    EXPECT_TRUE(claim.received().startsWith("HTTP/1.1 400")) << claim.received().toStdString();
    EXPECT_FALSE(claim.received().contains("\"ANA\""));
    QString out, err;
    EXPECT_NE(
        ServerProcess::run({"serve", "--db", m_dsnText, "--listen", "127.0.0.1:0", "--trusted-proxy", "10.0.0.0/33"},
                           {}, &out, &err, 30000),
        0);
    EXPECT_TRUE(err.contains("Endereço de balanceador inválido: 10.0.0.0/33")) << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Db, ConnectionCapTest, ::testing::Values(Backend::SQLite), backendName);

} // namespace
