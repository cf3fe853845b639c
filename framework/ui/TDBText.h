#pragma once
#include "qvl/ui/Control.h"
#include <QLabel>

namespace qvl {

class TField;

// Read-only text bound to a field: shows its display text, ended by "…" when it is wider
// than the control (the whole text is then its tool tip).
class QVL_EXPORT TDBText : public QLabel, public TControl, public TFieldControl {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
public:
    explicit TDBText(QWidget *parent = nullptr);

    QString Caption() const { return text(); }
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void loadFromField();
};

} // namespace qvl
