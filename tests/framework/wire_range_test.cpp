// Numbers from the server are range-checked before they become a C++ int.
#include "qvl/data/PacketCodec.h"
#include <gtest/gtest.h>

using namespace qvl;

namespace {

TEST(WireRange, FieldSizesBeyondRangeAreRefused)
{
    // The list crosses the limits on both sides: 2147483648 is one more than the largest 32-bit
    // int, 1e19 and 1e300 exceed a signed 64-bit integer too, and -1 fits an int but is refused as
    // a size.
    for (const char *size : {"1e19", "-1e19", "2147483648", "-1", "1e300"}) {
        const QByteArray json =
            QByteArray(R"({"fields":[{"name":"A","type":"String","size":)") + size + R"(}],"rows":[]})";
        QString error;
        decodePacket(json, &error);
        EXPECT_TRUE(error.contains(QStringLiteral("tamanho de campo inválido"))) << size << ": " << error.toStdString();
    }
    // A size in range has to pass with the error left empty, so the refusals above cannot come
    // from a reader that rejects whatever it gets.
    QString error;
    const DataPacket ok = decodePacket(R"({"fields":[{"name":"A","type":"String","size":40}],"rows":[["x"]]})", &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(ok.fields.size(), 1);
    EXPECT_EQ(ok.fields[0].size, 40);
}

TEST(WireRange, ErrorCodesBeyondRangeReadAsNoCode)
{
    // A code that fits no int reads as 0 while ok stays false and the message survives, so failure
    // is told by ok and not by a non-zero code.
    for (const char *code : {"1e19", "-1e300", "2147483648"}) {
        const QByteArray body =
            QByteArray(R"({"jsonrpc":"2.0","id":1,"error":{"code":)") + code + R"(,"message":"x"}})";
        const RpcResponse r = parseRpcResponse(body);
        EXPECT_FALSE(r.ok) << code;
        EXPECT_EQ(r.errorCode, 0) << code;
        EXPECT_EQ(r.errorMessage, QStringLiteral("x"));
    }
    // Negative codes are legitimate here, unlike negative sizes: -32001 fits an int and is kept as
    // sent.
    EXPECT_EQ(parseRpcResponse(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32001,"message":"x"}})").errorCode, -32001);
}

} // namespace
