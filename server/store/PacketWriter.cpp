#include "store/PacketWriter.h"
#include "wire/DateText.h"
#include "wire/Json.h"
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace qpx::store {

QByteArray PacketWriter::header(const Fields &fields)
{
    QByteArray out;
    out.reserve(64 + fields.size() * 48);
    out.append("{\"fields\":[");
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
    out.append("],\"rows\":[");
    return out;
}

static void appendValue(QByteArray &out, const Field &f, const QVariant &v)
{
    if (v.isNull()) {
        out.append("null", 4);
        return;
    }
    switch (f.type) {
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
        out.append('"');
        out.append(v.toByteArray().toBase64());
        out.append('"');
        return;
    }
}

static bool writeRows(QSqlQuery &query, const Fields &fields, const QVector<int> &columns, QByteArray *out)
{
    bool first = true;
    const int n = int(fields.size());
    while (query.next()) {
        out->append(first ? "[" : ",[", first ? 1 : 2);
        first = false;
        for (int i = 0; i < n; ++i) {
            if (i)
                out->append(',');
            appendValue(*out, fields[i], query.value(columns[i]));
        }
        out->append(']');
    }
    out->append("]}", 2);
    return !query.lastError().isValid();
}

bool PacketWriter::write(QSqlQuery &query, const Fields &fields, QByteArray *out, QString *error)
{
    const QSqlRecord rec = query.record();
    QVector<int> columns;
    columns.reserve(fields.size());
    for (const Field &f : fields) {
        int idx = -1;
        for (int c = 0; c < rec.count(); ++c)
            if (rec.fieldName(c).compare(f.name, Qt::CaseInsensitive) == 0) {
                idx = c;
                break;
            }
        if (idx < 0) {
            if (error)
                *error = QStringLiteral("column %1 missing from the query").arg(f.name);
            return false;
        }
        columns.append(idx);
    }
    *out = header(fields);
    if (!writeRows(query, fields, columns, out)) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    return true;
}

static FieldType typeOf(const QSqlField &f)
{
    switch (f.metaType().id()) {
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
        return FieldType::Float;
    case QMetaType::QDate: case QMetaType::QDateTime:
        return FieldType::DateTime;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

bool PacketWriter::writeInferred(QSqlQuery &query, QByteArray *out, QString *error)
{
    const QSqlRecord rec = query.record();
    Fields fields;
    QVector<int> columns;
    for (int c = 0; c < rec.count(); ++c) {
        const QSqlField f = rec.field(c);
        const int len = f.length() > 0 ? f.length() : 20;
        fields.append({f.name().toUpper(), typeOf(f), len});
        columns.append(c);
    }
    *out = header(fields);
    if (!writeRows(query, fields, columns, out)) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    return true;
}

} // namespace qpx::store
