#pragma once
#include "qvl/ui/Control.h"
#include <QLabel>

namespace qvl {

// Plain label; caption is the label's text. The label of a required control (SetRequired)
// draws a red "*" after its caption; the caption itself stays as it is.
class QVL_EXPORT TLabel : public QLabel, public TControl {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_PROPERTY(QString caption READ Caption WRITE setCaption)
public:
    explicit TLabel(QWidget *parent = nullptr);
    QString Caption() const { return text(); }
    void SetCaption(const QString &s) { setText(s); }
    void setCaption(const QString &s) { SetCaption(s); }
    bool RequiredMark() const { return m_requiredMark; }
    void SetRequiredMark(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    int markWidth() const;
    bool m_requiredMark = false;
};

} // namespace qvl
