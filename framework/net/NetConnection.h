#pragma once
#include "qvl/data/DataPacket.h"
#include "qvl/net/ServerError.h"
#include "wire/ArgKind.h"
#include "wire/Methods.h"
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace qvl {

// One positional argument of a remote call, of the five kinds the server knows.
// Implicit from QString/const char* (string), double/int (number), QDate/QDateTime (date;
// an invalid one is null), DataPacket/ChangeSet (variant). A string by reference must be
// explicit: RpcArg::Ref(s); the server's value is written back into s after the call.
class QVL_EXPORT RpcArg {
public:
    using Kind = wire::ArgKind;

    RpcArg(const QString &s) : m_kind(Kind::Str), m_value(s) {}
    RpcArg(const char *s) : m_kind(Kind::Str), m_value(QString::fromUtf8(s)) {}
    RpcArg(double d) : m_kind(Kind::Num), m_value(d) {}
    RpcArg(int i) : m_kind(Kind::Num), m_value(double(i)) {}
    RpcArg(const QDate &d) : m_kind(Kind::Date), m_value(d.isValid() ? QVariant(d.startOfDay()) : QVariant()) {}
    RpcArg(const QDateTime &d) : m_kind(Kind::Date), m_value(d.isValid() ? QVariant(d) : QVariant()) {}
    RpcArg(const DataPacket &p) : m_kind(Kind::Var), m_value(QVariant::fromValue(p)) {}
    RpcArg(const ChangeSet &c) : m_kind(Kind::Var), m_value(QVariant::fromValue(c)) {}

    static RpcArg Str(const QString &s) { return RpcArg(s); }
    static RpcArg Ref(QString &s)
    {
        RpcArg a(s);
        a.m_kind = Kind::Ref;
        a.m_ref = &s;
        return a;
    }
    // A QVariant holding a DataPacket, a ChangeSet or nothing (null).
    static RpcArg Var(const QVariant &v)
    {
        RpcArg a(0);
        a.m_kind = Kind::Var;
        a.m_value = v;
        return a;
    }
    static RpcArg Date(const QDateTime &d) { return RpcArg(d); }
    static RpcArg Date(const QDate &d) { return RpcArg(d); }
    static RpcArg NullDate() { return RpcArg(QDateTime()); }
    static RpcArg Num(double d) { return RpcArg(d); }

    Kind kind() const { return m_kind; }
    const QVariant &value() const { return m_value; }
    QString *ref() const { return m_ref; }

private:
    Kind m_kind;
    QVariant m_value;
    QString *m_ref = nullptr;
};

// One call of a batch (TNetConnection::callBatch): a method of the wire's table with its
// arguments, which must have the table's kinds, in order, or std::logic_error names the method.
struct QVL_EXPORT RpcCall {
    RpcCall(const wire::Method &method, QList<RpcArg> arguments);
    template <class... A> static RpcCall Of(const wire::Method &method, A &&...args)
    {
        return RpcCall(method, QList<RpcArg>{RpcArg(std::forward<A>(args))...});
    }

    QString method;
    QList<RpcArg> args;
};

// Connection to the application server (JSON-RPC 2.0 over HTTP, POST http://Host:Port/rpc).
// Each call is synchronous and sends "<ServerName>.<method>" with the session token
// (Quorvel::Token() unless Token is set) as "Authorization: Bearer". One keep-alive HTTP
// connection carries the calls; when the server has closed it (idle time, its limit of
// requests per connection, a restart) it is reopened for the next call. Timeouts: 5 s to
// connect, 120 s for an answer, so a server that is down or stuck never hangs the screen.
// A session that has ended at the server (logout elsewhere, expiry, a server restarted
// without it) is told apart from a lost connection: see SetSessionRenewal. UI thread only.
class QVL_EXPORT TNetConnection : public QObject {
    Q_OBJECT
public:
    explicit TNetConnection(QObject *parent = nullptr);
    ~TNetConnection() override;

    QString ServerName;         // "QPX00200.rdmBem"
    bool ThrowException = true; // false: a failed call returns a ServerError variant
    QString Host;
    int Port = 0;
    QString Token; // empty: Quorvel::Token()
    int ConnectTimeoutSec = 5;
    int ReadTimeoutSec = 120;
    // After this long without a call the socket is let go (reopened by the next call), so
    // that an idle screen holds none of the server's workers.
    int IdleReleaseMs = 2000;
    // False: a session ended at the server fails the call (seSessionEnded) without asking
    // the host for a new login, for a connection that works off the UI thread (with its own
    // Token and Host/Port set) where no dialog may open.
    bool RenewsSession = true;
    // Runs before every connect (Open, or a call while not connected): the screen puts the
    // session's host and port in here.
    std::function<void(TNetConnection &)> BeforeConnect;

    // Connects: runs BeforeConnect and opens the connection the calls will use. Throws
    // EServerError with a Portuguese message when it cannot ("Não foi possível conectar ao
    // servidor de aplicação em host:port.").
    void Open();
    void Close();
    bool Connected() const;
    void SetConnected(bool on) { on ? Open() : Close(); }

    // Late-bound call: connects first when needed. Returns the method's value (DataPacket,
    // QString, double, bool or null). A failure (the server's error, no connection, timeout,
    // bad answer, ended session) throws EServerError, or with ThrowException false returns it
    // as a ServerError variant for Consiste::CheckResultServ. Ref arguments are written back
    // only on success.
    QVariant callList(const QString &method, const QList<RpcArg> &args);
    template <class... A> QVariant call(const QString &method, A &&...args)
    {
        return callList(method, QList<RpcArg>{RpcArg(std::forward<A>(args))...});
    }

    // A call of a method of the wire's table: its arguments must have the table's kinds, in
    // order, or nothing is sent and std::logic_error names the method (a fault of the caller).
    QVariant callList(const wire::Method &method, const QList<RpcArg> &args);
    template <class... A> QVariant call(const wire::Method &method, A &&...args)
    {
        return callList(method, QList<RpcArg>{RpcArg(std::forward<A>(args))...});
    }

    // Several calls in one request (a JSON-RPC batch), which the server runs one by one, in
    // order, each on its own. The answers come in the order of the calls: each the method's
    // value, or that call's ServerError — never thrown, so that one call's failure leaves the
    // others' answers. A failure of the whole request (no connection, timeout, a bad answer)
    // is thrown, or with ThrowException false is every call's answer. As for one call: the
    // calls refused for an ended session are sent again after a new login, and an answer lost
    // after the request went out is asked again only when every call only reads. Ref
    // arguments are written back for each call that succeeded. No calls: nothing is sent.
    QVariantList callBatch(const QList<RpcCall> &calls);

    // The same call for long work, made under a busy indicator: the request goes out from a
    // worker thread while this thread runs its event loop (paints and timers; user input
    // waits for the answer), so the window keeps painting and the panel's bar moves. The
    // answer, the by-reference values and a session renewal are handled here as by callList.
    QVariant callListWaiting(const QString &method, const QList<RpcArg> &args);
    template <class... A> QVariant callWaiting(const QString &method, A &&...args)
    {
        return callListWaiting(method, QList<RpcArg>{RpcArg(std::forward<A>(args))...});
    }

    QVariant callListWaiting(const wire::Method &method, const QList<RpcArg> &args);
    template <class... A> QVariant callWaiting(const wire::Method &method, A &&...args)
    {
        return callListWaiting(method, QList<RpcArg>{RpcArg(std::forward<A>(args))...});
    }

    // Throws std::logic_error unless args have the kinds of method's arguments.
    static void CheckArguments(const wire::Method &method, const QList<RpcArg> &args);

    // Logs in at the server (method "Login" with operator and password); returns the session
    // token, or an empty string with *error set to the text to show.
    static QString Login(const QString &host, int port, const QString &op, const QString &password, QString *error,
                         int connectTimeoutSec = 5);
    // Ends the session of token at the server; false when the server could not be told.
    static bool Logout(const QString &host, int port, const QString &token);

    // Asked when the server answers that the session has ended: the host shows its login
    // dialog and answers the new session's token (having made it the session's, Quorvel),
    // or an empty string when the operator gives up. A call refused for its session did
    // nothing at the server, so with a new token it is sent again, once; nothing on the
    // screen is touched either way. Without a renewal (or when it gives up) the call fails
    // with seSessionEnded and a message that asks for a new login.
    using SessionRenewal = std::function<QString(const ServerError &why)>;
    static void SetSessionRenewal(SessionRenewal renew);

    // Sees the body of every HTTP request the process sends to a server, as it goes out (a
    // JSON-RPC batch is one request; the GET that opens a connection has an empty body): for
    // the tools that count round trips. Runs on the thread that sends.
    using RequestObserver = std::function<void(const QByteArray &body)>;
    static void SetRequestObserver(RequestObserver observer);

private:
    struct Link;
    QVariant fail(const ServerError &error);
    QVariant invoke(const QString &method, const QList<RpcArg> &args, bool waiting);
    QString fullName(const QString &method) const;
    QString address() const;
    QString sessionToken() const;
    QString renewSession(const ServerError &why);

    std::unique_ptr<Link> m_link; // the open connection; null when closed
    int m_nextId = 1;
};

namespace rpc {
inline RpcArg Str(const QString &s)
{
    return RpcArg::Str(s);
}
inline RpcArg Ref(QString &s)
{
    return RpcArg::Ref(s);
}
inline RpcArg Var(const QVariant &v)
{
    return RpcArg::Var(v);
}
inline RpcArg Date(const QDateTime &d)
{
    return RpcArg::Date(d);
}
inline RpcArg Date(const QDate &d)
{
    return RpcArg::Date(d);
}
inline RpcArg Num(double d)
{
    return RpcArg::Num(d);
}
} // namespace rpc

} // namespace qvl
