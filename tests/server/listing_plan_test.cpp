// A whole company's list costs what the company holds, not what its neighbours hold: beside a
// large company, the list of a company with one asset reads no growing table whole, and on
// PostgreSQL starts no parallel workers (their start costs more than a small answer), which the
// large company's list keeps. The
// statement GetBem sends is explained as it ran: with the settings in force when it was sent
// and, on PostgreSQL, as the generic plan that the server keeps for every company. Plans, not
// times.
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
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlField>

using namespace qpx;
using namespace qpx::test;

namespace {

// The tables of the list that grow with the companies' assets and invoices.
const QSet<QString> &growingTables()
{
    static const QSet<QString> tables{"BEMATIVO", "NFENTRADA"};
    return tables;
}

struct Sent {
    QString sql;
    store::Binds binds;
    QStringList settings;
};

class ListingPlanTest : public DispatchedTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(migrateSchema());
        QString error;
        ASSERT_TRUE(schema::fillAssets(m_db, dialect(), "03", 3000, &error)) << error.toStdString();
        ASSERT_TRUE(schema::fillAssets(m_db, dialect(), "04", 1, &error)) << error.toStdString();
        rpc::registerAllMethods(m_registry);
        startDispatcher();
        openSession("000000000099", "Demo");
    }
    void TearDown() override
    {
        store::setStatementTrace({});
        DispatchedTest::TearDown();
    }

    // The SELECTs of the whole list of company, with the settings each ran under; the call must
    // answer rows rows.
    QVector<Sent> listingOf(const QString &company, int rows)
    {
        QVector<Sent> seen;
        store::setStatementTrace([&](const QString &sql, const store::Binds &binds) {
            if (!sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) || sql.contains("SESSAO"))
                return;
            QString error;
            seen.append({sql, binds, store::planSettings(store::threadConnection(m_dsn, &error))});
        });
        QJsonArray params{QJsonObject{{"str", company}}};
        for (int i = 0; i < 11; ++i)
            params.append(QJsonObject{{"ref", i == 4 || i == 5 ? "" : "T"}});
        const QByteArray body = dispatched(Module).send("GetBem", params, m_token);
        store::setStatementTrace({});
        const QJsonObject answer = parse(body);
        EXPECT_EQ(answer["result"].toObject()["value"].toObject()["rows"].toArray().size(), rows)
            << body.left(300).toStdString();
        return seen;
    }

    // Accesses of the plan that read a growing table whole, and parallel workers: one text each.
    QStringList faultsIn(const Sent &s)
    {
        QString error;
        QSqlDatabase db = store::openConnection(m_dsn, QStringLiteral("plans-%1").arg(quintptr(this)), &error);
        EXPECT_TRUE(db.isOpen()) << error.toStdString();
        const QStringList faults = dialect() == store::Dialect::SQLite ? sqliteFaults(db, s) : pgFaults(db, s);
        const QString name = db.connectionName();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        return faults;
    }

    QStringList sqliteFaults(QSqlDatabase &db, const Sent &s)
    {
        QHash<QString, QString> tableOf; // the plan names tables by their aliases
        static const QRegularExpression from(
            QStringLiteral("\\b(?:FROM|JOIN)\\s+([A-Z_][A-Z0-9_]*)\\s+([A-Z_][A-Z0-9_]*)"));
        for (auto it = from.globalMatch(s.sql); it.hasNext();) {
            const auto m = it.next();
            tableOf.insert(m.captured(2), m.captured(1));
        }
        QSqlQuery q(db);
        EXPECT_TRUE(q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + s.sql)) << q.lastError().text().toStdString();
        for (const auto &[name, v] : s.binds)
            q.bindValue(name, v);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        QStringList faults;
        while (q.next()) {
            const QString detail = q.value(3).toString();
            const QStringList words = detail.split(' ');
            if (words.size() >= 2 && words[0] == QLatin1String("SCAN") &&
                growingTables().contains(tableOf.value(words[1], words[1])))
                faults.append(detail);
        }
        return faults;
    }

    QStringList pgFaults(QSqlDatabase &db, const Sent &s)
    {
        // EXPLAIN takes no parameters: the statement is prepared by name and explained on the
        // values, as the driver writes them.
        QString sql = s.sql;
        QStringList values;
        for (int i = 0; i < s.binds.size(); ++i) {
            sql.replace(QRegularExpression(QRegularExpression::escape(s.binds[i].first) + "\\b"),
                        QStringLiteral("$%1").arg(i + 1));
            QSqlField f(QStringLiteral("v"), QMetaType::fromType<QString>());
            f.setValue(s.binds[i].second.toString());
            values.append(db.driver()->formatValue(f));
        }
        QSqlQuery q(db);
        // The fixture's tables are far below the size that makes workers pay: costed as if
        // they were not, and planned for any company, as the server keeps the plan.
        for (const char *set :
             {"SET parallel_setup_cost = 0", "SET parallel_tuple_cost = 0", "SET min_parallel_table_scan_size = 0",
              "SET min_parallel_index_scan_size = 0", "SET plan_cache_mode = force_generic_plan"})
            EXPECT_TRUE(q.exec(QString::fromLatin1(set))) << q.lastError().text().toStdString();
        for (const QString &set : s.settings)
            EXPECT_TRUE(q.exec(set)) << q.lastError().text().toStdString();
        EXPECT_TRUE(q.exec(QStringLiteral("PREPARE listing_plan AS ") + sql)) << q.lastError().text().toStdString();
        EXPECT_TRUE(q.exec(QStringLiteral("EXPLAIN (FORMAT JSON) EXECUTE listing_plan(") + values.join(", ") + ")") &&
                    q.next())
            << q.lastError().text().toStdString();
        const QJsonDocument plan = QJsonDocument::fromJson(q.value(0).toString().toUtf8());
        QStringList faults;
        walkPg(plan.array().at(0).toObject()["Plan"].toObject(), &faults);
        return faults;
    }
    static void walkPg(const QJsonObject &node, QStringList *faults)
    {
        const QString type = node["Node Type"].toString();
        const QString table = node["Relation Name"].toString().toUpper();
        if (type.startsWith(QLatin1String("Gather")) ||
            (type.endsWith(QLatin1String("Seq Scan")) && growingTables().contains(table)))
            faults->append(type + (table.isEmpty() ? QString() : " on " + table));
        for (const QJsonValue &child : node["Plans"].toArray())
            walkPg(child.toObject(), faults);
    }
};

TEST_P(ListingPlanTest, ASmallCompanysListReadsOnlyItsOwnRows)
{
    const QVector<Sent> sent = listingOf("04", 1);
    ASSERT_FALSE(sent.isEmpty()) << "no statement seen";
    for (const Sent &s : sent) {
        const QStringList faults = faultsIn(s);
        EXPECT_TRUE(faults.isEmpty()) << "the list of one asset reads beyond its company:\n  "
                                      << faults.join("\n  ").toStdString()
                                      << "\n  in: " << s.sql.simplified().right(300).toStdString();
    }
}

// The other side: a large company's list is worth the parallel workers' start, and keeps them.
TEST_P(ListingPlanTest, ALargeCompanysListKeepsItsParallelWorkers)
{
    if (dialect() == store::Dialect::SQLite)
        GTEST_SKIP() << "SQLite has no parallel workers";
    const QVector<Sent> sent = listingOf("03", 3000);
    bool parallel = false;
    for (const Sent &s : sent)
        if (s.sql.contains(QLatin1String("ORDER BY B.CDPATRIBEMATIVO"))) // the asset rows
            parallel = parallel || faultsIn(s).join(' ').contains(QLatin1String("Gather"));
    EXPECT_TRUE(parallel) << "the list of 3,000 assets is read without workers";
}

QPX_BACKENDS(ListingPlanTest);

} // namespace
