#pragma once
#include "rpc/Dispatcher.h"
#include <QString>
#include <functional>
#include <memory>

namespace httplib { class Server; }

namespace qpx::rpc {

struct HttpOptions {
    QString host = QStringLiteral("127.0.0.1");   // loopback unless told otherwise
    int port = 0;                                  // 0: any free port
    int threads = 8;                               // workers, each with its own connection
    size_t maxBodyBytes = 64u * 1024 * 1024;
    int readTimeoutSec = 30;                       // a client this slow is dropped
    int writeTimeoutSec = 30;
    // Each open connection holds a worker, also while it idles between requests (or before
    // its first): a long wait here lets a few silent connections stall everyone else.
    int keepAliveSec = 5;
};

// POST /rpc over HTTP, answering through the dispatcher. Anything else, oversized bodies and
// unreadable requests get a JSON-RPC error body too.
class HttpServer {
public:
    HttpServer(const Dispatcher &dispatcher, HttpOptions options);
    ~HttpServer();

    // Binds; false with *error when the address cannot be taken. port() is then known.
    bool bind(QString *error);
    int port() const { return m_port; }
    // Serves until stop() (from any thread). Returns false on a listening failure.
    bool serve();
    void stop();

private:
    QString tooLargeMessage() const;

    const Dispatcher &m_dispatcher;
    HttpOptions m_options;
    std::unique_ptr<httplib::Server> m_server;
    int m_port = -1;
};

} // namespace qpx::rpc
