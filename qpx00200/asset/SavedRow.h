#pragma once
#include "qvl/data/DataPacket.h"

class QWidget;

namespace qpx {

struct AssetFilter;

// A save's answer carries the saved asset's row as the list would load it. The row may take
// the place of a reload of the whole list only when the reload could not have moved it or
// left it out: the change set is one update that changes neither the patrimony code (the
// list's order) nor a column the current filter restricts.
bool TakesSavedRowInPlace(const qvl::ChangeSet &delta, const AssetFilter &filter);

// Where the screen's own check of a coded field shows its refusal: the edit (objectName)
// the code is typed into and its page. Null names when the field is not a coded one.
struct CodedFieldPlace {
    const char *edit = nullptr;
    const char *page = nullptr;
};
CodedFieldPlace PlaceOfCodedField(const QString &field);

} // namespace qpx
