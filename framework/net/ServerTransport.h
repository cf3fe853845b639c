#pragma once
#include "qvl/Global.h"
#include <QString>

namespace qvl {

// How every TNetConnection of the process reaches the application server: plain HTTP, or
// HTTPS verifying the server's certificate (chain and name) against caFile — a CA's
// certificate, or the server's own certificate pinned on first use. Set by the host before
// its login. UI thread only.
struct QVL_EXPORT ServerTransport {
    bool tls = false;
    QString caFile; // PEM; with tls, required: a server is never trusted unverified

    static const ServerTransport &current();
    static void setCurrent(const ServerTransport &transport);
};

// True for "localhost", 127.0.0.0/8 and ::1: traffic that never leaves the machine.
QVL_EXPORT bool isLoopbackHost(const QString &host);

} // namespace qvl
