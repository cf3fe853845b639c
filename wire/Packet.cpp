/*
 * Writes a data packet as JSON text, front to back into one buffer. packetHeader opens the object
 * and leaves the rows array open; appendRow then adds rows through appendValue, which encodes by
 * the field's declared type rather than the variant's own. The caller puts the commas between rows
 * and closes with PacketEnd.
 */
#include "wire/Packet.h"
#include "wire/DateText.h"
#include "wire/Json.h"

namespace qpx::wire {

void appendFields(QByteArray &out, const Fields &fields)
{
    out.append("\"fields\":[");
    for (int i = 0; i < fields.size(); ++i) {
        const Field &f = fields[i];
        if (i)
            out.append(',');
        out.append("{\"name\":");
        json::appendString(out, f.name);
        out.append(",\"type\":\"");
        out.append(fieldTypeName(f.type));
        out.append('"');
        if (f.type == FieldType::String) {
            out.append(",\"size\":");
            json::appendInteger(out, f.size > 0 ? f.size : 20);
        }
        out.append('}');
    }
    out.append(']');
}

QByteArray packetHeader(const Fields &fields)
{
    QByteArray out;
    // A starting guess, 544 bytes for 10 fields; the buffer still grows if names are long.
    out.reserve(64 + fields.size() * 48);
    out.append('{');
    appendFields(out, fields);
    out.append(",\"rows\":[");
    return out;
}

void appendValue(QByteArray &out, FieldType t, const QVariant &v)
{
    // Tested before the type, or a null string would go out as "" and lose its difference from
    // empty text.
    if (v.isNull()) {
        out.append("null", 4);
        return;
    }
    switch (t) {
    case FieldType::String:
        json::appendString(out, v.toString());
        return;
    case FieldType::Float: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (ok)
            json::appendNumber(out, d);
        else if (v.toString().trimmed().isEmpty())
            out.append("null", 4);
        else
            json::appendNumber(out, v.toString().replace(QLatin1Char(','), QLatin1Char('.')).toDouble());
        return;
    }
    case FieldType::DateTime: {
        const QString text = wireDateText(v);
        if (text.isEmpty())
            out.append("null", 4);
        else
            json::appendString(out, text);
        return;
    }
    case FieldType::Blob:
        // Base64 has no character that JSON escapes, so the text needs no appendString.
        out.append('"');
        out.append(v.toByteArray().toBase64());
        out.append('"');
        return;
    }
}

void appendRow(QByteArray &out, const Fields &fields, const QVariantList &row)
{
    out.append('[');
    for (int i = 0; i < fields.size(); ++i) {
        if (i)
            out.append(',');
        // The field list sets the length: two values for three fields end in null, and surplus
        // values are dropped.
        appendValue(out, fields[i].type, i < row.size() ? row[i] : QVariant());
    }
    out.append(']');
}

} // namespace qpx::wire
