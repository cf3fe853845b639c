#pragma once
#include "rpc/MethodRegistry.h"

namespace qpx::methods {

// The movements of an asset after its registration (MOVBEMATIVO): write-offs, their undoing,
// transfers of several assets at once and the asset's list of movements. Each write runs in
// one transaction that checks every rule before it stores anything.
//   SimulaBaixaBem(company, asset, date, kind "BT"|"BP", reason, quantity, percent, sale value,
//     invoice series, invoice number, text) → packet of one row: what the write-off would take
//     out (see writeOffFields), nothing stored
//   BaixaBem(the same arguments) → the same packet; the movement stored and the asset written off
//   EstornaBaixaBem(company, asset) → null; the asset's last write-off undone
//   TransfereBens(company, assets "_"-joined, date, branch, cost centre, sector, "S" to move the
//     apportionment of the old cost centre) → null
//   GetMovimentosBem(company, asset) → packet of the asset's movements, newest first
void registerMovementMethods(rpc::MethodRegistry &registry);

} // namespace qpx::methods
