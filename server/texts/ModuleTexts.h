#pragma once
#include <QString>

namespace qpx::texts {

// The module's message tables, compiled into the server from the module's own files under
// the resource paths the screens load them from. A refusal that a screen also shows reads
// from the table of that screen, so the user sees one wording whichever side refused.
enum class Table { Asset, Details, TaxCredits, AutoRegister, AutoSuspension, Filter, Inventory };

const char *resourcePath(Table table); // ":/qpx00200/asset/ManutBem.msg" …

// The text of key in table; a key the table lacks is a fault of the server (std::logic_error).
QString text(Table table, const char *key);

inline QString asset(const char *key)
{
    return text(Table::Asset, key);
}
inline QString details(const char *key)
{
    return text(Table::Details, key);
}
inline QString taxCredits(const char *key)
{
    return text(Table::TaxCredits, key);
}
inline QString autoRegister(const char *key)
{
    return text(Table::AutoRegister, key);
}
inline QString filter(const char *key)
{
    return text(Table::Filter, key);
}
inline QString inventory(const char *key)
{
    return text(Table::Inventory, key);
}

} // namespace qpx::texts
