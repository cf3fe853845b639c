#pragma once
#include <QByteArray>
#include <QFile>

// Memory figures of a process from /proc/PID/status, for the benchmarks.
namespace bench {

// A kB field ("VmRSS:", "VmHWM:") of /proc/PID/status, PID 0 being this process; -1 when
// unreadable.
inline qint64 statusKbOf(qint64 pid, const char *key)
{
    QFile f(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The same field of this process.
inline qint64 statusKb(const char *key)
{
    return statusKbOf(0, key);
}

} // namespace bench
