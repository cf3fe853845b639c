// The HTTP front in process: how much of a request body the server takes in, however it is sent.
#include "Backend.h"
#include "RpcJson.h"
#include "TestTables.h"
#include "rpc/Dispatcher.h"
#include "rpc/HttpServer.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <thread>

using namespace qpx;
using namespace qpx::test;

namespace {

// 65536 bytes. prepare() hands it to the server as the largest body, and the oversized test body
// is built as twice this, so changing it moves both together.
constexpr size_t BodyLimit = 64 * 1024;

// Encodes a body in HTTP/1.1 chunks of at most 8192 bytes, each preceded by its size in
// hexadecimal. 131072 bytes give 16 chunks headed "2000"; an empty body gives the closing zero
// chunk alone.
QByteArray chunked(const QByteArray &body)
{
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += 8192) {
        const QByteArray piece = body.mid(at, 8192);
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

class HttpBodyTest : public SessionMethodsTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(SessionMethodsTest::prepare());
        rpc::HttpOptions options;
        options.threads = 2;
        options.maxBodyBytes = BodyLimit;
        options.readTimeoutSec = options.writeTimeoutSec = 20;
        ASSERT_NO_FATAL_FAILURE(startHttp(options));
    }

    QByteArray login() { return httpLogin(m_http->port(), "ANA", m_secret); }
};

TEST_P(HttpBodyTest, BodyOverTheLimitIsRefusedHoweverItIsSent)
{
    const QByteArray head = "POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
    const QByteArray over(qsizetype(2 * BodyLimit), ' ');
    // A body without a length is refused before it is read.
    const struct {
        const char *what;
        QByteArray request;
        int status;
    } cases[] = {
        {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n" + chunked(over), 413},
        {"without a length", head + "\r\n" + over, 411},
        {"declared length", head + "Content-Length: " + QByteArray::number(over.size()) + "\r\n\r\n" + over, 413},
    };
    for (const auto &c : cases) {
        const HttpReply r = httpRaw(m_http->port(), c.request, 10000);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.toStdString();
        // The status alone is not enough: a refusal must also carry a JSON-RPC error, so that a
        // client that reads only the body can tell what happened.
        EXPECT_EQ(parse(r.body)["error"].toObject()["code"].toInt(), rpc::ErrorCode::InvalidRequest) << c.what;
    }

    // A chunked body within the limit is served, and so is everyone after the refusals.
    const QByteArray token = login();
    ASSERT_FALSE(token.isEmpty());
    // The token comes from a login made after the three refusals, so this call also shows that
    // they left the server answering.
    const HttpReply ping = httpRaw(m_http->port(), head + "Authorization: Bearer " + token +
                                                       "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
                                                       chunked(rpcBody("Ping", "[]")));
    EXPECT_EQ(parse(ping.body)["result"].toObject()["value"].toString(), "ANA") << ping.body.toStdString();
}

TEST_P(HttpBodyTest, NotificationsGetNoContentAndTheConnectionGoesOn)
{
    const QByteArray token = login();
    ASSERT_FALSE(token.isEmpty());
    const QByteArray head =
        "POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nAuthorization: Bearer " + token + "\r\n";
    // extra goes in between the common headers and Content-Length, so it must be whole header
    // lines, each ending in CRLF, or empty.
    const auto post = [&](const QByteArray &body, const QByteArray &extra = {}) {
        return head + extra + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    // One connection: the notification's empty answer, then the next request's answer.
    const QByteArray notification = R"({"jsonrpc":"2.0","method":"Ping","params":[]})";
    // It has no "id" member, which in JSON-RPC 2.0 makes it a notification: the caller expects no
    // response object.
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_http->port()));
    ASSERT_TRUE(s.waitForConnected(5000));
    // Both requests leave in one write, the second before any answer is read. Only the second asks
    // to close, which lets the loop below end without waiting out its timeout.
    s.write(post(notification) + post(rpcBody("Ping", "[]"), "Connection: close\r\n"));
    QByteArray raw;
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(10000))
        raw += s.readAll();
    // Takes what was still buffered when the socket left the connected state, since the loop stops
    // there without reading again.
    raw += s.readAll();
    ASSERT_TRUE(raw.startsWith("HTTP/1.1 204")) << raw.toStdString();
    // The 204 answer is at position 0, so the second status line must be found further on; -1
    // means that it never came.
    const qsizetype second = raw.indexOf("HTTP/1.1 200");
    ASSERT_GT(second, 0) << raw.toStdString();
    EXPECT_FALSE(raw.left(second).contains("{")) << "the notification was answered: " << raw.toStdString();
    EXPECT_TRUE(raw.mid(second).contains("\"value\":\"ANA\"")) << raw.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Db, HttpBodyTest, ::testing::Values(Backend::SQLite), backendName);

} // namespace
