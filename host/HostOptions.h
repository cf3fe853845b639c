#pragma once
#include <QString>
#include <QStringList>

// What the host runs with: the command line over the settings file.
struct HostOptions {
    QString settingsPath; // INI file (default: <XDG config>/qpx/qpx-host.ini)
    QString server;       // "host:port" of the application server
    QString operatorCode;
    QString passwordFile; // first line is the password; never echoed or logged
    QString screenshot;   // smoke-test mode: open the asset screen, save the window, quit
    bool tls = false;     // the server speaks TLS (--tls, server/tls)
    QString caFile;       // CA certificate to verify it by (--ca-file, server/ca-file); empty: pin on first use
    bool allowPlainPassword = false; // plain HTTP to another machine (--allow-plain-password)
    bool serverGiven = false, operatorGiven = false, tlsGiven = false;
    bool enterMovesFocus = true; // keyboard/enterMovesFocus: Enter goes to the next field

    // Parses argv; on --help / a bad option prints to stdout/stderr and sets *exitCode.
    static bool parse(const QStringList &arguments, HostOptions *out, int *exitCode);
    static QString defaultSettingsPath();
    // Fills what the command line left open from the settings file.
    void loadSettings();
    // Remembers the server and operator the user logged in with (never the password).
    void saveLogin() const;
};

// "host:port" → parts; false when malformed or the port is out of range.
bool splitServer(const QString &address, QString *host, int *port);
// The first line of a password file; false with *error when it cannot be read or is empty.
bool readPasswordFile(const QString &path, QString *password, QString *error);
