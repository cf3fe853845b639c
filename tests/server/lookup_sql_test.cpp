// Every text of the server's query catalogue (the screens' lookups, run by name) runs on both
// engines' schema.
#include "Backend.h"
#include "methods/QueryCatalog.h"
#include <QRegularExpression>

using namespace qpx;
using namespace qpx::test;

namespace {

// The schema is migrated for each engine before the test body, so the catalogue's texts find their
// tables.
class LookupSqlTest : public BackendTest {
protected:
    void prepare() override { ASSERT_NO_FATAL_FAILURE(migrateSchema()); }
};

TEST_P(LookupSqlTest, EveryCatalogueQueryRuns)
{
    const methods::QueryCatalog &catalog = methods::QueryCatalog::instance();
    const QStringList names = catalog.names();
    // Looked up by name first, since the loop below would pass over a lookup that is absent from
    // the catalogue.
    for (const char *lookup : {"qpx00200/qryVd_GrupoBem", "qpx00200/qryCodPatrimonio", "qpx00200/qryVdDeletaBem"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(lookup), Qt::CaseInsensitive)) << lookup;
    sql("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Alfa')");
    static const QRegularExpression param(":P_[A-Za-z_]+");
    for (const QString &name : names) {
        QString text = catalog.find(name)->sql;
        // Counted before the replacement removes the names. A parameter used twice counts twice,
        // because every "?" needs a value of its own.
        const int binds = int(text.count(param));
        text.replace(param, "?");
        QSqlQuery q(m_db);
        // A text that does not prepare ends the test, while one that fails to run is reported and
        // the loop goes on.
        ASSERT_TRUE(q.prepare(text)) << name.toStdString() << ": " << q.lastError().text().toStdString();
        for (int i = 0; i < binds; ++i)
            q.addBindValue(QStringLiteral("01"));
        EXPECT_TRUE(q.exec()) << name.toStdString() << ": " << q.lastError().text().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Db, LookupSqlTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

} // namespace
