// The physical count of a large company through a real qpx-server:
//   bench_inventory [--sqlite-only|--pg-only] [--reads N] [--workstations W] [N ...]
//   (default: both engines, 100000 assets, 10000 reads from 8 workstations)
//
// Fills a company with N generated assets in a throwaway SQLite database (and in the
// PostgreSQL one of QPX_PG_DSN when set), then measures: opening a count of the whole company
// (its snapshot), the reads sent at once by W workstations (a thread and a connection each,
// RegistraLeitura one read at a time as the screen does while it keeps up) with the median and
// 95th percentile answer time of a read and the reads per second, the totals, the
// reconciliation packet, closing, and the replay of one workstation's reads as one batch
// (RegistraLeituras: every read answered from the store, nothing counted again).
#include "BenchServer.h"
#include "qvl/data/ClientDataSet.h"
#include "schema/Schema.h"
#include "wire/Methods.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace qpx;

namespace {

using bench::die;

QVariant checked(const char *what, const QVariant &answer)
{
    if (qvl::IsServerError(answer))
        die(QString::fromLatin1(what) + ": " + qvl::ToServerError(answer).message);
    return answer;
}

struct Place {
    QString branch, centre;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void runEngine(const char *engine, const QString &dsnText, int assets, int reads, int workstations)
{
    store::Dsn dsn;
    QString error;
    if (!store::Dsn::parse(dsnText, &dsn, &error))
        die(error);
    QSqlDatabase db = store::openConnection(dsn, QStringLiteral("bench"), &error);
    if (!db.isOpen())
        die("open: " + error);
    const QString company = QStringLiteral("I1");
    bench::fillCompany(db, dsn.dialect, company, assets);
    if (!schema::refreshStatistics(db, dsn.dialect, &error))
        die("statistics: " + error);
    const QString secret = rpc::password::generate(16);
    bench::setOperator(db, secret);

    // What the workstations read: codes of the company's assets in a random order (a few of
    // them twice, as a second pass over a shelf does), and the places of its branches.
    QStringList codes;
    {
        QSqlQuery q(db);
        q.prepare("SELECT CDPATRIBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = ?");
        q.addBindValue(company);
        if (!q.exec())
            die("codes");
        while (q.next())
            codes << q.value(0).toString();
    }
    std::vector<Place> places;
    {
        QSqlQuery q(db);
        q.prepare("SELECT C.CDFILIAL, C.CDCENTCUST FROM CENTCUSTFIL C JOIN FILIAL F ON F.CDFILIAL = C.CDFILIAL"
                  " WHERE F.CDEMPRESA = ? ORDER BY 1, 2");
        q.addBindValue(company);
        if (!q.exec())
            die("places");
        while (q.next())
            places.push_back({q.value(0).toString(), q.value(1).toString()});
    }
    if (codes.isEmpty() || places.empty())
        die("the generated company has no assets or no places");
    QRandomGenerator random(42);
    std::vector<QString> toRead(static_cast<size_t>(reads));
    for (int i = 0; i < reads; ++i)
        toRead[size_t(i)] = codes[int(random.bounded(codes.size()))];

    bench::ServerProcess server;
    server.start(dsnText, {QStringLiteral("--threads"), QString::number(std::max(8, workstations))},
                 qEnvironmentVariable("QPX_BENCH_LOG"));
    qvl::TNetConnection net;
    bench::connect(net, server.port(), secret);

    std::printf("%s, %d assets, %d reads from %d workstations\n", engine, assets, reads, workstations);
    QElapsedTimer t;
    t.start();
    const int count = checked("AbreInventario", net.callWaiting(wire::method::AbreInventario, company,
                                                                QStringLiteral("Bench"), qvl::RpcArg::Var(QVariant())))
                          .toInt();
    std::printf("  open (snapshot)        %9.1f ms\n", t.nsecsElapsed() / 1e6);
    const QString number = QString::number(count);

    std::vector<std::vector<double>> times(static_cast<size_t>(workstations));
    std::atomic<int> ready{0}, failures{0};
    std::atomic<bool> go{false};
    // QThreads: the connections' idle timers need a Qt thread (they never fire here).
    std::vector<QThread *> threads;
    for (int w = 0; w < workstations; ++w)
        threads.push_back(QThread::create([&, w] {
            qvl::TNetConnection c;
            bench::connect(c, server.port(), secret);
            const Place &at = places[size_t(w) % places.size()];
            const QString station = QStringLiteral("WS%1").arg(w);
            ++ready;
            while (!go)
                std::this_thread::yield();
            for (int i = w; i < reads; i += workstations) {
                QElapsedTimer one;
                one.start();
                const QVariant a = c.call(wire::method::RegistraLeitura, company, number, station, QString::number(i),
                                          toRead[size_t(i)], at.branch, at.centre, QString());
                times[size_t(w)].push_back(one.nsecsElapsed() / 1e6);
                if (qvl::IsServerError(a) && failures++ == 0)
                    std::fprintf(stderr, "  read refused: %s\n", qPrintable(qvl::ToServerError(a).message));
            }
        }));
    for (QThread *th : threads)
        th->start();
    while (ready < workstations)
        std::this_thread::yield();
    t.restart();
    go = true;
    for (QThread *th : threads) {
        th->wait();
        delete th;
    }
    const double burst = t.nsecsElapsed() / 1e6;
    std::vector<double> all;
    for (const auto &v : times)
        all.insert(all.end(), v.begin(), v.end());
    std::printf("  reads                  %9.1f ms  %.0f reads/s, median %.2f ms, p95 %.2f ms, max %.1f ms, "
                "refused %d\n",
                burst, reads * 1000.0 / burst, percentile(all, 0.5), percentile(all, 0.95),
                *std::max_element(all.begin(), all.end()), failures.load());

    t.restart();
    const QVariantMap totals =
        checked("GetTotaisInventario", net.call(wire::method::GetTotaisInventario, company, number)).toMap();
    std::printf("  totals                 %9.1f ms  esperados %lld, encontrados %lld, outro local %lld, leituras "
                "%lld\n",
                t.nsecsElapsed() / 1e6, totals.value("esperados").toLongLong(),
                totals.value("encontrados").toLongLong(), totals.value("outroLocal").toLongLong(),
                totals.value("leituras").toLongLong());
    if (totals.value("leituras").toInt() != reads - failures)
        die("the totals lost reads");

    // The replay of workstation 0's reads after an "outage": answered from the store.
    QVariantList batch;
    for (int i = 0; i < reads; i += workstations)
        batch.append(QVariantMap{{"readId", QString::number(i)},
                                 {"code", toRead[size_t(i)]},
                                 {"branch", places[0].branch},
                                 {"costCentre", places[0].centre},
                                 {"sector", QString()}});
    for (int from = 0; from < batch.size(); from += 200) {
        t.restart();
        checked("RegistraLeituras", net.call(wire::method::RegistraLeituras, company, number, QStringLiteral("WS0"),
                                             qvl::RpcArg::Var(batch.mid(from, 200))));
        if (from == 0)
            std::printf("  replay of 200 reads    %9.1f ms\n", t.nsecsElapsed() / 1e6);
    }
    const QVariantMap after =
        checked("GetTotaisInventario", net.call(wire::method::GetTotaisInventario, company, number)).toMap();
    if (after != totals)
        die("the replay counted again");

    t.restart();
    checked("FechaInventario", net.call(wire::method::FechaInventario, company, number));
    std::printf("  close                  %9.1f ms\n", t.nsecsElapsed() / 1e6);
    t.restart();
    qvl::TClientDataSet cds;
    cds.SetData(qvl::Consiste::CheckResultServ(
        checked("GetConciliacao", net.callWaiting(wire::method::GetConciliacao, company, number)), true, 0));
    std::printf("  reconciliation         %9.1f ms  %d rows\n", t.nsecsElapsed() / 1e6, cds.RecordCount());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    bool sqlite = true, postgres = true;
    int reads = 10000, workstations = 8;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--sqlite-only"))
            postgres = false;
        else if (arg == QLatin1String("--pg-only"))
            sqlite = false;
        else if (arg == QLatin1String("--reads") && i + 1 < argc)
            reads = QString::fromLocal8Bit(argv[++i]).toInt();
        else if (arg == QLatin1String("--workstations") && i + 1 < argc)
            workstations = QString::fromLocal8Bit(argv[++i]).toInt();
        else if (arg.toInt() > 0)
            sizes.append(arg.toInt());
        else
            die("usage: bench_inventory [--sqlite-only|--pg-only] [--reads N] [--workstations W] [N ...]");
    }
    if (sizes.isEmpty())
        sizes = {100000};
    if (reads <= 0 || workstations <= 0)
        die("--reads and --workstations must be positive");
    QTemporaryDir dir;
    if (!dir.isValid())
        die("no temporary folder");
    for (int n : sizes) {
        if (sqlite)
            runEngine("SQLite", "sqlite:" + dir.path() + QStringLiteral("/bench%1.db").arg(n), n, reads, workstations);
        const QString pg = qEnvironmentVariable("QPX_PG_DSN");
        if (postgres && !pg.isEmpty())
            runEngine("PostgreSQL", pg, n, reads, workstations);
        else if (!sqlite)
            die("--pg-only needs QPX_PG_DSN");
    }
    return 0;
}
