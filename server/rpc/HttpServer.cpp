#include "rpc/HttpServer.h"
#include <QDebug>
#include <QFile>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace qpx::rpc {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using error_code = beast::error_code;

namespace {

const char *const JsonType = "application/json; charset=utf-8";
constexpr size_t HeaderLimit = 16 * 1024; // the request line and headers, all together
constexpr size_t FirstReadBytes = 4096;
constexpr int LingerSecs = 5; // reading what a refused client still sends

QString tooLargeMessage(size_t limit)
{
    const size_t mib = limit / (1024 * 1024);
    return mib > 0 ? QStringLiteral("Requisição grande demais (limite de %1 MiB).").arg(mib)
                   : QStringLiteral("Requisição grande demais (limite de %1 KiB).").arg(limit / 1024);
}

} // namespace

// Open connections per client address, and in all.
class ConnectionCounts {
public:
    ConnectionCounts(int perAddress, int total) : m_perAddress(perAddress), m_total(total) {}
    bool take(const std::string &address)
    {
        std::lock_guard lock(m_mutex);
        int &n = m_byAddress[address];
        if (n >= m_perAddress || m_open >= m_total) {
            if (n == 0)
                m_byAddress.erase(address);
            return false;
        }
        ++n;
        ++m_open;
        return true;
    }
    void give(const std::string &address)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_byAddress.find(address);
        if (it != m_byAddress.end() && --it->second <= 0)
            m_byAddress.erase(it);
        --m_open;
    }

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, int> m_byAddress;
    int m_open = 0;
    int m_perAddress, m_total;
};

struct HttpServer::Impl {
    // What the connections refer to comes first: it outlives the loop and the workers, whose
    // destruction ends the connections still open.
    const Dispatcher &dispatcher;
    HttpOptions options;
    ConnectionCounts counts;
    std::optional<ssl::context> tls;
    net::io_context ioc{1};
    std::optional<net::thread_pool> workers;
    tcp::acceptor acceptor{net::make_strand(ioc)};
    std::atomic<bool> stopping{false};

    Impl(const Dispatcher &d, HttpOptions o)
        : dispatcher(d), options(std::move(o)),
          counts(std::max(1, options.maxConnectionsPerAddress), std::max(1, options.maxConnections))
    {}
    void accept();
};

namespace {

// One client connection, on its own strand; Stream is a tcp_stream or an ssl_stream over one.
template <class Stream> class Connection : public std::enable_shared_from_this<Connection<Stream>> {
public:
    Connection(HttpServer::Impl &server, Stream stream, std::string address)
        : m_server(server), m_stream(std::move(stream)), m_address(std::move(address))
    {}
    ~Connection() { m_server.counts.give(m_address); }

    void start()
    {
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            waitForRequest();
        } else {
            lowest().expires_after(std::chrono::seconds(m_server.options.readTimeoutSec));
            m_stream.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](error_code ec) {
                if (!ec)
                    self->waitForRequest();
            });
        }
    }

private:
    beast::tcp_stream &lowest() { return beast::get_lowest_layer(m_stream); }

    // Idle until the first byte of the next request, then a deadline for all of it.
    void waitForRequest()
    {
        if (m_buffer.size() > 0)
            return readRequest();
        lowest().expires_after(std::chrono::seconds(m_server.options.keepAliveSec));
        m_stream.async_read_some(m_buffer.prepare(FirstReadBytes),
                                 [self = this->shared_from_this()](error_code ec, size_t n) {
                                     if (ec)
                                         return; // closed, or idle too long
                                     self->m_buffer.commit(n);
                                     self->readRequest();
                                 });
    }

    void readRequest()
    {
        lowest().expires_after(std::chrono::seconds(m_server.options.readTimeoutSec));
        m_parser.emplace();
        m_parser->header_limit(HeaderLimit);
        m_parser->body_limit(m_server.options.maxBodyBytes);
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = this->shared_from_this()](error_code ec, size_t) { self->onRequest(ec); });
    }

    void onRequest(error_code ec)
    {
        if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == net::error::eof ||
            ec == net::error::connection_reset || ec == net::error::operation_aborted)
            return;
        if (ec == http::error::body_limit)
            return refuse(http::status::payload_too_large, tooLargeMessage(m_server.options.maxBodyBytes));
        if (ec)
            return refuse(http::status::bad_request, QStringLiteral("Requisição HTTP inválida."));
        auto &req = m_parser->get();
        if (req.target() != "/rpc")
            return refuse(http::status::not_found, QStringLiteral("Use POST /rpc."));
        if (req.method() != http::verb::post)
            return refuse(http::status::method_not_allowed, QStringLiteral("Use POST /rpc."));
        // Without a length or chunks an HTTP/1.1 body is empty: what follows is not read.
        if (!req.chunked() && req.find(http::field::content_length) == req.end())
            return refuse(http::status::length_required, QStringLiteral("Requisição sem o tamanho do corpo."));
        m_keepAlive = req.keep_alive();
        m_version = req.version();
        // The database work leaves the event loop for a worker; the answer comes back here.
        net::post(*m_server.workers, [self = this->shared_from_this()] {
            auto &r = self->m_parser->get();
            const QByteArray body = QByteArray::fromRawData(r.body().data(), qsizetype(r.body().size()));
            const auto auth = r[http::field::authorization];
            QByteArray answer = self->m_server.dispatcher.handle(body, QByteArray(auth.data(), qsizetype(auth.size())),
                                                                 QString::fromStdString(self->m_address));
            net::post(self->m_stream.get_executor(), [self, answer = std::move(answer)]() mutable {
                self->m_parser.reset(); // the request body is no longer needed
                self->answer(http::status::ok, std::move(answer), self->m_keepAlive);
            });
        });
    }

    // An error answer; the rest of the request is not read, so the connection ends after it.
    void refuse(http::status status, const QString &message)
    {
        m_parser.reset();
        answer(status, Dispatcher::errorBody({}, ErrorCode::InvalidRequest, message), false);
    }

    void answer(http::status status, QByteArray body, bool keepAlive)
    {
        m_body = std::move(body);
        m_response.emplace(status, m_version);
        m_response->set(http::field::content_type, JsonType);
        m_response->body() = beast::span<const char>(m_body.constData(), size_t(m_body.size()));
        m_response->keep_alive(keepAlive);
        m_response->prepare_payload();
        lowest().expires_after(std::chrono::seconds(m_server.options.writeTimeoutSec));
        http::async_write(m_stream, *m_response, [self = this->shared_from_this(), keepAlive](error_code ec, size_t) {
            self->m_response.reset();
            self->m_body.clear();
            if (ec)
                return;
            if (keepAlive && !self->m_server.stopping)
                self->waitForRequest();
            else
                self->closeGently();
        });
    }

    // Ends the sending side and reads what the client still sends, for a while, so that a
    // client refused mid-body gets the answer rather than a reset.
    void closeGently()
    {
        error_code ignored;
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>)
            lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
        lowest().expires_after(std::chrono::seconds(LingerSecs));
        drain();
    }
    void drain()
    {
        m_buffer.clear();
        m_stream.async_read_some(m_buffer.prepare(64 * 1024), [self = this->shared_from_this()](error_code ec, size_t) {
            if (!ec)
                self->drain();
        });
    }

    HttpServer::Impl &m_server;
    Stream m_stream;
    std::string m_address;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    QByteArray m_body;
    std::optional<http::response<http::span_body<const char>>> m_response;
    bool m_keepAlive = false;
    unsigned m_version = 11;
};

} // namespace

void HttpServer::Impl::accept()
{
    acceptor.async_accept(net::make_strand(ioc), [this](error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || stopping)
            return;
        if (!ec) {
            error_code addrError;
            const tcp::endpoint peer = socket.remote_endpoint(addrError);
            const std::string address = addrError ? std::string() : peer.address().to_string();
            if (!addrError && counts.take(address)) {
                // An answer goes out at once, not after the client's delayed acknowledgement.
                error_code ignored;
                socket.set_option(tcp::no_delay(true), ignored);
                beast::tcp_stream stream(std::move(socket));
                if (tls)
                    std::make_shared<Connection<beast::ssl_stream<beast::tcp_stream>>>(
                        *this, beast::ssl_stream<beast::tcp_stream>(std::move(stream), *tls), address)
                        ->start();
                else
                    std::make_shared<Connection<beast::tcp_stream>>(*this, std::move(stream), address)->start();
            } else {
                error_code ignored;
                socket.close(ignored); // over the limit of its address: refused at once
            }
        } else {
            qWarning().noquote() << "accept failed:" << QString::fromStdString(ec.message());
        }
        accept();
    });
}

HttpServer::HttpServer(const Dispatcher &dispatcher, HttpOptions options)
    : m_impl(std::make_unique<Impl>(dispatcher, std::move(options)))
{}

HttpServer::~HttpServer()
{
    stop();
    if (m_impl->workers)
        m_impl->workers->join();
}

static bool loadTls(HttpServer::Impl &impl, QString *error)
{
    const HttpOptions &o = impl.options;
    if (o.tlsCertFile.isEmpty() && o.tlsKeyFile.isEmpty())
        return true;
    if (o.tlsCertFile.isEmpty() || o.tlsKeyFile.isEmpty()) {
        *error = QStringLiteral("Informe o certificado e a chave TLS juntos.");
        return false;
    }
    impl.tls.emplace(ssl::context::tls_server);
    impl.tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                          ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
    error_code ec;
    impl.tls->use_certificate_chain_file(QFile::encodeName(o.tlsCertFile).toStdString(), ec);
    if (ec) {
        *error = QStringLiteral("Não foi possível ler o certificado %1: %2")
                     .arg(o.tlsCertFile, QString::fromStdString(ec.message()));
        return false;
    }
    impl.tls->use_private_key_file(QFile::encodeName(o.tlsKeyFile).toStdString(), ssl::context::pem, ec);
    if (ec) {
        *error = QStringLiteral("Não foi possível ler a chave %1: %2")
                     .arg(o.tlsKeyFile, QString::fromStdString(ec.message()));
        return false;
    }
    return true;
}

bool HttpServer::bind(QString *error)
{
    if (!loadTls(*m_impl, error))
        return false;
    error_code ec;
    const auto address = net::ip::make_address(m_impl->options.host.toStdString(), ec);
    const auto fail = [&] {
        *error =
            QStringLiteral("Não foi possível escutar em %1:%2.").arg(m_impl->options.host).arg(m_impl->options.port);
        return false;
    };
    if (ec)
        return fail();
    tcp::acceptor &a = m_impl->acceptor;
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(m_impl->options.port));
    a.open(endpoint.protocol(), ec);
    if (!ec)
        a.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        a.bind(endpoint, ec);
    if (!ec)
        a.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        return fail();
    m_port = a.local_endpoint().port();
    return true;
}

bool HttpServer::serve()
{
    if (!m_impl->acceptor.is_open())
        return false;
    m_impl->workers.emplace(size_t(std::max(1, m_impl->options.threads)));
    m_impl->accept();
    m_impl->ioc.run();
    m_impl->workers->join();
    return true;
}

void HttpServer::stop()
{
    if (m_impl->stopping.exchange(true))
        return;
    m_impl->ioc.stop();
    if (m_impl->workers)
        m_impl->workers->stop();
}

} // namespace qpx::rpc
