#pragma once
#include "qvl/screens/FormBase.h"
#include <QDialog>

class QBoxLayout;

namespace qvl {

class TLabel;
class TMessages;
class TPanel;
class TSpeedButton;

// Behaviour shared by the modal base screens (their layouts are in their own .ui files).
// Every way of closing (the screen's buttons, Esc, the close box, done()) runs the closing
// steps: the base's first, then the screen's FormClose; an abort in FormClose keeps the
// screen open. The screen is hidden, not destroyed: whoever showed it decides that.
// FormActivate runs each time the screen is shown.
// Each modal base screen's .ui has a tool bar panMenu (sbtConfirma, sbtCancel, lblCodTela)
// and a content area panConteudo (layout layConteudo); the subclass takes its generated Ui::
// class as a public base (so those parts are its members) and hands them over with
// BindStandardParts after its setupUi. The tool bar's
// buttons take no focus, so the keyboard confirms with Ctrl+Enter (shown in the button's hint)
// and cancels with Esc.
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

    // The confirm button: the screen overrides it (a filter closes with Confirma() there).
    virtual void sbtConfirmaClick() {}
    // The cancel button: closes unconfirmed.
    virtual void sbtCancelClick();

    TMessages *msgPadrao = nullptr;

protected:
    // Set by the subclass after its setupUi.
    void BindCodeLabel(TLabel *label) { m_codeLabel = label; }
    template <class Form> void BindStandardParts(Form &ui)
    {
        bindStandardParts(ui.sbtConfirma, ui.sbtCancel, ui.lblCodTela, ui.layConteudo);
    }
    // Puts the screen's parts (built from its .ui) below the tool bar; the screen keeps them.
    void SetContent(QWidget *content);
    virtual void FrameworkClose() {}
    virtual void FormClose() {}
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void bindStandardParts(TSpeedButton *confirm, TSpeedButton *cancel, TLabel *code, QBoxLayout *contentLayout);
    TLabel *m_codeLabel = nullptr;
    QBoxLayout *m_contentLayout = nullptr;
    bool m_closed = false;
};

} // namespace qvl
