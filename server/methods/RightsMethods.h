#pragma once
#include "rpc/MethodRegistry.h"

namespace qpx::methods {

// GetDireitosEmpresa, GetHistoricoBem.
void registerRightsMethods(rpc::MethodRegistry &registry);

} // namespace qpx::methods
