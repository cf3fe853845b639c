#pragma once
#include "qvl/Global.h"

class QWidget;

namespace qvl {

// Busy indicator around long synchronous work. Calls nest: the indicator stays up until
// every ActiveShowAvi has had its DeactiveShowAvi. Kind 1 shows the wait cursor; kind 6
// also lays a "please wait" panel over the form (painted at once, since the UI thread is
// about to block). Prefer BusyGuard, which removes the indicator also when the work throws.
enum ShowAviKind { saCursor = 1, saPanel = 6 };

QVL_EXPORT void ActiveShowAvi(QWidget *form, int kind = saCursor);
QVL_EXPORT void DeactiveShowAvi();   // no-op when nothing is shown

// Nesting level (0 = not busy). RestoreShowAvi drops the indicator back to a level taken
// earlier; the event boundary uses it so that an aborted event never leaves it up.
QVL_EXPORT int ShowAviLevel();
QVL_EXPORT void RestoreShowAvi(int level);

class QVL_EXPORT BusyGuard {
public:
    explicit BusyGuard(QWidget *form, int kind = saPanel) { ActiveShowAvi(form, kind); }
    ~BusyGuard() { DeactiveShowAvi(); }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;
};

} // namespace qvl
