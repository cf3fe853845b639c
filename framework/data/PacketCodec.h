#pragma once
#include "qvl/data/DataPacket.h"
#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <QVariant>
#include <memory>

// The client's side of the wire: the reader of data packets (their form is documented in
// wire/Packet.h) straight into a RowStore, a reader for JSON-RPC response bodies, and small
// JSON writers over the wire's encoders. The readers are hand-written scanners
// that decode rows straight into a RowStore; malformed input gives an error text (in
// Portuguese, with the byte offset), never a crash. Reentrant; no shared state.
namespace qvl {

// A packet, or an invalid packet (isValid() false) with *error set.
QVL_EXPORT DataPacket decodePacket(QByteArrayView json, QString *error = nullptr);
QVL_EXPORT QByteArray encodePacket(const DataPacket &packet);

// Change sets: the wire's writer and reader (wire/ChangeSet.h).
using wire::decodeChangeSet;
using wire::encodeChangeSet;

// Any JSON text → QVariant: null → invalid QVariant, true/false → bool, integers that fit
// → qlonglong, other numbers → double, strings → QString, arrays → QVariantList, objects
// → QVariantMap; an object with "fields" and "rows" → DataPacket. *error is empty on success.
QVL_EXPORT QVariant parseJson(QByteArrayView json, QString *error = nullptr);

// A JSON-RPC 2.0 response body. The result is {"value": <any>, "refs": [strings]} (keys in
// any order; a result without either key is taken whole as the value). An error object
// gives ok false with its code and message; a malformed body gives ok false, code -32700
// and a message for the user.
struct QVL_EXPORT RpcResponse {
    bool ok = false;
    int errorCode = 0;
    QString errorMessage;
    QString errorField; // the record's field an application error is about ("data":{"field":…})
    QVariant value;
    QStringList refs;
};
QVL_EXPORT RpcResponse parseRpcResponse(QByteArrayView body);

// The answer of a batch of calls: an array of answers, matched to the calls by their ids and
// given back in the order of ids; a call without an answer in the array gets an error of its
// own. A body that is no array (the server refused the whole batch, or a malformed text)
// gives no answers and *failure, the error that holds for every call; *truncated tells a body
// that ended too soon.
QVL_EXPORT QList<RpcResponse> parseRpcBatchResponse(QByteArrayView body, const QList<qint64> &ids, RpcResponse *failure,
                                                    bool *truncated = nullptr);

// The same answer read piece by piece as the body arrives: a data packet's rows go into its
// RowStore as they come, so the body is never held whole (an answer of another form is kept
// and read at the end). finish() gives what parseRpcResponse gives for the whole body, except
// that a body that ends before the answer does is never a success: ok false, incomplete() true.
class QVL_EXPORT RpcResponseReader {
public:
    // The transport hands over a few KiB at a time: pieces are gathered up to batchBytes before
    // they are read, so that a row cut by a piece's end is seldom read twice.
    explicit RpcResponseReader(qsizetype batchBytes = 64 * 1024);
    ~RpcResponseReader();
    RpcResponseReader(const RpcResponseReader &) = delete;
    RpcResponseReader &operator=(const RpcResponseReader &) = delete;

    // The next piece, in order. False once the body cannot be a valid answer any more (no need
    // to read the rest; finish() tells why).
    bool feed(const char *data, size_t size);
    // After the last piece.
    RpcResponse finish();
    bool incomplete() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Writers: strings escaped (UTF-8 kept, control characters as \u00XX), numbers with the
// shortest text that reads back to the same double (non-finite → null), date-times as
// "yyyy-MM-ddTHH:mm:ss[.zzz]", QByteArray as base64, DataPacket / ChangeSet in their wire
// forms, lists and maps recursively.
namespace json {
QVL_EXPORT void writeNull(QByteArray &out);
QVL_EXPORT void writeString(QByteArray &out, QStringView s);
QVL_EXPORT void writeNumber(QByteArray &out, double v);
QVL_EXPORT void writeDateTime(QByteArray &out, const QDateTime &dt); // invalid → null
QVL_EXPORT void writeValue(QByteArray &out, const QVariant &v);
} // namespace json
QVL_EXPORT QByteArray toJson(const QVariant &v);

} // namespace qvl
