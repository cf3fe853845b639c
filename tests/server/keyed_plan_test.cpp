// The keyed calls cost what they answer, not what the company holds: each call of the table
// runs through the dispatcher, and every SELECT it sends is explained on the same database.
// No table that grows with the companies may be read whole, nor walked over one company by
// an index on the company alone. Checked on plans, not on times, on both engines; SQLite also
// without statistics (a database loaded since its last ANALYZE). A call that fails, or sends
// no statement, fails the test too.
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
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlField>

using namespace qpx;
using namespace qpx::test;

namespace {

// Tables whose rows grow with the companies' assets and invoices.
const QSet<QString> &growingTables()
{
    static const QSet<QString> tables{"BEMATIVO",      "NFENTRADA",     "ITEMNFENTRADA", "IMPITEMNFENTRADA",
                                      "OPERDEPRECBEM", "ESPECBEMATIVO", "CTBLBEMATIVO",  "RATEIOBEM",
                                      "IMPOSTOBEM",    "PARCELACIAP",   "SUSPBEMATIVO",  "FOTOBEM"};
    return tables;
}

// What the fixture found to call with: codes of real rows, and one asset as GetBem answers it.
struct Keys {
    QString asset, asset2, asset3, supplier, registration, group, postedAsset;
    QJsonArray fields, row, otherRow; // of assets asset and asset2
};

// One keyed call: a method of the server and its parameters.
struct KeyedCall {
    const char *name;
    const char *method;
    std::function<QJsonArray(const Keys &)> params;
};

QJsonArray strs(std::initializer_list<QString> values)
{
    QJsonArray params;
    for (const QString &v : values)
        params.append(QJsonObject{{"str", v}});
    return params;
}

QJsonArray getBemParams(const QString &company, const QString &assets)
{
    QJsonArray params = strs({company});
    params.append(QJsonObject{{"ref", assets}});
    for (int i = 0; i < 10; ++i)
        params.append(QJsonObject{{"ref", i == 3 || i == 4 ? "" : "T"}});
    return params;
}

QJsonArray setBemParams(const Keys &k, const QJsonObject &change, const QString &mode = {})
{
    const QJsonObject set{{"fields", k.fields}, {"changes", QJsonArray{change}}};
    return {QJsonObject{{"var", set}}, QJsonObject{{"str", mode}}};
}

QJsonArray withPatrimony(const Keys &k, const QJsonArray &row, const QString &code)
{
    QJsonArray changed = row;
    for (int i = 0; i < k.fields.size(); ++i)
        if (k.fields[i].toObject()["name"].toString() == QLatin1String("CDPATRIBEMATIVO"))
            changed[i] = code;
    return changed;
}

// Every call that answers one asset or one asset's details, and the checks of a save. A new
// keyed method is one row.
const QVector<KeyedCall> &keyedCalls()
{
    static const QVector<KeyedCall> calls{
        {"one asset", "GetBem", [](const Keys &k) { return getBemParams("03", k.asset); }},
        {"listed assets", "GetBem",
         [](const Keys &k) { return getBemParams("03", k.asset + "_" + k.asset2 + "_" + k.asset3); }},
        {"operations of an asset", "GetOperacaoBem",
         [](const Keys &k) {
             return strs({"01", k.postedAsset});
         }},
        {"group's PIS/COFINS", "GetGrbPis",
         [](const Keys &k) {
             return strs({"03", k.group});
         }},
        {"supplier of a registration", "GetVdFornecedor", [](const Keys &k) { return strs({k.registration}); }},
        {"invoices of a supplier", "pesqNFFilt",
         [](const Keys &k) {
             return strs({"03", k.supplier});
         }},
        {"patrimony code of a save", "SetBem",
         [](const Keys &k) {
             return setBemParams(
                 k, {{"op", "update"}, {"old", k.row}, {"new", withPatrimony(k, k.row, "NOVO-PATRIMONIO")}});
         }},
        {"checks of a deletion", "SetBem",
         [](const Keys &k) {
             return setBemParams(k, {{"op", "delete"}, {"old", k.otherRow}}, "DELETAR");
         }},
    };
    return calls;
}

struct Statement {
    QString sql;
    store::Binds binds;
};

// The columns an access constrains, upper case: SQLite's "(CDEMPRESA=? AND CDBEMATIVO>?)".
QSet<QString> sqliteConstrained(const QString &constraints)
{
    QSet<QString> columns;
    static const QRegularExpression column(QStringLiteral("([A-Za-z_][A-Za-z0-9_]*)\\s*(=|>|<|IN\\b)"));
    for (auto it = column.globalMatch(constraints); it.hasNext();)
        columns.insert(it.next().captured(1).toUpper());
    return columns;
}

// PostgreSQL's index conditions name the index column on the left: "((cdbemativo)::text = ANY ($0))".
QSet<QString> pgConstrained(const QString &cond)
{
    QSet<QString> columns;
    static const QRegularExpression column(QStringLiteral("\\(+([a-z_][a-z0-9_]*)\\)?(?:::[a-z ]+?)?\\s*(=|>|<|~~)"));
    for (auto it = column.globalMatch(cond); it.hasNext();)
        columns.insert(it.next().captured(1).toUpper());
    return columns;
}

// Only the company: one lookup walks every row of the company.
bool wholeCompany(const QSet<QString> &columns)
{
    return columns.isEmpty() || columns == QSet<QString>{QStringLiteral("CDEMPRESA")};
}

class KeyedPlanTest : public DispatchedTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(migrateSchema());
        QString error;
        // Demo companies 01 and 02 carry postings and details; 03 is the large one.
        ASSERT_TRUE(schema::fillDemo(m_db, dialect(), &error)) << error.toStdString();
        ASSERT_TRUE(schema::fillAssets(m_db, dialect(), "03", 3000, &error)) << error.toStdString();
        readKeys();
        rpc::registerAllMethods(m_registry);
        startDispatcher();
        openSession("000000000099", "Demo");
        readAssetRows();
    }
    void TearDown() override
    {
        store::setStatementTrace({});
        DispatchedTest::TearDown();
    }

    QString text(const char *sql) { return value(QString::fromLatin1(sql)).toString(); }
    void readKeys()
    {
        m_keys.asset =
            text("SELECT MIN(CDBEMATIVO) FROM BEMATIVO WHERE CDEMPRESA = '03' AND CDBEMATIVO > '0000001500'");
        m_keys.asset2 =
            text("SELECT MIN(CDBEMATIVO) FROM BEMATIVO WHERE CDEMPRESA = '03' AND CDBEMATIVO > '0000000010'");
        m_keys.asset3 = text("SELECT MAX(CDBEMATIVO) FROM BEMATIVO WHERE CDEMPRESA = '03'");
        m_keys.supplier = text("SELECT MIN(CDFORNECED) FROM NFENTRADA WHERE CDEMPRESA = '03'");
        m_keys.registration = text("SELECT MIN(NRINSJURFORN) FROM FORNECEDOR");
        m_keys.group = text("SELECT MIN(CDGRUPOBEM) FROM GRUPOBEM WHERE CDEMPRESA = '03'");
        m_keys.postedAsset = text("SELECT MIN(CDBEMATIVO) FROM OPERDEPRECBEM WHERE CDEMPRESA = '01'");
        for (const QString &k : {m_keys.asset, m_keys.asset2, m_keys.asset3, m_keys.supplier, m_keys.registration,
                                 m_keys.group, m_keys.postedAsset})
            ASSERT_FALSE(k.isEmpty()) << "the fixture lacks a row to call with";
    }
    // The rows of asset and asset2 as the screen holds them.
    void readAssetRows()
    {
        const QJsonObject answer = callServer("GetBem", getBemParams("03", m_keys.asset + "_" + m_keys.asset2));
        const QJsonObject pkt = answer["result"].toObject()["value"].toObject();
        m_keys.fields = pkt["fields"].toArray();
        const QJsonArray rows = pkt["rows"].toArray();
        ASSERT_EQ(rows.size(), 2) << QJsonDocument(answer).toJson().left(300).toStdString();
        int number = 0;
        while (number < m_keys.fields.size() && m_keys.fields[number].toObject()["name"].toString() != "CDBEMATIVO")
            ++number;
        for (const QJsonValue &row : rows)
            (row.toArray().at(number).toString() == m_keys.asset ? m_keys.row : m_keys.otherRow) = row.toArray();
        ASSERT_FALSE(m_keys.row.isEmpty() || m_keys.otherRow.isEmpty());
    }
    QJsonObject callServer(const QString &method, const QJsonArray &params)
    {
        return dispatched(Module).call(method, params, m_token);
    }

    // The SELECTs the call sends, after checking that it answered without an error.
    QVector<Statement> statementsOf(const KeyedCall &call)
    {
        QVector<Statement> seen;
        QMutex lock;
        store::setStatementTrace([&](const QString &sql, const store::Binds &binds) {
            if (sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)) {
                const QMutexLocker locked(&lock);
                seen.append({sql, binds});
            }
        });
        const QJsonObject answer = callServer(call.method, call.params(m_keys));
        store::setStatementTrace({});
        EXPECT_FALSE(answer.contains("error"))
            << call.name << ": " << QJsonDocument(answer).toJson().left(300).toStdString();
        return seen;
    }

    // Every access to a growing table in the plan of one statement that walks the table or
    // the company: "TABLE: how" per fault.
    QStringList faultsIn(QSqlDatabase &db, const Statement &s)
    {
        return dialect() == store::Dialect::SQLite ? sqliteFaults(db, s) : pgFaults(db, s);
    }

    QStringList sqliteFaults(QSqlDatabase &db, const Statement &s)
    {
        // The plan names tables by their aliases.
        QHash<QString, QString> tableOf;
        static const QRegularExpression from(
            QStringLiteral(
                "\\b(?:FROM|JOIN)\\s+([A-Za-z_][A-Za-z0-9_]*)(?:\\s+(?!ON\\b|WHERE\\b|LEFT\\b|INNER\\b|JOIN\\b|ORDER\\b|GROUP\\b|CROSS\\b)([A-Za-z_][A-Za-z0-9_]*))?"),
            QRegularExpression::CaseInsensitiveOption);
        for (auto it = from.globalMatch(s.sql); it.hasNext();) {
            const auto m = it.next();
            tableOf.insert((m.captured(2).isEmpty() ? m.captured(1) : m.captured(2)).toUpper(),
                           m.captured(1).toUpper());
        }
        QSqlQuery q(db);
        EXPECT_TRUE(q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + s.sql)) << q.lastError().text().toStdString();
        for (const auto &[name, v] : s.binds)
            q.bindValue(name, v);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        static const QRegularExpression access(QStringLiteral("^(SCAN|SEARCH) (\\S+)([^(]*)(?:\\(([^)]*)\\))?"));
        QStringList faults;
        while (q.next()) {
            const QString detail = q.value(3).toString();
            const auto m = access.match(detail);
            if (!m.hasMatch())
                continue;
            const QString table = tableOf.value(m.captured(2).toUpper(), m.captured(2).toUpper());
            if (!growingTables().contains(table))
                continue;
            if (m.captured(1) == QLatin1String("SCAN") || m.captured(3).contains(QLatin1String("AUTOMATIC")) ||
                wholeCompany(sqliteConstrained(m.captured(4))))
                faults.append(table + ": " + detail);
        }
        return faults;
    }

    QStringList pgFaults(QSqlDatabase &db, const Statement &s)
    {
        // EXPLAIN cannot be prepared with parameters: the statement is prepared by name and
        // explained on its values, as the driver's literals. Generic plans are the harder case.
        QString sql = s.sql;
        QStringList values;
        for (int i = 0; i < s.binds.size(); ++i) {
            sql.replace(QRegularExpression(QRegularExpression::escape(s.binds[i].first) + "\\b"),
                        QStringLiteral("$%1").arg(i + 1));
            QSqlField f(QStringLiteral("v"), QMetaType::fromType<QString>());
            f.setValue(s.binds[i].second.isNull() ? QVariant(QMetaType::fromType<QString>())
                                                  : s.binds[i].second.toString());
            values.append(db.driver()->formatValue(f));
        }
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("SET plan_cache_mode = force_generic_plan")));
        // The fixture's detail tables fill a few pages, which the planner may rightly read whole;
        // what must hold is that the key reaches an index (a company-only index condition is
        // still a fault below).
        EXPECT_TRUE(q.exec(QStringLiteral("SET enable_seqscan = off")));
        EXPECT_TRUE(q.exec(QStringLiteral("PREPARE keyed_plan AS ") + sql)) << q.lastError().text().toStdString();
        const QString explain = QStringLiteral("EXPLAIN (FORMAT JSON) EXECUTE keyed_plan") +
                                (values.isEmpty() ? QString() : "(" + values.join(", ") + ")");
        EXPECT_TRUE(q.exec(explain) && q.next()) << q.lastError().text().toStdString();
        const QJsonDocument plan = QJsonDocument::fromJson(q.value(0).toString().toUtf8());
        q.exec(QStringLiteral("DEALLOCATE keyed_plan"));
        q.exec(QStringLiteral("RESET plan_cache_mode"));
        q.exec(QStringLiteral("RESET enable_seqscan"));
        QStringList faults;
        walkPg(plan.array().at(0).toObject()["Plan"].toObject(), &faults);
        return faults;
    }

    static QString indexConds(const QJsonObject &node)
    {
        QString conds = node["Index Cond"].toString();
        for (const QJsonValue &child : node["Plans"].toArray())
            conds += QLatin1Char(' ') + indexConds(child.toObject());
        return conds;
    }
    static void walkPg(const QJsonObject &node, QStringList *faults)
    {
        const QString table = node["Relation Name"].toString().toUpper();
        if (growingTables().contains(table)) {
            const QString type = node["Node Type"].toString();
            const QString conds = indexConds(node);
            if (type == QLatin1String("Seq Scan") || wholeCompany(pgConstrained(conds)))
                faults->append(table + ": " + type + " " + conds);
        }
        for (const QJsonValue &child : node["Plans"].toArray())
            walkPg(child.toObject(), faults);
    }

    // Runs every keyed call and checks the plans of what it sends on a fresh connection (one
    // that reads the statistics as they are now).
    void expectKeyedPlans()
    {
        QString error;
        QSqlDatabase db = store::openConnection(m_dsn, QStringLiteral("plans-%1").arg(quintptr(this)), &error);
        ASSERT_TRUE(db.isOpen()) << error.toStdString();
        for (const KeyedCall &call : keyedCalls()) {
            const QVector<Statement> statements = statementsOf(call);
            EXPECT_FALSE(statements.isEmpty()) << call.name << ": no statement seen";
            for (const Statement &s : statements) {
                const QStringList faults = faultsIn(db, s);
                EXPECT_TRUE(faults.isEmpty())
                    << call.name << " (" << call.method << ") walks the company:\n  "
                    << faults.join("\n  ").toStdString() << "\n  in: " << s.sql.simplified().left(400).toStdString();
            }
        }
        const QString name = db.connectionName();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }

    Keys m_keys;
};

TEST_P(KeyedPlanTest, KeyedCallsLookUpTheirKeys)
{
    expectKeyedPlans();
}

QPX_BACKENDS(KeyedPlanTest);

// A database filled since its last ANALYZE: SQLite plans from its defaults (PostgreSQL
// analyses by itself).
class KeyedPlanWithoutStatisticsTest : public KeyedPlanTest {};

TEST_P(KeyedPlanWithoutStatisticsTest, KeyedCallsLookUpTheirKeys)
{
    sql("DELETE FROM sqlite_stat1");
    expectKeyedPlans();
}

INSTANTIATE_TEST_SUITE_P(Db, KeyedPlanWithoutStatisticsTest, ::testing::Values(Backend::SQLite), backendName);

} // namespace
