/*
 * Fills the method registry by calling the registration function of each area, then puts the
 * result through two checks.
 */
#include "methods/AssetEditingMethods.h"
#include "methods/BatchMethods.h"
#include "methods/CloseMethods.h"
#include "methods/DetailRules.h"
#include "methods/InventoryMethods.h"
#include "methods/MovementMethods.h"
#include "methods/PhotoMethods.h"
#include "methods/QueryCatalog.h"
#include "methods/RightsMethods.h"
#include "methods/TaxCreditMethods.h"
#include "methods/TaxFileMethods.h"
#include "rpc/MethodRegistry.h"
#include "rpc/MethodRights.h"

namespace qpx::rpc {

// One line per area; each area's methods live in its own source.
void registerAllMethods(MethodRegistry &registry)
{
    // These first two functions belong to qpx::rpc itself, so they need no qualifier, unlike the
    // ones in qpx::methods.
    registerSessionMethods(registry);
    registerAssetMethods(registry);
    methods::registerAssetEditingMethods(registry);
    methods::registerTaxCreditMethods(registry);
    methods::registerPhotoMethods(registry);
    methods::registerBatchMethods(registry);
    methods::registerDetailMethods(registry);
    methods::registerQueryCatalogMethods(registry);
    methods::registerCloseMethods(registry); // monthly close: methods documented beside their registration
    methods::registerTaxFileMethods(registry);
    methods::registerMovementMethods(registry);
    methods::registerInventoryMethods(registry);
    methods::registerRightsMethods(registry);
    // Both checks judge the registry as a whole, so they must stay after the last registration. A
    // new area's call belongs above this line, or its methods would be absent when the checks run.
    registry.requireWireTable();
    requireMethodRights(registry);
}

} // namespace qpx::rpc
