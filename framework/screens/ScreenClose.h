#pragma once
#include <functional>

class QCloseEvent;

namespace qvl {

// Runs a screen's closing step. Outside any event it gets its own event boundary (false
// when it aborted or failed, the failure shown). Inside a running event (a close button's
// click) it runs plainly, so an abort also ends the event that asked for the close.
bool runClosingStep(const std::function<void()> &step);

// The same for a close event coming from Qt (close box, Esc, the host closing its windows):
// no exception may pass into Qt, so an abort refuses the close (e->ignore()) and any other
// failure is shown by a fresh boundary once the event loop is back. True when the close may
// go on.
bool closeEventStep(QCloseEvent *e, const std::function<void()> &step);

} // namespace qvl
