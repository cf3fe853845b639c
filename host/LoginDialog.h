#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class LoginDialog;
}

// Asks for server, operator and password and logs in at the server; stays open, showing the
// server's answer, until a login succeeds or the user gives up.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(QWidget *parent = nullptr);
    ~LoginDialog() override;

    void setServer(const QString &s);
    void setOperator(const QString &op);
    void setError(const QString &text);
    // For a new login within the same session: server and operator as given, only the password asked.
    void keepIdentity();

    // After accept(): what the login used and the session token.
    QString server() const;
    QString host() const { return m_host; }
    int port() const { return m_port; }
    QString operatorCode() const;
    QString token() const { return m_token; }

    // One login attempt; false with *error (Portuguese) when a field is empty, the server
    // refused (its own message) or it is unreachable.
    static bool login(const QString &server, const QString &op, const QString &password, QString *host, int *port,
                      QString *token, QString *error);

private:
    void tryLogin();
    std::unique_ptr<Ui::LoginDialog> ui;
    QString m_host, m_token;
    int m_port = 0;
};
