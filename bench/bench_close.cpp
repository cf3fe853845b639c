// The monthly close of a whole company, end to end, against the cheapest read of the same
// assets' rows.
//
//   bench_close [--sqlite-only|--pg-only] [--months N] [N ...]   (default: both engines, 10000 100000)
//
// Builds a throwaway SQLite database (and, when QPX_PG_DSN is set, fills that PostgreSQL
// database too) with one company per size, then measures on the same database:
//   (a) the company's BEMATIVO rows, every column, read with a bare forward-only QSqlQuery into
//       a vector of values;
//   (b) CalculaFechamento of the company's next month through a real qpx-server and
//       TNetConnection: the run stored and committed, its grid answered and decoded;
//   then, for the largest size, the following months in a row (12 by default, --months) with the
//   server's resident memory after each, and the reopening of the last one (EstornaFechamento).
#include "BenchServer.h"
#include "qvl/core/Quorvel.h"
#include "qvl/net/NetConnection.h"
#include "rpc/Password.h"
#include "rules/Installments.h"
#include "schema/Schema.h"
#include "store/Connection.h"
#include "wire/DateText.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <cstdio>

using namespace qpx;

namespace {

using bench::die;

QVariant checked(const QString &what, const QVariant &answer)
{
    if (qvl::IsServerError(answer))
        die(what + ": " + qvl::ToServerError(answer).message);
    return answer;
}

// (a) Every column of the company's assets into memory, nothing else.
double rawRead(QSqlDatabase &db, const QString &company, qint64 *rows)
{
    QElapsedTimer t;
    t.start();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT * FROM BEMATIVO WHERE CDEMPRESA = ? ORDER BY CDBEMATIVO"));
    q.addBindValue(company);
    if (!q.exec())
        die("raw read: " + q.lastError().text());
    const int columns = q.record().count();
    QVector<QVariant> values;
    values.reserve(columns * 1024);
    *rows = 0;
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            values.append(q.value(c));
        ++*rows;
    }
    return t.nsecsElapsed() / 1e6;
}

QString nextMonth(qvl::TNetConnection &net, const QString &company)
{
    return checked("GetProxCompetencia", net.call("GetProxCompetencia", company)).toString();
}

// (b) One month's run; answers its time and the grid's rows.
double runMonth(qvl::TNetConnection &net, const QString &company, const QString &month)
{
    QElapsedTimer t;
    t.start();
    checked("CalculaFechamento " + month, net.call("CalculaFechamento", company, month));
    return t.nsecsElapsed() / 1e6;
}

void runEngine(const char *engine, const QString &dsnText, const QList<int> &sizes, int months)
{
    store::Dsn dsn;
    QString error;
    if (!store::Dsn::parse(dsnText, &dsn, &error))
        die(error);
    QSqlDatabase db = store::openConnection(dsn, QStringLiteral("bench"), &error);
    if (!db.isOpen())
        die("open: " + error);
    const store::Dialect dialect = dsn.dialect;
    for (int i = 0; i < sizes.size(); ++i)
        bench::fillCompany(db, dialect, QStringLiteral("M%1").arg(i), sizes[i]);
    if (!schema::refreshStatistics(db, dialect, &error))
        die("statistics: " + error);
    const QString secret = rpc::password::generate(16);
    bench::setOperator(db, secret);

    bench::ServerProcess server;
    server.start(dsnText, {}, qEnvironmentVariable("QPX_BENCH_LOG"));
    qvl::TNetConnection net;
    bench::connect(net, server.port(), secret);

    std::printf("%s\n", engine);
    std::printf("  %8s %8s %10s %10s %7s %10s %10s\n", "assets", "month", "raw(a) ms", "run(b) ms", "b/a", "simul. ms",
                "server MB");
    double first = 0;
    for (int i = 0; i < sizes.size(); ++i) {
        const QString company = QStringLiteral("M%1").arg(i);
        qint64 raw = 0;
        rawRead(db, company, &raw); // warm the cache as the run finds it
        const double a = rawRead(db, company, &raw);
        const QString month = nextMonth(net, company);
        QElapsedTimer t;
        t.start();
        checked("SimulaFechamento", net.call("SimulaFechamento", company, month));
        const double simulated = t.nsecsElapsed() / 1e6;
        const double b = runMonth(net, company, month);
        if (i == 0)
            first = b / sizes[0];
        std::printf("  %8d %8s %10.1f %10.1f %7.2f %10.1f %10.1f   (%.2f × the first size per asset)\n", sizes[i],
                    qPrintable(month), a, b, b / a, simulated, server.rssKb() / 1024.0, b / sizes[i] / first);
        std::fflush(stdout);
    }

    // The largest company, month after month: time and the server's memory after each.
    const QString company = QStringLiteral("M%1").arg(sizes.size() - 1);
    std::printf("  %d months in a row at %d assets:\n", months, sizes.last());
    QString month;
    for (int m = 0; m < months; ++m) {
        month = nextMonth(net, company);
        const double ms = runMonth(net, company, month);
        std::printf("    %s %10.1f ms  server %7.1f MB resident, peak %7.1f MB\n", qPrintable(month), ms,
                    server.rssKb() / 1024.0, server.peakKb() / 1024.0);
        std::fflush(stdout);
    }
    if (!month.isEmpty()) {
        QElapsedTimer t;
        t.start();
        checked("EstornaFechamento", net.call("EstornaFechamento", company, month));
        std::printf("  reopening %s: %.1f ms\n", qPrintable(month), t.nsecsElapsed() / 1e6);
    }
    net.Close();
    server.stop();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    bool sqlite = true, postgres = true;
    int months = 12;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--sqlite-only"))
            postgres = false;
        else if (arg == QLatin1String("--pg-only"))
            sqlite = false;
        else if (arg == QLatin1String("--months") && i + 1 < argc)
            months = QString::fromLocal8Bit(argv[++i]).toInt();
        else if (arg.toInt() > 0)
            sizes.append(arg.toInt());
        else
            die("usage: bench_close [--sqlite-only|--pg-only] [--months N] [N ...]");
    }
    if (sizes.isEmpty())
        sizes = {10000, 100000};
    QTemporaryDir dir;
    if (!dir.isValid())
        die("no temporary folder");
    if (sqlite)
        runEngine("SQLite", "sqlite:" + dir.path() + "/bench.db", sizes, months);
    const QString pg = qEnvironmentVariable("QPX_PG_DSN");
    if (postgres && !pg.isEmpty())
        runEngine("PostgreSQL", pg, sizes, months);
    else if (!sqlite)
        die("--pg-only needs QPX_PG_DSN");
    return 0;
}
