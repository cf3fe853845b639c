// The read-only query catalogue: the modules' lookup queries run by name on the server, with
// bound parameters, for a logged-in caller only; never SQL from the client.
#include "Backend.h"
#include "RpcJson.h"
#include "TestTables.h"
#include "methods/QueryCatalog.h"
#include "rpc/Dispatcher.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace qpx;
using namespace qpx::test;

namespace {

class QueryCatalogTest : public DispatchedTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(migrateSchema());
        addOperator(m_db, "ANA", "Ana Souza", m_secret);
        sql("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Alfa'), ('02', 'Beta')");
        sql("INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO) VALUES "
            "('01', '0000000001', 'P01', 'Mesa'), ('01', '0000000002', 'P02', 'Cadeira'), ('02', '0000000001', 'X9', 'Torno')");
        rpc::registerSessionMethods(m_registry);
        methods::registerQueryCatalogMethods(m_registry);
        startDispatcher();
        m_token = dispatched().login("ANA", m_secret);
        ASSERT_FALSE(m_token.isEmpty());
    }
    QJsonObject open(const QString &name, const QJsonValue &params, const QByteArray &token)
    {
        const QJsonArray args{QJsonObject{{"str", name}}, QJsonObject{{"var", params}}};
        return parse(dispatched().send("OpenQuery", args, token));
    }
    QJsonObject open(const QString &name, const QJsonValue &params = QJsonValue())
    {
        return open(name, params, m_token);
    }

    QString m_secret = rpc::password::generate(12);
};

TEST_P(QueryCatalogTest, AQueryRunsByNameWithItsParametersBound)
{
    const QJsonObject packet =
        open("qpx00201/qryBem", QJsonObject{{"P_CDEMPRESA", "01"}})["result"].toObject()["value"].toObject();
    QStringList names;
    for (const QJsonValue &f : packet["fields"].toArray())
        names << f.toObject()["name"].toString();
    EXPECT_EQ(names, QStringList({"IDMARCADO", "CDPATRIBEMATIVO", "NMBEMATIVO", "CDBEMATIVO"}));
    const QJsonArray rows = packet["rows"].toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toArray()[1].toString(), "P01");
    EXPECT_EQ(rows[1].toArray()[2].toString(), "Cadeira");

    // A value is a value, whatever it holds.
    EXPECT_EQ(open("qpx00201/qryBem", QJsonObject{{":p_cdempresa", "01' OR '1'='1"}})["result"]
                  .toObject()["value"]
                  .toObject()["rows"]
                  .toArray()
                  .size(),
              0);
    EXPECT_EQ(open("QPX00200/qryPesqEmpresa")["result"].toObject()["value"].toObject()["rows"].toArray().size(), 2)
        << "names in any case, no parameters";
    EXPECT_EQ(open("qpx00201/qryBem")["result"].toObject()["value"].toObject()["rows"].toArray().size(), 0)
        << "a parameter not given binds null";
}

TEST_P(QueryCatalogTest, UnknownQueriesParametersAndCallersAreRefused)
{
    const struct {
        const char *what;
        QString name;
        QJsonValue params;
        int code;
    } cases[] = {
        {"unknown query", "qpx00201/qryNada", QJsonValue(), rpc::ErrorCode::InvalidParams},
        {"SQL for a name", "SELECT * FROM OPERADOR", QJsonValue(), rpc::ErrorCode::InvalidParams},
        {"parameter the text lacks", "qpx00201/qryBem", QJsonObject{{"P_OUTRO", "1"}}, rpc::ErrorCode::InvalidParams},
        {"value of no kind", "qpx00201/qryBem", QJsonObject{{"P_CDEMPRESA", QJsonArray{1}}},
         rpc::ErrorCode::InvalidParams},
        {"params not an object", "qpx00201/qryBem", QJsonArray{"01"}, rpc::ErrorCode::InvalidParams},
    };
    for (const auto &c : cases)
        EXPECT_EQ(open(c.name, c.params)["error"].toObject()["code"].toInt(), c.code) << c.what;
    EXPECT_EQ(open("qpx00200/qryPesqEmpresa", QJsonValue(), {})["error"].toObject()["code"].toInt(),
              rpc::ErrorCode::NotAuthenticated);
}

TEST_P(QueryCatalogTest, EveryQueryOfTheCatalogueRunsAndNoneReadsTheOperators)
{
    const QStringList names = methods::QueryCatalog::instance().names();
    EXPECT_GE(names.size(), 6);
    for (const QString &name : names) {
        const methods::QueryCatalog::Entry *e = methods::QueryCatalog::instance().find(name);
        ASSERT_NE(e, nullptr);
        for (const char *secret : {"OPERADOR", "HASHSENHA", "SESSAO"})
            EXPECT_FALSE(e->sql.contains(secret, Qt::CaseInsensitive)) << name.toStdString();
        const QJsonObject r = open(name);
        EXPECT_TRUE(r.contains("result")) << name.toStdString() << ": " << QJsonDocument(r).toJson().toStdString();
    }
}

TEST(QueryCatalogText, ParametersOutsideQuotesCommentsAndCasts)
{
    EXPECT_EQ(methods::QueryCatalog::paramsOf(
                  "SELECT ':X', \":Y\" FROM T -- :Z\n WHERE A = :p_a AND B::text = :P_B /* :W */ OR C = :P_A"),
              QStringList({"P_A", "P_B"}));
}

QPX_BACKENDS(QueryCatalogTest);

} // namespace
