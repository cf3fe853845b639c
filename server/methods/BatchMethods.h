#pragma once
#include "rpc/MethodRegistry.h"

namespace qpx::methods {

// The automatic registration over a range of patrimony codes: FiltrSeqCadAuto, Vd_BemCadAuto
// and CadastAuto; SetSuspensaoLote, the suspension batch, and VdSuspensaoLote, its conflict
// test alone for many assets.
void registerBatchMethods(rpc::MethodRegistry &registry);

} // namespace qpx::methods
