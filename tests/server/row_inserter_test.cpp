// The close's bulk writer on both engines: every kind of value it is given comes back as it
// was, whatever the engine's own form (SQLite binds, PostgreSQL's COPY text).
#include "Backend.h"
#include "methods/RowInserter.h"
#include "store/Transaction.h"

using namespace qpx;
using namespace qpx::test;

namespace {

// Rows go through methods::RowInserter into a small table and are read back with plain queries.
// One test commits awkward values and compares each; the other repeats a key and lets the
// transaction go uncommitted. Both add rows first and learn from finish() whether the write held.
class RowInserterTest : public BackendTest {
protected:
    void prepare() override
    {
        QSqlQuery q(m_db);
        ASSERT_TRUE(q.exec("CREATE TABLE T (K INTEGER NOT NULL PRIMARY KEY, S VARCHAR(40), V DOUBLE PRECISION)"))
            << q.lastError().text().toStdString();
    }
};

TEST_P(RowInserterTest, ValuesComeBackAsTheyWere)
{
    // Tab, line break, backslash and \N all have a meaning in COPY text, so each must be escaped
    // to survive; the last row holds typed nulls.
    const QList<QPair<QVariant, QVariant>> rows = {
        {QStringLiteral("tab\there"), 0.1 + 0.2},
        {QStringLiteral("line\nbreak\r"), -1234.5678},
        {QStringLiteral("back\\slash \\N"), 1e-7},
        {QStringLiteral("Depreciação; \"acumulada\""), 333.33},
        {QVariant(QMetaType(QMetaType::QString)), QVariant(QMetaType(QMetaType::Double))},
    };
    constexpr int Copies = 300; // more than one statement's rows
    {
        store::Transaction tx(m_db, dialect());
        ASSERT_TRUE(tx.isActive()) << tx.error().toStdString();
        methods::RowInserter ins(m_db, QStringLiteral("T"),
                                 {QStringLiteral("K"), QStringLiteral("S"), QStringLiteral("V")});
        // K picks the values: with five rows, key 7 holds rows[2], which is how the loop below
        // finds what to expect.
        for (int i = 0; i < Copies * rows.size(); ++i)
            ASSERT_TRUE(ins.add({i, rows[i % rows.size()].first, rows[i % rows.size()].second}))
                << ins.error().toStdString();
        ASSERT_TRUE(ins.finish()) << ins.error().toStdString();
        ASSERT_TRUE(tx.commit()) << tx.error().toStdString();
    }
    QSqlQuery q(m_db);
    ASSERT_TRUE(q.exec("SELECT K, S, V FROM T ORDER BY K")) << q.lastError().text().toStdString();
    int n = 0;
    while (q.next()) {
        const auto &want = rows[q.value(0).toInt() % rows.size()];
        // Compared apart from the value, because a null also reads as "" and 0.
        EXPECT_EQ(q.value(1).isNull(), want.first.isNull()) << n;
        EXPECT_EQ(q.value(1).toString(), want.first.toString()) << n;
        EXPECT_EQ(q.value(2).isNull(), want.second.isNull()) << n;
        EXPECT_EQ(q.value(2).toDouble(), want.second.toDouble()) << n;
        ++n;
    }
    // The loop checks only rows that came back; this catches lost ones.
    EXPECT_EQ(n, Copies * rows.size());
}

TEST_P(RowInserterTest, AFailedWriteIsReportedAndLeavesNothing)
{
    {
        store::Transaction tx(m_db, dialect());
        methods::RowInserter ins(m_db, QStringLiteral("T"),
                                 {QStringLiteral("K"), QStringLiteral("S"), QStringLiteral("V")});
        ASSERT_TRUE(ins.add({1, QStringLiteral("a"), 1.0}));
        // The repeated key is still accepted here; the failure is expected from finish().
        ASSERT_TRUE(ins.add({1, QStringLiteral("same key"), 2.0}));
        EXPECT_FALSE(ins.finish());
        EXPECT_TRUE(ins.error().startsWith("T: ")) << ins.error().toStdString();
    }
    // The transaction ended uncommitted with its block, so the valid first row must be gone too.
    EXPECT_EQ(value("SELECT COUNT(*) FROM T").toInt(), 0);
}

QPX_BACKENDS(RowInserterTest);

} // namespace
