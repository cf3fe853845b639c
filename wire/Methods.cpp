/*
 * Expands the method table into an array of pointers to the header's constants, which the
 * iteration functions and the name search share.
 */
#include "wire/Methods.h"

namespace qpx::wire {
namespace {

#define QPX_WIRE_METHOD_ADDRESS(name, ...) &method::name,
constexpr const Method *kMethods[] = {QPX_WIRE_METHODS(QPX_WIRE_METHOD_ADDRESS)};
#undef QPX_WIRE_METHOD_ADDRESS

} // namespace

const Method *const *methodsBegin()
{
    return std::begin(kMethods);
}

const Method *const *methodsEnd()
{
    return std::end(kMethods);
}

int methodCount()
{
    return int(std::size(kMethods));
}

const Method *findMethod(const QString &name)
{
    // Linear scan in table order, so the first match wins.
    for (const Method *m : kMethods)
        if (name.compare(QLatin1String(m->name), Qt::CaseInsensitive) == 0)
            return m;
    return nullptr;
}

} // namespace qpx::wire
