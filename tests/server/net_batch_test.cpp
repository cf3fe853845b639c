// Several calls in one request through the client's connection, against a real server: the
// answers come back in the order of the calls, each with its own error, and the request is one.
#include "Backend.h"
#include "RpcJson.h"
#include "qvl/core/Quorvel.h"
#include "qvl/data/DataPacket.h"
#include "qvl/db/ADOIBQuery.h"
#include "qvl/net/NetConnection.h"
#include "rpc/Password.h"

using namespace qpx;
using namespace qpx::test;

namespace {

// A served database with one operator, one company and one asset group, a logged-in client, and
// counters fed by the request observer. The token, the observer and the session renewal are static
// state of the client library, not members of m_net, so they outlive the fixture object unless
// TearDown clears them.
class NetBatchTest : public ServedTest {
protected:
    void prepare() override
    {
        // A fatal assertion only leaves the function it stands in; the macro makes prepare stop as
        // well.
        ASSERT_NO_FATAL_FAILURE(initSchemaWithServer());
        sql("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, IDADMINISTRADOR) VALUES ('TESTE', 'Operador de teste', 'A', 'S')");
        sql("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Empresa de teste')");
        // The 120 months stored here are the value the first test expects at index 1 of the
        // getCalculosQpx answer.
        sql("INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM, QTMESDEPREGRBEM, IDDEPRECIAGRBEM, "
            "QTMESDEPREFISC, IDDEPRECIAFISC) VALUES ('01', '000001', 'Moveis', 120, 'S', 60, 'S')");
        QString error;
        // The operator row was inserted without a password, so this must come before login()
        // below.
        ASSERT_TRUE(ServerProcess::setPassword(m_dsnText, "TESTE", m_secret, &error)) << error.toStdString();
        // Sessions checked against the database on every call: an ended one is seen at once.
        ASSERT_NO_FATAL_FAILURE(ServedTest::startServer(2, {"--session-check", "0"}));
        m_net.ServerName = "QPX00200.rdmBem";
        // With this off, a failure comes back as a QVariant that IsServerError recognises, which
        // lets a test look at each answer of a batch. The test with the stopped server turns it on
        // to get EServerError instead.
        m_net.ThrowException = false;
        // The address is read from m_server when the hook runs, not when it is set.
        m_net.BeforeConnect = [this](qvl::TNetConnection &c) {
            c.Host = m_server.host();
            c.Port = m_server.port();
        };
        // Logging in before the observer is installed keeps this first login out of the counters.
        qvl::Quorvel::SetToken(login());
        // A batch is told by the opening bracket of its JSON array and raises both counters; a
        // single call raises m_requests alone, and an empty body neither. The lambda captures
        // this, so it must be removed before the fixture is destroyed.
        qvl::TNetConnection::SetRequestObserver([this](const QByteArray &body) {
            if (!body.isEmpty())
                ++m_requests;
            if (body.startsWith('['))
                ++m_batches;
        });
    }
    void TearDown() override
    {
        qvl::TNetConnection::SetRequestObserver({});
        qvl::TNetConnection::SetSessionRenewal({});
        qvl::Quorvel::ClearSession();
        BackendTest::TearDown();
    }
    QString login()
    {
        QString error;
        const QString token = qvl::TNetConnection::Login(m_server.host(), m_server.port(), "TESTE", m_secret, &error);
        // Not an ASSERT, which cannot be used in a function that returns a value; on failure the
        // empty token is still returned.
        EXPECT_FALSE(token.isEmpty()) << error.toStdString();
        return token;
    }
    static qvl::RpcCall group(const QString &code)
    {
        // Group 000001 was seeded and gives one row; any other code gives a packet without rows.
        return qvl::RpcCall::Of(wire::method::OpenQuery, "qpx00200/qryVd_GrupoBem",
                                qvl::RpcArg::Var(QVariantMap{{"P_CDEMPRESA", "01"}, {"P_CDGRUPOBEM", code}}));
    }
    static qvl::RpcCall rates()
    {
        return qvl::RpcCall::Of(wire::method::getCalculosQpx, "01", "000001", "", "", "N", "0");
    }
    static qvl::RpcCall unknownQuery()
    {
        return qvl::RpcCall::Of(wire::method::OpenQuery, "qpx00200/naoExiste", qvl::RpcArg::Var(QVariantMap{}));
    }
    static QString error(const QVariant &answer)
    {
        // Empty for an answer that is no error, so it can be streamed into any failure message.
        return qvl::IsServerError(answer) ? qvl::ToServerError(answer).message : QString();
    }
    static int rowsOf(const QVariant &answer)
    {
        // -1 for an answer that is no data packet, such as an error, which keeps it apart from a
        // query that ran and found 0 rows.
        return answer.canConvert<qvl::DataPacket>() ? answer.value<qvl::DataPacket>().rowCount() : -1;
    }

    qvl::TNetConnection m_net;
    int m_requests = 0;
    int m_batches = 0;
};

TEST_P(NetBatchTest, AnswersComeInOrderEachWithItsOwnErrorFromOneRequest)
{
    // The same call sent alone is the reference for answers[2]. It passes through the observer
    // too, hence the reset of the counter after it.
    const QVariant single = m_net.callList(wire::method::getCalculosQpx, rates().args);
    ASSERT_FALSE(qvl::IsServerError(single)) << error(single).toStdString();
    m_requests = 0;

    // The failing call stands second, between good ones, so an error that stopped the batch or
    // shifted later answers would show in the positions checked below.
    const QVariantList answers = m_net.callBatch({group("000001"), unknownQuery(), rates(), group("000002"),
                                                  qvl::RpcCall::Of(wire::method::PrxBemAtivo, "01"),
                                                  qvl::RpcCall::Of(wire::method::PrxBemAtivo, "01")});
    EXPECT_EQ(m_requests, 1);
    EXPECT_EQ(m_batches, 1);
    ASSERT_EQ(answers.size(), 6);
    EXPECT_EQ(rowsOf(answers[0]), 1) << error(answers[0]).toStdString();
    ASSERT_TRUE(qvl::IsServerError(answers[1])) << "an unknown query answered";
    EXPECT_FALSE(error(answers[1]).isEmpty());
    EXPECT_EQ(answers[2].toList(), single.toList()) << "the same answer as the call on its own";
    EXPECT_EQ(answers[2].toList().value(1).toDouble(), 120);
    EXPECT_EQ(rowsOf(answers[3]), 0) << error(answers[3]).toStdString();
    // Each call on its own and in order: the second reservation follows the first.
    ASSERT_FALSE(qvl::IsServerError(answers[4])) << error(answers[4]).toStdString();
    ASSERT_FALSE(qvl::IsServerError(answers[5])) << error(answers[5]).toStdString();
    // The comparison is of text, not of numbers: it follows the numeric order only while both
    // codes have the same width, as "10" sorts before "9".
    EXPECT_LT(answers[4].toString(), answers[5].toString());

    // Nothing to send: no request.
    m_requests = 0;
    EXPECT_TRUE(m_net.callBatch({}).isEmpty());
    EXPECT_EQ(m_requests, 0);

    // A call whose arguments are not the table's kinds is the caller's fault: nothing is sent.
    EXPECT_THROW(qvl::RpcCall::Of(wire::method::getCalculosQpx, "01"), std::logic_error);
}

// An ended session: without a renewal every call fails with it; with one, the calls go again
// after the new login, once, in the same order.
TEST_P(NetBatchTest, AnEndedSessionIsRenewedOnceAndTheCallsAreSentAgain)
{
    // Only the server's session ends here; the client keeps the dead token and sends it with the
    // next batch. No renewal is set yet, so both answers must carry seSessionEnded.
    ASSERT_TRUE(qvl::TNetConnection::Logout(m_server.host(), m_server.port(), qvl::Quorvel::Token()));
    for (const QVariant &answer : m_net.callBatch({group("000001"), rates()})) {
        ASSERT_TRUE(qvl::IsServerError(answer));
        EXPECT_EQ(qvl::ToServerError(answer).code, qvl::seSessionEnded);
    }
    int asked = 0;
    // The hook both stores the new token and returns it. It captures the local counter by
    // reference, so it must not be called after this test's body ends.
    qvl::TNetConnection::SetSessionRenewal([&](const qvl::ServerError &why) {
        ++asked;
        EXPECT_EQ(why.code, qvl::seSessionEnded);
        const QString token = login();
        qvl::Quorvel::SetToken(token);
        return token;
    });
    // Reset because the refused batch above was already counted.
    m_batches = 0;
    const QVariantList answers = m_net.callBatch({group("000001"), unknownQuery(), rates()});
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m_batches, 2) << "the refused batch and its second sending";
    ASSERT_EQ(answers.size(), 3);
    EXPECT_EQ(rowsOf(answers[0]), 1) << error(answers[0]).toStdString();
    ASSERT_TRUE(qvl::IsServerError(answers[1]));
    // The unknown query still fails, but for its own reason: the code differs from seSessionEnded,
    // which shows the answer comes from the second sending.
    EXPECT_NE(qvl::ToServerError(answers[1]).code, qvl::seSessionEnded);
    EXPECT_EQ(answers[2].toList().size(), 4) << error(answers[2]).toStdString();
}

// A server that cannot be reached fails the whole request: every answer, or thrown.
TEST_P(NetBatchTest, AServerThatIsDownFailsEveryCallOfTheBatch)
{
    // Proves that the call works while the server is up, so the errors below come from stopping
    // it.
    ASSERT_EQ(m_net.callBatch({rates()}).value(0).toList().size(), 4);
    const QString host = m_server.host();
    const int port = m_server.port();
    // Host and port are copied before stop(), so the hook no longer depends on the state of
    // m_server.
    m_net.BeforeConnect = [host, port](qvl::TNetConnection &c) {
        c.Host = host;
        c.Port = port;
    };
    m_server.stop();
    const QVariantList answers = m_net.callBatch({group("000001"), rates()});
    // No answer arrives from a stopped server, yet the list still has one entry per call, each
    // with the connection error.
    ASSERT_EQ(answers.size(), 2);
    for (const QVariant &answer : answers) {
        ASSERT_TRUE(qvl::IsServerError(answer));
        EXPECT_EQ(qvl::ToServerError(answer).code, qvl::seConnect);
    }
    m_net.ThrowException = true;
    try {
        m_net.callBatch({rates()});
        FAIL() << "a server that is down answered";
    } catch (const qvl::EServerError &e) {
        EXPECT_EQ(e.error().code, qvl::seConnect);
        EXPECT_TRUE(e.error().message.startsWith("Não foi possível conectar")) << e.what();
    }
}

// A catalogue query's open sent ahead in a batch: the next open with the same parameters takes
// the held answer without a request, once; other parameters, or a dropped answer, ask the server.
TEST_P(NetBatchTest, AHeldAnswerOpensACatalogueQueryOnlyForTheSameParameters)
{
    // The query is never given m_net; it is pointed at the test server through these static
    // settings. The observer is static as well, so the query's own requests are counted in
    // m_requests.
    qvl::Quorvel::SetWebURL(m_server.host());
    qvl::Quorvel::SetWebPort(m_server.port());
    qvl::TADOIBQuery query;
    query.SQL = "SELECT CDGRUPOBEM, NMGRUPOBEM FROM GRUPOBEM WHERE CDEMPRESA = :P_CDEMPRESA AND CDGRUPOBEM = "
                ":P_CDGRUPOBEM";
    query.CatalogName = "qpx00200/qryVd_GrupoBem";
    // Closes first, so that Open runs again with the new parameters. Gives the group's name, or an
    // empty text when no row matches.
    const auto reopen = [&](const char *code) {
        query.Close();
        query.ParamByName("P_CDEMPRESA").SetAsString("01");
        query.ParamByName("P_CDGRUPOBEM").SetAsString(code);
        query.Open();
        return query.IsEmpty() ? QString() : query.FieldByName("NMGRUPOBEM")->AsString();
    };
    // The parameters are set before CatalogCall, since the held answer is valid for those values
    // alone. The ASSERT leaves only this lambda, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    const auto holdFor = [&](const char *code) {
        query.ParamByName("P_CDEMPRESA").SetAsString("01");
        query.ParamByName("P_CDGRUPOBEM").SetAsString(code);
        const QVariantList answers = m_net.callBatch({query.CatalogCall()});
        ASSERT_EQ(answers.size(), 1);
        query.HoldAnswer(answers[0]);
    };
    ASSERT_NO_FATAL_FAILURE(holdFor("000001"));
    // Changing the row after the answer was fetched tells the two sources apart: "Moveis" can only
    // come from the held answer, "Moveis e utensilios" only from the server.
    sql("UPDATE GRUPOBEM SET NMGRUPOBEM = 'Moveis e utensilios' WHERE CDGRUPOBEM = '000001'");
    m_requests = 0;
    EXPECT_EQ(reopen("000001"), "Moveis") << "the held answer";
    EXPECT_EQ(m_requests, 0);
    EXPECT_EQ(reopen("000001"), "Moveis e utensilios") << "held for one open only";
    EXPECT_EQ(m_requests, 1);

    ASSERT_NO_FATAL_FAILURE(holdFor("000001"));
    m_requests = 0;
    // The held answer has a row and the table has no group 000002, so an empty name with one
    // request shows the held answer was passed over.
    EXPECT_EQ(reopen("000002"), "") << "another code is asked for";
    EXPECT_EQ(m_requests, 1);

    ASSERT_NO_FATAL_FAILURE(holdFor("000001"));
    query.DropHeldAnswer();
    m_requests = 0;
    EXPECT_EQ(reopen("000001"), "Moveis e utensilios");
    EXPECT_EQ(m_requests, 1);

    // A held refusal fails the open as the server's own refusal would.
    query.HoldAnswer(qvl::MakeServerError(-32000, "Consulta recusada."));
    // The parameters were last set to 000001, and reopen sets the same values again, so the held
    // refusal applies to this open.
    try {
        reopen("000001");
        FAIL() << "a refused open gave rows";
    } catch (const qvl::EDatabaseError &e) {
        EXPECT_STREQ(e.what(), "Erro na consulta qpx00200/qryVd_GrupoBem: Consulta recusada.");
    }
    EXPECT_THROW(qvl::TADOIBQuery().CatalogCall(), std::logic_error) << "not a catalogue query";
}

// Runs each test above once per database engine, with backendName giving the suffix of the test's
// name.
INSTANTIATE_TEST_SUITE_P(Db, NetBatchTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

} // namespace
