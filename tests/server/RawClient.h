#pragma once
// A raw TCP connection to a test server from a chosen loopback address (127.0.0.x stands for
// another machine), for clients that misbehave on purpose.
#include <QByteArray>
#include <QtGlobal>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qpx::test {

// A raw connection from a chosen loopback address.
class RawClient {
public:
    RawClient(const char *from, int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(quint16(port));
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
            ::connect(m_fd, reinterpret_cast<sockaddr *>(&remote), sizeof remote) != 0) {
            close();
        }
    }
    ~RawClient() { close(); }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool connected() const { return m_fd >= 0; }
    void send(const QByteArray &bytes)
    {
        if (m_fd >= 0)
            (void)::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    // True once the server has closed its side (or reset the connection).
    bool closedByServer()
    {
        if (m_fd < 0)
            return true;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0)
                m_received.append(buf, n);
            if (n == 0)
                return true;
            if (n < 0)
                return errno != EAGAIN && errno != EWOULDBLOCK;
        }
    }

    const QByteArray &received() const { return m_received; } // what closedByServer() read
    // Waits up to ms for the server to close; true when it did.
    bool waitClosed(int ms)
    {
        for (int waited = 0; waited < ms; waited += 10) {
            if (closedByServer())
                return true;
            ::usleep(10000);
        }
        return closedByServer();
    }

private:
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int m_fd = -1;
    QByteArray m_received;
};

} // namespace qpx::test
