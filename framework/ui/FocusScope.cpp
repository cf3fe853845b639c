#include "qvl/ui/FocusScope.h"
#include <QApplication>
#include <QWidget>

namespace qvl {

FocusScope::FocusScope(QWidget *container, std::function<void()> entered, std::function<void()> left)
    : QObject(container), m_container(container), m_entered(std::move(entered)), m_left(std::move(left))
{
    connect(qApp, &QApplication::focusChanged, this, &FocusScope::onFocusChanged);
}

void FocusScope::onFocusChanged(QWidget *old, QWidget *now)
{
    // A dialog or another window taking the focus is no move inside the screen.
    if (!old || !now || old->window() != now->window() || now->window() != m_container->window())
        return;
    const bool wasIn = m_container == old || m_container->isAncestorOf(old);
    const bool isIn = m_container == now || m_container->isAncestorOf(now);
    if (wasIn && !isIn && m_left)
        m_left();
    else if (!wasIn && isIn && m_entered)
        m_entered();
}

} // namespace qvl
