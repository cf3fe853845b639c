/*
 * Implements the closing, button and activation behaviour of modal screens. Confirma and Cancela
 * go through done(), while the window's close box arrives at closeEvent; both run FrameworkClose
 * and then FormClose before QDialog::done hides the dialog. The m_closed flag carries the outcome
 * of the latest attempt back to Confirma and Cancela.
 */
#include "qvl/screens/TfrmModalPadrao.h"
#include "qvl/services/Messages.h"
#include "qvl/ui/TLabel.h"
#include "qvl/ui/TSpeedButton.h"
#include "screens/ScreenClose.h"
#include <QAction>
#include <QBoxLayout>
#include <QCloseEvent>

namespace qvl {

TfrmModalPadrao::TfrmModalPadrao(QWidget *parent) : QDialog(parent)
{
    msgPadrao = new TMessages(this);
    msgPadrao->setObjectName(QStringLiteral("msgPadrao"));
}

void TfrmModalPadrao::bindStandardParts(TSpeedButton *confirm, TSpeedButton *cancel, TLabel *code,
                                        QBoxLayout *contentLayout)
{
    m_contentLayout = contentLayout;
    BindCodeLabel(code);
    confirm->OnClick = [this] { sbtConfirmaClick(); };
    cancel->OnClick = [this] { sbtCancelClick(); };

    auto *confirmKey = new QAction(this);
    confirmKey->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    connect(confirmKey, &QAction::triggered, confirm, [confirm] { confirm->Click(); });
    addAction(confirmKey);
    // Without a hint of its own the button's caption is used, so a caption "OK" gives "OK
    // (Ctrl+Enter)".
    const QString hint = confirm->toolTip().isEmpty() ? confirm->text() : confirm->toolTip();
    confirm->setToolTip(hint + QStringLiteral(" (Ctrl+Enter)"));
    if (cancel->toolTip().isEmpty() || !cancel->toolTip().contains(QLatin1String("Esc")))
        cancel->setToolTip((cancel->toolTip().isEmpty() ? cancel->text() : cancel->toolTip()) +
                           QStringLiteral(" (Esc)"));
}

void TfrmModalPadrao::SetContent(QWidget *content)
{
    m_contentLayout->addWidget(content);
}

void TfrmModalPadrao::sbtCancelClick()
{
    Cancela();
}

QString TfrmModalPadrao::CodTela() const
{
    return m_codeLabel ? m_codeLabel->text() : QString();
}

void TfrmModalPadrao::SetCodTela(const QString &code)
{
    if (m_codeLabel)
        m_codeLabel->setText(code);
}

bool TfrmModalPadrao::Confirma()
{
    done(QDialog::Accepted);
    return m_closed;
}

bool TfrmModalPadrao::Cancela()
{
    done(QDialog::Rejected);
    return m_closed;
}

void TfrmModalPadrao::done(int r)
{
    // Reset before the steps run, so that a refused close after an earlier successful one still
    // makes Confirma or Cancela return false.
    m_closed = false;
    if (!runClosingStep([this] {
            FrameworkClose();
            FormClose();
        }))
        return;
    m_closed = true;
    QDialog::done(r);
}

void TfrmModalPadrao::closeEvent(QCloseEvent *e)
{
    // The close box: the same closing as Esc, refused when FormClose aborts.
    if (!isVisible()) {
        // A dialog that is already hidden accepts the event without running the closing steps.
        e->accept();
        return;
    }
    m_closed = false;
    if (!closeEventStep(e, [this] {
            FrameworkClose();
            FormClose();
        }))
        return;
    m_closed = true;
    setResult(QDialog::Rejected);
    // The base version is called directly because this class's done() would run the closing steps
    // again.
    QDialog::done(QDialog::Rejected);
    e->accept();
}

void TfrmModalPadrao::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    DoActivate();
}

} // namespace qvl
