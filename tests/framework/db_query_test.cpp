/*
 * Runs queries through the framework against real databases: a new SQLite file for each fixture
 * test, and a PostgreSQL database when a cluster is available. Test data is written through a
 * separate Qt connection, since the framework's own refuses writes. A query takes its SQL first,
 * which defines the parameters, then their values, and is then opened and read. It is closed
 * before being opened again with other values or to see whether cached rows are still used.
 */
#include "qvl/core/Abort.h"
#include "qvl/core/Quorvel.h"
#include "qvl/db/ADOIBQuery.h"
#include "qvl/services/Tabvalid.h"
#include "support/PgCluster.h"
#include "support/ScriptedInteraction.h"
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace qvl;

namespace {

// A throwaway SQLite file written through its own connection; the framework reads it
// through Quorvel's read-only one.
class QueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath("consulta.db");
        {
            // The local handle ends with this block, but the connection stays open under its name
            // for exec and countEmpresas. A handle still alive would get in the way of
            // removeDatabase in TearDown.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", kWriter);
            db.setDatabaseName(m_path);
            ASSERT_TRUE(db.open());
        }
        exec("CREATE TABLE EMPRESA (CDEMPRESA VARCHAR(2) PRIMARY KEY, NMEMPRESA VARCHAR(40), "
             "VRCAPITAL NUMERIC(15,2), DTFUNDACAO DATE)");
        // Dates are stored as ISO text with a time part, and a date parameter finds its row only
        // when bound in the same form. Row 02 supplies the nulls.
        exec("INSERT INTO EMPRESA VALUES ('01','Matriz',1500.5,'2001-02-03T00:00:00'),('02','Filial',NULL,NULL)");
        exec("CREATE TABLE CONTCTBL (CDCONTCTBL VARCHAR(20) PRIMARY KEY)");
        exec("INSERT INTO CONTCTBL VALUES ('1101001'),('1101002')");
        exec("CREATE TABLE PARAMPICT (IDTPPICT INTEGER PRIMARY KEY, NMTPPICT VARCHAR(40), DSPICT VARCHAR(30))");
        exec("INSERT INTO PARAMPICT VALUES (2,'Plano de contas','9.9.99.999')");
        // Comes last because opening a file that does not exist is an error; the writer has
        // created it by now.
        Quorvel::OpenDatabase("sqlite:" + m_path);
    }
    void TearDown() override
    {
        Quorvel::CloseDatabase();
        QSqlDatabase::removeDatabase(kWriter);
    }
    void exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(kWriter));
        // A failed assertion here leaves just this helper, so the calling test carries on.
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    int countEmpresas()
    {
        // Counts through the writer, so the result does not depend on the connection under test.
        QSqlQuery q(QSqlDatabase::database(kWriter));
        q.exec("SELECT COUNT(*) FROM EMPRESA");
        q.next();
        return q.value(0).toInt();
    }

    static constexpr const char *kWriter = "test_writer";
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace

TEST_F(QueryTest, BindsNamedParametersAndTypesTheColumns)
{
    TADOIBQuery qry;
    // The parameter occurs twice but is listed and set once. The value T makes the second
    // condition true for every row, which turns the filter off.
    qry.SQL = "SELECT CDEMPRESA, NMEMPRESA, VRCAPITAL, DTFUNDACAO FROM EMPRESA "
              "WHERE CDEMPRESA = :P_CDEMPRESA OR :P_CDEMPRESA = 'T' ORDER BY CDEMPRESA";
    EXPECT_EQ(qry.ParamNames(), QStringList({"P_CDEMPRESA"}));
    qry.ParamByName("p_cdempresa").SetAsString("01");
    qry.Open();
    ASSERT_EQ(qry.RecordCount(), 1);
    EXPECT_EQ(qry.FieldByName("nmempresa")->AsString(), "Matriz");
    EXPECT_EQ(qry.FieldByName("VRCAPITAL")->DataType(), FieldType::Float);
    EXPECT_DOUBLE_EQ(qry.FieldByName("VRCAPITAL")->AsFloat(), 1500.5);
    // The column arrives as DateTime although the file holds it as text.
    EXPECT_EQ(qry.FieldByName("DTFUNDACAO")->DataType(), FieldType::DateTime);
    EXPECT_EQ(qry.FieldByName("DTFUNDACAO")->AsDateTime().date(), QDate(2001, 2, 3));

    qry.Close();
    qry.ParamByName("P_CDEMPRESA").SetAsString("T");
    qry.Open();
    QStringList codes;
    for (; !qry.EOF_(); qry.Next())
        codes << qry.FieldByName("CDEMPRESA")->AsString();
    EXPECT_EQ(codes, QStringList({"01", "02"}));
    qry.Last();
    EXPECT_TRUE(qry.FieldByName("DTFUNDACAO")->IsNull());

    // A value is data, never SQL.
    qry.Close();
    // Bound as a value, the whole string is compared with the codes and matches none. Pasted into
    // the SQL, it would have closed the quote and made the condition true for each row.
    qry.ParamByName("P_CDEMPRESA").SetAsString("01' OR '1'='1");
    qry.Open();
    EXPECT_TRUE(qry.IsEmpty());

    // Dates bind in the form the database keeps them; a parameter of the old text is gone.
    qry.Close();
    // Assigning new SQL rebuilds the parameter list, so its values have to be set afterwards.
    qry.SQL = "SELECT CDEMPRESA FROM EMPRESA WHERE DTFUNDACAO = :P_DATA";
    qry.ParamByName("P_DATA").SetAsDateTime(QDateTime(QDate(2001, 2, 3), QTime(0, 0)));
    qry.Open();
    EXPECT_EQ(qry.RecordCount(), 1);
    EXPECT_THROW(qry.ParamByName("P_CDEMPRESA"), EDatabaseError);
}

TEST_F(QueryTest, ParameterScanLeavesQuotesCommentsAndCastsAlone)
{
    TADOIBQuery qry;
    // Each colon but the last is a trap: inside quotes, in a cast, in a line comment and in a
    // block comment. The newline matters, as it ends the line comment and lets the scan reach the
    // real parameter. The query is never opened, so the names come from the text alone.
    qry.SQL = "SELECT ':NAO' AS A, 1::integer AS B -- :TAMBEM_NAO\n"
              "FROM EMPRESA /* :NEM_ESTE */ WHERE CDEMPRESA = :P_CDEMPRESA";
    EXPECT_EQ(qry.ParamNames(), QStringList({"P_CDEMPRESA"}));
    EXPECT_THROW(qry.ParamByName("NAO"), EDatabaseError);
    EXPECT_THROW(qry.ParamByName("P_CDFILIAL"), EDatabaseError);
}

TEST_F(QueryTest, UsesTheTextOfTheEngineInUse)
{
    TADOIBQuery qry;
    // There is no SQLite text here, so the general one runs; the texts for other engines are
    // ignored. Further down, a SQLite text takes precedence over the general one.
    qry.SQL = "SELECT NMEMPRESA FROM EMPRESA WHERE CDEMPRESA = :P_CDEMPRESA";
    qry.SQL_IB = "SELECT NMEMPRESA FROM EMPRESA, PARAM(:P_CDEMPRESA) X"; // never run here
    qry.SQL_PG = "SELECT 'pg' AS NMEMPRESA";
    qry.ParamByName("P_CDEMPRESA").SetAsString("02");
    qry.Open();
    EXPECT_EQ(qry.FieldByName("NMEMPRESA")->AsString(), "Filial");

    TADOIBQuery own;
    own.SQL = "SELECT 'geral' AS T";
    own.SQL_SQLITE = "SELECT 'sqlite' AS T";
    own.Open();
    EXPECT_EQ(own.FieldByName("T")->AsString(), "sqlite");
}

TEST_F(QueryTest, TheConnectionIsReadOnly)
{
    TADOIBQuery qry;
    qry.SQL = "UPDATE EMPRESA SET NMEMPRESA = 'x'";
    EXPECT_THROW(qry.Open(), EDatabaseError);
    qry.SQL = "DELETE FROM EMPRESA";
    EXPECT_THROW(qry.Open(), EDatabaseError);
    EXPECT_EQ(countEmpresas(), 2);
    // A refused statement leaves the query closed, which is also why new SQL could be assigned
    // between the two attempts.
    EXPECT_FALSE(qry.Active());
}

TEST_F(QueryTest, PersistentFieldsFixTheColumnsAndAMissingOneIsRefused)
{
    TADOIBQuery qry;
    // The fields follow the order in which they were added, not that of the SELECT, and VRCAPITAL
    // gets none.
    qry.AddField("NMEMPRESA", FieldType::String, 40);
    qry.AddField("CDEMPRESA", FieldType::String, 2);
    qry.SQL = "SELECT CDEMPRESA, NMEMPRESA, VRCAPITAL FROM EMPRESA ORDER BY CDEMPRESA";
    qry.Open();
    ASSERT_EQ(qry.FieldCount(), 2);
    EXPECT_EQ(qry.Fields()[0]->FieldName(), "NMEMPRESA");
    EXPECT_EQ(qry.FieldByName("CDEMPRESA")->AsString(), "01");

    TADOIBQuery missing;
    missing.AddField("NMFILIAL", FieldType::String, 40);
    missing.SQL = "SELECT CDEMPRESA FROM EMPRESA";
    EXPECT_THROW(missing.Open(), EDatabaseError);
}

TEST_F(QueryTest, CachedRowsLastUntilTheTableIsInvalidated)
{
    TADOIBQuery qry;
    qry.SQL = "SELECT CDEMPRESA FROM EMPRESA";
    // Naming the tables a query reads turns on caching and says which invalidations concern it.
    qry.CacheTables = {"EMPRESA"};
    qry.Open();
    EXPECT_EQ(qry.RecordCount(), 2);
    qry.Close();
    // Written behind the framework's back, so the reopened query still returns the two cached
    // rows.
    exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('03','Nova')");
    qry.Open();
    EXPECT_EQ(qry.RecordCount(), 2);
    qry.Close();
    Quorvel::AtualizaLocalCache({"bemativo"});
    qry.Open();
    EXPECT_EQ(qry.RecordCount(), 2);
    qry.Close();
    // Table names are matched without regard to case. Invalidating bemativo had no effect because
    // this query does not name it.
    Quorvel::AtualizaLocalCache({"empresa"});
    qry.Open();
    EXPECT_EQ(qry.RecordCount(), 3);

    TADOIBQuery uncached;
    uncached.SQL = qry.SQL;
    uncached.Open();
    EXPECT_EQ(uncached.RecordCount(), 3);

    // Rows cached from one opening of the database do not outlive it.
    qry.Close();
    // No invalidation follows this insert, so the fourth row can appear only because reopening the
    // database dropped the cache.
    exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('04','Outra')");
    Quorvel::OpenDatabase("sqlite:" + m_path);
    qry.Open();
    EXPECT_EQ(qry.RecordCount(), 4);
}

TEST_F(QueryTest, DBPictReadsThePictureSettings)
{
    // The stored picture comes back as an edit mask, with two further mask parts appended. An
    // identifier with no row gives an empty string.
    EXPECT_EQ(Quorvel::DBPict(2), "9.9.99.999;0; ");
    EXPECT_EQ(Quorvel::DBPict(0), "");
}

TEST_F(QueryTest, ValidExCountsTheRowsOfTheValidationQuery)
{
    ScriptedInteraction ui;
    TADOIBQuery qryContCtbl;
    qryContCtbl.SQL = "SELECT CDCONTCTBL FROM CONTCTBL WHERE CDCONTCTBL = :P_CDCONTCTBL ORDER BY CDCONTCTBL";
    EXPECT_EQ(Tabvalid::ValidEx(&qryContCtbl, 2, "1.1.01.001", Tabvalid::voPicture, "", true), 1);
    EXPECT_EQ(Tabvalid::ValidEx(&qryContCtbl, 2, "1.1.01.001", 0, "", true), 0);
    EXPECT_EQ(Tabvalid::ValidEx(&qryContCtbl, 2, "9", Tabvalid::voPicture, "", true), 0);
    EXPECT_TRUE(ui.messages().isEmpty());
    // Finding no row is silent while the message is empty. With a message, it is shown through the
    // installed interaction and EAbort stops the caller.
    EXPECT_THROW(Tabvalid::ValidEx(&qryContCtbl, 2, "9", Tabvalid::voPicture, "Conta não cadastrada.", true), EAbort);
    EXPECT_EQ(ui.messageTexts(), QStringList({"Conta não cadastrada."}));
    EXPECT_EQ(Tabvalid::ValidEx(&qryContCtbl, 2, "", Tabvalid::voPicture, "", true), 0);
}

// A writable connection to a test database of the throwaway cluster (key=value or URL DSN).
QSqlDatabase pgWriter(const QString &dsn, const QString &name)
{
    // The connection is registered but not opened; the caller opens it and later removes it by
    // name.
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name);
    if (dsn.startsWith("postgres")) {
        const QUrl url(dsn);
        db.setHostName(url.host());
        db.setPort(url.port(5432));
        db.setUserName(url.userName());
        db.setPassword(url.password());
        // The path of the URL starts with a slash, which is not part of the database name.
        db.setDatabaseName(url.path().mid(1));
        return db;
    }
    for (const QString &pair : dsn.split(' ', Qt::SkipEmptyParts)) {
        // The value is everything after the first equals sign, so it may contain further ones.
        // Keys not listed below are ignored.
        const QString key = pair.section('=', 0, 0), value = pair.section('=', 1);
        if (key == "host")
            db.setHostName(value);
        else if (key == "port")
            db.setPort(value.toInt());
        else if (key == "dbname")
            db.setDatabaseName(value);
        else if (key == "user")
            db.setUserName(value);
        else if (key == "password")
            db.setPassword(value);
    }
    return db;
}

TEST(QueryPostgreSQL, TheConnectionIsReadOnly)
{
    qpx::test::PgCluster &pg = qpx::test::PgCluster::shared();
    if (!pg.available())
        GTEST_SKIP() << "no PostgreSQL cluster: " << pg.whyUnavailable().toStdString();
    QString error;
    const QString dsn = pg.createDatabase(&error);
    ASSERT_FALSE(dsn.isEmpty()) << error.toStdString();
    const QString writer = "pg_writer";
    {
        // Both handles end with the block, while the named connection remains for the check after
        // the writes.
        QSqlDatabase db = pgWriter(dsn, writer);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE EMPRESA (CDEMPRESA VARCHAR(2) PRIMARY KEY, NMEMPRESA VARCHAR(40))"));
        ASSERT_TRUE(q.exec("INSERT INTO EMPRESA VALUES ('01','Matriz'),('02','Filial')"));
    }
    Quorvel::OpenDatabase(dsn);
    EXPECT_EQ(Quorvel::Dialect(), DbDialect::PostgreSQL);
    TADOIBQuery qry;
    qry.SQL = "SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA WHERE CDEMPRESA = :P_CDEMPRESA";
    qry.ParamByName("P_CDEMPRESA").SetAsString("02");
    qry.Open();
    EXPECT_EQ(qry.FieldByName("NMEMPRESA")->AsString(), "Filial");
    qry.Close();
    // The INSERT with RETURNING yields rows just as a SELECT does, so it shows that refusal does
    // not depend on a statement returning nothing.
    for (const char *write : {"UPDATE EMPRESA SET NMEMPRESA = 'x'", "DELETE FROM EMPRESA",
                              "INSERT INTO EMPRESA VALUES ('03','Nova') RETURNING CDEMPRESA"}) {
        TADOIBQuery w;
        w.SQL = write;
        EXPECT_THROW(w.Open(), EDatabaseError) << write;
    }
    Quorvel::CloseDatabase();
    {
        QSqlQuery q(QSqlDatabase::database(writer));
        // One number covers the three writes: a successful UPDATE or DELETE would give 0 and a
        // successful INSERT 3.
        ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM EMPRESA WHERE NMEMPRESA <> 'x'"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 2);
    }
    // The query above had to go out of scope first, as Qt warns when a connection is removed while
    // still in use.
    QSqlDatabase::database(writer).close();
    QSqlDatabase::removeDatabase(writer);
}

TEST(QuorvelDatabase, AMissingFileIsAClearError)
{
    QTemporaryDir dir;
    try {
        Quorvel::OpenDatabase("sqlite:" + dir.filePath("nao_existe.db"));
        FAIL() << "opened a missing database";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().startsWith("Não foi possível abrir o banco de dados")) << e.message().toStdString();
    }
    EXPECT_FALSE(Quorvel::DatabaseOpen());
    // SQLite by default creates a file that is missing, so the test also checks that the failed
    // attempt left none behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("nao_existe.db")));
}
