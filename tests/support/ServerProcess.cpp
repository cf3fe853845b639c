/*
 * Drives the server program from a test and talks to it over local HTTP. run() serves the one-shot
 * commands and waits for their end, while start() keeps one long-lived process and learns its port
 * from its output. The HTTP helpers build on one another, from httpLogin() through httpPost() and
 * httpRaw() to readReply(). Each request opens its own connection, and the caller passes the port,
 * so the helpers share no state with the process object.
 */
#include "ServerProcess.h"
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <csignal>
#include <sys/prctl.h>

namespace qpx::test {

TempSqlite::TempSqlite() : m_dir(QDir::tempPath() + QStringLiteral("/qpxdb-XXXXXX")) {}

ServerProcess::~ServerProcess()
{
    stop();
}

// Returns the exit code, or -1 when the program does not start, crashes or exceeds timeoutMs. out
// and err may be null; after a timeout they hold what had arrived before the kill.
int ServerProcess::run(const QStringList &args, const QByteArray &stdinData, QString *out, QString *err, int timeoutMs)
{
    QProcess p;
    p.start(QStringLiteral(QPX_SERVER_EXE), args);
    if (!p.waitForStarted(10000))
        return -1;
    if (!stdinData.isEmpty())
        p.write(stdinData);
    // Ends the input, so a command that reads to end of file does not wait until the timeout.
    p.closeWriteChannel();
    const bool done = p.waitForFinished(timeoutMs);
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    if (!done) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// An empty passwordFile leaves out both --demo and --password-file. *error is written on failure,
// so the pointer must not be null.
bool ServerProcess::init(const QString &dsn, const QString &passwordFile, QString *error)
{
    QStringList args{QStringLiteral("init"), QStringLiteral("--db"), dsn};
    if (!passwordFile.isEmpty())
        args << QStringLiteral("--demo") << QStringLiteral("--password-file") << passwordFile;
    QString out, err;
    const int rc = run(args, {}, &out, &err);
    if (rc == 0)
        return true;
    *error = QStringLiteral("init exit %1: %2 %3").arg(rc).arg(out, err);
    return false;
}

// The password goes through standard input, which keeps it out of the process's argument list.
bool ServerProcess::setPassword(const QString &dsn, const QString &op, const QString &password, QString *error)
{
    QString err;
    const int rc = run({QStringLiteral("passwd"), QStringLiteral("--db"), dsn, QStringLiteral("--operator"), op},
                       password.toUtf8() + '\n', nullptr, &err);
    if (rc == 0)
        return true;
    *error = QStringLiteral("passwd exit %1: %2").arg(rc).arg(err);
    return false;
}

bool ServerProcess::start(const QString &dsn, QString *error, int threads, const QStringList &extraArgs)
{
    // One object runs one server at a time, so a second start() first ends the running one.
    stop();
    m_proc = std::make_unique<QProcess>();
    // Port 0 lets the system pick a free port, so test programs can run side by side.
    const QStringList args =
        QStringList{QStringLiteral("serve"),    QStringLiteral("--db"),        dsn,
                    QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--threads"),
                    QString::number(threads)} +
        extraArgs;
    // A test program that crashes must not leave its server behind.
    m_proc->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_proc->start(QStringLiteral(QPX_SERVER_EXE), args);
    if (!m_proc->waitForStarted(10000)) {
        *error = QStringLiteral("qpx-server did not start: ") + m_proc->errorString();
        return false;
    }
    static const QRegularExpression ready(QStringLiteral("listening on \\S*:(\\d+)"));
    QByteArray out;
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        m_proc->waitForReadyRead(200);
        out += m_proc->readAllStandardOutput();
        m_err += m_proc->readAllStandardError();
        const auto m = ready.match(QString::fromUtf8(out));
        if (m.hasMatch()) {
            m_port = m.captured(1).toInt();
            return true;
        }
        // Checked after the match, so the last output of a server that has exited is still
        // examined before giving up.
        if (m_proc->state() == QProcess::NotRunning)
            break;
    }
    *error = QStringLiteral("qpx-server not ready: %1 %2").arg(QString::fromUtf8(out), QString::fromUtf8(m_err));
    stop();
    return false;
}

qint64 ServerProcess::pid() const
{
    return isRunning() ? m_proc->processId() : 0;
}

bool ServerProcess::isRunning() const
{
    return m_proc && m_proc->state() != QProcess::NotRunning;
}

// Covers earlier runs of this object too, as start() does not clear m_err, and still answers after
// stop().
QString ServerProcess::stderrText()
{
    if (m_proc)
        m_err += m_proc->readAllStandardError();
    return QString::fromUtf8(m_err);
}

// Asks for an orderly end first and kills after 5 s. Without a process it does nothing, so
// repeated calls do no harm.
void ServerProcess::stop()
{
    if (!m_proc)
        return;
    if (m_proc->state() != QProcess::NotRunning) {
        m_proc->terminate();
        if (!m_proc->waitForFinished(5000)) {
            m_proc->kill();
            m_proc->waitForFinished(5000);
        }
    }
    // Must come before reset(), which destroys the process object along with its unread output.
    m_err += m_proc->readAllStandardError();
    m_proc.reset();
    m_port = 0;
}

// Collects bytes until the body is complete, the peer closes or the time is up. A reply cut off in
// its body returns the part that arrived.
static HttpReply readReply(QTcpSocket &s, int timeoutMs)
{
    HttpReply r;
    QByteArray data;
    QDeadlineTimer deadline(timeoutMs);
    // -1 means not seen yet. If contentLength stays so, the body runs to the close of the
    // connection.
    qsizetype headerEnd = -1;
    qsizetype contentLength = -1;
    while (!deadline.hasExpired()) {
        if (headerEnd < 0) {
            headerEnd = data.indexOf("\r\n\r\n");
            if (headerEnd >= 0) {
                const QByteArray head = data.left(headerEnd);
                const QList<QByteArray> lines = head.split('\n');
                const QList<QByteArray> statusLine = lines.value(0).split(' ');
                // In "HTTP/1.1 200 OK" part 1 is the status; value() makes a missing part give 0.
                r.status = statusLine.value(1).toInt();
                for (const QByteArray &l : lines) {
                    const QByteArray line = l.trimmed();
                    if (line.toLower().startsWith("content-length:"))
                        contentLength = line.mid(15).trimmed().toLongLong();
                }
            }
        }
        // The 4 counts the \r\n\r\n after the headers: with headerEnd 100 and a length of 20, the
        // reply is complete at 124 bytes.
        if (headerEnd >= 0 && contentLength >= 0 && data.size() - headerEnd - 4 >= contentLength)
            break;
        if (s.state() != QAbstractSocket::ConnectedState && s.bytesAvailable() == 0)
            break;
        // Asks for at least 1 ms, since a negative wait would mean no time limit.
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            if (s.state() != QAbstractSocket::ConnectedState || deadline.hasExpired())
                break;
        data += s.readAll();
    }
    if (headerEnd >= 0)
        r.body = contentLength >= 0 ? data.mid(headerEnd + 4, contentLength) : data.mid(headerEnd + 4);
    return r;
}

HttpReply httpRaw(int port, const QByteArray &request, int timeoutMs)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!s.waitForConnected(5000))
        return {};
    s.write(request);
    // write() only fills a buffer; this loop sends it before the reply is awaited.
    while (s.bytesToWrite() > 0 && s.waitForBytesWritten(timeoutMs)) {
    }
    return readReply(s, timeoutMs);
}

// An empty token sends no Authorization header. "Connection: close" asks the server to hang up
// after its reply, which also ends a reply without a length.
HttpReply httpPost(int port, const QByteArray &path, const QByteArray &body, const QByteArray &token, int timeoutMs)
{
    QByteArray req = "POST " + path +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                     "Connection: close\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n";
    if (!token.isEmpty())
        req += "Authorization: Bearer " + token + "\r\n";
    req += "\r\n" + body;
    return httpRaw(port, req, timeoutMs);
}

// method and paramsJson are inserted as they are, so paramsJson must already be valid JSON, such
// as [] for no parameters.
QByteArray rpcBody(const QString &method, const QByteArray &paramsJson, int id)
{
    return "{\"jsonrpc\":\"2.0\",\"id\":" + QByteArray::number(id) + ",\"method\":\"" + method.toUtf8() +
           "\",\"params\":" + paramsJson + "}";
}

// Built through QJsonDocument, so quotes and backslashes in either value are escaped.
QByteArray loginParams(const QString &op, const QString &password)
{
    return QJsonDocument(QJsonArray{QJsonObject{{"str", op}}, QJsonObject{{"str", password}}})
        .toJson(QJsonDocument::Compact);
}

// A missing level or unparsable text yields empty objects down the chain, and so an empty token.
QByteArray tokenIn(const QByteArray &loginAnswer)
{
    const QJsonObject answer = QJsonDocument::fromJson(loginAnswer).object();
    return answer["result"].toObject()["value"].toObject()["token"].toString().toLatin1();
}

// The HTTP status is not looked at: an answer without a token returns empty, and *answer then
// holds the body to examine.
QByteArray httpLogin(int port, const QString &op, const QString &password, QByteArray *answer, const QString &method)
{
    const HttpReply r = httpPost(port, "/rpc", rpcBody(method, loginParams(op, password)));
    if (answer)
        *answer = r.body;
    return tokenIn(r.body);
}

} // namespace qpx::test
