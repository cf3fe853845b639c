#pragma once
#include "wire/Fields.h"

namespace qpx::wire {

// The asset record (cdsBem) as GetBem sends it and the asset screen declares it: its 102
// fields with their types and sizes, in the record's order. The screen adds labels and
// formats; the server the SQL that yields each field.
const Fields &assetRecord();

} // namespace qpx::wire
