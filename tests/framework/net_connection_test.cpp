/*
 * Runs TNetConnection against real servers on loopback and checks both what it sends and what it
 * makes of the answers. RpcServer parses each request, records it and lets a handler choose the
 * answer; DroppingServer works on bare sockets so that it can cut a connection in the middle of a
 * call. The fixture sets a session token for each test and point() aims a connection at a server's
 * port, which has to happen before the first call or Open(). Servers run on threads of their own,
 * so what they share with the test is locked or atomic.
 */
#include "qvl/core/Abort.h"
#include "qvl/core/Quorvel.h"
#include "qvl/data/PacketCodec.h"
#include "qvl/data/RowStore.h"
#include "qvl/net/NetConnection.h"
#include "qvl/services/Consiste.h"
#include "support/ScriptedInteraction.h"
#include <QCloseEvent>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUuid>
#include <QWidget>
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace qvl;

namespace {

// A JSON-RPC endpoint in this process on an ephemeral loopback port. The handler gets the
// request object and returns the "result" or "error" member to answer with.
class RpcServer {
public:
    using Handler = std::function<QJsonObject(const QJsonObject &request)>;

    // Returns only once the server is accepting calls, so a test can connect straight away. The
    // port is bound before the thread starts and is therefore known to the caller without waiting.
    explicit RpcServer(Handler handler) : m_handler(std::move(handler))
    {
        m_server.Post("/rpc", [this](const httplib::Request &req, httplib::Response &res) {
            const QJsonObject request = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
            {
                // Held only while the call is recorded. A handler may sleep for seconds, and the
                // test must be able to read the lists meanwhile.
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
                m_authorizations.push_back(QString::fromStdString(req.get_header_value("Authorization")));
                m_ports.push_back(req.remote_port);
            }
            QJsonObject answer = m_handler(request);
            answer.insert("jsonrpc", "2.0");
            // The request's id is echoed, so handlers supply only the "result" or "error" member.
            answer.insert("id", request.value("id"));
            // exchange() reads and clears the flag in one step, so a single answer carries the
            // header even if two are being prepared at once.
            if (m_closeAfter.exchange(false))
                res.set_header("Connection", "close");
            res.set_content(QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString(), "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) // stop() before the loop runs would be lost
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~RpcServer() { stop(); }
    // May be called again: after the join the thread is no longer joinable and the call does
    // nothing. deadPort() relies on this, as it stops the server before the destructor does.
    void stop()
    {
        if (m_thread.joinable()) {
            m_server.stop();
            m_thread.join();
        }
    }
    int port() const { return m_port; }
    // Returns a copy, since the list may grow on a server thread once the lock is released. Before
    // any call the result is an empty object.
    QJsonObject lastRequest()
    {
        std::lock_guard lock(m_mutex);
        return m_requests.empty() ? QJsonObject() : m_requests.back();
    }
    QString lastAuthorization()
    {
        std::lock_guard lock(m_mutex);
        return m_authorizations.empty() ? QString() : m_authorizations.back();
    }
    // The client's port of each call: calls on one connection share it.
    std::vector<int> clientPorts()
    {
        std::lock_guard lock(m_mutex);
        return m_ports;
    }
    // The next answer closes its connection, as a server does at its limit of calls per connection.
    void closeAfterNextAnswer() { m_closeAfter = true; }
    int requestCount()
    {
        std::lock_guard lock(m_mutex);
        return int(m_requests.size());
    }

private:
    Handler m_handler;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    // Guards the three lists below. They are filled together, so the same index in each belongs to
    // the same call.
    std::mutex m_mutex;
    std::vector<QJsonObject> m_requests;
    std::vector<QString> m_authorizations;
    std::vector<int> m_ports;
    std::atomic<bool> m_closeAfter{false};
};

// A server that reads each call and, for the first call of each connection it is told to,
// closes the connection without answering, as a server process killed mid-call does. The
// other calls are answered "ok"; GET (the connection's probe) gets an empty answer.
class DroppingServer {
public:
    // drops is the number of POSTs to swallow over the server's whole life, not per connection. If
    // the socket can't be set up, port() stays 0 and no thread is started, so tests check the port
    // first.
    explicit DroppingServer(int drops) : m_drops(drops)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port is left at zero, which makes the system pick a free one; getsockname() then
        // tells which.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_fd, 16) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~DroppingServer()
    {
        // The order matters: the flag is set, shutdown() wakes an accept4() that is waiting, and
        // the descriptor is closed only after the thread has ended. Closed earlier, its number
        // could be reused while the thread still accepts on it.
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }
    int port() const { return m_port; }
    int posts() const { return m_posts; }

private:
    void run()
    {
        while (!m_stop) {
            // Connections are served one at a time; a second one waits in the listen queue until
            // serve() returns.
            const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                return;
            // A recv() that gets nothing for five seconds fails, which ends serve(). Without this
            // a client that keeps an idle connection open would hold up the destructor's join.
            timeval tv{5, 0};
            ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            serve(c);
            ::close(c);
        }
    }
    // Answers requests on one connection until the client closes it, a receive fails or a call is
    // to be dropped. Returning is what cuts the connection, because run() closes the socket right
    // afterwards.
    void serve(int c)
    {
        // Lives across requests: one recv() may bring the end of one request and the start of the
        // next.
        std::string in;
        char buf[4096];
        for (;;) {
            size_t head = in.find("\r\n\r\n");
            while (head == std::string::npos) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    return;
                in.append(buf, size_t(n));
                head = in.find("\r\n\r\n");
            }
            size_t length = 0;
            // The header counts only if it lies before the blank line, so the same text inside a
            // body isn't taken for it. Its name with colon and space is 16 characters long.
            // Without the header the body length is 0.
            const size_t cl = in.find("Content-Length: ");
            if (cl != std::string::npos && cl < head)
                length = std::stoul(in.substr(cl + 16));
            // A request is complete after its headers, the 4 bytes of the blank line and the body.
            // With head at 150 and length 80, that is 234 bytes.
            while (in.size() < head + 4 + length) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    return;
                in.append(buf, size_t(n));
            }
            const std::string request = in.substr(0, head + 4 + length);
            in.erase(0, head + 4 + length);
            std::string answer;
            // rfind() with position 0 tests only the start of the text, so this asks whether the
            // request line begins with POST.
            if (request.rfind("POST", 0) == 0) {
                ++m_posts;
                // The call was counted before this point, so posts() includes the dropped ones.
                // That is how a test tells a repeated call from one sent once.
                if (m_drops > 0) {
                    --m_drops;
                    return; // the call arrived; its answer never leaves
                }
                // Copies the id as text from after "id": up to the next comma, so
                // {"id":7,"method"... gives 7. This needs an id written without a space and
                // followed by another member.
                const size_t id = request.find("\"id\":") + 5;
                const std::string body =
                    "{\"jsonrpc\":\"2.0\",\"id\":" + request.substr(id, request.find(',', id) - id) +
                    ",\"result\":{\"value\":\"ok\",\"refs\":[]}}";
                answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n" + body;
            } else {
                // The zero length tells the client that the answer is complete, so the connection
                // can carry the call that follows.
                answer = "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n";
            }
            ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
    }

    // m_drops counts down the calls still to be swallowed. posts() is read by the test while the
    // server thread is counting, hence the atomics.
    int m_fd = -1, m_port = 0;
    std::atomic<int> m_drops, m_posts{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The refs are the new values of the by-reference arguments, in the order in which those arguments
// were passed.
QJsonObject result(const QJsonValue &value, const QJsonArray &refs = {})
{
    return {{"result", QJsonObject{{"value", value}, {"refs", refs}}}};
}
QJsonObject error(int code, const QString &message)
{
    return {{"error", QJsonObject{{"code", code}, {"message", message}}}};
}

// The null float in the second row lets a packet with a missing value pass through the connection
// too.
const QJsonObject kPacket =
    QJsonDocument::fromJson(
        R"({"fields":[{"name":"CDBEMATIVO","type":"string","size":10},{"name":"VRBEM","type":"float"}],
        "rows":[["0000000001",10.5],["0000000002",null]]})")
        .object();

// A port nothing listens on: taken from a server that is then stopped.
int deadPort()
{
    // The handler is never called. The port is only free again, not reserved, so another process
    // could in principle take it before the test connects.
    RpcServer s([](const QJsonObject &) { return QJsonObject(); });
    const int port = s.port();
    s.stop();
    return port;
}

class NetConnectionTest : public ::testing::Test {
protected:
    // A fresh random token for each test means the Authorization check can't succeed on one left
    // by an earlier test.
    void SetUp() override { Quorvel::SetToken(QUuid::createUuid().toString(QUuid::WithoutBraces)); }
    void TearDown() override { Quorvel::ClearSession(); }
    void point(TNetConnection &net, int port)
    {
        net.ServerName = "QPX00200.rdmBem";
        // The port is captured by value because the function runs later, when the connection opens
        // and the parameter is gone. Tests that count openings keep this function and call it from
        // their own.
        net.BeforeConnect = [port](TNetConnection &c) {
            c.Host = "127.0.0.1";
            c.Port = port;
        };
    }
};

} // namespace

TEST_F(NetConnectionTest, SendsTheFiveKindsAndWritesReferencesBack)
{
    RpcServer server([](const QJsonObject &) { return result(kPacket, {"0000000042"}); });
    TNetConnection net;
    net.ThrowException = false;
    point(net, server.port());
    // Opened explicitly here; other tests let the first call do it.
    net.Open();
    EXPECT_TRUE(net.Connected());

    // One insert, to be sent as the "var" argument, where a change set travels as an object with
    // "changes".
    ChangeSet delta;
    delta.fields = {FieldDef{"CDBEMATIVO", FieldType::String, 10}};
    delta.changes.push_back({ChangeSet::Op::Insert, {}, {QString("0000000001")}});
    QString next = "0000000000";
    // The C++ type of each argument picks its kind on the wire: text gives "str", rpc::Ref "ref",
    // a change set or rpc::Var "var", a date "date" and a double "num". The last two arguments are
    // empty and check that a null keeps its kind.
    const QVariant answer =
        net.call("GetBem", "01", rpc::Ref(next), delta, QDate(2024, 1, 31), 2.5, rpc::Var(QVariant()), QDate());

    const QJsonObject request = server.lastRequest();
    EXPECT_EQ(request.value("jsonrpc").toString(), "2.0");
    EXPECT_EQ(request.value("method").toString(), "QPX00200.rdmBem.GetBem");
    EXPECT_EQ(server.lastAuthorization(), "Bearer " + Quorvel::Token());
    const QJsonArray params = request.value("params").toArray();
    ASSERT_EQ(params.size(), 7);
    EXPECT_EQ(params[0].toObject(), QJsonObject({{"str", "01"}}));
    EXPECT_EQ(params[1].toObject(), QJsonObject({{"ref", "0000000000"}}));
    const QJsonObject var = params[2].toObject().value("var").toObject();
    EXPECT_EQ(var.value("changes").toArray().size(), 1);
    EXPECT_EQ(var.value("changes").toArray()[0].toObject().value("op").toString(), "insert");
    // Only the start is compared, so the test doesn't depend on how fractions of a second are
    // written.
    EXPECT_TRUE(params[3].toObject().value("date").toString().startsWith("2024-01-31T00:00:00"));
    EXPECT_EQ(params[4].toObject(), QJsonObject({{"num", 2.5}}));
    // contains() is needed beside isNull(), since the kind must be present with a null value and
    // not merely be absent.
    EXPECT_TRUE(params[5].toObject().contains("var") && params[5].toObject().value("var").isNull());
    EXPECT_TRUE(params[6].toObject().contains("date") && params[6].toObject().value("date").isNull());

    ASSERT_EQ(answer.metaType(), QMetaType::fromType<DataPacket>());
    const DataPacket packet = Consiste::CheckResultServ(answer, true, 0);
    EXPECT_EQ(packet.rowCount(), 2);
    EXPECT_EQ(packet.rows->value(0, 1).toDouble(), 10.5);
    // The server's single ref goes to the only rpc::Ref argument, so next changes from
    // "0000000000" to "0000000042".
    EXPECT_EQ(next, "0000000042");
}

// A method of the wire's table goes out under the table's name, and only with the table's
// argument kinds: a call that departs from them is refused before anything is sent.
TEST_F(NetConnectionTest, ATableMethodIsSentOnlyWithTheTablesArgumentKinds)
{
    RpcServer server([](const QJsonObject &) { return result("ok", {"S1", "T"}); });
    TNetConnection net;
    point(net, server.port());
    // The two references take the server's refs in order: serie becomes "S1" and all receives "T".
    QString serie = "", all = "T";

    EXPECT_EQ(net.call(wire::method::GetSerieNF, "F1", rpc::Ref(serie), rpc::Ref(all)).toString(), "ok");
    EXPECT_EQ(server.lastRequest().value("method").toString(), "QPX00200.rdmBem.GetSerieNF");
    EXPECT_EQ(serie, "S1");
    EXPECT_EQ(server.requestCount(), 1);

    struct Case {
        const char *what;
        QList<RpcArg> args;
    };
    // The first and last cases have the right number of arguments and differ only in kind, so
    // counting them wouldn't be enough to refuse them.
    const Case wrong[] = {
        {"a string where a reference is due", {RpcArg("F1"), RpcArg("S1"), rpc::Ref(all)}},
        {"an argument short", {RpcArg("F1"), rpc::Ref(serie)}},
        {"an argument over", {RpcArg("F1"), rpc::Ref(serie), rpc::Ref(all), RpcArg("x")}},
        {"a number for the string", {RpcArg(1.0), rpc::Ref(serie), rpc::Ref(all)}},
    };
    for (const Case &c : wrong) {
        // Both the blocking and the waiting call must make the check. It raises std::logic_error,
        // a type apart from the EServerError that reports a failure from the server.
        EXPECT_THROW(net.callList(wire::method::GetSerieNF, c.args), std::logic_error) << c.what;
        EXPECT_THROW(net.callListWaiting(wire::method::GetSerieNF, c.args), std::logic_error) << c.what;
    }
    EXPECT_THROW(net.call(wire::method::GetFornecedor, "extra"), std::logic_error);
    // Still the one valid call: none of the refused ones reached the server, and the references
    // kept their values.
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(serie, "S1");
}

TEST_F(NetConnectionTest, AnErrorBecomesAnErrorVariantOrAnException)
{
    RpcServer server([](const QJsonObject &) { return error(-32000, "Já existe bem com este número."); });
    TNetConnection net;
    // With ThrowException off, a failure comes back as a variant that IsServerError() recognises.
    net.ThrowException = false;
    point(net, server.port());
    QString ref = "antes";
    const QVariant answer = net.call("SetBem", rpc::Ref(ref)); // connects on first use
    ASSERT_TRUE(IsServerError(answer));
    EXPECT_EQ(ToServerError(answer).message, "Já existe bem com este número.");
    EXPECT_EQ(ToServerError(answer).code, -32000);
    // An error answer leaves by-reference arguments as they were.
    EXPECT_EQ(ref, "antes");

    ScriptedInteraction ui;
    // CheckResultServ() raises on an error variant; RunEvent() catches that, shows the message and
    // returns false. ui stands in for the user and records what was shown.
    EXPECT_FALSE(RunEvent([&] { Consiste::CheckResultServ(answer, true, 0); }));
    EXPECT_EQ(ui.messageTexts(), QStringList({"Já existe bem com este número."}));
    EXPECT_EQ(ui.messages()[0].type, MsgType::Error);

    net.ThrowException = true;
    try {
        net.call("SetBem");
        // Reached only if the call doesn't throw; without it the test would pass when no exception
        // comes.
        FAIL() << "no exception";
    } catch (const EServerError &e) {
        EXPECT_EQ(e.error().message, "Já existe bem com este número.");
    }
}

TEST_F(NetConnectionTest, AServerThatIsDownGivesAClearMessage)
{
    const int port = deadPort();
    const QString expected = QString("Não foi possível conectar ao servidor de aplicação em 127.0.0.1:%1.").arg(port);
    // ThrowException is left at its default here, under which Open() throws.
    TNetConnection net;
    point(net, port);
    try {
        net.Open();
        FAIL() << "connected to a dead port";
    } catch (const EServerError &e) {
        EXPECT_EQ(e.error().message, expected);
    }
    EXPECT_FALSE(net.Connected());

    net.ThrowException = false;
    // The call tries to connect by itself and must report the same text as Open(), this time as a
    // variant.
    const QVariant answer = net.call("GetBem", "01");
    ASSERT_TRUE(IsServerError(answer));
    EXPECT_EQ(ToServerError(answer).message, expected);

    // Neither server name nor address was given, and even so the call must end in an error
    // variant.
    TNetConnection unset;
    unset.ThrowException = false;
    EXPECT_TRUE(IsServerError(unset.call("GetBem")));
}

// A long call made with callWaiting: the event loop runs meanwhile (timers fire, the idle
// release is kept from cutting the request), a window's close box is held off until the
// answer is in, and the answer and the by-reference values arrive as with call.
TEST_F(NetConnectionTest, AWaitedCallKeepsTheEventLoopRunningAndHoldsClosesUntilTheAnswer)
{
    // The answer takes 600 ms, far longer than both the 50 ms idle release and the 20 ms timer, so
    // each of them falls due several times during the call.
    RpcServer server([](const QJsonObject &) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        return result(kPacket, {"0000000042"});
    });
    TNetConnection net;
    net.ThrowException = false;
    net.IdleReleaseMs = 50;
    point(net, server.port());
    net.Open();
    QWidget window;
    window.show();
    int ticks = 0;
    QTimer tick;
    // Only the first tick posts the close, which places it inside the waiting time. The event
    // queue takes ownership of the new event.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        if (ticks == 1) // the close box while the answer is awaited
            QCoreApplication::postEvent(&window, new QCloseEvent);
    });
    tick.start(20);
    QString next = "0000000000";
    const QVariant answer = net.callWaiting("SetSuspensaoLote", "01", rpc::Ref(next));
    tick.stop();
    // About 30 ticks fit into 600 ms; asking for 5 leaves room for a busy machine, while a blocked
    // event loop would give none.
    EXPECT_GE(ticks, 5) << "timers ran while the call was awaited";
    EXPECT_TRUE(window.isVisible()) << "the close was held off";
    ASSERT_EQ(answer.metaType(), QMetaType::fromType<DataPacket>()) << ToServerError(answer).message.toStdString();
    const DataPacket packet = Consiste::CheckResultServ(answer, true, 0);
    EXPECT_EQ(packet.rowCount(), 2);
    EXPECT_EQ(next, "0000000042");
}

TEST_F(NetConnectionTest, ASlowServerTimesOutAndTheNextCallReconnects)
{
    // Declared before the server, whose handler refers to it, so it is still there when the
    // server's destructor waits for that handler. It is atomic because the handler reads it on a
    // server thread.
    std::atomic<bool> slow{true};
    RpcServer server([&](const QJsonObject &) {
        if (slow)
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        return result("ok");
    });
    TNetConnection net;
    net.ThrowException = false;
    // One second against a handler that sleeps 2.5 seconds, so the client gives up well before the
    // answer exists.
    net.ReadTimeoutSec = 1;
    int connects = 0;
    point(net, server.port());
    // Keeps the function set by point(), so the wrapper can count the openings and still supply
    // host and port.
    auto base = net.BeforeConnect;
    net.BeforeConnect = [&](TNetConnection &c) {
        ++connects;
        base(c);
    };
    const QVariant answer = net.call("GetBem");
    ASSERT_TRUE(IsServerError(answer));
    EXPECT_EQ(ToServerError(answer).message,
              QString("O servidor de aplicação em 127.0.0.1:%1 não respondeu a tempo.").arg(server.port()));
    EXPECT_FALSE(net.Connected());
    slow = false;
    EXPECT_EQ(net.call("GetBem").toString(), "ok");
    // One opening for the call that timed out and one for the next: a timeout drops the connection
    // instead of leaving it to receive a late answer.
    EXPECT_EQ(connects, 2);
}

TEST_F(NetConnectionTest, CallsShareOneConnectionThatIsReopenedWhenTheServerClosesIt)
{
    RpcServer server([](const QJsonObject &) { return result("ok"); });
    TNetConnection net;
    net.ThrowException = false;
    int connects = 0;
    point(net, server.port());
    auto base = net.BeforeConnect;
    net.BeforeConnect = [&](TNetConnection &c) {
        ++connects;
        base(c);
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(net.call("GetBem").toString(), "ok");
    // The client's port number identifies the TCP connection, so equal ports mean that the calls
    // shared it.
    std::vector<int> ports = server.clientPorts();
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0], ports[1]);
    EXPECT_EQ(ports[1], ports[2]);

    // The fourth call still travels on the old connection and its answer closes it. The fifth
    // therefore comes from a new port, which the sixth shares.
    server.closeAfterNextAnswer();
    ASSERT_EQ(net.call("GetBem").toString(), "ok");
    ASSERT_EQ(net.call("GetBem").toString(), "ok");
    ASSERT_EQ(net.call("GetBem").toString(), "ok");
    ports = server.clientPorts();
    EXPECT_EQ(ports[3], ports[2]);
    EXPECT_NE(ports[4], ports[3]); // reopened after the server closed it
    EXPECT_EQ(ports[5], ports[4]);
    EXPECT_EQ(connects, 1); // without a new Open: same server, same session
    EXPECT_TRUE(net.Connected());
}

// A call whose answer is lost after it went out (the server process ended under it): a read is
// sent again once on a new connection; a call that stores is not sent again, and the message
// says that it may have been done.
TEST_F(NetConnectionTest, ALostAnswerIsAskedAgainOnlyForAReadOnlyCall)
{
    // The method's name is all that separates the two groups, as every case passes the same
    // argument. The reading names include one with a small first letter and one that doesn't begin
    // with "get".
    const struct {
        const char *method;
        bool reads;
    } cases[] = {{"GetBem", true},  {"getCalculosQpx", true}, {"OpenQuery", true},
                 {"SetBem", false}, {"Inclui_Obs", false},    {"CadastAuto", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        // A new server for each case, with one drop: the first POST is lost and later ones are
        // answered.
        DroppingServer server(1);
        ASSERT_GT(server.port(), 0);
        TNetConnection net;
        net.ThrowException = false;
        point(net, server.port());
        const QVariant answer = net.call(c.method, "01");
        if (c.reads) {
            EXPECT_EQ(answer.toString(), "ok");
            // The lost call and its repetition.
            EXPECT_EQ(server.posts(), 2);
        } else {
            ASSERT_TRUE(IsServerError(answer));
            EXPECT_EQ(ToServerError(answer).code, seConnect);
            EXPECT_EQ(ToServerError(answer).message,
                      QString("A conexão com o servidor de aplicação em 127.0.0.1:%1 foi interrompida antes da "
                              "resposta, e não se sabe se a operação foi concluída. Atualize a tela e confira antes "
                              "de repeti-la.")
                          .arg(server.port()));
            // Checked before the next call below, which would raise the count.
            EXPECT_EQ(server.posts(), 1) << "never sent twice";
            EXPECT_EQ(net.call(c.method, "01").toString(), "ok") << "the next call reconnects";
        }
    }
    // A read whose second try is lost too fails with the message of a cut answer.
    DroppingServer twice(2);
    TNetConnection net;
    net.ThrowException = false;
    point(net, twice.port());
    const QVariant answer = net.call("GetBem", "01");
    ASSERT_TRUE(IsServerError(answer));
    EXPECT_TRUE(ToServerError(answer).message.contains("nada foi carregado"))
        << ToServerError(answer).message.toStdString();
    // The first try and a single repetition; a third try would have been answered "ok".
    EXPECT_EQ(twice.posts(), 2);
}

TEST_F(NetConnectionTest, LoginAnswersTheTokenOrTheRefusal)
{
    const QString password = QUuid::createUuid().toString();
    const QString token = QUuid::createUuid().toString();
    // Answers the token only for two string arguments with the expected user and password;
    // anything else gets the refusal.
    RpcServer server([&](const QJsonObject &req) {
        const QJsonArray p = req.value("params").toArray();
        if (req.value("method").toString() == "Login" && p.size() == 2 &&
            p[0].toObject().value("str").toString() == "DEMO" && p[1].toObject().value("str").toString() == password)
            return result(token);
        return error(-32010, "Operador ou senha inválidos.");
    });
    QString err;
    EXPECT_EQ(TNetConnection::Login("127.0.0.1", server.port(), "DEMO", password, &err), token);
    EXPECT_TRUE(err.isEmpty());
    // The fixture has already set a session token, yet a login must go out without it.
    EXPECT_TRUE(server.lastAuthorization().isEmpty());
    EXPECT_TRUE(TNetConnection::Login("127.0.0.1", server.port(), "DEMO", "errada", &err).isEmpty());
    EXPECT_EQ(err, "Operador ou senha inválidos.");
    // The password is correct here, so the failure can only come from the connection, and err must
    // say so instead of keeping the refusal from before.
    EXPECT_TRUE(TNetConnection::Login("127.0.0.1", deadPort(), "DEMO", password, &err).isEmpty());
    EXPECT_TRUE(err.startsWith("Não foi possível conectar")) << err.toStdString();
}
