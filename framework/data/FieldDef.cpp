/*
 * Maps field types to lower-case names and back, with the same four names in both directions, so a
 * name produced here can be read again.
 */
#include "qvl/data/FieldDef.h"

namespace qvl {

QString fieldTypeName(FieldType t)
{
    switch (t) {
    case FieldType::String: return QStringLiteral("string");
    case FieldType::Float: return QStringLiteral("float");
    case FieldType::DateTime: return QStringLiteral("datetime");
    case FieldType::Blob: return QStringLiteral("blob");
    }
    return {};
}

bool fieldTypeFromName(const QString &name, FieldType *out)
{
    static const struct { const char *name; FieldType type; } kTypes[] = {
        {"string", FieldType::String}, {"float", FieldType::Float},
        {"datetime", FieldType::DateTime}, {"blob", FieldType::Blob}};
    // Case is ignored, so "Float" matches; on an unknown name *out keeps its old value.
    for (const auto &t : kTypes) {
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0) {
            *out = t.type;
            return true;
        }
    }
    return false;
}

} // namespace qvl
