// qpx-host: logs the operator in, shows the MDI window and opens the module's screens.
#include "HeadlessInteraction.h"
#include "HeapTrim.h"
#include "HostOptions.h"
#include "HostTransport.h"
#include "LoginDialog.h"
#include "MainWindow.h"
#include "ModuleLoader.h"
#include "SessionRenewal.h"
#include "qvl/core/Interaction.h"
#include "qvl/core/Quorvel.h"
#include "qvl/data/RowStore.h"
#include "qvl/net/NetConnection.h"
#include "qvl/screens/Application.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

namespace {

// installSessionRenewal gets the address of token and overwrites it after a renewed login, so the
// final logout uses the latest one. The object must outlive that hook.
struct Session {
    QString host, token;
    int port = 0;
    QString operatorCode;
};

// Logs in with what the command line and the settings give; asks with the login dialog when
// something is missing or refused (never in headless mode).
bool logIn(HostOptions &o, bool headless, Session *s)
{
    QString error;
    QString password;
    bool havePassword = false;
    if (!o.passwordFile.isEmpty())
        havePassword = readPasswordFile(o.passwordFile, &password, &error);
    // A password without an operator code is not tried; the dialog asks instead, or a headless run
    // fails.
    if (havePassword && !o.operatorCode.isEmpty()) {
        if (LoginDialog::login(o.server, o.operatorCode, password, &s->host, &s->port, &s->token, &error)) {
            // Stored in one form whatever was typed: " ab1 " becomes "AB1".
            s->operatorCode = o.operatorCode.trimmed().toUpper();
            return true;
        }
    }
    password.fill(QChar(0));
    if (headless) {
        // error is empty when nothing failed but something was missing, such as the operator code;
        // the hint then names the two options needed.
        std::fprintf(
            stderr, "qpx-host: %s\n",
            (error.isEmpty() ? QStringLiteral("informe --operator e --password-file") : error).toUtf8().constData());
        return false;
    }
    LoginDialog dialog;
    dialog.setServer(o.server);
    dialog.setOperator(o.operatorCode);
    dialog.setError(error);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    s->host = dialog.host();
    s->port = dialog.port();
    s->token = dialog.token();
    s->operatorCode = dialog.operatorCode();
    // Copied into the options first because saveLogin() is their method. A login made from the
    // password file returns earlier and is not saved.
    o.server = dialog.server();
    o.operatorCode = s->operatorCode;
    o.saveLogin();
    return true;
}

// The edit masks of coded fields (PARAMPICT) come from the server's query catalogue, as every
// lookup does: the workstation has no database connection.
void readPicturesFromServer()
{
    // Each lookup opens its own connection object and reads the address from Quorvel at that
    // moment, so the session values must be set before a picture is asked for.
    qvl::Quorvel::SetPictureSource([](int kind) {
        qvl::TNetConnection net;
        net.Host = qvl::Quorvel::WebURL();
        net.Port = qvl::Quorvel::WebPort();
        const QVariant answer =
            net.callList(qpx::wire::method::OpenQuery,
                         {qvl::RpcArg::Str(QStringLiteral("qvl/qryParamPict")),
                          qvl::RpcArg::Var(QVariantMap{{QStringLiteral("P_IDTPPICT"), double(kind)}})});
        const qvl::DataPacket packet = answer.value<qvl::DataPacket>();
        // The picture is the first column of the first row; an answer without rows gives an empty
        // string.
        return packet.rows && packet.rows->rowCount() > 0 ? packet.rows->value(0, 0).toString() : QString();
    });
}

// Smoke-test mode: the asset screen must be open; then the window goes to a PNG file.
int saveScreenshot(MainWindow &w, const QString &path)
{
    // The result of openCadastroBem() is not looked at in main; a screen that failed to open shows
    // up here, as no visible child window, and becomes exit code 4.
    bool open = false;
    for (const QMdiSubWindow *sub : w.mdiArea()->subWindowList())
        open = open || sub->isVisible();
    if (!open) {
        std::fprintf(stderr, "qpx-host: o cadastro de bem não abriu\n");
        return 4;
    }
    // QPixmap::save does not create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!w.grab().save(path, "PNG")) {
        std::fprintf(stderr, "qpx-host: não foi possível gravar %s\n", path.toUtf8().constData());
        return 3;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qpx-host"));
    QApplication::setOrganizationName(QStringLiteral("qpx"));
    if (!qvl::InstallQtTranslations())
        std::fprintf(stderr,
                     "qpx-host: traduções do Qt (qtbase_pt_BR) não encontradas; instale qt6-translations-l10n\n");

    HostOptions options;
    int exitCode = 0;
    if (!HostOptions::parse(app.arguments(), &options, &exitCode))
        return exitCode;
    // Must follow parse(): it fills only what the command line left open.
    options.loadSettings();

    const bool headless = !options.screenshot.isEmpty();
    // Set before logIn(), the first step that contacts the server.
    HostTransport &transport = HostTransport::settings();
    transport.tls = options.tls;
    transport.caFile = options.caFile;
    transport.allowPlainPassword = options.allowPlainPassword;
    transport.mayAsk = !headless;
    HeadlessInteraction headlessUi;
    if (headless)
        qvl::SetInteraction(&headlessUi);

    Session session;
    if (!logIn(options, headless, &session))
        return 2;
    qvl::Quorvel::SetWebURL(session.host);
    qvl::Quorvel::SetWebPort(session.port);
    qvl::Quorvel::SetOperador(session.operatorCode);
    qvl::Quorvel::SetToken(session.token);
    installSessionRenewal(&session.token, QStringLiteral("%1:%2").arg(session.host).arg(session.port),
                          session.operatorCode, headless);
    readPicturesFromServer();

    // Declared before the timer, whose callback refers to it, so it is destroyed after the timer.
    // The first tick, after 3 seconds, only records the baseline.
    HeapTrim heapTrim;
    QTimer heapTrimTimer;
    QObject::connect(&heapTrimTimer, &QTimer::timeout, [&heapTrim] { heapTrim.check(); });
    heapTrimTimer.start(3000);

    qvl::TApplication application;
    qvl::TfrmPadraoGrid::SetEnterMovesFocus(options.enterMovesFocus);
    // Outside the block because the window keeps a reference to it. Nothing is loaded until a
    // screen is opened.
    ModuleLoader module(ModuleLoader::defaultPath());
    {
        MainWindow window(module);
        application.SetMainWindow(&window);
        application.SetMdiArea(window.mdiArea());
        window.setSessionText(
            QStringLiteral("Operador %1 - servidor %2:%3").arg(session.operatorCode, session.host).arg(session.port));
        if (headless) {
            window.resize(1280, 900);
            window.show();
            window.openCadastroBem();
            // Grabbed once the layouts have settled.
            QTimer::singleShot(500, &window, [&] {
                exitCode = saveScreenshot(window, options.screenshot);
                window.close();
            });
        } else {
            window.showMaximized();
        }
        // In a headless run the timer's callback runs inside this loop, and closing the window
        // ends it; exitCode then keeps saveScreenshot()'s result instead of rc.
        const int rc = app.exec();
        if (!headless)
            exitCode = rc;
        // The forms run the module's code, so they go before the library is unloaded, and while
        // the window and its MDI area still exist.
        application.DestroyForms();
        module.unload();
    }
    // Removed before Logout, so that a session already ended at the server does not bring up the
    // login dialog on the way out.
    qvl::TNetConnection::SetSessionRenewal({});
    qvl::TNetConnection::Logout(session.host, session.port, session.token);
    qvl::Quorvel::SetPictureSource({});
    qvl::Quorvel::ClearSession();
    // headlessUi is local to main, so the framework must not keep its address.
    if (headless)
        qvl::SetInteraction(nullptr);
    return exitCode;
}
