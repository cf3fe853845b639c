/*
 * Maps each field type to its lower-case name and back, so a name written by one function is read
 * by the other.
 */
#include "wire/Fields.h"

namespace qpx::wire {

const char *fieldTypeName(FieldType t)
{
    switch (t) {
    case FieldType::String:
        return "string";
    case FieldType::Float:
        return "float";
    case FieldType::DateTime:
        return "datetime";
    case FieldType::Blob:
        return "blob";
    }
    // Reached only by a value outside the four enumerators.
    return "string";
}

bool fieldTypeFromName(const QString &name, FieldType *out)
{
    static const struct {
        const char *n;
        FieldType t;
    } table[] = {{"string", FieldType::String},
                 {"float", FieldType::Float},
                 {"datetime", FieldType::DateTime},
                 {"blob", FieldType::Blob}};
    for (const auto &e : table)
        if (name.compare(QLatin1String(e.n), Qt::CaseInsensitive) == 0) {
            *out = e.t;
            return true;
        }
    // *out is left untouched here, so a caller's default survives an unknown name.
    return false;
}

} // namespace qpx::wire
