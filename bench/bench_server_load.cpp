// The application server under load, over loopback, on SQLite (and on PostgreSQL when
// QPX_PG_DSN names a cluster whose user may create databases):
//   lookups   the query catalogue's round trip (OpenQuery over a keep-alive connection) for a
//             one-row and a 1,000-row lookup, against the same text run on a local connection
//             (what a workstation did when it opened the database itself);
//   saves     1,000 rounds of two saves over the same two assets in opposite order, changing
//             different fields; and 1,000 attempts by 8 clients to increment one field;
//   logins    1,000 logins started 64 at a time: how many are refused;
//   slow      a normal client's Ping while 1,000 connections are open from 200 addresses, half
//             idle, half trickling a request a byte at a time; and the server's memory.
//
//   bench_server_load [--sqlite-only|--pg-only]
#include "BenchServer.h"
#include "ProcStatus.h"
#include "rpc/Password.h"
#include "schema/Schema.h"
#include "store/Connection.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qpx;

namespace {

// Marked noreturn so that a function with a result, such as Assets::at(), may end in it.
[[noreturn]] void die(const QString &what)
{
    std::fprintf(stderr, "bench_server_load: %s\n", what.toUtf8().constData());
    std::exit(1);
}

// A blocking keep-alive HTTP/1.1 client on one socket, from a chosen loopback address.
class Client {
public:
    // Binding before connecting sets the source address that the server sees, which lets one
    // machine appear as many clients. The local port is left at 0 for the system to choose. When
    // either step fails the object stays usable: ok() is false and call() returns an empty answer.
    Client(int port, const char *from = "127.0.0.1")
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{}, remote{};
        local.sin_family = remote.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        remote.sin_port = htons(quint16(port));
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
            ::connect(m_fd, reinterpret_cast<sockaddr *>(&remote), sizeof remote) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Client()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    // Sends bytes that need not form a whole request and waits for nothing. With a full socket
    // buffer the bytes are dropped instead of holding up the caller, and a connection the server
    // has closed raises no SIGPIPE.
    void sendRaw(const QByteArray &b)
    {
        (void)::send(m_fd, b.constData(), size_t(b.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    // One JSON-RPC call; the answer's body, empty when the connection failed.
    QByteArray call(const QByteArray &body, const QByteArray &token = {})
    {
        // HTTP/1.1 keeps the connection open unless told otherwise, so the same socket serves the
        // next call.
        QByteArray req = "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
        if (!token.isEmpty())
            req += "Authorization: Bearer " + token + "\r\n";
        req += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        // A short send counts as a failure. A client that never connected also ends here, since
        // sending on descriptor -1 fails.
        if (::send(m_fd, req.constData(), size_t(req.size()), MSG_NOSIGNAL) != req.size())
            return {};
        QByteArray in;
        char buf[65536];
        // -1 stands for headers that have not arrived completely. Once the blank line is found its
        // place is kept, and the headers are parsed a single time.
        qsizetype headerEnd = -1, length = -1;
        bool chunked = false;
        for (;;) {
            if (headerEnd < 0 && (headerEnd = in.indexOf("\r\n\r\n")) >= 0) {
                static const QRegularExpression cl("Content-Length: *(\\d+)",
                                                   QRegularExpression::CaseInsensitiveOption);
                const QString head = QString::fromLatin1(in.left(headerEnd));
                const auto m = cl.match(head);
                // An answer without a Content-Length counts as having no body, unless it is
                // chunked. The caller then gets an empty result, the same as for a failed
                // connection.
                length = m.hasMatch() ? m.captured(1).toLongLong() : 0;
                chunked = head.contains(QLatin1String("Transfer-Encoding: chunked"), Qt::CaseInsensitive);
            }
            // A large answer is streamed in chunks: complete once the last (empty) chunk is in.
            if (headerEnd >= 0 && chunked) {
                // Decoding starts over from the first chunk after every read. A fresh buffer is
                // needed each time, because an unfinished attempt may already have appended the
                // chunks it found.
                QByteArray body;
                if (dechunk(in.mid(headerEnd + 4), &body))
                    return body;
            } else if (headerEnd >= 0 && in.size() >= headerEnd + 4 + length) {
                // The 4 is the blank line's own length: with the headers ending at 100 and a
                // length of 50, the answer is complete at 154 bytes.
                return in.mid(headerEnd + 4, length);
            }
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            // Zero means that the server closed the connection and a negative value is an error;
            // either way the answer is incomplete and is dropped.
            if (n <= 0)
                return {};
            in.append(buf, n);
        }
    }

private:
    // The body of a whole chunked answer; false while its last chunk has not arrived.
    static bool dechunk(const QByteArray &in, QByteArray *body)
    {
        // Walks from one size line to the next. For 4, abcd, 0 and a blank line, the first size
        // line ends at 1, the data takes bytes 3 to 6, and the next size line starts at 1 + 2 + 4
        // + 2 = 9. There the size 0 ends the body.
        qsizetype at = 0;
        for (;;) {
            const qsizetype eol = in.indexOf("\r\n", at);
            if (eol < 0)
                return false;
            bool ok = false;
            // Chunk sizes are hexadecimal: 1f4 is 500 bytes.
            const qsizetype size = in.mid(at, eol - at).trimmed().toLongLong(&ok, 16);
            if (!ok)
                return false;
            if (size == 0)
                return in.indexOf("\r\n", eol + 2) >= 0;
            // The chunk counts once its data and the line end after it are in. Until then the
            // caller has to read more.
            if (in.size() < eol + 2 + size + 2)
                return false;
            body->append(in.mid(eol + 2, size));
            at = eol + 2 + size + 2;
        }
    }

    // The open socket, owned by this object and closed with it; -1 when the connection could not
    // be made.
    int m_fd = -1;
};

// The parameters are JSON text and are pasted in as they are. The id can be the same for every
// request because a Client waits for one answer before it sends the next request.
QByteArray rpc(const char *method, const QByteArray &params)
{
    return "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"" + QByteArray(method) + "\",\"params\":" + params + "}";
}
QByteArray loginBody(const QString &secret)
{
    return rpc("Login", "[{\"str\":\"BENCH\"},{\"str\":\"" + secret.toUtf8() + "\"}]");
}
// A missing key gives an empty value at each step, so an error answer, an empty one and a failed
// connection all end as an empty token. The callers take that as a refused login.
QByteArray tokenOf(const QByteArray &answer)
{
    return QJsonDocument::fromJson(answer)
        .object()["result"]
        .toObject()["value"]
        .toObject()["token"]
        .toString()
        .toUtf8();
}

struct Stats {
    double median = 0, p95 = 0;
};
// Needs at least one value. It sorts its own copy and picks by position: of 300 times the median
// is number 150 and the p95 number 285, counted from 0.
Stats statsOf(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

// Sets up the data that the tests count on: the operator, company 01 with 1,000 assets for the
// lookups and the opposite-order saves, and company 02 with two assets for the race. It runs
// before the server starts.
void fill(QSqlDatabase &db, store::Dialect dialect, const QString &secret)
{
    QString error;
    if (!schema::migrate(db, dialect, &error))
        die("migrate: " + error);
    QSqlQuery q(db);
    // Binds the values in the order of the question marks. A statement that fails ends the
    // program, with its text in the message.
    const auto run = [&](const QString &sql, const QVariantList &binds = {}) {
        q.prepare(sql);
        for (const QVariant &b : binds)
            q.addBindValue(b);
        if (!q.exec())
            die(q.lastError().text() + " | " + sql);
    };
    run("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, IDADMINISTRADOR, HASHSENHA) VALUES ('BENCH', 'Bench', 'A', 'S', ?)",
        {rpc::password::hash(secret)});
    run("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Alfa')");
    // One transaction around the loop, so that 1,000 inserts cost one commit instead of one each.
    db.transaction();
    // The codes are padded to ten digits, 0000000001 to 0000001000; saves() names its assets in
    // this form.
    for (int i = 1; i <= 1000; ++i)
        run("INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO) VALUES ('01', ?, ?, ?)",
            {QString("%1").arg(i, 10, 10, QLatin1Char('0')), QString("P%1").arg(i), QString("Bem número %1").arg(i)});
    db.commit();
    // The race has a company of its own, so the lookup on company 01 still returns 1,000 rows. Its
    // counter starts at 0, which lets the stored value be compared directly with the number of
    // accepted saves.
    run("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('02', 'Beta')");
    run("INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, QTATUABEMATIVO) VALUES "
        "('02', '0000000001', 'R1', 'Corrida', 0), ('02', '0000000002', 'R2', 'Outro', 0)");
}

// A company's asset rows (GetBem) and their fields.
struct Assets {
    // The fields and the values of a row share their positions, so an index from at() picks the
    // same column in any row. The rows are keyed by their CDBEMATIVO value.
    QJsonArray fields;
    QHash<QString, QJsonArray> rows;
    // Ends the program for a name the answer does not have, so the index it returns can be used
    // unchecked. That also catches a failed GetBem, whose list of fields is empty.
    int at(const char *name) const
    {
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].toObject()["name"].toString() == QLatin1String(name))
                return i;
        die(QString("no field ") + name);
    }
};
// Reads a whole company in one call: the company code, then eleven more arguments that are all
// sent alike.
Assets assetsOf(Client &c, const QByteArray &token, const char *company)
{
    QByteArray params = "[{\"str\":\"" + QByteArray(company) + "\"}";
    for (int i = 0; i < 11; ++i)
        params += ",{\"ref\":\"T\"}";
    const QJsonObject pkt = QJsonDocument::fromJson(c.call(rpc("GetBem", params + "]"), token))
                                .object()["result"]
                                .toObject()["value"]
                                .toObject();
    Assets a;
    a.fields = pkt["fields"].toArray();
    for (const QJsonValue &row : pkt["rows"].toArray())
        a.rows.insert(row.toArray().at(a.at("CDBEMATIVO")).toString(), row.toArray());
    return a;
}
// Sends the changes as one SetBem call. An empty string means that they were accepted; otherwise
// it is the server's message, or "sem resposta" when no usable answer came.
QString saveError(Client &c, const QByteArray &token, const QJsonArray &fields, const QJsonArray &changes)
{
    const QJsonObject set{{"fields", fields}, {"changes", changes}};
    const QByteArray params = "[{\"var\":" + QJsonDocument(set).toJson(QJsonDocument::Compact) + "},{\"str\":\"\"}]";
    const QJsonObject r = QJsonDocument::fromJson(c.call(rpc("SetBem", params), token)).object();
    return r.contains("result") ? QString() : r["error"].toObject()["message"].toString("sem resposta");
}
// Both rows are sent whole. What changes is the column in which they differ.
QJsonObject upd(const QJsonArray &o, const QJsonArray &n)
{
    return {{"op", "update"}, {"old", o}, {"new", n}};
}

void saves(bench::ServerProcess &server, const QString &secret)
{
    constexpr int Rounds = 1000, RaceClients = 8;
    {
        std::atomic<int> refused{0};
        QString last;
        // Each writer has its own connection and login and changes a single column of two assets.
        // x and y are the rows as this writer last knew them; the other writer's column in them
        // grows out of date as the test runs, which is the situation being tested.
        const auto writer = [&](const char *field, const char *first, const char *second) {
            Client c(server.port());
            const QByteArray token = tokenOf(c.call(loginBody(secret)));
            const Assets a = assetsOf(c, token, "01");
            QJsonArray x = a.rows.value(first), y = a.rows.value(second);
            const int f = a.at(field);
            for (int r = 0; r < Rounds; ++r) {
                QJsonArray nx = x, ny = y;
                nx[f] = ny[f] = QString("%1 %2").arg(field).arg(r);
                // Both updates travel in one call, in this writer's order. The other thread names
                // the same assets the other way round, the classic set-up for two transactions
                // each waiting for a row that the other holds.
                const QString e = saveError(c, token, a.fields, {upd(x, nx), upd(y, ny)});
                if (e.isEmpty()) {
                    // An accepted save becomes the old row of the next round: round 3 sends
                    // "NMBEMATIVO 2" as old and "NMBEMATIVO 3" as new. After a refusal the rows
                    // stay as they were, and the next round starts from the last accepted ones.
                    x = nx;
                    y = ny;
                } else {
                    ++refused;
                    last = e;
                }
            }
        };
        QElapsedTimer t;
        t.start();
        std::thread one([&] { writer("NMBEMATIVO", "0000000001", "0000000002"); });
        std::thread two([&] { writer("DSLOCALBEMATIVO", "0000000002", "0000000001"); });
        one.join();
        two.join();
        std::printf("  opposite-order saves: %d rounds of two writers, %d refused%s%s, %.1f s\n", Rounds,
                    refused.load(), last.isEmpty() ? "" : " — ", last.toUtf8().constData(), double(t.elapsed()) / 1000);
    }
    {
        // Shared by all the clients' threads, hence atomic.
        std::atomic<int> done{0}, attempts{0}, unexpected{0};
        std::vector<std::thread> clients;
        QElapsedTimer t;
        t.start();
        for (int k = 0; k < RaceClients; ++k)
            clients.emplace_back([&] {
                Client c(server.port());
                const QByteArray token = tokenOf(c.call(loginBody(secret)));
                // The counter hands out 0 to 999 across all clients, so there are exactly 1,000
                // attempts however unevenly they fall. Each client leaves on its first number past
                // the end, so it finishes at 1,008.
                while (attempts++ < Rounds) {
                    // Read again for every attempt. The conflicts come from the gap between this
                    // read and the save: two clients that both read 5 both ask for 6, and
                    // accepting both would lose one increment.
                    const Assets a = assetsOf(c, token, "02");
                    const QJsonArray old = a.rows.value("0000000001");
                    QJsonArray next = old;
                    next[a.at("QTATUABEMATIVO")] = old.at(a.at("QTATUABEMATIVO")).toDouble() + 1;
                    const QString e = saveError(c, token, a.fields, {upd(old, next)});
                    // A conflict is told from other failures by the opening words of the server's
                    // message, so a change to that text would move the conflicts into the other
                    // errors.
                    if (e.isEmpty())
                        ++done;
                    else if (!e.startsWith("O registro foi alterado por outro usuário"))
                        ++unexpected;
                }
            });
        for (std::thread &c : clients)
            c.join();
        // Read after every client has finished, so the stored count is final. Every accepted save
        // should have added 1: with 700 saved and 700 stored none is lost, with 690 stored ten
        // are.
        Client c(server.port());
        const QByteArray token = tokenOf(c.call(loginBody(secret)));
        const Assets a = assetsOf(c, token, "02");
        const int stored = int(a.rows.value("0000000001").at(a.at("QTATUABEMATIVO")).toDouble());
        std::printf("  same-field race: %d attempts by %d clients, %d saved, %d conflicts, %d other errors,"
                    " stored count %d (%d lost), %.1f s\n",
                    Rounds, RaceClients, done.load(), Rounds - done.load() - unexpected.load(), unexpected.load(),
                    stored, done.load() - stored, double(t.elapsed()) / 1000);
    }
}

// Times each lookup 300 times through the server and 300 times on a local connection, in turn, so
// that changes in the machine's load fall on both.
void lookups(bench::ServerProcess &server, QSqlDatabase &db, const QByteArray &token)
{
    constexpr int Calls = 300;
    Client c(server.port());
    // Each entry is one lookup in two forms: its catalogue name with parameters for the server,
    // and the SQL for the local connection. Each SQL text has one question mark, which gets
    // company 01 below.
    const struct {
        const char *name;
        const char *params;
        const char *sql;
    } cases[] = {
        {"qpx00200/qryVd_Empresa", R"({"P_CDEMPRESA":"01"})",
         "SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA WHERE CDEMPRESA = ?"},
        {"qpx00201/qryBem", R"({"P_CDEMPRESA":"01"})",
         "SELECT '' AS IDMARCADO, CDPATRIBEMATIVO, NMBEMATIVO, CDBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = ? ORDER BY CDPATRIBEMATIVO"},
    };
    for (const auto &k : cases) {
        const QByteArray body =
            rpc("OpenQuery", "[{\"str\":\"" + QByteArray(k.name) + "\"},{\"var\":" + k.params + "}]");
        std::vector<double> remote, local;
        int rows = 0;
        for (int i = 0; i < Calls; ++i) {
            QElapsedTimer t;
            t.start();
            const QByteArray a = c.call(body, token);
            remote.push_back(double(t.nsecsElapsed()) / 1e6);
            // The rows are counted after the remote time has been taken, and the restart below
            // keeps this parsing out of the local time as well.
            if (i == 0)
                rows = int(QJsonDocument::fromJson(a)
                               .object()["result"]
                               .toObject()["value"]
                               .toObject()["rows"]
                               .toArray()
                               .size());
            t.restart();
            QSqlQuery q(db);
            // Has to be set before the query is executed. It tells the driver that the rows are
            // read once from front to back, so it need not keep them.
            q.setForwardOnly(true);
            q.prepare(k.sql);
            q.addBindValue("01");
            q.exec();
            // Reads every column of every row, so the local time covers the fetching of the data
            // and not just the start of the query.
            while (q.next())
                for (int col = 0; col < q.record().count(); ++col)
                    (void)q.value(col);
            local.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        const Stats r = statsOf(remote), l = statsOf(local);
        std::printf("  lookup %-24s %5d rows: server median %.2f ms p95 %.2f ms | local connection median %.2f ms\n",
                    k.name, rows, r.median, r.p95, l.median);
    }
}

// Sixty-four threads draw login numbers from one counter until 1,000 are used up, so up to 64
// logins are under way at a time.
void logins(bench::ServerProcess &server, const QString &secret)
{
    constexpr int Logins = 1000, AtOnce = 64;
    std::atomic<int> next{0}, refused{0};
    QElapsedTimer t;
    t.start();
    std::vector<std::thread> workers;
    for (int w = 0; w < AtOnce; ++w)
        workers.emplace_back([&] {
            for (int i = next++; i < Logins; i = next++) {
                Client c(server.port(), qPrintable(QString("127.0.1.%1").arg(1 + i % 250)));
                // A connection that failed counts as refused too, since it also gives no token.
                if (tokenOf(c.call(loginBody(secret))).isEmpty())
                    ++refused;
            }
        });
    for (std::thread &w : workers)
        w.join();
    std::printf("  logins: %d started %d at a time, %d refused, %.1f s\n", Logins, AtOnce, refused.load(),
                double(t.elapsed()) / 1000);
}

void slowClients(bench::ServerProcess &server, const QByteArray &token)
{
    constexpr int Idle = 500, Trickling = 500, Calls = 200;
    const qint64 before = server.rssKb();
    // Holds the connections open until the function returns, so both the Pings and the second
    // memory reading happen while they exist.
    std::vector<std::unique_ptr<Client>> open;
    for (int i = 0; i < Idle + Trickling; ++i) {
        // A thousand connections over 200 addresses make five for each, well below the 64 for each
        // address that runAll() starts the server with.
        open.push_back(std::make_unique<Client>(server.port(), qPrintable(QString("127.0.2.%1").arg(1 + i % 200))));
        // Promises 1,000 bytes of body and sends one. The loop below adds 20 more in all, so these
        // requests are still incomplete when the test ends.
        if (i >= Idle)
            open.back()->sendRaw("POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n{");
    }
    int connected = 0;
    for (auto &c : open)
        connected += c->ok();
    Client normal(server.port());
    std::vector<double> ms;
    int failed = 0;
    for (int i = 0; i < Calls; ++i) {
        // Before every tenth Ping each trickling connection gets one more byte. This happens
        // before the timer starts, so it is not part of the Ping's time.
        if (i % 10 == 0)
            for (int j = Idle; j < Idle + Trickling; ++j)
                open[size_t(j)]->sendRaw(" ");
        QElapsedTimer t;
        t.start();
        if (normal.call(rpc("Ping", "[]"), token).isEmpty())
            ++failed;
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const Stats s = statsOf(ms);
    std::printf(
        "  slow clients: %d connections open (%d idle, %d trickling); Ping median %.2f ms p95 %.2f ms, %d failed;"
        " server RSS %lld kB before, %lld kB with them open\n",
        connected, Idle, Trickling, s.median, s.p95, failed, before, server.rssKb());
}

// Runs the four tests on one database. The filling comes before the server's start and the login
// after it. The token serves lookups() and slowClients(); the other two tests log in by themselves
// with the secret.
void runAll(const QString &label, const QString &dsnText)
{
    store::Dsn dsn;
    QString error;
    if (!store::Dsn::parse(dsnText, &dsn, &error))
        die(error);
    // The label is part of the connection's name, so the two databases get separate connections,
    // and main() can remove the PostgreSQL one by its name.
    QSqlDatabase db = store::openConnection(dsn, "bench-" + label, &error);
    if (!db.isOpen())
        die(error);
    const QString secret = rpc::password::generate(16);
    fill(db, dsn.dialect, secret);
    bench::ServerProcess server;
    server.start(dsnText, {"--connections-per-address", "64"});
    Client c(server.port());
    const QByteArray token = tokenOf(c.call(loginBody(secret)));
    if (token.isEmpty())
        die("login failed");
    std::printf("%s\n", label.toUtf8().constData());
    lookups(server, db, token);
    saves(server, secret);
    logins(server, secret);
    slowClients(server, token);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList args = app.arguments().mid(1);
    // With neither option both databases are measured. PostgreSQL is left out without a message
    // when QPX_PG_DSN is empty.
    if (!args.contains("--pg-only")) {
        QTemporaryDir dir;
        runAll("SQLite", "sqlite:" + dir.path() + "/bench.db");
    }
    const QString pg = qEnvironmentVariable("QPX_PG_DSN");
    if (!args.contains("--sqlite-only") && !pg.isEmpty()) {
        store::Dsn admin;
        QString error;
        if (!store::Dsn::parse(pg, &admin, &error))
            die(error);
        QSqlDatabase a = store::openConnection(admin, "bench-admin", &error);
        // The process id keeps benches that run at the same time on one cluster apart.
        const QString name = QString("qpx_bench_%1").arg(::getpid());
        QSqlQuery q(a);
        if (!q.exec("CREATE DATABASE " + name))
            die(q.lastError().text());
        store::Dsn d = admin;
        d.dbName = name;
        runAll("PostgreSQL", QString("host=%1 port=%2 dbname=%3 user=%4").arg(d.host).arg(d.port).arg(name, d.user));
        // Closes the connection that runAll() opened to the throwaway database before that
        // database is dropped.
        QSqlDatabase::removeDatabase("bench-PostgreSQL");
        // Goes over the administrator's connection, since a session cannot drop its own database.
        // FORCE ends whatever sessions are still open there.
        q.exec("DROP DATABASE " + name + " WITH (FORCE)");
    }
    return 0;
}
