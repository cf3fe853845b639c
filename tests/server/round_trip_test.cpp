// A keyed call of a session already confirmed costs one round trip to PostgreSQL: the
// session's row is read in the same pipeline as the call's statement. And that read still
// decides: a session ended elsewhere since its last call is refused at its next one, with
// nothing of what the statement read in the answer.
#include "Backend.h"
#include "RpcJson.h"
#include "rpc/Dispatcher.h"
#include "rpc/MethodRegistry.h"
#include "rpc/SessionStore.h"
#include "schema/Schema.h"
#include "store/Sql.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace qpx;
using namespace qpx::test;

namespace {

// Both suites make the same three keyed calls, built from an asset and a group that prepare()
// picks out of generated data. One makes each call twice and counts the round trips of the second;
// the other ends the session in the database between the two and expects a refusal. The first call
// matters to both, since the session has to be confirmed before the second.
struct Call {
    const char *name;
    const char *method;
    QJsonArray params;
};

QJsonArray strs(std::initializer_list<QString> values)
{
    QJsonArray params;
    for (const QString &v : values)
        params.append(QJsonObject{{"str", v}});
    return params;
}

class RoundTripTest : public DispatchedTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(migrateSchema());
        QString error;
        ASSERT_TRUE(schema::fillAssets(m_db, dialect(), "03", 50, &error)) << error.toStdString();
        m_asset = value("SELECT MAX(CDBEMATIVO) FROM BEMATIVO WHERE CDEMPRESA = '03'").toString();
        m_group = value("SELECT MIN(CDGRUPOBEM) FROM GRUPOBEM WHERE CDEMPRESA = '03'").toString();
        // MAX or MIN over no rows gives NULL, which reads as an empty string, so a fill that left
        // no asset or group stops here.
        ASSERT_FALSE(m_asset.isEmpty() || m_group.isEmpty());
        rpc::registerAllMethods(m_registry);
        startDispatcher();
        openSession("000000000099", "Demo");
    }

    QVector<Call> keyedCalls() const
    {
        QJsonArray getBem = strs({"03"});
        getBem.append(QJsonObject{{"ref", m_asset}});
        // GetBem gets twelve parameters: company, asset, then ten refs holding "T", except the
        // fourth and fifth, which are empty.
        for (int i = 0; i < 10; ++i)
            getBem.append(QJsonObject{{"ref", i == 3 || i == 4 ? "" : "T"}});
        return {{"one asset", "GetBem", getBem},
                {"operations of an asset", "GetOperacaoBem", strs({"03", m_asset})},
                {"group's PIS/COFINS", "GetGrbPis", strs({"03", m_group})}};
    }

    QJsonObject call(const Call &c) { return dispatched(Module).call(c.method, c.params, m_token); }

    QString m_asset, m_group;
};

TEST_P(RoundTripTest, AKeyedCallOfAConfirmedSessionIsOneRoundTrip)
{
    for (const Call &c : keyedCalls()) {
        ASSERT_FALSE(call(c).contains("error")) << c.name; // confirms the session, prepares the statements
        // A running total, so it is read after the first call and only the difference counts.
        const quint64 before = store::roundTrips();
        const QJsonObject answer = call(c);
        EXPECT_FALSE(answer.contains("error")) << c.name << ": " << QJsonDocument(answer).toJson().toStdString();
        EXPECT_EQ(store::roundTrips() - before, 1u) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Db, RoundTripTest, ::testing::Values(Backend::PostgreSQL), backendName);

// The same fixture under its own suite name, so that these checks run on the backends of
// QPX_BACKENDS while the count above stays on PostgreSQL.
class DeferredSessionCheckTest : public RoundTripTest {};

TEST_P(DeferredSessionCheckTest, ASessionEndedSinceItsLastCallIsRefusedAtItsNextOne)
{
    const QVector<std::pair<const char *, QString>> ends{
        {"logout elsewhere", "DELETE FROM SESSAO"},
        {"operator set inactive", "UPDATE OPERADOR SET IDOPERATIVO = 'I' WHERE CDOPERADOR = '000000000099'"},
        {"expired", "UPDATE SESSAO SET DTEXPIRACAO = '2000-01-01T00:00:00'"},
    };
    for (const auto &[how, end] : ends) {
        for (const Call &c : keyedCalls()) {
            // The inactive case leaves the operator at 'I' for the calls after it; this undoes it
            // before the next session opens.
            sql("UPDATE OPERADOR SET IDOPERATIVO = 'A' WHERE CDOPERADOR = '000000000099'");
            m_token = m_sessions.open(m_db, dialect(), {"000000000099", "Demo"}).toLatin1();
            ASSERT_FALSE(call(c).contains("error")) << how << ", " << c.name;
            // Written straight to the tables, past the dispatcher, so only a fresh read of the
            // database can show that the session ended.
            sql(end);
            const QJsonObject answer = call(c);
            EXPECT_EQ(answer["error"].toObject()["code"].toInt(), rpc::ErrorCode::NotAuthenticated)
                << how << ", " << c.name << ": " << QJsonDocument(answer).toJson().toStdString();
            EXPECT_FALSE(answer.contains("result")) << how << ", " << c.name;
        }
    }
}

QPX_BACKENDS(DeferredSessionCheckTest);

} // namespace
