/*
 * Runs a screen's closing steps so that an abort or failure stops the close, whether the request
 * comes from program code or from a Qt close event.
 */
#include "screens/ScreenClose.h"
#include "qvl/core/Abort.h"
#include <QCloseEvent>
#include <QTimer>
#include <exception>

namespace qvl {

bool runClosingStep(const std::function<void()> &step)
{
    if (!InEvent())
        return RunEvent(step);
    step();
    return true;
}

bool closeEventStep(QCloseEvent *e, const std::function<void()> &step)
{
    bool ok = false;
    if (!InEvent()) {
        ok = RunEvent(step);
    } else {
        try {
            step();
            ok = true;
        } catch (const EAbort &) {
        } catch (...) {
            std::exception_ptr failure = std::current_exception();
            // The timer's lambda holds only the exception pointer, so it does not depend on the
            // screen still existing.
            QTimer::singleShot(0, [failure] { RunEvent([failure] { std::rethrow_exception(failure); }); });
        }
    }
    if (!ok)
        e->ignore();
    return ok;
}

} // namespace qvl
