/*
 * Counts invalidations per table and notifies registered listeners. A reader can keep the number
 * from Generation and compare it later; a different one means Invalidate has run for its tables.
 * Names are trimmed and upper-cased on both sides so that they match.
 */
#include "qvl/services/LocalCache.h"
#include <QHash>
#include <map>

namespace qvl::LocalCache {

namespace {
QHash<QString, quint64> &generations()
{
    static QHash<QString, quint64> g;
    return g;
}
std::map<int, std::function<void(const QStringList &)>> &listeners()
{
    static std::map<int, std::function<void(const QStringList &)>> l;
    return l;
}
int g_nextId = 1;
} // namespace

quint64 Generation(const QString &table) { return generations().value(table.trimmed().toUpper(), 0); }

quint64 Generation(const QStringList &tables)
{
    // Counters only grow, so invalidating one listed table changes the sum: 2 and 3 give 5, then
    // 6.
    quint64 sum = 0;
    for (const QString &t : tables)
        sum += Generation(t);
    return sum;
}

void Invalidate(const QStringList &tables)
{
    QStringList upper;
    for (const QString &t : tables) {
        upper << t.trimmed().toUpper();
        ++generations()[upper.last()];
    }
    const auto copy = listeners();   // a listener may unregister itself
    for (const auto &[id, fn] : copy)
        fn(upper);
}

int AddListener(std::function<void(const QStringList &)> listener)
{
    const int id = g_nextId++;
    listeners().emplace(id, std::move(listener));
    return id;
}

void RemoveListener(int id) { listeners().erase(id); }

} // namespace qvl::LocalCache
