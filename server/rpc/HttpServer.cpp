#include "rpc/HttpServer.h"
#include <httplib.h>

namespace qpx::rpc {

static const char *JsonType = "application/json; charset=utf-8";

HttpServer::HttpServer(const Dispatcher &dispatcher, HttpOptions options)
    : m_dispatcher(dispatcher), m_options(std::move(options)), m_server(std::make_unique<httplib::Server>())
{
    auto &s = *m_server;
    const int threads = std::max(1, m_options.threads);
    s.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    s.set_payload_max_length(m_options.maxBodyBytes);
    s.set_read_timeout(m_options.readTimeoutSec, 0);
    s.set_write_timeout(m_options.writeTimeoutSec, 0);
    s.set_keep_alive_timeout(m_options.keepAliveSec);
    // An answer goes out at once: with Nagle's algorithm a keep-alive client would wait for its
    // delayed acknowledgement (about 40 ms) between the answer's headers and its body.
    s.set_tcp_nodelay(true);

    // The body is read here, not by the library: its own limit covers only bodies that declare
    // their length, so a chunked body or one without a length would be held whole in memory.
    s.Post("/rpc", [this](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
        // A declared length over the limit the library refuses itself, reading the body past
        // so that the client, still sending, gets the answer rather than a reset.
        std::string body;
        bool tooLarge = false;
        const bool read = reader([&](const char *data, size_t n) {
            if (body.size() + n > m_options.maxBodyBytes) {
                tooLarge = true;
                return false;
            }
            body.append(data, n);
            return true;
        });
        if (!read || tooLarge) {
            const bool oversized = tooLarge || res.status == 413;
            res.status = oversized ? 413 : 400;
            // What is left of the body is not read: the connection cannot carry another request.
            res.set_header("Connection", "close");
            const QByteArray answer = Dispatcher::errorBody(
                {}, ErrorCode::InvalidRequest, oversized ? tooLargeMessage() : QStringLiteral("Requisição HTTP inválida."));
            res.set_content(answer.constData(), size_t(answer.size()), JsonType);
            return;
        }
        const QByteArray bytes = QByteArray::fromRawData(body.data(), qsizetype(body.size()));
        const QByteArray auth = QByteArray::fromStdString(req.get_header_value("Authorization"));
        const QByteArray answer = m_dispatcher.handle(bytes, auth);
        res.set_content(answer.constData(), size_t(answer.size()), JsonType);
    });
    s.set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request &, httplib::Response &res) {
        QString message;
        int code = ErrorCode::InvalidRequest;
        if (res.status == 413)
            message = tooLargeMessage();
        else if (res.status == 404 || res.status == 405)
            message = QStringLiteral("Use POST /rpc.");
        else
            message = QStringLiteral("Requisição HTTP inválida.");
        const QByteArray body = Dispatcher::errorBody({}, code, message);
        res.set_content(body.constData(), size_t(body.size()), JsonType);
        return httplib::Server::HandlerResponse::Handled;
    }));
    s.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        const QByteArray body = Dispatcher::errorBody({}, ErrorCode::InternalError, QStringLiteral("Erro interno do servidor."));
        res.status = 500;
        res.set_content(body.constData(), size_t(body.size()), JsonType);
    });
}

HttpServer::~HttpServer() = default;

QString HttpServer::tooLargeMessage() const
{
    const size_t mib = m_options.maxBodyBytes / (1024 * 1024);
    return mib > 0 ? QStringLiteral("Requisição grande demais (limite de %1 MiB).").arg(mib)
                   : QStringLiteral("Requisição grande demais (limite de %1 KiB).").arg(m_options.maxBodyBytes / 1024);
}

bool HttpServer::bind(QString *error)
{
    const std::string host = m_options.host.toStdString();
    if (m_options.port == 0)
        m_port = m_server->bind_to_any_port(host);
    else
        m_port = m_server->bind_to_port(host, m_options.port) ? m_options.port : -1;
    if (m_port <= 0) {
        *error = QStringLiteral("Não foi possível escutar em %1:%2.").arg(m_options.host).arg(m_options.port);
        return false;
    }
    return true;
}

bool HttpServer::serve() { return m_server->listen_after_bind(); }

void HttpServer::stop() { m_server->stop(); }

} // namespace qpx::rpc
