// Keyed calls under load: one asset's GetBem and GetOperacaoBem from 1 to 128 clients at once,
// against a bare HTTP server of the same library answering a body of the same size.
//
//   bench_load [--sqlite-only|--pg-only] [--duration S] [--warm-up S] [--clients 1,8,32,128]
//              [--client-threads N] [--server-threads N] [N ...]   (default sizes: 1000 10000 100000)
//
// Builds a throwaway SQLite database (and, when QPX_PG_DSN names a cluster whose user may
// create databases, a throwaway PostgreSQL database in it) with one company of N assets for
// each N, starts a real qpx-server on a loopback ephemeral port (with its default workers, or
// --server-threads; the limit of connections per address raised above the largest client count
// so that every client connects from 127.0.0.1; its default is 64) and logs
// one session in for each client. Then, per engine:
//   bare     bench_bare_server (event loop plus workers, keep-alive, Boost.Beast like qpx-server)
//            answering every POST with a fixed JSON-RPC result of the size of the one-asset
//            GetBem answer, measured from the real server first;
//   GetBem   restricted to one asset's code (the body the asset screen sends: the company and the
//            eleven filter values), over codes spread across the company;
//   GetOperacaoBem of those assets;
// each from every client count, over keep-alive connections, for the duration after an
// unmeasured warm-up. A client is one connection calling again as soon as it is answered; the
// clients run on a few Asio threads (--client-threads, default 4), and the bare server's rate
// shows what they can drive. An error is an answer other than HTTP 200, a transport failure, a
// JSON-RPC error, or a GetBem answer without the asset asked for.
// It prints calls/s, median, p90, p99, errors, the rate over the bare server's at the same
// client count, the sequential median over the smallest company's, and marks the targets at
// every size of 100,000 and more (or the largest, when all are smaller).
#include "KeyedCalls.h"
#include "LoadBench.h"
#include "rpc/Password.h"
#include "schema/Schema.h"
#include "store/Connection.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <unistd.h>

using namespace qpx;
using namespace qpx::loadbench;

namespace {

struct Options {
    QList<int> sizes, clients{1, 8, 32, 128};
    double durationSec = 10, warmUpSec = 1;
    int clientThreads = 4;
    int serverThreads = 0; // 0: the server's default
    bool sqlite = true, postgres = true;
};

constexpr int SpreadCodes = 2000; // codes per company the clients cycle through
const char *const Operator = "BENCH";

QString companyOf(int i)
{
    return QStringLiteral("L%1").arg(i);
}

void prepare(QSqlDatabase &db, store::Dialect dialect, const QList<int> &sizes, const QString &secret)
{
    QString error;
    if (!schema::migrate(db, dialect, &error))
        die("migrate: " + error);
    for (int i = 0; i < sizes.size(); ++i) {
        const qint64 have = assetCount(db, companyOf(i));
        if (have >= sizes[i])
            continue;
        QElapsedTimer t;
        t.start();
        if (!schema::fillAssets(db, dialect, companyOf(i), int(sizes[i] - have), &error))
            die("fillAssets: " + error);
        std::printf("  filled company %s with %d assets in %.1f s\n", qPrintable(companyOf(i)), sizes[i],
                    t.elapsed() / 1000.0);
    }
    // A throwaway operator; few hash rounds, so that logging a session in for each client is quick.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, IDADMINISTRADOR, HASHSENHA)"
                             " VALUES (?, 'Benchmark', 'A', 'S', ?)"));
    q.addBindValue(QString::fromLatin1(Operator));
    q.addBindValue(rpc::password::hash(secret, 1000));
    if (!q.exec())
        die("operator: " + q.lastError().text());
}

// Checks a few answers in full (one row, the asset asked for); answers the size of the first.
size_t checkAnswers(unsigned short port, const std::string &token, const QString &company, const QStringList &codes)
{
    size_t bytes = 0;
    for (int i = 0; i < std::min<int>(10, int(codes.size())); ++i) {
        const std::string answer = callOnce(port, getBemCall(company, codes[i]).body, token);
        const QJsonObject value = resultOf(answer, "GetBem").value(QLatin1String("value")).toObject();
        const QJsonArray fields = value.value(QLatin1String("fields")).toArray(),
                         rows = value.value(QLatin1String("rows")).toArray();
        int at = -1;
        for (int f = 0; f < fields.size(); ++f)
            if (fields[f].toObject().value(QLatin1String("name")).toString() == QLatin1String("CDBEMATIVO"))
                at = f;
        if (rows.size() != 1 || at < 0 || rows[0].toArray().at(at).toString() != codes[i])
            die(QStringLiteral("GetBem of asset %1 of company %2 answered %3 rows")
                    .arg(codes[i], company)
                    .arg(rows.size()));
        if (i == 0)
            bytes = answer.size();
        resultOf(callOnce(port, getOperacaoBemCall(company, codes[i]).body, token), "GetOperacaoBem");
    }
    return bytes;
}

struct Row {
    LoadResult r;
    double bareRatio = 0;
};

void printHeader()
{
    std::printf("  %8s %-15s %7s %9s %9s %9s %9s %7s %7s %8s %6s\n", "assets", "call", "clients", "calls/s",
                "median ms", "p90 ms", "p99 ms", "errors", "/bare", "med/1st", "cpu");
}

void printRow(const char *assets, const char *call, int clients, const LoadResult &r, double bareRatio,
              double medianRatio)
{
    const QString ratio = bareRatio > 0 ? QString::number(bareRatio, 'f', 2) : QStringLiteral("-");
    const QString med = medianRatio > 0 ? QString::number(medianRatio, 'f', 2) : QStringLiteral("-");
    std::printf("  %8s %-15s %7d %9.0f %9.2f %9.2f %9.2f %7lld %7s %8s %6.2f\n", assets, call, clients, r.callsPerSec,
                r.median, r.p90, r.p99, r.errors, qPrintable(ratio), qPrintable(med), r.clientCpu);
    if (!r.firstError.empty())
        std::printf("           first error: %s\n", r.firstError.c_str());
    std::fflush(stdout);
}

struct Verdicts {
    int met = 0, missed = 0;
    void mark(bool ok, const QString &what)
    {
        (ok ? met : missed)++;
        std::printf("    %-7s %s\n", ok ? "met" : "MISSED", qPrintable(what));
    }
    void notMeasured(const QString &what) { std::printf("    %-7s %s\n", "-", qPrintable(what)); }
};

// The targets at one company size; results by method and client count.
void judge(int assets, const std::map<std::string, std::map<int, LoadResult>> &byCall,
           const std::map<int, LoadResult> &bare, double firstSeqMedian, int firstAssets, Verdicts &v)
{
    std::printf("  targets at %d assets:\n", assets);
    const auto &bem = byCall.at("GetBem");
    const auto find = [](const std::map<int, LoadResult> &m, int c) { return m.count(c) ? &m.at(c) : nullptr; };
    if (const LoadResult *seq = find(bem, 1)) {
        v.mark(seq->median <= 2.0,
               QStringLiteral("GetBem sequential median %1 ms <= 2 ms").arg(seq->median, 0, 'f', 2));
        const double ratio = seq->median / firstSeqMedian;
        v.mark(ratio <= 1.5, QStringLiteral("GetBem sequential median %1 x the one at %2 assets <= 1.5 x")
                                 .arg(ratio, 0, 'f', 2)
                                 .arg(firstAssets));
    } else {
        v.notMeasured(QStringLiteral("GetBem sequential (1 client not run)"));
    }
    const LoadResult *eight = find(bem, 8);
    if (eight) {
        v.mark(eight->callsPerSec >= 4000,
               QStringLiteral("GetBem 8 clients %1 calls/s >= 4000").arg(eight->callsPerSec, 0, 'f', 0));
        v.mark(eight->median <= 3.0,
               QStringLiteral("GetBem 8 clients median %1 ms <= 3 ms").arg(eight->median, 0, 'f', 2));
    } else {
        v.notMeasured(QStringLiteral("GetBem 8 clients (not run)"));
    }
    for (int c : {32, 128}) {
        const LoadResult *r = find(bem, c);
        if (!r) {
            v.notMeasured(QStringLiteral("GetBem %1 clients (not run)").arg(c));
            continue;
        }
        if (eight)
            v.mark(r->callsPerSec >= eight->callsPerSec, QStringLiteral("GetBem %1 clients %2 calls/s >= 8 clients' %3")
                                                             .arg(c)
                                                             .arg(r->callsPerSec, 0, 'f', 0)
                                                             .arg(eight->callsPerSec, 0, 'f', 0));
        v.mark(r->p99 <= 50, QStringLiteral("GetBem %1 clients p99 %2 ms <= 50 ms").arg(c).arg(r->p99, 0, 'f', 2));
        v.mark(r->errors == 0, QStringLiteral("GetBem %1 clients %2 errors").arg(c).arg(r->errors));
    }
    // The bare server's rate is a floor for many clients at once; alone, a call is all latency.
    for (const auto &[name, results] : byCall)
        for (const auto &[clients, r] : results) {
            if (clients < 8 || !bare.count(clients))
                continue;
            const double ratio = r.callsPerSec / bare.at(clients).callsPerSec;
            v.mark(ratio >= 0.25, QStringLiteral("%1 %2 clients at %3 % of the bare server's rate >= 25 %")
                                      .arg(QString::fromStdString(name))
                                      .arg(clients)
                                      .arg(ratio * 100, 0, 'f', 0));
        }
}

void runEngine(const char *engine, const QString &dsnText, const Options &o)
{
    store::Dsn dsn;
    QString error;
    if (!store::Dsn::parse(dsnText, &dsn, &error))
        die(error);
    const QString secret = rpc::password::generate(16);
    std::vector<QStringList> codes;
    std::vector<qint64> counts;
    {
        QSqlDatabase db = store::openConnection(dsn, QStringLiteral("load-%1").arg(engine), &error);
        if (!db.isOpen())
            die(error);
        std::printf("%s\n", engine);
        prepare(db, dsn.dialect, o.sizes, secret);
        for (int i = 0; i < o.sizes.size(); ++i) {
            codes.push_back(spreadCodes(db, companyOf(i), SpreadCodes));
            counts.push_back(assetCount(db, companyOf(i)));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("load-%1").arg(engine));

    const int maxClients = *std::max_element(o.clients.begin(), o.clients.end());
    ChildServer server;
    QStringList serverArgs{"serve",
                           "--db",
                           dsnText,
                           "--listen",
                           "127.0.0.1:0",
                           "--connections-per-address",
                           QString::number(maxClients + 16)};
    QStringList bareArgs{"--listen", "127.0.0.1:0"};
    if (o.serverThreads > 0) {
        serverArgs << "--threads" << QString::number(o.serverThreads);
        bareArgs << "--threads" << QString::number(o.serverThreads);
    }
    server.start(QStringLiteral("qpx-server"), serverArgs);
    const std::vector<std::string> tokens = logIn(server.port(), QString::fromLatin1(Operator), secret, maxClients);
    size_t bytes = 0;
    for (int i = 0; i < o.sizes.size(); ++i) {
        const size_t b = checkAnswers(server.port(), tokens[0], companyOf(i), codes[size_t(i)]);
        if (i == 0)
            bytes = b;
    }
    ChildServer bareServer;
    bareServer.start(QStringLiteral("bench_bare_server"), bareArgs << "--body-bytes" << QString::number(bytes));
    std::printf("  %g s a load after %g s unmeasured; clients on %d threads, from 127.0.0.1 (qpx-server run"
                " with --connections-per-address %d, %s workers); bare answer %zu bytes, the one-asset GetBem's\n",
                o.durationSec, o.warmUpSec, o.clientThreads, maxClients + 16,
                o.serverThreads > 0 ? qPrintable(QString::number(o.serverThreads)) : "its default", bytes);
    printHeader();

    LoadPlan plan;
    plan.warmUpSec = o.warmUpSec;
    plan.durationSec = o.durationSec;
    plan.threads = o.clientThreads;

    std::map<int, LoadResult> bare;
    const std::vector<Call> bareCalls{{rpcBody("GetBem", "[]"), {}}};
    for (int c : o.clients) {
        plan.port = bareServer.port();
        plan.clients = c;
        plan.calls = &bareCalls;
        plan.tokens = nullptr;
        bare[c] = runLoad(plan);
        printRow("bare", "fixed answer", c, bare[c], 0, 0);
    }
    bareServer.stop();

    std::map<std::string, double> firstSeq;
    std::vector<std::map<std::string, std::map<int, LoadResult>>> results(size_t(o.sizes.size()));
    for (int i = 0; i < o.sizes.size(); ++i) {
        const QByteArray assets = QByteArray::number(counts[size_t(i)]);
        for (const char *name : {"GetBem", "GetOperacaoBem"}) {
            std::vector<Call> calls;
            for (const QString &code : codes[size_t(i)])
                calls.push_back(std::string(name) == "GetBem" ? getBemCall(companyOf(i), code)
                                                              : getOperacaoBemCall(companyOf(i), code));
            for (int c : o.clients) {
                plan.port = server.port();
                plan.clients = c;
                plan.calls = &calls;
                plan.tokens = &tokens;
                const LoadResult r = runLoad(plan);
                results[size_t(i)][name][c] = r;
                double medianRatio = 0;
                if (c == 1) {
                    if (i == 0)
                        firstSeq[name] = r.median;
                    medianRatio = r.median / firstSeq[name];
                }
                printRow(assets.constData(), name, c, r, bare.count(c) ? r.callsPerSec / bare[c].callsPerSec : 0,
                         medianRatio);
            }
        }
    }
    Verdicts v;
    const int largest = *std::max_element(o.sizes.begin(), o.sizes.end());
    for (int i = 0; i < o.sizes.size(); ++i)
        if (o.sizes[i] >= 100000 || (largest < 100000 && o.sizes[i] == largest))
            judge(int(counts[size_t(i)]), results[size_t(i)], bare, firstSeq.count("GetBem") ? firstSeq["GetBem"] : 0,
                  int(counts[0]), v);
    std::printf("  %s: %d targets met, %d missed\n", engine, v.met, v.missed);
    std::fflush(stdout);
}

QList<int> parseClients(const QString &text)
{
    QList<int> out;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || n < 1 || n > 4096)
            die("--clients wants counts from 1 to 4096, separated by commas");
        out.append(n);
    }
    if (out.isEmpty())
        die("--clients wants at least one count");
    return out;
}

double parseSeconds(const QString &text, const char *option)
{
    bool ok = false;
    const double s = text.toDouble(&ok);
    if (!ok || s < 0 || s > 3600)
        die(QStringLiteral("%1 wants seconds from 0 to 3600").arg(QLatin1String(option)));
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options o;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                die("missing value of " + a);
            return args[++i];
        };
        if (a == QLatin1String("--sqlite-only"))
            o.postgres = false;
        else if (a == QLatin1String("--pg-only"))
            o.sqlite = false;
        else if (a == QLatin1String("--duration"))
            o.durationSec = std::max(0.5, parseSeconds(value(), "--duration"));
        else if (a == QLatin1String("--warm-up"))
            o.warmUpSec = parseSeconds(value(), "--warm-up");
        else if (a == QLatin1String("--clients"))
            o.clients = parseClients(value());
        else if (a == QLatin1String("--client-threads"))
            o.clientThreads = std::clamp(value().toInt(), 1, 64);
        else if (a == QLatin1String("--server-threads"))
            o.serverThreads = std::clamp(value().toInt(), 1, 256);
        else if (a.toInt() > 0)
            o.sizes.append(a.toInt());
        else
            die("usage: bench_load [--sqlite-only|--pg-only] [--duration S] [--warm-up S] [--clients 1,8,32,128]"
                " [--client-threads N] [--server-threads N] [N ...]");
    }
    if (o.sizes.isEmpty())
        o.sizes = {1000, 10000, 100000};
    if (!o.sqlite && !o.postgres)
        die("--sqlite-only and --pg-only exclude each other");

    if (o.sqlite) {
        QTemporaryDir dir;
        if (!dir.isValid())
            die("no temporary folder");
        runEngine("SQLite", "sqlite:" + dir.path() + "/load.db", o);
    }
    const QString pg = qEnvironmentVariable("QPX_PG_DSN");
    if (o.postgres && !pg.isEmpty()) {
        store::Dsn admin;
        QString error;
        if (!store::Dsn::parse(pg, &admin, &error))
            die(error);
        const QString name = QStringLiteral("qpx_load_%1").arg(::getpid());
        {
            QSqlDatabase a = store::openConnection(admin, QStringLiteral("load-admin"), &error);
            if (!a.isOpen())
                die(error);
            QSqlQuery q(a);
            if (!q.exec("CREATE DATABASE " + name))
                die(q.lastError().text());
        }
        store::Dsn d = admin;
        const QString dsn =
            QStringLiteral("host=%1 port=%2 dbname=%3 user=%4").arg(d.host).arg(d.port).arg(name, d.user);
        runEngine("PostgreSQL", dsn, o);
        QSqlDatabase a = QSqlDatabase::database(QStringLiteral("load-admin"));
        QSqlQuery q(a);
        q.exec("DROP DATABASE " + name + " WITH (FORCE)");
    } else if (!o.sqlite) {
        die("--pg-only needs QPX_PG_DSN");
    }
    return 0;
}
