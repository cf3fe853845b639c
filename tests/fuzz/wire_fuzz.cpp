// Fuzz target for the wire readers: the client's packet and answer readers (whole and in
// pieces), the wire's change-set reader from text and the server's from a parsed request. Each
// input is offered to all of them; any crash, hang, sanitizer report or exception escaping a
// reader is a finding.
#include "qvl/data/PacketCodec.h"
#include "wire/ChangeSet.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    (void)qvl::decodePacket(bytes, &error);
    qpx::wire::ChangeSet textSet;
    (void)qpx::wire::decodeChangeSet(bytes, &textSet, &error);
    (void)qvl::parseRpcResponse(bytes);
    // The same answer as it arrives: in pieces whose sizes the input's first byte sets.
    qvl::RpcResponseReader reader(1);
    const size_t piece = size ? 1 + data[0] % 17 : 1;
    for (size_t at = 0; at < size && reader.feed(reinterpret_cast<const char *>(data) + at, std::min(piece, size - at));
         at += piece) {
    }
    (void)reader.finish();

    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &perr);
    if (perr.error == QJsonParseError::NoError && doc.isObject()) {
        qpx::wire::ChangeSet serverSet;
        (void)qpx::wire::ChangeSet::decode(doc.object(), &serverSet, &error);
    }
    return 0;
}
