#pragma once
#include <QString>

// How the host reaches the server, settled before a password leaves it: over TLS, verifying
// the server's certificate against a CA file or against the server's own certificate pinned
// on first use (after a question, with its SHA-256 fingerprint; kept in
// <config>/qpx/servers/HOST_PORT.pem, mode 0600); or in plain HTTP, which is refused for any
// server that is not on this machine unless allowPlainPassword says so.
struct HostTransport {
    bool tls = false;
    QString caFile; // empty: pin the server's certificate on first use
    bool allowPlainPassword = false;
    bool mayAsk = true; // false (headless): an unknown certificate is refused

    static HostTransport &settings();

    // Makes the framework's connections use the transport for host:port; false with *error
    // (Portuguese) when a password must not go there this way, or the certificate is not
    // trusted.
    bool prepare(const QString &host, int port, QString *error) const;

    static QString pinFile(const QString &host, int port);
};
