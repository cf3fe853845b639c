// A worker's database connection that the server dropped (restart, pg_terminate_backend,
// network loss) is noticed after the call that hit it and reopened for the next one.
#include "Backend.h"
#include "RpcJson.h"
#include "rpc/MethodRegistry.h"
#include "rpc/Password.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

using namespace qpx;
using namespace qpx::test;

namespace {

const QString DatabaseFailure =
    QStringLiteral("Erro ao acessar o banco de dados. Tente novamente ou procure o suporte.");

// Ends every other backend on the test's database and waits for them to go; answers how many.
// The pids are taken first: in one WHERE the planner may call pg_terminate_backend on this
// backend's row before ruling it out.
int terminateOtherBackends(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec("WITH others AS MATERIALIZED (SELECT pid FROM pg_stat_activity"
                " WHERE datname = current_database() AND pid <> pg_backend_pid())"
                " SELECT pg_terminate_backend(pid, 5000) FROM others")) {
        ADD_FAILURE() << q.lastError().text().toStdString();
        return -1;
    }
    int ended = 0;
    while (q.next())
        ended += q.value(0).toBool();
    return ended;
}

// The worker thread's connection, in process: this test's thread stands for a worker.
class ThreadConnectionTest : public BackendTest {
protected:
    QSqlDatabase connection()
    {
        QString error;
        QSqlDatabase db = store::threadConnection(m_dsn, &error);
        EXPECT_TRUE(db.isOpen()) << error.toStdString();
        return db;
    }
};

TEST_P(ThreadConnectionTest, FailedStatementOnALiveConnectionKeepsIt)
{
    QSqlDatabase db = connection();
    const QString name = db.connectionName();
    EXPECT_THROW(store::exec(db, "SELECT * FROM NO_SUCH_TABLE"), store::StoreError);
    db = QSqlDatabase();
    db = connection();
    EXPECT_EQ(db.connectionName(), name);
    EXPECT_EQ(store::selectValue(db, "SELECT 1").toInt(), 1);
}

QPX_BACKENDS(ThreadConnectionTest);

// Only PostgreSQL drops a connection from the other side.
class DroppedConnectionTest : public ThreadConnectionTest {};

TEST_P(DroppedConnectionTest, EveryWayAStatementFailsLetsTheNextCallReconnect)
{
    struct Case {
        const char *name;
        std::function<void(QSqlDatabase &)> failOnDeadConnection;
    };
    const Case cases[] = {
        {"statement", [](QSqlDatabase &db) { EXPECT_THROW(store::exec(db, "SELECT 1"), store::StoreError); }},
        {"packet",
         [](QSqlDatabase &db) { EXPECT_THROW(store::selectPacket(db, "SELECT 1 AS N", {}, {}), store::StoreError); }},
        {"transaction",
         [this](QSqlDatabase &db) {
             store::Transaction tx(db, dialect());
             EXPECT_FALSE(tx.isActive());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QSqlDatabase db = connection();
        const int oldPid = store::selectValue(db, "SELECT pg_backend_pid()").toInt();
        ASSERT_GE(terminateOtherBackends(m_db), 1);
        ASSERT_TRUE(db.isOpen()); // the driver has not noticed yet
        c.failOnDeadConnection(db);

        db = QSqlDatabase(); // the worker holds no handle between calls
        db = connection();
        const int newPid = store::selectValue(db, "SELECT pg_backend_pid()").toInt();
        EXPECT_NE(newPid, oldPid);
        EXPECT_EQ(
            store::selectValue(db, "SELECT COUNT(*) FROM pg_stat_activity WHERE pid = :P_PID", {{":P_PID", oldPid}})
                .toInt(),
            0);
    }
}

// A connection the driver still calls open but that serves no statement: the check before the
// next call replaces it (the aborted work could never have been committed).
TEST_P(DroppedConnectionTest, ConnectionThatLooksOpenButFailsEveryStatementIsReplaced)
{
    QSqlDatabase db = connection();
    const QString name = db.connectionName();
    ASSERT_TRUE(db.transaction()); // left open, as by a handler that forgot to end it
    EXPECT_THROW(store::exec(db, "SELECT * FROM NO_SUCH_TABLE"), store::StoreError);
    ASSERT_TRUE(db.isOpen());
    EXPECT_THROW(store::exec(db, "SELECT 1"), store::StoreError); // the transaction is aborted

    db = QSqlDatabase();
    db = connection();
    EXPECT_NE(db.connectionName(), name);
    EXPECT_EQ(store::selectValue(db, "SELECT 1").toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Db, DroppedConnectionTest, ::testing::Values(Backend::PostgreSQL), backendName);

// A real qpx-server with one worker, so that every call runs on the one connection dropped.
class ServerReconnectTest : public ServedTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(initSchemaWithServer());
        sql("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, IDADMINISTRADOR) VALUES ('TESTE', 'Operador de teste', 'A', 'S')");
        QString error;
        ASSERT_TRUE(ServerProcess::setPassword(m_dsnText, "TESTE", m_secret, &error)) << error.toStdString();
    }
    // A call that reads the database; answers the error message, empty on success.
    QString readError(const QByteArray &token)
    {
        const HttpReply r = httpPost(m_server.port(), "/rpc", rpcBody("QPX00200.rdmBem.GetFornecedor", "[]"), token);
        if (r.status != 200)
            return QStringLiteral("HTTP %1").arg(r.status);
        const QJsonObject answer = parse(r.body);
        if (answer.contains("error"))
            return errorText(answer);
        return answer.contains("result") ? QString() : QStringLiteral("no result");
    }
};

TEST_P(ServerReconnectTest, CallAfterTheOneThatHitTheDroppedConnectionWorks)
{
    // Session check from the database on every call, or from the cache so that the method's
    // own statement is the first to fail.
    for (const char *sessionCheck : {"0", "600"}) {
        SCOPED_TRACE(sessionCheck);
        ASSERT_NO_FATAL_FAILURE(startServer(1, {"--session-check", sessionCheck}));
        const QByteArray token = login("TESTE");
        ASSERT_FALSE(token.isEmpty());
        ASSERT_EQ(readError(token), QString());

        ASSERT_GE(terminateOtherBackends(m_db), 1);
        const QString first = readError(token); // may have been running on the dead connection
        if (!first.isEmpty()) {
            EXPECT_EQ(first, DatabaseFailure);
        }
        EXPECT_EQ(readError(token), QString());
        EXPECT_EQ(readError(token), QString());
        EXPECT_TRUE(m_server.isRunning());
        m_server.stop();
    }
}

INSTANTIATE_TEST_SUITE_P(Db, ServerReconnectTest, ::testing::Values(Backend::PostgreSQL), backendName);

} // namespace
