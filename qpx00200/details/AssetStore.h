#pragma once
#include <QStringList>

namespace qpx {

struct ScreenParts;

// Stores the asset record being edited or inserted (after the tax credit list changed its
// PIS/COFINS codes): posts cdsBem with its before-post handler switched off for that one post,
// so that the asset's own field checks do not run, sends its change set with SetBem, merges
// it and refreshes the local cache of BEMATIVO. A failed call leaves the change pending in
// cdsBem's log and aborts. storedByServer names fields whose new values the server already
// holds (the PIS/COFINS codes SetImpostoPis stored): they travel as unchanged, so that the
// change set's conflict check does not take the server's own store for another user's.
// The editing cycle's save is the general form of this step.
void StoreAssetRecord(ScreenParts &parts, const QStringList &storedByServer = {});

} // namespace qpx
