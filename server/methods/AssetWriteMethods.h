#pragma once
#include "rpc/MethodRegistry.h"

namespace qpx::methods {

// The asset record's writes: PrxBemAtivo (next asset number) and SetBem (change set of the
// asset list). Registered by registerAssetMethods.
void registerAssetWriteMethods(rpc::MethodRegistry &registry);

} // namespace qpx::methods
