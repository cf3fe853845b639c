#pragma once
#include "qvl/ui/Control.h"
#include <QFrame>

namespace qvl {

// Panel (a frame); its caption, when set, is drawn centred. OnEnter / OnExit when the focus
// moves into / out of it (within the window).
class QVL_EXPORT TPanel : public QFrame, public TControl {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_PROPERTY(QString caption READ Caption WRITE setCaption)
public:
    explicit TPanel(QWidget *parent = nullptr);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &s);
    void setCaption(const QString &s) { SetCaption(s); }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_caption;
};

} // namespace qvl
