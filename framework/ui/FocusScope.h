#pragma once
#include "qvl/Global.h"
#include <QObject>
#include <functional>

class QWidget;

namespace qvl {

// Tells a container when the focus enters it from, or leaves it for, another control of the
// same window (a dialog, popup or window switch does not count).
class QVL_EXPORT FocusScope : public QObject {
    Q_OBJECT
public:
    FocusScope(QWidget *container, std::function<void()> entered, std::function<void()> left);
private:
    void onFocusChanged(QWidget *old, QWidget *now);
    QWidget *m_container;
    std::function<void()> m_entered, m_left;
};

} // namespace qvl
