#include "rpc/HttpServer.h"
#include "rpc/StaticPages.h"
#include <QDebug>
#include <QFile>
#include <algorithm>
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
#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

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
// Pieces of a streamed answer waiting for the client: the worker producing it waits beyond.
constexpr size_t QueuedPieces = 4;
// How often a worker waiting for the client looks whether the server is stopping.
constexpr auto StopCheck = std::chrono::milliseconds(200);
// The longest PROXY protocol v1 line, its CR LF included.
constexpr size_t ProxyLineMax = 107;
// Refused connections waiting for their answer to go out: more are closed at once.
constexpr int MaxRefusing = 256;

QString busyMessage(const std::string &address)
{
    return QStringLiteral("O servidor de aplicação está no limite de conexões do endereço %1; nada foi feito. "
                          "Aguarde um instante e repita a operação.")
        .arg(QString::fromStdString(address));
}

// An address or a network ("10.0.0.0/8"), for the trusted balancers.
struct Network {
    net::ip::address base;
    int prefix = 0;

    static std::optional<Network> parse(const QString &text)
    {
        const QString t = text.trimmed();
        const qsizetype slash = t.indexOf(QLatin1Char('/'));
        error_code ec;
        Network n;
        n.base = net::ip::make_address(t.left(slash < 0 ? t.size() : slash).toStdString(), ec);
        if (ec)
            return std::nullopt;
        const int bits = n.base.is_v4() ? 32 : 128;
        bool ok = true;
        n.prefix = slash < 0 ? bits : t.mid(slash + 1).toInt(&ok);
        if (!ok || n.prefix < 0 || n.prefix > bits)
            return std::nullopt;
        return n;
    }
    bool contains(const net::ip::address &a) const
    {
        if (a.is_v4() != base.is_v4())
            return false;
        const auto bytesOf = [](const net::ip::address &x) {
            std::vector<unsigned char> out;
            if (x.is_v4()) {
                const auto b = x.to_v4().to_bytes();
                out.assign(b.begin(), b.end());
            } else {
                const auto b = x.to_v6().to_bytes();
                out.assign(b.begin(), b.end());
            }
            return out;
        };
        const auto mine = bytesOf(base), theirs = bytesOf(a);
        for (int bit = 0; bit < prefix; ++bit) {
            const unsigned char mask = static_cast<unsigned char>(0x80u >> (bit % 8));
            if ((mine[size_t(bit / 8)] & mask) != (theirs[size_t(bit / 8)] & mask))
                return false;
        }
        return true;
    }
};

// The client's address in a PROXY protocol v1 line ("PROXY TCP4 src dst sport dport"): empty
// for "PROXY UNKNOWN" (the balancer's own connection, such as a health check); nullopt when
// the line is not one.
std::optional<std::string> proxiedClient(std::string_view line)
{
    std::vector<std::string_view> words;
    for (size_t at = 0; at <= line.size();) {
        const size_t space = std::min(line.find(' ', at), line.size());
        words.push_back(line.substr(at, space - at));
        at = space + 1;
    }
    if (words.size() < 2 || words[0] != "PROXY")
        return std::nullopt;
    if (words[1] == "UNKNOWN")
        return std::string();
    if (words.size() != 6 || (words[1] != "TCP4" && words[1] != "TCP6"))
        return std::nullopt;
    error_code ec;
    const auto source = net::ip::make_address(std::string(words[2]), ec);
    if (ec || source.is_v4() != (words[1] == "TCP4"))
        return std::nullopt;
    for (const std::string_view port : {words[4], words[5]}) {
        if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit) ||
            std::stoi(std::string(port)) > 65535)
            return std::nullopt;
    }
    return source.to_string();
}

QString tooLargeMessage(size_t limit)
{
    const size_t mib = limit / (1024 * 1024);
    return mib > 0 ? QStringLiteral("Requisição grande demais (limite de %1 MiB).").arg(mib)
                   : QStringLiteral("Requisição grande demais (limite de %1 KiB).").arg(limit / 1024);
}

} // namespace

// What the connection table knows of a connection: whether a request of it is at work, whether
// it has been answered before, and since when it has made no progress (accepted, or its last
// answer written).
class Tracked {
public:
    enum State { Idle, Busy, Evicted };
    virtual ~Tracked() = default;
    // Ends the connection (from any thread): its place went to a newcomer of its address.
    virtual void evict() = 0;

    // The connection's own side: a complete request puts it to work, unless it was just evicted.
    bool toWork() { return setState(Idle, Busy); }
    void toIdle()
    {
        m_since = now();
        if (setState(Busy, Idle))
            m_answered = true;
    }
    bool toEvicted() { return setState(Idle, Evicted); }
    // Which connection gives its place first: one never answered before one that was, then
    // the longest without progress.
    std::pair<bool, std::int64_t> evictionRank() const { return {m_answered.load(), m_since.load()}; }

    static std::int64_t now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

private:
    bool setState(State from, State to) { return m_state.compare_exchange_strong(from, to); }
    std::atomic<State> m_state{Idle};
    std::atomic<std::int64_t> m_since{now()};
    std::atomic<bool> m_answered{false};
};

// Open connections per client address, and in all. One address cannot hold more than its
// share, but a full share does not lock its well-behaved clients out: at the limit one of the
// address's connections not at work gives its place to the newcomer: first those never
// answered (opened and silent, or trickling a request), the oldest first, then those idle
// longest since their last answer. A connection whose request is at work is never dropped.
class ConnectionTable {
public:
    ConnectionTable(int perAddress, int total) : m_perAddress(perAddress), m_total(total) {}
    bool take(const std::string &address, const std::shared_ptr<Tracked> &c)
    {
        std::shared_ptr<Tracked> evicted;
        {
            std::lock_guard lock(m_mutex);
            if (m_open >= m_total)
                return false;
            auto &mine = m_byAddress[address];
            if (int(mine.size()) >= m_perAddress) {
                evicted = evictOne(mine);
                if (!evicted) {
                    if (mine.empty())
                        m_byAddress.erase(address);
                    return false;
                }
            }
            mine.push_back({c.get(), c});
            ++m_open;
        }
        if (evicted)
            evicted->evict();
        return true;
    }
    void give(const std::string &address, const Tracked *c)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_byAddress.find(address);
        if (it == m_byAddress.end())
            return;
        auto &mine = it->second;
        const auto at = std::find_if(mine.begin(), mine.end(), [c](const Entry &e) { return e.key == c; });
        if (at == mine.end())
            return; // evicted: no longer counted
        mine.erase(at);
        --m_open;
        if (mine.empty())
            m_byAddress.erase(it);
    }

private:
    struct Entry {
        const Tracked *key;
        std::weak_ptr<Tracked> conn;
    };
    // The longest without progress of the connections not at work, taken off the list; null
    // when every one of them is at work.
    std::shared_ptr<Tracked> evictOne(std::vector<Entry> &mine)
    {
        std::vector<std::pair<std::pair<bool, std::int64_t>, size_t>> order;
        for (size_t i = 0; i < mine.size(); ++i)
            if (const auto c = mine[i].conn.lock())
                order.emplace_back(c->evictionRank(), i);
        std::sort(order.begin(), order.end());
        for (const auto &[since, i] : order) {
            auto c = mine[i].conn.lock();
            if (c && c->toEvicted()) {
                mine.erase(mine.begin() + std::ptrdiff_t(i));
                --m_open;
                return c;
            }
        }
        return nullptr;
    }

    std::mutex m_mutex;
    std::unordered_map<std::string, std::vector<Entry>> m_byAddress;
    int m_open = 0;
    int m_perAddress, m_total;
};

struct HttpServer::Impl {
    // What the connections refer to comes first: it outlives the loop and the workers, whose
    // destruction ends the connections still open.
    const Dispatcher &dispatcher;
    HttpOptions options;
    ConnectionTable counts;
    std::vector<Network> trustedProxies;
    std::atomic<int> refusing{0}; // refused connections still open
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
template <class Stream> class Connection : public Tracked, public std::enable_shared_from_this<Connection<Stream>> {
public:
    Connection(HttpServer::Impl &server, Stream stream, std::string address)
        : m_server(server), m_stream(std::move(stream)), m_address(std::move(address))
    {}
    ~Connection() override
    {
        if (m_counted)
            m_server.counts.give(m_address, this);
        if (m_refusing)
            --m_server.refusing;
    }

    // A connection from a trusted balancer first names its client; any other counts at once.
    void open(bool fromBalancer)
    {
        if (fromBalancer)
            return readProxyLine();
        admit();
    }

    void evict() override
    {
        net::post(m_stream.get_executor(), [self = this->shared_from_this()] {
            if (self->m_refusing)
                return; // its refusal is on its way out
            error_code ignored;
            self->lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
            self->lowest().close();
        });
    }

private:
    static constexpr bool Plain = std::is_same_v<Stream, beast::tcp_stream>;
    beast::tcp_stream &lowest() { return beast::get_lowest_layer(m_stream); }

    void admit()
    {
        if (!m_server.counts.take(m_address, this->shared_from_this()))
            return refuseBusy(true);
        m_counted = true;
        afterHandshake([self = this->shared_from_this()] { self->waitForRequest(); });
    }

    // TLS begins after the PROXY line, with what was read past it.
    template <class Next> void afterHandshake(Next next)
    {
        if constexpr (Plain) {
            next();
        } else {
            lowest().expires_after(std::chrono::seconds(m_server.options.readTimeoutSec));
            m_stream.async_handshake(ssl::stream_base::server, m_buffer.data(),
                                     [self = this->shared_from_this(), next](error_code ec, size_t used) {
                                         self->m_buffer.consume(used);
                                         if (!ec)
                                             next();
                                     });
        }
    }

    // Reads the balancer's PROXY line, never more than its longest, within the request deadline.
    void readProxyLine()
    {
        lowest().expires_after(std::chrono::seconds(m_server.options.readTimeoutSec));
        lowest().async_read_some(m_buffer.prepare(ProxyLineMax - m_buffer.size()),
                                 [self = this->shared_from_this()](error_code ec, size_t n) {
                                     if (ec)
                                         return;
                                     self->m_buffer.commit(n);
                                     self->onProxyBytes();
                                 });
    }
    void onProxyBytes()
    {
        const std::string_view seen(static_cast<const char *>(m_buffer.data().data()), m_buffer.size());
        const size_t end = seen.find("\r\n");
        if (end == std::string_view::npos && m_buffer.size() < ProxyLineMax)
            return readProxyLine();
        const auto client = end == std::string_view::npos ? std::nullopt : proxiedClient(seen.substr(0, end));
        if (!client) {
            qWarning().noquote() << "connection from the balancer" << QString::fromStdString(m_address)
                                 << "without its PROXY line: closed";
            if constexpr (Plain)
                return refuse(http::status::bad_request,
                              QStringLiteral("Requisição sem o endereço do cliente, vinda do balanceador."));
            return;
        }
        m_buffer.consume(end + 2);
        if (!client->empty())
            m_address = *client;
        admit();
    }

    // Over the limit of its address with every connection of it at work: a clear answer, not
    // a reset, and the connection ends. A connection refused as it opens answers before its
    // request is read (after the TLS handshake).
    void refuseBusy(bool opening)
    {
        if (m_refusing)
            return;
        if (++m_server.refusing > MaxRefusing) {
            --m_server.refusing;
            error_code ignored;
            lowest().socket().close(ignored);
            return;
        }
        m_refusing = true;
        const auto busy = [self = this->shared_from_this()] {
            self->m_parser.reset();
            self->answer(http::status::service_unavailable,
                         Dispatcher::errorBody({}, ErrorCode::Application, busyMessage(self->m_address)), false);
        };
        if (opening)
            afterHandshake(busy);
        else
            busy();
    }

    // Idle until the first byte of the next request, then a deadline for all of it.
    void waitForRequest()
    {
        toIdle();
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
        if (req.target() == "/health" && req.method() == http::verb::get) {
            m_version = req.version();
            const bool keepAlive = req.keep_alive();
            m_parser.reset();
            return answer(http::status::ok, QByteArray("{\"status\":\"ok\"}"), keepAlive);
        }
        if (isPageTarget(std::string_view(req.target().data(), req.target().size())))
            return servePage();
        if (req.target() != "/rpc")
            return refuse(http::status::not_found, QStringLiteral("Use POST /rpc."));
        if (req.method() != http::verb::post)
            return refuse(http::status::method_not_allowed, QStringLiteral("Use POST /rpc."));
        // Without a length or chunks an HTTP/1.1 body is empty: what follows is not read.
        if (!req.chunked() && req.find(http::field::content_length) == req.end())
            return refuse(http::status::length_required, QStringLiteral("Requisição sem o tamanho do corpo."));
        m_keepAlive = req.keep_alive();
        m_version = req.version();
        if (!toWork()) // its place has just gone to a newcomer
            return refuseBusy(false);
        {
            std::lock_guard lock(m_outMutex);
            m_queue.clear();
            m_begun = m_ended = m_gone = false;
        }
        m_headSent = m_writing = m_cut = false;
        // The database work leaves the event loop for a worker; the answer comes back here, in
        // pieces when it is large (see Answer).
        net::post(*m_server.workers, [self = this->shared_from_this()] {
            auto &r = self->m_parser->get();
            const QByteArray body = QByteArray::fromRawData(r.body().data(), qsizetype(r.body().size()));
            const auto auth = r[http::field::authorization];
            Answer answer(*self);
            const bool whole = self->m_server.dispatcher.handle(body, QByteArray(auth.data(), qsizetype(auth.size())),
                                                                QString::fromStdString(self->m_address), answer);
            // Nothing of the request is touched after this: the loop may read the next one.
            if (!whole)
                net::post(self->m_stream.get_executor(), [self] { self->cut(); });
        });
    }

    // The worker's side of an answer. The whole answer in one piece goes out as it always did,
    // with its length; a longer one goes as a chunked body while the worker still produces it,
    // through a queue of a few pieces: the worker waits while the queue is full, and gives up
    // (AnswerAbandoned) when the client is gone or takes no piece within the write deadline.
    class Answer final : public AnswerSink {
    public:
        explicit Answer(Connection &c) : m_c(c), m_chunks(c.m_version >= 11) {}
        void write(QByteArray piece) override
        {
            if (!m_chunks) { // HTTP/1.0 has no chunked body: the answer goes whole
                m_whole.append(piece);
                return;
            }
            std::unique_lock lock(m_c.m_outMutex);
            if (!m_c.m_begun) {
                m_c.m_begun = true;
                m_c.m_queue.push_back(std::move(piece));
                lock.unlock();
                net::post(m_c.m_stream.get_executor(), [self = m_c.shared_from_this()] { self->beginChunked(); });
                return;
            }
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::seconds(m_c.m_server.options.writeTimeoutSec);
            while (!m_c.m_gone && m_c.m_queue.size() >= QueuedPieces) {
                const auto now = std::chrono::steady_clock::now();
                if (now >= deadline || m_c.m_server.stopping)
                    m_c.m_gone = true;
                else
                    m_c.m_room.wait_until(lock, std::min(deadline, now + StopCheck));
            }
            if (m_c.m_gone)
                throw AnswerAbandoned();
            m_c.m_queue.push_back(std::move(piece));
            lock.unlock();
            net::post(m_c.m_stream.get_executor(), [self = m_c.shared_from_this()] { self->pump(); });
        }
        void finish(QByteArray last) override
        {
            if (!m_whole.isEmpty())
                last.prepend(std::exchange(m_whole, {}));
            std::unique_lock lock(m_c.m_outMutex);
            if (!m_c.m_begun) {
                lock.unlock();
                net::post(m_c.m_stream.get_executor(),
                          [self = m_c.shared_from_this(), last = std::move(last)]() mutable {
                              self->m_parser.reset(); // the request body is no longer needed
                              self->answer(http::status::ok, std::move(last), self->m_keepAlive);
                          });
                return;
            }
            m_c.m_queue.push_back(std::move(last));
            m_c.m_ended = true;
            lock.unlock();
            net::post(m_c.m_stream.get_executor(), [self = m_c.shared_from_this()] { self->pump(); });
        }
        bool discard() override
        {
            m_whole.clear();
            std::lock_guard lock(m_c.m_outMutex);
            return !m_c.m_begun;
        }

    private:
        Connection &m_c;
        const bool m_chunks;
        QByteArray m_whole;
    };

    void beginChunked()
    {
        m_chunkHead.emplace(http::status::ok, m_version);
        m_chunkHead->set(http::field::content_type, JsonType);
        m_chunkHead->keep_alive(m_keepAlive);
        m_chunkHead->chunked(true);
        m_headWriter.emplace(*m_chunkHead);
        m_writing = true;
        lowest().expires_after(std::chrono::seconds(m_server.options.writeTimeoutSec));
        http::async_write_header(m_stream, *m_headWriter, [self = this->shared_from_this()](error_code ec, size_t) {
            self->m_writing = false;
            if (ec)
                return self->giveUp();
            self->m_headSent = true;
            self->pump();
        });
    }

    // Writes the next queued piece as a chunk; after the last one, the end of the body. A cut
    // answer ends the connection once its queued pieces are out.
    void pump()
    {
        if (m_writing || !m_headSent)
            return;
        bool last = false;
        {
            std::unique_lock lock(m_outMutex);
            if (m_queue.empty() || m_gone) {
                const bool end = m_cut && !m_gone;
                m_gone = m_gone || end;
                lock.unlock();
                if (end) { // what went out reaches the client, then the end of the stream
                    error_code ignored;
                    lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
                    closeGently();
                }
                return;
            }
            m_sending = m_queue.front();
            last = m_ended && m_queue.size() == 1;
        }
        m_writing = true;
        // The deadline is for each piece: a client that keeps reading gets the whole answer.
        lowest().expires_after(std::chrono::seconds(m_server.options.writeTimeoutSec));
        net::async_write(m_stream, http::make_chunk(net::buffer(m_sending.constData(), size_t(m_sending.size()))),
                         [self = this->shared_from_this(), last](error_code ec, size_t) {
                             self->m_writing = false;
                             self->m_sending.clear();
                             if (ec)
                                 return self->giveUp();
                             {
                                 std::lock_guard lock(self->m_outMutex);
                                 self->m_queue.pop_front();
                             }
                             self->m_room.notify_all();
                             if (last)
                                 self->endChunked();
                             else
                                 self->pump();
                         });
    }

    void endChunked()
    {
        m_writing = true;
        net::async_write(m_stream, http::make_chunk_last(), [self = this->shared_from_this()](error_code ec, size_t) {
            self->m_writing = false;
            self->m_parser.reset();
            self->m_chunkHead.reset();
            self->m_headWriter.reset();
            if (ec)
                return self->giveUp();
            if (self->m_keepAlive && !self->m_server.stopping)
                self->waitForRequest();
            else
                self->closeGently();
        });
    }

    // The client is gone or too slow: the worker stops at its next piece.
    void giveUp()
    {
        {
            std::lock_guard lock(m_outMutex);
            m_gone = true;
        }
        m_room.notify_all();
        error_code ignored;
        lowest().socket().close(ignored);
    }

    // The answer broke off midway: the connection ends without the body's end, so the
    // client cannot take what it got for the whole answer.
    void cut()
    {
        m_cut = true;
        pump();
    }

    // The phone page (StaticPages.h), answered here on the loop: it touches no database. The
    // page asks for a password, so over plain HTTP it is served only where the administrator
    // allowed plain HTTP.
    void servePage()
    {
        const auto &req = m_parser->get();
        m_version = req.version();
        const bool keepAlive = req.keep_alive();
        const bool get = req.method() == http::verb::get;
        const std::string target(req.target());
        const std::string seen(req[http::field::if_none_match]);
        m_parser.reset();
        PageAnswer text{.type = "text/plain; charset=utf-8"};
        const auto message = [](const char *t) { return QByteArray(t); };
        if (!get)
            return answer(http::status::method_not_allowed, message("Use GET."), false, &text);
        if (Plain && !m_server.options.plainHttpPages)
            return answer(http::status::forbidden,
                          message("Esta página só é servida com criptografia: abra-a com https://."), keepAlive, &text);
        if (target.substr(0, target.find('?')) == "/m") {
            text.location = "/m/";
            return answer(http::status::moved_permanently, {}, keepAlive, &text);
        }
        const StaticPage *page = findPage(target);
        if (!page)
            return answer(http::status::not_found, message("Página não encontrada."), keepAlive, &text);
        PageAnswer found{.type = page->contentType, .etag = page->etag};
        if (seen == std::string_view(page->etag.constData(), size_t(page->etag.size())))
            return answer(http::status::not_modified, {}, keepAlive, &found);
        answer(http::status::ok, page->body, keepAlive, &found);
    }

    // An error answer; the rest of the request is not read, so the connection ends after it.
    void refuse(http::status status, const QString &message)
    {
        m_parser.reset();
        answer(status, Dispatcher::errorBody({}, ErrorCode::InvalidRequest, message), false);
    }

    // What a page answer carries beyond a JSON one.
    struct PageAnswer {
        const char *type = nullptr;
        QByteArray etag{};
        const char *location = nullptr;
    };

    void answer(http::status status, QByteArray body, bool keepAlive, const PageAnswer *page = nullptr)
    {
        // Notifications only: nothing to answer.
        if (status == http::status::ok && body.isEmpty() && !page)
            status = http::status::no_content;
        m_body = std::move(body);
        m_response.emplace(status, m_version);
        if (status != http::status::no_content && status != http::status::not_modified)
            m_response->set(http::field::content_type, page ? page->type : JsonType);
        if (page) {
            for (const PageHeader &h : PageHeaders)
                m_response->set(h.name, h.value);
            if (!page->etag.isEmpty())
                m_response->set(http::field::etag, page->etag.toStdString());
            if (page->location)
                m_response->set(http::field::location, page->location);
        }
        m_response->body() = beast::span<const char>(m_body.constData(), size_t(m_body.size()));
        m_response->keep_alive(keepAlive);
        if (status == http::status::service_unavailable)
            m_response->set(http::field::retry_after, "1");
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
    bool m_counted = false;  // holds a place of its address
    bool m_refusing = false; // answering its refusal
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    QByteArray m_body;
    std::optional<http::response<http::span_body<const char>>> m_response;
    bool m_keepAlive = false;
    unsigned m_version = 11;
    // A streamed answer. The loop's own: the head, the piece being written, and whether a
    // write is under way; shared with the worker, under m_outMutex: the rest.
    std::optional<http::response<http::empty_body>> m_chunkHead;
    std::optional<http::response_serializer<http::empty_body>> m_headWriter;
    QByteArray m_sending;
    bool m_headSent = false, m_writing = false, m_cut = false;
    std::mutex m_outMutex;
    std::condition_variable m_room; // a piece left the queue, or the client is gone
    std::deque<QByteArray> m_queue; // pieces for the client; the front one is being written
    bool m_begun = false;           // the answer goes chunked
    bool m_ended = false;           // its last piece is queued
    bool m_gone = false;            // the client will take no more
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
            if (addrError) {
                socket.close(addrError);
            } else {
                const bool balancer = std::any_of(trustedProxies.begin(), trustedProxies.end(),
                                                  [&](const Network &n) { return n.contains(peer.address()); });
                // An answer goes out at once, not after the client's delayed acknowledgement.
                error_code ignored;
                socket.set_option(tcp::no_delay(true), ignored);
                beast::tcp_stream stream(std::move(socket));
                const std::string address = peer.address().to_string();
                if (tls)
                    std::make_shared<Connection<beast::ssl_stream<beast::tcp_stream>>>(
                        *this, beast::ssl_stream<beast::tcp_stream>(std::move(stream), *tls), address)
                        ->open(balancer);
                else
                    std::make_shared<Connection<beast::tcp_stream>>(*this, std::move(stream), address)->open(balancer);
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
    m_impl->trustedProxies.clear();
    for (const QString &text : m_impl->options.trustedProxies) {
        const auto network = Network::parse(text);
        if (!network) {
            *error = QStringLiteral("Endereço de balanceador inválido: %1.").arg(text);
            return false;
        }
        m_impl->trustedProxies.push_back(*network);
    }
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
