/*
 * Maps each argument kind to the key its wire object carries.
 */
#include "wire/ArgKind.h"

namespace qpx::wire {

const char *argKindKey(ArgKind kind)
{
    switch (kind) {
    case ArgKind::Str:
        return "str";
    case ArgKind::Ref:
        return "ref";
    case ArgKind::Var:
        return "var";
    case ArgKind::Date:
        return "date";
    case ArgKind::Num:
        return "num";
    }
    // Only a value outside the enum gets here.
    return "?";
}

} // namespace qpx::wire
