// The change-set engine through a Set… method: atomic application, conflicts, audit columns.
#include "Backend.h"
#include "TestTables.h"
#include "methods/Helpers.h"
#include "rpc/Dispatcher.h"
#include "store/Connection.h"
#include "store/Sql.h"
#include "store/TableColumns.h"
#include "store/Transaction.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace qpx;
using namespace qpx::test;

namespace {

// The client's view of TSTITEM: its columns plus a joined display field NMEMPRESA.
const QJsonArray Fields = QJsonDocument::fromJson(R"([
  {"name":"CDEMPRESA","type":"string","size":2},{"name":"CDITEM","type":"string","size":6},
  {"name":"NMITEM","type":"string","size":40},{"name":"VRITEM","type":"float"},
  {"name":"DTITEM","type":"datetime"},{"name":"FOTO","type":"blob"},
  {"name":"CDOPERINC","type":"string","size":12},{"name":"CDOPERATU","type":"string","size":12},
  {"name":"NMEMPRESA","type":"string","size":40}])")
                              .array();

// Values follow the order of Fields: index 2 is NMITEM, 3 VRITEM, 4 DTITEM, 5 FOTO, 6 and 7 the
// audit columns, 8 the joined name. Tests read and overwrite cells by these numbers, so a change
// to Fields has to be mirrored here. A default QJsonValue() is JSON null, which leaves the date
// null unless one is given.
QJsonArray row(const QString &item, const QString &name, double vr, const QJsonValue &date = QJsonValue(),
               const QString &inc = "ANA", const QString &atu = "ANA")
{
    return {"01", item, name, vr, date, QJsonValue(), inc, atu, "Empresa Um"};
}
QJsonObject ins(const QJsonArray &n)
{
    return {{"op", "insert"}, {"new", n}};
}
// Both rows travel: the old one is what the client last saw, the new one what it wants. The
// difference between them decides which fields count as changed.
QJsonObject upd(const QJsonArray &o, const QJsonArray &n)
{
    return {{"op", "update"}, {"old", o}, {"new", n}};
}
QJsonObject del(const QJsonArray &o)
{
    return {{"op", "delete"}, {"old", o}};
}

// Saves go through SetItem and are read back through GetItem, so a test sees stored state by way
// of the dispatcher. sql() stands in for another workstation and changes the table behind the
// client's back.
class ChangeSetTest : public SessionMethodsTest {
protected:
    void prepare() override
    {
        // An ASSERT in the base only leaves the base's function, so this wrapper is needed to stop
        // here before methods are added and a login is tried on a half-made fixture.
        ASSERT_NO_FATAL_FAILURE(SessionMethodsTest::prepare());
        m_registry.add("SetItem", {rpc::ArgKind::Var}, [](rpc::CallContext &ctx) {
            // The two key fields find the row. CDOPERINC is switched off for updates, so it
            // concerns the insert alone, while CDOPERATU keeps the default and is checked and
            // stamped on updates too.
            const store::TableRules tableRules{
                .table = "TSTITEM",
                .keyFields = {"CDEMPRESA", "CDITEM"},
                .audit = {{.name = "CDOPERINC", .onUpdate = false}, {.name = "CDOPERATU"}},
            };
            return methods::applyChangeSet(ctx, tableRules, 0);
        });
        // Selects table columns only, in the order of Fields, so indexes 0 to 7 mean the same in a
        // stored row as in a sent one. ORDER BY CDITEM is what lets tests address rows by
        // position.
        m_registry.add("GetItem", {rpc::ArgKind::Str}, [](rpc::CallContext &ctx) {
            return methods::packetResult(
                ctx,
                "SELECT CDEMPRESA, CDITEM, NMITEM, VRITEM, DTITEM, FOTO, CDOPERINC, CDOPERATU FROM TSTITEM "
                "WHERE CDEMPRESA = :P_CDEMPRESA ORDER BY CDITEM",
                {{":P_CDEMPRESA", ctx.str(0)}},
                {store::str("CDEMPRESA", 2), store::str("CDITEM", 6), store::str("NMITEM", 40), store::num("VRITEM"),
                 store::date("DTITEM"), store::blob("FOTO"), store::str("CDOPERINC", 12), store::str("CDOPERATU", 12)});
        });
        // The session is opened once here, and its token serves the calls made by send() and
        // packet(). ANA is therefore the operator that the audit columns are compared with.
        const QByteArray r = dispatched().loginAnswer("ANA", m_secret);
        m_token = tokenIn(r);
        ASSERT_FALSE(m_token.isEmpty()) << r.toStdString();
    }

    // Sends a change set; answers the error message, empty on success.
    QString send(const QJsonArray &changes, const QJsonArray &fields = Fields)
    {
        // SetItem declares a single Var argument, so the whole set is wrapped as [{"var":
        // {"fields": ..., "changes": ...}}].
        const QJsonObject set{{"fields", fields}, {"changes", changes}};
        const QJsonArray params{QJsonObject{{"var", set}}};
        const QByteArray r = call("SetItem", compact(params), m_token);
        const QJsonObject o = parse(r);
        // The text is returned instead of failing the test, so that a caller can expect success
        // with an empty string or look for a word in the refusal.
        if (o.contains("error"))
            return errorText(o);
        EXPECT_TRUE(o["result"].toObject()["value"].isNull()) << r.toStdString();
        return {};
    }
    // Asks for company "01", the one row() puts in each row it builds.
    QJsonObject packet() { return resultValue(parse(call("GetItem", R"([{"str":"01"}])", m_token))).toObject(); }
    QJsonArray rows() { return packet()["rows"].toArray(); }
    void seed()
    {
        // A1 has a date and the value 10.5, A2 a null date and the value 3. Tests repeat these
        // exact values as the old row, so changing them here breaks their updates and deletes.
        ASSERT_EQ(send({ins(row("A1", "Mesa", 10.5, "2024-01-31T00:00:00")), ins(row("A2", "Cadeira", 3))}), QString());
    }
};

TEST_P(ChangeSetTest, InsertUpdateDeleteAppliedTogether)
{
    seed();
    const QString err =
        send({ins(row("A3", "Armário", 7.25)),
              upd(row("A1", "Mesa", 10.5, "2024-01-31T00:00:00"), row("A1", "Mesa grande", 11, "2024-02-01T08:30:00")),
              del(row("A2", "Cadeira", 3))});
    ASSERT_EQ(err, QString());
    const QJsonArray r = rows();
    // Two seeded rows plus one inserted minus one deleted leaves two. With A2 gone, A3 moves up to
    // index 1.
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].toArray()[2].toString(), "Mesa grande");
    EXPECT_EQ(r[0].toArray()[3].toDouble(), 11.0);
    EXPECT_EQ(r[0].toArray()[4].toString(), "2024-02-01T08:30:00");
    EXPECT_EQ(r[1].toArray()[1].toString(), "A3");
    EXPECT_TRUE(r[1].toArray()[4].isNull());
}

TEST_P(ChangeSetTest, ConflictingChangeRefusedAndNothingStored)
{
    seed();
    // Another workstation renames A1 meanwhile.
    sql("UPDATE TSTITEM SET NMITEM = 'Mesa (outro)' WHERE CDITEM = 'A1'");
    // Taken after the rename, so the comparison below also proves that the other workstation's
    // edit survives.
    const QJsonObject before = packet();
    // Each set begins with a change that would succeed alone and ends with the one that conflicts.
    // Without a rollback of the whole set, A9 would appear or A2 would hold 4.
    const struct {
        const char *what;
        QJsonArray changes;
    } cases[] = {
        {"update of the changed field",
         {ins(row("A9", "Novo", 1)),
          upd(row("A1", "Mesa", 10.5, "2024-01-31T00:00:00"), row("A1", "Mesa nova", 10.5, "2024-01-31T00:00:00"))}},
        {"delete of the changed row",
         {upd(row("A2", "Cadeira", 3), row("A2", "Cadeira", 4)), del(row("A1", "Mesa", 10.5, "2024-01-31T00:00:00"))}},
        {"update of a row deleted meanwhile",
         {ins(row("A9", "Novo", 1)), upd(row("A7", "Some", 1), row("A7", "Some", 2))}},
        {"insert of an existing key", {ins(row("A9", "Novo", 1)), ins(row("A2", "Outra", 1))}},
    };
    for (const auto &c : cases) {
        const QString err = send(c.changes);
        EXPECT_FALSE(err.isEmpty()) << c.what;
        // The refusal has to tell the user to reload, which sets a conflict apart from other
        // errors.
        EXPECT_TRUE(err.contains("Recarregue")) << c.what << ": " << err.toStdString();
        EXPECT_EQ(packet(), before) << c.what;
    }
    // Old and new are equal, so no field counts as changed. The stale "Mesa" is then no conflict,
    // although the table holds "Mesa (outro)".
    EXPECT_EQ(
        send({upd(row("A1", "Mesa", 10.5, "2024-01-31T00:00:00"), row("A1", "Mesa", 10.5, "2024-01-31T00:00:00"))})
            .isEmpty(),
        true);
}

TEST_P(ChangeSetTest, UpdateOfOtherFieldsIsNoConflict)
{
    seed();
    sql("UPDATE TSTITEM SET NMITEM = 'Mesa (outro)', CDOPERATU = 'ZECA' WHERE CDITEM = 'A1'");
    // This user changes only the value: the other user's name stays, nothing is lost.
    ASSERT_EQ(send({upd(row("A1", "Mesa", 10.5, "2024-01-31T00:00:00"), row("A1", "Mesa", 12, "2024-01-31T00:00:00"))}),
              QString());
    // Only VRITEM differs between old and new, 10.5 against 12, so NMITEM is neither compared nor
    // overwritten. CDOPERATU is ANA in both rows sent while the table held ZECA, yet it ends as
    // ANA: the audit column is written even when the client's two rows agree on it.
    const QJsonArray r = rows()[0].toArray();
    EXPECT_EQ(r[2].toString(), "Mesa (outro)");
    EXPECT_EQ(r[3].toDouble(), 12.0);
    EXPECT_EQ(r[7].toString(), "ANA");
}

TEST_P(ChangeSetTest, AuditColumnsMustBeTheSessionOperator)
{
    seed();
    const QJsonObject before = packet();
    // One audit column is wrong in each attempt, and the message must name that column: CDOPERINC
    // on the insert, then CDOPERATU on the update.
    const QString e1 = send({ins(row("A5", "X", 1, QJsonValue(), "ZECA", "ANA"))});
    EXPECT_TRUE(e1.contains("CDOPERINC")) << e1.toStdString();
    const QString e2 = send({upd(row("A1", "Mesa", 10.5, "2024-01-31T00:00:00"),
                                 row("A1", "Mesa", 1, "2024-01-31T00:00:00", "ANA", "ZECA"))});
    EXPECT_TRUE(e2.contains("CDOPERATU")) << e2.toStdString();
    EXPECT_EQ(packet(), before);

    // Left empty, the server stamps them itself.
    ASSERT_EQ(send({ins(row("A6", "Y", 1, QJsonValue(), "", ""))}), QString());
    // Index 2 because the refused A5 was not stored: the rows are A1, A2 and A6.
    const QJsonArray r = rows()[2].toArray();
    EXPECT_EQ(r[6].toString(), "ANA");
    EXPECT_EQ(r[7].toString(), "ANA");
}

TEST_P(ChangeSetTest, ARowJustStoredCanBeDeletedAsTheClientHoldsIt)
{
    // The client sends the audit columns blank and never reads back what the server stamped.
    const struct {
        // In both cases the held row has blank audit columns while the table has ANA in them. The
        // delete must not take that difference for another user's change.
        const char *what;
        QJsonArray before; // the changes that store the row
        QJsonArray held;   // the row as the client then holds it
    } cases[] = {
        {"inserted", {ins(row("C1", "Mesa", 1, QJsonValue(), "", ""))}, row("C1", "Mesa", 1, QJsonValue(), "", "")},
        {"inserted, then updated",
         {ins(row("C2", "Mesa", 1, QJsonValue(), "", "")),
          upd(row("C2", "Mesa", 1, QJsonValue(), "", ""), row("C2", "Mesa nova", 2, QJsonValue(), "", ""))},
         row("C2", "Mesa nova", 2, QJsonValue(), "", "")},
    };
    for (const auto &c : cases) {
        // Braces wrap the single change in an array, so each one goes as a set and a call of its
        // own. The update of C2 thus meets a row that was already stamped by an earlier save.
        for (const QJsonValue &change : c.before)
            ASSERT_EQ(send({change}), QString()) << c.what;
        EXPECT_EQ(send({del(c.held)}), QString()) << c.what;
    }
    // This test does not seed, so an empty table means that both deletes took effect.
    EXPECT_TRUE(rows().isEmpty());

    // What the client did see still guards the delete.
    ASSERT_EQ(send({ins(row("C3", "Mesa", 1, QJsonValue(), "", ""))}), QString());
    // NMITEM, unlike the blank audit columns, was known to the client, so this difference does
    // count and C3 stays.
    sql("UPDATE TSTITEM SET NMITEM = 'Mesa (outro)' WHERE CDITEM = 'C3'");
    EXPECT_TRUE(send({del(row("C3", "Mesa", 1, QJsonValue(), "", ""))}).contains("Recarregue"));
    EXPECT_EQ(rows().size(), 1);
}

TEST_P(ChangeSetTest, OnlyTableColumnsAreWrittenAndBlobsRoundTrip)
{
    QJsonArray n = row("B1", "Foto", 1);
    // The length 7 is explicit because the data starts with a zero byte, at which a constructor
    // without a length would stop and give an empty array. Three escaped bytes plus the four
    // letters of JPEG make 7. Blobs travel as base64 text at index 5.
    n[5] = QString::fromLatin1(QByteArray("\x00\x01\xffJPEG", 7).toBase64());
    n[8] = "'); DROP TABLE TSTITEM; --"; // a joined display field is never written
    ASSERT_EQ(send({ins(n)}), QString());
    const QJsonArray r = rows()[0].toArray();
    // Compares decoded bytes, so the zero and the 0xff byte must both have survived the trip.
    EXPECT_EQ(QByteArray::fromBase64(r[5].toString().toLatin1()), QByteArray("\x00\x01\xffJPEG", 7));
}

TEST_P(ChangeSetTest, MalformedChangeSetsAreRefused)
{
    const QJsonArray shortRow{"01", "C1"};
    // Each case breaks one rule. The set without CDITEM has two fields and two values, so its
    // length is right and only the absent key can be the reason. "1,5" is a string where a number
    // belongs, and 31/01/2024 is not an ISO date.
    const struct {
        const char *what;
        QJsonArray changes;
        QJsonArray fields;
    } cases[] = {
        {"row shorter than fields", {ins(shortRow)}, Fields},
        {"unknown op", {QJsonObject{{"op", "upsert"}, {"new", row("C1", "a", 1)}}}, Fields},
        {"key missing from fields",
         {ins(QJsonArray{"01", "x"})},
         QJsonArray{QJsonObject{{"name", "CDEMPRESA"}, {"type", "string"}},
                    QJsonObject{{"name", "NMITEM"}, {"type", "string"}}}},
        {"bad date", {ins(row("C1", "a", 1, "31/01/2024"))}, Fields},
        {"text in a float",
         {ins(QJsonArray{"01", "C1", "a", "1,5", QJsonValue(), QJsonValue(), "ANA", "ANA", ""})},
         Fields},
        {"null key",
         {ins(QJsonArray{"01", QJsonValue(), "a", 1, QJsonValue(), QJsonValue(), "ANA", "ANA", ""})},
         Fields},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(send(c.changes, c.fields).isEmpty()) << c.what;
    // Nothing was seeded, so a single row here would have come from a malformed set.
    EXPECT_TRUE(rows().isEmpty());
}

TEST_P(ChangeSetTest, RefusedSetsLeaveNoStatementPreparedOnTheConnection)
{
    if (GetParam() != Backend::PostgreSQL)
        GTEST_SKIP() << "statements prepared on the database server: PostgreSQL";
    // A statement of a method's own that fails inside its transaction.
    m_registry.add("StoreLongName", {rpc::ArgKind::Str}, [](rpc::CallContext &ctx) {
        // The transaction is open when the insert fails. The lambda itself answers null, so the
        // error that refuseAll expects has to come from an exception on the way.
        store::Transaction tx(ctx.db(), ctx.dialect());
        store::exec(ctx.db(), "INSERT INTO TSTITEM (CDEMPRESA, CDITEM, NMITEM) VALUES ('01', 'L1', :P_NMITEM)",
                    {{":P_NMITEM", ctx.str(0)}});
        tx.commit();
        return rpc::Result::null();
    });
    seed();
    // Longer than the column: the database refuses it in the middle of the transaction.
    const QString tooLong(60, QLatin1Char('x'));
    // The set declares NMITEM as 100 wide, so 60 characters fit the declared size and the refusal
    // is left to the database column. toObject() gives a copy, which is why the edited object is
    // assigned back.
    QJsonArray fields = Fields;
    QJsonObject name = fields[2].toObject();
    name["size"] = 100;
    fields[2] = name;
    // The first set fails on its only change. The second fails on its second update, after the one
    // of A2 has already run in the same transaction.
    const QJsonArray refusedSets[] = {
        {ins(row("D1", tooLong, 1))},
        {upd(row("A2", "Cadeira", 3), row("A2", "Cadeira", 4)),
         upd(row("A1", "Mesa", 10.5, "2024-01-31T00:00:00"), row("A1", tooLong, 10.5, "2024-01-31T00:00:00"))},
    };
    // One round makes three refusals: two change sets and one call of the method with its own
    // statement.
    const auto refuseAll = [&] {
        for (const QJsonArray &set : refusedSets)
            EXPECT_FALSE(send(set, fields).isEmpty());
        const QByteArray r = call("StoreLongName", "[{\"str\":\"" + tooLong.toUtf8() + "\"}]", m_token);
        EXPECT_TRUE(r.contains("\"error\"")) << r.toStdString();
    };
    // The calls run on this thread's connection: count what it holds prepared.
    const auto prepared = [&] {
        // pg_prepared_statements lists only the current session's statements, so the count must be
        // taken on the server's connection and not on m_db.
        QString error;
        QSqlDatabase db = store::threadConnection(m_dsn, &error);
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec("SELECT COUNT(*) FROM pg_prepared_statements") && q.next())
            << q.lastError().text().toStdString();
        return q.value(0).toInt();
    };
    // The first round sets the baseline, since some statements may rightly stay prepared for
    // reuse. The 100 further rounds make 300 refusals, so even one statement left behind by each
    // would show clearly.
    refuseAll();
    const int afterOne = prepared();
    for (int i = 0; i < 100; ++i)
        refuseAll();
    EXPECT_EQ(prepared(), afterOne);
    EXPECT_EQ(rows().size(), 2) << "nothing of the refused sets stored";
    // The connection still serves, its kept statements too.
    EXPECT_EQ(send({upd(row("A2", "Cadeira", 3), row("A2", "Cadeira", 5))}), QString());
    // The old value 3 is accepted because the 4 written by the refused set was rolled back each
    // time.
    EXPECT_EQ(rows()[1].toArray()[3].toDouble(), 5.0);
}

// The table's columns are read once per connection, not at every save; a column added to the
// table is written once the schema has changed (SQLite sees any connection's change itself,
// PostgreSQL is told by the migration that made it).
TEST_P(ChangeSetTest, TheTableColumnsAreReadOncePerConnectionAndAgainAfterASchemaChange)
{
    seed();
    // Read after seed(), whose save has already made the server's connection read the columns.
    const int reads = store::detail::columnListReads();
    // The value goes 3, 4, 5, 6. Each old row must match what the previous save stored, and the 6
    // is what the rows sent after the ALTER start from.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(send({upd(row("A2", "Cadeira", 3 + i), row("A2", "Cadeira", 4 + i))}), QString());
    EXPECT_EQ(store::detail::columnListReads(), reads) << "the same connection read the columns again";

    {
        QSqlQuery alter(m_db); // the test's own connection, not the server's
        ASSERT_TRUE(alter.exec("ALTER TABLE TSTITEM ADD COLUMN DSNOTA VARCHAR(20)"))
            << alter.lastError().text().toStdString();
    }
    if (GetParam() != Backend::SQLite)
        store::schemaChanged();
    // The new field becomes the tenth, so both rows get a tenth value: null before, the text
    // after.
    QJsonArray fields = Fields;
    fields.append(QJsonObject{{"name", "DSNOTA"}, {"type", "string"}, {"size", 20}});
    QJsonArray before = row("A2", "Cadeira", 6), after = row("A2", "Cadeira", 6);
    before.append(QJsonValue());
    after.append("nova coluna");
    ASSERT_EQ(send({upd(before, after)}, fields), QString());
    // Queried directly because GetItem does not select DSNOTA.
    EXPECT_EQ(value("SELECT DSNOTA FROM TSTITEM WHERE CDITEM = 'A2'").toString(), "nova coluna");
    // Exactly one more read: the save after the schema change fetched the columns again, once.
    EXPECT_EQ(store::detail::columnListReads(), reads + 1);
}

TEST_P(ChangeSetTest, ADatabaseThatCannotWriteSaysSoAndStoresNothing)
{
    m_registry.add("StorePhoto", {}, [](rpc::CallContext &ctx) {
        store::Transaction tx(ctx.db(), ctx.dialect());
        // The texts given to failureMessage here and after commit are not what the test expects.
        // Whether begin, insert or commit fails, the answer must be cannotWriteMessage().
        if (!tx.isActive())
            return rpc::Result::error(tx.failureMessage("ocupado"));
        // 256 KB is more than one SQLite page can hold, so the insert needs further pages. A small
        // row might fit in a page that already exists and would not meet the page limit.
        store::exec(ctx.db(), "INSERT INTO TSTITEM (CDEMPRESA, CDITEM, FOTO) VALUES ('01', 'N1', :P_FOTO)",
                    {{":P_FOTO", QByteArray(256 * 1024, 'f')}});
        if (!tx.commit())
            return rpc::Result::error(tx.failureMessage("não gravado"));
        return rpc::Result::null();
    });
    seed();
    const bool sqlite = GetParam() == Backend::SQLite;
    // The server's own connection on this thread, put in the state of a full disk or a
    // read-only database (PostgreSQL's disk cannot be filled here).
    const auto onServerConnection = [&](const QString &statement) {
        QString error;
        QSqlDatabase db = store::threadConnection(m_dsn, &error);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(statement)) << q.lastError().text().toStdString() << " | " << statement.toStdString();
    };
    QJsonArray bigPhoto = row("F1", "Foto", 1);
    bigPhoto[5] = QString::fromLatin1(QByteArray(256 * 1024, 'x').toBase64());
    const struct {
        const char *what;
        bool runs;
        QString before, after;
    } cases[] = {
        {"read-only", true, sqlite ? "PRAGMA query_only = ON" : "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY",
         sqlite ? "PRAGMA query_only = OFF" : "SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE"},
        {"disk full", sqlite, sqlite ? "PRAGMA max_page_count = " + value("PRAGMA page_count").toString() : QString(),
         "PRAGMA max_page_count = 1073741823"},
    };
    const QJsonObject before = packet();
    for (const auto &c : cases) {
        if (!c.runs)
            continue;
        ASSERT_NO_FATAL_FAILURE(onServerConnection(c.before));
        EXPECT_EQ(send({ins(bigPhoto)}), store::cannotWriteMessage()) << c.what;
        // Only FOTO differs, from null to the large photo, so the update path is made to write as
        // well.
        QJsonArray withPhoto = row("A2", "Cadeira", 3);
        withPhoto[5] = bigPhoto[5];
        EXPECT_EQ(send({upd(row("A2", "Cadeira", 3), withPhoto)}), store::cannotWriteMessage()) << c.what;
        const QByteArray r = call("StorePhoto", "[]", m_token);
        EXPECT_EQ(errorText(parse(r)), store::cannotWriteMessage()) << c.what << ": " << r.toStdString();
        // The text is compared through QString, since comparing two const char pointers would
        // compare addresses. A session row is small and might still fit when only growth is
        // blocked, so the login is tried in the read-only case alone.
        if (QString(c.what) == "read-only") { // a login writes its session
            const QByteArray login = dispatched().loginAnswer("ANA", m_secret);
            EXPECT_EQ(errorText(parse(login)), store::cannotWriteMessage()) << login.toStdString();
        }
        // The connection is kept for the thread, so the state must be undone before the next case,
        // which would otherwise inherit it.
        ASSERT_NO_FATAL_FAILURE(onServerConnection(c.after));
        EXPECT_EQ(packet(), before) << c.what << ": nothing stored";
    }
    // The same insert of F1 that was refused above, which also shows that its key was not taken.
    EXPECT_EQ(send({ins(bigPhoto)}), QString()) << "writes again once mended";
}

// TEST_P bodies do not run until their suite is instantiated with parameters; GetParam() then
// gives the Backend of the run.
QPX_BACKENDS(ChangeSetTest);

} // namespace
