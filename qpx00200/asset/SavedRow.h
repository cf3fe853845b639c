#pragma once
#include "qvl/data/DataPacket.h"

namespace qpx {

struct AssetFilter;

// A save's answer carries the saved asset's row as the list would load it. The row may take
// the place of a reload of the whole list only when the reload could not have moved it or
// left it out: the change set is one update that changes neither the patrimony code (the
// list's order) nor a column the current filter restricts.
bool TakesSavedRowInPlace(const qvl::ChangeSet &delta, const AssetFilter &filter);

} // namespace qpx
