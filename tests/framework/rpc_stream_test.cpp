// Answers read as they arrive: the reader fed in pieces gives what the whole body gives,
// wherever the pieces split it; an answer cut short is never a success; and a connection
// reading a chunked answer from a server in this process loads the same list.
#include "qvl/core/Quorvel.h"
#include "qvl/data/PacketCodec.h"
#include "qvl/data/RowStore.h"
#include "qvl/net/NetConnection.h"
#include <QUuid>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

using namespace qvl;

namespace {

// Only the fields member, without braces, so that cases can place it before or after the rows. The
// four fields fix the length of a row at four values.
const char *const kFields = R"("fields":[{"name":"S","type":"string","size":30},{"name":"F","type":"float"},)"
                            R"({"name":"D","type":"datetime"},{"name":"B","type":"blob"}])";

// The text is inserted as it stands, without checking. A case can therefore close the result
// itself and add a sibling key, as the one with both a result and an error does.
QByteArray envelope(const QByteArray &result)
{
    return R"({"jsonrpc":"2.0","id":7,"result":)" + result + "}";
}

// Answers of every form the reader must take: packets as the server writes them (every field
// type, escapes, raw multi-byte UTF-8, nulls, empty texts), packets in other layouts, values
// that are no packet and errors.
const QList<QByteArray> &answers()
{
    // Built once and returned by reference. The first entry must stay the full packet, because a
    // test below reads it by index and checks its values.
    static const QList<QByteArray> list = [] {
        // The last rows put other JSON types into fields: a number and true in the string field,
        // and empty texts in the blob and date fields. A date without a time also occurs.
        const QByteArray rows =
            QByteArray(
                R"("rows":[["Ação \"x\" \\ \/ \n\t\u0001 \u00e7\ud83d\ude00 € 😀",0.1,"2024-01-31T13:05:07.250",)") +
            R"("AP8Q"],[null,null,null,null],["",1e300,"1899-12-30T00:00:00","YWJj"],)" +
            R"([12345,-2.5e-300,"2024-02-29",""],[true,-0,"",null],["çãõ",1.5E2,null,"AP8Q"]])";
        const QByteArray packet = "{" + QByteArray(kFields) + "," + rows + "}";
        // The order of keys matters for a reader that works as bytes arrive: refs may follow the
        // value, rows may precede the fields, and an error may come after a result already read. A
        // packet may also be the result itself or sit inside a map, and the last entry has neither
        // result nor error.
        return QList<QByteArray>{
            envelope(R"({"refs":["0000000042","ação"],"value":)" + packet + "}"),
            envelope(R"({"refs":[],"value":{)" + QByteArray(kFields) + R"(,"rows":[]}})"),
            envelope(R"({"refs":[],"value":{"fields":[],"rows":[]}})"),
            envelope(R"({"value":)" + packet + R"(,"refs":["depois"]})"),
            envelope(R"({"refs":[],"value":{)" + QByteArray(kFields) + "," + rows + R"(,"extra":{"a":[1]}}})"),
            envelope(R"({"refs":[],"value":{)" + rows + "," + QByteArray(kFields) + "}}"),
            envelope(packet),
            " \n{ \"jsonrpc\" : \"2.0\" , \"id\" : 7 , \"result\" : { \"refs\" : [ \"a\" ] , \"value\" : { " +
                QByteArray(kFields) +
                " , \"rows\" : [ [ \"x\" , 1 , null , null ] , [ null , 2.5 , null , null ] ] "
                "} } }\n",
            envelope(R"({"refs":["x"],"value":"texto \u00e9 ✓"})"),
            envelope(R"({"refs":[],"value":12.5})"),
            envelope(R"({"refs":[],"value":null})"),
            envelope(R"({"refs":[],"value":{"n":12,"l":[true,false,null],"p":)" + packet + "}}"),
            envelope(R"("token-de-sessão")"),
            R"({"jsonrpc":"2.0","id":7,"error":{"code":-32000,"message":"Já existe bem com este número."}})",
            envelope(R"({"refs":[],"value":)" + packet + R"(}, "error":{"code":-32001,"message":"Sessão encerrada."})"),
            R"({"jsonrpc":"2.0","id":7})",
        };
    }();
    return list;
}

std::string describe(const RpcResponse &r)
{
    // One line of text covers the response, so a single comparison finds a difference in any part
    // and prints it. The three strings go into one arg call, which replaces them together, so a
    // percent sign and digit inside a message is not taken for a placeholder.
    return QStringLiteral("ok=%1 code=%2 message=%3 refs=%4 value=%5")
        .arg(r.ok)
        .arg(r.errorCode)
        .arg(r.errorMessage, r.refs.join(QLatin1Char('|')), QString::fromUtf8(toJson(r.value)))
        .toStdString();
}

// What the reader gives for body cut into pieces at the given offsets.
RpcResponse readInPieces(const QByteArray &body, const std::vector<qsizetype> &cuts, bool *incomplete = nullptr)
{
    RpcResponseReader reader(1); // every piece read as it comes
    qsizetype at = 0;
    std::vector<qsizetype> ends = cuts;
    // The end of the body closes the last piece, so an empty list of cuts feeds everything at
    // once. Offsets must be ascending and within the body: cuts 2 and 5 of 9 bytes give pieces of
    // 2, 3 and 4.
    ends.push_back(body.size());
    for (qsizetype end : ends) {
        // A false return means the reader wants no more input. The loop ends, and finish still
        // delivers the outcome.
        if (!reader.feed(body.constData() + at, size_t(end - at)))
            break;
        at = end;
    }
    RpcResponse r = reader.finish();
    // Asked only after finish, when it is settled whether the answer had reached its end.
    if (incomplete)
        *incomplete = reader.incomplete();
    return r;
}

std::vector<qsizetype> everyByte(qsizetype size)
{
    // For a body of 4 bytes this gives 1, 2 and 3, hence four pieces of one byte. Sizes 0 and 1
    // need no cut.
    std::vector<qsizetype> cuts;
    for (qsizetype i = 1; i < size; ++i)
        cuts.push_back(i);
    return cuts;
}

TEST(RpcStream, AnyPiecesGiveWhatTheWholeBodyGives)
{
    for (const QByteArray &body : answers()) {
        SCOPED_TRACE(body.toStdString());
        const RpcResponse reference = parseRpcResponse(body);
        // Without this, a mistake in the table could pass unnoticed, with both readers refusing
        // the body in the same way.
        ASSERT_NE(reference.errorCode, -32700) << "the table holds only well-formed answers";
        const std::string whole = describe(reference);
        EXPECT_EQ(describe(readInPieces(body, {})), whole);
        EXPECT_EQ(describe(readInPieces(body, everyByte(body.size()))), whole);
        // Some of these splits fall inside a UTF-8 sequence, an escape, a surrogate pair or a
        // number, where the reader has to carry state into the next piece. Offsets 0 and the full
        // size add an empty piece at either end.
        for (qsizetype k = 0; k <= body.size(); ++k)
            ASSERT_EQ(describe(readInPieces(body, {k})), whole) << "split at " << k;
    }
    // The listing's packet, value for value (the description above compares it as text).
    const RpcResponse r = readInPieces(answers()[0], everyByte(answers()[0].size()));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.refs, QStringList({"0000000042", QString::fromUtf8("ação")}));
    const DataPacket p = r.value.value<DataPacket>();
    ASSERT_EQ(p.rowCount(), 6);
    EXPECT_EQ(p.rows->value(0, 0).toString(), QString::fromUtf8("Ação \"x\" \\ / \n\t\x01 ç😀 € 😀"));
    EXPECT_EQ(p.rows->value(0, 2).toDateTime(), QDateTime(QDate(2024, 1, 31), QTime(13, 5, 7, 250)));
    EXPECT_EQ(p.rows->value(0, 3).toByteArray(), QByteArray("\x00\xff\x10", 3));
    EXPECT_TRUE(p.rows->isNull(1, 0) && p.rows->isNull(1, 1) && p.rows->isNull(1, 2) && p.rows->isNull(1, 3));
    EXPECT_EQ(p.rows->value(2, 0).toString(), QString(""));
    EXPECT_FALSE(p.rows->isNull(2, 0));
    // A bare number or true in a string field is kept as its text.
    EXPECT_EQ(p.rows->value(3, 0).toString(), "12345");
    EXPECT_EQ(p.rows->value(4, 0).toString(), "true");
    EXPECT_TRUE(p.rows->isNull(4, 2)); // an empty date is null
    EXPECT_EQ(p.rows->value(5, 1).toDouble(), 150);
}

TEST(RpcStream, AnAnswerCutShortIsNeverASuccess)
{
    for (const QByteArray &body : answers()) {
        SCOPED_TRACE(body.toStdString());
        // Every cut before the end of the answer (trailing white space is no part of it).
        const qsizetype end = body.trimmed().size() + body.indexOf(body.trimmed());
        // The full length is excluded because it is a success for most bodies. Zero is included:
        // no bytes at all is also an incomplete answer.
        for (qsizetype k = 0; k < end; ++k) {
            const QByteArray cut = body.left(k);
            // The cut body is fed once as a whole and once byte by byte, since the end may be met
            // in the middle of a piece or between two.
            for (const std::vector<qsizetype> &pieces : {std::vector<qsizetype>{}, everyByte(k)}) {
                bool incomplete = false;
                const RpcResponse r = readInPieces(cut, pieces, &incomplete);
                ASSERT_FALSE(r.ok) << "cut at " << k;
                // A prefix of a correct answer has to be reported as incomplete and not as
                // malformed, because callers word the two failures differently.
                ASSERT_TRUE(incomplete) << "cut at " << k << ": " << describe(r);
                // Rows read before the cut must not leak out as a shorter listing.
                ASSERT_FALSE(r.value.isValid()) << "cut at " << k;
            }
        }
    }
}

TEST(RpcStream, MalformedAnswersAreRefusedInAnyPieces)
{
    const QByteArray f = kFields;
    // Most cases break inside the rows, which are read while they arrive: one value too many or
    // too few, bad escapes, a text in the number field, an impossible date, a stray comma or
    // letter. The last one has a closing brace too many, followed by text.
    const QByteArray bad[] = {
        "<html>502 Bad Gateway</html>",
        envelope(R"({"refs":[],"value":{)" + f + R"(,"rows":[["a",1,null,null,5]]}})"),
        envelope(R"({"refs":[],"value":{)" + f + R"(,"rows":[["a",1,null]]}})"),
        envelope(R"({"refs":[],"value":{)" + f + R"(,"rows":[["\x",1,null,null]]}})"),
        envelope(R"({"refs":[],"value":{)" + f + R"(,"rows":[["\u12g4",1,null,null]]}})"),
        envelope(R"({"refs":[],"value":{)" + f + R"(,"rows":[["a","um",null,null]]}})"),
        envelope(R"({"refs":[],"value":{)" + f + R"(,"rows":[["a",1,"2024-02-30",null]]}})"),
        envelope(R"({"refs":[],"value":{)" + f + R"(,"rows":[["a",1,null,"***"]]}})"),
        envelope(R"({"refs":[],"value":{)" + f + R"(,"rows":[["a",1,null,null]],}})"),
        envelope(R"({"refs":[],"value":{)" + f + R"(,"rows":[["a",1,null,null]x]}})"),
        envelope(R"({"refs":[],"value":{)" + f + R"(,"rows":[["a",1e,null,null]]}})"),
        envelope(R"({"refs":[],"value":{)" + f + R"(,"rows":[["a",nul,null,null]]}})"),
        envelope(R"({"refs":[],"value":{)" + f + R"(,"rows":[[12-34,1,null,null]]}})"),
        envelope(R"({"refs":[],"value":{"fields":[{"name":"A","type":"money"}],"rows":[]}})"),
        envelope(R"({"refs":[],"value":{)" + f + R"(,"rows":[]}}})") + "lixo",
    };
    for (const QByteArray &body : bad) {
        SCOPED_TRACE(body.toStdString());
        // The reader for whole bodies must refuse the case as well, so the two agree on what is
        // malformed.
        ASSERT_FALSE(parseRpcResponse(body).ok);
        for (const std::vector<qsizetype> &pieces : {std::vector<qsizetype>{}, everyByte(body.size())}) {
            // Starts as true so that the check below holds only if the reader really answers
            // false.
            bool incomplete = true;
            const RpcResponse r = readInPieces(body, pieces, &incomplete);
            EXPECT_FALSE(r.ok);
            // Malformed takes precedence over incomplete, even when the reader stops long before
            // the end of the body.
            EXPECT_FALSE(incomplete);
            EXPECT_EQ(r.errorCode, -32700);
            EXPECT_TRUE(r.errorMessage.startsWith(QString::fromUtf8("Resposta inválida do servidor"))) << describe(r);
            EXPECT_FALSE(r.value.isValid());
        }
    }
}

// A listing of n rows in the server's form, every field type in it.
QByteArray listing(int n)
{
    // Opens the root, result and value objects and the array of rows. The return statement closes
    // them in reverse order, so its text has to change together with this one.
    QByteArray body =
        R"({"jsonrpc":"2.0","id":1,"result":{"refs":["ação"],"value":{)" + QByteArray(kFields) + R"(,"rows":[)";
    for (int i = 0; i < n; ++i) {
        if (i)
            body += ',';
        // The day is 1 + i % 28, which exists in every month, and is padded to two digits: row 4
        // has 05 and row 28 has 01 again. Rows divisible by 3 have a null blob.
        body += QStringLiteral(R"(["Bem nº %1 — ação \"%1\" 😀",%2,"2024-03-%3T10:00:00",%4])")
                    .arg(i)
                    .arg(i * 1.25)
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .arg(i % 3 ? QStringLiteral("\"AP8Q\"") : QStringLiteral("null"))
                    .toUtf8();
    }
    return body + "]}}}";
}

// A JSON-RPC endpoint in this process that sends a fixed body the way it is told: chunked in
// pieces of a size, or with its length; cut short after a number of bytes when asked.
class StreamServer {
public:
    QByteArray body;
    // A test sets these fields between its calls, and a request takes its own copy of them.
    size_t piece = 64 * 1024;
    bool chunked = true;
    qsizetype cutAt = -1; // ≥ 0: the connection is dropped after this many bytes of the body
    int stallMs = 0;      // with cutAt: the server goes quiet this long before it drops it

    StreamServer()
    {
        m_server.Post("/rpc", [this](const httplib::Request &, httplib::Response &res) {
            // The provider runs after this handler has returned, so it works on copies. The test
            // may already have changed the fields for the next call while an earlier answer is
            // still being sent.
            const QByteArray text = body;
            const size_t piece = this->piece, stop = cutAt >= 0 ? size_t(cutAt) : size_t(text.size());
            const bool cut = cutAt >= 0;
            const int stall = stallMs;
            // Called again and again with the offset reached so far, sending one piece at a time.
            // A body of 2500 bytes in pieces of 1000 goes out as 1000, 1000 and 500.
            const auto provide = [text, piece, stop, cut, stall](size_t offset, httplib::DataSink &sink, bool chunks) {
                // Reached when the answer is to be cut. A whole body does not come here, because
                // its transfer ends with done() or with the announced length.
                if (offset >= stop) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(stall));
                    return false; // the connection is dropped without the rest
                }
                // Limited by stop, so the last piece before a cut may be shorter than the others.
                const size_t n = std::min(piece, stop - offset);
                if (!sink.write(text.constData() + offset, n))
                    return false;
                // done() sends the chunk that ends a chunked body. It is withheld for a cut at the
                // full length, so that every byte arrives but the end mark does not.
                if (chunks && !cut && offset + n == size_t(text.size()))
                    sink.done();
                return true;
            };
            if (chunked)
                res.set_chunked_content_provider("application/json", [provide](size_t offset, httplib::DataSink &sink) {
                    return provide(offset, sink, true);
                });
            else
                res.set_content_provider(
                    size_t(text.size()), "application/json",
                    [provide](size_t offset, size_t, httplib::DataSink &sink) { return provide(offset, sink, false); });
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~StreamServer()
    {
        // The loop must be told to stop before the join, which would otherwise wait without end.
        m_server.stop();
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

class RpcStreamConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        Quorvel::SetToken(QUuid::createUuid().toString(QUuid::WithoutBraces));
        net.ServerName = "QPX00200.rdmBem";
        net.ThrowException = false;
        // The port is read from the server when the connection opens. The hook captures the
        // fixture, which owns both sides and outlives the connection.
        net.BeforeConnect = [this](TNetConnection &c) {
            c.Host = "127.0.0.1";
            c.Port = server.port();
        };
    }
    void TearDown() override { Quorvel::ClearSession(); }
    // Declared before net, so net is destroyed first, while the server is still running.
    StreamServer server;
    TNetConnection net;
};

TEST_F(RpcStreamConnection, AChunkedListingLoadsTheSameRowsInAnyPieces)
{
    server.body = listing(3000);
    const RpcResponse whole = parseRpcResponse(server.body);
    ASSERT_TRUE(whole.ok);
    // The whole-body reader gives the reference, and comparing the JSON text covers 3000 rows in
    // one step.
    const QByteArray expected = toJson(whole.value);
    // Seven bytes split nearly every value, while 64 KiB holds many rows at once. The same
    // connection object serves all six rounds.
    for (size_t piece : {size_t(7), size_t(1000), size_t(64 * 1024)}) {
        for (bool chunked : {true, false}) {
            SCOPED_TRACE(testing::Message() << "pieces of " << piece << (chunked ? ", chunked" : ", with length"));
            server.piece = piece;
            server.chunked = chunked;
            // Set anew in each round, so the value written by the round before cannot satisfy the
            // check below.
            QString ref = "antes";
            const QVariant answer = net.call("GetBem", rpc::Ref(ref));
            ASSERT_EQ(answer.metaType(), QMetaType::fromType<DataPacket>())
                << (IsServerError(answer) ? ToServerError(answer).message.toStdString() : "");
            EXPECT_EQ(answer.value<DataPacket>().rowCount(), 3000);
            EXPECT_EQ(toJson(answer), expected);
            EXPECT_EQ(ref, QString::fromUtf8("ação"));
        }
    }
}

TEST_F(RpcStreamConnection, AnAnswerCutShortFailsWithAClearMessageAndTheNextCallWorks)
{
    server.body = listing(3000);
    const QString message = QStringLiteral("A conexão com o servidor de aplicação em 127.0.0.1:%1 foi interrompida "
                                           "antes do fim da resposta; nada foi carregado. Repita a operação.")
                                .arg(server.port());
    // Cut inside the rows, at a piece's end, and right before the last chunk: chunked and not.
    const qsizetype size = server.body.size();
    // Zero sends no byte of the body. Size minus 3 leaves off just the three closing braces, so
    // the rows are complete but the answer is not. The last one rounds down to a multiple of the
    // piece size.
    for (qsizetype cut : {qsizetype(0), size / 2, size - 3, (size / 1000) * 1000}) {
        for (bool chunked : {true, false}) {
            SCOPED_TRACE(testing::Message() << "cut at " << cut << (chunked ? ", chunked" : ", with length"));
            server.piece = 1000;
            server.chunked = chunked;
            server.cutAt = cut;
            QString ref = "antes";
            const QVariant answer = net.call("GetBem", rpc::Ref(ref));
            ASSERT_TRUE(IsServerError(answer));
            // A dropped connection has a code of its own, different from that of a timeout and
            // from that of a body which arrives whole but ends too early.
            EXPECT_EQ(ToServerError(answer).code, seConnect);
            EXPECT_EQ(ToServerError(answer).message, message);
            // The refs come before the rows in this body and may have been read already, but they
            // must not be written back from a failed call.
            EXPECT_EQ(ref, "antes");
            // With the cut removed the next call succeeds on the same object, without an explicit
            // Open.
            server.cutAt = -1;
            EXPECT_EQ(net.call("GetBem", rpc::Ref(ref)).value<DataPacket>().rowCount(), 3000);
        }
    }
    // The whole body with its final chunk missing.
    server.chunked = true;
    server.body = listing(10);
    // The JSON is complete here and only the transfer is not. It still counts as interrupted,
    // because without the end mark the client cannot know that nothing was to follow.
    server.cutAt = server.body.size();
    QVariant answer = net.call("GetBem");
    ASSERT_TRUE(IsServerError(answer));
    EXPECT_EQ(ToServerError(answer).message, message);

    // A server that goes quiet halfway through the rows times out as one that never answers.
    server.body = listing(3000);
    server.cutAt = server.body.size() / 2;
    server.stallMs = 2500;
    // The server stays quiet for 2.5 seconds, longer than this limit, so the read gives up before
    // the connection is dropped.
    net.ReadTimeoutSec = 1;
    answer = net.call("GetBem");
    ASSERT_TRUE(IsServerError(answer));
    EXPECT_EQ(ToServerError(answer).code, seTimeout);
    EXPECT_EQ(ToServerError(answer).message,
              QString("O servidor de aplicação em 127.0.0.1:%1 não respondeu a tempo.").arg(server.port()));
}

TEST_F(RpcStreamConnection, ErrorsAndOtherValuesArriveAsBefore)
{
    // Pieces of five bytes split the keys and the message, so a short error also has to be put
    // together from many parts.
    server.piece = 5;
    server.body = R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"Já existe bem com este número."}})";
    QVariant answer = net.call("SetBem");
    ASSERT_TRUE(IsServerError(answer));
    EXPECT_EQ(ToServerError(answer).code, -32000);
    EXPECT_EQ(ToServerError(answer).message, QString::fromUtf8("Já existe bem com este número."));

    server.body = R"({"jsonrpc":"2.0","id":1,"result":{"refs":[],"value":"0000000042"}})";
    EXPECT_EQ(net.call("GetNumero").toString(), "0000000042");

    // Malformed rows: refused at once, and the connection is usable after it.
    server.body = listing(200).replace(R"("2024-03-05T10:00:00")", R"("2024-02-30T10:00:00")");
    // The replaced date stands in rows 4, 32, 60 and so on. Four good rows have been read before
    // the first bad one, and the call must still answer only with the error.
    answer = net.call("GetBem");
    ASSERT_TRUE(IsServerError(answer));
    // The answer arrived but could not be read, so it carries the parse error code and not one for
    // a failed connection.
    EXPECT_EQ(ToServerError(answer).code, -32700);
    EXPECT_TRUE(ToServerError(answer).message.contains(QString::fromUtf8("data inválida")))
        << ToServerError(answer).message.toStdString();
    // Part of the refused answer may still have been on its way. The next call must not read that
    // rest as its own answer.
    server.body = listing(5);
    EXPECT_EQ(net.call("GetBem").value<DataPacket>().rowCount(), 5);

    // A body sent whole, chunked or with its length, that ends before its answer does.
    for (bool chunked : {true, false}) {
        server.chunked = chunked;
        // Two closing braces are missing, but the server ends the transfer properly, by end mark
        // or by matching length. Only the JSON itself shows that something is lacking.
        server.body = listing(50).chopped(2);
        answer = net.call("GetBem");
        ASSERT_TRUE(IsServerError(answer));
        // The connection did its part, so the fault is put on the answer, and the message differs
        // from that of an interrupted transfer.
        EXPECT_EQ(ToServerError(answer).code, seBadAnswer);
        EXPECT_EQ(ToServerError(answer).message,
                  QString::fromUtf8("O servidor de aplicação em 127.0.0.1:%1 enviou uma resposta incompleta; nada foi "
                                    "carregado.")
                      .arg(server.port()));
    }
}

} // namespace
