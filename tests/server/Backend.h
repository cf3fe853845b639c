#pragma once
// Runs a server test once per database engine; PostgreSQL cases skip without a cluster.
#include "PgCluster.h"
#include "ServerProcess.h"
#include "schema/Schema.h"
#include "store/Connection.h"
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <memory>

// Readable QString values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace qpx::test {

enum class Backend { SQLite, PostgreSQL };

inline std::string backendName(const ::testing::TestParamInfo<Backend> &info)
{
    return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

// A fresh, empty database of the test's engine, with one open connection to it. Fixtures fill
// it in prepare(), which runs only when the database could be opened.
class BackendTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() final
    {
        openDatabase();
        if (!IsSkipped() && !HasFatalFailure())
            prepare();
    }
    // What the fixture puts in before each test; a fatal failure ends it.
    virtual void prepare() {}
    void TearDown() override
    {
        m_db.close();
        m_db = QSqlDatabase();
        if (!m_connName.isEmpty())
            QSqlDatabase::removeDatabase(m_connName);
    }

    store::Dialect dialect() const
    {
        return GetParam() == Backend::PostgreSQL ? store::Dialect::PostgreSQL : store::Dialect::SQLite;
    }
    // The application schema, migrated on the test's own connection.
    void migrateSchema()
    {
        QString error;
        ASSERT_TRUE(schema::migrate(m_db, dialect(), &error)) << error.toStdString();
    }
    // The application schema, made by `qpx-server init` as an installation gets it.
    void initSchemaWithServer()
    {
        QString error;
        ASSERT_TRUE(ServerProcess::init(m_dsnText, {}, &error)) << error.toStdString();
    }

    // Runs one statement on the test's own connection; fails the test with the driver's text.
    void sql(const QString &text, const QVariantList &binds = {})
    {
        QSqlQuery q(m_db);
        ASSERT_TRUE(q.prepare(text)) << q.lastError().text().toStdString() << " | " << text.toStdString();
        for (const QVariant &v : binds)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << " | " << text.toStdString();
    }
    QVariant value(const QString &text, const QVariantList &binds = {})
    {
        QSqlQuery q(m_db);
        q.prepare(text);
        for (const QVariant &v : binds)
            q.addBindValue(v);
        if (!q.exec() || !q.next())
            return {};
        return q.value(0);
    }

    QString m_dsnText;
    store::Dsn m_dsn;
    QSqlDatabase m_db;

private:
    void openDatabase()
    {
        if (GetParam() == Backend::SQLite) {
            m_sqlite = std::make_unique<TempSqlite>();
            m_dsnText = m_sqlite->dsn();
        } else {
            PgCluster &pg = PgCluster::shared();
            if (!pg.available())
                GTEST_SKIP() << "no PostgreSQL cluster: " << pg.whyUnavailable().toStdString();
            QString error;
            m_dsnText = pg.createDatabase(&error);
            ASSERT_FALSE(m_dsnText.isEmpty()) << error.toStdString();
        }
        QString error;
        ASSERT_TRUE(store::Dsn::parse(m_dsnText, &m_dsn, &error)) << error.toStdString();
        m_connName = QStringLiteral("test-%1").arg(quintptr(this));
        m_db = store::openConnection(m_dsn, m_connName, &error);
        ASSERT_TRUE(m_db.isOpen()) << error.toStdString();
    }

    std::unique_ptr<TempSqlite> m_sqlite;
    QString m_connName;
};

#define QPX_BACKENDS(Suite)                                                                                            \
    INSTANTIATE_TEST_SUITE_P(Db, Suite, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName)

} // namespace qpx::test
