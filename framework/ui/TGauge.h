/*
 * Gives QProgressBar a second set of property names; the value and range live in the base class,
 * so both interfaces stay in step.
 */
#pragma once
#include "qvl/ui/Control.h"
#include <QProgressBar>

namespace qvl {

// Progress gauge: Progress between MinValue and MaxValue, percentage shown.
class QVL_EXPORT TGauge : public QProgressBar, public TControl {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_PROPERTY(int progress READ Progress WRITE setProgress)
    Q_PROPERTY(int maxValue READ MaxValue WRITE setMaxValue)
    Q_PROPERTY(int minValue READ MinValue WRITE setMinValue)
public:
    explicit TGauge(QWidget *parent = nullptr);
    int Progress() const { return value(); }
    void setProgress(int v); // clamped to the range
    void SetProgress(int v) { setProgress(v); }
    int MaxValue() const { return maximum(); }
    // Set the range before the progress: QProgressBar resets itself when its value falls outside a
    // new range. A maximum below the minimum pulls the minimum down too.
    void setMaxValue(int v) { setMaximum(v); }
    void SetMaxValue(int v) { setMaximum(v); }
    int MinValue() const { return minimum(); }
    void setMinValue(int v) { setMinimum(v); }
    void SetMinValue(int v) { setMinimum(v); }
    int PercentDone() const;
};

} // namespace qvl
