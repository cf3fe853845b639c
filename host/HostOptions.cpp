/*
 * Builds the host's options from the command line and the INI file, and reads the two small text
 * forms they refer to, the server address and the password file. parse() must run before
 * loadSettings(), because it sets the path of the INI file and the "given" flags that keep file
 * values from replacing typed ones. saveLogin() writes server and operator back to that same INI
 * file, where the next run finds them as defaults.
 */
#include "HostOptions.h"
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>

namespace {
const char *const DefaultServer = "127.0.0.1:8421";
}

QString HostOptions::defaultSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/qpx/qpx-host.ini");
}

bool HostOptions::parse(const QStringList &arguments, HostOptions *out, int *exitCode)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Sistema QPX - Patrimônio"));
    p.addHelpOption();
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("Servidor de aplicação (host:porta)."),
                                    QStringLiteral("host:porta"));
    const QCommandLineOption op(QStringLiteral("operator"), QStringLiteral("Código do operador."),
                                QStringLiteral("codigo"));
    const QCommandLineOption pw(QStringLiteral("password-file"),
                                QStringLiteral("Arquivo cuja primeira linha é a senha."), QStringLiteral("arquivo"));
    const QCommandLineOption settings(QStringLiteral("settings"), QStringLiteral("Arquivo de configuração (INI)."),
                                      QStringLiteral("arquivo"));
    const QCommandLineOption shot(QStringLiteral("screenshot"),
                                  QStringLiteral("Abre o cadastro de bem, grava a imagem da janela e sai."),
                                  QStringLiteral("arquivo"));
    const QCommandLineOption tls(QStringLiteral("tls"), QStringLiteral("O servidor usa TLS."));
    const QCommandLineOption ca(QStringLiteral("ca-file"),
                                QStringLiteral("Certificado da autoridade que assina o do servidor (PEM)."),
                                QStringLiteral("arquivo"));
    const QCommandLineOption plain(QStringLiteral("allow-plain-password"),
                                   QStringLiteral("Permite enviar a senha sem criptografia a outra máquina."));
    p.addOptions({server, op, pw, settings, shot, tls, ca, plain});
    // parse() reports errors and leaves the process running, unlike process(), so the caller
    // decides how to quit. A bad option gives exit code 2 and help gives 0; both return false
    // before anything in *out is filled.
    if (!p.parse(arguments)) {
        std::fprintf(stderr, "qpx-host: %s\n", p.errorText().toUtf8().constData());
        *exitCode = 2;
        return false;
    }
    if (p.isSet(QStringLiteral("help"))) {
        std::fputs(p.helpText().toUtf8().constData(), stdout);
        *exitCode = 0;
        return false;
    }
    out->settingsPath = p.isSet(settings) ? p.value(settings) : defaultSettingsPath();
    out->serverGiven = p.isSet(server);
    out->server = p.value(server);
    out->operatorGiven = p.isSet(op);
    out->operatorCode = p.value(op);
    out->passwordFile = p.value(pw);
    out->screenshot = p.value(shot);
    // Naming a CA file implies TLS, so --ca-file works without --tls. Either option also marks the
    // TLS settings as given.
    out->tlsGiven = p.isSet(tls) || p.isSet(ca);
    out->tls = out->tlsGiven;
    out->caFile = p.value(ca);
    out->allowPlainPassword = p.isSet(plain);
    return true;
}

void HostOptions::loadSettings()
{
    QSettings ini(settingsPath, QSettings::IniFormat);
    enterMovesFocus = ini.value(QStringLiteral("keyboard/enterMovesFocus"), true).toBool();
    if (!serverGiven)
        server = ini.value(QStringLiteral("server/address"), QString::fromLatin1(DefaultServer)).toString();
    if (!operatorGiven)
        operatorCode = ini.value(QStringLiteral("session/operator")).toString();
    // The TLS flag and the CA file are taken as a pair from one place. With --tls alone, caFile
    // stays empty and server/ca-file is not read, so the server's certificate gets pinned. In the
    // INI file too, a CA file alone switches TLS on.
    if (!tlsGiven) {
        tls = ini.value(QStringLiteral("server/tls"), false).toBool();
        caFile = ini.value(QStringLiteral("server/ca-file")).toString();
        tls = tls || !caFile.isEmpty();
    }
    // Either place can grant this permission; a false in the INI file does not cancel the
    // command-line option.
    allowPlainPassword = allowPlainPassword || ini.value(QStringLiteral("server/allow-plain-password"), false).toBool();
}

void HostOptions::saveLogin() const
{
    // QSettings does not report here that it could not write, so the directory is created first.
    // Other keys already in the file are kept.
    QDir().mkpath(QFileInfo(settingsPath).absolutePath());
    QSettings ini(settingsPath, QSettings::IniFormat);
    ini.setValue(QStringLiteral("server/address"), server);
    ini.setValue(QStringLiteral("session/operator"), operatorCode);
}

bool splitServer(const QString &address, QString *host, int *port)
{
    const QString a = address.trimmed();
    // The last colon separates the port, so an IPv6 address in brackets works: "[::1]:8421" gives
    // host "::1" and port 8421. Position 0 or no colon at all means there is no host or no port.
    const int colon = a.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    bool ok = false;
    *port = a.mid(colon + 1).toInt(&ok);
    *host = a.left(colon);
    if (host->startsWith(QLatin1Char('[')) && host->endsWith(QLatin1Char(']')))
        *host = host->mid(1, host->size() - 2);
    // *host and *port are already written when this fails, so callers must go by the result.
    // "pc:99999" and "pc:abc" are both refused here.
    return ok && *port > 0 && *port <= 65535 && !host->isEmpty();
}

bool readPasswordFile(const QString &path, QString *password, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Não foi possível ler o arquivo de senha %1.").arg(path);
        return false;
    }
    QByteArray line = f.readLine(4096);
    // Drops the line ending of either style, so "abc\r\n" gives "abc"; spaces are kept as part of
    // the password. A blank first line counts as empty even if more lines follow.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty()) {
        *error = QStringLiteral("O arquivo de senha %1 está vazio.").arg(path);
        return false;
    }
    *password = QString::fromUtf8(line);
    return true;
}
