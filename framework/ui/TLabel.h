/*
 * A QLabel with caption, color and tag as Qt properties, and a release handler that turns mouse
 * clicks into OnClick.
 */
#pragma once
#include "qvl/ui/Control.h"
#include <QLabel>

namespace qvl {

// Plain label; caption is the label's text.
class QVL_EXPORT TLabel : public QLabel, public TControl {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_PROPERTY(QString caption READ Caption WRITE setCaption)
public:
    explicit TLabel(QWidget *parent = nullptr);
    QString Caption() const { return text(); }
    void SetCaption(const QString &s) { setText(s); }
    // The property system writes through this name; forwarding keeps one path for changing the
    // text.
    void setCaption(const QString &s) { SetCaption(s); }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
};

} // namespace qvl
