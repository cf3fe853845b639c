/*
 * Shows a field's display text in a label, reloading it on each record change and shortening it
 * only while painting, so text() stays whole.
 */
#include "qvl/ui/TDBText.h"
#include "qvl/data/DataSource.h"
#include "ui/DataLink.h"
#include <QPainter>
#include <QStyle>

namespace qvl {

TDBText::TDBText(QWidget *parent) : QLabel(parent), TControl(this), TFieldControl(this)
{
    connect(m_link, &TFieldDataLink::recordChanged, this, &TDBText::loadFromField);
}

void TDBText::loadFromField()
{
    // Without a data source a caption set by the program is kept; with a source but no field the
    // label is emptied.
    if (!dataSource())
        return;
    TField *f = Field();
    const QString text = f ? f->DisplayText() : QString();
    if (text != this->text()) {
        setText(text);
        setToolTip(text);
        fire(OnChange);
    }
}

QSize TDBText::minimumSizeHint() const
{
    // Elided, not cut: the layout may give it less than its whole text.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4, QLabel::minimumSizeHint().height()};
}

void TDBText::paintEvent(QPaintEvent *e)
{
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // Text that fits is left to QLabel; otherwise the frame and the elided text are drawn here.
    if (fontMetrics().horizontalAdvance(text()) <= area.width()) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(),
                          fontMetrics().elidedText(text(), Qt::ElideRight, area.width()), foregroundRole());
}

} // namespace qvl
