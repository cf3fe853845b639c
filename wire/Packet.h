#pragma once
#include "wire/Fields.h"
#include <QByteArray>
#include <QVariant>
#include <QVariantList>

// The data packet: what a Get… method answers and a client data set loads. Wire form (JSON):
//   {"fields":[{"name":"CDEMPRESA","type":"string","size":2},{"name":"VR","type":"float"},…],
//    "rows":[["01",1.5,"2024-01-31T00:00:00",null,"<base64>"],…]}
// Field names are upper case; a string field carries its size in characters (20 when none
// was declared). Values are positional in field order: null is null; strings are JSON strings
// (UTF-8, control characters escaped); floats are JSON numbers (the shortest text that reads
// back to the same double; NaN and infinities are null); date-times are the wire's date text
// (wire/DateText.h: "yyyy-MM-ddTHH:mm:ss", local wall-clock time); blobs are base64 text.
// A change set (wire/ChangeSet.h) carries the same field list and rows encoded the same way.
//
// The writer appends to a byte buffer, row by row, without building a document, so a packet
// of 100,000 rows costs its text and nothing more. The client's reader decodes rows straight
// into its data set's column store (qvl/data/PacketCodec.h).
namespace qpx::wire {

// `"fields":[…]` for fields (no braces around it).
void appendFields(QByteArray &out, const Fields &fields);

// `{"fields":[…],"rows":[`: a packet's text up to its first row. Rows follow, separated by
// commas, each written with appendRow (or its values with appendValue), then PacketEnd.
QByteArray packetHeader(const Fields &fields);
constexpr const char *PacketEnd = "]}";

// One value of a field of type t. Null or invalid → null. A string field takes any value as
// its text; a float field also takes text with a decimal comma (empty text is null); a
// date-time field takes a QDateTime, a QDate or the text either database keeps (unreadable is
// null); a blob field takes bytes.
void appendValue(QByteArray &out, FieldType t, const QVariant &v);

// `[v1,v2,…]`: a whole row of values in field order (missing values are null).
void appendRow(QByteArray &out, const Fields &fields, const QVariantList &row);

} // namespace qpx::wire
