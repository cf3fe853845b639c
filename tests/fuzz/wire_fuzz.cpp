// Fuzz target for the wire readers: the client's packet and answer readers, the wire's
// change-set reader from text and the server's from a parsed request. Each input is offered to all of them; any
// crash, hang, sanitizer report or exception escaping a reader is a finding.
#include "qvl/data/PacketCodec.h"
#include "wire/ChangeSet.h"
#include <QJsonDocument>
#include <QJsonObject>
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

    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &perr);
    if (perr.error == QJsonParseError::NoError && doc.isObject()) {
        qpx::wire::ChangeSet serverSet;
        (void)qpx::wire::ChangeSet::decode(doc.object(), &serverSet, &error);
    }
    return 0;
}
