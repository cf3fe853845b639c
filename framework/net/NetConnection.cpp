#include "qvl/net/NetConnection.h"
#include "qvl/core/Abort.h"
#include "qvl/core/Quorvel.h"
#include "qvl/core/Showavi.h"
#include "qvl/data/PacketCodec.h"
#include "qvl/net/ServerTransport.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <stdexcept>
#include <thread>
// The client speaks TLS through OpenSSL (CPPHTTPLIB_OPENSSL_SUPPORT, from httplib's pkg-config).
#include <httplib.h>
#include <openssl/x509_vfy.h>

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

// A failure of the secure connection says why: a server that is there but not trusted is
// not a server that is down, and no retry will mend it.
ServerError tlsError(httplib::Error err, long verifyResult, const Endpoint &e)
{
    const QString tail =
        QStringLiteral(" A conexão foi recusada e nada foi enviado. Chame o administrador do sistema.");
    switch (err) {
    case httplib::Error::SSLServerVerification:
        if (verifyResult == X509_V_OK) // the chain is trusted: the name is not this address
            return {seConnect, QStringLiteral("O certificado do servidor de aplicação em %1 não é confiável: foi "
                                              "emitido para outro nome, não para %2.")
                                       .arg(e.address(), e.host) +
                                   tail};
        if (verifyResult == X509_V_ERR_CERT_HAS_EXPIRED || verifyResult == X509_V_ERR_CERT_NOT_YET_VALID)
            return {seConnect, QStringLiteral("O certificado do servidor de aplicação em %1 não é confiável: está "
                                              "fora do prazo de validade (confira também a data deste computador).")
                                       .arg(e.address()) +
                                   tail};
        return {seConnect, QStringLiteral("O certificado do servidor de aplicação em %1 não é confiável: não foi "
                                          "emitido pela autoridade certificadora configurada ou não é o certificado "
                                          "guardado para este servidor (pode ter sido trocado).")
                                   .arg(e.address()) +
                               tail};
    case httplib::Error::SSLLoadingCerts:
        return {seConnect, QStringLiteral("Não foi possível ler o arquivo de certificados confiáveis %1 para "
                                          "conectar ao servidor de aplicação em %2.")
                                   .arg(ServerTransport::current().caFile, e.address()) +
                               tail};
    default:
        return {seConnect, QStringLiteral("Não foi possível estabelecer a conexão segura (TLS) com o servidor de "
                                          "aplicação em %1: ele pode não estar usando TLS.")
                                   .arg(e.address()) +
                               tail};
    }
}

bool isTlsFailure(httplib::Error err)
{
    return err == httplib::Error::SSLServerVerification || err == httplib::Error::SSLConnection ||
           err == httplib::Error::SSLLoadingCerts;
}

ServerError cutError(const Endpoint &e)
{
    return {seConnect, QStringLiteral("A conexão com o servidor de aplicação em %1 foi interrompida antes do fim da "
                                      "resposta; nada foi carregado. Repita a operação.")
                           .arg(e.address())};
}

// The call went out and its answer was lost: a call that stores may have been applied.
ServerError unknownOutcomeError(const Endpoint &e)
{
    return {seConnect, QStringLiteral("A conexão com o servidor de aplicação em %1 foi interrompida antes da resposta, "
                                      "e não se sabe se a operação foi concluída. Atualize a tela e confira antes de "
                                      "repeti-la.")
                           .arg(e.address())};
}

// Remote methods that only read (the loaders, Get/get, and the query catalogue): sending one
// again cannot store anything twice.
bool onlyReads(const QString &method)
{
    const QString name = method.mid(method.lastIndexOf(QLatin1Char('.')) + 1);
    return name.startsWith(QLatin1String("Get")) || name.startsWith(QLatin1String("get")) ||
           name == QLatin1String("OpenQuery");
}

ServerError sessionEndedError()
{
    return {seSessionEnded,
            QStringLiteral("Sua sessão no servidor de aplicação terminou (saída em outro lugar, tempo sem uso ou "
                           "reinício do servidor). Entre novamente no sistema e repita a operação: o que foi "
                           "digitado na tela foi mantido.")};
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
        out += "{\"";
        out += wire::argKindKey(a.kind());
        out += "\":";
        switch (a.kind()) {
        case RpcArg::Kind::Str:
            json::writeString(out, a.value().toString());
            break;
        case RpcArg::Kind::Ref:
            json::writeString(out, *a.ref());
            break;
        case RpcArg::Kind::Var:
            json::writeValue(out, a.value());
            break;
        case RpcArg::Kind::Date:
            json::writeDateTime(out, a.value().toDateTime());
            break;
        case RpcArg::Kind::Num:
            json::writeNumber(out, a.value().toDouble());
            break;
        }
        out += '}';
    }
    out += "]}";
    return out;
}

// "http(s)://host:port" as the transport says (IPv6 addresses in brackets).
std::string serverUrl(const Endpoint &e)
{
    const QString host = e.host.contains(QLatin1Char(':')) && !e.host.startsWith(QLatin1Char('['))
                             ? QLatin1Char('[') + e.host + QLatin1Char(']')
                             : e.host;
    return (ServerTransport::current().tls ? "https://" : "http://") + host.toStdString() + ':' +
           std::to_string(e.port);
}

std::unique_ptr<httplib::Client> newClient(const Endpoint &e, bool keepAlive)
{
    auto client = std::make_unique<httplib::Client>(serverUrl(e));
    if (ServerTransport::current().tls) {
        client->set_ca_cert_path(QFile::encodeName(ServerTransport::current().caFile).toStdString());
        client->enable_server_certificate_verification(true);
    }
    client->set_connection_timeout(e.connectTimeoutSec, 0);
    client->set_read_timeout(e.readTimeoutSec, 0);
    client->set_write_timeout(e.readTimeoutSec, 0);
    client->set_keep_alive(keepAlive);
    client->set_tcp_nodelay(true);
    return client;
}

TNetConnection::RequestObserver &requestObserver()
{
    static TNetConnection::RequestObserver observer;
    return observer;
}

// A batch's answer, read whole (its calls are small) and matched to the calls by their ids.
struct BatchReader {
    QList<qint64> ids;
    QByteArray text;
    QList<RpcResponse> answers;
    bool cut = false;

    bool feed(const char *data, size_t size)
    {
        text.append(data, qsizetype(size));
        return true;
    }
    // ok when every call has its answer in answers; else the failure of the whole batch.
    RpcResponse finish()
    {
        RpcResponse whole;
        answers = parseRpcBatchResponse(text, ids, &whole, &cut);
        text.clear();
        if (answers.isEmpty() && !ids.isEmpty())
            return whole;
        whole.ok = true;
        return whole;
    }
    bool incomplete() const { return cut; }
};

// One POST /rpc on client. The answer is decoded as it arrives (a listing's rows go into their
// store piece by piece, the body is never held whole). Transport failures, and an answer cut
// short, come back as ServerError with a text for the user: never a partial list.
template <class Reader>
RpcResponse post(httplib::Client &client, const Endpoint &e, const QString &token, const QByteArray &body,
                 Reader &reader)
{
    httplib::Request req;
    req.method = "POST";
    req.path = "/rpc";
    if (!token.isEmpty())
        req.headers.emplace("Authorization", "Bearer " + token.toStdString());
    req.headers.emplace("Content-Type", "application/json");
    req.body.assign(body.constData(), size_t(body.size()));
    if (const auto &observer = requestObserver())
        observer(body);
    int status = 0;
    std::string other;   // the body of an answer other than 200, read whole
    QElapsedTimer quiet; // since the server last sent something
    quiet.start();
    req.response_handler = [&](const httplib::Response &r) {
        status = r.status;
        quiet.restart();
        return true;
    };
    req.content_receiver = [&](const char *data, size_t n, uint64_t, uint64_t) {
        quiet.restart();
        if (status != 200) {
            other.append(data, n);
            return true;
        }
        return reader.feed(data, n);
    };
    const auto res = client.send(req);
    RpcResponse failed;
    if (!res) {
        const httplib::Error err = res.error();
        if (err == httplib::Error::Canceled && status == 200)
            return reader.finish(); // the answer was malformed: reading the rest was pointless
        if (err == httplib::Error::Read && quiet.elapsed() >= qint64(e.readTimeoutSec) * 1000 - 100) {
            failed.errorCode = seTimeout;
            failed.errorMessage =
                QStringLiteral("O servidor de aplicação em %1 não respondeu a tempo.").arg(e.address());
        } else if (err == httplib::Error::Read) {
            failed.errorCode = seConnect;
            failed.errorMessage = cutError(e).message;
        } else if (isTlsFailure(err)) {
            const ServerError why = tlsError(err, client.get_openssl_verify_result(), e);
            failed.errorCode = why.code;
            failed.errorMessage = why.message;
        } else {
            failed.errorCode = seConnect;
            failed.errorMessage = connectError(e).message;
        }
        return failed;
    }
    if (status != 200) {
        RpcResponse answer = parseRpcResponse(QByteArrayView(other.data(), qsizetype(other.size())));
        if (!answer.ok && answer.errorCode == wire::ErrorCode::ParseError) {
            answer.errorCode = seBadAnswer;
            answer.errorMessage = QStringLiteral("O servidor de aplicação em %1 respondeu com erro HTTP %2.")
                                      .arg(e.address())
                                      .arg(res->status);
        }
        return answer;
    }
    RpcResponse answer = reader.finish();
    if (reader.incomplete()) {
        // With its length or its chunks the body came whole, and the server wrote it short;
        // without either it ends where the server closed the connection.
        if (res->has_header("Content-Length") || res->get_header_value("Transfer-Encoding") == "chunked") {
            failed.errorCode = seBadAnswer;
            failed.errorMessage = QStringLiteral("O servidor de aplicação em %1 enviou uma resposta incompleta; nada "
                                                 "foi carregado.")
                                      .arg(e.address());
        } else {
            failed.errorCode = seConnect;
            failed.errorMessage = cutError(e).message;
        }
        return failed;
    }
    return answer;
}

RpcResponse post(httplib::Client &client, const Endpoint &e, const QString &token, const QByteArray &body)
{
    RpcResponseReader reader;
    return post(client, e, token, body, reader);
}

// A single call on a connection of its own (login and logout, before and after a session).
RpcResponse postOnce(const Endpoint &e, const QString &token, const QByteArray &body)
{
    return post(*newClient(e, false), e, token, body);
}

TNetConnection::SessionRenewal &sessionRenewal()
{
    static TNetConnection::SessionRenewal renew;
    return renew;
}

} // namespace

// The keep-alive HTTP connection. httplib keeps the socket between requests and, before each
// one, checks that the server has not closed it (idle timeout, its limit of requests per
// connection, a restart); a closed socket is reopened for the request.
struct TNetConnection::Link {
    Endpoint endpoint;
    std::unique_ptr<httplib::Client> client;
    // The server gives each open connection a worker of its own: a screen that has gone quiet
    // lets its socket go (the next call opens a new one) rather than hold a worker.
    QTimer idle;
};

namespace {

// While a call is waited for, a window's close box is held off: the screen that started the
// call must still be there when the answer comes in.
class HoldCloses : public QObject {
public:
    HoldCloses() { QCoreApplication::instance()->installEventFilter(this); }
    ~HoldCloses() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Close) {
            e->ignore();
            return true;
        }
        return false;
    }
};

// One request on the link. Waiting: the request runs on a worker thread while this thread's
// event loop keeps painting; user input is held until the answer is in, so nothing else can
// use the link meanwhile, and the idle release is stopped so it cannot cut the request.
template <class Reader>
RpcResponse send(httplib::Client &client, const Endpoint &endpoint, QTimer &idle, const QString &token,
                 const QByteArray &body, bool waiting, Reader &reader)
{
    if (!waiting)
        return post(client, endpoint, token, body, reader);
    idle.stop();
    RpcResponse answer;
    QEventLoop loop;
    ShowAviWaiting waitingPanel;
    std::thread worker([&] {
        answer = post(client, endpoint, token, body, reader);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    {
        HoldCloses holdCloses;
        ModalLoopScope scope;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    worker.join();
    return answer;
}

RpcResponse send(httplib::Client &client, const Endpoint &endpoint, QTimer &idle, const QString &token,
                 const QByteArray &body, bool waiting)
{
    RpcResponseReader reader;
    return send(client, endpoint, idle, token, body, waiting, reader);
}

} // namespace

TNetConnection::TNetConnection(QObject *parent) : QObject(parent) {}
TNetConnection::~TNetConnection() = default;

QString TNetConnection::address() const
{
    return QStringLiteral("%1:%2").arg(Host).arg(Port);
}

void TNetConnection::SetSessionRenewal(SessionRenewal renew)
{
    sessionRenewal() = std::move(renew);
}

void TNetConnection::SetRequestObserver(RequestObserver observer)
{
    requestObserver() = std::move(observer);
}

void TNetConnection::Open()
{
    if (BeforeConnect)
        BeforeConnect(*this);
    Close();
    if (Host.trimmed().isEmpty() || Port <= 0 || Port > 65535)
        throw EServerError(
            {seConnect, QStringLiteral("Servidor de aplicação não configurado (endereço %1).").arg(address())});
    auto link = std::make_unique<Link>();
    link->endpoint = Endpoint{Host, Port, ConnectTimeoutSec, ReadTimeoutSec};
    link->client = newClient(link->endpoint, true);
    link->idle.setSingleShot(true);
    link->idle.setInterval(IdleReleaseMs);
    httplib::Client *client = link->client.get();
    QObject::connect(&link->idle, &QTimer::timeout, this, [client] { client->stop(); });
    // Opens the connection the calls then use: any HTTP answer says the server is there.
    if (const auto &observer = requestObserver())
        observer({});
    if (const auto res = link->client->Get("/rpc"); !res)
        throw EServerError(isTlsFailure(res.error())
                               ? tlsError(res.error(), link->client->get_openssl_verify_result(), link->endpoint)
                               : connectError(link->endpoint));
    link->idle.start();
    m_link = std::move(link);
}

void TNetConnection::Close()
{
    m_link.reset();
}

bool TNetConnection::Connected() const
{
    return m_link != nullptr;
}

QVariant TNetConnection::fail(const ServerError &error)
{
    if (ThrowException)
        throw EServerError(error);
    return QVariant::fromValue(error);
}

QString TNetConnection::sessionToken() const
{
    return Token.isEmpty() ? Quorvel::Token() : Token;
}

QVariant TNetConnection::callList(const QString &method, const QList<RpcArg> &args)
{
    return invoke(method, args, false);
}

QVariant TNetConnection::callListWaiting(const QString &method, const QList<RpcArg> &args)
{
    return invoke(method, args, true);
}

void TNetConnection::CheckArguments(const wire::Method &method, const QList<RpcArg> &args)
{
    bool same = args.size() == method.argCount;
    for (int i = 0; same && i < method.argCount; ++i)
        same = args[i].kind() == method.kinds[i];
    if (same)
        return;
    QStringList sent, expected;
    for (const RpcArg &a : args)
        sent.append(QLatin1String(wire::argKindKey(a.kind())));
    for (int i = 0; i < method.argCount; ++i)
        expected.append(QLatin1String(wire::argKindKey(method.kinds[i])));
    throw std::logic_error(QStringLiteral("%1 called with (%2), the wire's table has (%3)")
                               .arg(method.qname(), sent.join(QLatin1Char(',')), expected.join(QLatin1Char(',')))
                               .toStdString());
}

QVariant TNetConnection::callList(const wire::Method &method, const QList<RpcArg> &args)
{
    CheckArguments(method, args);
    return invoke(method.qname(), args, false);
}

QVariant TNetConnection::callListWaiting(const wire::Method &method, const QList<RpcArg> &args)
{
    CheckArguments(method, args);
    return invoke(method.qname(), args, true);
}

QVariant TNetConnection::invoke(const QString &method, const QList<RpcArg> &args, bool waiting)
{
    if (!m_link) {
        try {
            Open();
        } catch (const EServerError &e) {
            return fail(e.error());
        }
    }
    const QString fullName = this->fullName(method);
    const QByteArray body = requestBody(m_nextId++, fullName, args);
    RpcResponse answer = send(*m_link->client, m_link->endpoint, m_link->idle, sessionToken(), body, waiting);
    if (!answer.ok && answer.errorCode == wire::ErrorCode::SessionEnded) {
        // Nothing was done for a call refused for its session: after a new login it is sent again.
        const QString token = renewSession({answer.errorCode, answer.errorMessage});
        if (token.isEmpty())
            return fail(sessionEndedError());
        // The login dialog ran an event loop: another call may have closed the connection.
        if (!m_link) {
            try {
                Open();
            } catch (const EServerError &e) {
                return fail(e.error());
            }
        }
        answer = send(*m_link->client, m_link->endpoint, m_link->idle, sessionToken(), body, waiting);
        if (!answer.ok && answer.errorCode == wire::ErrorCode::SessionEnded)
            return fail(sessionEndedError());
    }
    // post() reports an answer lost after the call went out with cutError's text: the server
    // process may have ended (another one behind a balancer takes the next connection). A read
    // is sent again once, on a new connection; a call that stores is not, and says so.
    if (!answer.ok && answer.errorCode == seConnect && answer.errorMessage == cutError(m_link->endpoint).message) {
        const Endpoint endpoint = m_link->endpoint;
        Close();
        if (!onlyReads(fullName))
            return fail(unknownOutcomeError(endpoint));
        try {
            Open();
        } catch (const EServerError &e) {
            return fail(e.error());
        }
        answer = post(*m_link->client, m_link->endpoint, sessionToken(), body);
    }
    if (!answer.ok) {
        if (wire::ErrorCode::isTransport(answer.errorCode))
            Close();
        return fail({answer.errorCode, answer.errorMessage, answer.errorField});
    }
    m_link->idle.start();
    int r = 0;
    for (const RpcArg &a : args)
        if (a.kind() == RpcArg::Kind::Ref && r < answer.refs.size())
            *a.ref() = answer.refs[r++];
    return answer.value;
}

QString TNetConnection::fullName(const QString &method) const
{
    return ServerName.isEmpty() ? method : ServerName + QLatin1Char('.') + method;
}

RpcCall::RpcCall(const wire::Method &m, QList<RpcArg> arguments) : method(m.qname()), args(std::move(arguments))
{
    TNetConnection::CheckArguments(m, args);
}

QVariantList TNetConnection::callBatch(const QList<RpcCall> &calls)
{
    QVariantList out;
    if (calls.isEmpty())
        return out;
    const auto failAll = [&](const ServerError &error) {
        if (ThrowException)
            throw EServerError(error);
        for (qsizetype i = 0; i < calls.size(); ++i)
            out.append(QVariant::fromValue(error));
        return out;
    };
    if (!m_link) {
        try {
            Open();
        } catch (const EServerError &e) {
            return failAll(e.error());
        }
    }
    QList<RpcResponse> answers(calls.size());
    QList<qsizetype> pending; // the calls still to be sent
    for (qsizetype i = 0; i < calls.size(); ++i)
        pending.append(i);
    bool renewed = false;
    for (;;) {
        BatchReader reader;
        QByteArray body("[");
        bool reads = true;
        for (qsizetype i : pending) {
            const QString name = fullName(calls[i].method);
            reads = reads && onlyReads(name);
            reader.ids.append(m_nextId);
            if (body.size() > 1)
                body += ',';
            body += requestBody(m_nextId++, name, calls[i].args);
        }
        body += ']';
        RpcResponse whole = send(*m_link->client, m_link->endpoint, m_link->idle, sessionToken(), body, false, reader);
        // The answer was lost after the request went out: sent again, once, only when nothing in
        // it can store.
        if (!whole.ok && whole.errorCode == seConnect && whole.errorMessage == cutError(m_link->endpoint).message) {
            const Endpoint endpoint = m_link->endpoint;
            Close();
            if (!reads)
                return failAll(unknownOutcomeError(endpoint));
            try {
                Open();
            } catch (const EServerError &e) {
                return failAll(e.error());
            }
            reader.answers.clear();
            whole = post(*m_link->client, m_link->endpoint, sessionToken(), body, reader);
        }
        if (!whole.ok) {
            if (wire::ErrorCode::isTransport(whole.errorCode))
                Close();
            return failAll({whole.errorCode, whole.errorMessage, whole.errorField});
        }
        QList<qsizetype> ended;
        for (qsizetype k = 0; k < pending.size(); ++k) {
            answers[pending[k]] = reader.answers[k];
            if (!reader.answers[k].ok && reader.answers[k].errorCode == wire::ErrorCode::SessionEnded)
                ended.append(pending[k]);
        }
        if (ended.isEmpty())
            break;
        // A call refused for its session did nothing: after a new login those calls go again.
        const QString token =
            renewed ? QString() : renewSession({answers[ended[0]].errorCode, answers[ended[0]].errorMessage});
        if (token.isEmpty()) {
            const ServerError why = sessionEndedError();
            for (qsizetype i : ended) {
                answers[i].errorCode = why.code;
                answers[i].errorMessage = why.message;
            }
            break;
        }
        renewed = true;
        if (!m_link) {
            try {
                Open();
            } catch (const EServerError &e) {
                return failAll(e.error());
            }
        }
        pending = ended;
    }
    if (m_link)
        m_link->idle.start();
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const RpcResponse &a = answers[i];
        if (!a.ok) {
            out.append(QVariant::fromValue(ServerError{a.errorCode, a.errorMessage, a.errorField}));
            continue;
        }
        int r = 0;
        for (const RpcArg &arg : calls[i].args)
            if (arg.kind() == RpcArg::Kind::Ref && r < a.refs.size())
                *arg.ref() = a.refs[r++];
        out.append(a.value);
    }
    return out;
}

QString TNetConnection::renewSession(const ServerError &why)
{
    const SessionRenewal &renew = sessionRenewal();
    if (!renew || !RenewsSession)
        return {};
    const QString token = renew(why);
    // A connection with a token of its own follows the new session too.
    if (!token.isEmpty() && !Token.isEmpty())
        Token = token;
    return token;
}

QString TNetConnection::Login(const QString &host, int port, const QString &op, const QString &password, QString *error,
                              int connectTimeoutSec)
{
    const Endpoint e{host, port, connectTimeoutSec, 30};
    const RpcResponse answer =
        postOnce(e, QString(), requestBody(1, wire::method::Login.qname(), {RpcArg(op), RpcArg(password)}));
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
    return postOnce(e, token, requestBody(1, wire::method::Logout.qname(), {})).ok;
}

} // namespace qvl
