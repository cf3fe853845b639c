#pragma once
#include "shared/DetailSets.h"

namespace qpx {

struct ScreenParts;

// The asset screen's Histórico (actHistorico, sbtHistorico): the current asset's changes as
// the server recorded them, in TfrmHistoricoBem.
class AssetHistory {
public:
    explicit AssetHistory(ScreenParts &parts) : p(parts) {}
    // Its command, before the labels in mnuOperacao, and its enabling.
    AssetPart Part();
    // On while an asset is current and nothing is being edited.
    void UpdateEnabling();
    void Show();

private:
    ScreenParts &p;
};

} // namespace qpx
