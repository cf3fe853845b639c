#pragma once
#include "qvl/ui/Control.h"
#include <QFocusEvent>
#include <QKeyEvent>

namespace qvl {

// A Qt widget W with TControl's plain event handling: OnEnter / OnExit when the focus moves
// inside the window, keys through OnKeyDown / OnKeyPress. A character that OnKeyPress
// replaces is not passed on (these controls take no text: only discarding counts).
// A control with its own rules overrides the handler and calls W's.
template <class W> class QVL_EXPORT TWidgetControl : public W, public TControl {
public:
    explicit TWidgetControl(QWidget *parent) : W(parent), TControl(this) {}

protected:
    void focusInEvent(QFocusEvent *e) override
    {
        noteFocusIn();
        W::focusInEvent(e);
        if (isFocusMoveInWindow(e))
            fire(OnEnter);
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        const bool entered = noteFocusOut();
        W::focusOutEvent(e);
        if (entered && isFocusMoveInWindow(e))
            fire(OnExit);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        QChar replaced;
        if (clickLookupFor(this, e))
            return;
        if (!filterKey(e, &replaced)) {
            e->accept();
            return;
        }
        W::keyPressEvent(e);
    }
};

} // namespace qvl
