// The real host against a server speaking TLS: it verifies the certificate with a CA file or
// a certificate pinned earlier, refuses one it does not know when it cannot ask, and never
// sends a password in the clear to another machine unless told to.
#include "HostRun.h"
#include "support/ServerProcess.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using qpx::test::ServerProcess;
using qpx::test::TempSqlite;

// Makes a self-signed certificate, which can therefore serve as its own CA file. The key has no
// passphrase, so a server can load it unattended. altNames must cover the address the host
// connects to, as that is what the host compares.
bool makeCertificate(const QString &cert, const QString &key, const QString &name,
                     const QString &altNames = "IP:127.0.0.1,DNS:localhost")
{
    QProcess p;
    p.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                                        "-days", "2", "-subj", "/CN=" + name, "-addext", "subjectAltName=" + altNames});
    // A false waitForFinished() covers both a time-out and an openssl that could not be started;
    // the exit code means something only after it.
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// Each test gets a server that speaks TLS with a fresh certificate. The certificate stays in the
// folder, so a test can hand it to the host as CA file or as pin.
class HostTls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        passwordFile = dir.filePath("demo-password");
        cert = dir.filePath("server.pem");
        ASSERT_TRUE(makeCertificate(cert, dir.filePath("server.key"), "qpx-servidor"));
        QString error;
        ASSERT_TRUE(ServerProcess::init(db.dsn(), passwordFile, &error)) << error.toStdString();
        ASSERT_TRUE(server.start(db.dsn(), &error, 2, {"--tls-cert", cert, "--tls-key", dir.filePath("server.key")}))
            << error.toStdString();
    }
    QStringList args(const QStringList &extra) const
    {
        // The server address must stay at index 1: the tests below overwrite that element to aim
        // the host elsewhere.
        return QStringList{"--server",        QString("127.0.0.1:%1").arg(server.port()),
                           "--operator",      "000000000099",
                           "--password-file", passwordFile,
                           "--screenshot",    dir.filePath("shot.png")} +
               extra;
    }
    // Follows from runHost(), which points XDG_CONFIG_HOME at the config folder in dir. The name
    // joins address and port, so port 40000 ends in _40000.pem.
    QString pinFile() const { return dir.filePath(QString("config/qpx/servers/127.0.0.1_%1.pem").arg(server.port())); }

    QTemporaryDir dir;
    TempSqlite db;
    ServerProcess server;
    QString passwordFile, cert;
};

TEST_F(HostTls, VerifiesTheServerWithACaFile)
{
    QString err;
    EXPECT_EQ(runHost(dir, args({"--tls", "--ca-file", cert}), &err), 0) << err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("shot.png")));
}

TEST_F(HostTls, AnUnknownCertificateIsRefusedUnlessPinnedBefore)
{
    QString err;
    // The run is offscreen with nobody to ask, so an unknown certificate has to end in a refusal.
    EXPECT_EQ(runHost(dir, args({"--tls"}), &err), 2);
    EXPECT_TRUE(err.contains("não foi aceito")) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pinFile())) << "nothing pinned without the operator's yes";

    // As the operator's yes leaves it: the server's certificate in the pin file.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(pinFile()).absolutePath()));
    // QFile::copy() neither creates folders nor overwrites: it needs the mkpath() above and a pin
    // file that does not exist yet.
    ASSERT_TRUE(QFile::copy(cert, pinFile()));
    EXPECT_EQ(runHost(dir, args({"--tls"}), &err), 0) << err.toStdString();

    // Another certificate under the same address is not the pinned one.
    QFile::remove(dir.filePath("shot.png"));
    // The picture had to go as well, because the accepted run left one and the last check expects
    // none.
    QFile::remove(pinFile());
    // Written straight to the pin path, while the server goes on showing its first certificate;
    // the two no longer match.
    ASSERT_TRUE(makeCertificate(pinFile(), dir.filePath("other.key"), "outro"));
    EXPECT_EQ(runHost(dir, args({"--tls"}), &err), 2) << err.toStdString();
    EXPECT_TRUE(err.contains("não é confiável") && err.contains("pode ter sido trocado")) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("shot.png")));
}

TEST_F(HostTls, ARefusedSecureConnectionSaysWhyNotThatTheServerIsDown)
{
    // A server whose certificate names another machine, and one speaking plain HTTP.
    const QString otherName = dir.filePath("other-name.pem");
    // The only name in it is a DNS one, so it cannot match the loopback address the host connects
    // to.
    ASSERT_TRUE(makeCertificate(otherName, dir.filePath("other-name.key"), "servidor", "DNS:servidor.invalid"));
    ServerProcess misnamed, plain;
    QString error;
    ASSERT_TRUE(
        misnamed.start(db.dsn(), &error, 1, {"--tls-cert", otherName, "--tls-key", dir.filePath("other-name.key")}))
        << error.toStdString();
    // Started without certificate arguments, so it answers in plain HTTP.
    ASSERT_TRUE(plain.start(db.dsn(), &error, 1)) << error.toStdString();
    const QString stranger = dir.filePath("stranger.pem");
    // A sound certificate that did not sign the server's: as CA file it loads, but the chain does
    // not lead to it.
    ASSERT_TRUE(makeCertificate(stranger, dir.filePath("stranger.key"), "outro"));

    // Each case has one thing wrong. The misnamed server, for one, is checked against its own
    // certificate as CA, so only the name can fail.
    const struct {
        const char *what;
        int port;
        QString caFile;
        const char *said;
    } cases[] = {
        {"another CA", server.port(), stranger, "não foi emitido pela autoridade certificadora configurada"},
        {"another name", misnamed.port(), otherName, "foi emitido para outro nome, não para 127.0.0.1"},
        {"no TLS on the server", plain.port(), cert, "conexão segura (TLS)"},
    };
    for (const auto &c : cases) {
        QStringList a = args({"--tls", "--ca-file", c.caFile});
        a[1] = QString("127.0.0.1:%1").arg(c.port);
        QString err;
        EXPECT_EQ(runHost(dir, a, &err), 2) << c.what;
        EXPECT_TRUE(err.contains(c.said)) << c.what << ": " << err.toStdString();
        EXPECT_TRUE(err.contains("Chame o administrador")) << c.what;
        // The general text for an unreachable server would send the operator looking for the wrong
        // fault.
        EXPECT_FALSE(err.contains("Não foi possível conectar")) << c.what << ": " << err.toStdString();
    }
}

TEST_F(HostTls, NoPasswordInTheClearToAnotherMachine)
{
    QString err;
    QStringList a = args({});
    // The address belongs to a block reserved for documentation. The list has no --tls, which the
    // smoke test shows is accepted for this machine.
    a[1] = "192.0.2.10:8421"; // not this machine (and not reachable: nothing may be sent)
    EXPECT_EQ(runHost(dir, a, &err), 2);
    // Exit code 2 also stands for a refused certificate or login; the message shows that the
    // missing encryption stopped this run.
    EXPECT_TRUE(err.contains("sem criptografia")) << err.toStdString();
}

} // namespace
