/*
 * Measures how an HTTP JSON-RPC server on the loopback holds up under many simultaneous clients,
 * and offers a blocking call for single requests. runLoad deals the clients out over one event
 * loop per thread; each client then cycles through connect, send and received until the stop time,
 * its callbacks starting the next step. The plan and the time limits are shared read-only, while
 * latencies and errors go to a tally per client, so nothing is locked. The tallies are merged only
 * after the threads have joined. The plan, its calls and its tokens must outlive the run.
 */
#pragma once
// Helpers of bench_load: a child server process, a blocking HTTP call, and a load generator of
// many keep-alive clients on a few Asio threads.
#include "BenchServer.h"
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace qpx::loadbench {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

using bench::die;
using ChildServer = bench::ChildProcess;

inline http::request<http::string_body> rpcRequest(const std::string &body, const std::string &token)
{
    http::request<http::string_body> req(http::verb::post, "/rpc", 11);
    req.set(http::field::host, "127.0.0.1");
    req.set(http::field::content_type, "application/json");
    if (!token.empty())
        req.set(http::field::authorization, "Bearer " + token);
    req.keep_alive(true);
    req.body() = body;
    // Sets Content-Length from the body, so it has to come after the body is assigned.
    req.prepare_payload();
    return req;
}

// One POST /rpc on a connection of its own; the answer's body, empty on a transport failure.
inline std::string callOnce(unsigned short port, const std::string &body, const std::string &token = {},
                            unsigned *status = nullptr)
{
    try {
        net::io_context ioc;
        beast::tcp_stream stream(ioc);
        stream.expires_after(std::chrono::seconds(120));
        stream.connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), port));
        auto req = rpcRequest(body, token);
        req.keep_alive(false);
        http::write(stream, req);
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        // Beast caps a response body at 8 MB by default, too little for the list of a large
        // company.
        parser.body_limit(1024u * 1024 * 1024);
        http::read(stream, buffer, parser);
        // Written only once a whole answer has been read; after a transport failure the caller's
        // variable keeps its old value.
        if (status)
            *status = parser.get().result_int();
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        return std::move(parser.get().body());
    } catch (const std::exception &) {
        return {};
    }
}

// A JSON-RPC answer with a result (not an error) whose packet rows hold `expect`, when one is
// given (the refs echo the filter, so the text is looked for after "rows"). Reads only the
// member after the id and searches the text: the loads must not spend their time parsing.
inline bool resultHolds(std::string_view body, std::string_view expect)
{
    const size_t id = body.find("\"id\":");
    if (id == std::string_view::npos)
        return false;
    // The leading comma ties the match to a compact-JSON member. In
    // {"id":1,"result":{…,"error":…}} the result comes first, so the later "error" is taken as
    // data; an "error" ahead of any "result" means the call failed.
    const size_t result = body.find(",\"result\":", id), error = body.find(",\"error\":", id);
    if (result == std::string_view::npos || (error != std::string_view::npos && error < result))
        return false;
    if (expect.empty())
        return true;
    const size_t rows = body.find("\"rows\":", result);
    return rows != std::string_view::npos && body.find(expect, rows) != std::string_view::npos;
}

// One call of a load: its body, and a text its answer must hold.
struct Call {
    std::string body, expect;
};

// The pointers are borrowed. calls must be set and hold at least one entry, because clients take
// their index modulo its size.
struct LoadPlan {
    unsigned short port = 0;
    int clients = 1;
    int threads = 1; // Asio threads that drive the clients
    double warmUpSec = 1, durationSec = 10;
    const std::vector<Call> *calls = nullptr;         // client k takes calls k, k + clients, …
    const std::vector<std::string> *tokens = nullptr; // one per client; none for the bare server
};

struct LoadResult {
    // Latencies of successful calls only; failed ones appear just in errors.
    double callsPerSec = 0, median = 0, p90 = 0, p99 = 0, max = 0; // milliseconds
    long long calls = 0, errors = 0;
    double clientCpu = 0; // this process's CPU time over the load's wall time (1.0: one core)
    std::string firstError;
};

// Nearest-rank percentile of values already in ascending order. With 10 samples and p = 0.9, 0.9 *
// 9 + 0.5 = 8.6 truncates to index 8, the ninth smallest.
inline double percentileOf(std::vector<float> &sorted, double p)
{
    if (sorted.empty())
        return 0;
    return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size() - 1) + 0.5))];
}

namespace detail {

struct Shared {
    const LoadPlan &plan;
    tcp::endpoint endpoint;
    Clock::time_point measureFrom, stopAt;
};

// Written only by the thread that runs its client's loop, and read by runLoad after the join.
struct Tally {
    std::vector<float> ms;
    long long errors = 0;
    // When the last counted call or error ended; the default epoch value loses to measureFrom in
    // runLoad's max.
    Clock::time_point last{};
    std::string firstError;
};

// One keep-alive connection calling one call after another until the end of the load. A failed
// call counts as an error and the connection is made anew.
class Client : public std::enable_shared_from_this<Client> {
public:
    Client(net::io_context &ioc, Shared &shared, int index, Tally &tally)
        : m_ioc(ioc), m_shared(shared), m_index(index), m_tally(tally), m_timer(ioc),
          m_next(size_t(index) % shared.plan.calls->size())
    {}
    // Needs a shared_ptr owner: each pending callback holds one, and the client is destroyed when
    // it ends without starting another operation.
    void start() { connect(); }

private:
    void connect()
    {
        // Returning without a new operation leaves the loop with one client less; once all have
        // stopped, run() returns and the thread ends.
        if (Clock::now() >= m_shared.stopAt)
            return;
        // A fresh stream each time, which also closes the previous socket.
        m_stream.emplace(m_ioc);
        m_stream->expires_after(std::chrono::seconds(10));
        m_started = Clock::now();
        m_stream->async_connect(m_shared.endpoint, [self = shared_from_this()](beast::error_code ec) {
            if (ec) {
                self->failed("connect: " + ec.message());
                return self->retryLater();
            }
            beast::error_code ignored;
            self->m_stream->socket().set_option(tcp::no_delay(true), ignored);
            self->send();
        });
    }
    // The 20 ms pause keeps a refused connection from turning into a busy loop.
    void retryLater()
    {
        m_timer.expires_after(std::chrono::milliseconds(20));
        m_timer.async_wait([self = shared_from_this()](beast::error_code) { self->connect(); });
    }
    void send()
    {
        // The stop time is tested only between calls, so a call already under way finishes and is
        // counted.
        if (Clock::now() >= m_shared.stopAt) {
            beast::error_code ignored;
            m_stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
            return;
        }
        const LoadPlan &plan = m_shared.plan;
        m_call = &(*plan.calls)[m_next];
        // With 3 clients and 10 calls, client 1 takes calls 1, 4, 7, 0, 3 and so on.
        m_next = (m_next + size_t(plan.clients)) % plan.calls->size();
        const std::string noToken;
        // Kept in a member because the asynchronous write reads it after this method has returned.
        m_request = rpcRequest(m_call->body, plan.tokens && !plan.tokens->empty()
                                                 ? (*plan.tokens)[size_t(m_index) % plan.tokens->size()]
                                                 : noToken);
        // A Beast parser handles a single message, so each answer gets a new one.
        m_parser.emplace();
        m_parser->body_limit(64u * 1024 * 1024);
        m_started = Clock::now();
        // One 30 second limit covers both the write and the read that follows it.
        m_stream->expires_after(std::chrono::seconds(30));
        http::async_write(*m_stream, m_request, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) {
                self->failed("send: " + ec.message());
                return self->connect();
            }
            http::async_read(*self->m_stream, self->m_buffer, *self->m_parser,
                             [self](beast::error_code ec, size_t) { self->received(ec); });
        });
    }
    void received(beast::error_code ec)
    {
        // Taken before the answer is checked, so the text search does not add to the latency.
        const Clock::time_point now = Clock::now();
        if (ec) {
            failed("receive: " + ec.message());
            // Left-over bytes of a broken answer would otherwise be parsed as the start of the
            // next connection's answer.
            m_buffer.clear();
            return connect();
        }
        const auto &res = m_parser->get();
        // A bad status or answer counts as an error, yet the connection is kept if the server
        // keeps it.
        if (res.result() != http::status::ok)
            failed("HTTP " + std::to_string(res.result_int()));
        else if (!resultHolds(res.body(), m_call->expect))
            failed("answer: " + res.body().substr(0, 200));
        else if (m_started >= m_shared.measureFrom) {
            m_tally.ms.push_back(float(std::chrono::duration<double, std::milli>(now - m_started).count()));
            m_tally.last = now;
        }
        if (!res.keep_alive()) {
            m_buffer.clear();
            return connect();
        }
        send();
    }
    void failed(const std::string &why)
    {
        // Failures of attempts begun in the warm-up are dropped, just as its successes are.
        if (m_started < m_shared.measureFrom)
            return;
        ++m_tally.errors;
        // Errors extend the measured time too: a call that times out at the end lowers the calls
        // per second.
        m_tally.last = Clock::now();
        if (m_tally.firstError.empty())
            m_tally.firstError = why;
    }

    net::io_context &m_ioc;
    Shared &m_shared;
    int m_index;
    Tally &m_tally;
    net::steady_timer m_timer;
    size_t m_next;
    const Call *m_call = nullptr;
    std::optional<beast::tcp_stream> m_stream;
    beast::flat_buffer m_buffer;
    http::request<http::string_body> m_request;
    std::optional<http::response_parser<http::string_body>> m_parser;
    Clock::time_point m_started{};
};

// User plus system time of all threads of this process.
inline double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace detail

// plan.clients connections call for warm-up plus duration; what starts in the warm-up is not
// counted. Each Asio thread drives its share of the clients.
inline LoadResult runLoad(const LoadPlan &plan)
{
    const int threads = std::max(1, std::min(plan.threads, plan.clients));
    const Clock::time_point begin = Clock::now();
    detail::Shared shared{
        plan, tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), plan.port),
        begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(plan.warmUpSec)),
        begin + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(plan.warmUpSec + plan.durationSec))};
    std::vector<std::unique_ptr<net::io_context>> loops;
    // One thread per loop means a client's callbacks never overlap, so they need no strand.
    for (int t = 0; t < threads; ++t)
        loops.push_back(std::make_unique<net::io_context>(1));
    // Sized once and never grown, since the clients keep references to its elements.
    std::vector<detail::Tally> tallies(size_t(plan.clients));
    // Started before the threads exist: run() returns at once on a loop without pending work.
    for (int c = 0; c < plan.clients; ++c)
        std::make_shared<detail::Client>(*loops[size_t(c % threads)], shared, c, tallies[size_t(c)])->start();
    double cpuAtMeasure = -1;
    std::vector<std::thread> runners;
    for (int t = 0; t < threads; ++t)
        runners.emplace_back([&loops, t] { loops[size_t(t)]->run(); });
    std::this_thread::sleep_until(shared.measureFrom);
    // Sampled at the end of the warm-up, so clientCpu leaves the warm-up out.
    cpuAtMeasure = detail::cpuSeconds();
    for (std::thread &r : runners)
        r.join();
    const double cpu = detail::cpuSeconds() - cpuAtMeasure;

    LoadResult r;
    std::vector<float> all;
    // If nothing was counted this stays at measureFrom, wall is 0 and the rates below answer 0
    // instead of dividing by it.
    Clock::time_point last = shared.measureFrom;
    for (detail::Tally &t : tallies) {
        all.insert(all.end(), t.ms.begin(), t.ms.end());
        r.errors += t.errors;
        last = std::max(last, t.last);
        // The first by client number, not by time.
        if (r.firstError.empty())
            r.firstError = t.firstError;
    }
    // percentileOf and the maximum below rely on this order.
    std::sort(all.begin(), all.end());
    r.calls = (long long)all.size();
    const double wall = std::chrono::duration<double>(last - shared.measureFrom).count();
    r.callsPerSec = wall > 0 ? double(r.calls) / wall : 0;
    r.clientCpu = wall > 0 ? cpu / wall : 0;
    r.median = percentileOf(all, 0.5);
    r.p90 = percentileOf(all, 0.9);
    r.p99 = percentileOf(all, 0.99);
    r.max = all.empty() ? 0 : all.back();
    return r;
}

} // namespace qpx::loadbench
