/*
 * Holds the process-wide transport setting in one function-local static, and recognises loopback
 * hosts by their text, without a name lookup.
 */
#include "qvl/net/ServerTransport.h"
#include <QHostAddress>

namespace qvl {

static ServerTransport &transport()
{
    static ServerTransport t;
    return t;
}

const ServerTransport &ServerTransport::current()
{
    return transport();
}
void ServerTransport::setCurrent(const ServerTransport &t)
{
    transport() = t;
}

bool isLoopbackHost(const QString &host)
{
    const QString h = host.trimmed();
    if (h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // "[::1]" is cut to "::1"; a host name gives a null address, so false.
    const QHostAddress a(h.startsWith(QLatin1Char('[')) ? h.mid(1, h.size() - 2) : h);
    return !a.isNull() && a.isLoopback();
}

} // namespace qvl
