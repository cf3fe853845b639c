#pragma once
#include "qvl/screens/FormBase.h"
#include <QDialog>

namespace qvl {

class TLabel;
class TMessages;

// Behaviour shared by the modal base screens (their layouts are in their own .ui files).
// Every way of closing (the screen's buttons, Esc, the close box, done()) runs the closing
// steps: the base's first, then the screen's FormClose; an abort in FormClose keeps the
// screen open. The screen is hidden, not destroyed: whoever showed it decides that.
// FormActivate runs each time the screen is shown.
class QVL_EXPORT TfrmModalPadrao : public QDialog, public TFormBase {
    Q_OBJECT
public:
    explicit TfrmModalPadrao(QWidget *parent = nullptr);

    QString CodTela() const override;
    void SetCodTela(const QString &code);
    // True when the last closing was a confirmation (Confirma), false for any other close.
    bool Confirmado() const { return result() == QDialog::Accepted; }
    // Closes confirmed / unconfirmed; false when FormClose refused.
    bool Confirma();
    bool Cancela();

    void done(int r) override;

    TMessages *msgPadrao = nullptr;

protected:
    // Set by the subclass after its setupUi.
    void BindCodeLabel(TLabel *label) { m_codeLabel = label; }
    virtual void FrameworkClose() {}
    virtual void FormClose() {}
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    TLabel *m_codeLabel = nullptr;
    bool m_closed = false;
};

} // namespace qvl
