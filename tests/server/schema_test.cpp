// The schema's migrations and the demo data, on both database engines.
#include "Backend.h"
#include "schema/Schema.h"
#include <QSqlRecord>
#include <cmath>

namespace qpx::test {
namespace {

// Check digits computed here on their own, so a fault in the generator cannot hide.
bool validCpf(const QString &n)
{
    // The length is tested first, so n[0] is not read on an empty string. Eleven equal digits need
    // their own refusal because the arithmetic accepts them: for all ones the first sum is 54, and
    // 540 % 11 gives the check digit 1 again.
    if (n.size() != 11 || n == QString(11, n[0]))
        return false;
    // k is the position of the check digit being tested. The digits before it are weighted from k
    // + 1 down to 2, so the second round also takes in the first check digit, already found right.
    for (int k = 9; k <= 10; ++k) {
        int sum = 0;
        for (int i = 0; i < k; ++i)
            sum += n[i].digitValue() * (k + 1 - i);
        // The remainder runs from 0 to 10, and the last % 10 turns 10 into 0. A sum of 45 gives
        // 450 % 11 = 10, so the digit is 0.
        const int d = (sum * 10) % 11 % 10;
        if (d != n[k].digitValue())
            return false;
    }
    return true;
}

bool validCnpj(const QString &n)
{
    // Must stay ahead of the loops, which index fixed positions up to 13.
    if (n.size() != 14)
        return false;
    // The weights fall to 2 and start again at 9. The second table is one longer because its sum
    // includes the first check digit.
    static const int w1[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static const int w2[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    int s1 = 0, s2 = 0;
    for (int i = 0; i < 12; ++i)
        s1 += n[i].digitValue() * w1[i];
    // A remainder of 0 or 1 gives the digit 0; otherwise it is 11 less the remainder. A sum of 102
    // leaves 3 and gives 8, while a sum of 100 leaves 1 and gives 0.
    const int d1 = s1 % 11 < 2 ? 0 : 11 - s1 % 11;
    // The thirteenth term takes the computed d1 and not the digit in the number, so both expected
    // digits follow from the first twelve alone.
    for (int i = 0; i < 13; ++i)
        s2 += (i < 12 ? n[i].digitValue() : d1) * w2[i];
    const int d2 = s2 % 11 < 2 ? 0 : 11 - s2 % 11;
    return n[12].digitValue() == d1 && n[13].digitValue() == d2;
}

class SchemaTest : public BackendTest {
protected:
    int count(const QString &sql, const QVariantList &binds = {}) { return value(sql, binds).toInt(); }
    // Rows that break a foreign key. PostgreSQL enforces them on every write; SQLite is asked.
    QStringList foreignKeyViolations()
    {
        QStringList out;
        if (GetParam() != Backend::SQLite)
            return out;
        QSqlQuery q(m_db);
        EXPECT_TRUE(q.exec("PRAGMA foreign_key_check"));
        while (q.next())
            out << q.value(0).toString() + "→" + q.value(2).toString();
        return out;
    }
};

TEST_P(SchemaTest, MigratesAFreshDatabaseOnceAndThenDoesNothing)
{
    QString error;
    // Asked before any migration has run: an empty database counts as version 0.
    EXPECT_EQ(schema::currentVersion(m_db, dialect(), &error), 0) << error.toStdString();
    migrateSchema();
    EXPECT_EQ(schema::currentVersion(m_db, dialect(), &error), schema::latestVersion());
    EXPECT_GE(schema::latestVersion(), 1);
    // The migrations build tables and leave these without rows; data comes from fillDemo() or
    // fillAssets().
    for (const char *table : {"BEMATIVO", "EMPRESA", "PARAMEMPRESA", "RATEIOBEM", "PARCELACIAP", "OPCAOFILTRO",
                              "NUMERACAO", "OPERDEPRECBEM", "FOTOBEM", "SUSPBEMATIVO", "ITEMNFENTRADA"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)), 0) << table;

    // The number of applied migrations is remembered and compared with itself later, so adding a
    // migration does not break this test.
    const int applied = count("SELECT COUNT(*) FROM SCHEMA_VERSION");
    EXPECT_GE(applied, 1);
    migrateSchema(); // second run: nothing to apply, nothing duplicated
    EXPECT_EQ(count("SELECT COUNT(*) FROM SCHEMA_VERSION"), applied);
    EXPECT_EQ(schema::currentVersion(m_db, dialect(), &error), schema::latestVersion());
}

TEST_P(SchemaTest, RefusesADatabaseNewerThanItself)
{
    migrateSchema();
    // One version above the latest known stands for a database already migrated by a newer
    // program. migrate() must refuse it and say why.
    sql("INSERT INTO SCHEMA_VERSION (NRVERSAO, NMMIGRACAO, DTAPLICACAO) VALUES (?, 'futura', '2030-01-01T00:00:00')",
        {schema::latestVersion() + 1});
    QString error;
    EXPECT_FALSE(schema::migrate(m_db, dialect(), &error));
    EXPECT_TRUE(error.contains("mais nova")) << error.toStdString();
}

TEST_P(SchemaTest, DemoDataKeepTheRulesOfTheRegister)
{
    migrateSchema();
    QString error;
    ASSERT_TRUE(schema::fillDemo(m_db, dialect(), &error)) << error.toStdString();
    EXPECT_TRUE(foreignKeyViolations().isEmpty()) << foreignKeyViolations().join(", ").toStdString();

    EXPECT_EQ(count("SELECT COUNT(*) FROM BEMATIVO WHERE CDEMPRESA = '01'"), 260);
    EXPECT_EQ(count("SELECT COUNT(*) FROM BEMATIVO WHERE CDEMPRESA = '02'"), 90);
    EXPECT_EQ(value("SELECT NMOPERADOR FROM OPERADOR WHERE CDOPERADOR = '000000000099'").toString(),
              QString::fromUtf8("Operador de Demonstração"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM OPERADOR WHERE HASHSENHA IS NOT NULL"), 0);

    // Suppliers: both person types, some inactive, every registration number valid.
    QSqlQuery q(m_db);
    ASSERT_TRUE(q.exec("SELECT NRINSJURFORN, IDTPIJURFORN, IDSITUCADA FROM FORNECEDOR"));
    QSet<QString> kinds;
    while (q.next()) {
        const QString number = q.value(0).toString(), type = q.value(1).toString();
        kinds << type + q.value(2).toString();
        EXPECT_TRUE(type == "F" ? validCpf(number) : validCnpj(number)) << number.toStdString();
    }
    EXPECT_TRUE(kinds.contains("FA") && kinds.contains("JA") && kinds.contains("JI")) << kinds.size();

    // Every apportionment adds up to 100 % (two decimals), every credit to its installments.
    ASSERT_TRUE(q.exec("SELECT CDEMPRESA, CDBEMATIVO, SUM(VRRATEBEM) FROM RATEIOBEM GROUP BY CDEMPRESA, CDBEMATIVO"));
    int apportioned = 0;
    while (q.next()) {
        ++apportioned;
        EXPECT_NEAR(q.value(2).toDouble(), 100.0, 0.005) << q.value(1).toString().toStdString();
    }
    EXPECT_GT(apportioned, 20);
    ASSERT_TRUE(
        q.exec("SELECT I.CDBEMATIVO, I.CDIMPOSTO, I.VRIMPOSTPAGOBEM, SUM(P.VRPARCELACIAP), COUNT(*)"
               " FROM IMPOSTOBEM I JOIN PARCELACIAP P ON P.CDEMPRESA = I.CDEMPRESA AND P.CDBEMATIVO = I.CDBEMATIVO"
               " AND P.CDIMPOSTO = I.CDIMPOSTO GROUP BY I.CDEMPRESA, I.CDBEMATIVO, I.CDIMPOSTO, I.VRIMPOSTPAGOBEM"));
    int credits = 0;
    while (q.next()) {
        ++credits;
        EXPECT_NEAR(q.value(2).toDouble(), q.value(3).toDouble(), 0.001) << q.value(0).toString().toStdString();
        if (q.value(1).toString() == "01") {
            EXPECT_EQ(q.value(4).toInt(), 48) << "ICMS credits are taken in 48 fractions";
        }
    }
    EXPECT_GT(credits, 10);
    EXPECT_EQ(count("SELECT COUNT(*) FROM IMPOSTOBEM I WHERE NOT EXISTS (SELECT 1 FROM PARCELACIAP P"
                    " WHERE P.CDEMPRESA = I.CDEMPRESA AND P.CDBEMATIVO = I.CDBEMATIVO AND P.CDIMPOSTO = I.CDIMPOSTO)"),
              0);

    // The kinds of assets the screens must show are there.
    EXPECT_GT(count("SELECT COUNT(*) FROM BEMATIVO WHERE DTBAIXATOTABEMA IS NOT NULL"), 5);
    EXPECT_GT(count("SELECT COUNT(*) FROM BEMATIVO WHERE IDNOVOUSABEM = 'U' AND QTMESUSOBEM > 0"), 5);
    EXPECT_GT(count("SELECT COUNT(DISTINCT CDBEMATIVO) FROM OPERDEPRECBEM WHERE CDEMPRESA = '01'"), 20);
    EXPECT_GT(count("SELECT COUNT(*) FROM BEMATIVO A JOIN BEMATIVO P ON P.CDEMPRESA = A.CDEMPRESA"
                    " AND P.CDBEMATIVO = A.CDBEMPRINCIPAL WHERE A.CDBEMPRINCIPAL <> A.CDBEMATIVO"
                    " AND P.DTBAIXATOTABEMA IS NULL"),
              2);
    EXPECT_GT(count("SELECT COUNT(*) FROM BEMATIVO B JOIN FORNECEDOR F ON F.CDFORNECED = B.CDFORNECED"
                    " WHERE F.IDSITUCADA = 'I'"),
              0);
    // A written-off asset has handed its patrimony code on in company 01 (which allows it).
    EXPECT_EQ(count("SELECT COUNT(*) FROM BEMATIVO A JOIN BEMATIVO B ON B.CDEMPRESA = A.CDEMPRESA"
                    " AND B.CDPATRIBEMATIVO = A.CDPATRIBEMATIVO AND B.CDBEMATIVO <> A.CDBEMATIVO"
                    " WHERE A.CDEMPRESA = '01' AND A.DTBAIXATOTABEMA IS NOT NULL AND B.DTBAIXATOTABEMA IS NULL"),
              1);

    // Positions: a posted asset's depreciated value is its last posting's accumulated value, and
    // it never exceeds the depreciable value.
    EXPECT_EQ(
        count(
            "SELECT COUNT(*) FROM BEMATIVO B JOIN OPERDEPRECBEM O ON O.CDEMPRESA = B.CDEMPRESA"
            " AND O.CDBEMATIVO = B.CDBEMATIVO AND O.IDLIVRO = 'C'"
            " WHERE O.DTCOMPETENCIA = (SELECT MAX(X.DTCOMPETENCIA) FROM OPERDEPRECBEM X WHERE X.CDEMPRESA = O.CDEMPRESA"
            " AND X.CDBEMATIVO = O.CDBEMATIVO AND X.IDLIVRO = 'C') AND ABS(O.VRACUMDEPREC - B.VRJADEPBEMATIVO) > 0.001"),
        0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM BEMATIVO WHERE VRJADEPBEMATIVO > VRINIDEPBEM + 0.001"
                    " OR VRJADEPBEMFISC > VRINIDEPRECFIS + 0.001"),
              0);

    // Used assets of one shift: life = the greater of half the new life and the new life less the months used.
    ASSERT_TRUE(q.exec("SELECT B.QTMESDEPBEM, G.QTMESDEPREGRBEM, B.QTMESUSOBEM FROM BEMATIVO B"
                       " JOIN GRUPOBEM G ON G.CDEMPRESA = B.CDEMPRESA AND G.CDGRUPOBEM = B.CDGRUPOBEM"
                       " JOIN REGIMEBEM R ON R.CDEMPRESA = B.CDEMPRESA AND R.CDREGIMEBEM = B.CDREGIMEBEM"
                       " WHERE B.IDNOVOUSABEM = 'U' AND B.CDTIPODEPREC = '000001' AND R.IDDEPREGBEM = 'S'"));
    int usedChecked = 0;
    while (q.next()) {
        ++usedChecked;
        const double base = q.value(1).toDouble(), months = q.value(2).toDouble();
        EXPECT_NEAR(q.value(0).toDouble(), std::max(base / 2, base - months), 0.05);
    }
    EXPECT_GT(usedChecked, 0);

    // The asset counter stands at the last asset number.
    EXPECT_EQ(value("SELECT NRULTIMO FROM NUMERACAO WHERE CDEMPRESA = '01' AND IDNUMERACAO = 'BEMATIVO'").toInt(),
              value("SELECT MAX(CDBEMATIVO) FROM BEMATIVO WHERE CDEMPRESA = '01'").toString().toInt());

    // A second run changes nothing.
    ASSERT_TRUE(schema::fillDemo(m_db, dialect(), &error)) << error.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM BEMATIVO"), 350);
}

TEST_P(SchemaTest, DemoRefusesADatabaseWithOtherCompanies)
{
    migrateSchema();
    // One company that is not part of the demo is enough for fillDemo() to refuse, and it must do
    // so before writing any asset.
    sql("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('07', 'Empresa Real')");
    QString error;
    EXPECT_FALSE(schema::fillDemo(m_db, dialect(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM BEMATIVO"), 0);
}

TEST_P(SchemaTest, GeneratedAssetsFillEveryColumnAndContinueTheNumbering)
{
    migrateSchema();
    QString error;
    ASSERT_TRUE(schema::fillAssets(m_db, dialect(), "03", 700, &error)) << error.toStdString();
    ASSERT_TRUE(schema::fillAssets(m_db, dialect(), "03", 301, &error)) << error.toStdString();
    EXPECT_TRUE(foreignKeyViolations().isEmpty()) << foreignKeyViolations().join(", ").toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM BEMATIVO WHERE CDEMPRESA = '03'"), 1001);
    EXPECT_EQ(value("SELECT MAX(CDBEMATIVO) FROM BEMATIVO WHERE CDEMPRESA = '03'").toString(), QString("0000001001"));
    EXPECT_EQ(count("SELECT COUNT(DISTINCT CDPATRIBEMATIVO) FROM BEMATIVO WHERE CDEMPRESA = '03'"), 1001);
    EXPECT_EQ(value("SELECT NRULTIMO FROM NUMERACAO WHERE CDEMPRESA = '03' AND IDNUMERACAO = 'BEMATIVO'").toInt(),
              1001);

    // Every column holds a value in some asset: nothing is left out of the generator.
    QSqlQuery q(m_db);
    ASSERT_TRUE(q.exec("SELECT * FROM BEMATIVO WHERE 1 = 0"));
    const QSqlRecord rec = q.record();
    ASSERT_EQ(rec.count(), 72);
    for (int i = 0; i < rec.count(); ++i)
        EXPECT_GT(count(QStringLiteral("SELECT COUNT(%1) FROM BEMATIVO WHERE CDEMPRESA = '03'").arg(rec.fieldName(i))),
                  0)
            << rec.fieldName(i).toStdString();
    // Columns every asset has.
    EXPECT_EQ(count("SELECT COUNT(*) FROM BEMATIVO WHERE CDGRUPOBEM IS NULL OR CDFILIAL IS NULL OR CDCENTCUST IS NULL"
                    " OR DTAQUIBEMATIVO IS NULL OR VRAQUIBEMATIVO IS NULL OR QTMESDEPBEM IS NULL"),
              0);
    EXPECT_EQ(
        count(
            "SELECT COUNT(*) FROM BEMATIVO B JOIN NFENTRADA N ON N.CDEMPRESA = B.CDEMPRESA AND N.NRLANCTONF = B.NRLANCTONF"
            " WHERE N.CDFORNECED <> B.CDFORNECED OR N.CDFILIRECE <> B.CDFILIALNF"),
        0);
    EXPECT_FALSE(schema::fillAssets(m_db, dialect(), "3", 10, &error));
}

QPX_BACKENDS(SchemaTest);

// PostgreSQL counts the rows each table's sequential scans read: a fill whose foreign-key
// checks were planned on the nearly empty tables of its start reads them whole for every row
// it writes, and its reads grow with the square of the fill.
class AssetFillTest : public SchemaTest {
protected:
    qint64 rowsReadWhole()
    {
        value("SELECT pg_stat_force_next_flush()");
        return value("SELECT COALESCE(SUM(seq_tup_read), 0) FROM pg_stat_user_tables"
                     " WHERE upper(relname) IN ('NFENTRADA', 'ITEMNFENTRADA', 'IMPITEMNFENTRADA', 'BEMATIVO')")
            .toLongLong();
    }
};

TEST_P(AssetFillTest, ChecksEachReferenceByItsKeyOnAnEmptyDatabase)
{
    migrateSchema();
    const qint64 before = rowsReadWhole();
    constexpr int Assets = 4000;
    QString error;
    ASSERT_TRUE(schema::fillAssets(m_db, dialect(), "03", Assets, &error)) << error.toStdString();
    ASSERT_EQ(count("SELECT COUNT(*) FROM BEMATIVO WHERE CDEMPRESA = '03'"), Assets);
    const qint64 read = rowsReadWhole() - before;
    // About a hundred rows an asset while the tables are small enough to scan; without the
    // refreshes some four thousand, and more the larger the fill.
    EXPECT_LT(read, 250 * Assets) << read << " rows read by sequential scans for " << Assets << " assets";
}

INSTANTIATE_TEST_SUITE_P(Db, AssetFillTest, ::testing::Values(Backend::PostgreSQL), backendName);

} // namespace
} // namespace qpx::test
