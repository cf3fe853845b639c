#include "methods/QueryCatalog.h"
#include "rpc/MethodRegistry.h"

namespace qpx::rpc {

// One line per area; each area's methods live in its own source.
void registerAllMethods(MethodRegistry &registry)
{
    registerSessionMethods(registry);
    registerAssetMethods(registry);
    methods::registerQueryCatalogMethods(registry);
}

} // namespace qpx::rpc
