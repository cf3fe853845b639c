// The phone page's files served under /m/ by the server's own transport: only the names of
// its table, with their type and the security headers, over TLS; over plain HTTP only when
// the administrator allowed plain HTTP.
#include "ServerProcess.h"
#include "rpc/Dispatcher.h"
#include "rpc/HttpServer.h"
#include "rpc/MethodRegistry.h"
#include "rpc/SessionStore.h"
#include "rpc/StaticPages.h"
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace qpx;

namespace {

// exchange() fills one from the raw bytes of an answer. status stays 0 when no complete header
// block arrived, so a dropped connection fails the status checks instead of passing for some HTTP
// code. The map keeps one value a name: of a repeated header the last one stays.
struct RawAnswer {
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// One request on its own connection, read up to the end of its answer's body.
RawAnswer exchange(QTcpSocket &s, const QByteArray &request)
{
    // write() may only queue the bytes; the waitForReadyRead below also sends what is pending, so
    // no flush is needed without an event loop.
    s.write(request);
    QByteArray raw;
    // -1 means not known yet. The loop runs until the blank line is found and then until end + 4 +
    // length bytes are there: with a head of 100 bytes and a Content-Length of 20 it stops at 124.
    qsizetype end = -1, length = -1;
    // A close by the server or 5 s of silence ends the loop too, and the answer then holds
    // whatever came.
    while ((end < 0 || raw.size() < end + 4 + length) && s.waitForReadyRead(5000)) {
        raw += s.readAll();
        end = raw.indexOf("\r\n\r\n");
        if (end >= 0) {
            const QByteArray head = raw.left(end).toLower();
            const qsizetype at = head.indexOf("content-length:");
            // 15 is the length of "content-length:". An answer without that header counts as
            // having no body, so reading stops at the chunk that completes its head.
            length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        }
    }
    RawAnswer a;
    if (end < 0)
        return a;
    // Splitting at '\n' leaves a '\r' on the lines, which trimmed() takes off below.
    const QList<QByteArray> lines = raw.left(end).split('\n');
    // "HTTP/1.1 404 Not Found" gives 404; value() answers an empty text for a missing word, which
    // becomes 0.
    a.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            a.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    a.body = raw.mid(end + 4);
    return a;
}

// The target goes out exactly as given, so a test can send "..", "%2e" or "//" without a client
// normalising them first. Each line in extra must bring its own CRLF, because the last one added
// here ends the head.
QByteArray getRequest(const QByteArray &target, const QByteArray &extra = {})
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra + "\r\n";
}

// HttpServer needs a dispatcher, so one is built over an empty registry; no test here calls an RPC
// method. Each test starts its server itself, with startTls() or start().
class StaticPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QString error;
        ASSERT_TRUE(store::Dsn::parse("sqlite:" + dir.filePath("unused.db"), &dsn, &error)) << error.toStdString();
        dispatcher = std::make_unique<rpc::Dispatcher>(registry, sessions, dsn);
    }
    // stop() has to come before join(), which waits for serve() to return. A std::thread destroyed
    // while joinable would terminate the program, so this must run on failed tests too. One test
    // also calls it by hand; after the join the thread is no longer joinable and the second run
    // skips it.
    void TearDown() override
    {
        if (server)
            server->stop();
        if (serving.joinable())
            serving.join();
    }
    // Binding happens in the test's thread, so an error is reported here and port() can be used as
    // soon as start() returns. The options are moved in: a test sets them before the call.
    void start(rpc::HttpOptions options)
    {
        server = std::make_unique<rpc::HttpServer>(*dispatcher, std::move(options));
        QString error;
        ASSERT_TRUE(server->bind(&error)) << error.toStdString();
        serving = std::thread([this] { server->serve(); });
    }
    // Makes a self-signed certificate for the test alone. The address stands in subjectAltName
    // because the client checks the certificate against the address it connects to. Needs the
    // openssl program on the path.
    void startTls()
    {
        QProcess p;
        p.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir.filePath("key.pem"), "-out",
                            cert(), "-days", "2", "-subj", "/CN=qpx-test", "-addext", "subjectAltName=IP:127.0.0.1"});
        ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0) << p.readAllStandardError().toStdString();
        rpc::HttpOptions o;
        o.tlsCertFile = cert();
        o.tlsKeyFile = dir.filePath("key.pem");
        start(o);
    }
    QString cert() const { return dir.filePath("cert.pem"); }

    // The self-signed certificate is the client's whole CA list, so the handshake succeeds for
    // this server without turning verification off. A failed handshake is recorded with EXPECT,
    // since ASSERT cannot be used in a function that returns a value.
    RawAnswer overTls(const QByteArray &request)
    {
        QSslSocket s;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setCaCertificates(QSslCertificate::fromPath(cert()));
        s.setSslConfiguration(conf);
        s.connectToHostEncrypted("127.0.0.1", quint16(server->port()));
        EXPECT_TRUE(s.waitForEncrypted(10000)) << s.errorString().toStdString();
        return exchange(s, request);
    }
    RawAnswer plain(const QByteArray &request)
    {
        QTcpSocket s;
        s.connectToHost("127.0.0.1", quint16(server->port()));
        EXPECT_TRUE(s.waitForConnected(5000));
        return exchange(s, request);
    }

    // Declaration order matters: members are destroyed from the last to the first, so the server
    // goes before the dispatcher it was given, and the dispatcher before the registry and the
    // sessions.
    QTemporaryDir dir;
    store::Dsn dsn;
    rpc::MethodRegistry registry;
    rpc::SessionStore sessions;
    std::unique_ptr<rpc::Dispatcher> dispatcher;
    std::unique_ptr<rpc::HttpServer> server;
    std::thread serving;
};

// Compares with the server's own table, so a header added there is checked here without a change.
// Names are lowered to match the keys exchange() stores.
void expectSecurityHeaders(const RawAnswer &a, const char *target)
{
    for (const rpc::PageHeader &h : rpc::PageHeaders)
        EXPECT_EQ(a.headers.value(QByteArray(h.name).toLower()), QByteArray(h.value)) << target << ": " << h.name;
}

TEST_F(StaticPagesTest, ServesEachFileOfTheTableWithItsTypeAndTheSecurityHeaders)
{
    ASSERT_NO_FATAL_FAILURE(startTls());
    struct Case {
        const char *target;
        const char *type;
        const char *contains;
    } cases[] = {
        {.target = "/m/", .type = "text/html; charset=utf-8", .contains = "<script type=\"module\" src=\"app.js\">"},
        {.target = "/m/index.html?v=3", .type = "text/html; charset=utf-8", .contains = "id=\"frmLogin\""},
        {.target = "/m/app.js", .type = "text/javascript; charset=utf-8", .contains = "RegistraLeitura"},
        {.target = "/m/rpc.js", .type = "text/javascript; charset=utf-8", .contains = "Authorization"},
        {.target = "/m/outbox.js", .type = "text/javascript; charset=utf-8", .contains = "localStorage"},
        {.target = "/m/scanner.js", .type = "text/javascript; charset=utf-8", .contains = "getUserMedia"},
        {.target = "/m/jsQR.js", .type = "text/javascript; charset=utf-8", .contains = "jsQR"},
        {.target = "/m/style.css", .type = "text/css; charset=utf-8", .contains = ".result.ok"},
    };
    for (const Case &c : cases) {
        const RawAnswer a = overTls(getRequest(c.target));
        EXPECT_EQ(a.status, 200) << c.target;
        EXPECT_EQ(a.headers.value("content-type"), QByteArray(c.type)) << c.target;
        EXPECT_TRUE(a.body.contains(c.contains)) << c.target;
        // Also proves that exchange() read the whole file and did not stop at its timeout.
        EXPECT_EQ(a.headers.value("content-length").toLongLong(), a.body.size()) << c.target;
        expectSecurityHeaders(a, c.target);
    }
    // The scripts come from the server only: no inline script or style the policy would block.
    const QByteArray index = overTls(getRequest("/m/")).body;
    EXPECT_FALSE(index.contains("<script>")) << "inline script";
    EXPECT_FALSE(index.contains("style=")) << "inline style";
}

TEST_F(StaticPagesTest, NoOtherNameIsServedWhateverThePathSays)
{
    ASSERT_NO_FATAL_FAILURE(startTls());
    // Dot segments plain and encoded, a doubled slash, other letter case, a trailing slash, an
    // encoded NUL and names outside the table: each must miss, since names are matched exactly.
    for (const char *target : {"/m/../rpc", "/m/%2e%2e/etc/passwd", "/m/..%2fetc%2fpasswd", "/m//app.js", "/m/APP.JS",
                               "/m/app.js/", "/m/index.html%00", "/m/node_modules/jsqr/dist/jsQR.js", "/m/package.json",
                               "/m/Mobile.cmake", "/mobile/index.html", "/m/./app.js"}) {
        const RawAnswer a = overTls(getRequest(target));
        EXPECT_EQ(a.status, 404) << target;
        EXPECT_FALSE(a.body.contains("root:")) << target;
    }
    // The page loads "app.js" by a relative name. From /m a browser would resolve it to /app.js,
    // from /m/ to /m/app.js, hence the redirect.
    const RawAnswer bare = overTls(getRequest("/m"));
    EXPECT_EQ(bare.status, 301);
    EXPECT_EQ(bare.headers.value("location"), "/m/");
    const RawAnswer posted =
        overTls("POST /m/app.js HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: 2\r\n\r\n{}");
    EXPECT_EQ(posted.status, 405);
    expectSecurityHeaders(posted, "POST /m/app.js");
}

TEST_F(StaticPagesTest, AnUnchangedFileIsNotSentAgain)
{
    ASSERT_NO_FATAL_FAILURE(startTls());
    const RawAnswer first = overTls(getRequest("/m/app.js"));
    const QByteArray etag = first.headers.value("etag");
    ASSERT_FALSE(etag.isEmpty());
    // The tag goes back exactly as received, quotes included.
    const RawAnswer again = overTls(getRequest("/m/app.js", "If-None-Match: " + etag + "\r\n"));
    EXPECT_EQ(again.status, 304);
    EXPECT_TRUE(again.body.isEmpty());
    EXPECT_EQ(overTls(getRequest("/m/app.js", "If-None-Match: \"other\"\r\n")).status, 200);
    EXPECT_NE(overTls(getRequest("/m/style.css")).headers.value("etag"), etag) << "one tag a content";
}

TEST_F(StaticPagesTest, OverPlainHttpOnlyWhereAllowed)
{
    // Default options: no certificate, and pages over plain HTTP not allowed.
    rpc::HttpOptions refused;
    ASSERT_NO_FATAL_FAILURE(start(refused));
    const RawAnswer a = plain(getRequest("/m/"));
    EXPECT_EQ(a.status, 403);
    EXPECT_TRUE(a.body.contains("https://")) << a.body.toStdString();
    EXPECT_FALSE(a.body.contains("frmLogin"));
    EXPECT_EQ(plain(getRequest("/health")).status, 200) << "the rest of the transport as before";
    // The first server must be stopped and its thread joined before start() runs again: assigning
    // to a std::thread that is still joinable terminates the program.
    TearDown();
    server.reset();

    rpc::HttpOptions allowed;
    allowed.plainHttpPages = true;
    ASSERT_NO_FATAL_FAILURE(start(allowed));
    const RawAnswer b = plain(getRequest("/m/"));
    EXPECT_EQ(b.status, 200);
    EXPECT_TRUE(b.body.contains("frmLogin"));
}

// The server program turns --allow-plain-http into the page's permission.
TEST(StaticPagesServe, TheProgramServesThePageOverPlainHttpOnlyWithTheFlag)
{
    test::TempSqlite db;
    QString error;
    ASSERT_TRUE(test::ServerProcess::init(db.dsn(), {}, &error)) << error.toStdString();
    for (const bool flag : {false, true}) {
        test::ServerProcess server;
        ASSERT_TRUE(server.start(db.dsn(), &error, 1, flag ? QStringList{"--allow-plain-http"} : QStringList{}))
            << error.toStdString();
        const test::HttpReply r = test::httpRaw(server.port(), getRequest("/m/"));
        EXPECT_EQ(r.status, flag ? 200 : 403) << (flag ? "with" : "without") << " the flag";
    }
}

} // namespace
