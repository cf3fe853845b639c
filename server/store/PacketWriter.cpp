/*
 * Turns an executed query into packet text in one pass: the fields are settled first, then the
 * header is written, each row is appended as the query steps, and the end mark closes the text.
 * With declared fields, every field is resolved to a column index before any output, so a mismatch
 * leaves the output untouched. The three writers share one row loop, which relies on columns[i]
 * belonging to fields[i].
 */
#include "store/PacketWriter.h"
#include "store/NativePacket.h"
#include "wire/Packet.h"
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace qpx::store {

QByteArray PacketWriter::header(const Fields &fields)
{
    return wire::packetHeader(fields);
}

static bool writeRows(QSqlQuery &query, const Fields &fields, const QVector<int> &columns, QByteArray *out,
                      detail::Pieces *pieces = nullptr)
{
    bool first = true;
    const int n = int(fields.size());
    while (query.next()) {
        // The length picks the separator: 1 byte for the first row, 2 with the comma for later
        // ones, so no comma ever trails the last row.
        out->append(first ? "[" : ",[", first ? 1 : 2);
        first = false;
        for (int i = 0; i < n; ++i) {
            if (i)
                out->append(',');
            wire::appendValue(*out, fields[i].type, query.value(columns[i]));
        }
        out->append(']');
        if (pieces)
            pieces->rowEnded();
    }
    out->append(wire::PacketEnd);
    // next() returns false both at the end of the rows and on an error; only lastError() tells
    // them apart. The end mark is already appended by then, so callers must go by this result, not
    // by the text.
    return !query.lastError().isValid();
}

static bool mapFields(QSqlQuery &query, const Fields &fields, QVector<int> *columns, QString *error);

bool PacketWriter::write(QSqlQuery &query, const Fields &fields, PacketSink &sink, qsizetype pieceBytes, QString *error)
{
    QVector<int> columns;
    if (!mapFields(query, fields, &columns, error))
        return false;
    detail::Pieces pieces(sink, pieceBytes);
    pieces.text() = header(fields);
    // The rows go into the buffer pieces owns, behind the header, and rowEnded() is called only
    // between complete rows.
    if (!writeRows(query, fields, columns, &pieces.text(), &pieces)) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    pieces.flush();
    return true;
}

static bool mapFields(QSqlQuery &query, const Fields &fields, QVector<int> *out, QString *error)
{
    const QSqlRecord rec = query.record();
    QStringList names;
    names.reserve(rec.count());
    // names[c] is the name of column c, so the indexes found by name can go straight to
    // query.value().
    for (int c = 0; c < rec.count(); ++c)
        names.append(rec.fieldName(c));
    QString missing;
    if (detail::mapColumns(fields, names, out, &missing))
        return true;
    if (error)
        *error = QStringLiteral("column %1 missing from the query").arg(missing);
    return false;
}

bool PacketWriter::write(QSqlQuery &query, const Fields &fields, QByteArray *out, QString *error)
{
    QVector<int> columns;
    if (!mapFields(query, fields, &columns, error))
        return false;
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
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return FieldType::Float;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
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
        // A length of 2 stays 2; 0 or a negative length (the driver does not know it) becomes 20.
        const int len = f.length() > 0 ? f.length() : 20;
        fields.append({f.name().toUpper(), typeOf(f), len});
        // Columns are taken by position, so two columns of the same name are both written.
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
