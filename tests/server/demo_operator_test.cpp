// A demo database of an earlier build: its operator "DEMO" takes the twelve-digit code with
// its password and everything recorded under it; any other database is left alone.
#include "Backend.h"

using namespace qpx;
using namespace qpx::test;

namespace {

// Runs the upgrade directly on a migrated database, with no server, and checks its effect by SQL.
// Each test seeds an operator coded DEMO, calls the upgrade and then looks at the operator table;
// the first test also follows the code into the tables that refer to it.
class DemoOperatorTest : public BackendTest {
protected:
    void prepare() override { ASSERT_NO_FATAL_FAILURE(migrateSchema()); }
    int count(const QString &sqlText) { return value(sqlText).toInt(); }
};

TEST_P(DemoOperatorTest, TheOldDemoOperatorTakesItsTwelveDigitCode)
{
    // RUI is the control: a second operator whose code must come through untouched.
    sql("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, HASHSENHA) VALUES"
        " ('DEMO', 'Operador de Demonstração', 'A', 'pbkdf2-sha256$x'), ('RUI', 'Rui', 'A', NULL)");
    sql("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Alfa')");
    sql("INSERT INTO CENTCUST (CDCENTCUST, NMCENTCUST) VALUES ('0001', 'Adm')");
    sql("INSERT INTO SETOR (CDCENTCUST, CDSETOR, NMSETOR, CDOPERESPBEM) VALUES ('0001', '0001', 'Compras', 'DEMO')");
    sql("INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, CDOPERADOR, CDOPERINCBEM, CDOPERATUBEM)"
        " VALUES ('01', '0000000001', 'P1', 'Mesa', 'DEMO', 'DEMO', 'RUI')");
    QString error;
    ASSERT_TRUE(schema::upgradeDemoOperator(m_db, dialect(), &error)) << error.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM OPERADOR WHERE CDOPERADOR = 'DEMO'"), 0);
    EXPECT_EQ(value("SELECT HASHSENHA FROM OPERADOR WHERE CDOPERADOR = '000000000099'").toString(), "pbkdf2-sha256$x");
    EXPECT_EQ(value("SELECT CDOPERESPBEM FROM SETOR").toString(), "000000000099");
    // Joining the three columns checks them at once: two twelve-digit codes, then RUI as it was.
    EXPECT_EQ(value("SELECT CDOPERADOR || CDOPERINCBEM || CDOPERATUBEM FROM BEMATIVO").toString(),
              "000000000099000000000099RUI");
    // By now no DEMO row is left, and that must count as success, not as an error.
    ASSERT_TRUE(schema::upgradeDemoOperator(m_db, dialect(), &error)) << "a second run finds nothing to do";
}

TEST_P(DemoOperatorTest, AnOperatorNamedDemoOfAnotherDatabaseStays)
{
    // The code matches but the name differs and there is no password hash, so the code alone must
    // not trigger the change.
    sql("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO) VALUES ('DEMO', 'Demétrio Moura', 'A')");
    QString error;
    ASSERT_TRUE(schema::upgradeDemoOperator(m_db, dialect(), &error)) << error.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM OPERADOR WHERE CDOPERADOR = 'DEMO'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM OPERADOR"), 1);
}

INSTANTIATE_TEST_SUITE_P(Db, DemoOperatorTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

} // namespace
