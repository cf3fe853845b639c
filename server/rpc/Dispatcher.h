#pragma once
#include "rpc/MethodRegistry.h"
#include "rpc/SessionStore.h"
#include "store/Connection.h"
#include <QByteArray>

namespace qpx::rpc {

// Turns one JSON-RPC 2.0 request body into its answer body, transport aside, so tests can
// drive the protocol without sockets. Thread-safe: each worker thread uses its own database
// connection. Every failure becomes a JSON-RPC error answer; nothing throws out of handle().
//
// Answer: {"jsonrpc":"2.0","id":…,"result":{"refs":[…],"value":…}}
//      or {"jsonrpc":"2.0","id":…,"error":{"code":…,"message":"…"}}
class Dispatcher {
public:
    Dispatcher(const MethodRegistry &registry, SessionStore &sessions, store::Dsn dsn);

    // authorization: the Authorization header's value ("Bearer <token>"), possibly empty;
    // clientAddress: the peer's address (for the login throttle), empty when not networked.
    QByteArray handle(const QByteArray &body, const QByteArray &authorization, const QString &clientAddress = {}) const;

    static QByteArray errorBody(const QByteArray &rawId, int code, const QString &message);

    // Bodies longer than this are parsed only for a valid session (a login is far smaller).
    static constexpr qsizetype SessionlessBodyLimit = 1024 * 1024;

private:
    bool hasValidSession(const QByteArray &authorization) const;

    const MethodRegistry &m_registry;
    SessionStore &m_sessions;
    store::Dsn m_dsn;
};

} // namespace qpx::rpc
