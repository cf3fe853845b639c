// Fuzz target for the wire readers: the client's packet and change-set decoders and the
// server's request parsing and change-set decoder. Each input is offered to all of them; any
// crash, hang, sanitizer report or exception escaping a reader is a finding.
#include "qvl/data/PacketCodec.h"
#include "store/ChangeSet.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    (void)qvl::decodePacket(bytes, &error);
    qvl::ChangeSet clientSet;
    (void)qvl::decodeChangeSet(bytes, &clientSet, &error);
    (void)qvl::parseRpcResponse(bytes);

    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &perr);
    if (perr.error == QJsonParseError::NoError && doc.isObject()) {
        qpx::store::ChangeSet serverSet;
        (void)qpx::store::ChangeSet::decode(doc.object(), &serverSet, &error);
    }
    return 0;
}
