#pragma once

namespace qpx::wire {

// Codes of a failed call. The server answers with the JSON-RPC ones (the -327xx/-326xx range
// and -32000/-32001); the client adds its own for failures found on its side, which never
// travel. Each failure a screen must tell apart has its own code: an ended session is not a
// lost connection (the one asks for a new login, the other for a retry later).
namespace ErrorCode {
constexpr int ParseError = -32700;
constexpr int InvalidRequest = -32600;
constexpr int MethodNotFound = -32601;
constexpr int InvalidParams = -32602;
constexpr int InternalError = -32603;
constexpr int Application = -32000; // message is the text shown to the user
// No session, or it ended: logout elsewhere, idle expiry, a server restarted without it.
constexpr int SessionEnded = -32001;

// Client side only.
constexpr int ConnectionLost = -32090; // the server cannot be reached, or dropped the call
constexpr int Timeout = -32091;        // no answer in time
constexpr int BadAnswer = -32092;      // an answer that is no JSON-RPC response

constexpr bool isTransport(int code)
{
    return code == ConnectionLost || code == Timeout;
}
} // namespace ErrorCode

} // namespace qpx::wire
