/*
 * Decides, before a password is sent, how a host and port may be reached, and hands the choice to
 * qvl::ServerTransport. prepare() takes plain HTTP, TLS checked against a given CA file, or TLS
 * checked against a pinned certificate. Only the last, when no pin exists yet, goes through the
 * helpers above it: get the certificate, show its fingerprint, store it. Each refusal fills *error
 * and returns before setCurrent(), so the framework's transport stays as it was.
 */
#include "HostTransport.h"
#include "HostOptions.h"
#include "qvl/core/Interaction.h"
#include "qvl/net/ServerTransport.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslConfiguration>
#include <QSslSocket>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The certificate the server presents, unverified: only to show it and, if the operator
// trusts it, to verify against it from then on.
QSslCertificate presentedCertificate(const QString &host, int port, QString *error)
{
    QSslSocket s;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // QueryPeer asks for the certificate without failing the handshake over it; under full
    // verification a self-signed one would end the connection before it could be shown. The
    // setting is this socket's alone.
    conf.setPeerVerifyMode(QSslSocket::QueryPeer);
    s.setSslConfiguration(conf);
    s.connectToHostEncrypted(host, quint16(port));
    if (!s.waitForEncrypted(10000)) {
        *error = QStringLiteral("Não foi possível abrir uma conexão TLS com %1:%2: %3")
                     .arg(host)
                     .arg(port)
                     .arg(s.errorString());
        return QSslCertificate();
    }
    const QSslCertificate cert = s.peerCertificate();
    s.disconnectFromHost();
    if (cert.isNull())
        *error = QStringLiteral("O servidor %1:%2 não apresentou certificado.").arg(host).arg(port);
    return cert;
}

QString fingerprint(const QSslCertificate &cert)
{
    // Two hex digits per byte: the bytes 0A FF give "0A:FF", and a SHA-256 digest gives 32 pairs.
    const QByteArray hex = cert.digest(QCryptographicHash::Sha256).toHex().toUpper();
    QStringList pairs;
    for (int i = 0; i < hex.size(); i += 2)
        pairs << QString::fromLatin1(hex.mid(i, 2));
    return pairs.join(QLatin1Char(':'));
}

bool writePrivate(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ::chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), 0700);
    // Mode 0600 counts only when the file is created; O_TRUNC empties one already there, and
    // O_NOFOLLOW makes the open fail when path itself is a symbolic link.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    ::close(fd);
    return ok;
}

} // namespace

HostTransport &HostTransport::settings()
{
    static HostTransport t;
    return t;
}

QString HostTransport::pinFile(const QString &host, int port)
{
    // Replacing everything but letters, digits, dots and hyphens keeps a slash from naming another
    // folder: "::1" with port 8443 becomes "__1_8443.pem".
    QString name = host;
    for (QChar &c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return QFileInfo(HostOptions::defaultSettingsPath()).absolutePath() +
           QStringLiteral("/servers/%1_%2.pem").arg(name).arg(port);
}

bool HostTransport::prepare(const QString &host, int port, QString *error) const
{
    if (!tls) {
        if (!qvl::isLoopbackHost(host) && !allowPlainPassword) {
            *error = QStringLiteral("A senha não será enviada sem criptografia para %1. Use TLS (--tls, com o servidor "
                                    "iniciado com --tls-cert e --tls-key) ou permita explicitamente com "
                                    "--allow-plain-password.")
                         .arg(host);
            return false;
        }
        // Back to the default, so that a TLS choice made for an earlier attempt does not linger.
        qvl::ServerTransport::setCurrent({});
        return true;
    }
    QString trusted = caFile;
    if (trusted.isEmpty()) {
        trusted = pinFile(host, port);
        // An existing pin is used without a question. If the server changes its certificate, the
        // old file remains the one to verify against until it is removed.
        if (!QFileInfo::exists(trusted)) {
            const QSslCertificate cert = presentedCertificate(host, port, error);
            if (cert.isNull())
                return false;
            // The last arg() fills both places in one pass, so a percent sign in the subject name,
            // which comes from the server, is not read as a placeholder.
            const QString question =
                QStringLiteral("O servidor %1:%2 apresentou um certificado que este computador ainda não conhece.\n\n"
                               "Emitido para: %3\nImpressão digital SHA-256:\n%4\n\n"
                               "Confira a impressão digital com o administrador do servidor. Confiar neste "
                               "certificado e usá-lo nas próximas conexões?")
                    .arg(host)
                    .arg(port)
                    .arg(cert.subjectInfo(QSslCertificate::CommonName).join(QStringLiteral(", ")), fingerprint(cert));
            // mayAsk is tested first, so an unattended run never reaches the question. Any answer
            // but Yes refuses.
            if (!mayAsk ||
                qvl::Interaction().message(nullptr, question, qvl::MsgType::Confirmation, qvl::mbYesNo) != qvl::mrYes) {
                *error = QStringLiteral("O certificado do servidor %1:%2 não foi aceito; nada foi enviado.")
                             .arg(host)
                             .arg(port);
                return false;
            }
            if (!writePrivate(trusted, cert.toPem())) {
                *error = QStringLiteral("Não foi possível guardar o certificado em %1.").arg(trusted);
                return false;
            }
        }
    } else if (!QFileInfo::exists(trusted)) {
        *error = QStringLiteral("Arquivo de autoridade certificadora não encontrado: %1.").arg(trusted);
        return false;
    }
    qvl::ServerTransport::setCurrent({true, trusted});
    return true;
}
