#pragma once
#include "qvl/Global.h"
#include <QString>
#include <QStringList>
#include <functional>

namespace qvl {

// Registry of the framework's cached lookups, by table. A save tells it which tables
// changed (Quorvel::AtualizaLocalCache); every cache that read one of them is dropped.
// Caches either compare generations (cheap, no callback) or register a listener.
// UI thread only.
namespace LocalCache {

// Counter of a table (upper case, any case accepted); rises on every invalidation.
QVL_EXPORT quint64 Generation(const QString &table);
// Sum of the generations of several tables: a cache keeps it and compares it later.
QVL_EXPORT quint64 Generation(const QStringList &tables);
QVL_EXPORT void Invalidate(const QStringList &tables);
// Every table at once (the database was closed or another one opened): every generation
// rises. Listeners are not called; their owners are told of the reopen by themselves.
QVL_EXPORT void InvalidateAll();

// Listener called with the invalidated tables; returns an id for RemoveListener.
QVL_EXPORT int AddListener(std::function<void(const QStringList &tables)> listener);
QVL_EXPORT void RemoveListener(int id);

} // namespace LocalCache
} // namespace qvl
