#pragma once
// Calling the server in the tests and reading its JSON-RPC answers: in process through a
// Dispatcher, or over HTTP to a real qpx-server (or any server on a loopback port).
#include "Backend.h"
#include "ServerProcess.h"
#include "rpc/Dispatcher.h"
#include "rpc/HttpServer.h"
#include "rpc/MethodRegistry.h"
#include "rpc/Password.h"
#include "rpc/SessionStore.h"
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace qpx::test {

// The module prefix of the application's methods.
inline const QString Module = QStringLiteral("QPX00200.rdmBem.");

// The answer object; {} when the body is not JSON.
inline QJsonObject parse(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}
// The same, failing the test when the body is not valid JSON.
inline QJsonObject parseChecked(const QByteArray &body)
{
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(body, &e);
    EXPECT_EQ(e.error, QJsonParseError::NoError) << body.left(300).toStdString();
    return d.object();
}

// The value of a result answer (undefined for an error).
inline QJsonValue resultValue(const QJsonObject &answer)
{
    return answer["result"].toObject()["value"];
}
// The by-reference arguments' new values of a result answer.
inline QJsonArray resultRefs(const QJsonObject &answer)
{
    return answer["result"].toObject()["refs"].toArray();
}
// The code of an error answer (0 for a result).
inline int errorCode(const QJsonObject &answer)
{
    return answer["error"].toObject()["code"].toInt();
}
// The message of an error answer ("" for a result).
inline QString errorText(const QJsonObject &answer)
{
    return answer["error"].toObject()["message"].toString();
}

// The same of an answer body, which must be JSON.
inline int errorCode(const QByteArray &body)
{
    return errorCode(parseChecked(body));
}
inline QString errorText(const QByteArray &body)
{
    return errorText(parseChecked(body));
}

inline QByteArray compact(const QJsonArray &params)
{
    return QJsonDocument(params).toJson(QJsonDocument::Compact);
}

// Where a test's calls go. A copyable handle: the dispatcher or server must outlive it.
class RpcEndpoint {
public:
    RpcEndpoint() = default;
    // In process; every answer must be JSON.
    explicit RpcEndpoint(const rpc::Dispatcher &dispatcher, QString prefix = {})
        : m_dispatcher(&dispatcher), m_prefix(std::move(prefix))
    {}
    // Over HTTP to /rpc on a loopback port.
    explicit RpcEndpoint(int port, QString prefix = {}, int timeoutMs = 30000)
        : m_port(port), m_prefix(std::move(prefix)), m_timeoutMs(timeoutMs)
    {}

    // The answer body of method (after the prefix) with params (a JSON array as text), sent
    // with the session token when one is given; address is the caller's, in process only.
    QByteArray send(const QString &method, const QByteArray &params, const QByteArray &token = {},
                    const QString &address = {}) const
    {
        const QByteArray body = rpcBody(m_prefix + method, params);
        if (m_dispatcher)
            return m_dispatcher->handle(body, token.isEmpty() ? QByteArray() : "Bearer " + token, address);
        return httpPost(m_port, "/rpc", body, token, m_timeoutMs).body;
    }
    QByteArray send(const QString &method, const QJsonArray &params, const QByteArray &token = {}) const
    {
        return send(method, compact(params), token);
    }
    // The answer object of the same call.
    QJsonObject call(const QString &method, const QByteArray &params, const QByteArray &token = {}) const
    {
        return read(send(method, params, token));
    }
    QJsonObject call(const QString &method, const QJsonArray &params, const QByteArray &token = {}) const
    {
        return read(send(method, params, token));
    }

    // The whole answer of a Login (the prefix's) of op with password.
    QByteArray loginAnswer(const QString &op, const QString &password, const QString &address = {}) const
    {
        return send(QStringLiteral("Login"), loginParams(op, password), {}, address);
    }
    // The session token of that login; empty when refused or unanswered.
    QByteArray login(const QString &op, const QString &password) const { return tokenIn(loginAnswer(op, password)); }

private:
    QJsonObject read(const QByteArray &body) const { return m_dispatcher ? parseChecked(body) : parse(body); }

    const rpc::Dispatcher *m_dispatcher = nullptr;
    int m_port = 0;
    QString m_prefix;
    int m_timeoutMs = 30000;
};

// A test's database served in process: a Dispatcher over the methods the fixture registers.
class DispatchedTest : public BackendTest {
protected:
    void TearDown() override
    {
        if (m_http) {
            m_http->stop();
            if (m_serving.joinable())
                m_serving.join();
        }
        m_http.reset();
        m_dispatcher.reset(); // before the test's database goes
        BackendTest::TearDown();
    }
    // Once the fixture's methods are registered (the dispatcher reads the registry at each call).
    void startDispatcher() { m_dispatcher = std::make_unique<rpc::Dispatcher>(m_registry, m_sessions, m_dsn); }
    // The dispatcher behind the server's own HTTP transport on a loopback port, served on a
    // thread until the test ends.
    void startHttp(const rpc::HttpOptions &options)
    {
        m_http = std::make_unique<rpc::HttpServer>(*m_dispatcher, options);
        QString error;
        ASSERT_TRUE(m_http->bind(&error)) << error.toStdString();
        m_serving = std::thread([this] { m_http->serve(); });
    }
    // A session of op opened in the store, without a login, in m_token.
    void openSession(const QString &op, const QString &name)
    {
        m_token = m_sessions.open(m_db, dialect(), {op, name}).toLatin1();
    }

    // The dispatcher's methods, called by the names given after the prefix.
    RpcEndpoint dispatched(const QString &prefix = {}) const { return RpcEndpoint(*m_dispatcher, prefix); }
    // One call through the dispatcher; the answer body.
    QByteArray call(const QString &method, const QByteArray &params, const QByteArray &token = {}) const
    {
        return dispatched().send(method, params, token);
    }

    rpc::MethodRegistry m_registry;
    rpc::SessionStore m_sessions;
    std::unique_ptr<rpc::Dispatcher> m_dispatcher;
    QByteArray m_token;
    std::unique_ptr<rpc::HttpServer> m_http; // after startHttp()
    std::thread m_serving;
};

// A test's database served by a real qpx-server; the fixture starts it and logs in, then
// calls the application's methods with its session.
class ServedTest : public BackendTest {
protected:
    // Starts the server on the test's database (threads workers, extra arguments after the
    // standard ones); a fatal failure when it does not come up.
    void startServer(int threads = 4, const QStringList &extra = {}) { startServer(m_server, threads, extra); }
    // Another one on the same database, as behind a balancer.
    void startServer(ServerProcess &server, int threads = 4, const QStringList &extra = {})
    {
        QString error;
        ASSERT_TRUE(server.start(m_dsnText, &error, threads, extra)) << error.toStdString();
    }
    // Logs op in on the server with m_secret; answers the session token, failing the test
    // (with the answer) when refused.
    QByteArray login(const QString &op, const ServerProcess *server = nullptr) const
    {
        const QByteArray answer =
            RpcEndpoint((server ? server : &m_server)->port(), m_methodPrefix).loginAnswer(op, m_secret);
        const QByteArray token = tokenIn(answer);
        EXPECT_FALSE(token.isEmpty()) << answer.toStdString();
        return token;
    }
    // Both, with ANA's session in m_token.
    void serveAndLogin(int threads = 4, const QStringList &extra = {})
    {
        ASSERT_NO_FATAL_FAILURE(startServer(threads, extra));
        m_token = login(QStringLiteral("ANA"));
        ASSERT_FALSE(m_token.isEmpty());
    }

    // The application's methods on the server, or on another one as behind a balancer.
    RpcEndpoint served(const ServerProcess *server = nullptr) const
    {
        return RpcEndpoint((server ? server : &m_server)->port(), m_methodPrefix, m_callTimeoutMs);
    }
    QJsonObject call(const QString &method, const QJsonArray &params) const
    {
        return served().call(method, params, m_token);
    }
    QJsonObject call(const QString &method, const QJsonArray &params, const QByteArray &token,
                     const ServerProcess *server = nullptr) const
    {
        return served(server).call(method, params, token);
    }

    QString m_secret = rpc::password::generate(14);
    ServerProcess m_server;
    QByteArray m_token;
    QString m_methodPrefix = Module; // before the names of login() and served()
    int m_callTimeoutMs = 30000;     // of call(), not of login()
};

} // namespace qpx::test
