// Loading the asset list: GetBem end to end against the cheapest read of the same rows.
//
//   bench_getbem [--sqlite-only|--pg-only] [--keyed] [--whole-body] [N ...]
//                (default: both engines, 10000 100000)
//
// Builds a throwaway SQLite database (and, when QPX_PG_DSN is set, fills that PostgreSQL
// database too) with one company per N, every column of the asset filled, then measures on
// the same database:
//   (a) raw:    QSqlQuery, forward-only, the same SELECT (with its joins) into a
//               std::vector<QVariant> of row-major cells: the floor for "rows into memory";
//   (s) server: the packet's JSON as GetBem writes it, in process (query + writer; from 2,000
//               assets on, the asset rows with their registers joined in the server);
//   (b) e2e:    a real qpx-server on a loopback ephemeral port: login, TNetConnection call,
//               CheckResultServ, SetData into a TClientDataSet with the record's 102
//               persistent fields, until the first row's values can be read.
//   (a') the same read through the sqlite3 C API (SQLite only), to show what Qt's driver costs;
//   (d) the base table's floor: the company's own BEMATIVO rows, no register joined, dumped
//       into memory (sqlite3 C API; PostgreSQL's COPY through libpq);
// and the client's memory for (b): peak RSS growth during the load (VmHWM after the peak
// counter is reset) and what stays (VmRSS), against RowStore::valueBytes() of the loaded rows.
// Then where (b)'s time goes, stage by stage:
//   query:    GetBem's SELECT (from 2,000 assets on, that of the asset rows alone), rows
//             stepped, nothing read or written (SQLite: its own API, as
//             the server reads packets; PostgreSQL: Qt's driver, which fetches but converts nothing);
//   encode:   the server's packet writer over those rows, in process (server minus query);
//   transfer: the answer's bytes from the real server over loopback, counted, not decoded;
//   decode:   the answer's text into a RowStore, in process, fed in 64 KiB pieces as received;
//   load:     SetData of the decoded packet into cdsBem;
// (b) decodes while it receives, so it approaches the largest stage rather than their sum.
// --whole-body makes (b) receive the whole body first and decode it after, as the client did
// before it decoded while receiving: run it in a process of its own for its memory figures.
// Last, (c) many small calls: calls per second from one client, one after the other, of GetBem
// for a company with one asset and of GetOperacaoBem for that asset.
// Each timing is the best of a few runs.
//
// --keyed measures instead the one-asset call: GetBem restricted to one asset's code, through
// the same server and client, KeyedCalls calls in a row over codes spread across the company,
// each loaded into cdsBem; it prints the median, the 90th percentile and the ratio of each
// company's median to the first (smallest) company's.
#include "BenchServer.h"
#include "ProcStatus.h"
#include "methods/AssetRecord.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/Field.h"
#include "qvl/data/PacketCodec.h"
#include "qvl/data/RowStore.h"
#include "qvl/net/NetConnection.h"
#include "qvl/services/Consiste.h"
#include "rpc/Password.h"
#include "schema/Schema.h"
#include "store/Connection.h"
#include "store/Sql.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <sys/prctl.h>
#include <variant>
#include <vector>
// The bench's own raw client, for the transfer stage and the whole-body client.
#include <httplib.h>

using namespace qpx;

namespace {

constexpr int Runs = 3;

[[noreturn]] void die(const QString &what)
{
    std::fprintf(stderr, "bench_getbem: %s\n", what.toUtf8().constData());
    std::exit(1);
}

// Resets VmHWM to the current RSS (Linux ≥ 4.0), so a peak is the peak of what follows.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

QString assetSql()
{
    return methods::assetRecordSelect() + " WHERE B.CDEMPRESA = :P_CDEMPRESA ORDER BY B.CDPATRIBEMATIVO, B.CDBEMATIVO";
}

qint64 assetCount(QSqlDatabase &db, const QString &company);

// The plan hints GetBem gives a whole company's list: read by parallel workers from 2,000
// assets on, through the company's indexes in one process below.
int wholeListPlans(QSqlDatabase &db, const QString &company)
{
    return assetCount(db, company) > 2000
               ? int(store::PlanHints::Generic)
               : store::PlanHints::Generic | store::PlanHints::IndexedReads | store::PlanHints::Serial;
}

// The statement GetBem reads a whole company's rows with: from 2,000 assets on, the asset's own
// columns alone (its registers joined in the server), below that the record's joins.
QString listingSql(QSqlDatabase &db, const QString &company)
{
    if (assetCount(db, company) <= 2000)
        return assetSql();
    return methods::assetRecordListing().baseSelect +
           " WHERE B.CDEMPRESA = :P_CDEMPRESA ORDER BY B.CDPATRIBEMATIVO, B.CDBEMATIVO";
}

store::Dialect dialectOf(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QPSQL") ? store::Dialect::PostgreSQL : store::Dialect::SQLite;
}

// (a) The same rows straight into memory.
double rawRead(QSqlDatabase &db, const QString &company, qint64 *rows)
{
    QElapsedTimer t;
    t.start();
    const store::GenericPlans generic(db, dialectOf(db)); // planned as GetBem plans it
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(assetSql()))
        die(q.lastError().text());
    q.bindValue(":P_CDEMPRESA", company);
    if (!q.exec())
        die(q.lastError().text());
    const int cols = q.record().count();
    std::vector<QVariant> cells;
    while (q.next())
        for (int c = 0; c < cols; ++c)
            cells.push_back(q.value(c));
    const double ms = t.nsecsElapsed() / 1e6;
    *rows = qint64(cells.size()) / cols;
    return ms;
}

// (a') The floor below Qt: the sqlite3 C API, cells copied into a vector of variants. The
// library is resolved at run time (the one Qt's driver uses), so the bench needs no link to it.
// With stepOnly the rows are stepped and nothing is read from them: the query stage as the
// server runs it on SQLite (through the same API).
double sqliteFloor(const QString &path, const QString &company, qint64 *rows, bool stepOnly = false,
                   const QString &text = assetSql())
{
    static QLibrary lib(QStringLiteral("sqlite3"), 0);
#define QPX_SQLITE_FN(name) static auto p_##name = reinterpret_cast<decltype(&name)>(lib.resolve(#name))
    QPX_SQLITE_FN(sqlite3_open_v2);
    QPX_SQLITE_FN(sqlite3_prepare_v2);
    QPX_SQLITE_FN(sqlite3_bind_text);
    QPX_SQLITE_FN(sqlite3_step);
    QPX_SQLITE_FN(sqlite3_column_count);
    QPX_SQLITE_FN(sqlite3_column_type);
    QPX_SQLITE_FN(sqlite3_column_double);
    QPX_SQLITE_FN(sqlite3_column_text);
    QPX_SQLITE_FN(sqlite3_column_bytes);
    QPX_SQLITE_FN(sqlite3_finalize);
    QPX_SQLITE_FN(sqlite3_close);
#undef QPX_SQLITE_FN
    if (!p_sqlite3_open_v2 || !p_sqlite3_close)
        return -1;
    QElapsedTimer t;
    t.start();
    sqlite3 *db = nullptr;
    if (p_sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        die("sqlite3_open_v2 failed");
    QString sql = text;
    sql.replace(QLatin1String(":P_CDEMPRESA"), QLatin1String("?"));
    const QByteArray utf8 = sql.toUtf8(), comp = company.toUtf8();
    sqlite3_stmt *st = nullptr;
    if (p_sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &st, nullptr) != SQLITE_OK)
        die("sqlite3_prepare_v2 failed");
    p_sqlite3_bind_text(st, 1, comp.constData(), int(comp.size()), SQLITE_TRANSIENT);
    using Cell = std::variant<std::monostate, double, std::string>;
    std::vector<Cell> cells;
    const int cols = p_sqlite3_column_count(st);
    qint64 stepped = 0;
    while (p_sqlite3_step(st) == SQLITE_ROW) {
        ++stepped;
        if (stepOnly)
            continue;
        for (int c = 0; c < cols; ++c)
            switch (p_sqlite3_column_type(st, c)) {
            case SQLITE_NULL:
                cells.emplace_back();
                break;
            case SQLITE_INTEGER:
            case SQLITE_FLOAT:
                cells.emplace_back(p_sqlite3_column_double(st, c));
                break;
            default: {
                const auto *s = reinterpret_cast<const char *>(p_sqlite3_column_text(st, c));
                cells.emplace_back(std::string(s, size_t(p_sqlite3_column_bytes(st, c))));
            }
            }
    }
    p_sqlite3_finalize(st);
    p_sqlite3_close(db);
    *rows = stepOnly ? stepped : qint64(cells.size()) / cols;
    return t.nsecsElapsed() / 1e6;
}

// The base table's floor: the company's own BEMATIVO rows, no register joined, dumped into
// memory by the engine's own means (SQLite: its C API; PostgreSQL: COPY through libpq, as psql
// dumps a table). What the list cannot go below.
const QString DumpSql = QStringLiteral("SELECT * FROM BEMATIVO WHERE CDEMPRESA = :P_CDEMPRESA");

double pgDump(QSqlDatabase &db, const QString &company, qint64 *rows)
{
    static QLibrary lib(QStringLiteral("pq"), 5);
    using Exec = void *(*)(void *, const char *);
    using Status = int (*)(const void *);
    using CopyData = int (*)(void *, char **, int);
    using Free = void (*)(void *);
    using Result = void *(*)(void *);
    static const auto exec = reinterpret_cast<Exec>(lib.resolve("PQexec"));
    static const auto status = reinterpret_cast<Status>(lib.resolve("PQresultStatus"));
    static const auto copyData = reinterpret_cast<CopyData>(lib.resolve("PQgetCopyData"));
    static const auto freemem = reinterpret_cast<Free>(lib.resolve("PQfreemem"));
    static const auto clear = reinterpret_cast<Free>(lib.resolve("PQclear"));
    static const auto result = reinterpret_cast<Result>(lib.resolve("PQgetResult"));
    const QVariant handle = db.driver()->handle();
    if (!exec || !status || !copyData || !freemem || !clear || !result || !handle.isValid())
        return -1;
    void *conn = *static_cast<void *const *>(handle.data());
    QElapsedTimer t;
    t.start();
    // The company code is the bench's own two letters: no outside text reaches the statement.
    const QByteArray sql = "COPY (SELECT * FROM BEMATIVO WHERE CDEMPRESA = '" + company.toLatin1() + "') TO STDOUT";
    void *r = exec(conn, sql.constData());
    constexpr int CopyOut = 3; // PGRES_COPY_OUT
    if (status(r) != CopyOut)
        die("COPY failed");
    clear(r);
    QByteArray all;
    qint64 n = 0;
    char *line = nullptr;
    int len;
    while ((len = copyData(conn, &line, 0)) > 0) {
        all.append(line, len);
        freemem(line);
        ++n;
    }
    while ((r = result(conn)))
        clear(r);
    *rows = n;
    return t.nsecsElapsed() / 1e6;
}

// The query stage on PostgreSQL: the same SELECT run and its rows stepped through Qt's driver,
// which fetches the result whole and converts a value only when it is read (none is here).
double queryOnly(QSqlDatabase &db, const QString &company, qint64 *rows)
{
    QElapsedTimer t;
    t.start();
    const store::PlanHints plans(db, dialectOf(db), wholeListPlans(db, company)); // as GetBem plans it
    QSqlQuery q = store::exec(db, listingSql(db, company), {{":P_CDEMPRESA", company}});
    qint64 n = 0;
    while (q.next())
        ++n;
    *rows = n;
    return t.nsecsElapsed() / 1e6;
}

// Counts the pieces the writer hands over and lets them go.
class CountingSink final : public store::PacketSink {
public:
    qint64 bytes = 0;
    void write(QByteArray piece) override { bytes += piece.size(); }
};

// (s) The server's own work for the call, in process: query and writer, the text handed
// over in pieces as the server sends it.
double serverPacket(QSqlDatabase &db, const QString &company, qint64 *bytes)
{
    QElapsedTimer t;
    t.start();
    const store::PlanHints plans(db, dialectOf(db), wholeListPlans(db, company)); // as GetBem plans it
    CountingSink sink;
    if (assetCount(db, company) > 2000)
        store::streamJoinedPacket(db, listingSql(db, company), methods::assetRecordListing(company).registers,
                                  assetSql(), {{":P_CDEMPRESA", company}}, methods::assetRecordFields(), sink);
    else
        store::streamPacket(db, assetSql(), {{":P_CDEMPRESA", company}}, methods::assetRecordFields(), sink);
    const double ms = t.nsecsElapsed() / 1e6;
    *bytes = sink.bytes;
    return ms;
}

// The persistent fields of cdsBem, as the asset screen declares them.
void declareAssetFields(qvl::TClientDataSet &cds)
{
    for (const store::Field &f : methods::assetRecordFields()) {
        const qvl::FieldType t = f.type == store::FieldType::String     ? qvl::FieldType::String
                                 : f.type == store::FieldType::Float    ? qvl::FieldType::Float
                                 : f.type == store::FieldType::DateTime ? qvl::FieldType::DateTime
                                                                        : qvl::FieldType::Blob;
        cds.AddField(f.name, t, f.type == store::FieldType::String ? f.size : 20);
    }
}

struct E2e {
    double ms = 0;
    qint64 rows = 0, valueBytes = 0, storeBytes = 0, peakKb = 0, keptKb = 0;
    QString first;
};

// The bench's own HTTP client on the server, for what TNetConnection does not show.
struct RawClient {
    std::unique_ptr<httplib::Client> http;
    std::string token;
    RawClient(int port, const QString &t)
        : http(std::make_unique<httplib::Client>("127.0.0.1", port)), token(t.toStdString())
    {
        http->set_keep_alive(true);
        http->set_read_timeout(600, 0);
        http->set_tcp_nodelay(true);
    }
    // The body of the whole-company GetBem call, as TNetConnection writes it.
    static std::string getBemBody(const QString &company)
    {
        QByteArray body = R"({"jsonrpc":"2.0","id":1,"method":"QPX00200.rdmBem.GetBem","params":[{"str":)";
        body += qvl::toJson(company) + "}";
        for (const char *ref : {"T", "T", "T", "T", "", "", "T", "T", "T", "T", "T"})
            body += QByteArray(R"(,{"ref":")") + ref + R"("})";
        body += "]}";
        return body.toStdString();
    }
    httplib::Headers headers() const { return {{"Authorization", "Bearer " + token}}; }
    // The whole answer.
    QByteArray post(const QString &company)
    {
        auto res = http->Post("/rpc", headers(), getBemBody(company), "application/json");
        if (!res || res->status != 200)
            die("raw GetBem failed");
        return QByteArray::fromStdString(res->body);
    }
    // The answer's bytes received and counted, nothing kept.
    qint64 drain(const QString &company)
    {
        httplib::Request req;
        req.method = "POST";
        req.path = "/rpc";
        req.headers = headers();
        req.headers.emplace("Content-Type", "application/json");
        req.body = getBemBody(company);
        qint64 bytes = 0;
        req.content_receiver = [&](const char *, size_t n, uint64_t, uint64_t) {
            bytes += qint64(n);
            return true;
        };
        auto res = http->send(req);
        if (!res || res->status != 200)
            die("raw GetBem failed");
        return bytes;
    }
};

// The answer read as TNetConnection reads it, fed in pieces of the size a server sends.
qvl::RpcResponse decodeInPieces(const QByteArray &body)
{
    constexpr qsizetype Piece = 64 * 1024;
    qvl::RpcResponseReader reader;
    for (qsizetype at = 0; at < body.size(); at += Piece)
        if (!reader.feed(body.constData() + at, size_t(std::min(Piece, body.size() - at))))
            break;
    return reader.finish();
}

// (b) GetBem through the real server into cdsBem: by TNetConnection, or with wholeBody by
// receiving the whole body first and decoding it after.
E2e endToEnd(qvl::TNetConnection &net, RawClient &raw, const QString &company, bool wholeBody)
{
    E2e r;
    malloc_trim(0); // free heap pages left by earlier work would hide the load's growth
    const qint64 rssBefore = bench::statusKb("VmRSS:");
    resetPeak();
    auto cds = std::make_unique<qvl::TClientDataSet>();
    declareAssetFields(*cds);
    QString f[11] = {"T", "T", "T", "T", "", "", "T", "T", "T", "T", "T"};
    QElapsedTimer t;
    t.start();
    QVariant answer;
    if (wholeBody) {
        const qvl::RpcResponse whole = qvl::parseRpcResponse(raw.post(company));
        answer = whole.ok ? whole.value : qvl::MakeServerError(whole.errorCode, whole.errorMessage);
    } else {
        answer = net.call("GetBem", company, qvl::rpc::Ref(f[0]), qvl::rpc::Ref(f[1]), qvl::rpc::Ref(f[2]),
                          qvl::rpc::Ref(f[3]), qvl::rpc::Ref(f[4]), qvl::rpc::Ref(f[5]), qvl::rpc::Ref(f[6]),
                          qvl::rpc::Ref(f[7]), qvl::rpc::Ref(f[8]), qvl::rpc::Ref(f[9]), qvl::rpc::Ref(f[10]));
    }
    if (qvl::IsServerError(answer))
        die("GetBem: " + qvl::ToServerError(answer).message);
    cds->SetData(qvl::Consiste::CheckResultServ(answer, true, 0));
    r.first = cds->FieldByName("CDPATRIBEMATIVO")->AsString() + " " + cds->FieldByName("NMBEMATIVO")->AsString();
    r.ms = t.nsecsElapsed() / 1e6;
    r.rows = cds->RecordCount();
    r.valueBytes = cds->Store()->valueBytes();
    r.storeBytes = cds->Store()->memoryBytes();
    r.peakKb = bench::statusKb("VmHWM:") - rssBefore;
    r.keptKb = bench::statusKb("VmRSS:") - rssBefore;
    return r;
}

constexpr int KeyedWarmUp = 20, KeyedCalls = 400;

// Codes spread evenly over the company, in number order.
QStringList spreadCodes(QSqlDatabase &db, const QString &company, int count)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare("SELECT CDBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = ? ORDER BY CDBEMATIVO");
    q.addBindValue(company);
    if (!q.exec())
        die(q.lastError().text());
    QStringList all;
    while (q.next())
        all.append(q.value(0).toString());
    QStringList out;
    for (int i = 0; i < count && !all.isEmpty(); ++i)
        out.append(all.at(int((qint64(i) * 7919) % all.size())));
    return out;
}

qint64 assetCount(QSqlDatabase &db, const QString &company)
{
    QSqlQuery q(db);
    q.prepare("SELECT COUNT(*) FROM BEMATIVO WHERE CDEMPRESA = ?");
    q.addBindValue(company);
    return q.exec() && q.next() ? q.value(0).toLongLong() : 0;
}

// One GetBem restricted to one asset, loaded into cdsBem; milliseconds.
double oneAsset(qvl::TNetConnection &net, const QString &company, const QString &code)
{
    qvl::TClientDataSet cds;
    declareAssetFields(cds);
    QString f[11] = {code, "T", "T", "T", "", "", "T", "T", "T", "T", "T"};
    QElapsedTimer t;
    t.start();
    const QVariant answer =
        net.call("GetBem", company, qvl::rpc::Ref(f[0]), qvl::rpc::Ref(f[1]), qvl::rpc::Ref(f[2]), qvl::rpc::Ref(f[3]),
                 qvl::rpc::Ref(f[4]), qvl::rpc::Ref(f[5]), qvl::rpc::Ref(f[6]), qvl::rpc::Ref(f[7]),
                 qvl::rpc::Ref(f[8]), qvl::rpc::Ref(f[9]), qvl::rpc::Ref(f[10]));
    if (qvl::IsServerError(answer))
        die("GetBem: " + qvl::ToServerError(answer).message);
    cds.SetData(qvl::Consiste::CheckResultServ(answer, true, 0));
    const double ms = t.nsecsElapsed() / 1e6;
    if (cds.RecordCount() != 1 || cds.FieldByName("CDBEMATIVO")->AsString() != code)
        die("GetBem of one asset answered " + QString::number(cds.RecordCount()) + " rows for " + code);
    return ms;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1) + 0.5)];
}

void keyedCalls(qvl::TNetConnection &net, QSqlDatabase &db, const QList<int> &sizes)
{
    std::printf("  one-asset GetBem, %d sequential calls after %d warm-up calls\n", KeyedCalls, KeyedWarmUp);
    std::printf("  %8s %10s %10s %12s\n", "assets", "median ms", "p90 ms", "median/first");
    double first = 0;
    for (int i = 0; i < sizes.size(); ++i) {
        const QString company = QStringLiteral("B%1").arg(i);
        const QStringList codes = spreadCodes(db, company, KeyedWarmUp + KeyedCalls);
        std::vector<double> ms;
        for (int c = 0; c < codes.size(); ++c) {
            const double one = oneAsset(net, company, codes.at(c));
            if (c >= KeyedWarmUp)
                ms.push_back(one);
        }
        const double median = percentile(ms, 0.5);
        if (i == 0)
            first = median;
        std::printf("  %8lld %10.2f %10.2f %12.2f\n", (long long)assetCount(db, company), median, percentile(ms, 0.9),
                    median / first);
    }
}

// (c) Sequential calls of one method for about a second; answers calls per second. A failed
// call ends the run: its text is printed with the number of calls that went through.
double callsPerSecond(const char *name, const std::function<QVariant()> &call)
{
    QElapsedTimer t;
    t.start();
    int calls = 0;
    while (t.elapsed() < 1000 || calls < 20) {
        const QVariant answer = call();
        if (qvl::IsServerError(answer)) {
            std::printf("  %s failed after %d calls in %.1f s: %s\n", name, calls, t.elapsed() / 1000.0,
                        qPrintable(qvl::ToServerError(answer).message));
            break;
        }
        ++calls;
    }
    return calls / (t.nsecsElapsed() / 1e9);
}

void smallCalls(qvl::TNetConnection &net, const QString &company)
{
    QString f[11] = {"T", "T", "T", "T", "", "", "T", "T", "T", "T", "T"};
    const auto getBem = [&] {
        return net.call("GetBem", company, qvl::rpc::Ref(f[0]), qvl::rpc::Ref(f[1]), qvl::rpc::Ref(f[2]),
                        qvl::rpc::Ref(f[3]), qvl::rpc::Ref(f[4]), qvl::rpc::Ref(f[5]), qvl::rpc::Ref(f[6]),
                        qvl::rpc::Ref(f[7]), qvl::rpc::Ref(f[8]), qvl::rpc::Ref(f[9]), qvl::rpc::Ref(f[10]));
    };
    const QVariant first = getBem();
    if (qvl::IsServerError(first))
        die("GetBem: " + qvl::ToServerError(first).message);
    qvl::TClientDataSet cds;
    cds.SetData(qvl::Consiste::CheckResultServ(first, true, 0));
    if (cds.RecordCount() != 1)
        die(QStringLiteral("company %1 should have one asset, has %2").arg(company).arg(cds.RecordCount()));
    const QString asset = cds.FieldByName("CDBEMATIVO")->AsString();
    const double bem = callsPerSecond("GetBem", getBem);
    const double operacao =
        callsPerSecond("GetOperacaoBem", [&] { return net.call("GetOperacaoBem", company, asset); });
    std::printf("  small calls, one client, sequential: GetBem (the whole list of a company of 1 asset, beside the"
                " others) %.0f calls/s (%.2f ms a call), GetOperacaoBem %.0f calls/s (%.2f ms)\n",
                bem, 1000.0 / bem, operacao, 1000.0 / operacao);
}

const QString OneAssetCompany = QStringLiteral("S1");

void prepare(QSqlDatabase &db, store::Dialect dialect, const QList<int> &sizes, const QString &secret)
{
    QString error;
    if (!schema::migrate(db, dialect, &error))
        die("migrate: " + error);
    if (assetCount(db, OneAssetCompany) == 0 && !schema::fillAssets(db, dialect, OneAssetCompany, 1, &error))
        die("fillAssets: " + error);
    for (int i = 0; i < sizes.size(); ++i) {
        const QString company = QStringLiteral("B%1").arg(i);
        const qint64 have = assetCount(db, company);
        if (have < sizes[i]) {
            QElapsedTimer t;
            t.start();
            if (!schema::fillAssets(db, dialect, company, int(sizes[i] - have), &error))
                die("fillAssets: " + error);
            std::printf("  filled company %s with %d assets in %.1f s\n", qPrintable(company), sizes[i],
                        t.elapsed() / 1000.0);
        }
    }
    QSqlQuery q(db);
    q.prepare("DELETE FROM OPERADOR WHERE CDOPERADOR = 'BENCH'");
    q.exec();
    // Assets may name the operator: keep the row when it is referenced, just set its password.
    q.prepare(
        "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, IDADMINISTRADOR, HASHSENHA) VALUES ('BENCH', 'Benchmark', 'A', 'S', ?)");
    q.addBindValue(rpc::password::hash(secret, 1000));
    if (!q.exec()) {
        q.prepare(
            "UPDATE OPERADOR SET HASHSENHA = ?, IDOPERATIVO = 'A', IDADMINISTRADOR = 'S' WHERE CDOPERADOR = 'BENCH'");
        q.addBindValue(rpc::password::hash(secret, 1000));
        if (!q.exec())
            die("operator: " + q.lastError().text());
    }
}

struct Stages {
    double query = 0, transfer = 0, decode = 0, load = 0;
};

// The client's stages on their own: transfer, decode and load, each the best of Runs.
Stages clientStages(RawClient &raw, const QString &company, qint64 *bodyBytes)
{
    Stages st;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer t;
        t.start();
        *bodyBytes = raw.drain(company);
        const double ms = t.nsecsElapsed() / 1e6;
        st.transfer = run == 0 ? ms : std::min(st.transfer, ms);
    }
    const QByteArray body = raw.post(company);
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer t;
        t.start();
        const qvl::RpcResponse answer = decodeInPieces(body);
        const double decode = t.nsecsElapsed() / 1e6;
        if (!answer.ok)
            die("decode: " + answer.errorMessage);
        qvl::TClientDataSet cds;
        declareAssetFields(cds);
        t.restart();
        cds.SetData(answer.value.value<qvl::DataPacket>());
        const double load = t.nsecsElapsed() / 1e6;
        st.decode = run == 0 ? decode : std::min(st.decode, decode);
        st.load = run == 0 ? load : std::min(st.load, load);
    }
    return st;
}

void runEngine(const char *engine, const QString &dsnText, const QList<int> &sizes, bool keyed, bool wholeBody)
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
    RawClient client(server.port(), token);

    if (keyed) {
        keyedCalls(net, db, sizes);
        net.Close();
        qvl::TNetConnection::Logout("127.0.0.1", server.port(), token);
        return;
    }
    std::printf("  %8s %10s %10s %10s %7s %10s %10s %10s %7s %7s\n", "assets", "raw(a) ms", "server ms", "e2e(b) ms",
                "b/a", "JSON MB", "values MB", "peak MB", "peak/v", "kept/v");
    for (int i = 0; i < sizes.size(); ++i) {
        const QString company = QStringLiteral("B%1").arg(i);
        // (b) first: its peak must not be hidden by the raw read's memory.
        E2e best;
        for (int run = 0; run < Runs; ++run) {
            const E2e r = endToEnd(net, client, company, wholeBody);
            if (run == 0 || r.ms < best.ms) {
                const qint64 peak = run == 0 ? r.peakKb : best.peakKb, kept = run == 0 ? r.keptKb : best.keptKb;
                best = r;
                best.peakKb = peak; // memory from the first, cold load
                best.keptKb = kept;
            }
        }
        double raw = 0, srv = 0;
        qint64 rawRows = 0, jsonBytes = 0, bodyBytes = 0, steppedRows = 0;
        Stages st = clientStages(client, company, &bodyBytes);
        for (int run = 0; run < Runs; ++run) {
            const double a = rawRead(db, company, &rawRows);
            raw = run == 0 ? a : std::min(raw, a);
            const double s = serverPacket(db, company, &jsonBytes);
            srv = run == 0 ? s : std::min(srv, s);
            const double q = dsn.dialect == store::Dialect::SQLite
                                 ? sqliteFloor(dsn.sqlitePath, company, &steppedRows, true, listingSql(db, company))
                                 : queryOnly(db, company, &steppedRows);
            st.query = run == 0 ? q : std::min(st.query, q);
        }
        double dumpMs = -1;
        qint64 dumpRows = 0;
        for (int run = 0; run < Runs; ++run) {
            const double d = dsn.dialect == store::Dialect::SQLite
                                 ? sqliteFloor(dsn.sqlitePath, company, &dumpRows, false, DumpSql)
                                 : pgDump(db, company, &dumpRows);
            dumpMs = run == 0 ? d : std::min(dumpMs, d);
        }
        double floorMs = -1;
        if (dsn.dialect == store::Dialect::SQLite) {
            qint64 floorRows = 0;
            for (int run = 0; run < Runs; ++run) {
                const double f = sqliteFloor(dsn.sqlitePath, company, &floorRows);
                floorMs = run == 0 ? f : std::min(floorMs, f);
            }
        }
        if (rawRows != best.rows || steppedRows != best.rows)
            die(QStringLiteral("row counts differ: raw %1, stepped %2, e2e %3")
                    .arg(rawRows)
                    .arg(steppedRows)
                    .arg(best.rows));
        const double mb = 1024.0 * 1024.0;
        std::printf("  %8lld %10.1f %10.1f %10.1f %7.2f %10.1f %10.1f %10.1f %7.2f %7.2f\n", (long long)best.rows, raw,
                    srv, best.ms, best.ms / raw, jsonBytes / mb, best.valueBytes / mb, best.peakKb * 1024.0 / mb,
                    best.peakKb * 1024.0 / double(best.valueBytes), best.keptKb * 1024.0 / double(best.valueBytes));
        std::printf("           stages ms: query %.1f, encode %.1f, transfer %.1f (%.1f MB), decode %.1f, load %.1f; "
                    "sum %.1f; e2e%s %.1f = %.2f x raw, %.2f x the largest stage\n",
                    st.query, srv - st.query, st.transfer, bodyBytes / mb, st.decode, st.load,
                    st.transfer + st.decode + st.load, wholeBody ? " (whole body, then decoded)" : "", best.ms,
                    best.ms / raw, best.ms / std::max({st.transfer, st.decode, st.load}));
        std::printf("           client store %.1f MB (%.2f x values)\n", best.storeBytes / mb,
                    double(best.storeBytes) / double(best.valueBytes));
        if (floorMs > 0)
            std::printf("           sqlite3 C API floor (a'): %.1f ms; b/a' %.2f\n", floorMs, best.ms / floorMs);
        if (dumpMs > 0)
            std::printf("           base table's floor, the company's %lld BEMATIVO rows dumped (%s): %.1f ms;"
                        " e2e/dump %.2f, server/dump %.2f\n",
                        (long long)dumpRows, dsn.dialect == store::Dialect::SQLite ? "sqlite3" : "COPY", dumpMs,
                        best.ms / dumpMs, srv / dumpMs);
        std::printf("           first row: %s\n", qPrintable(best.first.left(60)));
    }
    smallCalls(net, OneAssetCompany);
    net.Close();
    qvl::TNetConnection::Logout("127.0.0.1", server.port(), token);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    bool sqlite = true, postgres = true, keyed = false, wholeBody = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--sqlite-only"))
            postgres = false;
        else if (arg == QLatin1String("--pg-only"))
            sqlite = false;
        else if (arg == QLatin1String("--keyed"))
            keyed = true;
        else if (arg == QLatin1String("--whole-body"))
            wholeBody = true;
        else if (arg.toInt() > 0)
            sizes.append(arg.toInt());
        else
            die("usage: bench_getbem [--sqlite-only|--pg-only] [--keyed] [--whole-body] [N ...]");
    }
    if (sizes.isEmpty())
        sizes = {10000, 100000};

    QTemporaryDir dir;
    if (!dir.isValid())
        die("no temporary folder");
    if (sqlite)
        runEngine("SQLite", "sqlite:" + dir.path() + "/bench.db", sizes, keyed, wholeBody);
    const QString pg = qEnvironmentVariable("QPX_PG_DSN");
    if (postgres && !pg.isEmpty())
        runEngine("PostgreSQL", pg, sizes, keyed, wholeBody);
    else if (!sqlite)
        die("--pg-only needs QPX_PG_DSN");
    return 0;
}
