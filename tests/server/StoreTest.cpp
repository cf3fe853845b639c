// Packets written straight from queries, passwords, connection strings.
#include "Backend.h"
#include "TestTables.h"
#include "rpc/MethodRegistry.h"
#include "store/PacketWriter.h"
#include "store/Sql.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace qpx;
using namespace qpx::test;

namespace {

// Checks how query results become JSON packets on a real database, and tests passwords and
// connection strings without one. A packet test creates its tables, inserts rows and hands
// selectPacket a query with the list of fields it should yield; the bytes are parsed back into a
// "fields" array and a "rows" array, whose values follow the field order.
class PacketTest : public BackendTest {};

TEST_P(PacketTest, WritesDeclaredFieldsAndEncodesEveryType)
{
    createTestTables(*this, m_db, GetParam());
    // Quotes, a backslash, control characters and accented letters: a missing escape would break
    // the JSON, and a wrong encoding would change the text.
    const QString nasty = QString::fromUtf8("Ação \"x\"\\ \n\t\x01 ü");
    // The length is given because the first byte is zero; read as a C string, the value would be
    // empty.
    const QByteArray blob("\x00\xff\x10", 3);
    sql("INSERT INTO TSTITEM (CDEMPRESA, CDITEM, NMITEM, VRITEM, DTITEM, FOTO) VALUES (?, ?, ?, ?, ?, ?)",
        {"01", "A1", nasty, 1234.5678, store::dateBind(QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9)), m_dsn.dialect),
         blob});
    // Only the keys are set, so the other columns are NULL in the second row.
    sql("INSERT INTO TSTITEM (CDEMPRESA, CDITEM) VALUES ('01', 'A2')");
    // The ORDER BY matters: the checks below expect A1 at index 0 and A2 at index 1.
    const QByteArray out =
        store::selectPacket(m_db, "SELECT CDITEM, NMITEM, VRITEM, DTITEM, FOTO FROM TSTITEM ORDER BY CDITEM", {},
                            {store::str("CDITEM", 6), store::str("NMITEM", 40), store::num("VRITEM"),
                             store::date("DTITEM"), store::blob("FOTO")});
    QJsonParseError e;
    const QJsonObject p = QJsonDocument::fromJson(out, &e).object();
    ASSERT_EQ(e.error, QJsonParseError::NoError) << out.toStdString();
    // Whole objects are compared, so an extra member fails too: a string field carries its size, a
    // datetime field has none.
    EXPECT_EQ(p["fields"].toArray()[0].toObject(), QJsonObject({{"name", "CDITEM"}, {"type", "string"}, {"size", 6}}));
    EXPECT_EQ(p["fields"].toArray()[3].toObject(), QJsonObject({{"name", "DTITEM"}, {"type", "datetime"}}));
    const QJsonArray rows = p["rows"].toArray();
    ASSERT_EQ(rows.size(), 2);
    // The blob travels as base64, so bytes 00 ff 10 become "AP8Q". The date has no zone or
    // fraction.
    EXPECT_EQ(rows[0].toArray(),
              QJsonArray({"A1", nasty, 1234.5678, "2024-02-29T13:05:09", QString::fromLatin1(blob.toBase64())}));
    // NULL must stay null for each type and not turn into an empty text or 0.
    EXPECT_EQ(rows[1].toArray(), QJsonArray({"A2", QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue()}));
}

TEST_P(PacketTest, EmptyResultAndMismatchedFieldList)
{
    createTestTables(*this, m_db, GetParam());
    const QByteArray empty = store::selectPacket(m_db, "SELECT CDITEM FROM TSTITEM", {}, {store::str("CDITEM", 6)});
    EXPECT_EQ(QJsonDocument::fromJson(empty).object()["rows"].toArray().size(), 0) << empty.toStdString();
    // The query yields CDITEM but the list declares NMITEM. The mismatch throws, so values cannot
    // go out under the wrong name.
    EXPECT_THROW(store::selectPacket(m_db, "SELECT CDITEM FROM TSTITEM", {}, {store::str("NMITEM", 40)}),
                 store::StoreError);
    // An unknown column fails in the database itself and surfaces as the same exception type.
    EXPECT_THROW(store::selectPacket(m_db, "SELECT NADA FROM TSTITEM", {}, {}), store::StoreError);
}

TEST_P(PacketTest, BoundValuesNeverChangeTheStatement)
{
    createTestTables(*this, m_db, GetParam());
    sql("INSERT INTO TSTITEM (CDEMPRESA, CDITEM) VALUES ('01', 'A1')");
    // Pasted into the text, this value would make the condition true and return the row of company
    // '01'. Bound, it is compared as one string and matches nothing.
    const QByteArray out = store::selectPacket(m_db, "SELECT CDITEM FROM TSTITEM WHERE CDEMPRESA = :P_CDEMPRESA",
                                               {{":P_CDEMPRESA", "01' OR '1'='1"}}, {store::str("CDITEM", 6)});
    EXPECT_EQ(QJsonDocument::fromJson(out).object()["rows"].toArray().size(), 0);
}

// The asset list is planned generically on PostgreSQL, and only for its own statement.
TEST_P(PacketTest, GenericPlansHoldOnlyInsideTheirScope)
{
    if (dialect() != store::Dialect::PostgreSQL)
        GTEST_SKIP() << "plan_cache_mode is a PostgreSQL setting";
    auto mode = [&] { return store::selectValue(m_db, "SELECT current_setting('plan_cache_mode')", {}).toString(); };
    // The earlier setting is read, not assumed, because the server's configuration may change the
    // default.
    const QString before = mode();
    {
        // The inner braces end the object's life, and its destructor has to put the setting back
        // before the last check.
        store::GenericPlans plans(m_db, dialect());
        EXPECT_EQ(mode(), "force_generic_plan");
    }
    EXPECT_EQ(mode(), before);
}

QPX_BACKENDS(PacketTest);

TEST(Password, StoredAsSaltedPbkdf2AndVerified)
{
    const QString secret = rpc::password::generate(16);
    const QString h1 = rpc::password::hash(secret), h2 = rpc::password::hash(secret);
    // Scheme, iteration count, salt and hash, separated by "$". In base64, 16 bytes of salt take
    // 24 characters and 32 bytes of SHA-256 output take 44.
    static const QRegularExpression form("^pbkdf2-sha256\\$(\\d+)\\$([A-Za-z0-9+/=]{24})\\$([A-Za-z0-9+/=]{44})$");
    const auto m = form.match(h1);
    ASSERT_TRUE(m.hasMatch()) << h1.toStdString();
    EXPECT_GE(m.captured(1).toInt(), 100000);
    EXPECT_NE(h1, h2); // fresh salt each time
    EXPECT_FALSE(h1.contains(secret));
    // Both strings verify although they differ, since each carries its own salt.
    EXPECT_TRUE(rpc::password::verify(secret, h1));
    EXPECT_TRUE(rpc::password::verify(secret, h2));
    EXPECT_FALSE(rpc::password::verify(secret + "x", h1));
    EXPECT_FALSE(rpc::password::verify("", h1));
    QString tampered = h1;
    // The 44 characters end in one "=", and the one before it holds only four bits of data. The
    // third from the end is all data, so changing it surely changes the hash; the A or B choice
    // ensures a real change.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
    // Damaged, empty, plain-text, foreign-scheme and absurd-count strings must all give false, not
    // an exception.
    for (const QString &bad : {tampered, QString(), secret, QString("pbkdf2-sha256$0$$"), QString("md5$1$a$b"),
                               QString("pbkdf2-sha256$999999999$AAAA$AAAA")})
        EXPECT_FALSE(rpc::password::verify(secret, bad)) << bad.toStdString();
}

TEST(Password, GeneratedPasswordsDiffer)
{
    const QString a = rpc::password::generate(12), b = rpc::password::generate(12);
    EXPECT_EQ(a.size(), 12);
    EXPECT_NE(a, b);
}

TEST(Dsn, ParsesEveryForm)
{
    // Port -1 and empty texts stand for parts that were not given. A host may be a socket
    // directory, also when it comes from the URL's query. Extra options such as sslmode must not
    // stop the parsing.
    const struct {
        const char *text;
        store::Dialect d;
        const char *host;
        int port;
        const char *db;
        const char *user;
        const char *path;
    } cases[] = {
        {"sqlite:/tmp/a b.db", store::Dialect::SQLite, "", -1, "", "", "/tmp/a b.db"},
        {"host=/tmp/pg port=5433 dbname=qpx user=postgres", store::Dialect::PostgreSQL, "/tmp/pg", 5433, "qpx",
         "postgres", ""},
        {"host=db1 dbname='my db' user=u application_name=x", store::Dialect::PostgreSQL, "db1", -1, "my db", "u", ""},
        {"postgresql://u@db2:6000/qpx?sslmode=require", store::Dialect::PostgreSQL, "db2", 6000, "qpx", "u", ""},
        {"postgresql:///qpx?host=/run/pg", store::Dialect::PostgreSQL, "/run/pg", -1, "qpx", "", ""},
    };
    for (const auto &c : cases) {
        store::Dsn d;
        QString error;
        // Stops at the first text that fails to parse, as its fields would mean nothing.
        ASSERT_TRUE(store::Dsn::parse(c.text, &d, &error)) << c.text << error.toStdString();
        EXPECT_EQ(d.dialect, c.d) << c.text;
        EXPECT_EQ(d.host, c.host) << c.text;
        EXPECT_EQ(d.port, c.port) << c.text;
        EXPECT_EQ(d.dbName, c.db) << c.text;
        EXPECT_EQ(d.user, c.user) << c.text;
        EXPECT_EQ(d.sqlitePath, c.path) << c.text;
    }
    // An empty text, a scheme without a path, a key without a value and an unclosed quote. The
    // check holds when the text is refused or when no host comes out of it.
    for (const char *bad : {"", "sqlite:", "host=", "host='x"}) {
        store::Dsn d;
        QString error;
        EXPECT_FALSE(store::Dsn::parse(bad, &d, &error) && !d.host.isEmpty()) << bad;
    }
}

} // namespace
