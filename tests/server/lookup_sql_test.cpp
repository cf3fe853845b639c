// Every lookup text of the asset screen runs on both engines' schema (the screen opens them
// on its read-only connection, on SQLite or PostgreSQL alike).
#include "Backend.h"
#include <QFile>
#include <QRegularExpression>

using namespace qpx;
using namespace qpx::test;

namespace {

class LookupSqlTest : public BackendTest {
protected:
    void prepare() override { ASSERT_NO_FATAL_FAILURE(migrateSchema()); }
};

TEST_P(LookupSqlTest, EveryLookupOfTheAssetScreenRuns)
{
    QFile f(QStringLiteral(QPX_FIXTURES_DIR "/../../qpx00200/validation/sql/lookups.sql"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QMap<QString, QString> texts;
    QString current;
    for (const QString &line : QString::fromUtf8(f.readAll()).split('\n')) {
        if (line.startsWith("-- @"))
            current = line.mid(4).trimmed();
        else if (!current.isEmpty() && !line.startsWith("--"))
            texts[current] += line + '\n';
    }
    EXPECT_GE(texts.size(), 28);
    sql("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Alfa')");
    static const QRegularExpression param(":P_[A-Z_]+");
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        QString text = it.value();
        const int binds = int(text.count(param));
        text.replace(param, "?");
        QSqlQuery q(m_db);
        ASSERT_TRUE(q.prepare(text)) << it.key().toStdString() << ": " << q.lastError().text().toStdString();
        for (int i = 0; i < binds; ++i)
            q.addBindValue(QStringLiteral("01"));
        EXPECT_TRUE(q.exec()) << it.key().toStdString() << ": " << q.lastError().text().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Db, LookupSqlTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

} // namespace
