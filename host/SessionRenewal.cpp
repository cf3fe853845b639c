#include "SessionRenewal.h"
#include "LoginDialog.h"
#include "qvl/core/Quorvel.h"
#include "qvl/net/NetConnection.h"
#include <QApplication>
#include <QGuiApplication>

void installSessionRenewal(QString *sessionToken, const QString &server, const QString &operatorCode, bool headless)
{
    qvl::TNetConnection::SetSessionRenewal([=](const qvl::ServerError &) -> QString {
        // A call made while the dialog is open (a timer's) fails rather than asking twice.
        static bool asking = false;
        if (headless || asking)
            return {};
        asking = true;
        LoginDialog dialog(QApplication::activeWindow());
        dialog.setServer(server);
        dialog.setOperator(operatorCode);
        dialog.keepIdentity();
        dialog.setError(QStringLiteral("Sua sessão terminou. Entre novamente para continuar: o que foi digitado "
                                       "na tela foi mantido."));
        // The call runs under the busy cursor; the dialog wants the ordinary one.
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
        const bool ok = dialog.exec() == QDialog::Accepted;
        QGuiApplication::restoreOverrideCursor();
        asking = false;
        if (!ok)
            return {};
        *sessionToken = dialog.token();
        qvl::Quorvel::SetToken(dialog.token());
        return dialog.token();
    });
}
