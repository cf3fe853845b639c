#pragma once
#include "rpc/MethodRegistry.h"

namespace qpx::methods {

// What the asset screen asks while an asset is edited: the supplier's incoming invoices
// (GetSerieNF, GetNFEntrada), the products (GetPesqsProd), the assets that can be principal
// (getBemPrin, GetVd_BemPrin) and the depreciation rates and useful lives (getCalculosQpx).
void registerAssetEditingMethods(rpc::MethodRegistry &registry);

// getCalculosQpx's rule for one book, kept apart so that it can be read and tested alone.
// lifeMonths: the group's useful life of a new asset; usedMonths < 0 for a new asset;
// coefficient: the shift coefficient (0 counts as 1); incentive: % a year added to the rate.
// depreciates: both the group's and the regime's flags are "S". Answers {rate % a year,
// useful life in months}, both rounded to 2 decimals; {0, 0} when the book does not
// depreciate or has no life.
struct BookRate {
    double rate = 0;
    double life = 0;
};
BookRate bookRate(double lifeMonths, double usedMonths, double coefficient, double incentive, bool depreciates);

} // namespace qpx::methods
