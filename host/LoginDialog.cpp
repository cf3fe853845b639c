/*
 * Collects server, operator and password and turns them into a session token. The OK button runs
 * tryLogin(), which passes the fields to the static login() and closes the dialog only on success.
 * login() needs no dialog, so other callers get the same checks.
 */
#include "LoginDialog.h"
#include "HostOptions.h"
#include "HostTransport.h"
#include "qvl/net/NetConnection.h"
#include "ui_LoginDialog.h"
#include <QGuiApplication>
#include <QPushButton>

LoginDialog::LoginDialog(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::LoginDialog>())
{
    ui->setupUi(this);
    ui->btnBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Entrar"));
    ui->btnBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    // Goes to tryLogin() and not straight to accept(), so a failed attempt leaves the dialog open.
    connect(ui->btnBox, &QDialogButtonBox::accepted, this, &LoginDialog::tryLogin);
    connect(ui->btnBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ui->lblErro->hide();
}

// Defined here because unique_ptr needs the complete Ui::LoginDialog to delete it, and the header
// only declares that type.
LoginDialog::~LoginDialog() = default;

void LoginDialog::setServer(const QString &s)
{
    ui->edtServidor->setText(s);
}

void LoginDialog::setOperator(const QString &op)
{
    ui->edtOperador->setText(op);
    if (!op.isEmpty())
        ui->edtSenha->setFocus();
}

void LoginDialog::setError(const QString &text)
{
    ui->lblErro->setText(text);
    ui->lblErro->setVisible(!text.isEmpty());
}

void LoginDialog::keepIdentity()
{
    ui->edtServidor->setReadOnly(true);
    ui->edtOperador->setReadOnly(true);
    ui->edtSenha->setFocus();
}

QString LoginDialog::server() const
{
    return ui->edtServidor->text().trimmed();
}
QString LoginDialog::operatorCode() const
{
    return ui->edtOperador->text().trimmed().toUpper();
}

bool LoginDialog::login(const QString &server, const QString &op, const QString &password, QString *host, int *port,
                        QString *token, QString *error)
{
    if (!splitServer(server, host, port)) {
        *error = QStringLiteral("Informe o servidor como host:porta (por exemplo 127.0.0.1:8421).");
        return false;
    }
    if (op.trimmed().isEmpty()) {
        *error = QStringLiteral("Informe o operador.");
        return false;
    }
    if (password.isEmpty()) {
        *error = QStringLiteral("Informe a senha.");
        return false;
    }
    // Must come before Login(): it settles the transport, and a refusal here means the password is
    // not sent.
    if (!HostTransport::settings().prepare(*host, *port, error))
        return false;
    *token = qvl::TNetConnection::Login(*host, *port, op.trimmed().toUpper(), password, error);
    // An empty token is the sign of failure; Login() is given error for the reason.
    return !token->isEmpty();
}

void LoginDialog::tryLogin()
{
    QString error;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = login(server(), operatorCode(), ui->edtSenha->text(), &m_host, &m_port, &m_token, &error);
    QGuiApplication::restoreOverrideCursor();
    // The password is cleared after success as well as failure, so it does not stay in the field.
    ui->edtSenha->clear();
    if (!ok) {
        setError(error);
        ui->edtSenha->setFocus();
        return;
    }
    accept();
}
