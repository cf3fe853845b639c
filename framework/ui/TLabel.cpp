/*
 * Text label that reports left clicks and can paint a required mark beside its caption. The mark
 * is never part of text(): markWidth() reserves room for it in both size hints, and paintEvent
 * draws it over what QLabel has painted.
 */
#include "qvl/ui/TLabel.h"
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace qvl {

TLabel::TLabel(QWidget *parent) : QLabel(parent), TControl(this) {}

void TLabel::mouseReleaseEvent(QMouseEvent *e)
{
    QLabel::mouseReleaseEvent(e);
    // A release outside the label does not count, so dragging off it cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        fire(OnClick);
}

} // namespace qvl

namespace qvl {

namespace {
const QString kMark = QStringLiteral(" *");
}

void TLabel::SetRequiredMark(bool on)
{
    if (m_requiredMark == on)
        return;
    m_requiredMark = on;
    // Replaces whatever tool tip the label had, in both directions.
    setToolTip(on ? QStringLiteral("Campo obrigatório") : QString());
    // The size hints depend on the mark, so the layout must ask for them again.
    updateGeometry();
    update();
}

int TLabel::markWidth() const
{
    return m_requiredMark ? fontMetrics().horizontalAdvance(kMark) + 1 : 0;
}

QSize TLabel::sizeHint() const
{
    return QLabel::sizeHint() + QSize(markWidth(), 0);
}

QSize TLabel::minimumSizeHint() const
{
    return QLabel::minimumSizeHint() + QSize(markWidth(), 0);
}

void TLabel::paintEvent(QPaintEvent *e)
{
    QLabel::paintEvent(e);
    if (!m_requiredMark || text().isEmpty())
        return;
    // Right after the caption, where the label's alignment put it.
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int textWidth = fontMetrics().horizontalAdvance(text());
    int x = area.left();
    if (alignment() & Qt::AlignRight)
        x = area.right() - markWidth() + 1 - textWidth;
    else if (alignment() & Qt::AlignHCenter)
        x = area.left() + (area.width() - textWidth - markWidth()) / 2;
    // Keeps the mark visible when the caption fills the label: with an area from 0 to 99, a 95
    // pixel caption and an 11 pixel mark, x drops from 95 to 89. The qMax keeps the bounds in
    // order when the area is narrower than the mark.
    x = qBound(area.left(), x + textWidth, qMax(area.left(), area.right() - markWidth() + 1));
    painter.setPen(QColor(200, 0, 0));
    painter.drawText(QRect(x, area.top(), markWidth(), area.height()),
                     int(Qt::AlignLeft | (alignment() & Qt::AlignVertical_Mask)), kMark);
}

} // namespace qvl
