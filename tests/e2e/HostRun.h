#pragma once
// Running the real qpx-host from a test.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace {

// Runs qpx-host with the given arguments on the offscreen platform, its settings and
// configuration kept in dir. Returns its exit code (-1 when it hung) and its stderr.
inline int runHost(const QTemporaryDir &dir, const QStringList &args, QString *err,
                   const QString &exe = QStringLiteral(QPX_HOST_EXE))
{
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    host.setProcessEnvironment(env);
    host.start(exe, args + QStringList{QStringLiteral("--settings"), dir.filePath(QStringLiteral("host.ini"))});
    const bool finished = host.waitForFinished(90000);
    if (!finished)
        host.kill(), host.waitForFinished();
    *err = QString::fromUtf8(host.readAllStandardError());
    return finished && host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
}

} // namespace
