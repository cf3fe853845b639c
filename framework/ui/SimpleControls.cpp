// Plain controls: check box, radio button, group box, panel, gauge.
#include "qvl/ui/TCheckBox.h"
#include "qvl/ui/TGauge.h"
#include "qvl/ui/TGroupBox.h"
#include "qvl/ui/TPanel.h"
#include "qvl/ui/TRadioButton.h"
#include "ui/FocusScope.h"
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

namespace qvl {

// Turns Qt signals and focus moves into framework events, and shows captions and progress. Check
// box and radio button map toggled to OnChange and clicked to OnClick, so setChecked() can cause
// OnChange but not OnClick. Group box and panel take OnEnter and OnExit from a FocusScope that
// watches their descendants.
TCheckBox::TCheckBox(QWidget *parent) : TWidgetControl(parent)
{
    connect(this, &QCheckBox::toggled, this, [this] { fire(OnChange); });
    connect(this, &QCheckBox::clicked, this, [this] { fire(OnClick); });
}

TRadioButton::TRadioButton(QWidget *parent) : TWidgetControl(parent)
{
    connect(this, &QRadioButton::toggled, this, [this] { fire(OnChange); });
    connect(this, &QRadioButton::clicked, this, [this] { fire(OnClick); });
}

TGroupBox::TGroupBox(QWidget *parent) : QGroupBox(parent), TControl(this)
{
    // The scope makes itself a child of this widget, which deletes it, so no pointer is kept.
    new FocusScope(
        this, [this] { fire(OnEnter); }, [this] { fire(OnExit); });
}

TPanel::TPanel(QWidget *parent) : QFrame(parent), TControl(this)
{
    new FocusScope(
        this, [this] { fire(OnEnter); }, [this] { fire(OnExit); });
}

void TPanel::SetCaption(const QString &s)
{
    m_caption = s;
    update();
}

void TPanel::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    if (m_caption.isEmpty())
        return;
    QPainter p(this);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(contentsRect(), Qt::AlignCenter, m_caption);
}

TGauge::TGauge(QWidget *parent) : QProgressBar(parent), TControl(this)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
}

void TGauge::setProgress(int v)
{
    // QProgressBar ignores values outside its range; clamping makes 120 show as 100 in the range 0
    // to 100.
    setValue(std::clamp(v, minimum(), maximum()));
}

int TGauge::PercentDone() const
{
    const int span = maximum() - minimum();
    // Widening to 64 bits keeps the multiplication by 100 from overflowing. In a range of 0 to 8,
    // value 3 gives 300 / 8 = 37; an empty range gives 0 instead of a division by zero.
    return span <= 0 ? 0 : int((qint64(value() - minimum()) * 100) / span);
}

} // namespace qvl
