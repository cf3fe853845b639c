#pragma once
#include "rpc/MethodRegistry.h"

namespace qpx::methods {

// Physical counts of a company's assets: opening one (a snapshot of the assets expected in its
// scope), the reads of the workstations and phones, the totals, closing, the reconciliation and
// the transfer of the assets found elsewhere (see InventoryMethods.cpp for each method).
void registerInventoryMethods(rpc::MethodRegistry &registry);

} // namespace qpx::methods
