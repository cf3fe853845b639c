#pragma once
#include <memory>

namespace qpx {

class AssetHistory;
class AssetMovements;
class AssetReports;
class DepreciationSchedule;
struct ScreenParts;

// The asset screen's parts beside its list pages (those are in details/DetailRegisters): each
// hands the screen its record (ScreenParts::details), in the order they follow the enabling.
// A new part is its own files and one more line in Install.
//
// Use: construct with the screen; Install() once its asset grid is set up; put the records'
// pages, page items and buttons into the screen; then WireCommands().
class AssetParts {
public:
    AssetParts(ScreenParts &parts, AssetReports &reports);
    ~AssetParts();

    void Install();
    // The records' commands and page items, each the way of the standard commands.
    void WireCommands();

    DepreciationSchedule *schedule = nullptr; // children of the screen
    AssetMovements *movements = nullptr;
    std::unique_ptr<AssetHistory> history;

private:
    ScreenParts &p;
    AssetReports &m_reports;
};

} // namespace qpx
