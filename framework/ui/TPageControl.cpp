/*
 * Implements tab pages and the control that holds them. A page finds its control by walking up its
 * parents and passes caption, visibility and enabled state on to its tab. Clicks and keys are
 * caught before Qt acts on them and sent to SetActivePageIndex, which asks OnChanging first; the
 * switch then raises OnChange through currentChanged. A direct setCurrentIndex skips the question
 * but still raises OnChange.
 */
#include "qvl/ui/TPageControl.h"
#include "qvl/core/Abort.h"
#include "qvl/ui/TTabSheet.h"
#include "ui/FocusScope.h"
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <QWheelEvent>

namespace qvl {

// ---- TTabSheet ----

TTabSheet::TTabSheet(QWidget *parent) : QWidget(parent), TControl(this) {}

// The search ends at the nearest page control. A widget nested deeper inside one of its pages is
// not a page itself and gets nullptr.
TPageControl *TTabSheet::PageControl() const
{
    // Pages sit in the tab widget's stack.
    for (QWidget *p = parentWidget(); p; p = p->parentWidget())
        if (auto *pc = qobject_cast<TPageControl *>(p))
            return pc->indexOf(const_cast<TTabSheet *>(this)) >= 0 ? pc : nullptr;
    return nullptr;
}

int TTabSheet::PageIndex() const
{
    TPageControl *pc = PageControl();
    return pc ? pc->indexOf(const_cast<TTabSheet *>(this)) : -1;
}

QString TTabSheet::Caption() const
{
    const int i = PageIndex();
    // Once the page has a tab, the tab's text counts; m_caption serves until then.
    return i >= 0 ? PageControl()->tabText(i) : m_caption;
}

void TTabSheet::setCaption(const QString &s)
{
    m_caption = s;
    if (const int i = PageIndex(); i >= 0)
        PageControl()->setTabText(i, s);
}

void TTabSheet::setTabVisible(bool on)
{
    // Stored first because syncTab reads it back, and tabInserted applies it if the page is added
    // later.
    m_tabVisible = on;
    if (TPageControl *pc = PageControl())
        pc->syncTab(this);
}

bool TTabSheet::Enabled() const
{
    // Only a disable set on the page itself counts. isEnabled() would also be false when a parent
    // is disabled, and would grey the tab for that.
    return !testAttribute(Qt::WA_ForceDisabled);
}

void TTabSheet::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        if (TPageControl *pc = PageControl())
            pc->syncTab(this);
}

// ---- TPageControl ----

TPageControl::TPageControl(QWidget *parent) : QTabWidget(parent), TControl(this)
{
    tabBar()->installEventFilter(this);
    connect(this, &QTabWidget::currentChanged, this, [this] { fire(OnChange); });
    new FocusScope(
        this, [this] { fire(OnEnter); }, [this] { fire(OnExit); });
}

TTabSheet *TPageControl::ActivePage() const
{
    return qobject_cast<TTabSheet *>(currentWidget());
}

TTabSheet *TPageControl::Pages(int index) const
{
    return qobject_cast<TTabSheet *>(widget(index));
}

bool TPageControl::askChanging()
{
    // A switch made from inside OnChanging passes without asking again, which prevents endless
    // recursion.
    if (!OnChanging || m_inChange)
        return true;
    // Starts as true, so a handler that leaves it alone permits the switch.
    bool allow = true;
    m_inChange = true;
    const bool ran = RunEvent([&] { OnChanging(allow); });
    m_inChange = false;
    return ran && allow;
}

bool TPageControl::SetActivePage(TTabSheet *page)
{
    const int i = page ? indexOf(page) : -1;
    return i >= 0 && SetActivePageIndex(i);
}

bool TPageControl::SetActivePageIndex(int index)
{
    if (index < 0 || index >= count())
        return false;
    if (index == currentIndex())
        return true;
    if (!askChanging())
        return false;
    setCurrentIndex(index);
    // An OnChange handler may have moved on to another page during the call, so the result is
    // checked.
    return currentIndex() == index;
}

void TPageControl::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    if (auto *page = Pages(index)) {
        // A text given on insertion wins over the caption set earlier.
        if (!page->m_caption.isEmpty() && tabText(index).isEmpty())
            setTabText(index, page->m_caption);
        syncTab(page);
    }
}

void TPageControl::syncTab(TTabSheet *page)
{
    const int i = indexOf(page);
    if (i < 0)
        return;
    const int current = currentIndex();
    // Qt would move away from a current tab that gets disabled or hidden; the screen decides
    // which page is shown, so the current one stays.
    {
        // With the bar's signals blocked, the tab widget does not follow a temporary change of
        // current tab.
        QSignalBlocker block(tabBar());
        // Set on the bar, since QTabWidget::setTabEnabled would also enable or disable the page
        // widget.
        tabBar()->setTabEnabled(i, page->Enabled());
        tabBar()->setTabVisible(i, page->TabVisible());
        if (tabBar()->currentIndex() != current)
            tabBar()->setCurrentIndex(current);
    }
}

int TPageControl::nextEnabledIndex(int from, int step) const
{
    const int n = count();
    for (int k = 1; k < n; ++k) {
        // The second "+ n" handles negative remainders: with 4 tabs, from 0 and step -1, -1
        // becomes 3. The loop ends before coming back to from, so -1 means no other tab is usable.
        const int i = ((from + step * k) % n + n) % n;
        if (isTabEnabled(i) && isTabVisible(i))
            return i;
    }
    return -1;
}

bool TPageControl::eventFilter(QObject *o, QEvent *e)
{
    if (o != tabBar())
        return QTabWidget::eventFilter(o, e);
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(e);
        const int i = tabBar()->tabAt(me->position().toPoint());
        if (me->button() == Qt::LeftButton && i >= 0 && i != currentIndex() && isTabEnabled(i)) {
            SetActivePageIndex(i);
            // Consumed even when the switch was refused; otherwise QTabBar would change the tab
            // itself.
            return true;
        }
        break;
    }
    case QEvent::Wheel:
        return true; // no page switching by the wheel
    case QEvent::KeyPress: {
        auto *ke = static_cast<QKeyEvent *>(e);
        if (ke->key() == Qt::Key_Left || ke->key() == Qt::Key_Right) {
            const int i = nextEnabledIndex(currentIndex(), ke->key() == Qt::Key_Left ? -1 : 1);
            if (i >= 0)
                SetActivePageIndex(i);
            // Consumed as well when no other tab is usable, so the bar's own arrow handling never
            // runs.
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QTabWidget::eventFilter(o, e);
}

void TPageControl::keyPressEvent(QKeyEvent *e)
{
    const bool ctrlTab =
        (e->modifiers() & Qt::ControlModifier) && (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab ||
                                                   e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown);
    if (ctrlTab) {
        // Shift+Tab usually arrives as Key_Backtab, hence the separate test.
        const bool back =
            e->key() == Qt::Key_Backtab || e->key() == Qt::Key_PageUp || (e->modifiers() & Qt::ShiftModifier);
        const int i = nextEnabledIndex(currentIndex(), back ? -1 : 1);
        if (i >= 0)
            SetActivePageIndex(i);
        // Accepted even without a switch, so an enclosing page control does not react to the same
        // key.
        e->accept();
        return;
    }
    QTabWidget::keyPressEvent(e);
}

} // namespace qvl
