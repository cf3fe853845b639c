#pragma once
#include "qvl/ui/Control.h"
#include <QWidget>

namespace qvl {

class TPageControl;

// A page of a TPageControl. caption is the tab's text (in a .ui the tab title sets it too);
// tabVisible hides the tab; disabling the page (setEnabled(false)) disables its tab as well,
// without switching away from it when it is the page in view.
class QVL_EXPORT TTabSheet : public QWidget, public TControl {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_PROPERTY(QString caption READ Caption WRITE setCaption)
    Q_PROPERTY(bool tabVisible READ TabVisible WRITE setTabVisible)
public:
    explicit TTabSheet(QWidget *parent = nullptr);

    TPageControl *PageControl() const;
    int PageIndex() const; // -1 outside a page control
    QString Caption() const;
    void setCaption(const QString &s);
    void SetCaption(const QString &s) { setCaption(s); }
    bool TabVisible() const { return m_tabVisible; }
    void setTabVisible(bool on);
    void SetTabVisible(bool on) { setTabVisible(on); }
    // The page's own enabled state (not its container's).
    bool Enabled() const;
    void SetEnabled(bool on) { setEnabled(on); }

protected:
    void changeEvent(QEvent *e) override;

private:
    friend class TPageControl;
    QString m_caption;
    bool m_tabVisible = true;
};

} // namespace qvl
