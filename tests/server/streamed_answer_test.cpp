// Answers streamed over HTTP while the method produces them: the same bytes as the buffered
// answer, a client that stops reading holds neither the worker nor memory, a failure midway
// cuts the connection, and the connection serves on after a streamed answer.
#include "RpcJson.h"
#include "TestTables.h"
#include "methods/Helpers.h"
#include "rpc/HttpServer.h"
#include "store/StoreError.h"
#include "wire/Json.h"
#include <QElapsedTimer>
#include <QJsonArray>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace qpx;
using namespace qpx::test;

namespace {

// The letters are ASCII, so this count of characters is also the count of bytes in the answer,
// apart from quotes and separators. The tests derive their size limits from it.
constexpr qsizetype PieceBytes = 100 * 1024;

// A raw connection to the server, read at the test's pace.
class Socket {
public:
    // A failed connection leaves m_fd at -1, and send() and readUntil() then answer false, so a
    // test notices at its first send.
    explicit Socket(int port, int receiveBuffer = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) // before connecting, so the window stays small
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(port));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // True only when the kernel took all the bytes. MSG_NOSIGNAL turns a write to a connection the
    // server has closed into an error instead of a SIGPIPE that would end the test program.
    bool send(const QByteArray &bytes)
    {
        return m_fd >= 0 && ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // Reads until done(received) holds or the server closes; false on a close or a timeout.
    bool readUntil(const std::function<bool(const QByteArray &)> &done, int timeoutMs = 20000)
    {
        char buf[64 * 1024];
        // The predicate sees everything received so far, before each read, so data already here is
        // enough to return at once. The timeout counts for each wait, not for the whole call.
        while (!done(m_in)) {
            pollfd p{m_fd, POLLIN, 0};
            if (m_fd < 0 || ::poll(&p, 1, timeoutMs) <= 0)
                return false;
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            // Only this branch sets m_closed. After a false result closed() therefore tells a
            // connection that ended from one that merely went silent.
            if (n <= 0) {
                m_closed = true;
                return false;
            }
            m_in.append(buf, n);
        }
        return true;
    }
    // Returned by reference so that a test can cut off an answer it has consumed before reading
    // the next on the same connection.
    QByteArray &received() { return m_in; }
    bool closed() const { return m_closed; }

private:
    int m_fd = -1;
    QByteArray m_in;
    bool m_closed = false;
};

// No Connection header is sent, so the version decides: an HTTP/1.1 connection stays open by
// default, an HTTP/1.0 one is closed after the answer.
QByteArray request(const QByteArray &token, const QByteArray &body, const QByteArray &version = "1.1")
{
    return "POST /rpc HTTP/" + version + "\r\nHost: x\r\nContent-Type: application/json\r\nAuthorization: Bearer " +
           token + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The body of a complete chunked answer in text, or nothing while it is incomplete.
std::optional<QByteArray> chunkedBody(const QByteArray &text, qsizetype *end = nullptr)
{
    // Walks the chunks from the start on each call: size in hexadecimal, CRLF, data, CRLF. In
    // "5\r\nhello\r\n0\r\n\r\n" the first size line ends at 1, the next chunk starts at 1 + 2 + 5
    // + 2 = 10, and its size 0 ends the body.
    qsizetype at = text.indexOf("\r\n\r\n");
    if (at < 0)
        return std::nullopt;
    at += 4;
    QByteArray body;
    for (;;) {
        const qsizetype line = text.indexOf("\r\n", at);
        if (line < 0)
            return std::nullopt;
        bool ok = false;
        const qsizetype size = text.mid(at, line - at).toLongLong(&ok, 16);
        // A chunk counts only when its closing CRLF is here too, so a cut within the data or right
        // after it gives nothing.
        if (!ok || text.size() < line + 2 + size + 2)
            return std::nullopt;
        if (size == 0) {
            // The position just past the last blank line, where the next answer on the connection
            // begins. Trailer fields after the last chunk are not handled.
            if (end)
                *end = line + 4;
            return body;
        }
        body.append(text.mid(line + 2, size));
        at = line + 2 + size + 2;
    }
}

class StreamedAnswerTest : public SessionMethodsTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(SessionMethodsTest::prepare());
        // Letras(ref note, num pieces, num failAt): a list of `pieces` strings of PieceBytes
        // letters, written a string at a time; a database failure before piece failAt (-1: none).
        m_registry.add("Letras", {rpc::ArgKind::Ref, rpc::ArgKind::Num, rpc::ArgKind::Num},
                       [this](rpc::CallContext &ctx) {
                           // The reference parameter has to come back beside the streamed value;
                           // the first test looks for this text.
                           ctx.setRef(0, "visto");
                           const int pieces = int(ctx.num(1)), failAt = int(ctx.num(2));
                           return ctx.stream([&](store::PacketSink &sink) {
                               // The loop below would write nothing for zero pieces, which is no
                               // JSON value.
                               if (pieces == 0)
                                   return sink.write("[]");
                               // For three pieces the writes are ["aaa…" then ,"bbb…" then
                               // ,"ccc…"], valid JSON only when joined. failAt 0 throws before
                               // anything is written, failAt 4 after pieces 0 to 3.
                               for (int i = 0; i < pieces; ++i) {
                                   if (i == failAt)
                                       throw store::StoreError("Erro ao acessar o banco de dados.");
                                   QByteArray piece = i == 0 ? "[" : ",";
                                   piece += wire::json::quoted(QString(PieceBytes, QChar('a' + i % 26)));
                                   if (i == pieces - 1)
                                       piece += "]";
                                   sink.write(piece);
                                   // Counted after write() returns, so a piece whose write blocks
                                   // or throws is not included. The counter is atomic because a
                                   // server thread raises it while the test's thread reads it.
                                   ++m_written;
                               }
                           });
                       });
        // The usual packet method over the test table.
        m_registry.add("Itens", {}, [](rpc::CallContext &ctx) {
            return methods::packetResult(ctx, "SELECT CDITEM, NMITEM FROM TSTITEM ORDER BY CDITEM", {},
                                         {store::str("CDITEM", 6), store::str("NMITEM", 40)});
        });
        // Codes 100000 to 102999 all have six digits, so ordering them as text is ordering them by
        // number. The names carry accented letters, which take more than one byte in UTF-8.
        for (int i = 0; i < 3000; ++i)
            sql("INSERT INTO TSTITEM (CDEMPRESA, CDITEM, NMITEM) VALUES ('01', ?, ?)",
                {QString::number(100000 + i), QString("Item número %1 ção").arg(i)});
    }
    // The token comes from a login over HTTP, and the tests also use it with m_dispatcher
    // directly, so both ways of asking run in the same session.
    void serve(int threads = 2, int writeTimeoutSec = 20)
    {
        rpc::HttpOptions options;
        options.threads = threads;
        options.readTimeoutSec = 20;
        options.writeTimeoutSec = writeTimeoutSec;
        ASSERT_NO_FATAL_FAILURE(startHttp(options));
        m_token = httpLogin(m_http->port(), "ANA", m_secret);
        ASSERT_FALSE(m_token.isEmpty());
    }
    // letters(10, 4) asks for ten pieces with the failure before the fifth; failAt -1 never equals
    // an index, so nothing fails.
    static QByteArray letters(int pieces, int failAt = -1)
    {
        return rpcBody("Letras",
                       QStringLiteral(R"([{"ref":"x"},{"num":%1},{"num":%2}])").arg(pieces).arg(failAt).toUtf8(), 7);
    }
    // Through cpp-httplib, as the framework's client reads answers.
    httplib::Result post(httplib::Client &client, const QByteArray &body)
    {
        return client.Post("/rpc", {{"Authorization", "Bearer " + m_token.toStdString()}}, body.toStdString(),
                           "application/json");
    }
    // An empty or late reply parses to no value and gives false, not a test failure, so this can
    // be polled.
    bool pingWorks(int timeoutMs)
    {
        const HttpReply r = httpPost(m_http->port(), "/rpc", rpcBody("Ping", "[]"), m_token, timeoutMs);
        return parse(r.body)["result"].toObject()["value"].toString() == "ANA";
    }

    std::atomic<int> m_written{0};
};

TEST_P(StreamedAnswerTest, StreamedAnswerIsTheBufferedAnswerByteForByte)
{
    ASSERT_NO_FATAL_FAILURE(serve());
    const struct {
        const char *what;
        QByteArray body;
        bool chunked; // many pieces go chunked; one goes whole, with its length
    } cases[] = {
        {"no row", letters(0), false},
        {"one piece", letters(1), false},
        {"many pieces", letters(40), true},
        {"packet method", rpcBody("Itens", "[]"), true}, // 3,000 rows: pieces of 64 KiB as they are read
        {"error before the first piece", letters(5, 0), false},
    };
    httplib::Client client("127.0.0.1", m_http->port());
    // One connection for all cases: an answer with a wrong length or a missing last chunk would
    // spoil the case after it.
    client.set_keep_alive(true);
    for (const auto &c : cases) {
        // The same body and token go straight to the dispatcher, which returns the answer in one
        // piece as the reference.
        const QByteArray buffered = m_dispatcher->handle(c.body, "Bearer " + m_token);
        const auto r = post(client, c.body);
        ASSERT_TRUE(r) << c.what << ": " << httplib::to_string(r.error());
        EXPECT_EQ(r->status, 200) << c.what;
        EXPECT_EQ(r->get_header_value("Transfer-Encoding") == "chunked", c.chunked) << c.what;
        // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes and not megabytes of
        // letters.
        EXPECT_TRUE(QByteArray::fromStdString(r->body) == buffered)
            << c.what << ": " << r->body.size() << " bytes against " << buffered.size();
    }
    // Equality alone would also hold if both ways gave the same wrong answer, so the contents are
    // checked on their own.
    const QJsonObject many = parse(m_dispatcher->handle(letters(40), "Bearer " + m_token));
    EXPECT_EQ(resultRefs(many), QJsonArray{"visto"});
    EXPECT_EQ(many["result"].toObject()["value"].toArray().size(), 40);
    EXPECT_EQ(errorText(parse(m_dispatcher->handle(letters(5, 0), "Bearer " + m_token))),
              "Erro ao acessar o banco de dados.");
    EXPECT_EQ(parse(m_dispatcher->handle(rpcBody("Itens", "[]"), "Bearer " + m_token))["result"]
                  .toObject()["value"]
                  .toObject()["rows"]
                  .toArray()
                  .size(),
              3000);
}

TEST_P(StreamedAnswerTest, ClientThatStopsReadingFreesTheWorkerAndHoldsNoMemory)
{
    constexpr int Pieces = 2000; // 200 MB if it were held
    // One worker and a write timeout of 2 s: while the stalled answer holds that worker, no ping
    // can be answered.
    ASSERT_NO_FATAL_FAILURE(serve(1, 2));
    // The small receive buffer keeps the kernel from absorbing much of the answer for a client
    // that never reads.
    Socket idle(m_http->port(), 4096);
    ASSERT_TRUE(idle.send(request(m_token, letters(Pieces))));
    // The only worker is free again once the write deadline has passed.
    QElapsedTimer t;
    t.start();
    while (!pingWorks(20000) && t.elapsed() < 30000)
        QThread::msleep(100);
    EXPECT_LT(t.elapsed(), 15000);
    EXPECT_TRUE(pingWorks(5000));
    // The worker stopped producing when the queue was full: a few pieces, far from all.
    EXPECT_GT(m_written.load(), 0);
    // 100 pieces are about 10 MB of the 200 MB asked for; the bound leaves room for what the
    // socket buffers and the queue take.
    EXPECT_LT(m_written.load(), 100) << "pieces produced for a client that read nothing";
}

TEST_P(StreamedAnswerTest, FailureAfterTheFirstPieceCutsTheConnection)
{
    ASSERT_NO_FATAL_FAILURE(serve());
    httplib::Client client("127.0.0.1", m_http->port());
    const auto r = post(client, letters(10, 4));
    // The status line went out before the failure, so it may well say 200. What must not happen is
    // a body that parses as a complete result.
    EXPECT_FALSE(r && r->status == 200 && parse(QByteArray::fromStdString(r->body)).contains("result"))
        << "a cut answer was taken for a whole one";

    Socket raw(m_http->port());
    ASSERT_TRUE(raw.send(request(m_token, letters(10, 4))));
    // False together with closed() means that the server ended the connection without a last
    // chunk, the sign by which a client knows the answer is cut.
    EXPECT_FALSE(raw.readUntil([](const QByteArray &in) { return chunkedBody(in).has_value(); }));
    EXPECT_TRUE(raw.closed());
    EXPECT_TRUE(raw.received().contains("Transfer-Encoding: chunked")) << raw.received().left(300).toStdString();
    // Four pieces are written before the exception; at least three of them, 307,200 bytes, must
    // have arrived.
    EXPECT_GE(raw.received().size(), 3 * PieceBytes); // the pieces before the failure went out
    // The exception must not take the worker down with it.
    EXPECT_TRUE(pingWorks(5000));
}

TEST_P(StreamedAnswerTest, ConnectionServesOnAfterAStreamedAnswer)
{
    ASSERT_NO_FATAL_FAILURE(serve());
    Socket raw(m_http->port());
    ASSERT_TRUE(raw.send(request(m_token, letters(12))));
    qsizetype end = 0;
    ASSERT_TRUE(raw.readUntil([&](const QByteArray &in) { return chunkedBody(in, &end).has_value(); }));
    EXPECT_EQ(parse(*chunkedBody(raw.received()))["result"].toObject()["value"].toArray().size(), 12);
    // Without this the check on the second status line would look at the first answer again.
    raw.received().remove(0, end);
    ASSERT_TRUE(raw.send(request(m_token, rpcBody("Ping", "[]"))));
    ASSERT_TRUE(raw.readUntil([](const QByteArray &in) { return in.contains("\"ANA\""); }))
        << raw.received().toStdString();
    EXPECT_TRUE(raw.received().startsWith("HTTP/1.1 200"));
}

TEST_P(StreamedAnswerTest, HttpOneZeroClientGetsTheAnswerWholeWithItsLength)
{
    ASSERT_NO_FATAL_FAILURE(serve());
    Socket raw(m_http->port());
    ASSERT_TRUE(raw.send(request(m_token, letters(12), "1.0")));
    // The predicate never holds, so reading ends at the close; a server that kept the connection
    // open would cost the full timeout.
    raw.readUntil([](const QByteArray &) { return false; }); // to the server's close
    const QByteArray &in = raw.received();
    const qsizetype head = in.indexOf("\r\n\r\n");
    ASSERT_GT(head, 0) << in.left(200).toStdString();
    const QByteArray body = m_dispatcher->handle(letters(12), "Bearer " + m_token);
    // HTTP/1.0 has no chunked coding, so the length must be known before the head is sent: the
    // answer is gathered whole, and its length is that of the dispatcher's answer.
    EXPECT_TRUE(in.left(head).contains("Content-Length: " + QByteArray::number(body.size())))
        << in.left(head).toStdString();
    EXPECT_TRUE(in.mid(head + 4) == body);
}

INSTANTIATE_TEST_SUITE_P(Db, StreamedAnswerTest, ::testing::Values(Backend::SQLite), backendName);

} // namespace
