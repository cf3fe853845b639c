#pragma once
#include "qvl/ui/TWidgetControl.h"
#include <QCheckBox>

namespace qvl {

// Plain check box; OnClick after a click (the box already toggled), OnChange on any change.
class QVL_EXPORT TCheckBox : public TWidgetControl<QCheckBox> {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    explicit TCheckBox(QWidget *parent = nullptr);
    QString caption() const { return text(); }
    void setCaption(const QString &s) { setText(s); }
    bool Checked() const { return isChecked(); }
    void SetChecked(bool on) { setChecked(on); }
};

} // namespace qvl
