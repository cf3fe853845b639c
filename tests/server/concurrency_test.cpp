// Many callers at once against a real qpx-server on both engines: overlapping logins, saves
// over the same assets in opposite order, a race on one field, and a server killed in the
// middle of a save. Bounded in count; loopback only.
#include "AssetRegisters.h"
#include "Backend.h"
#include "RpcJson.h"
#include "TestTables.h"
#include "rpc/Password.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>

using namespace qpx;
using namespace qpx::test;

namespace {

// Drives one server process over HTTP from several threads, then checks the answers and the rows
// left in the database. prepare() seeds the tables and starts the server. A test then logs in,
// reads rows with assets(), builds changed copies and sends old and new images through setBem().
// assets() has to run first, because it fills the field list that gives the positional rows their
// meaning. Worker threads only count failures and keep one message; assertions on the totals come
// after they are joined. The text below must equal the server's refusal exactly, since the race
// test retries on it and counts other errors as failures.
const QString Conflict = "O registro foi alterado por outro usuário. Recarregue os dados e tente novamente.";

// Runs body(i) for i in [0, count) on `parallel` threads at a time.
void inParallel(int count, int parallel, const std::function<void(int)> &body)
{
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < parallel; ++t)
        workers.emplace_back([&] {
            // The shared counter hands each index to one thread. With count 3 and two threads, 0,
            // 1 and 2 are run, then each thread draws a number past the end and stops.
            for (int i = next++; i < count; i = next++)
                body(i);
        });
    // The workers hold references to next and body, so they must end before this function returns.
    for (std::thread &w : workers)
        w.join();
}

// Company 01 with assets 1 and 2; ANA and BIA may log in; a server with eight workers.
class ConcurrencyTest : public ServedTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(initSchemaWithServer());
        addOperator(m_db, "ANA", "Ana Souza", m_secret);
        addOperator(m_db, "BIA", "Bia Lima", m_secret);
        sql("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Alfa')");
        sql("INSERT INTO PARAMEMPRESA (CDEMPRESA, IDUSAPTRBAIX) VALUES ('01', 'N')");
        insertRegisters(m_db);
        sql("INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, QTATUABEMATIVO) VALUES "
            "('01', '0000000001', 'P01', 'Mesa', 0), ('01', '0000000002', 'P02', 'Cadeira', 0)");
        if (HasFatalFailure())
            return;
        m_callTimeoutMs = 60000;
        startServer(8);
    }
    // The company's asset rows by number, as GetBem answers them; m_fields takes its fields.
    QHash<QString, QJsonArray> assets(const QByteArray &token)
    {
        QJsonArray params{QJsonObject{{"str", "01"}}};
        for (int i = 0; i < 11; ++i)
            params.append(QJsonObject{{"ref", "T"}});
        const QJsonObject r = call("GetBem", params, token);
        EXPECT_FALSE(r.contains("error")) << errorText(r).toStdString();
        const QJsonObject pkt = r["result"].toObject()["value"].toObject();
        QHash<QString, QJsonArray> out;
        std::lock_guard lock(m_mutex);
        m_fields = pkt["fields"].toArray();
        for (const QJsonValue &row : pkt["rows"].toArray())
            out.insert(row.toArray().at(at("CDBEMATIVO")).toString(), row.toArray());
        return out;
    }
    int at(const QString &field) const
    {
        for (int i = 0; i < m_fields.size(); ++i)
            if (m_fields[i].toObject()["name"].toString() == field)
                return i;
        ADD_FAILURE() << "no field " << field.toStdString();
        return 0;
    }
    QJsonArray with(QJsonArray row, const QString &field, const QJsonValue &v) const
    {
        row[at(field)] = v;
        return row;
    }
    static QJsonObject upd(const QJsonArray &o, const QJsonArray &n)
    {
        return {{"op", "update"}, {"old", o}, {"new", n}};
    }
    // Sends a change set; the error message, empty on success.
    QString setBem(const QJsonArray &changes, const QByteArray &token)
    {
        const QJsonObject set{{"fields", m_fields}, {"changes", changes}};
        const QJsonObject r = call("SetBem", {QJsonObject{{"var", set}}, QJsonObject{{"str", ""}}}, token);
        return r.contains("error") ? errorText(r) : (r.contains("result") ? QString() : QString("sem resposta"));
    }

    QJsonArray m_fields;
    std::mutex m_mutex;
};

TEST_P(ConcurrencyTest, OverlappingLoginsAreAllServed)
{
    constexpr int Logins = 128, AtOnce = 32;
    std::atomic<int> refused{0};
    std::mutex mutex;
    QString firstRefusal;
    inParallel(Logins, AtOnce, [&](int i) {
        const QByteArray answer = RpcEndpoint(m_server.port(), Module).loginAnswer(i % 2 ? "ANA" : "BIA", m_secret);
        if (tokenIn(answer).isEmpty()) {
            ++refused;
            std::lock_guard lock(mutex);
            if (firstRefusal.isEmpty())
                firstRefusal = QString::fromUtf8(answer);
        }
    });
    EXPECT_EQ(refused.load(), 0) << firstRefusal.toStdString();
    EXPECT_EQ(value("SELECT COUNT(*) FROM SESSAO").toInt(), Logins);
}

TEST_P(ConcurrencyTest, SavesOverTheSameAssetsInOppositeOrderAllSucceed)
{
    constexpr int Rounds = 60;
    const QByteArray ana = login("ANA"), bia = login("BIA");
    // Both writers start from this one read. Their images go stale in the other's column, which
    // has to be harmless because old and new agree there.
    const QHash<QString, QJsonArray> start = assets(ana);
    std::atomic<int> refused{0};
    QString firstRefusal;
    std::mutex mutex;
    // Each writer changes its own field, so neither conflicts with the other's values.
    const auto writer = [&](const QByteArray &token, const QString &field, const QString &first,
                            const QString &second) {
        QJsonArray a = start.value(first), b = start.value(second);
        for (int round = 0; round < Rounds; ++round) {
            const QString text = QString("%1 %2").arg(field).arg(round);
            const QJsonArray na = with(a, field, text), nb = with(b, field, text);
            const QString error = setBem({upd(a, na), upd(b, nb)}, token);
            if (!error.isEmpty()) {
                ++refused;
                std::lock_guard lock(mutex);
                firstRefusal = error;
                // After a refusal a and b keep the last accepted values, so the next round still
                // sends a true old image.
                continue;
            }
            a = na;
            b = nb;
        }
    };
    std::thread one([&] { writer(ana, "NMBEMATIVO", "0000000001", "0000000002"); });
    // This thread takes asset 2 first while the other takes asset 1 first, the order in which two
    // transactions could each wait for a row the other holds.
    std::thread two([&] { writer(bia, "DSLOCALBEMATIVO", "0000000002", "0000000001"); });
    one.join();
    two.join();
    EXPECT_EQ(refused.load(), 0) << firstRefusal.toStdString();
    const QString last = QString::number(Rounds - 1);
    // Both rows must end with 59 in both columns; a save that wrote back its stale copy of the
    // other's field would show a lower round.
    EXPECT_EQ(value("SELECT COUNT(*) FROM BEMATIVO WHERE NMBEMATIVO = ? AND DSLOCALBEMATIVO = ?",
                    {"NMBEMATIVO " + last, "DSLOCALBEMATIVO " + last})
                  .toInt(),
              2);
}

TEST_P(ConcurrencyTest, ARaceOnOneFieldLosesNoUpdate)
{
    // The goal is 8 × 12 = 96 increments. The attempt limit ends the loop if a client keeps
    // losing.
    constexpr int Clients = 8, IncrementsEach = 12, MaxAttempts = 400;
    std::vector<QByteArray> tokens;
    for (int c = 0; c < Clients; ++c)
        tokens.push_back(login(c % 2 ? "ANA" : "BIA"));
    // The rows are dropped; the call is made to fill m_fields before the threads start.
    assets(tokens[0]);
    std::atomic<int> done{0}, unexpected{0};
    QString firstUnexpected;
    std::mutex mutex;
    inParallel(Clients, Clients, [&](int c) {
        int mine = 0;
        for (int attempt = 0; mine < IncrementsEach && attempt < MaxAttempts; ++attempt) {
            const QJsonArray old = assets(tokens[size_t(c)]).value("0000000001");
            const double n = old.at(at("QTATUABEMATIVO")).toDouble();
            // If the client read 5 it sends old 5, new 6. Should another client have stored 6
            // meanwhile, the save is refused and the loop reads again.
            const QString error = setBem({upd(old, with(old, "QTATUABEMATIVO", n + 1))}, tokens[size_t(c)]);
            if (error.isEmpty()) {
                ++mine;
            } else if (error != Conflict) {
                ++unexpected;
                std::lock_guard lock(mutex);
                firstUnexpected = error;
            }
        }
        done += mine;
    });
    EXPECT_EQ(unexpected.load(), 0) << firstUnexpected.toStdString();
    EXPECT_EQ(done.load(), Clients * IncrementsEach);
    // Two saves both accepted from 5 to 6 would add two to done but one to the column, so a lost
    // update shows as a difference.
    EXPECT_EQ(value("SELECT QTATUABEMATIVO FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'").toInt(), done.load())
        << "every successful save counted once";
}

TEST_P(ConcurrencyTest, AServerKilledMidSaveStoresAllOrNothing)
{
    constexpr int Inserts = 4000;
    const QByteArray ana = login("ANA");
    const QJsonArray model = assets(ana).value("0000000001");
    QJsonArray changes;
    for (int i = 0; i < Inserts; ++i) {
        QJsonArray row = model;
        for (int f = 0; f < row.size(); ++f)
            row[f] = QJsonValue();
        row = with(row, "CDEMPRESA", "01");
        row = with(row, "CDBEMATIVO", QString("9%1").arg(i, 9, 10, QLatin1Char('0')));
        row = with(row, "CDPATRIBEMATIVO", QString("K%1").arg(i));
        row = with(row, "NMBEMATIVO", "Lote");
        for (const auto &[field, v] : requiredOfNewAsset())
            row = with(row, field, v);
        changes.append(QJsonObject{{"op", "insert"}, {"new", row}});
    }
    std::thread save([&] { setBem(changes, ana); });
    QThread::msleep(400);
    ASSERT_GT(m_server.pid(), 0);
    ::kill(pid_t(m_server.pid()), SIGKILL);
    save.join();
    m_server.stop();

    const int stored = value("SELECT COUNT(*) FROM BEMATIVO WHERE NMBEMATIVO = 'Lote'").toInt();
    EXPECT_TRUE(stored == 0 || stored == Inserts) << stored << " of " << Inserts;
    ASSERT_NO_FATAL_FAILURE(startServer(8));
    const QByteArray again = login("ANA");
    if (stored == 0) {
        EXPECT_EQ(setBem(changes, again), QString()) << "the set is saved whole after the restart";
    }
    EXPECT_EQ(value("SELECT COUNT(*) FROM BEMATIVO WHERE NMBEMATIVO = 'Lote'").toInt(), Inserts);
}

QPX_BACKENDS(ConcurrencyTest);

} // namespace
