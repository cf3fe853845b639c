// Sessions shared through table SESSAO by several server processes: in process with two stores
// and a moved clock, and with two real qpx-server processes on one database.
#include "Backend.h"
#include "RpcJson.h"
#include "rpc/MethodRegistry.h"
#include "rpc/Password.h"
#include "rpc/SessionStore.h"
#include "schema/Schema.h"
#include "store/Sql.h"
#include "wire/DateText.h"
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QThread>
#include <atomic>
#include <thread>

using namespace qpx;
using namespace qpx::test;
using namespace std::chrono_literals;

namespace {

// Two stores stand for two server processes: each has its own cache, both use one database.
class SessionStoreTest : public BackendTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(migrateSchema());
        sql("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, IDADMINISTRADOR) VALUES ('ANA', 'Ana Souza', 'A', 'S'), "
            "('BIA', 'Bia Lima', 'A', 'S')");
        for (rpc::SessionStore *s : {&a, &b})
            s->setClockForTesting([this] { return m_now; });
    }
    QString open(rpc::SessionStore &s, const QString &op) { return s.open(m_db, dialect(), {op, {}}); }
    bool valid(rpc::SessionStore &s, const QString &token) { return s.touch(m_db, dialect(), token).has_value(); }
    void after(std::chrono::seconds d) { m_now = m_now.addSecs(d.count()); }
    int rows() { return value("SELECT COUNT(*) FROM SESSAO").toInt(); }
    QString expiryOf(const QString &token)
    {
        return wire::wireDateText(
            value("SELECT DTEXPIRACAO FROM SESSAO WHERE HASHTOKEN = ?", {rpc::SessionStore::hashOf(token)}));
    }
    QString stamp(std::chrono::seconds fromStart) const
    {
        return m_start.addSecs(fromStart.count()).toString(wire::WireDateFormat);
    }

    const QDateTime m_start = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
    QDateTime m_now = m_start;
    rpc::SessionStore a{2h, 30s}, b{2h, 30s};
};

TEST_P(SessionStoreTest, TokenFromOneProcessWorksOnAnotherAndOnlyItsHashIsStored)
{
    const QString token = open(a, "ANA");
    const auto s = b.touch(m_db, dialect(), token);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->operatorCode, "ANA");
    EXPECT_EQ(s->operatorName, "Ana Souza");

    ASSERT_EQ(rows(), 1);
    const QString stored = value("SELECT HASHTOKEN FROM SESSAO").toString();
    EXPECT_EQ(stored,
              QString::fromLatin1(QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(value("SELECT COUNT(*) FROM SESSAO WHERE HASHTOKEN = ? OR CDOPERADOR = ?", {token, token}).toInt(), 0);
    EXPECT_EQ(wire::wireDateText(value("SELECT DTCRIACAO FROM SESSAO")), stamp(0s));

    EXPECT_FALSE(valid(b, token + "x"));
    EXPECT_FALSE(valid(b, {}));
}

TEST_P(SessionStoreTest, LogoutOnOneProcessIsSeenByTheOtherWithinTheRecheckTime)
{
    const QString token = open(a, "ANA");
    const QString other = open(a, "BIA");
    ASSERT_TRUE(valid(b, token));
    a.close(m_db, dialect(), token);
    EXPECT_FALSE(valid(a, token));
    EXPECT_EQ(rows(), 1);
    after(29s);
    EXPECT_TRUE(valid(b, token)); // answered from b's cache, no database read
    after(1s);
    EXPECT_FALSE(valid(b, token));
    after(1s);
    EXPECT_FALSE(valid(b, token));
    EXPECT_TRUE(valid(b, other));
}

TEST_P(SessionStoreTest, ExpiresAfterIdleLimitAndKeepsActiveSessions)
{
    const QString busy = open(a, "ANA");
    const QString idle = open(a, "BIA");
    EXPECT_NE(busy, idle);
    for (int i = 0; i < 6; ++i) { // 6 h in all with a 2 h limit, used every hour on either process
        after(1h);
        ASSERT_TRUE(valid(i % 2 ? a : b, busy)) << i;
    }
    EXPECT_FALSE(valid(a, idle));
    EXPECT_FALSE(valid(b, idle));
    EXPECT_EQ(value("SELECT COUNT(*) FROM SESSAO WHERE CDOPERADOR = 'BIA'").toInt(), 0); // its row is gone

    // Never refused before the idle limit after the last call, always after one and a half.
    after(2h);
    EXPECT_TRUE(valid(a, busy));
    after(3h + 1s);
    EXPECT_FALSE(valid(b, busy));
    EXPECT_FALSE(valid(a, busy));
}

TEST_P(SessionStoreTest, ExpiryIsWrittenBackOnlyWhenLessThanTheIdleLimitRemains)
{
    const QString token = open(a, "ANA");
    EXPECT_EQ(expiryOf(token), stamp(3h)); // idle limit and a half
    for (const auto at : {10min, 40min, 60min}) {
        m_now = m_start.addSecs(std::chrono::seconds(at).count());
        ASSERT_TRUE(valid(a, token));
        ASSERT_TRUE(valid(b, token));
        EXPECT_EQ(expiryOf(token), stamp(3h)) << at.count();
    }
    m_now = m_start.addSecs(61 * 60);
    ASSERT_TRUE(valid(b, token));
    EXPECT_EQ(expiryOf(token), stamp(61min + 3h));
    after(10min);
    ASSERT_TRUE(valid(a, token)); // a re-reads the moved expiry instead of writing again
    EXPECT_EQ(expiryOf(token), stamp(61min + 3h));
}

TEST_P(SessionStoreTest, ExpiredRowsAreDeletedAtALogin)
{
    const QString old = open(a, "ANA");
    after(1h);
    const QString live = open(a, "BIA");
    after(2h + 30min); // old is past its 3 h, live is not
    open(b, "BIA");
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(value("SELECT COUNT(*) FROM SESSAO WHERE HASHTOKEN = ?", {rpc::SessionStore::hashOf(old)}).toInt(), 0);
    EXPECT_TRUE(valid(a, live));
}

TEST_P(SessionStoreTest, ManyCallsAtOnceReadTheRowEachAndSlideTheExpiryOnce)
{
    rpc::SessionStore everyCall{2h, 0s}; // reads the row at every call, as by default
    everyCall.setClockForTesting([this] { return m_now; });
    const QString token = open(everyCall, "ANA");
    m_now = m_start.addSecs(61 * 60); // less than the idle limit remains: the expiry slides
    std::atomic<int> updates{0}, reads{0}, valid{0};
    store::setStatementTrace([&](const QString &text, const store::Binds &) {
        if (text.startsWith("UPDATE SESSAO"))
            ++updates;
        else if (text.contains("FROM SESSAO S JOIN OPERADOR"))
            ++reads;
    });
    const auto untrace = qScopeGuard([] { store::setStatementTrace({}); });
    constexpr int Threads = 8, Calls = 25;
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&] {
            QString error;
            QSqlDatabase db = store::threadConnection(m_dsn, &error);
            for (int i = 0; i < Calls && db.isOpen(); ++i)
                if (everyCall.touch(db, dialect(), token))
                    ++valid;
        });
    for (std::thread &w : workers)
        w.join();
    EXPECT_EQ(valid, Threads * Calls);
    EXPECT_EQ(reads, Threads * Calls); // a logout elsewhere is still seen at the next call
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(expiryOf(token), stamp(61min + 3h));
}

QPX_BACKENDS(SessionStoreTest);

// Two real server processes on one database, as behind a load balancer.
class TwoServersTest : public ServedTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(initSchemaWithServer());
        sql("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, IDADMINISTRADOR) VALUES ('TESTE', 'Operador de teste', 'A', 'S')");
        QString error;
        ASSERT_TRUE(ServerProcess::setPassword(m_dsnText, "TESTE", m_secret, &error)) << error.toStdString();
        for (ServerProcess *s : {&m_a, &m_b})
            ASSERT_NO_FATAL_FAILURE(startServer(*s, 2, {"--session-check", "1"}));
    }
    int pingError(const ServerProcess &s, const QByteArray &token)
    {
        const QJsonObject r = served(&s).call("Ping", "[]", token);
        if (r.contains("error"))
            return r["error"].toObject()["code"].toInt();
        EXPECT_EQ(r["result"].toObject()["value"].toString(), "TESTE");
        return 0;
    }

    ServerProcess &m_a = m_server;
    ServerProcess m_b;
};

TEST_P(TwoServersTest, LoginOnOneServerWorksOnTheOtherAndLogoutEndsItOnBoth)
{
    const QByteArray token = login("TESTE", &m_a);
    ASSERT_FALSE(token.isEmpty());
    EXPECT_EQ(pingError(m_b, token), 0);
    EXPECT_EQ(pingError(m_a, token), 0);
    EXPECT_EQ(value("SELECT HASHTOKEN FROM SESSAO").toString(), rpc::SessionStore::hashOf(QString::fromLatin1(token)));
    EXPECT_EQ(value("SELECT COUNT(*) FROM SESSAO WHERE HASHTOKEN = ?", {QString::fromLatin1(token)}).toInt(), 0);

    EXPECT_FALSE(served(&m_a).call("Logout", "[]", token).contains("error"));
    EXPECT_EQ(pingError(m_a, token), rpc::ErrorCode::NotAuthenticated);
    EXPECT_EQ(value("SELECT COUNT(*) FROM SESSAO").toInt(), 0);
    // b trusts its cache for at most the one second given to it.
    QThread::msleep(1100);
    EXPECT_EQ(pingError(m_b, token), rpc::ErrorCode::NotAuthenticated);

    const QByteArray again = login("TESTE", &m_b); // and a new login on b works on a
    EXPECT_EQ(pingError(m_a, again), 0);
}

QPX_BACKENDS(TwoServersTest);

} // namespace
