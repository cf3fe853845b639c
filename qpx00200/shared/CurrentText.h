#pragma once
#include <QString>

namespace qvl {
class TDataSet;
}

namespace qpx {

// The current record's text of a field; empty when the data set is missing, closed or
// empty, or has no such field.
QString CurrentText(const qvl::TDataSet *ds, const char *field);

} // namespace qpx
