#pragma once
#include "rpc/Dispatcher.h"
#include <QString>
#include <QStringList>
#include <memory>

namespace qpx::rpc {

struct HttpOptions {
    QString host = QStringLiteral("127.0.0.1"); // loopback unless told otherwise
    int port = 0;                               // 0: any free port
    int threads = 8;                            // workers for the calls, each with its own connection
    size_t maxBodyBytes = 16u * 1024 * 1024;    // see the README on the largest change set
    // Deadline for a whole request, headers and body, from its first byte: a client that
    // trickles its request is dropped when it passes, however often it sends a byte.
    int readTimeoutSec = 30;
    int writeTimeoutSec = 30; // deadline for writing an answer, or each piece of a streamed one
    int keepAliveSec = 15;    // an idle connection waits this long for its next request
    // Open connections from one client address. At the limit a newcomer takes the place of the
    // address's connection that has gone longest without a request or an answer (idle, or
    // trickling one in); when all of them are at work it gets a 503 answer, never a silent reset.
    int maxConnectionsPerAddress = 64;
    int maxConnections = 8192; // open connections in all
    // Balancers whose connections begin with a PROXY protocol (v1) line naming the client: its
    // address is the one counted and given to the calls. Addresses or networks ("127.0.0.1",
    // "10.0.0.0/8"); none by default, so nobody can claim another's address.
    QStringList trustedProxies;
    // TLS: both set, or neither (plain HTTP).
    QString tlsCertFile; // PEM certificate chain
    QString tlsKeyFile;  // PEM private key
    // The phone page under /m/ over plain HTTP (--allow-plain-http); without TLS it is refused.
    bool plainHttpPages = false;
};

// POST /rpc over HTTP/1.1 (keep-alive), answering through the dispatcher. Anything else,
// oversized bodies and unreadable requests get a JSON-RPC error body too. GET /health answers
// 200 while the process serves, for a balancer's checks; GET /m/… the phone page's files
// (StaticPages.h).
//
// The connections live on an event loop (Boost.Beast on Asio) and hold no thread: idle or slow
// connections cost a socket and a small buffer each. A complete request is handed to a pool of
// `threads` workers, where the database work runs; its answer is written back by the loop.
// An answer of one piece goes with its length; a longer one as a chunked body while the worker
// still produces it, a few pieces ahead of the client at most. A client that takes no piece
// within writeTimeoutSec loses the answer and frees the worker; an answer that fails midway
// ends the connection without the body's end.
class HttpServer {
public:
    HttpServer(const Dispatcher &dispatcher, HttpOptions options);
    ~HttpServer();

    // Binds (and loads the TLS certificate and key); false with *error when the address
    // cannot be taken or the files cannot be used. port() is then known.
    bool bind(QString *error);
    int port() const { return m_port; }
    // Serves until stop() (from any thread). Returns false on a listening failure.
    bool serve();
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    int m_port = -1;
};

} // namespace qpx::rpc
