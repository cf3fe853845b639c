// Packets read through the engines' own libraries against Qt's driver, and statements kept
// prepared on the thread's connection.
#include "Backend.h"
#include "store/PacketWriter.h"
#include "store/Sql.h"
#include "store/Statements.h"
#include "store/Transaction.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>

using namespace qpx;
using namespace qpx::test;

namespace {

// Runs once per engine. The expected packet comes from a plain QSqlQuery on m_db passed to
// PacketWriter, and the packets under test come from selectPacket and streamPacket over the same
// SQL, so a difference points at the reading path and not at the data.
class NativePacketTest : public BackendTest {
protected:
    bool pg() const { return GetParam() == Backend::PostgreSQL; }

    // The packet as Qt's driver reads it: the writer of record.
    QByteArray throughQt(const QString &sql, const store::Fields &fields)
    {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        QByteArray out;
        QString error;
        EXPECT_TRUE(store::PacketWriter::write(q, fields, &out, &error)) << error.toStdString();
        return out;
    }

    // Every column read as every field type, whole and in small pieces, equal to Qt's packet.
    void expectSameAsQt(const QString &from, const QStringList &columns)
    {
        // Types are crossed with columns on purpose: a text column read as Float or a number read
        // as DateTime goes through the conversions where two readers are most likely to disagree.
        const store::FieldType types[] = {store::FieldType::String, store::FieldType::Float, store::FieldType::DateTime,
                                          store::FieldType::Blob};
        for (const QString &c : columns)
            for (store::FieldType t : types) {
                // The column is spliced in as text, so callers may pass an expression such as "N *
                // 2" as well as a name. ORDER BY K keeps the rows in the same order in every run,
                // which a byte comparison needs.
                const QString sql = QStringLiteral("SELECT K, %1 AS V FROM %2 ORDER BY K").arg(c, from);
                const store::Fields fields{store::num("K"), {QStringLiteral("V"), t, 30}};
                const QByteArray expected = throughQt(sql, fields);
                const QString what = c + " as " + wire::fieldTypeName(t);
                EXPECT_EQ(store::selectPacket(m_db, sql, {}, fields).toStdString(), expected.toStdString())
                    << what.toStdString();
                // Collects the streamed pieces as they arrive, so that their joined bytes, their
                // number and their sizes can be checked separately.
                struct Pieces final : store::PacketSink {
                    QByteArrayList got;
                    void write(QByteArray piece) override { got.append(piece); }
                } pieces;
                // The limit of 40 is far below the size of these packets, so the stream has to cut
                // inside rows and values. Joined again, the pieces must give the same bytes as the
                // whole packet.
                store::streamPacket(m_db, sql, {}, fields, pieces, 40);
                EXPECT_EQ(pieces.got.join().toStdString(), expected.toStdString()) << what.toStdString();
                // More than two pieces proves that the packet was really cut. Without this check a
                // stream that ignored the limit would still pass the comparison above.
                EXPECT_GT(pieces.got.size(), 2) << what.toStdString();
                for (const QByteArray &p : pieces.got)
                    EXPECT_FALSE(p.isEmpty()) << what.toStdString();
            }
    }

    // The assertion inside returns from this helper alone. The calling test carries on after a
    // failed statement, though it is already marked as failed.
    void ddl(const QString &text)
    {
        QSqlQuery q(m_db);
        ASSERT_TRUE(q.exec(text)) << q.lastError().text().toStdString();
    }
    // Fills a whole row in the table's column order, because the INSERT names no columns: the
    // values must match the CREATE TABLE that made the table.
    void insert(const QString &table, int key, const QVariantList &values)
    {
        QStringList marks;
        // Runs to values.size() inclusive to leave a mark for the key. Five values give six marks,
        // and the binds are the key followed by those five.
        for (int i = 0; i <= values.size(); ++i)
            marks << "?";
        QVariantList binds{key};
        binds += values;
        sql(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, marks.join(',')), binds);
    }
};

// Text that strains JSON escaping: quotes, backslash, slash, line breaks, control characters,
// multi-byte characters and a closing tag. The literal is split before the "A" because A is a hex
// digit and would otherwise be read as part of the escape before it.
const QString Hostile = QString::fromUtf8("\xEF\xBB\xBF"
                                          "A\xC3\xA7\xC3\xA3o \"x\"\\/ \n\r\t\x01\x1f\x7f \xE2\x80\xA8 "
                                          "\xF0\x9F\x98\x80 \xEF\xBF\xBF </script>");

TEST_P(NativePacketTest, EveryTypeWrittenAsQtsDriverWritesIt)
{
    // Values at the edges of number formatting: negative zero, fractions with no exact binary
    // form, the change to exponent notation, and the largest, smallest normal and smallest
    // subnormal doubles. The last one is 2^53 + 1, which a double cannot hold, so it is stored as
    // 9007199254740992.
    const double floats[] = {0.0,
                             -0.0,
                             0.1,
                             1.0 / 3,
                             1234.5678,
                             -1e-7,
                             1e15,
                             1e16,
                             123456789012345680000.0,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             9007199254740993.0};
    // SQLite has no timestamp type, so dates are kept there as text. The difference decides which
    // date values each engine can be given below.
    const QString stamp = pg() ? "TIMESTAMP" : "TEXT";
    ddl(QStringLiteral("CREATE TABLE TX (K INTEGER PRIMARY KEY, T VARCHAR(200), N %1, I BIGINT, D %2, B %3)")
            .arg(pg() ? "DOUBLE PRECISION" : "REAL", stamp, pg() ? "BYTEA" : "BLOB"));
    // Counts on through all the groups of rows below, so that keys stay unique and the packets
    // have one fixed order.
    int k = 0;
    for (double f : floats)
        insert("TX", ++k, {QString::number(f), f, qint64(f > 1e18 ? 0 : f * 1000), QVariant(), QVariant()});
    // PostgreSQL refuses text that is no timestamp, so its list stays with valid forms, including
    // fractions, a bare date and the infinities. SQLite stores whatever text it is given, so its
    // list adds a day-first date, a malformed one and an empty string.
    const QStringList dates = pg() ? QStringList{"2024-02-29 13:05:09",
                                                 "2024-02-29 13:05:09.999999",
                                                 "1900-01-01 00:00:00.5",
                                                 "2024-02-29",
                                                 "infinity",
                                                 "-infinity"}
                                   : QStringList{"2024-02-29T13:05:09",
                                                 "2024-02-29 13:05",
                                                 "2024-02-29",
                                                 "2024-02-29T13:05:09.123",
                                                 "31/12/2024",
                                                 "2024-13-99x",
                                                 ""};
    // The same text goes into T and D, so it is read back once as plain text and once as the
    // engine's date column. The byte array is given its length because it holds a zero byte, which
    // would end a plain C string.
    for (const QString &d : dates)
        insert("TX", ++k, {d, QVariant(), QVariant(), d, QByteArray("\x00\xff\x10", 3)});
    // Texts that look almost like numbers show how each reader turns a string into a Float: a
    // decimal comma, surrounding blanks and an exponent. The same bytes go into B, so the blob
    // column holds readable text too.
    for (const QString &t : {Hostile, QString(""), QString("1,5"), QString(" 7 "), QString("-2.5e3"),
                             QString::fromUtf8("\xC3\xA9t\xC3\xA9")})
        insert("TX", ++k, {t, QVariant(), QVariant(), QVariant(), t.toUtf8()});
    // NULL in every column but the key, so each field type also meets a missing value.
    insert("TX", ++k, {QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    // NaN is bound as text and converted by PostgreSQL; SQLite has no NaN to store and gets NULL.
    // The largest 64-bit integer does not fit a double exactly, so reading it as Float shows
    // whether both readers round alike.
    insert("TX", ++k,
           {QString("x"), pg() ? QVariant(QStringLiteral("NaN")) : QVariant(), std::numeric_limits<qint64>::max(),
            QVariant(), QByteArray()});
    // Adds the other end of the range: negative infinity and the smallest 64-bit integer. The
    // bytes begin with backslash and x, the same characters that open PostgreSQL's hexadecimal
    // text form of BYTEA.
    if (pg())
        insert("TX", ++k,
               {QString("y"), QStringLiteral("-Infinity"), std::numeric_limits<qint64>::min(), QVariant(),
                QByteArray("\\x'", 3)});
    QStringList columns{"T", "N", "I", "D", "B"};
    // The casts bring in result types that the table lacks, such as NUMERIC, a four-byte float, a
    // boolean, DATE, OID and a timestamp with time zone. CHAR(12) pads shorter text with blanks,
    // which must come out the same in both packets.
    if (pg())
        columns << "CAST(N AS NUMERIC)"
                << "CAST(K * -3 AS INTEGER)"
                << "CAST(K / 3.0 AS REAL)"
                << "(I > 0)"
                << "CAST(D AS DATE)"
                << "COUNT(*) OVER ()"
                << "CAST(T AS CHAR(12))"
                << "CAST(K AS OID)"
                << "CAST(D AS TIMESTAMPTZ)";
    else
        columns << "I + 0.5"
                << "N * 2"
                << "CAST(T AS BLOB)"
                << "COUNT(*) OVER ()";
    expectSameAsQt("TX", columns);
}

// SQLite keeps any kind of value in any column: every kind read as every field type.
TEST_P(NativePacketTest, SqliteValuesOfEveryKindInOneColumn)
{
    if (pg())
        GTEST_SKIP() << "PostgreSQL columns hold one type";
    // V has no declared type, so SQLite applies no affinity and stores each value in the kind it
    // was bound as. With a declared type, some of them would be converted on the way in.
    ddl("CREATE TABLE MX (K INTEGER PRIMARY KEY, V)");
    const QVariantList values{qint64(42),
                              qint64(-7),
                              2.5,
                              1e300,
                              QString("2024-01-31"),
                              Hostile,
                              QByteArray("\x01\x02", 2),
                              QByteArray("2024-01-31T10:00:00"),
                              QByteArray("\xff\xfe", 2),
                              QVariant()};
    int k = 0;
    for (const QVariant &v : values)
        insert("MX", ++k, {v});
    // Written as SQL because a QString bind could not carry these bytes. Keys 100 and 101 lie
    // clear of the counter, which stops at 10.
    sql("INSERT INTO MX VALUES (100, CAST(X'41FF42' AS TEXT))"); // text that is not UTF-8
    sql("INSERT INTO MX VALUES (101, CAST(X'410042' AS TEXT))"); // text with a NUL inside
    expectSameAsQt("MX", {"V"});
}

// Placeholders are recognised by reading the SQL text, so these queries put colons where a
// careless reader would take them for binds.
TEST_P(NativePacketTest, BindsAndRefusalsAsBefore)
{
    ddl("CREATE TABLE TB (K INTEGER PRIMARY KEY, T VARCHAR(20))");
    insert("TB", 1, {QString("a'b")});
    insert("TB", 2, {QString("::x")});
    const store::Fields f{store::num("K"), store::str("T", 20)};
    // Returns the packet's rows as parsed JSON. A refused statement throws before anything is
    // parsed, which the last checks rely on.
    const auto rows = [&](const QString &sql, const store::Binds &b) {
        return QJsonDocument::fromJson(store::selectPacket(m_db, sql, b, f)).object()["rows"].toArray();
    };
    // A placeholder repeated, a cast after a placeholder, colons inside quotes.
    EXPECT_EQ(rows("SELECT K, T FROM TB WHERE T = :P OR (T = ':P' AND K = :K) OR T = CAST(:P AS VARCHAR(20))",
                   {{":P", "a'b"}, {":K", 9}})
                  .size(),
              1);
    // Here the literal itself begins with colons and must reach the engine untouched: row 2 holds
    // exactly that text.
    EXPECT_EQ(rows("SELECT K, T FROM TB WHERE T = '::x' AND K = :K", {{":K", 2}}).size(), 1);
    // The quotes and the OR inside the value stay part of one string to compare, so no row
    // matches.
    EXPECT_EQ(rows("SELECT K, T FROM TB WHERE T = :P", {{":P", "a' OR '1'='1"}}).size(), 0);
    // A null bind reaches the engine as NULL, and in SQL a comparison with NULL is never true.
    EXPECT_EQ(rows("SELECT K, T FROM TB WHERE T = :P", {{":P", QVariant(QMetaType::fromType<QString>())}}).size(), 0);
    // Two kinds of refusal: a column that the table does not have, and a valid query whose result
    // lacks the field T that the caller listed. Both must surface as StoreError.
    EXPECT_THROW(rows("SELECT K, NADA FROM TB", {}), store::StoreError);
    EXPECT_THROW(store::selectPacket(m_db, "SELECT K FROM TB", {}, f), store::StoreError);
}

// ---------------------------------------------------------------- statements kept prepared

class KeptStatementTest : public NativePacketTest {
protected:
    // Replaces the schema set-up with one small table. The rows are written through m_db, the
    // test's own connection, and read through m_conn, the one the store keeps for this thread.
    void prepare() override
    {
        ddl("CREATE TABLE TK (K INTEGER PRIMARY KEY, T VARCHAR(20))");
        for (int i = 1; i <= 5; ++i)
            insert("TK", i, {QStringLiteral("v%1").arg(i)});
        QString error;
        m_conn = store::threadConnection(m_dsn, &error);
        ASSERT_TRUE(m_conn.isOpen()) << error.toStdString();
    }
    // Valid for m_conn only: statementCache answers null for a connection that the store does not
    // own, and this dereferences the answer.
    store::detail::StatementCache &cache() { return *store::detail::statementCache(m_conn); }
    // Gives an empty string when no row matches, so a missing key fails a comparison instead of
    // stopping the test.
    QString one(int k) { return store::selectValue(m_conn, "SELECT T FROM TK WHERE K = :K", {{":K", k}}).toString(); }
    // Rows from the given key up to 5, so packet(4) has two rows and packet(2) has four.
    QByteArray packet(int from)
    {
        return store::selectPacket(m_conn, "SELECT K, T FROM TK WHERE K >= :K ORDER BY K", {{":K", from}},
                                   {store::num("K"), store::str("T", 20)});
    }
    // A handle that some tests ask for again after a failure, so that what follows runs on
    // whatever connection the store then hands out.
    QSqlDatabase m_conn;
};

TEST_P(KeptStatementTest, ReusedWithNewBindsAndKeptOncePerText)
{
    ASSERT_NE(store::detail::statementCache(m_conn), nullptr);
    EXPECT_EQ(store::detail::statementCache(m_db), nullptr); // a connection the store does not own
    // The cache belongs to the thread's connection, which may already hold statements, so growth
    // is measured from here.
    const int before = cache().size();
    // Keys out of order, so that a bind or row left over from the previous run would show up as a
    // wrong value.
    for (int k : {1, 3, 2, 5})
        EXPECT_EQ(one(k), QStringLiteral("v%1").arg(k));
    EXPECT_EQ(one(9), QString());
    const QByteArray p4 = packet(4), p2 = packet(2);
    EXPECT_EQ(QJsonDocument::fromJson(p4).object()["rows"].toArray().size(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(p2).object()["rows"].toArray().size(), 4);
    // Five runs of one() and two of packet() use two distinct texts, so the cache grows by exactly
    // two.
    EXPECT_EQ(cache().size(), before + 2);
    // Run again after packet(2) used the same statement with another bind: the bytes must equal
    // those of the first run.
    EXPECT_EQ(p4, packet(4));
}

// Texts beyond the cache's bound push out the least recently used, on the server too.
TEST_P(KeptStatementTest, BoundedOnTheClientAndOnTheServer)
{
    // Each turn runs two new texts, one through selectValue and one through selectPacket, so the
    // total is twice this number and the cache overflows well before the end.
    const int texts = store::detail::StatementCache::Capacity + 40;
    for (int i = 0; i < texts; ++i) {
        const QString n = QString::number(i);
        // The number is part of the SQL text, which makes every text different. With K = 1 the
        // answer is i + 1, and below with K = 2 it is 2 - i: for i = 5 that is 6 and -3. A
        // statement mistaken for another would give the wrong number.
        ASSERT_EQ(store::selectValue(m_conn, "SELECT K + " + n + " FROM TK WHERE K = :K", {{":K", 1}}).toInt(), i + 1);
        const QByteArray p = store::selectPacket(m_conn, "SELECT K - " + n + " AS K FROM TK WHERE K = :K", {{":K", 2}},
                                                 {store::num("K")});
        ASSERT_EQ(QJsonDocument::fromJson(p).object()["rows"].toArray(), QJsonArray({QJsonArray({2 - i})}));
    }
    EXPECT_LE(cache().size(), store::detail::StatementCache::Capacity);
    EXPECT_EQ(one(3), "v3"); // a recently dropped text is prepared again
    if (pg()) {
        packet(1); // stale names are deallocated before the next statement
        // Must run on m_conn, because pg_prepared_statements lists just the statements of the
        // session that asks.
        QSqlQuery q(m_conn);
        ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM pg_prepared_statements") && q.next());
        EXPECT_LE(q.value(0).toInt(), store::detail::StatementCache::Capacity + 1);
    }
}

// The same text run while an earlier result of it is still read gets a statement of its own.
TEST_P(KeptStatementTest, NestedRunOfTheSameText)
{
    const QString sql = "SELECT T FROM TK WHERE K = :K";
    // Kept open with its row still current, so the cached statement is in use when the same text
    // is run again.
    QSqlQuery outer = store::exec(m_conn, sql, {{":K", 1}});
    ASSERT_TRUE(outer.next());
    {
        QSqlQuery inner = store::exec(m_conn, sql, {{":K", 2}});
        ASSERT_TRUE(inner.next());
        EXPECT_EQ(inner.value(0).toString(), "v2");
        // Read after the inner query has moved to its own row: binding 2 on a shared statement
        // would have reset the outer result.
        EXPECT_EQ(outer.value(0).toString(), "v1");
        EXPECT_EQ(one(3), "v3"); // and a third, through selectValue
    }
    EXPECT_EQ(outer.value(0).toString(), "v1");
    // Assigning an empty query releases the outer result and its statement, and the text must then
    // run normally again.
    outer = QSqlQuery();
    EXPECT_EQ(one(4), "v4");
}

// A failed statement leaves neither the transaction's abort nor a broken statement behind.
TEST_P(KeptStatementTest, FailureInsideATransactionThenReuse)
{
    // The cast makes this an integer division on both engines, so 10 / 2 is 5. Zero raises an
    // error on PostgreSQL, while SQLite answers NULL, which is why the failing calls below are
    // PostgreSQL's alone.
    const QString divide = "SELECT 10 / CAST(:D AS INTEGER) AS Q FROM TK WHERE K = 1";
    EXPECT_EQ(store::selectValue(m_conn, divide, {{":D", 2}}).toInt(), 5);
    {
        store::Transaction t(m_conn, dialect());
        ASSERT_TRUE(t.isActive());
        if (pg()) {
            EXPECT_THROW(store::selectValue(m_conn, divide, {{":D", 0}}), store::StoreError);
            // The first failure has already aborted the transaction, so this call must throw
            // whatever its divisor. It takes the packet path, so both ways of running a statement
            // meet the failure.
            EXPECT_THROW(store::selectPacket(m_conn, divide, {{":D", 0}}, {store::num("Q")}), store::StoreError);
        }
        t.rollback();
    }
    QString error;
    m_conn = store::threadConnection(m_dsn, &error);
    // The same text as the one that failed, now with valid divisors: 10 / 5 is 2 here and 10 / 10
    // is 1 in the packet below.
    EXPECT_EQ(store::selectValue(m_conn, divide, {{":D", 5}}).toInt(), 2);
    const QJsonArray rows =
        QJsonDocument::fromJson(store::selectPacket(m_conn, divide, {{":D", 10}}, {store::num("Q")}))
            .object()["rows"]
            .toArray();
    EXPECT_EQ(rows, QJsonArray({QJsonArray({1})}));
}

// A reader that stops the packet half-way (the client went away) leaves the connection usable.
TEST_P(KeptStatementTest, SinkThatStopsHalfWay)
{
    // Throws on the second piece, when part of the packet has been delivered and the statement
    // still has rows to give.
    struct Stops final : store::PacketSink {
        int pieces = 0;
        void write(QByteArray) override
        {
            if (++pieces == 2)
                throw std::runtime_error("client gone");
        }
    } sink;
    // 200000 rows make a packet far larger than the 1024 limit, so plenty is left unread when the
    // sink throws. The engines generate the rows differently, but the columns are the same.
    const QString many = pg() ? "SELECT g AS K, 'x' AS T FROM generate_series(1, 200000) g"
                              : "WITH RECURSIVE g(K) AS (SELECT 1 UNION ALL SELECT K + 1 FROM g WHERE K < 200000) "
                                "SELECT K, 'x' AS T FROM g";
    // The sink's own exception has to come out of streamPacket.
    EXPECT_THROW(store::streamPacket(m_conn, many, {}, {store::num("K"), store::str("T", 1)}, sink, 1024),
                 std::runtime_error);
    QString error;
    m_conn = store::threadConnection(m_dsn, &error);
    ASSERT_TRUE(m_conn.isOpen()) << error.toStdString();
    EXPECT_EQ(one(2), "v2");
    EXPECT_EQ(QJsonDocument::fromJson(packet(5)).object()["rows"].toArray().size(), 1);
}

// Plan hints go with the statements of their scope and stay out of the connection after it.
TEST_P(KeptStatementTest, PlanHintsOnlyForTheirScope)
{
    if (!pg())
        GTEST_SKIP() << "plan settings are PostgreSQL's";
    // The query reports the settings it runs under, so its own result shows whether the hints
    // reached it.
    const QString show = "SELECT current_setting('plan_cache_mode') AS M, current_setting('join_collapse_limit') AS J";
    const store::Fields f{store::str("M", 30), store::str("J", 5)};
    // The thread's connection keeps the statement; the test's own one does not.
    for (QSqlDatabase *db : {&m_conn, &m_db}) {
        // Runs on a bare QSqlQuery, past the store, and so reads what the connection itself is set
        // to. With PostgreSQL's defaults this is "auto/8".
        auto raw = [&] {
            QSqlQuery q(*db);
            EXPECT_TRUE(q.exec(show) && q.next());
            return q.value(0).toString() + "/" + q.value(1).toString();
        };
        const QString before = raw();
        // Taken before any hint and compared at the end, to show that the statement answers as
        // before once the scope is over.
        const QByteArray plain = store::selectPacket(*db, show, {}, f);
        {
            // The hints last as long as this object. Generic shows up as force_generic_plan and
            // JoinsAsWritten as a join_collapse_limit of 1.
            store::PlanHints hints(*db, dialect(), store::PlanHints::Generic | store::PlanHints::JoinsAsWritten);
            const QJsonArray row =
                QJsonDocument::fromJson(store::selectPacket(*db, show, {}, f)).object()["rows"].toArray()[0].toArray();
            EXPECT_EQ(row, QJsonArray({"force_generic_plan", "1"}));
            // A statement with binds goes the same way.
            const QByteArray keyed =
                store::selectPacket(*db, "SELECT T AS M, T AS J FROM TK WHERE K = :K", {{":K", 2}}, f);
            EXPECT_EQ(QJsonDocument::fromJson(keyed).object()["rows"].toArray(),
                      QJsonArray({QJsonArray({"v2", "v2"})}));
            EXPECT_EQ(raw(), before); // the packets' settings went with them
            EXPECT_EQ(store::selectValue(*db, show).toString(), "force_generic_plan");
        }
        EXPECT_EQ(raw(), before);
        EXPECT_EQ(store::selectPacket(*db, show, {}, f), plain);
    }
}

QPX_BACKENDS(NativePacketTest);
// GoogleTest does not pass the base suite's tests on to a derived fixture, so this suite is
// instantiated separately and runs its own tests only.
QPX_BACKENDS(KeptStatementTest);

} // namespace
