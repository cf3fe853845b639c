#pragma once
#include "store/Dialect.h"
#include "store/PacketSink.h"
#include "wire/ArgKind.h"
#include "wire/ErrorCodes.h"
#include "wire/Methods.h"
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QSqlDatabase>
#include <QString>
#include <QVector>
#include <functional>
#include <stdexcept>

namespace qpx::rpc {

class SessionStore;

// The error codes and argument kinds of the wire (see wire/ErrorCodes.h, wire/ArgKind.h).
namespace ErrorCode {
using namespace wire::ErrorCode;
constexpr int NotAuthenticated = wire::ErrorCode::SessionEnded;
} // namespace ErrorCode
using wire::ArgKind;
using wire::argKindKey;

// One decoded argument; only the member of its kind is meaningful.
struct Arg {
    ArgKind kind = ArgKind::Str;
    QString text;   // Str, Ref (for Ref: the value sent; see CallContext::setRef)
    QDateTime date; // Date; invalid (isNull) when the client sent null
    double num = 0; // Num
    QJsonValue var; // Var: a packet or change set object, null, or a scalar
};

// What a method answers: a JSON value written verbatim as "value", or an error, or the mark
// that the value was already written into the answer (CallContext::stream).
// Build it with the factories; a packet is passed as the raw JSON text of PacketWriter.
class Result {
public:
    static Result json(QByteArray rawJson); // caller guarantees valid JSON text
    static Result packet(QByteArray rawJson) { return json(std::move(rawJson)); }
    static Result string(const QString &s);
    static Result number(double d);
    static Result boolean(bool b);
    static Result null();
    // An application error: code -32000 unless given; message is shown to the user as it is.
    static Result error(const QString &message, int code = ErrorCode::Application);
    // An application error about one field of the record sent: the answer's error carries
    // {"data":{"field":field}}, so that the screen puts the focus on it.
    static Result refusal(const QString &message, const QString &field);

    // The value went into the answer as it was produced; only CallContext::stream makes one.
    static Result streamed();

    bool isError() const { return m_isError; }
    bool isStreamed() const { return m_streamed; }
    const QByteArray &rawJson() const { return m_json; }
    int errorCode() const { return m_code; }
    const QString &errorMessage() const { return m_message; }
    const QString &errorField() const { return m_field; }

private:
    bool m_isError = false;
    bool m_streamed = false;
    QByteArray m_json = "null";
    int m_code = 0;
    QString m_message;
    QString m_field;
};

// Thrown by a handler (or anything it calls) to answer an application error; the dispatcher
// turns it into Result::error(message, code). Any other exception becomes -32603, logged.
class MethodError : public std::runtime_error {
public:
    explicit MethodError(const QString &message, int code = ErrorCode::Application)
        : std::runtime_error(message.toStdString()), m_message(message), m_code(code)
    {}
    const QString &message() const { return m_message; }
    int code() const { return m_code; }

private:
    QString m_message;
    int m_code;
};

// Everything a handler sees of its call. Lives for one call on the worker thread that serves
// it; handlers must not keep references to it. The arguments were checked against the
// registered kinds before the handler runs, so the typed accessors below never fail for an
// index < argCount() of the right kind (a wrong kind or index is a programming error and
// throws std::logic_error).
class CallContext {
public:
    CallContext(QString operatorCode, QString token, QSqlDatabase db, store::Dialect dialect, QVector<Arg> args,
                SessionStore *sessions);

    // The logged-in operator (CDOPERADOR) of the session; empty for methods that run
    // without a session (Login).
    const QString &operatorCode() const { return m_operator; }
    const QString &sessionToken() const { return m_token; } // never log it

    // This worker thread's open connection and its dialect.
    QSqlDatabase &db() { return m_db; }
    store::Dialect dialect() const { return m_dialect; }

    int argCount() const { return int(m_args.size()); }
    const Arg &arg(int i) const;
    const QString &str(int i) const; // Str or Ref: the value sent
    double num(int i) const;
    const QDateTime &date(int i) const; // invalid when null was sent
    const QJsonValue &var(int i) const;

    // Writes back a by-reference string; the answer carries, for each Ref argument in
    // order, its last value (the value sent when never set). Not after stream() began: the
    // refs go out before the value.
    void setRef(int i, const QString &value);
    QVector<QString> refValues() const;

    // Answers a value too large to hold whole (a packet of many rows): producer writes the
    // value's JSON text, in pieces, into the sink it gets, and they go to the client while it
    // runs. Call it last, as the handler's answer: `return ctx.stream(…)`. A failure the
    // producer throws before its first piece becomes an error answer as usual; after it, the
    // client sees a broken answer. The sink may throw to stop the producer (the client left).
    // Without a streaming transport the pieces are gathered and answered whole.
    Result stream(const std::function<void(store::PacketSink &)> &producer);
    // Where stream() writes; set by the dispatcher. Null: gathered.
    void setAnswerSink(store::PacketSink *sink) { m_answer = sink; }

    SessionStore &sessions();

    // The caller's network address as the transport saw it; empty when not from the network.
    const QString &clientAddress() const { return m_clientAddress; }
    void setClientAddress(QString address) { m_clientAddress = std::move(address); }

private:
    QString m_operator;
    QString m_token;
    QSqlDatabase m_db;
    store::Dialect m_dialect;
    QVector<Arg> m_args;
    QString m_clientAddress;
    QHash<int, QString> m_refs;
    SessionStore *m_sessions;
    store::PacketSink *m_answer = nullptr;
    bool m_streaming = false;
};

using Handler = std::function<Result(CallContext &)>;

struct MethodInfo {
    QString name;           // short name, e.g. "GetBem"
    QVector<ArgKind> kinds; // exact count and kinds of the positional arguments
    Handler handler;
    bool needsSession = true; // false only for Login
};

// The remote methods of the data module QPX00200.rdmBem. Filled once at start-up (not
// thread-safe while filling), then only read, without a lock, by the workers.
// A call may name a method as "QPX00200.rdmBem.<Name>" or as "<Name>"; names match in any
// letter case, as the client's late-bound calls do.
class MethodRegistry {
public:
    static constexpr const char *ServerName = "QPX00200.rdmBem";

    // Registers a method needing a session. Throws std::logic_error on a duplicate name.
    void add(const QString &name, QVector<ArgKind> kinds, Handler handler);
    // Registers a method callable without a session (only Login should need this).
    void addPublic(const QString &name, QVector<ArgKind> kinds, Handler handler);
    // The same for a method of the wire's table, with the table's argument kinds.
    void add(const wire::Method &method, Handler handler);
    void addPublic(const wire::Method &method, Handler handler);

    // Throws std::logic_error unless the registered methods are exactly the wire's table:
    // each under a name of the table with the table's kinds, and none of the table missing.
    void requireWireTable() const;

    // nullptr when unknown.
    const MethodInfo *find(const QString &methodName) const;
    QStringList names() const;

private:
    void insert(MethodInfo info);
    QHash<QString, MethodInfo> m_methods; // key: lower-case short name
};

// Every area registers its methods from one source in server/methods/.
void registerSessionMethods(MethodRegistry &registry); // Login, Logout
void registerAssetMethods(MethodRegistry &registry);   // GetBem, …
void registerAllMethods(MethodRegistry &registry);     // the central list

} // namespace qpx::rpc
