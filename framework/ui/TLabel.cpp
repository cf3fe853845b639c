/*
 * Label that fires OnClick when the left button is released inside its bounds, not when it is
 * pressed.
 */
#include "qvl/ui/TLabel.h"
#include <QMouseEvent>

namespace qvl {

TLabel::TLabel(QWidget *parent) : QLabel(parent), TControl(this) {}

void TLabel::mouseReleaseEvent(QMouseEvent *e)
{
    QLabel::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        fire(OnClick);
}

} // namespace qvl
