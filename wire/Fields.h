#pragma once
#include <QString>
#include <QVector>

namespace qpx::wire {

// Column types of the wire's data packets and change sets.
enum class FieldType { String, Float, DateTime, Blob };

const char *fieldTypeName(FieldType t);                      // "string", "float", "datetime", "blob"
bool fieldTypeFromName(const QString &name, FieldType *out); // false for an unknown name

// One declared column of a packet. A string without a declared size is sent with 20.
struct Field {
    QString name; // upper case, the packet's field name
    FieldType type = FieldType::String;
    int size = 20; // characters; strings only
};
using Fields = QVector<Field>;

// Shorthands for declaring a method's packet: { str("CDEMPRESA", 2), num("VRBEM"), date("DTAQUIS") }.
inline Field str(const QString &name, int size)
{
    return {name, FieldType::String, size};
}
inline Field num(const QString &name)
{
    return {name, FieldType::Float, 0};
}
inline Field date(const QString &name)
{
    return {name, FieldType::DateTime, 0};
}
inline Field blob(const QString &name)
{
    return {name, FieldType::Blob, 0};
}

} // namespace qpx::wire
