#include "qvl/ui/TSpeedButton.h"
#include "qvl/core/Abort.h"
#include "qvl/core/ErrorReport.h"
#include "qvl/core/Interaction.h"
#include "qvl/data/DataSource.h"
#include "qvl/ui/TBtnPesquisa.h"
#include <QFile>
#include <QIcon>
#include <QKeyEvent>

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
    // The caption counts as it is at this call. With a path, a captioned button shows text beside
    // the icon and an uncaptioned one the icon alone; without a path it is text only.
    setToolButtonStyle(text().isEmpty() || path.isEmpty()
                           ? (path.isEmpty() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly)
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
    setToolTip(QStringLiteral("Pesquisar"));
}

bool clickLookupFor(QWidget *control, QKeyEvent *e)
{
    if (e->key() != TBtnPesquisa::LookupKey || e->modifiers() != Qt::NoModifier)
        return false;
    TBtnPesquisa *b = TBtnPesquisa::ServingEdit(control);
    if (!b)
        return false;
    e->accept();
    // Click() does nothing on a disabled button, yet the key stays accepted and true is returned,
    // so the caller stops handling it.
    b->Click();
    return true;
}

TBtnPesquisa *TBtnPesquisa::ServingEdit(const QWidget *edit)
{
    if (!edit)
        return nullptr;
    for (TBtnPesquisa *b : edit->window()->findChildren<TBtnPesquisa *>())
        if (b->Associate() == edit)
            return b;
    return nullptr;
}

void TBtnPesquisa::SetAssociate(QWidget *w)
{
    m_associate = w;
    m_associateName = w ? w->objectName() : QString();
    showLookupKey();
    servesFocusOf(w);
}

// A click on a control that takes no focus gives it to the nearest ancestor that does: the
// screen's frame, which hands it back. The edit this button serves would be left and entered
// again, and an exit refusing an empty edit would fight the frame for the focus until the stack
// ran out. With the edit as its focus proxy, Qt sees the click land on the control that has
// the focus and moves nothing; the button still takes no focus of its own.
void TBtnPesquisa::servesFocusOf(QWidget *edit)
{
    setFocusProxy(edit && edit != this && edit->window() == window() ? edit : nullptr);
}

void TBtnPesquisa::showEvent(QShowEvent *e)
{
    if (!focusProxy())
        servesFocusOf(Associate());
    TSpeedButton::showEvent(e);
}

void TBtnPesquisa::showLookupKey()
{
    if (!m_associateName.isEmpty() && !toolTip().contains(QLatin1String("(F2)")))
        setToolTip(toolTip() + QStringLiteral(" (F2)"));
}

QWidget *TBtnPesquisa::Associate() const
{
    // The pointer wins. A name alone is searched for again at each call, so it also finds a widget
    // created later.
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
        // An OnClick handler replaces the whole standard lookup, including OnBeforePesq and
        // OnAfterPesq.
        if (OnClick) {
            OnClick();
            return;
        }
        if (OnBeforePesq)
            OnBeforePesq();
        // Fetched after OnBeforePesq, so that handler can still change the source or its rows.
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
