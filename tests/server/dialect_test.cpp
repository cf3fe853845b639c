// The schema's single source: its type tokens become each engine's column types, and the
// migrated tables hold values of those types.
#include "Backend.h"
#include "store/Dialect.h"

using namespace qpx;
using namespace qpx::test;

namespace {

// Checks the schema's type tokens at two levels: first the text translateSchema gives for each
// engine, then the column types a migrated database reports from its own catalogue. The
// parameterised test runs once for SQLite and once for PostgreSQL, and its prepare() migrates the
// tables that the catalogue queries look up.
TEST(SqlDialect, TypeTokensBecomeEachEnginesColumnTypes)
{
    // VARCHAR(10) has no braces and {MONEY} is a token no engine knows; both must come through
    // unchanged.
    const QString text = "CREATE TABLE T (D {DATETIME} NOT NULL, V {FLOAT}, F {BLOB}, N VARCHAR(10), X {MONEY});";
    EXPECT_EQ(store::SqlDialect::of(store::Dialect::SQLite).translateSchema(text),
              "CREATE TABLE T (D TEXT NOT NULL, V REAL, F BLOB, N VARCHAR(10), X {MONEY});");
    EXPECT_EQ(store::SqlDialect::of(store::Dialect::PostgreSQL).translateSchema(text),
              "CREATE TABLE T (D TIMESTAMP NOT NULL, V DOUBLE PRECISION, F BYTEA, N VARCHAR(10), X {MONEY});");
}

class MigratedTypesTest : public BackendTest {
protected:
    void prepare() override { ASSERT_NO_FATAL_FAILURE(migrateSchema()); }
};

TEST_P(MigratedTypesTest, TheSingleSourceGivesEachEngineItsTypes)
{
    const bool pg = dialect() == store::Dialect::PostgreSQL;
    if (pg) {
        const auto type = [&](const char *table, const char *column) {
            // PostgreSQL folds unquoted names to lower case, hence upper() on both names;
            // current_schema() keeps out tables of the same name elsewhere.
            return value("SELECT data_type FROM information_schema.columns WHERE table_schema = current_schema()"
                         " AND upper(table_name) = ? AND upper(column_name) = ?",
                         {table, column})
                .toString();
        };
        EXPECT_EQ(type("BEMATIVO", "DTAQUIBEMATIVO"), "timestamp without time zone");
        EXPECT_EQ(type("BEMATIVO", "VRAQUIBEMATIVO"), "double precision");
        EXPECT_EQ(type("FOTOBEM", "FGFOTOBEM"), "bytea");
    } else {
        const auto type = [&](const char *table, const char *column) {
            // SQLite reports the type word as declared, so this compares the translated text
            // itself.
            return value(QStringLiteral("SELECT type FROM pragma_table_info('%1') WHERE upper(name) = ?").arg(table),
                         {column})
                .toString();
        };
        EXPECT_EQ(type("BEMATIVO", "DTAQUIBEMATIVO"), "TEXT");
        EXPECT_EQ(type("BEMATIVO", "VRAQUIBEMATIVO"), "REAL");
        EXPECT_EQ(type("FOTOBEM", "FGFOTOBEM"), "BLOB");
    }
}

INSTANTIATE_TEST_SUITE_P(Db, MigratedTypesTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

} // namespace
