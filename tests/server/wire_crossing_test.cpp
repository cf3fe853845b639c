// The two sides of the wire read each other: the client's change-set writer (as a call's
// argument) read by the server's reader, and the server's packet writer (straight from a
// query) read by the client's decoder, for every field type, empty and null values and bytes
// a careless writer would break on.
#include "Backend.h"
#include "methods/AssetRecord.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/Field.h"
#include "qvl/data/PacketCodec.h"
#include "qvl/data/RowStore.h"
#include "qvl/net/NetConnection.h"
#include "rpc/Password.h"
#include "store/Sql.h"
#include "wire/ChangeSet.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <limits>

using namespace qpx;
using namespace qpx::test;

namespace {

// Texts that need escaping or are easy to mangle: quotes, backslashes, every control
// character, line and paragraph separators, accents, a character outside the BMP, markup and
// JSON-looking text.
QStringList hostileTexts(bool withNul)
{
    QString controls;
    // Runs from 1 to 31, so one string carries 31 control characters. NUL stays out because
    // PostgreSQL's text can't hold it; it comes in below, when withNul asks for it.
    for (char16_t c = 1; c < 0x20; ++c)
        controls += QChar(c);
    // Each text targets one slip. The seventh is a real backslash followed by u0041, six plain
    // characters, which a reader that unescapes twice would turn into the letter A. The last
    // begins and ends with a space, so a reader that trims is caught. The emoji takes two UTF-16
    // units, which must not be split or replaced.
    QStringList texts{QString::fromUtf8("aspas \" e \\ barra"),
                      controls,
                      QString::fromUtf8("linha\u2028parágrafo\u2029"),
                      QString::fromUtf8("ação çÇ ü ñ €"),
                      QString::fromUtf8("😀 fora do BMP"),
                      QStringLiteral("</script><b>{\"x\":[1,2]}</b>"),
                      QStringLiteral("\\u0041 não é A"),
                      QStringLiteral(" espaços nas pontas ")};
    // QStringLiteral takes its length from the literal itself, so the string has 12 characters and
    // goes on past the NUL. Built from a plain char pointer it would stop at "antes" and test
    // nothing.
    if (withNul)
        texts << QString(QStringLiteral("antes\0depois"));
    return texts;
}

// Holds each byte value once, in order. That takes in zero, the quote, the backslash and values
// above 127 that are not valid UTF-8 by themselves, so a blob treated as text anywhere on the way
// comes back different.
QByteArray allBytes()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

// Edge dates: a leap day in its last second, a midnight whose time part is all zeros, and the
// largest four-digit year. None has milliseconds, so whole seconds are enough to carry them
// exactly.
const QDateTime Leap(QDate(2024, 2, 29), QTime(23, 59, 59));
const QDateTime Early(QDate(1900, 1, 1), QTime(0, 0));
const QDateTime Late(QDate(9999, 12, 31), QTime(12, 30, 5));

// An invalid QVariant stands for null here, and expectSameValue reads it that way. The member
// order matches sampleFields and the column order of the SELECT, since the tests compare by index.
struct Row {
    QVariant text, number, date, blob;
};

// Makes one row per text and cycles through the shorter lists by index. Row 1, for example, gets
// -2.75, Early and the 256 bytes, and row 4 gets 123456789.123456789, Early and "x". That gives 10
// rows with the NUL text and 9 without. The null row must stay last, because the change-set test
// deletes the last row and expects nulls as its old values.
QVector<Row> sampleRows(bool withNul)
{
    QVector<Row> rows;
    const QStringList texts = hostileTexts(withNul);
    // Values that show up a writer with too few digits or too narrow a range: 0.1 has no exact
    // binary form, and the largest double and the smallest denormal sit at the two ends of the
    // exponent. With 8 texts the index never reaches 42; the NUL text, at index 8, is what brings
    // it in.
    const double numbers[] = {0.0,
                              -2.75,
                              1.5,
                              0.1,
                              123456789.123456789,
                              1e-300,
                              std::numeric_limits<double>::max(),
                              -std::numeric_limits<double>::denorm_min(),
                              42};
    const QDateTime dates[] = {Leap, Early, Late};
    for (int i = 0; i < texts.size(); ++i)
        rows.append({texts[i], numbers[i % std::size(numbers)], dates[i % 3], i % 2 ? allBytes() : QByteArray("x")});
    rows.append({QVariant(), QVariant(), QVariant(), QVariant()}); // every field null
    return rows;
}

// The client's data set is built from this list and the decoded change set is checked against it,
// so a change of order here must be made in Row too. Only the text has a size, 200, which both
// tests look for on the far side.
qvl::FieldDefs sampleFields()
{
    return {{"TEXTO", qvl::FieldType::String, 200},
            {"VALOR", qvl::FieldType::Float, 0},
            {"DATA", qvl::FieldType::DateTime, 0},
            {"FOTO", qvl::FieldType::Blob, 0}};
}

// The type of the wanted value picks the conversion, so the received one may be held in another
// type as long as it converts to an equal value. The ASSERT leaves this helper only; the calling
// test goes on to its next field.
void expectSameValue(const QVariant &got, const QVariant &want, const char *what)
{
    if (!want.isValid()) {
        // Passes for an invalid variant and for a typed one that is null, since a reader may use
        // either for a null field.
        EXPECT_FALSE(got.isValid() && !got.isNull()) << what << ": expected null";
        return;
    }
    ASSERT_TRUE(got.isValid()) << what << ": null where a value was written";
    switch (want.typeId()) {
    case QMetaType::Double: {
        const double g = got.toDouble(), w = want.toDouble();
        // Exact equality, with no tolerance: a double has to survive the trip through text bit for
        // bit, and a near miss means that digits were lost.
        EXPECT_EQ(g, w) << what;
        // 0.0 and -0.0 compare equal, so a lost or invented sign on a zero would slip past the
        // line above.
        EXPECT_EQ(std::signbit(g), std::signbit(w)) << what;
        return;
    }
    case QMetaType::QDateTime:
        EXPECT_EQ(got.toDateTime(), want.toDateTime()) << what;
        return;
    case QMetaType::QByteArray:
        EXPECT_EQ(got.toByteArray(), want.toByteArray()) << what;
        return;
    default:
        EXPECT_EQ(got.toString(), want.toString()) << what;
    }
}

// The client's writer → the server's reader.
TEST(WireCrossing, TheClientsChangeSetIsReadByTheServerValueForValue)
{
    qvl::TClientDataSet cds;
    for (const qvl::FieldDef &f : sampleFields())
        cds.AddField(f.name, f.type, f.size);
    cds.CreateDataSet();
    const QVector<Row> rows = sampleRows(true);
    // Fills the current record, so the data set must already be in Append or Edit when this is
    // called, and Post must follow. A null field is written by setting an invalid QVariant.
    const auto write = [&](const Row &r) {
        cds.FieldByName("TEXTO")->SetValue(r.text);
        cds.FieldByName("VALOR")->SetValue(r.number);
        cds.FieldByName("DATA")->SetValue(r.date);
        cds.FieldByName("FOTO")->SetValue(r.blob);
    };
    for (const Row &r : rows) {
        cds.Append();
        write(r);
        cds.Post();
    }
    // Turns the ten appended rows into the starting state. After this the log holds just the three
    // edits below, which is what the count of 3 on the delta relies on.
    cds.MergeChangeLog();
    // One of each change: an update of the first row with the second's values, a delete of
    // the last, an insert of the first's.
    cds.First();
    cds.Edit();
    write(rows[1]);
    cds.Post();
    cds.Last();
    // The row removed is the one with every field null. Its old values must still arrive as four
    // entries, each null, and not as an empty list, which would mean that the side is absent.
    cds.Delete();
    cds.Append();
    write(rows[0]);
    cds.Post();

    const qvl::ChangeSet sent = cds.Delta();
    ASSERT_EQ(sent.changes.size(), 3);
    // As a call's argument: what TNetConnection writes for {"var": …}.
    const QByteArray text = qvl::toJson(QVariant::fromValue(sent));
    QJsonParseError perr;
    // Qt's own parser reads the text first, so badly formed JSON fails here with its own message
    // and is not mistaken for a fault of the server's reader.
    const QJsonDocument doc = QJsonDocument::fromJson(text, &perr);
    ASSERT_EQ(perr.error, QJsonParseError::NoError) << perr.errorString().toStdString();

    wire::ChangeSet got;
    QString error;
    ASSERT_TRUE(wire::ChangeSet::decode(doc.object(), &got, &error)) << error.toStdString();
    ASSERT_EQ(got.fields.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(got.fields[i].name, sampleFields()[i].name);
        EXPECT_EQ(got.fields[i].type, sampleFields()[i].type);
    }
    EXPECT_EQ(got.fields[0].size, 200);
    ASSERT_EQ(got.changes.size(), 3);
    // A named copy, so that the table of expected values can point to it for as long as the loop
    // runs.
    const Row last = rows.last();
    struct Expected {
        wire::ChangeSet::Op op;
        const Row *old, *now;
    } expected[] = {{wire::ChangeSet::Op::Update, &rows[0], &rows[1]},
                    {wire::ChangeSet::Op::Delete, &last, nullptr},
                    {wire::ChangeSet::Op::Insert, nullptr, &rows[0]}};
    // The changes are expected in the order they were made: update, delete, insert. The trace
    // gives the index of the change that differs.
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(got.changes[c].op, expected[c].op);
        // Checks both sides of a change with the same code. A null row pointer means that the side
        // must be empty: an insert has no old values and a delete has no new ones.
        for (const auto &[values, row] : {std::pair{got.changes[c].oldValues, expected[c].old},
                                          std::pair{got.changes[c].newValues, expected[c].now}}) {
            if (!row) {
                EXPECT_TRUE(values.isEmpty());
                continue;
            }
            ASSERT_EQ(values.size(), 4);
            expectSameValue(values[0], row->text, "text");
            expectSameValue(values[1], row->number, "number");
            expectSameValue(values[2], row->date, "date");
            expectSameValue(values[3], row->blob, "blob");
        }
    }
}

// What the server's reader refuses, with its message, never half-read.
TEST(WireCrossing, TheServerRefusesMalformedChangeSets)
{
    // A valid list of four columns shared by the cases below, so that what gets refused there is
    // the change and not the fields.
    const char *fields = R"("fields":[{"name":"K","type":"string","size":4},{"name":"V","type":"float"},)"
                         R"({"name":"D","type":"datetime"},{"name":"B","type":"blob"}])";
    // Each case breaks one rule: not an object, no changes, an unknown operation, an update
    // without old values, three values for four fields, text for a number, 30 February, bad
    // base64, a list as a value, an unknown type, two names that differ only in case, and a field
    // with no name.
    const QByteArray cases[] = {
        "[]",
        "{\"fields\":[]}",
        QByteArray("{") + fields + ",\"changes\":[{\"op\":\"merge\",\"new\":[\"a\",1,null,null]}]}",
        QByteArray("{") + fields + ",\"changes\":[{\"op\":\"update\",\"new\":[\"a\",1,null,null]}]}",
        QByteArray("{") + fields + ",\"changes\":[{\"op\":\"insert\",\"new\":[\"a\",1,null]}]}",
        QByteArray("{") + fields + ",\"changes\":[{\"op\":\"insert\",\"new\":[\"a\",\"um\",null,null]}]}",
        QByteArray("{") + fields + ",\"changes\":[{\"op\":\"insert\",\"new\":[\"a\",1,\"2024-02-30\",null]}]}",
        QByteArray("{") + fields + ",\"changes\":[{\"op\":\"insert\",\"new\":[\"a\",1,null,\"não é base64!\"]}]}",
        QByteArray("{") + fields + ",\"changes\":[{\"op\":\"insert\",\"new\":[[\"a\"],1,null,null]}]}",
        "{\"fields\":[{\"name\":\"K\",\"type\":\"money\"}],\"changes\":[]}",
        "{\"fields\":[{\"name\":\"K\",\"type\":\"string\"},{\"name\":\"k\",\"type\":\"string\"}],\"changes\":[]}",
        "{\"fields\":[{\"type\":\"string\"}],\"changes\":[]}",
    };
    for (const QByteArray &json : cases) {
        SCOPED_TRACE(json.toStdString());
        wire::ChangeSet out;
        // Put there so that the output is not empty at the start. The last check of the loop can
        // then tell a reader that clears its output on refusal from one that leaves it untouched.
        out.fields.append({"X", wire::FieldType::String, 1});
        QString error;
        EXPECT_FALSE(wire::ChangeSet::decode(QJsonDocument::fromJson(json).object(), &out, &error));
        EXPECT_TRUE(error.startsWith(QString::fromUtf8("Conjunto de alterações inválido"))) << error.toStdString();
        // The same input again through the entry that takes raw text, reusing the same output and
        // error, so both ways in have to refuse it.
        EXPECT_FALSE(wire::decodeChangeSet(json, &out, &error));
        EXPECT_TRUE(out.fields.isEmpty() && out.changes.isEmpty());
    }
}

// The server's writer → the client's decoder, from each engine's own column types.
class PacketCrossingTest : public BackendTest {};

TEST_P(PacketCrossingTest, TheServersPacketIsReadByTheClientValueForValue)
{
    const bool pg = dialect() == store::Dialect::PostgreSQL;
    QSqlQuery create(m_db);
    // SQLite keeps the date as text and PostgreSQL as a timestamp. dateBind below is given the
    // dialect so that the value it binds suits the column.
    ASSERT_TRUE(create.exec(pg ? "CREATE TABLE CRUZA (ORDEM INTEGER, TEXTO VARCHAR(200), VALOR DOUBLE PRECISION,"
                                 " DATA TIMESTAMP, FOTO BYTEA)"
                               : "CREATE TABLE CRUZA (ORDEM INTEGER, TEXTO TEXT, VALOR REAL, DATA TEXT, FOTO BLOB)"))
        << create.lastError().text().toStdString();
    // PostgreSQL's text holds no NUL character.
    const QVector<Row> rows = sampleRows(!pg);
    for (int i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        // An invalid QVariant carries no type, so a null is bound as a typed null of its column's
        // type. ORDEM gets the loop index, which lets the query bring the rows back in the order
        // of the list.
        sql("INSERT INTO CRUZA (ORDEM, TEXTO, VALOR, DATA, FOTO) VALUES (?, ?, ?, ?, ?)",
            {i, r.text.isValid() ? r.text : QVariant(QMetaType::fromType<QString>()),
             r.number.isValid() ? r.number : QVariant(QMetaType::fromType<double>()),
             store::dateBind(r.date.toDateTime(), dialect()),
             r.blob.isValid() ? r.blob : QVariant(QMetaType::fromType<QByteArray>())});
    }
    // An empty text stays empty, not null.
    sql("INSERT INTO CRUZA (ORDEM, TEXTO) VALUES (?, ?)", {int(rows.size()), QString("")});

    // ORDEM sorts the rows but is not selected, so the packet has four columns. The field list
    // must follow the order of the SELECT. The row with the empty text has the highest ORDEM and
    // comes last.
    const QByteArray packet =
        store::selectPacket(m_db, "SELECT TEXTO, VALOR, DATA, FOTO FROM CRUZA ORDER BY ORDEM", {},
                            {store::str("TEXTO", 200), store::num("VALOR"), store::date("DATA"), store::blob("FOTO")});
    QString error;
    const qvl::DataPacket got = qvl::decodePacket(packet, &error);
    ASSERT_TRUE(got.isValid()) << error.toStdString();
    ASSERT_EQ(got.fields.size(), 4);
    EXPECT_EQ(got.fields[0].size, 200);
    EXPECT_EQ(got.fields[3].type, qvl::FieldType::Blob);
    ASSERT_EQ(got.rowCount(), rows.size() + 1);
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        expectSameValue(got.rows->value(i, 0), rows[i].text, "text");
        expectSameValue(got.rows->value(i, 1), rows[i].number, "number");
        expectSameValue(got.rows->value(i, 2), rows[i].date, "date");
        expectSameValue(got.rows->value(i, 3), rows[i].blob, "blob");
    }
    const QVariant empty = got.rows->value(int(rows.size()), 0);
    // This is the check that tells empty from null. The comparison after it can't, because Qt
    // treats a null QString and an empty one as equal.
    EXPECT_TRUE(empty.isValid());
    EXPECT_EQ(empty.toString(), QString());
}

// A whole company's list through the real server, decoded by the client as it arrives, holds
// what the server's writer makes of the same query, row for row and value for value.
TEST_P(PacketCrossingTest, ALargeListingThroughTheServerLoadsEveryRow)
{
    constexpr int Assets = 3000; // some 3 MB of answer, many pieces; filling takes long on PostgreSQL
    // A fatal failure inside a helper returns from the helper only; this wrapper makes it end the
    // test as well, before anything is run against a half-built schema.
    ASSERT_NO_FATAL_FAILURE(initSchemaWithServer());
    QString error;
    ASSERT_TRUE(schema::fillAssets(m_db, dialect(), "07", Assets, &error)) << error.toStdString();
    ASSERT_TRUE(schema::refreshStatistics(m_db, dialect(), &error)) << error.toStdString();
    sql("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, IDADMINISTRADOR) VALUES ('TESTE', 'Operador de teste', 'A', 'S')");
    const QString secret = rpc::password::generate(14);
    ASSERT_TRUE(ServerProcess::setPassword(m_dsnText, "TESTE", secret, &error)) << error.toStdString();
    ServerProcess server;
    ASSERT_TRUE(server.start(m_dsnText, &error)) << error.toStdString();

    qvl::TNetConnection net;
    net.ServerName = "QPX00200.rdmBem";
    // With exceptions off, a failed call comes back as an ordinary answer, which IsServerError
    // recognises below, so the test can print the server's message.
    net.ThrowException = false;
    net.Host = server.host();
    net.Port = server.port();
    net.Token = qvl::TNetConnection::Login(server.host(), server.port(), "TESTE", secret, &error);
    ASSERT_FALSE(net.Token.isEmpty()) << error.toStdString();
    // The strings are passed by reference, so they need to be variables that outlive the call and
    // not temporaries.
    QString f[11] = {"T", "T", "T", "T", "", "", "T", "T", "T", "T", "T"};
    const QVariant answer =
        net.call("GetBem", "07", qvl::rpc::Ref(f[0]), qvl::rpc::Ref(f[1]), qvl::rpc::Ref(f[2]), qvl::rpc::Ref(f[3]),
                 qvl::rpc::Ref(f[4]), qvl::rpc::Ref(f[5]), qvl::rpc::Ref(f[6]), qvl::rpc::Ref(f[7]),
                 qvl::rpc::Ref(f[8]), qvl::rpc::Ref(f[9]), qvl::rpc::Ref(f[10]));
    ASSERT_FALSE(qvl::IsServerError(answer)) << qvl::ToServerError(answer).message.toStdString();
    const qvl::DataPacket got = answer.value<qvl::DataPacket>();
    ASSERT_EQ(got.rowCount(), Assets);

    const store::GenericPlans generic(m_db, dialect()); // planned as GetBem plans it
    // Runs the query in this process and decodes it with the same client decoder, so a difference
    // comes from the road through the server. Rows are compared by position, so the ORDER BY here
    // must give the same order as GetBem's answer.
    const QByteArray written = store::selectPacket(
        m_db,
        methods::assetRecordSelect() + " WHERE B.CDEMPRESA = :P_CDEMPRESA ORDER BY B.CDPATRIBEMATIVO, B.CDBEMATIVO",
        {{":P_CDEMPRESA", QString("07")}}, methods::assetRecordFields());
    const qvl::DataPacket expected = qvl::decodePacket(written, &error);
    ASSERT_TRUE(expected.isValid()) << error.toStdString();
    ASSERT_EQ(got.fields.size(), expected.fields.size());
    for (int c = 0; c < expected.fields.size(); ++c) {
        EXPECT_EQ(got.fields[c].name, expected.fields[c].name);
        EXPECT_EQ(got.fields[c].type, expected.fields[c].type);
    }
    // Row by row, so that a difference names its row.
    for (int r = 0; r < Assets; ++r)
        ASSERT_EQ(got.rows->rowValues(r), expected.rows->rowValues(r)) << "row " << r;
}

INSTANTIATE_TEST_SUITE_P(Db, PacketCrossingTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

} // namespace
