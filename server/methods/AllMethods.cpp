#include "methods/DetailRules.h"
#include "methods/QueryCatalog.h"
#include "rpc/MethodRegistry.h"
#include "methods/BatchMethods.h"
#include "methods/PhotoMethods.h"

namespace qpx::rpc {

// One line per area; each area's methods live in its own source.
void registerAllMethods(MethodRegistry &registry)
{
    registerSessionMethods(registry);
    registerAssetMethods(registry);
    methods::registerPhotoMethods(registry);
    methods::registerBatchMethods(registry);
    methods::registerDetailMethods(registry);
    methods::registerQueryCatalogMethods(registry);
}

} // namespace qpx::rpc
