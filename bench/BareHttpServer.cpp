// The floor for a call over HTTP: a server of the same library and shape as qpx-server (one
// event loop for the connections, a pool of workers for the calls, keep-alive) that answers
// every POST with one fixed JSON-RPC result of a given size, doing no other work.
//
//   bench_bare_server [--listen 127.0.0.1:0] [--threads 8] [--body-bytes N]
//
// Prints "listening on HOST:PORT" once it accepts connections; ends on SIGINT or SIGTERM.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using error_code = beast::error_code;

namespace {

struct Options {
    std::string host = "127.0.0.1";
    unsigned short port = 0;
    int threads = 8;
    size_t bodyBytes = 4096;
};

// A well-formed JSON-RPC answer of exactly `bytes` bytes (or the shortest one, when smaller).
std::string fixedBody(size_t bytes)
{
    // The frame takes 56 bytes, 53 in head and 3 in tail, so the default 4096 is padded with 4040
    // x's, and a size of 56 or less gets the bare frame. The sizes are compared before they are
    // subtracted, because size_t would wrap.
    const std::string head = R"({"jsonrpc":"2.0","id":1,"result":{"refs":[],"value":")", tail = "\"}}";
    const size_t fill = bytes > head.size() + tail.size() ? bytes - head.size() - tail.size() : 0;
    return head + std::string(fill, 'x') + tail;
}

// The order of the members matters: acceptor is built on ioc, and calls still held by workers own
// connections whose sockets belong to ioc, so both must be destroyed before it. body is set before
// the pool exists and is only read after that, so the workers copy it without a lock.
struct Server {
    Options options;
    std::string body;
    net::io_context ioc{1};
    std::optional<net::thread_pool> workers;
    tcp::acceptor acceptor{net::make_strand(ioc)};
    void accept();
};

// Owned by nothing but the shared_ptr in its pending handler; a handler that starts no further
// operation lets the connection go, which closes the socket.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Server &server, tcp::socket socket) : m_server(server), m_stream(std::move(socket)) {}

    void read()
    {
        // A parser serves one message, so each request gets a new one; m_buffer stays, since it
        // may already hold the first bytes of the next request.
        m_parser.emplace();
        m_parser->body_limit(16u * 1024 * 1024);
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = shared_from_this()](error_code ec, size_t) { self->onRequest(ec); });
    }

private:
    void onRequest(error_code ec)
    {
        if (ec)
            return; // closed by the client, or unreadable: the connection ends
        // Taken now because write() drops the parser before it builds the answer.
        m_keepAlive = m_parser->get().keep_alive();
        // As in qpx-server: the call goes to a worker and its answer comes back to the loop.
        net::post(*m_server.workers, [self = shared_from_this()] {
            std::string answer = self->m_server.body;
            // Back on the connection's strand, where the stream, parser and response are used; the
            // worker itself touches none of them beyond asking the stream for its executor.
            net::post(self->m_stream.get_executor(),
                      [self, answer = std::move(answer)]() mutable { self->write(std::move(answer)); });
        });
    }

    void write(std::string answer)
    {
        m_parser.reset();
        m_response.emplace(http::status::ok, 11);
        m_response->set(http::field::content_type, "application/json; charset=utf-8");
        m_response->body() = std::move(answer);
        m_response->keep_alive(m_keepAlive);
        // Sets Content-Length from the body, so it must follow the body; a keep-alive client finds
        // the end of the answer by it.
        m_response->prepare_payload();
        http::async_write(m_stream, *m_response, [self = shared_from_this()](error_code ec, size_t) {
            self->m_response.reset();
            if (!ec && self->m_keepAlive)
                self->read();
        });
    }

    Server &m_server;
    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::optional<http::response<http::string_body>> m_response;
    bool m_keepAlive = false;
};

void Server::accept()
{
    acceptor.async_accept(net::make_strand(ioc), [this](error_code ec, tcp::socket socket) {
        // Any other error falls through to the next accept(), so one failed accept does not stop
        // the server.
        if (ec == net::error::operation_aborted)
            return;
        if (!ec) {
            error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<Connection>(*this, std::move(socket))->read();
        }
        accept();
    });
}

[[noreturn]] void usage()
{
    std::fputs("usage: bench_bare_server [--listen HOST:PORT] [--threads N] [--body-bytes N]\n", stderr);
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    Server server;
    Options &o = server.options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            usage();
        const std::string v = argv[++i];
        char *end = nullptr;
        if (a == "--listen") {
            const size_t colon = v.rfind(':');
            if (colon == std::string::npos)
                usage();
            o.host = v.substr(0, colon);
            const long port = std::strtol(v.c_str() + colon + 1, &end, 10);
            if (*end || port < 0 || port > 65535)
                usage();
            o.port = static_cast<unsigned short>(port);
        } else if (a == "--threads") {
            o.threads = int(std::strtol(v.c_str(), &end, 10));
            if (*end || o.threads < 1 || o.threads > 256)
                usage();
        } else if (a == "--body-bytes") {
            const long long n = std::strtoll(v.c_str(), &end, 10);
            if (*end || n < 1 || n > 64ll * 1024 * 1024)
                usage();
            o.bodyBytes = size_t(n);
        } else {
            usage();
        }
    }
    server.body = fixedBody(o.bodyBytes);

    error_code ec;
    const tcp::endpoint endpoint(net::ip::make_address(o.host, ec), o.port);
    if (ec) {
        std::fprintf(stderr, "bench_bare_server: bad address %s\n", o.host.c_str());
        return 1;
    }
    // Each step runs only while ec is clear, so the first failure is the one reported;
    // reuse_address acts on bind and so must come before it.
    server.acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        server.acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        server.acceptor.bind(endpoint, ec);
    if (!ec)
        server.acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        std::fprintf(stderr, "bench_bare_server: cannot listen: %s\n", ec.message().c_str());
        return 1;
    }
    server.workers.emplace(size_t(o.threads));
    net::signal_set signals(server.ioc, SIGINT, SIGTERM);
    signals.async_wait([&](error_code, int) { server.ioc.stop(); });
    server.accept();
    // Asks the acceptor for the port, as o.port is still 0 when the kernel chose it.
    std::printf("listening on %s:%d\n", o.host.c_str(), int(server.acceptor.local_endpoint().port()));
    // Output to a pipe is buffered in full, so without the flush ChildProcess::start would not see
    // the line and would give up waiting.
    std::fflush(stdout);
    server.ioc.run();
    // Drops the calls not yet begun; join() then waits for the running ones, which still read
    // server.body.
    server.workers->stop();
    server.workers->join();
    return 0;
}
