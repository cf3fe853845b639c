#pragma once
#include "qvl/Global.h"
#include <QString>
#include <QVector>

namespace qvl {

// Types a field of a data set (and a column of a data packet) can have.
enum class FieldType { String, Float, DateTime, Blob };

QVL_EXPORT QString fieldTypeName(FieldType t);            // "string", "float", "datetime", "blob"
QVL_EXPORT bool fieldTypeFromName(const QString &name, FieldType *out);

// One column of a data set or packet. A string declared without a size has 20.
struct QVL_EXPORT FieldDef {
    QString name;          // upper case, as the database names it
    FieldType type = FieldType::String;
    int size = 20;         // characters, strings only
};

using FieldDefs = QVector<FieldDef>;

} // namespace qvl
