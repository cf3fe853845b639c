#pragma once

namespace qpx {

struct ScreenParts;

// Stores the asset record being edited or inserted (after the tax credit list changed its
// PIS/COFINS codes): posts cdsBem with its before-post handler switched off for that one post,
// so that the asset's own field checks do not run, sends its change set with SetBem, merges
// it and refreshes the local cache of BEMATIVO. A failed call leaves the change pending in
// cdsBem's log and aborts. The editing cycle's save is the general form of this step.
void StoreAssetRecord(ScreenParts &parts);

} // namespace qpx
