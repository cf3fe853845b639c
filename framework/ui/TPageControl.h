#pragma once
#include "qvl/ui/Control.h"
#include <QTabWidget>

namespace qvl {

class TTabSheet;

// Page control (tabs on one row). Before a switch that the user asks for (a click on a tab,
// the keyboard, the wheel) or that SetActivePage asks for, OnChanging(allow) runs and may
// refuse it by setting allow = false (an abort in it refuses as well). After every switch,
// by the user or the program, OnChange runs. OnEnter / OnExit when the focus moves into or
// out of the control (within the window).
class QVL_EXPORT TPageControl : public QTabWidget, public TControl {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(int tag READ tag WRITE setTag)
public:
    explicit TPageControl(QWidget *parent = nullptr);

    TTabSheet *ActivePage() const; // nullptr when the current page is no TTabSheet
    int ActivePageIndex() const { return currentIndex(); }
    // Asks OnChanging, then switches; false when refused or page is not one of ours.
    bool SetActivePage(TTabSheet *page);
    bool SetActivePageIndex(int index);
    int PageCount() const { return count(); }
    TTabSheet *Pages(int index) const;

    std::function<void(bool &allow)> OnChanging;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void tabInserted(int index) override;

private:
    friend class TTabSheet;
    bool askChanging();
    void syncTab(TTabSheet *page);
    int nextEnabledIndex(int from, int step) const;
    bool m_inChange = false;
};

} // namespace qvl
