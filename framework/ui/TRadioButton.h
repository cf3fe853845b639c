#pragma once
#include "qvl/ui/TWidgetControl.h"
#include <QRadioButton>

namespace qvl {

// Radio button; OnClick when the user clicks it (after it became checked).
class QVL_EXPORT TRadioButton : public TWidgetControl<QRadioButton> {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    explicit TRadioButton(QWidget *parent = nullptr);
    QString caption() const { return text(); }
    void setCaption(const QString &s) { setText(s); }
    bool Checked() const { return isChecked(); }
    void SetChecked(bool on) { setChecked(on); }
};

} // namespace qvl
