// The read-only query catalogue: the modules' lookup queries run by name on the server, with
// bound parameters, for a logged-in caller only; never SQL from the client.
#include "Backend.h"
#include "RpcJson.h"
#include "TestTables.h"
#include "methods/QueryCatalog.h"
#include "rpc/Dispatcher.h"
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace qpx;
using namespace qpx::test;

namespace {

// Fixture for the tests that go through the dispatcher. It leaves a migrated schema, one operator,
// two companies, three assets and an open session, so a test only names a query and reads the
// parsed reply. Tests that need nothing but the catalogue object use plain TEST and skip this
// setup.
class QueryCatalogTest : public DispatchedTest {
protected:
    // The order matters: tables exist before rows go in, both method groups are registered before
    // the dispatcher starts, and the login comes last because it needs the operator and a running
    // dispatcher.
    void prepare() override
    {
        // A fatal assertion inside a helper only leaves that helper; this wrapper makes prepare()
        // stop too, instead of inserting into missing tables.
        ASSERT_NO_FATAL_FAILURE(migrateSchema());
        addOperator(m_db, "ANA", "Ana Souza", m_secret);
        sql("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Alfa'), ('02', 'Beta')");
        // Code 0000000001 exists under both companies, so an asset is told apart by company and
        // code together. A query filtered on company 01 must give 2 rows, while one that lost its
        // filter would give 3.
        sql("INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO) VALUES "
            "('01', '0000000001', 'P01', 'Mesa'), ('01', '0000000002', 'P02', 'Cadeira'), ('02', '0000000001', 'X9', 'Torno')");
        rpc::registerSessionMethods(m_registry);
        methods::registerQueryCatalogMethods(m_registry);
        startDispatcher();
        m_token = dispatched().login("ANA", m_secret);
        ASSERT_FALSE(m_token.isEmpty());
    }
    // Sends the name and the parameters as two positional arguments, tagged "str" and "var". The
    // whole reply comes back, so callers can look at either "result" or "error".
    QJsonObject open(const QString &name, const QJsonValue &params, const QByteArray &token)
    {
        const QJsonArray args{QJsonObject{{"str", name}}, QJsonObject{{"var", params}}};
        return parse(dispatched().send("OpenQuery", args, token));
    }
    // With no parameters given, the second argument still goes out, as a JSON null. The session
    // token from prepare() is used; a test of another caller must take the three-argument form.
    QJsonObject open(const QString &name, const QJsonValue &params = QJsonValue())
    {
        return open(name, params, m_token);
    }

    // Generated once per fixture object, so the operator is created and logged in with the same
    // value.
    QString m_secret = rpc::password::generate(12);
};

// Besides the normal call, this covers a value holding quotes: pasted into the text, 01' OR '1'='1
// could widen the filter, but bound it is one string equal to no company code, hence 0 rows. That
// call also writes the parameter as ":p_cdempresa", so a leading colon and lower case must be
// accepted.
TEST_P(QueryCatalogTest, AQueryRunsByNameWithItsParametersBound)
{
    const QJsonObject packet =
        open("qpx00201/qryBem", QJsonObject{{"P_CDEMPRESA", "01"}})["result"].toObject()["value"].toObject();
    QStringList names;
    for (const QJsonValue &f : packet["fields"].toArray())
        names << f.toObject()["name"].toString();
    // Column order counts, because rows are arrays read by position: index 1 below is
    // CDPATRIBEMATIVO and index 2 is NMBEMATIVO.
    EXPECT_EQ(names, QStringList({"IDMARCADO", "CDPATRIBEMATIVO", "NMBEMATIVO", "CDBEMATIVO"}));
    const QJsonArray rows = packet["rows"].toArray();
    // Fatal on a mismatch, since the next lines index rows 0 and 1.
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
    // The call succeeds with no rows rather than failing, because in SQL an equality test against
    // null is never true.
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
    // A reply without an error reads as code 0, so a call wrongly accepted shows up as a mismatch.
    // The checks are not fatal, so one bad case does not hide the others.
    for (const auto &c : cases)
        EXPECT_EQ(open(c.name, c.params)["error"].toObject()["code"].toInt(), c.code) << c.what;
    // The query is a valid one and only the token is empty, so the refusal can come only from the
    // missing session.
    EXPECT_EQ(open("qpx00200/qryPesqEmpresa", QJsonValue(), {})["error"].toObject()["code"].toInt(),
              rpc::ErrorCode::NotAuthenticated);
}

// No parameters are passed, so those a query has are bound as null; this proves that each text
// executes on the backend, not what it returns.
TEST_P(QueryCatalogTest, EveryQueryOfTheCatalogueRunsAndNoneReadsTheOperators)
{
    const QStringList names = methods::QueryCatalog::instance().names();
    // Without a minimum, an empty catalogue would pass the loop below unchecked.
    EXPECT_GE(names.size(), 6);
    for (const QString &name : names) {
        const methods::QueryCatalog::Entry *e = methods::QueryCatalog::instance().find(name);
        ASSERT_NE(e, nullptr);
        // This is a substring match on the whole text, so a longer identifier such as CDOPERADOR,
        // or a mention in an SQL comment, fails as well.
        for (const char *secret : {"OPERADOR", "HASHSENHA", "SESSAO"})
            EXPECT_FALSE(e->sql.contains(secret, Qt::CaseInsensitive)) << name.toStdString();
        const QJsonObject r = open(name);
        EXPECT_TRUE(r.contains("result")) << name.toStdString() << ": " << QJsonDocument(r).toJson().toStdString();
    }
}

// The catalogue serves each query under the name the screens ask for, with the module's own
// text: the names are the screens' contract and stay as they are.
TEST(QueryCatalogNames, EachNameServesTheModulesOwnText)
{
    // The prefix is part of the key: qryBem has a different source under qpx00201 and qpx00203,
    // while one file serves qryPesqGrupoBem for both qpx00202 and qpx00203. A query added to the
    // catalogue needs a row here, or the final list comparison fails.
    const struct {
        const char *name, *source;
    } expected[] = {
        {"qvl/qryParamPict", "framework/core/sql/qryParamPict.sql"},
        {"qpx00200/qryPesqEmpresa", "qpx00200/asset/sql/qryPesqEmpresa.sql"},
        {"qpx00200/qryVd_Empresa", "qpx00200/asset/sql/qryVd_Empresa.sql"},
        {"qpx00200/qryEmpresaRelatorio", "qpx00200/reports/sql/qryEmpresaRelatorio.sql"},
        {"qpx00200/qryPesqHistPadr", "qpx00200/details/sql/qryPesqHistPadr.sql"},
        {"qpx00200/qryContCtbl", "qpx00200/details/sql/qryContCtbl.sql"},
        {"qpx00201/qryBem", "qpx00200/batch/sql/qryBem.sql"},
        {"qpx00201/qryGrupoBem", "qpx00200/batch/sql/qryGrupoBem.sql"},
        {"qpx00201/qryFilial", "qpx00200/batch/sql/qryFilial.sql"},
        {"qpx00200/qryVd_Fornecedor", "qpx00200/validation/sql/qryVd_Fornecedor.sql"},
        {"qpx00200/qryPesqFornecedor", "qpx00200/validation/sql/qryPesqFornecedor.sql"},
        {"qpx00200/qryVd_Unidade", "qpx00200/validation/sql/qryVd_Unidade.sql"},
        {"qpx00200/qryPesqUnidade", "qpx00200/validation/sql/qryPesqUnidade.sql"},
        {"qpx00200/qryPesqGrupoBem", "qpx00200/validation/sql/qryPesqGrupoBem.sql"},
        {"qpx00200/qryVd_GrupoBem", "qpx00200/validation/sql/qryVd_GrupoBem.sql"},
        {"qpx00200/qryPesqTpDeprec", "qpx00200/validation/sql/qryPesqTpDeprec.sql"},
        {"qpx00200/qryVd_TpDeprec", "qpx00200/validation/sql/qryVd_TpDeprec.sql"},
        {"qpx00200/qryPesqRegime", "qpx00200/validation/sql/qryPesqRegime.sql"},
        {"qpx00200/qryVd_Regime", "qpx00200/validation/sql/qryVd_Regime.sql"},
        {"qpx00200/qryPesqFilial", "qpx00200/validation/sql/qryPesqFilial.sql"},
        {"qpx00200/qryVd_Filial", "qpx00200/validation/sql/qryVd_Filial.sql"},
        {"qpx00200/qryPesqCentCust", "qpx00200/validation/sql/qryPesqCentCust.sql"},
        {"qpx00200/qryVd_PesqCentCust", "qpx00200/validation/sql/qryVd_PesqCentCust.sql"},
        {"qpx00200/qryPesqClassificaBem", "qpx00200/validation/sql/qryPesqClassificaBem.sql"},
        {"qpx00200/qryVd_ClassifBem", "qpx00200/validation/sql/qryVd_ClassifBem.sql"},
        {"qpx00200/qryPesqEstConserv", "qpx00200/validation/sql/qryPesqEstConserv.sql"},
        {"qpx00200/qryVd_EstConserv", "qpx00200/validation/sql/qryVd_EstConserv.sql"},
        {"qpx00200/qryPesqFabric", "qpx00200/validation/sql/qryPesqFabric.sql"},
        {"qpx00200/qryVd_Fabric", "qpx00200/validation/sql/qryVd_Fabric.sql"},
        {"qpx00200/qryPesqModelo", "qpx00200/validation/sql/qryPesqModelo.sql"},
        {"qpx00200/qryVd_Modelo", "qpx00200/validation/sql/qryVd_Modelo.sql"},
        {"qpx00200/qryCodPatrimonio", "qpx00200/validation/sql/qryCodPatrimonio.sql"},
        {"qpx00200/qryVdDeletaBem", "qpx00200/validation/sql/qryVdDeletaBem.sql"},
        {"qpx00202/qryPesqGrupoBem", "qpx00200/batch/sql/cadauto_qryPesqGrupoBem.sql"},
        {"qpx00202/qryPesqTpDeprec", "qpx00200/batch/sql/cadauto_qryPesqTpDeprec.sql"},
        {"qpx00202/qryPesqRegime", "qpx00200/batch/sql/cadauto_qryPesqRegime.sql"},
        {"qpx00202/qryVd_GrupoBem", "qpx00200/batch/sql/cadauto_qryVd_GrupoBem.sql"},
        {"qpx00202/qryVd_TipoDeprec", "qpx00200/batch/sql/cadauto_qryVd_TipoDeprec.sql"},
        {"qpx00202/qryVd_RegimeBem", "qpx00200/batch/sql/cadauto_qryVd_RegimeBem.sql"},
        {"qpx00203/qryPesqGrupoBem", "qpx00200/batch/sql/cadauto_qryPesqGrupoBem.sql"},
        {"qpx00203/qryFilial", "qpx00200/batch/sql/susp_qryFilial.sql"},
        {"qpx00203/qryBem", "qpx00200/batch/sql/susp_qryBem.sql"},
        {"qpx00203/qryBemListados", "qpx00200/batch/sql/susp_qryBemListados.sql"},
        {"qpx00200/qryTransfFilial", "qpx00200/movements/sql/qryTransfFilial.sql"},
        {"qpx00200/qryTransfCentCust", "qpx00200/movements/sql/qryTransfCentCust.sql"},
        {"qpx00200/qryTransfSetor", "qpx00200/movements/sql/qryTransfSetor.sql"},
    };
    // The source paths in the table are relative to the parent of the scripts directory.
    const QString root = QDir(QStringLiteral(QPX_SCRIPTS_DIR "/..")).absolutePath();
    QStringList names;
    for (const auto &e : expected) {
        names << QString::fromLatin1(e.name).toLower();
        const methods::QueryCatalog::Entry *entry = methods::QueryCatalog::instance().find(QLatin1String(e.name));
        ASSERT_NE(entry, nullptr) << e.name;
        QFile source(root + QLatin1Char('/') + QLatin1String(e.source));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << e.source;
        // Only whitespace at the two ends is ignored; inner spacing and line breaks must match the
        // file.
        EXPECT_EQ(entry->sql, QString::fromUtf8(source.readAll()).trimmed()) << e.name;
    }
    // Names are lowered before sorting because case changes the order: "_" sorts after "D" but
    // before "d", so qryvd_grupobem comes ahead of qryvddeletabem. Comparing whole lists also
    // catches an extra catalogue entry.
    names.sort();
    EXPECT_EQ(methods::QueryCatalog::instance().names(), names);
}

TEST(QueryCatalogText, ParametersOutsideQuotesCommentsAndCasts)
{
    // X and Y sit in quotes, Z in a line comment that ends at the newline, W in a block comment,
    // and ::text is a cast, so none count. That leaves p_a, P_B and P_A; names are upper-cased and
    // repeats dropped, giving P_A and P_B.
    EXPECT_EQ(methods::QueryCatalog::paramsOf(
                  "SELECT ':X', \":Y\" FROM T -- :Z\n WHERE A = :p_a AND B::text = :P_B /* :W */ OR C = :P_A"),
              QStringList({"P_A", "P_B"}));
}

// TEST_P bodies run only once their suite is instantiated, here for the backends; the plain TEST
// cases do not depend on it.
QPX_BACKENDS(QueryCatalogTest);

} // namespace
