#pragma once
#include "qvl/Global.h"
#include <QObject>
#include <functional>

class QWidget;

namespace qvl {

// Tells a container when the focus enters it from, or leaves it for, another control of the
// same window (a dialog, popup or window switch does not count). In one move the containers
// left hear it first (innermost first), then the containers entered (outermost first); when
// an exit handler moves the focus elsewhere, the enters of the abandoned move do not run.
class QVL_EXPORT FocusScope : public QObject {
    Q_OBJECT
public:
    FocusScope(QWidget *container, std::function<void()> entered, std::function<void()> left);
    ~FocusScope() override;

private:
    static void dispatch(QWidget *old, QWidget *now);
    QWidget *m_container;
    bool m_inside = false;
    std::function<void()> m_entered, m_left;
};

} // namespace qvl
