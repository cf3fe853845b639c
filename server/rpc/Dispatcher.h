#pragma once
#include "rpc/MethodRegistry.h"
#include "rpc/SessionStore.h"
#include "store/Connection.h"
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <stdexcept>

namespace qpx::rpc {

// Where an answer goes as it is produced: the transport's side. write() hands over a piece with
// more to follow (it may block until the client has taken earlier pieces, and throws
// AnswerAbandoned once the client is gone or too slow); finish() the last piece, which may be
// the whole answer.
class AnswerSink {
public:
    virtual ~AnswerSink() = default;
    virtual void write(QByteArray piece) = 0;
    virtual void finish(QByteArray last) = 0;
    // Forgets the pieces written; false when some have already left, so the answer can no
    // longer be replaced by an error answer.
    virtual bool discard() = 0;
};

// Thrown by an AnswerSink when its client no longer takes the answer: the method stops.
class AnswerAbandoned : public std::runtime_error {
public:
    AnswerAbandoned() : std::runtime_error("answer abandoned") {}
};

// Turns one JSON-RPC 2.0 request body into its answer body, transport aside, so tests can
// drive the protocol without sockets. Thread-safe: each worker thread uses its own database
// connection, and nothing shared by all calls is locked. Every failure before the answer began
// becomes a JSON-RPC error answer; nothing throws out of handle().
//
// Answer: {"jsonrpc":"2.0","id":…,"result":{"refs":[…],"value":…}}
//      or {"jsonrpc":"2.0","id":…,"error":{"code":…,"message":"…"}}
// A batch (an array of requests) is answered by an array of those answers, each call applied on
// its own; a notification (a request without an id) is run and never answered, so a body of
// notifications only is answered by an empty body.
class Dispatcher {
public:
    Dispatcher(const MethodRegistry &registry, SessionStore &sessions, store::Dsn dsn);

    // authorization: the Authorization header's value ("Bearer <token>"), possibly empty;
    // clientAddress: the peer's address (for the login throttle), empty when not networked.
    QByteArray handle(const QByteArray &body, const QByteArray &authorization, const QString &clientAddress = {}) const;
    // The same answer, byte for byte, handed to out in pieces while the method produces it.
    // False when it broke off after part of it had left (a failure midway, or the client
    // left): the transport must end the connection without completing the answer, so that the
    // client sees a cut answer rather than a short one.
    bool handle(const QByteArray &body, const QByteArray &authorization, const QString &clientAddress,
                AnswerSink &out) const;

    static QByteArray errorBody(const QByteArray &rawId, int code, const QString &message);
    // The same naming the field of the record the error is about ("data":{"field":…}).
    static QByteArray errorBody(const QByteArray &rawId, int code, const QString &message, const QString &field);

    // Calls in one batch at most: each answer is held until the batch ends.
    static constexpr qsizetype MaxBatchCalls = 1000;

    // Bodies longer than this are parsed only for a valid session (a login is far smaller).
    static constexpr qsizetype SessionlessBodyLimit = 1024 * 1024;

private:
    bool hasValidSession(const QByteArray &authorization) const;
    static bool isNotification(const QJsonObject &req);
    bool handleBatch(const QJsonArray &calls, const QByteArray &authorization, const QString &clientAddress,
                     AnswerSink &out) const;
    bool handleRequest(const QJsonObject &req, const QByteArray &authorization, const QString &clientAddress,
                       AnswerSink &out) const;

    const MethodRegistry &m_registry;
    SessionStore &m_sessions;
    store::Dsn m_dsn;
};

} // namespace qpx::rpc
