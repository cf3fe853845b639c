#pragma once
#include "qvl/ui/TWidgetControl.h"
#include <QCheckBox>

namespace qvl {

class TField;

// Check box bound to a flag field: ticked stores valueChecked ("S"), unticked valueUnchecked
// ("N"). A value that is neither shows unticked. A click on a browsing data set puts it into
// edit (AutoEdit); the value is written at once; then OnClick and OnChange run.
class QVL_EXPORT TDBCheckBox : public TWidgetControl<QCheckBox>, public TFieldControl {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(QString valueChecked READ valueChecked WRITE setValueChecked)
    Q_PROPERTY(QString valueUnchecked READ valueUnchecked WRITE setValueUnchecked)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    explicit TDBCheckBox(QWidget *parent = nullptr);

    QString valueChecked() const { return m_checked; }
    void setValueChecked(const QString &v);
    QString valueUnchecked() const { return m_unchecked; }
    void setValueUnchecked(const QString &v);

    QString caption() const { return text(); }
    void setCaption(const QString &s) { setText(s); }
    bool Checked() const { return isChecked(); }
    // Sets the box; while the data set is editing the value is written too.
    void SetChecked(bool on);

protected:
    void nextCheckState() override;

private:
    void loadFromField();
    QString m_checked = QStringLiteral("S");
    QString m_unchecked = QStringLiteral("N");
    bool m_loading = false;
};

} // namespace qvl
