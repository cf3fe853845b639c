#pragma once
#include "qvl/Global.h"
#include <QString>

class QWidget;

namespace qvl {

// Busy indicator around long synchronous work. Calls nest: the indicator stays up until
// every ActiveShowAvi has had its DeactiveShowAvi. Kind 1 shows the wait cursor; kind 6
// also lays a "please wait" panel over the form — over the active modal window instead when
// one is open above the form (a filter that started the load), so it is never hidden —
// painted at once, since the UI thread is about to block. ShowAviStep names the step now
// running, with the seconds elapsed since the panel went up. Prefer BusyGuard, which removes
// the indicator also when the work throws.
enum ShowAviKind { saCursor = 1, saPanel = 6 };

QVL_EXPORT void ActiveShowAvi(QWidget *form, int kind = saCursor);
QVL_EXPORT void DeactiveShowAvi(); // no-op when nothing is shown
// The innermost panel shows this step and the elapsed time (no-op without a panel).
QVL_EXPORT void ShowAviStep(const QString &step);
// The innermost panel (nullptr when none): what tests look at.
QVL_EXPORT QWidget *ShowAviPanel();

// Nesting level (0 = not busy). RestoreShowAvi drops the indicator back to a level taken
// earlier; the event boundary uses it so that an aborted event never leaves it up.
QVL_EXPORT int ShowAviLevel();
QVL_EXPORT void RestoreShowAvi(int level);

// While alive, the innermost panel shows a moving bar and keeps its elapsed seconds current:
// for work during which the event loop runs (TNetConnection::callWaiting). No-op without a
// panel.
class QVL_EXPORT ShowAviWaiting {
public:
    ShowAviWaiting();
    ~ShowAviWaiting();
    ShowAviWaiting(const ShowAviWaiting &) = delete;
    ShowAviWaiting &operator=(const ShowAviWaiting &) = delete;

private:
    QWidget *m_bar = nullptr; // owned by the panel
};

class QVL_EXPORT BusyGuard {
public:
    explicit BusyGuard(QWidget *form, int kind = saPanel) { ActiveShowAvi(form, kind); }
    ~BusyGuard() { DeactiveShowAvi(); }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;
};

} // namespace qvl
