#pragma once
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace qpx::test {

// A throwaway SQLite database file: "sqlite:<tmp>/qpx.db", removed with the object.
class TempSqlite {
public:
    TempSqlite();
    QString dsn() const { return QStringLiteral("sqlite:") + path(); }
    QString path() const { return m_dir.path() + QStringLiteral("/qpx.db"); }
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// The real qpx-server executable (QPX_SERVER_EXE) for a test.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess(); // stops it
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Runs `qpx-server init --db dsn` (with --demo and --password-file passwordFile when
    // passwordFile is not empty). False with the program's output in *error on failure.
    static bool init(const QString &dsn, const QString &passwordFile, QString *error);
    // Gives an existing operator `password` with `qpx-server passwd` (which reads it from stdin).
    // False with the program's stderr in *error on failure.
    static bool setPassword(const QString &dsn, const QString &op, const QString &password, QString *error);
    // Runs qpx-server with any arguments; answers its exit code (-1 when it did not finish),
    // stdout and stderr, feeding stdinData.
    static int run(const QStringList &args, const QByteArray &stdinData, QString *out, QString *err,
                   int timeoutMs = 120000);

    // Starts `qpx-server serve --db dsn --listen 127.0.0.1:0` and waits (up to 30 s) for its
    // "listening on HOST:PORT" line. False with its output in *error otherwise.
    // extraArgs go after the standard ones (e.g. {"--timeout", "1"}; a --listen there wins).
    bool start(const QString &dsn, QString *error, int threads = 4, const QStringList &extraArgs = {});
    void stop(); // SIGTERM, then kill after 5 s
    bool isRunning() const;

    int port() const { return m_port; }
    qint64 pid() const; // 0 when not running
    QString host() const { return QStringLiteral("127.0.0.1"); }
    QString stderrText(); // what it logged so far

private:
    std::unique_ptr<QProcess> m_proc;
    int m_port = 0;
    QByteArray m_err;
};

// A small blocking HTTP/1.1 client for the tests' raw requests.
struct HttpReply {
    int status = 0; // 0: no answer (connection failed or closed)
    QByteArray body;
};
HttpReply httpPost(int port, const QByteArray &path, const QByteArray &body, const QByteArray &token = {},
                   int timeoutMs = 30000);
// Sends raw bytes and reads until the server closes or answers; for malformed transport.
HttpReply httpRaw(int port, const QByteArray &request, int timeoutMs = 30000);

// JSON-RPC helpers over httpPost.
QByteArray rpcBody(const QString &method, const QByteArray &paramsJson, int id = 1);
// The params of a Login call: the operator's code and the password, both as str.
QByteArray loginParams(const QString &op, const QString &password);
// The session token of a Login answer; empty when the answer holds none.
QByteArray tokenIn(const QByteArray &loginAnswer);
// Logs in through `method` on the server at port. Answers the token, empty when refused or
// unanswered; *answer (when given) receives the whole answer body.
QByteArray httpLogin(int port, const QString &op, const QString &password, QByteArray *answer = nullptr,
                     const QString &method = QStringLiteral("Login"));

} // namespace qpx::test
