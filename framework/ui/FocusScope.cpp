#include "ui/FocusScope.h"
#include "qvl/ui/Control.h"
#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace qvl {
namespace {

// Every scope, in creation order. One listener serves them all, so that a move runs the
// exits of the containers left (innermost first) before the enters of the containers
// entered (outermost first), whatever the order in which the scopes were made.
QList<QPointer<FocusScope>> &allScopes()
{
    static QList<QPointer<FocusScope>> scopes;
    return scopes;
}

int depthOf(const QWidget *w)
{
    int d = 0;
    for (; w; w = w->parentWidget())
        ++d;
    return d;
}

bool contains(const QWidget *container, const QWidget *w)
{
    return w && (container == w || container->isAncestorOf(w));
}

} // namespace

FocusScope::FocusScope(QWidget *container, std::function<void()> entered, std::function<void()> left)
    : QObject(container), m_container(container), m_entered(std::move(entered)), m_left(std::move(left))
{
    m_inside = contains(container, QApplication::focusWidget());
    static QPointer<QCoreApplication> listening;
    if (listening != QCoreApplication::instance()) {
        listening = QCoreApplication::instance();
        connect(qApp, &QApplication::focusChanged, qApp, &FocusScope::dispatch);
    }
    allScopes().removeAll(nullptr);
    allScopes().append(this);
}

FocusScope::~FocusScope()
{
    allScopes().removeAll(this);
}

void FocusScope::dispatch(QWidget *old, QWidget *now)
{
    if (!now)
        return;
    // Focus coming back from a dialog, another window or another MDI screen, or from nowhere
    // (a control hidden under it), is no move inside the screen, nor is focus pushed out of a
    // screen being hidden or closed: the scopes only learn where it is.
    QWidget *screen = ScreenOf(now);
    const bool moveInWindow = old && ScreenOf(old) == screen && old->isVisible();
    QList<QPointer<FocusScope>> left, entered;
    for (const QPointer<FocusScope> &s : allScopes()) {
        if (!s || ScreenOf(s->m_container) != screen)
            continue;
        const bool isIn = contains(s->m_container, now);
        if (!moveInWindow || !s->m_container->isVisible())
            s->m_inside = isIn;
        else if (s->m_inside && !isIn)
            left.append(s);
        else if (!s->m_inside && isIn)
            entered.append(s);
    }
    auto depth = [](const QPointer<FocusScope> &s) { return depthOf(s->m_container); };
    std::stable_sort(left.begin(), left.end(), [&](auto &a, auto &b) { return depth(a) > depth(b); });
    std::stable_sort(entered.begin(), entered.end(), [&](auto &a, auto &b) { return depth(a) < depth(b); });
    for (const QPointer<FocusScope> &s : left) {
        if (!s || !s->m_inside)
            continue;
        s->m_inside = false; // before the handler: it may move the focus itself
        if (s->m_left)
            s->m_left();
    }
    // When an exit handler moved the focus elsewhere, that move has been dispatched and this
    // one is abandoned. A dialog it opened hands the focus back here: the move goes on.
    for (const QPointer<FocusScope> &s : entered) {
        if (!s || QApplication::focusWidget() != now)
            continue;
        s->m_inside = true;
        if (s->m_entered)
            s->m_entered();
    }
}

} // namespace qvl
