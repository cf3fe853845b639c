/*
 * Checks the JSON wire codec by feeding it values and raw text and comparing what comes out.
 * Packets and change sets are encoded, decoded and compared value by value, while hand-written
 * JSON covers other key orders, escapes, broken text and numbers beyond the range of a double.
 * samplePacket() builds the packet that the round-trip and RPC tests share, also as the value
 * inside an RPC answer, so a change to its rows reaches those tests too. The tests keep no state
 * between them; the one that switches the process locale puts it back before it ends.
 */
#include "qvl/data/PacketCodec.h"
#include "qvl/data/RowStore.h"
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace qvl;

namespace {

// Builds five rows over one column of each field type: a full row, an all-null row, one with an
// empty string, and two with extreme floats. Row order matters, because the round-trip test looks
// up row 1 as the null one and row 2 as the empty string.
DataPacket samplePacket()
{
    FieldDefs defs{{"S", FieldType::String, 30},
                   {"F", FieldType::Float, 0},
                   {"D", FieldType::DateTime, 0},
                   {"B", FieldType::Blob, 0}};
    DataPacket p{defs, std::make_shared<RowStore>(defs)};
    // Values go in by column position, so each list follows the order of defs. The index from
    // appendRow() is turned into a physical row first, since setPhysRowValues() works on physical
    // rows.
    auto row = [&](QVariantList values) { p.rows->setPhysRowValues(p.rows->physicalRow(p.rows->appendRow()), values); };
    // The string mixes characters that need escaping with a control character and one outside the
    // 16-bit range. The blob starts with a zero byte, so its length 3 is passed explicitly;
    // without it the array would end there and be empty.
    row({QString::fromUtf8("Ação \"x\" \\ / \n\t é 😀 \x01"), 0.1, QDateTime(QDate(2024, 1, 31), QTime(13, 5, 7, 250)),
         QByteArray("\x00\xff\x10", 3)});
    row({QVariant(), QVariant(), QVariant(), QVariant()});
    row({QString(""), 1e300, QDateTime(QDate(1899, 12, 30), QTime(0, 0)), QByteArray("abc")});
    // Above 2^53 a double can't hold every integer: here neighbours lie 16 apart and the stored
    // value is 123456789012345680. The round trip must return that same double.
    row({QString("big"), 123456789012345678.0, QVariant(), QVariant()});
    row({QString("neg"), -2.5e-300, QVariant(), QVariant()});
    return p;
}

TEST(JsonCodec, PacketRoundTripKeepsEveryValue)
{
    DataPacket p = samplePacket();
    QByteArray json = encodePacket(p);
    QString err;
    DataPacket back = decodePacket(json, &err);
    ASSERT_TRUE(back.isValid()) << err.toStdString();
    ASSERT_EQ(back.fields.size(), 4);
    EXPECT_EQ(back.fields[0].name, "S");
    EXPECT_EQ(back.fields[0].size, 30);
    EXPECT_EQ(back.fields[3].type, FieldType::Blob);
    ASSERT_EQ(back.rowCount(), p.rowCount());
    // The row and column are printed on failure, as "2,1" for the float of the third row.
    for (int r = 0; r < p.rowCount(); ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(back.rows->value(r, c), p.rows->value(r, c)) << r << "," << c;
    EXPECT_TRUE(back.rows->isNull(1, 0));
    EXPECT_FALSE(back.rows->isNull(2, 0)); // "" is not null on the wire
    // Encoding the decoded packet again must give identical bytes, which also covers the field
    // types and sizes not compared one by one above.
    EXPECT_EQ(encodePacket(back), json);
}

TEST(JsonCodec, DecodesEscapesSurrogatesAndKeysInAnyOrder)
{
    QByteArray json = R"( { "rows" : [ ["\u00e7\ud83d\ude00\"\/\n", 1.5E2, "2024-02-29", -0] ],
        "extra": {"a":[1,{"b":null}]},
        "fields" : [ {"size":3,"type":"string","name":"A"}, {"name":"N","type":"float"},
                     {"name":"D","type":"datetime"}, {"name":"T","type":"string"} ] } )";
    QString err;
    DataPacket p = decodePacket(json, &err);
    ASSERT_TRUE(p.isValid()) << err.toStdString();
    EXPECT_EQ(p.rows->value(0, 0).toString(), QString::fromUtf8("ç😀\"/\n"));
    EXPECT_DOUBLE_EQ(p.rows->value(0, 1).toDouble(), 150);
    // A date without a time reads as midnight.
    EXPECT_EQ(p.rows->value(0, 2).toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
    // A number in a string column keeps its text: "-0" would lose its sign if it went through an
    // integer.
    EXPECT_EQ(p.rows->value(0, 3).toString(), "-0");
}

TEST(JsonCodec, MalformedInputGivesErrorNotCrash)
{
    // The entries go from broken outer structure to faulty field definitions, rows longer or
    // shorter than the field list, and bad cells. 2024-02-30 is well formed but no real day. 12-34
    // sits in a string column, where a number's text is kept, so its syntax has to be checked
    // there as well.
    const char *bad[] = {
        "",
        "{",
        "[]",
        R"({"rows":[]})",
        R"({"fields":[{"type":"string"}],"rows":[]})",
        R"({"fields":[{"name":"A","type":"money"}],"rows":[]})",
        R"({"fields":[{"name":"A","type":"float"}],"rows":[[1,2]]})",
        R"({"fields":[{"name":"A","type":"float"},{"name":"B","type":"float"}],"rows":[[1]]})",
        R"({"fields":[{"name":"A","type":"string"}],"rows":[["abc]]})",
        R"({"fields":[{"name":"A","type":"string"}],"rows":[["\x"]]})",
        R"({"fields":[{"name":"A","type":"string"}],"rows":[["\u12"]]})",
        R"({"fields":[{"name":"A","type":"datetime"}],"rows":[["2024-02-30T00:00:00"]]})",
        R"({"fields":[{"name":"A","type":"blob"}],"rows":[["***"]]})",
        R"({"fields":[{"name":"A","type":"float"}],"rows":[[1.2.3]]})",
        R"({"fields":[{"name":"A","type":"float"}],"rows":[[tru]]})",
        R"({"fields":[{"name":"A","type":"string"}],"rows":[[12-34]]})",
        R"({"fields":[],"rows":[]} trailing)",
    };
    for (const char *json : bad) {
        // Declared inside the loop, so a message left by the previous entry can't satisfy the
        // check.
        QString err;
        DataPacket p = decodePacket(QByteArrayView(json, qsizetype(strlen(json))), &err);
        EXPECT_FALSE(p.isValid()) << json;
        EXPECT_TRUE(err.startsWith(QString::fromUtf8("JSON inválido"))) << json << " → " << err.toStdString();
    }
    // A parser that recursed once per bracket without a limit could exhaust the stack here. The
    // test asks only for an error, whichever reason is given.
    QByteArray deep(100000, '[');
    QString err;
    EXPECT_FALSE(parseJson(deep, &err).isValid());
    EXPECT_FALSE(err.isEmpty());
}

// Numbers beyond a double read as infinity or zero, also when the process runs with a
// locale whose decimal point is a comma (Qt applications take the user's locale).
TEST(JsonCodec, OutOfRangeNumbersIgnoreTheProcessLocale)
{
    // Copied into a string because a later setlocale() may overwrite the buffer its result points
    // to.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    bool comma = false;
    // Locale names differ between systems; the first one accepted stays active for the rest of the
    // test.
    for (const char *name : {"de_DE.UTF-8", "pt_BR.UTF-8", "de_DE.utf8", "pt_BR.utf8"})
        if (std::setlocale(LC_NUMERIC, name)) {
            comma = true;
            break;
        }
    // A destructor puts the locale back on every way out, including the early returns of
    // GTEST_SKIP and ASSERT_TRUE. Otherwise later tests in the process would run with a decimal
    // comma.
    struct Restore {
        std::string s;
        ~Restore() { std::setlocale(LC_NUMERIC, s.c_str()); }
    } restore{saved};
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    QString err;
    DataPacket p = decodePacket(R"({"fields":[{"name":"F","type":"float"}],
        "rows":[[1.5e400],[-2.5E+999],[1.5e-400],[-0.5e-999]]})",
                                &err);
    ASSERT_TRUE(p.isValid()) << err.toStdString();
    // The largest double is about 1.8e308 and the smallest above zero about 5e-324, so 1.5e400
    // becomes infinity and 1.5e-400 becomes zero, each with its sign kept.
    const std::vector<double> expected{INFINITY, -INFINITY, 0.0, -0.0};
    for (int r = 0; r < 4; ++r) {
        const double v = p.rows->value(r, 0).toDouble();
        EXPECT_EQ(v, expected[size_t(r)]) << r;
        // 0.0 and -0.0 compare equal, so only the sign bit tells the last two rows apart.
        EXPECT_EQ(std::signbit(v), std::signbit(expected[size_t(r)])) << r;
    }
}

TEST(JsonCodec, ChangeSetRoundTrip)
{
    ChangeSet cs;
    cs.fields = {{"K", FieldType::String, 4}, {"V", FieldType::Float, 0}, {"D", FieldType::DateTime, 0}};
    QDateTime d(QDate(2024, 5, 6), QTime(0, 0));
    // An insert carries only new values, a delete only old ones and an update both; the absent
    // side must come back as an empty list.
    cs.changes << ChangeSet::Change{ChangeSet::Op::Insert, {}, {QString("a"), 1.25, d}}
               << ChangeSet::Change{ChangeSet::Op::Update, {QString("b"), 2.0, QVariant()}, {QString("b"), 3.0, d}}
               << ChangeSet::Change{ChangeSet::Op::Delete, {QString("c"), QVariant(), QVariant()}, {}};
    QByteArray json = encodeChangeSet(cs);
    ChangeSet back;
    QString err;
    ASSERT_TRUE(decodeChangeSet(json, &back, &err)) << err.toStdString();
    ASSERT_EQ(back.changes.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.changes[i].op, cs.changes[i].op);
        EXPECT_EQ(back.changes[i].oldValues, cs.changes[i].oldValues) << i;
        EXPECT_EQ(back.changes[i].newValues, cs.changes[i].newValues) << i;
    }
    // An update without its old values is refused, and so is an operation name outside the known
    // ones.
    EXPECT_FALSE(decodeChangeSet(R"({"fields":[{"name":"K","type":"string"}],"changes":[{"op":"update","new":["x"]}]})",
                                 &back, &err));
    EXPECT_FALSE(decodeChangeSet(R"({"fields":[{"name":"K","type":"string"}],"changes":[{"op":"merge","new":["x"]}]})",
                                 &back, &err));
}

TEST(JsonCodec, RpcResponses)
{
    DataPacket p = samplePacket();
    QByteArray body =
        "{\"jsonrpc\":\"2.0\",\"result\":{\"refs\":[\"0001\",\"x\"],\"value\":" + encodePacket(p) + "},\"id\":7}";
    RpcResponse r = parseRpcResponse(body);
    ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
    EXPECT_EQ(r.refs, QStringList({"0001", "x"}));
    // An object shaped like a packet is turned into a DataPacket, whereas the plain object in the
    // next answer stays a map.
    ASSERT_TRUE(r.value.canConvert<DataPacket>());
    EXPECT_EQ(r.value.value<DataPacket>().rowCount(), p.rowCount());

    r = parseRpcResponse(R"({"jsonrpc":"2.0","id":1,"result":{"value":{"n":12,"x":1.5,"s":"t","l":[true,null]}}})");
    ASSERT_TRUE(r.ok);
    QVariantMap m = r.value.toMap();
    EXPECT_EQ(m["n"].toLongLong(), 12);
    EXPECT_DOUBLE_EQ(m["x"].toDouble(), 1.5);
    EXPECT_EQ(m["l"].toList().size(), 2);

    r = parseRpcResponse(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"Bem não encontrado"}})");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errorCode, -32000);
    EXPECT_EQ(r.errorMessage, QString::fromUtf8("Bem não encontrado"));

    // A body that isn't JSON, such as a proxy's error page, is reported with JSON-RPC's parse
    // error code.
    r = parseRpcResponse("<html>502</html>");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errorCode, -32700);
    EXPECT_TRUE(r.errorMessage.startsWith(QString::fromUtf8("Resposta inválida do servidor")));
}

// A batch's answers are matched to the calls by id, whatever their order; a call left without
// an answer fails alone; a body that is no array fails every call.
TEST(JsonCodec, BatchResponsesFollowTheCallsIds)
{
    // The answers arrive as 12, 11, 13 while the calls are 11, 12, 13, 14. So r[0] comes from the
    // second answer, r[1] from the first, and r[3] has none.
    const QByteArray body = "[{\"jsonrpc\":\"2.0\",\"id\":12,\"error\":{\"code\":-32000,\"message\":\"Grupo inválido\","
                            "\"data\":{\"field\":\"CDGRUPOBEM\"}}},"
                            "{\"jsonrpc\":\"2.0\",\"id\":11,\"result\":{\"refs\":[\"T\"],\"value\":" +
                            encodePacket(samplePacket()) +
                            "}},{\"jsonrpc\":\"2.0\",\"id\":13,\"result\":{\"value\":[1,2]}}]";
    RpcResponse whole;
    // Starts as true so that the check below proves the call wrote false.
    bool truncated = true;
    const QList<RpcResponse> r = parseRpcBatchResponse(body, {11, 12, 13, 14}, &whole, &truncated);
    ASSERT_EQ(r.size(), 4);
    EXPECT_FALSE(truncated);
    ASSERT_TRUE(r[0].ok) << r[0].errorMessage.toStdString();
    EXPECT_EQ(r[0].value.value<DataPacket>().rowCount(), samplePacket().rowCount());
    EXPECT_EQ(r[0].refs, QStringList{"T"});
    EXPECT_FALSE(r[1].ok);
    EXPECT_EQ(r[1].errorCode, -32000);
    EXPECT_EQ(r[1].errorMessage, QString::fromUtf8("Grupo inválido"));
    EXPECT_EQ(r[1].errorField, "CDGRUPOBEM");
    ASSERT_TRUE(r[2].ok);
    EXPECT_EQ(r[2].value.toList().size(), 2);
    EXPECT_FALSE(r[3].ok) << "no answer for id 14";
    EXPECT_FALSE(r[3].errorMessage.isEmpty());

    // Failures of the whole batch return an empty list and put the reason in whole. The last two
    // share a code, and only truncated tells a body cut in half from one that is complete but
    // wrong.
    const struct {
        const char *why;
        QByteArray body;
        int code;
        bool truncated;
    } wholeFailures[] = {
        {"the batch refused", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Lote grande"}})", -32600,
         false},
        {"one answer for a batch", R"({"jsonrpc":"2.0","id":11,"result":{"value":1}})", -32603, false},
        {"cut short", body.left(body.size() / 2), -32700, true},
        {"malformed", "[{\"id\":11,\"result\":}]", -32700, false},
    };
    for (const auto &c : wholeFailures) {
        SCOPED_TRACE(c.why);
        // Cleared for each case, so an error code from the case before can't pass for this one.
        whole = RpcResponse();
        EXPECT_TRUE(parseRpcBatchResponse(c.body, {11}, &whole, &truncated).isEmpty());
        EXPECT_FALSE(whole.ok);
        EXPECT_EQ(whole.errorCode, c.code);
        EXPECT_FALSE(whole.errorMessage.isEmpty());
        EXPECT_EQ(truncated, c.truncated);
    }
}

TEST(JsonCodec, WritersEscapeAndKeepPrecision)
{
    // QVariantMap sorts its keys, which fixes the order of the expected text. JSON has no
    // infinity, so "inf" is written as null.
    QVariantMap m{{"s", QString::fromUtf8("a\"b\\c\n\x02é")},
                  {"d", 0.1},
                  {"big", 1e21},
                  {"n", QVariant()},
                  {"i", 42},
                  {"inf", INFINITY},
                  {"l", QStringList{"x"}}};
    QByteArray json = toJson(m);
    EXPECT_EQ(json, QByteArray(R"({"big":1e+21,"d":0.1,"i":42,"inf":null,"l":["x"],"n":null,"s":"a\"b\\c\n\u0002é"})"));
    QString err;
    QVariantMap back = parseJson(json, &err).toMap();
    ASSERT_TRUE(err.isEmpty()) << err.toStdString();
    EXPECT_EQ(back["s"], m["s"]);
    EXPECT_DOUBLE_EQ(back["d"].toDouble(), 0.1);
    // Compared exactly, without tolerance: the digits written must lead back to the same double,
    // down to the smallest (5e-324) and up to the largest.
    for (double v : {0.1, 1.0 / 3, 123456789.123456789, 5e-324, 1.7976931348623157e308}) {
        QByteArray out;
        json::writeNumber(out, v);
        EXPECT_EQ(parseJson(out).toDouble(), v) << out.constData();
    }
}

} // namespace
