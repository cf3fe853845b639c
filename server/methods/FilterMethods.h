#pragma once
#include "rpc/MethodRegistry.h"

namespace qpx::methods {

// The asset filter's lookups: GetFornecedor, GetVdFornecedor, pesqNFFilt, getCentCusto.
// Registered by registerAssetMethods.
void registerFilterMethods(rpc::MethodRegistry &registry);

// A registration number as typed (CPF/CNPJ with or without mask punctuation) reduced to
// what the register keeps: its letters and digits.
QString bareRegistration(const QString &typed);

} // namespace qpx::methods
