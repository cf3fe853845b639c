/*
 * Counts invalidations per normalized table name, so a cache can compare a stored number with the
 * current one, and pushes the same names to registered listeners.
 */
#include "core/LocalCache.h"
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
quint64 g_epoch = 0; // added to every generation: InvalidateAll raises them all
} // namespace

quint64 Generation(const QString &table)
{
    // An unknown table counts as 0. With epoch 1 and a table counter of 2 the result is 3, and
    // InvalidateAll makes it 4 without touching the counter.
    return g_epoch + generations().value(table.trimmed().toUpper(), 0);
}

quint64 Generation(const QStringList &tables)
{
    quint64 sum = g_epoch;
    for (const QString &t : tables)
        sum += generations().value(t.trimmed().toUpper(), 0);
    return sum;
}

void InvalidateAll()
{
    ++g_epoch;
}

void Invalidate(const QStringList &tables)
{
    QStringList upper;
    for (const QString &t : tables) {
        upper << t.trimmed().toUpper();
        // Counters rise before the listeners run, so a listener that compares generations already
        // sees the new value.
        ++generations()[upper.last()];
    }
    const auto copy = listeners(); // a listener may unregister itself
    for (const auto &[id, fn] : copy)
        fn(upper);
}

int AddListener(std::function<void(const QStringList &)> listener)
{
    const int id = g_nextId++;
    listeners().emplace(id, std::move(listener));
    return id;
}

void RemoveListener(int id)
{
    listeners().erase(id);
}

} // namespace qvl::LocalCache
