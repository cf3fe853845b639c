// Slow, silent and greedy clients against a real qpx-server: idle and trickling connections
// hold no worker, a request has a deadline as a whole, and one address has a connection limit.
// Clients use other loopback addresses (127.0.0.x) to stand for other machines.
#include "Backend.h"
#include "RawClient.h"
#include "RpcJson.h"
#include "TestTables.h"
#include "rpc/Password.h"
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

using namespace qpx;
using namespace qpx::test;

namespace {

QString from(int i)
{
    return QString("127.0.0.%1").arg(2 + i % 200);
}

class SlowClientTest : public ServedTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(initSchemaWithServer());
        addOperator(m_db, "ANA", "Ana Souza", m_secret);
        m_methodPrefix.clear();
        m_callTimeoutMs = 20000;
    }
    bool pingWorks(const QByteArray &token) const
    {
        return resultValue(served().call("Ping", "[]", token)).toString() == "ANA";
    }
};

TEST_P(SlowClientTest, IdleAndTricklingConnectionsDoNotStopTheService)
{
    constexpr int Idle = 300, Trickling = 300, Calls = 40;
    ASSERT_NO_FATAL_FAILURE(startServer(4, {"--timeout", "20"}));
    const QByteArray token = login("ANA");
    ASSERT_FALSE(token.isEmpty());
    std::vector<std::unique_ptr<RawClient>> idle, trickling;
    for (int i = 0; i < Idle; ++i)
        idle.push_back(std::make_unique<RawClient>(qPrintable(from(i)), m_server.port()));
    for (int i = 0; i < Trickling; ++i) {
        trickling.push_back(std::make_unique<RawClient>(qPrintable(from(i)), m_server.port()));
        trickling.back()->send("POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{");
    }
    int served = 0;
    for (int call = 0; call < Calls; ++call) {
        if (pingWorks(token))
            ++served;
        for (auto &t : trickling)
            t->send(" "); // one more byte of a body that never ends in time
    }
    EXPECT_EQ(served, Calls);
    int open = 0;
    for (auto &c : idle)
        open += c->connected() && !c->closedByServer();
    EXPECT_GT(open, Idle * 9 / 10) << "idle connections are not dropped before their keep-alive wait";
}

TEST_P(SlowClientTest, ARequestHasADeadlineAsAWholeHoweverOftenItSends)
{
    ASSERT_NO_FATAL_FAILURE(startServer(4, {"--timeout", "2"}));
    RawClient headers("127.0.0.2", m_server.port()), body("127.0.0.3", m_server.port()),
        shortBody("127.0.0.4", m_server.port());
    ASSERT_TRUE(headers.connected() && body.connected() && shortBody.connected());
    headers.send("P");
    body.send("POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n{");
    shortBody.send("POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n{\"jsonrpc\":\"2.0\"}");
    QElapsedTimer timer;
    timer.start();
    bool headersGone = false, bodyGone = false;
    const QByteArray rest =
        "OST /rpc HTTP/1.1\r\nHost: x\r\nX-Pad: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n";
    for (int i = 0; timer.elapsed() < 8000 && !(headersGone && bodyGone); ++i) {
        // A byte every 200 ms: never silent long enough for a timeout that counts per read.
        headers.send(rest.mid(i % rest.size(), 1));
        body.send(" ");
        QThread::msleep(200);
        headersGone = headersGone || headers.closedByServer();
        bodyGone = bodyGone || body.closedByServer();
    }
    EXPECT_TRUE(headersGone) << "trickled headers";
    EXPECT_TRUE(bodyGone) << "trickled body";
    EXPECT_LT(timer.elapsed(), 6000);
    EXPECT_TRUE(shortBody.closedByServer()) << "a body shorter than its length";
}

TEST_P(SlowClientTest, OneAddressGetsOnlyItsShareOfConnections)
{
    constexpr int Limit = 16;
    ASSERT_NO_FATAL_FAILURE(startServer(4, {"--connections-per-address", QString::number(Limit)}));
    std::vector<std::unique_ptr<RawClient>> mine;
    for (int i = 0; i < Limit; ++i) {
        mine.push_back(std::make_unique<RawClient>("127.0.0.7", m_server.port()));
        QThread::msleep(5); // accepted in this order
    }
    QThread::msleep(300);
    for (auto &c : mine)
        EXPECT_FALSE(c->closedByServer());
    // One more from the address takes the place of its oldest silent connection, and is served.
    RawClient extra("127.0.0.7", m_server.port());
    extra.send("POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    EXPECT_TRUE(extra.waitClosed(5000));
    EXPECT_TRUE(extra.received().startsWith("HTTP/1.1 200")) << extra.received().toStdString();
    EXPECT_TRUE(mine.front()->waitClosed(2000)) << "the oldest silent connection gives its place";
    int open = 0;
    for (size_t i = 1; i < mine.size(); ++i)
        open += !mine[i]->closedByServer();
    EXPECT_EQ(open, Limit - 1) << "the others stay";
    // Other addresses are served all along.
    const QByteArray token = login("ANA");
    ASSERT_FALSE(token.isEmpty());
    EXPECT_TRUE(pingWorks(token));
}

INSTANTIATE_TEST_SUITE_P(Db, SlowClientTest, ::testing::Values(Backend::SQLite), backendName);

} // namespace
