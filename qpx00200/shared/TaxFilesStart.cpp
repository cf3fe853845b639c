/*
 * Keeps one pending proposal for the whole process, created on the first call.
 */
#include "shared/TaxFilesStart.h"

namespace qpx {

TaxFilesStart &NextTaxFilesStart()
{
    static TaxFilesStart next;
    return next;
}

} // namespace qpx
