// The two batch routines over a whole company, end to end, against the cheapest way to do
// the same writes straight in the database.
//
//   bench_batch [--sqlite-only|--pg-only] [N ...]          (default: both engines, 10000 100000)
//
// Builds a throwaway SQLite database (and, when QPX_PG_DSN is set, fills that PostgreSQL
// database too) with one company per N, then measures on the same database:
//   CadastAuto: (a) one UPDATE of the group of every asset of the company, in one transaction;
//               (b) CadastAuto over the company's whole patrimony range with a new group and
//                   the four PIS/COFINS codes, through a real qpx-server and TNetConnection.
//   Suspension: (a) the same rows written straight with multi-row INSERT statements (200 rows
//                   each, every value bound) in one transaction;
//               (b) what the suspension screen does for "Todos": one SetSuspensaoLote call, which
//                   selects, locks, tests and stores on the server in one transaction, its answer
//                   (every asset with its outcome) loaded into a TClientDataSet.
// It prints both times, their ratio and the number of calls (b) made, with the longest motive
// the screen accepts (4,000 characters) and with one of the usual length.
#include "BenchServer.h"
#include "ProcStatus.h"
#include "qvl/core/Quorvel.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/Field.h"
#include "qvl/data/PacketCodec.h"
#include "qvl/db/ADOIBQuery.h"
#include "qvl/net/NetConnection.h"
#include "qvl/services/Consiste.h"
#include "rpc/HttpServer.h"
#include "rpc/Password.h"
#include "schema/BulkInsert.h"
#include "schema/Schema.h"
#include "store/Connection.h"
#include "store/Sql.h"
#include "wire/DateText.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

using namespace qpx;

namespace {

[[noreturn]] void die(const QString &what)
{
    std::fprintf(stderr, "bench_batch: %s\n", what.toUtf8().constData());
    std::exit(1);
}

// The server's answer, or the end of the benchmark with its message.
QVariant checked(const QVariant &answer)
{
    if (qvl::IsServerError(answer))
        die("server: " + qvl::ToServerError(answer).message);
    return answer;
}

void exec(QSqlDatabase &db, const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        die(q.lastError().text() + " | " + sql);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        die(q.lastError().text() + " | " + sql);
}

QVariant value(QSqlDatabase &db, const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    return q.exec() && q.next() ? q.value(0) : QVariant();
}

void prepare(QSqlDatabase &db, store::Dialect dialect, const QList<int> &sizes, const QString &secret)
{
    QString error;
    if (!schema::migrate(db, dialect, &error))
        die("migrate: " + error);
    for (int i = 0; i < sizes.size(); ++i) {
        const QString company = QStringLiteral("S%1").arg(i);
        const qint64 have = value(db, "SELECT COUNT(*) FROM BEMATIVO WHERE CDEMPRESA = ?", {company}).toLongLong();
        if (have < sizes[i] && !schema::fillAssets(db, dialect, company, int(sizes[i] - have), &error))
            die("fillAssets: " + error);
    }
    exec(
        db,
        "DELETE FROM OPERADOR WHERE CDOPERADOR = 'BENCH' AND NOT EXISTS (SELECT 1 FROM BEMATIVO WHERE CDOPERADOR = 'BENCH')");
    if (value(db, "SELECT COUNT(*) FROM OPERADOR WHERE CDOPERADOR = 'BENCH'").toInt() == 0)
        exec(
            db,
            "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, IDADMINISTRADOR, HASHSENHA) VALUES ('BENCH', 'Benchmark', 'A', 'S', ?)",
            {rpc::password::hash(secret, 1000)});
    else
        exec(db,
             "UPDATE OPERADOR SET HASHSENHA = ?, IDOPERATIVO = 'A', IDADMINISTRADOR = 'S' WHERE CDOPERADOR = 'BENCH'",
             {rpc::password::hash(secret, 1000)});
}

const QDate Start(2031, 1, 1), End(2031, 6, 30);

void clearBatch(QSqlDatabase &db, const QString &company)
{
    exec(db, "DELETE FROM SUSPBEMATIVO WHERE CDEMPRESA = ? AND DTINISUSPATIVO >= ?",
         {company, store::dateBind(Start.startOfDay(),
                                   db.driverName() == "QPSQL" ? store::Dialect::PostgreSQL : store::Dialect::SQLite)});
}

// (a) The floor of the suspension batch: the same rows inserted directly with multi-row
// statements, one transaction.
double rawSuspensions(QSqlDatabase &db, store::Dialect dialect, const QString &company, const QString &motive,
                      qint64 *rows)
{
    QElapsedTimer t;
    t.start();
    QStringList assets;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare("SELECT CDBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = ? AND DTBAIXATOTABEMA IS NULL");
        q.addBindValue(company);
        q.exec();
        while (q.next())
            assets << q.value(0).toString();
    }
    db.transaction();
    schema::BulkInsert ins(db, "SUSPBEMATIVO",
                           {"CDEMPRESA", "CDBEMATIVO", "DTINISUSPATIVO", "DTFINSUSPATIVO", "DSMOTISUSPATIVO"});
    const QVariant s = store::dateBind(Start.startOfDay(), dialect), e = store::dateBind(End.startOfDay(), dialect);
    for (const QString &a : assets)
        if (!ins.add({company, a, s, e, motive}))
            die(ins.error());
    if (!ins.finish())
        die(ins.error());
    db.commit();
    *rows = assets.size();
    return t.nsecsElapsed() / 1e6;
}

struct Batch {
    double ms = 0;
    qint64 rows = 0, kept = 0, calls = 0;
};

// (b) The suspension screen's path for "Todos" in groups, branches and assets.
Batch screenSuspensions(qvl::TNetConnection &net, const QString &company, const QString &motive)
{
    Batch b;
    QElapsedTimer t;
    t.start();
    qvl::TClientDataSet outcome;
    outcome.SetData(qvl::Consiste::CheckResultServ(
        checked(net.call("SetSuspensaoLote", company, "T", "T", "T", Start, End, motive)), true, 0));
    ++b.calls;
    b.ms = t.nsecsElapsed() / 1e6;
    const qvl::TField *changed = outcome.FieldByName("IDALTERADO");
    for (outcome.First(); !outcome.Eof(); outcome.Next())
        (changed->AsString() == "S" ? b.rows : b.kept)++;
    return b;
}

double rawCadastAuto(QSqlDatabase &db, const QString &company, const QString &group)
{
    QElapsedTimer t;
    t.start();
    db.transaction();
    exec(db,
         "UPDATE BEMATIVO SET CDGRUPOBEM = ?, IDTPAPROPPISCOF = '10', IDIDENTBEMPISCOF = '05',"
         " IDINDICUTLPISCOF = '01', IDNRPARCPISCOF = '04' WHERE CDEMPRESA = ?",
         {group, company});
    db.commit();
    return t.nsecsElapsed() / 1e6;
}

Batch screenCadastAuto(qvl::TNetConnection &net, const QString &company, const QString &first, const QString &last,
                       const QString &group, QString *code)
{
    Batch b;
    QElapsedTimer t;
    t.start();
    QString tp = "10", id = "05", ind = "01", parc = "04";
    qvl::TClientDataSet result;
    result.SetData(qvl::Consiste::CheckResultServ(
        checked(net.call("CadastAuto", group, QString(), QString(), company, first, last, qvl::rpc::Ref(tp),
                         qvl::rpc::Ref(id), qvl::rpc::Ref(ind), qvl::rpc::Ref(parc))),
        true, 0));
    b.calls = 1;
    b.ms = t.nsecsElapsed() / 1e6;
    *code = result.FieldByName("CDERRO")->AsString();
    return b;
}

void runEngine(const char *engine, const QString &dsnText, const QList<int> &sizes)
{
    store::Dsn dsn;
    QString error;
    if (!store::Dsn::parse(dsnText, &dsn, &error))
        die(error);
    QSqlDatabase db = store::openConnection(dsn, QStringLiteral("bench-%1").arg(engine), &error);
    if (!db.isOpen())
        die(error);
    std::printf("%s\n", engine);
    const QString secret = rpc::password::generate(16);
    prepare(db, dsn.dialect, sizes, secret);
    // The screen's query component reads through the framework's connection.
    qvl::Quorvel::OpenDatabase(dsnText);

    bench::ServerProcess server;
    server.start(dsnText);
    const QString token = qvl::TNetConnection::Login("127.0.0.1", server.port(), "BENCH", secret, &error);
    if (token.isEmpty())
        die("login: " + error);
    qvl::TNetConnection net;
    net.ServerName = "QPX00200.rdmBem";
    net.ThrowException = false;
    net.Host = "127.0.0.1";
    net.Port = server.port();
    net.Token = token;
    net.Open();

    // The longest motive the screen accepts: the worst case for the change set's size.
    const QString motive =
        QStringLiteral("Parada para manutenção geral da linha de produção; equipamento fora de uso. ")
            .repeated(60)
            .left(4000);
    // and a motive of the usual length (¹ in the output)
    const QString shortMotive = QStringLiteral("Parada para reforma");
    std::printf("  %-11s %8s %10s %10s %7s %6s %12s\n", "batch", "assets", "raw(a) ms", "e2e(b) ms", "b/a", "calls",
                "");
    for (int i = 0; i < sizes.size(); ++i) {
        const QString company = QStringLiteral("S%1").arg(i);
        const QString group =
            value(db, "SELECT MIN(CDGRUPOBEM) FROM GRUPOBEM WHERE CDEMPRESA = ?", {company}).toString();
        const QString first =
            value(db, "SELECT MIN(CDPATRIBEMATIVO) FROM BEMATIVO WHERE CDEMPRESA = ?", {company}).toString();
        const QString last =
            value(db, "SELECT MAX(CDPATRIBEMATIVO) FROM BEMATIVO WHERE CDEMPRESA = ?", {company}).toString();
        const qint64 total = value(db, "SELECT COUNT(*) FROM BEMATIVO WHERE CDEMPRESA = ?", {company}).toLongLong();

        QString code;
        const Batch cad = screenCadastAuto(net, company, first, last, group, &code);
        const double rawCad = rawCadastAuto(db, company, group);
        std::printf("  %-11s %8lld %10.1f %10.1f %7.2f %6lld %12s  (CDERRO %s)\n", "CadastAuto", (long long)total,
                    rawCad, cad.ms, cad.ms / rawCad, (long long)cad.calls, "-", qPrintable(code));

        for (const QString &text : {motive, shortMotive}) {
            clearBatch(db, company);
            const Batch susp = screenSuspensions(net, company, text);
            const qint64 stored =
                value(db, "SELECT COUNT(*) FROM SUSPBEMATIVO WHERE CDEMPRESA = ? AND DTINISUSPATIVO >= ?",
                      {company, store::dateBind(Start.startOfDay(), dsn.dialect)})
                    .toLongLong();
            clearBatch(db, company);
            qint64 rawRows = 0;
            const double rawSusp = rawSuspensions(db, dsn.dialect, company, text, &rawRows);
            clearBatch(db, company);
            if (rawRows != susp.rows || stored != susp.rows)
                die(QStringLiteral("the batch answered %1 rows stored, the table holds %2, the floor wrote %3")
                        .arg(susp.rows)
                        .arg(stored)
                        .arg(rawRows));
            std::printf("  %-11s %8lld %10.1f %10.1f %7.2f %6lld %12s  (%lld written off, kept)\n",
                        text.size() < 100 ? "Suspensão¹" : "Suspensão", (long long)susp.rows, rawSusp, susp.ms,
                        susp.ms / rawSusp, (long long)susp.calls, "-", (long long)susp.kept);
        }
    }
    net.Close();
    qvl::TNetConnection::Logout("127.0.0.1", server.port(), token);
    qvl::Quorvel::CloseDatabase();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    bool sqlite = true, postgres = true;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--sqlite-only"))
            postgres = false;
        else if (arg == QLatin1String("--pg-only"))
            sqlite = false;
        else if (arg.toInt() > 0)
            sizes.append(arg.toInt());
        else
            die("usage: bench_batch [--sqlite-only|--pg-only] [N ...]");
    }
    if (sizes.isEmpty())
        sizes = {10000, 100000};
    QTemporaryDir dir;
    if (!dir.isValid())
        die("no temporary folder");
    if (sqlite)
        runEngine("SQLite", "sqlite:" + dir.path() + "/bench.db", sizes);
    const QString pg = qEnvironmentVariable("QPX_PG_DSN");
    if (postgres && !pg.isEmpty())
        runEngine("PostgreSQL", pg, sizes);
    else if (!sqlite)
        die("--pg-only needs QPX_PG_DSN");
    return 0;
}
