// Memory of the server and of the client over repeated whole-company listings.
//
//   bench_memory [--sqlite-only|--pg-only] [--listings K] [--client-default-malloc] [N]
//                (default: both engines, K 20, N 100000)
//   bench_memory --walk [--sqlite-only|--pg-only] [--server-log FILE] [N]   (default N 300)
//
// Fills a throwaway SQLite database (and, when QPX_PG_DSN is set, that PostgreSQL database too)
// with a company of N assets, starts a real qpx-server on a loopback port and loads the whole
// company K times into one cdsBem, as the asset screen does on every refresh. After each listing
// it prints the server's VmRSS, the growth of its VmHWM during that listing (the peak was reset
// before it) against the size of the answer, and the client's VmRSS; then whether the server's
// RSS levelled off (the last 10 listings within LevelKb). Last, the rate of one-asset GetBem
// calls from 1 and from 8 clients at once, so that a bound on the allocator shows what it costs.
// This program, the client, gives freed heap back after each listing as qpx-host does
// (host/HeapTrim.h), unless --client-default-malloc leaves glibc to itself, to compare.
//
// --walk is the leak checker's driver (scripts/asan-check.sh): a login, a whole-company listing,
// a save of one asset (SetBem) read back, a logout, and the server ended by SIGTERM; exits
// non-zero when any step fails or the server does not end cleanly. On PostgreSQL it works in a
// database of its own, created in the cluster of QPX_PG_DSN and dropped at the end.
#include "BenchServer.h"
#include "HeapTrim.h"
#include "ProcStatus.h"
#include "qvl/data/RowStore.h"
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <httplib.h>
#include <thread>
#include <vector>

namespace {

constexpr qint64 LevelKb = 8 * 1024;
constexpr int LevelWindow = 10;
const QString Company = QStringLiteral("M0");

// The JSON-RPC body of GetBem, every filter open or one asset's code.
std::string getBemBody(const QString &company, const QString &code)
{
    std::string body = R"({"jsonrpc":"2.0","id":1,"method":"QPX00200.rdmBem.GetBem","params":[{"str":")" +
                       company.toStdString() + R"("},{"ref":")" + code.toStdString() + R"("})";
    for (const char *f : {"T", "T", "T", "", "", "T", "T", "T", "T", "T"})
        body += std::string(R"(,{"ref":")") + f + "\"}";
    return body + "]}";
}

// One call as raw HTTP: answers the size of its body, -1 on failure.
qint64 rawCall(httplib::Client &client, const std::string &token, const std::string &body)
{
    const httplib::Headers headers{{"Authorization", "Bearer " + token}};
    const auto res = client.Post("/rpc", headers, body, "application/json");
    // An answer is a result or an error; which one shows in its first bytes, before the rows.
    if (!res || res->status != 200 || res->body.find("\"result\":") > 64)
        return -1;
    return qint64(res->body.size());
}

QStringList someCodes(QSqlDatabase &db, int count)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare("SELECT CDBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = ? ORDER BY CDBEMATIVO");
    q.addBindValue(Company);
    QStringList all;
    if (q.exec())
        while (q.next())
            all.append(q.value(0).toString());
    QStringList out;
    for (int i = 0; i < count && !all.isEmpty(); ++i)
        out.append(all.at(int((qint64(i) * 7919) % all.size())));
    return out;
}

// One-asset GetBem from `clients` threads for `seconds`, each on its keep-alive connection.
double keyedRate(int port, const std::string &token, const QStringList &codes, int clients, int seconds, int *failures)
{
    std::atomic<long> calls{0}, failed{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    QElapsedTimer t;
    t.start();
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true); // the body is a write of its own: no wait for an acknowledgement
            client.set_read_timeout(60, 0);
            for (int i = c; !stop; i += clients) {
                if (rawCall(client, token, getBemBody(Company, codes.at(i % codes.size()))) > 0)
                    ++calls;
                else
                    ++failed;
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (std::thread &th : threads)
        th.join();
    *failures = int(failed);
    return double(calls) / (double(t.nsecsElapsed()) / 1e9);
}

void listings(const char *engine, const QString &dsnText, int assets, int count, bool hostTrim)
{
    qpx::store::Dsn dsn;
    QString error;
    if (!qpx::store::Dsn::parse(dsnText, &dsn, &error))
        bench::die(error);
    QSqlDatabase db = qpx::store::openConnection(dsn, QStringLiteral("bench-%1").arg(engine), &error);
    if (!db.isOpen())
        bench::die(error);
    std::printf("%s, %d assets\n", engine, assets);
    bench::fillCompany(db, dsn.dialect, Company, assets);
    const QString secret = qpx::rpc::password::generate(16);
    bench::setOperator(db, secret);
    const QStringList codes = someCodes(db, 500);

    bench::ServerProcess server;
    server.start(dsnText);
    qvl::TNetConnection net;
    bench::connect(net, server.port(), secret);
    const std::string token = net.Token.toStdString();
    httplib::Client raw("127.0.0.1", server.port());
    raw.set_read_timeout(600, 0);
    {
        qvl::TClientDataSet one;
        bench::declareAssetFields(one);
        bench::loadAssets(net, Company, one, codes.first()); // sessions and connections in place
    }
    const qint64 answerBytes = rawCall(raw, token, getBemBody(Company, "T"));
    if (answerBytes <= 0)
        bench::die("GetBem of the whole company failed");
    const qint64 serverStart = server.rssKb(), clientStart = bench::statusKb("VmRSS:");
    std::printf("  answer %.1f MB; server RSS %.1f MB, client RSS %.1f MB before the listings\n",
                answerBytes / 1048576.0, serverStart / 1024.0, clientStart / 1024.0);
    std::printf("  %7s %9s %13s %8s %13s %9s\n", "listing", "ms", "server RSS MB", "peak MB", "peak/answer",
                "client MB");

    auto cds = std::make_unique<qvl::TClientDataSet>();
    bench::declareAssetFields(*cds);
    std::vector<qint64> serverRss, peaks;
    HeapTrim heapTrim;
    qint64 clientLast = 0;
    for (int k = 1; k <= count; ++k) {
        server.resetPeak();
        const qint64 before = server.rssKb();
        QElapsedTimer t;
        t.start();
        bench::loadAssets(net, Company, *cds);
        const double ms = t.nsecsElapsed() / 1e6;
        if (hostTrim)
            heapTrim.check(); // what the host's timer does within seconds
        if (cds->RecordCount() != assets)
            bench::die(QStringLiteral("the listing has %1 rows, not %2").arg(cds->RecordCount()).arg(assets));
        const qint64 peak = server.peakKb() - before, rss = server.rssKb();
        clientLast = bench::statusKb("VmRSS:");
        serverRss.push_back(rss);
        peaks.push_back(peak);
        std::printf("  %7d %9.0f %13.1f %8.1f %13.2f %9.1f\n", k, ms, rss / 1024.0, peak / 1024.0,
                    peak * 1024.0 / double(answerBytes), clientLast / 1024.0);
    }
    const int window = std::min<int>(LevelWindow, int(serverRss.size()));
    const auto [lo, hi] = std::minmax_element(serverRss.end() - window, serverRss.end());
    const qint64 medianPeak = [&] {
        std::vector<qint64> p(peaks.begin() + 1, peaks.end()); // the first listing also fills caches
        if (p.empty())
            p = peaks;
        std::sort(p.begin(), p.end());
        return p[p.size() / 2];
    }();
    std::printf("  server: RSS %+.1f MB over %d listings; last %d within %.1f MB: %s\n",
                (serverRss.back() - serverStart) / 1024.0, count, window, (*hi - *lo) / 1024.0,
                *hi - *lo <= LevelKb ? "levelled off" : "STILL GROWING");
    std::printf("  server: peak during a listing (median after the first) %.1f MB = %.2f x the answer "
                "(target <= 1.2)\n",
                medianPeak / 1024.0, medianPeak * 1024.0 / double(answerBytes));
    std::printf("  client: RSS %+.1f MB over %d listings, holding %.1f MB of values\n",
                (clientLast - clientStart) / 1024.0, count, cds->Store()->valueBytes() / 1048576.0);
    cds.reset();

    for (const int clients : {1, 8}) {
        int failures = 0;
        const double rate = keyedRate(server.port(), token, codes, clients, 5, &failures);
        std::printf("  one-asset GetBem, %d client(s), 5 s: %.0f calls/s, %d failed\n", clients, rate, failures);
    }
    std::printf("  server RSS at the end %.1f MB\n", server.rssKb() / 1024.0);
    net.Close();
    qvl::TNetConnection::Logout("127.0.0.1", server.port(), net.Token);
}

// A database of its own in the cluster that QPX_PG_DSN names, dropped at the end: the check
// may run against a cluster that holds other data.
class ScratchPgDatabase {
public:
    explicit ScratchPgDatabase(const QString &clusterDsn)
        : m_cluster(clusterDsn), m_name(QStringLiteral("qpx_walk_%1_%2")
                                            .arg(QCoreApplication::applicationPid())
                                            .arg(QUuid::createUuid().toString(QUuid::Id128).left(8)))
    {
        if (!exec("CREATE DATABASE " + m_name))
            bench::die("cannot create the database " + m_name);
    }
    ~ScratchPgDatabase() { exec("DROP DATABASE " + m_name); }

    QString dsn() const
    {
        if (m_cluster.startsWith(QLatin1String("postgres"))) {
            QUrl url(m_cluster);
            url.setPath("/" + m_name);
            return url.toString();
        }
        return m_cluster + " dbname=" + m_name; // a later keyword wins in libpq
    }

private:
    bool exec(const QString &sql) const
    {
        const QString connection = QStringLiteral("walk-admin");
        bool ok = false;
        {
            qpx::store::Dsn dsn;
            QString error;
            if (!qpx::store::Dsn::parse(m_cluster, &dsn, &error))
                bench::die(error);
            QSqlDatabase db = qpx::store::openConnection(dsn, connection, &error);
            if (!db.isOpen())
                bench::die(error);
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok)
                std::fprintf(stderr, "bench_memory: %s\n", qPrintable(q.lastError().text()));
        }
        QSqlDatabase::removeDatabase(connection);
        return ok;
    }

    QString m_cluster, m_name;
};

// The leak checker's path: what a workstation does in a short session.
bool walk(const char *engine, const QString &dsnText, int assets, const QString &serverLog)
{
    qpx::store::Dsn dsn;
    QString error;
    if (!qpx::store::Dsn::parse(dsnText, &dsn, &error))
        bench::die(error);
    bool ok = true;
    const auto check = [&](bool good, const QString &what) {
        if (!good) {
            std::fprintf(stderr, "bench_memory: %s: %s\n", engine, what.toUtf8().constData());
            ok = false;
        }
        return good;
    };
    const QString secret = qpx::rpc::password::generate(16);
    {
        QSqlDatabase db = qpx::store::openConnection(dsn, QStringLiteral("walk-%1").arg(engine), &error);
        if (!db.isOpen())
            bench::die(error);
        bench::fillCompany(db, dsn.dialect, Company, assets);
        bench::setOperator(db, secret);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("walk-%1").arg(engine));

    bench::ServerProcess server;
    server.start(dsnText, {}, serverLog);
    {
        qvl::TNetConnection net;
        bench::connect(net, server.port(), secret);
        qvl::TClientDataSet cds;
        bench::declareAssetFields(cds);
        bench::loadAssets(net, Company, cds);
        check(cds.RecordCount() == assets, QStringLiteral("the listing has %1 rows").arg(cds.RecordCount()));

        cds.First();
        const QString code = cds.FieldByName("CDBEMATIVO")->AsString();
        const QString name = QStringLiteral("Bem alterado %1").arg(secret.left(6));
        cds.Edit();
        cds.FieldByName("NMBEMATIVO")->SetAsString(name);
        cds.Post();
        const QVariant saved = net.call(QStringLiteral("SetBem"), cds.Delta(), QString());
        if (check(!qvl::IsServerError(saved), "SetBem: " + qvl::ToServerError(saved).message))
            cds.MergeChangeLog();

        qvl::TClientDataSet again;
        bench::declareAssetFields(again);
        bench::loadAssets(net, Company, again, code);
        check(again.RecordCount() == 1 && again.FieldByName("NMBEMATIVO")->AsString() == name,
              "the saved name was not read back");
        net.Close();
        check(qvl::TNetConnection::Logout("127.0.0.1", server.port(), net.Token), "logout refused");
        check(qvl::IsServerError(net.call(QStringLiteral("GetOperacaoBem"), Company, code)),
              "a call after the logout was answered");
    }
    const int rc = server.stop();
    check(rc == 0, QStringLiteral("qpx-server ended with %1").arg(rc));
    std::printf("%s: login, listing of %d assets, save, logout: %s\n", engine, assets, ok ? "ok" : "FAILED");
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool sqlite = true, postgres = true, walkMode = false, hostMalloc = true;
    int assets = 0, count = 20;
    QString serverLog;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--sqlite-only"))
            postgres = false;
        else if (arg == QLatin1String("--pg-only"))
            sqlite = false;
        else if (arg == QLatin1String("--walk"))
            walkMode = true;
        else if (arg == QLatin1String("--client-default-malloc"))
            hostMalloc = false;
        else if (arg == QLatin1String("--listings") && i + 1 < args.size() && args[i + 1].toInt() > 0)
            count = args[++i].toInt();
        else if (arg == QLatin1String("--server-log") && i + 1 < args.size())
            serverLog = args[++i];
        else if (arg.toInt() > 0)
            assets = arg.toInt();
        else
            bench::die("usage: bench_memory [--walk] [--sqlite-only|--pg-only] [--listings K] "
                       "[--client-default-malloc] [--server-log FILE] [N]");
    }
    if (assets == 0)
        assets = walkMode ? 300 : 100000;

    QTemporaryDir dir;
    if (!dir.isValid())
        bench::die("no temporary folder");
    const QString pg = qEnvironmentVariable("QPX_PG_DSN");
    if (!sqlite && pg.isEmpty())
        bench::die("--pg-only needs QPX_PG_DSN");
    bool ok = true;
    const QString sqliteDsn = "sqlite:" + dir.path() + "/bench.db";
    const auto logOf = [&](const char *engine) {
        return serverLog.isEmpty() ? QString() : serverLog + '.' + QString::fromLatin1(engine);
    };
    if (sqlite)
        ok = walkMode ? walk("SQLite", sqliteDsn, assets, logOf("sqlite"))
                      : (listings("SQLite", sqliteDsn, assets, count, hostMalloc), true);
    if (postgres && !pg.isEmpty() && walkMode) {
        const ScratchPgDatabase scratch(pg);
        ok = walk("PostgreSQL", scratch.dsn(), assets, logOf("pg")) && ok;
    } else if (postgres && !pg.isEmpty()) {
        listings("PostgreSQL", pg, assets, count, hostMalloc);
    }
    return ok ? 0 : 1;
}
