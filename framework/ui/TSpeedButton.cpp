#include "qvl/ui/TSpeedButton.h"
#include "qvl/ui/TBtnPesquisa.h"
#include "qvl/data/DataSource.h"
#include "qvl/core/Interaction.h"
#include "qvl/core/Abort.h"
#include "qvl/core/ErrorReport.h"
#include <QFile>
#include <QIcon>

namespace qvl {

TSpeedButton::TSpeedButton(QWidget *parent) : QToolButton(parent), TControl(this)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(this, &QToolButton::clicked, this, [this] { doClick(); });
}

void TSpeedButton::setGlyph(const QString &path)
{
    m_glyph = path;
    setIcon(path.isEmpty() ? QIcon() : QIcon(path));
    setToolButtonStyle(text().isEmpty() || path.isEmpty() ? (path.isEmpty() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly)
                                                          : Qt::ToolButtonTextBesideIcon);
}

void TSpeedButton::Click()
{
    if (isEnabled())
        doClick();
}

void TSpeedButton::doClick()
{
    RunEvent([this] {
        updateFocusedControl();
        if (OnClick)
            OnClick();
    });
}

TBtnPesquisa::TBtnPesquisa(QWidget *parent) : TSpeedButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    if (text().isEmpty())
        setText(QStringLiteral("..."));
}

void TBtnPesquisa::SetAssociate(QWidget *w)
{
    m_associate = w;
    m_associateName = w ? w->objectName() : QString();
}

QWidget *TBtnPesquisa::Associate() const
{
    if (m_associate)
        return m_associate;
    if (m_associateName.isEmpty())
        return nullptr;
    return window()->findChild<QWidget *>(m_associateName);
}

TDataSet *TBtnPesquisa::listDataSet() const
{
    return m_source ? m_source->DataSet() : nullptr;
}

void TBtnPesquisa::doClick()
{
    RunEvent([this] {
        updateFocusedControl();
        if (OnClick) {
            OnClick();
            return;
        }
        if (OnBeforePesq)
            OnBeforePesq();
        TDataSet *list = listDataSet();
        if (!list)
            return;
        if (list->IsEmpty() && !m_emptyError.isEmpty())
            Consiste::MensErro(m_emptyError, true);
        if (!Interaction().lookup(window(), *list, m_title))
            return;
        if (OnAfterPesq)
            OnAfterPesq();
    });
}

} // namespace qvl
