// Several qpx-server processes on one PostgreSQL database behind the balancer of
// scripts/balancer.sh (HAProxy): calls/s as the processes grow.
//
//   bench_scale [--processes 1,2] [--clients 32] [--server-threads N] [--duration S] [--warm-up S]
//               [--client-threads N] [--assets N] [--rounds N]
//
// Needs QPX_PG_DSN (a cluster whose user may create databases) and haproxy. Builds a
// throwaway database with one company of N assets (default 10,000), then for each process
// count starts the script (each server with --server-threads workers, default 2) and loads
// it through the balancer with the one-asset GetBem and GetOperacaoBem from every client,
// over keep-alive connections, for the duration after an unmeasured warm-up. One server
// without the balancer is measured first, for what the balancer itself costs. The clients talk
// to 127.0.0.1 only; every load ends by itself after its duration. The set-ups run in turn, in
// --rounds rounds (default 3), so that a machine shared with other work weighs on each alike.
// It prints calls/s, median, p99, errors and the rate over the one process's of each round,
// then the median rate of each set-up over the rounds, and marks the target on those medians
// (2 processes >= 1.7 x one at 32 clients).
#include "KeyedCalls.h"
#include "LoadBench.h"
#include "rpc/Password.h"
#include "schema/Schema.h"
#include "store/Connection.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <cstdio>
#include <map>
#include <sys/prctl.h>
#include <unistd.h>

using namespace qpx;
using namespace qpx::loadbench;

namespace {

// The account that prepare() inserts and that run() logs in with for every set-up.
const char *const Operator = "BENCH";
const char *const Company = "S1";
constexpr int SpreadCodes = 2000;

// The defaults of the command line. main() checks the ranges before it stores a value here, so the
// code below uses the counts as they are.
struct Options {
    QList<int> processes{1, 2};
    int clients = 32, serverThreads = 2, clientThreads = 4, assets = 10000, rounds = 3;
    double durationSec = 5, warmUpSec = 1;
};

// Reads a list such as "1,2,4", keeping its order and any repeats. Empty parts are skipped, so
// "1,,2" gives 1 and 2, while "," alone ends the program. Order matters to the caller: the first
// count is the one the ratios are taken over.
QList<int> parseList(const QString &text, int most, const char *option)
{
    QList<int> out;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || n < 1 || n > most)
            die(QStringLiteral("%1 wants counts from 1 to %2").arg(QLatin1String(option)).arg(most));
        out.append(n);
    }
    if (out.isEmpty())
        die(QStringLiteral("%1 wants at least one count").arg(QLatin1String(option)));
    return out;
}

// Listening on port 0 lets the system pick a free port. The probe closes on return, which is what
// leaves the port for the balancer to listen on.
int freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        die("no free loopback port");
    return probe.serverPort();
}

// scripts/balancer.sh with its servers, stopped (SIGTERM: the script stops what it started)
// when this ends.
class Balancer {
public:
    // Returns once the script has printed its ready line, so a caller can log in through port()
    // straight away. A script that ends early, or is not ready within 60 seconds, ends the bench.
    Balancer(const QString &dsn, int servers, int threads)
    {
        m_port = freeLoopbackPort();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the script at the server that lies beside this program, so both come from the
        // same build directory.
        env.insert("QPX_SERVER_EXE", QCoreApplication::applicationDirPath() + "/qpx-server");
        m_proc.setProcessEnvironment(env);
        m_proc.setStandardErrorFile(QProcess::nullDevice());
        // Runs in the child between fork and exec. The kernel then sends the script SIGTERM if the
        // bench dies, even when the destructor below never runs.
        m_proc.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_proc.start("bash",
                     {QString(QPX_SCRIPTS_DIR) + "/balancer.sh", "--db", dsn, "--servers", QString::number(servers),
                      "--listen", QString("127.0.0.1:%1").arg(m_port), "--threads", QString::number(threads)});
        QByteArray out;
        QElapsedTimer t;
        t.start();
        // The output is gathered in one buffer, so the ready line is found even when it arrives
        // split over two reads. The 200 ms wait also sets how often the script's state and the
        // time limit are looked at.
        while (!out.contains("balanceador: pid") && t.elapsed() < 60000) {
            if (m_proc.state() == QProcess::NotRunning)
                die("scripts/balancer.sh ended: " + QString::fromUtf8(out));
            m_proc.waitForReadyRead(200);
            out += m_proc.readAllStandardOutput();
        }
        if (!out.contains("balanceador: pid"))
            die("the balancer did not start");
    }
    // The script gets 30 seconds to stop its servers after SIGTERM. The kill is a last resort,
    // because SIGKILL leaves the script no chance to stop them; the final wait collects the ended
    // process.
    ~Balancer()
    {
        m_proc.terminate();
        if (!m_proc.waitForFinished(30000))
            m_proc.kill();
        m_proc.waitForFinished(5000);
    }
    unsigned short port() const { return static_cast<unsigned short>(m_port); }

private:
    QProcess m_proc;
    int m_port = 0;
};

// Brings the empty database to the point where a server can be loaded: schema, one company of
// assets, one operator whose password is the given secret, and the asset codes that the calls will
// ask for. Any failure ends the program.
void prepare(const QString &dsnText, const Options &o, const QString &secret, QStringList *codes)
{
    store::Dsn dsn;
    QString error;
    if (!store::Dsn::parse(dsnText, &dsn, &error))
        die(error);
    {
        // The connection and the query live in this inner block because Qt wants no object still
        // using a connection when removeDatabase() is called on it below.
        QSqlDatabase db = store::openConnection(dsn, QStringLiteral("scale-prepare"), &error);
        if (!db.isOpen())
            die(error);
        if (!schema::migrate(db, dsn.dialect, &error))
            die("migrate: " + error);
        QElapsedTimer t;
        t.start();
        if (!schema::fillAssets(db, dsn.dialect, Company, o.assets, &error))
            die("fillAssets: " + error);
        std::printf("  filled company %s with %d assets in %.1f s\n", Company, o.assets, t.elapsed() / 1000.0);
        QSqlQuery q(db);
        q.prepare(
            QStringLiteral("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, IDADMINISTRADOR, HASHSENHA)"
                           " VALUES (?, 'Benchmark', 'A', 'S', ?)"));
        q.addBindValue(QString::fromLatin1(Operator));
        q.addBindValue(rpc::password::hash(secret, 1000));
        if (!q.exec())
            die("operator: " + q.lastError().text());
        *codes = spreadCodes(db, Company, SpreadCodes);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("scale-prepare"));
}

// A ratio of 0 means that there is nothing to compare with and prints as a dash; the run without
// the balancer uses it.
void printRow(const QString &setup, const char *call, const LoadResult &r, double ratio)
{
    std::printf("  %-22s %-15s %9.0f %9.2f %9.2f %7lld %7s\n", qPrintable(setup), call, r.callsPerSec, r.median, r.p99,
                r.errors, ratio > 0 ? qPrintable(QString::number(ratio, 'f', 2)) : "-");
    if (!r.firstError.empty())
        std::printf("           first error: %s\n", r.firstError.c_str());
    std::fflush(stdout);
}

// Prepares the database once, then measures every set-up in every round against it. The rates are
// kept per set-up, call and round, for the medians at the end.
void run(const QString &dsn, const Options &o)
{
    const QString secret = rpc::password::generate(16);
    QStringList codes;
    prepare(dsn, o, secret, &codes);
    std::map<std::string, std::vector<Call>> calls;
    // Both calls ask for the same assets in the same order, so their rows differ by the call and
    // not by the data.
    for (const QString &code : codes) {
        calls["GetBem"].push_back(getBemCall(Company, code));
        calls["GetOperacaoBem"].push_back(getOperacaoBemCall(Company, code));
    }
    LoadPlan plan;
    plan.clients = o.clients;
    plan.threads = o.clientThreads;
    plan.warmUpSec = o.warmUpSec;
    plan.durationSec = o.durationSec;
    std::printf("  %d clients on %d threads from 127.0.0.1, %g s a load after %g s unmeasured; %d workers a server\n",
                o.clients, o.clientThreads, o.durationSec, o.warmUpSec, o.serverThreads);
    std::printf("  %-22s %-15s %9s %9s %9s %7s %7s\n", "set-up", "call", "calls/s", "median ms", "p99 ms", "errors",
                "/one");
    // Fills in the part of the plan that changes from load to load. The plan holds pointers to the
    // calls and the tokens, so both must stay alive until runLoad() returns; the callers keep the
    // tokens in a local for that.
    const auto load = [&](unsigned short port, const std::vector<std::string> &tokens, const char *name) {
        plan.port = port;
        plan.calls = &calls[name];
        plan.tokens = &tokens;
        return runLoad(plan);
    };
    // calls/s of each set-up (0: no balancer) and call, one per round.
    std::map<int, std::map<std::string, std::vector<double>>> rates;
    for (int round = 1; round <= o.rounds; ++round) {
        std::printf("  round %d\n", round);
        {
            // The block ends the direct server's life before the first balancer of the round
            // starts, so the two are not measured side by side. It listens on port 0 and the port
            // it got is read back from direct.port().
            ChildServer direct;
            direct.start(QStringLiteral("qpx-server"), {"serve", "--db", dsn, "--listen", "127.0.0.1:0", "--threads",
                                                        QString::number(o.serverThreads)});
            const auto tokens = logIn(direct.port(), QString::fromLatin1(Operator), secret, o.clients);
            for (const char *name : {"GetBem", "GetOperacaoBem"}) {
                const LoadResult r = load(direct.port(), tokens, name);
                // Key 0 cannot clash with a process count, since parseList() refuses counts below
                // 1.
                rates[0][name].push_back(r.callsPerSec);
                printRow("1 server, no balancer", name, r, 0);
            }
        }
        for (int p : o.processes) {
            // Built and destroyed within one pass, so the servers of one count are stopped before
            // the next count starts.
            Balancer balancer(dsn, p, o.serverThreads);
            // The logins go through the balancer too, one set of tokens for each set-up, taken
            // before its two loads.
            const auto tokens = logIn(balancer.port(), QString::fromLatin1(Operator), secret, o.clients);
            for (const char *name : {"GetBem", "GetOperacaoBem"}) {
                const LoadResult r = load(balancer.port(), tokens, name);
                rates[p][name].push_back(r.callsPerSec);
                // The first count runs first in each round, so the last entry of its list belongs
                // to this round. The rate was pushed just above, so that count compares with
                // itself: 9000 and then 16200 calls/s print as 1.00 and 1.80.
                const double first = rates[o.processes.front()][name].back();
                printRow(QStringLiteral("%1 server(s), balancer").arg(p), name, r, r.callsPerSec / first);
            }
        }
    }
    // Sorts its own copy, so the rates stay in round order. With an even number of rounds it takes
    // the upper of the middle two: 1, 2, 3, 4 gives 3.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    std::printf("  median over %d rounds: calls/s (rate over %d server(s) behind the balancer)\n", o.rounds,
                o.processes.front());
    // The map goes by ascending key, so the run without the balancer comes first whatever order
    // --processes had.
    for (const auto &[p, byCall] : rates)
        for (const auto &[name, values] : byCall) {
            const double m = median(values), first = median(rates[o.processes.front()][name]);
            std::printf("  %-22s %-15s %9.0f %7.2f\n",
                        qPrintable(p == 0 ? QStringLiteral("1 server, no balancer")
                                          : QStringLiteral("%1 server(s), balancer").arg(p)),
                        name.c_str(), m, first > 0 ? m / first : 0);
        }
    // The target is stated for 32 clients, so a verdict is printed just for that count, and only
    // when both one and two processes were measured. Medians of 10000 and 18000 give 1.80 and
    // "met"; 10000 and 16000 give 1.60 and "MISSED".
    if (rates.count(1) && rates.count(2) && o.clients == 32) {
        const double ratio = median(rates[2]["GetBem"]) / median(rates[1]["GetBem"]);
        std::printf("    %-7s GetBem 2 processes %.2f x one at 32 clients >= 1.7 x\n", ratio >= 1.7 ? "met" : "MISSED",
                    ratio);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Line buffering shows each line as it is finished, also when the output goes to a pipe or a
    // file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options o;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Moves the loop's own index on, so the value is not read again as an option. The
        // reference a still names the option afterwards, which the error texts rely on.
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                die("missing value of " + a);
            return args[++i];
        };
        // Both limits are allowed. The text is read as a decimal for the sake of the durations;
        // options that are counts drop the fraction, so 2.9 becomes 2. A --duration below half a
        // second is accepted here and raised to 0.5 by its branch.
        const auto number = [&](int least, int most) {
            bool ok = false;
            const double n = value().toDouble(&ok);
            if (!ok || n < least || n > most)
                die(QStringLiteral("%1 wants a number from %2 to %3").arg(a).arg(least).arg(most));
            return n;
        };
        if (a == QLatin1String("--processes"))
            o.processes = parseList(value(), 16, "--processes");
        else if (a == QLatin1String("--clients"))
            o.clients = int(number(1, 1024));
        else if (a == QLatin1String("--server-threads"))
            o.serverThreads = int(number(1, 256));
        else if (a == QLatin1String("--client-threads"))
            o.clientThreads = int(number(1, 64));
        else if (a == QLatin1String("--rounds"))
            o.rounds = int(number(1, 100));
        else if (a == QLatin1String("--assets"))
            o.assets = int(number(1, 1000000));
        else if (a == QLatin1String("--duration"))
            o.durationSec = std::max(0.5, number(0, 3600));
        else if (a == QLatin1String("--warm-up"))
            o.warmUpSec = number(0, 3600);
        else
            die("usage: bench_scale [--processes 1,2] [--clients 32] [--server-threads N] [--duration S]"
                " [--warm-up S] [--client-threads N] [--assets N] [--rounds N]");
    }
    // Looks in these two directories and not in PATH. Like the check of the variable below, it
    // comes before the database is created, so a machine that cannot run the bench is left
    // unchanged.
    if (QStandardPaths::findExecutable("haproxy", {"/usr/sbin", "/usr/bin"}).isEmpty())
        die("haproxy is not installed (scripts/deps.sh)");
    const QString pg = qEnvironmentVariable("QPX_PG_DSN");
    if (pg.isEmpty())
        die("set QPX_PG_DSN to a PostgreSQL cluster whose user may create databases");
    store::Dsn admin;
    QString error;
    if (!store::Dsn::parse(pg, &admin, &error))
        die(error);
    // The process id keeps two benches on one cluster from choosing the same name.
    const QString name = QStringLiteral("qpx_scale_%1").arg(::getpid());
    {
        // Leaving this block drops the handle but not the connection, which stays registered under
        // its name and is fetched again at the end for the DROP.
        QSqlDatabase a = store::openConnection(admin, QStringLiteral("scale-admin"), &error);
        if (!a.isOpen())
            die(error);
        QSqlQuery q(a);
        if (!q.exec("CREATE DATABASE " + name))
            die(q.lastError().text());
    }
    // The same cluster and user as the administrator's connection, with the new database in place
    // of its own.
    const QString dsn =
        QStringLiteral("host=%1 port=%2 dbname=%3 user=%4").arg(admin.host).arg(admin.port).arg(name, admin.user);
    std::printf("PostgreSQL\n");
    run(dsn, o);
    QSqlDatabase a = QSqlDatabase::database(QStringLiteral("scale-admin"));
    QSqlQuery q(a);
    // Sent over the administrator's connection, because PostgreSQL does not let a session drop the
    // database it is connected to. FORCE ends sessions that are still open on it, which would
    // otherwise make the command fail.
    q.exec("DROP DATABASE " + name + " WITH (FORCE)");
    return 0;
}
