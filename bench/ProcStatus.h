#pragma once
#include <QByteArray>
#include <QFile>

// Memory figures of this process from /proc/self/status, for the benchmarks.
namespace bench {

// A kB field ("VmRSS:", "VmHWM:"), -1 when unreadable.
inline qint64 statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace bench
