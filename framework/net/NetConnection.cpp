#include "qvl/net/NetConnection.h"
#include "qvl/data/PacketCodec.h"
#include "qvl/core/Quorvel.h"
#include <QTcpSocket>
#include <httplib.h>
#include <optional>

namespace qvl {

namespace {

struct Endpoint {
    QString host;
    int port = 0;
    int connectTimeoutSec = 5;
    int readTimeoutSec = 120;
    QString address() const { return QStringLiteral("%1:%2").arg(host).arg(port); }
};

ServerError connectError(const Endpoint &e)
{
    return {seConnect, QStringLiteral("Não foi possível conectar ao servidor de aplicação em %1.").arg(e.address())};
}

QByteArray requestBody(int id, const QString &method, const QList<RpcArg> &args)
{
    QByteArray out;
    out += "{\"jsonrpc\":\"2.0\",\"id\":";
    out += QByteArray::number(id);
    out += ",\"method\":";
    json::writeString(out, method);
    out += ",\"params\":[";
    for (int i = 0; i < args.size(); ++i) {
        const RpcArg &a = args[i];
        if (i)
            out += ',';
        switch (a.kind()) {
        case RpcArg::Kind::Str: out += "{\"str\":"; json::writeString(out, a.value().toString()); break;
        case RpcArg::Kind::Ref: out += "{\"ref\":"; json::writeString(out, *a.ref()); break;
        case RpcArg::Kind::Var: out += "{\"var\":"; json::writeValue(out, a.value()); break;
        case RpcArg::Kind::Date: out += "{\"date\":"; json::writeDateTime(out, a.value().toDateTime()); break;
        case RpcArg::Kind::Num: out += "{\"num\":"; json::writeNumber(out, a.value().toDouble()); break;
        }
        out += '}';
    }
    out += "]}";
    return out;
}

// One POST /rpc. Transport failures come back as ServerError with a text for the user.
RpcResponse post(const Endpoint &e, const QString &token, const QByteArray &body)
{
    httplib::Client client(e.host.toStdString(), e.port);
    client.set_connection_timeout(e.connectTimeoutSec, 0);
    client.set_read_timeout(e.readTimeoutSec, 0);
    client.set_write_timeout(e.readTimeoutSec, 0);
    client.set_keep_alive(false);
    httplib::Headers headers;
    if (!token.isEmpty())
        headers.emplace("Authorization", "Bearer " + token.toStdString());
    auto res = client.Post("/rpc", headers, body.constData(), size_t(body.size()), "application/json");
    RpcResponse failed;
    if (!res) {
        const httplib::Error err = res.error();
        if (err == httplib::Error::Read) {
            failed.errorCode = seTimeout;
            failed.errorMessage = QStringLiteral("O servidor de aplicação em %1 não respondeu a tempo.").arg(e.address());
        } else {
            failed.errorCode = seConnect;
            failed.errorMessage = connectError(e).message;
        }
        return failed;
    }
    RpcResponse answer = parseRpcResponse(QByteArrayView(res->body.data(), qsizetype(res->body.size())));
    if (!answer.ok && answer.errorCode == -32700 && res->status != 200) {
        answer.errorCode = seBadAnswer;
        answer.errorMessage = QStringLiteral("O servidor de aplicação em %1 respondeu com erro HTTP %2.")
                                  .arg(e.address()).arg(res->status);
    }
    return answer;
}

bool reachable(const Endpoint &e)
{
    QTcpSocket socket;
    socket.connectToHost(e.host, quint16(e.port));
    const bool ok = socket.waitForConnected(e.connectTimeoutSec * 1000);
    socket.abort();
    return ok;
}

bool isTransportError(int code) { return code == seConnect || code == seTimeout; }

} // namespace

TNetConnection::TNetConnection(QObject *parent) : QObject(parent) {}
TNetConnection::~TNetConnection() = default;

QString TNetConnection::address() const { return QStringLiteral("%1:%2").arg(Host).arg(Port); }

void TNetConnection::Open()
{
    if (BeforeConnect)
        BeforeConnect(*this);
    m_connected = false;
    const Endpoint e{Host, Port, ConnectTimeoutSec, ReadTimeoutSec};
    if (Host.trimmed().isEmpty() || Port <= 0 || Port > 65535)
        throw EServerError({seConnect, QStringLiteral("Servidor de aplicação não configurado (endereço %1).").arg(address())});
    if (!reachable(e))
        throw EServerError(connectError(e));
    m_connected = true;
}

void TNetConnection::Close() { m_connected = false; }

QVariant TNetConnection::fail(const ServerError &error)
{
    if (ThrowException)
        throw EServerError(error);
    return QVariant::fromValue(error);
}

QVariant TNetConnection::callList(const QString &method, const QList<RpcArg> &args)
{
    if (!m_connected) {
        try {
            Open();
        } catch (const EServerError &e) {
            return fail(e.error());
        }
    }
    const QString fullName = ServerName.isEmpty() ? method : ServerName + QLatin1Char('.') + method;
    const Endpoint e{Host, Port, ConnectTimeoutSec, ReadTimeoutSec};
    const RpcResponse answer = post(e, Token.isEmpty() ? Quorvel::Token() : Token, requestBody(m_nextId++, fullName, args));
    if (!answer.ok) {
        if (isTransportError(answer.errorCode))
            m_connected = false;
        return fail({answer.errorCode, answer.errorMessage});
    }
    int r = 0;
    for (const RpcArg &a : args)
        if (a.kind() == RpcArg::Kind::Ref && r < answer.refs.size())
            *a.ref() = answer.refs[r++];
    return answer.value;
}

QString TNetConnection::Login(const QString &host, int port, const QString &op, const QString &password,
                              QString *error, int connectTimeoutSec)
{
    const Endpoint e{host, port, connectTimeoutSec, 30};
    const RpcResponse answer = post(e, QString(), requestBody(1, QStringLiteral("Login"), {RpcArg(op), RpcArg(password)}));
    QString token;
    if (answer.ok)
        token = answer.value.metaType().id() == QMetaType::QVariantMap
            ? answer.value.toMap().value(QStringLiteral("token")).toString()
            : answer.value.toString();
    if (error)
        *error = answer.ok ? (token.isEmpty() ? QStringLiteral("O servidor não devolveu a sessão.") : QString())
                           : answer.errorMessage;
    return answer.ok ? token : QString();
}

bool TNetConnection::Logout(const QString &host, int port, const QString &token)
{
    const Endpoint e{host, port, 5, 10};
    return post(e, token, requestBody(1, QStringLiteral("Logout"), {})).ok;
}

} // namespace qvl
