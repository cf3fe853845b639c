/*
 * Chooses the wire type of a query column from the driver's meta type and, where that does not
 * settle it, from the values. columnField() scans the rows once, noting whether the non-null
 * values are all numbers or all dates and how long the longest text is, then tests the types in a
 * fixed order.
 */
#include "wire/ColumnType.h"
#include <QRegularExpression>
#include <algorithm>

namespace qpx::wire {

bool isNumericMetaType(int id)
{
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    // A boolean column therefore travels as Float.
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isDateMetaType(int id)
{
    return id == QMetaType::QDate || id == QMetaType::QDateTime || id == QMetaType::QTime;
}

namespace {

const QRegularExpression &isoDate()
{
    static const QRegularExpression re(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}([T ]\\d{2}:\\d{2}(:\\d{2}(\\.\\d+)?)?)?$"));
    return re;
}

} // namespace

Field columnField(const QString &name, int metaTypeId, int declaredLength, const std::vector<QVariantList> &rows,
                  int col)
{
    Field out{name.toUpper(), FieldType::String, 0};
    bool allNumeric = true, allDates = true, any = false;
    int longest = 0;
    for (const QVariantList &row : rows) {
        const QVariant &v = row[qsizetype(col)];
        // Nulls are no evidence: a column of nulls leaves any false, so only the declared type can
        // make it something other than String.
        if (v.isNull())
            continue;
        any = true;
        const int vid = v.metaType().id();
        allNumeric = allNumeric && isNumericMetaType(vid);
        const QString s = v.toString();
        longest = std::max(longest, int(s.size()));
        allDates = allDates && (isDateMetaType(vid) || isoDate().match(s).hasMatch());
    }
    // Numbers are tested before dates, so a DT… column holding integers such as 20240101 becomes
    // Float.
    if (metaTypeId == QMetaType::QByteArray)
        out.type = FieldType::Blob;
    else if (isNumericMetaType(metaTypeId) || (any && allNumeric))
        out.type = FieldType::Float;
    else if (isDateMetaType(metaTypeId) || (any && allDates && out.name.startsWith(QLatin1String("DT"))))
        out.type = FieldType::DateTime;
    else
        out.size = std::max({declaredLength > 0 ? declaredLength : 0, longest, 1});
    return out;
}

} // namespace qpx::wire
