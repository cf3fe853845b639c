#pragma once
#include "qvl/ui/Control.h"
#include <QGroupBox>

namespace qvl {

// Group box; caption is its title. OnEnter / OnExit when the focus moves into / out of it
// (within the window).
class QVL_EXPORT TGroupBox : public QGroupBox, public TControl {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_PROPERTY(QString caption READ Caption WRITE setCaption)
public:
    explicit TGroupBox(QWidget *parent = nullptr);
    QString Caption() const { return title(); }
    void SetCaption(const QString &s) { setTitle(s); }
    void setCaption(const QString &s) { setTitle(s); }
};

} // namespace qvl
