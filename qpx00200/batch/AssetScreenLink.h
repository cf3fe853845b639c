#pragma once
#include <QString>

namespace qvl {
class TNetConnection;
}

namespace qpx {

// What the batch screens borrow from the open asset screen (frmManutBem): its company, its
// connection, its refresh button. Without an open asset screen the company and the connection
// report a clear message and abort the running event.
QString AssetScreenCompany();
qvl::TNetConnection &AssetScreenConnection();
// Clicks the asset screen's refresh button (nothing when the screen is gone).
void RefreshAssetScreen();

} // namespace qpx
