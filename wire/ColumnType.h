#pragma once
#include "wire/Fields.h"
#include <QVariantList>
#include <vector>

namespace qpx::wire {

// Meta types a driver reports for number and date columns.
bool isNumericMetaType(int id);
bool isDateMetaType(int id);

// The packet field of a query column, from the driver's meta type and declared length and,
// where the driver says only "text" (SQLite reports expressions and dates so), from the
// column's values: all numbers make a Float, all ISO dates in a column named DT… a DateTime,
// anything else a String as long as its longest value. Both the server's query catalogue and
// the framework's own query read columns this way, so a lookup looks the same from either.
Field columnField(const QString &name, int metaTypeId, int declaredLength, const std::vector<QVariantList> &rows,
                  int col);

} // namespace qpx::wire
