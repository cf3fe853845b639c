#pragma once
#include "qvl/ui/Control.h"
#include <QPointer>
#include <QWidget>

class QToolButton;

namespace qvl {

class TDataSource;
class TFieldDataLink;

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };

// Row of buttons acting on its data source's data set. Enabled states follow the data set
// (first/prior off at the start, next/last at the end, post/cancel only while editing …);
// the whole navigator disabled disables every button. visibleButtons in a .ui: a comma list
// of the names ("nbFirst,nbPrior,nbNext,nbLast"); empty = all. Delete asks for confirmation
// (confirmDelete). Post writes the focused control's pending text first. Refresh runs
// OnRefresh (a client data set cannot reload by itself). Each action runs inside the event
// boundary; BeforeAction may veto (allow = false); OnClick(button) runs after it.
class QVL_EXPORT TDBNavigator : public QWidget, public TControl, public IDataAware {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_PROPERTY(QString visibleButtons READ visibleButtonsText WRITE setVisibleButtons)
    Q_PROPERTY(bool confirmDelete READ confirmDelete WRITE setConfirmDelete)
public:
    explicit TDBNavigator(QWidget *parent = nullptr);

    TDataSource *dataSource() const override;
    void setDataSource(TDataSource *ds) override;

    QString visibleButtonsText() const;
    void setVisibleButtons(const QString &commaList);
    void SetVisibleButtons(const QList<TNavigateBtn> &buttons);
    bool confirmDelete() const { return m_confirmDelete; }
    void setConfirmDelete(bool on) { m_confirmDelete = on; }

    QToolButton *Button(TNavigateBtn b) const;
    void BtnClick(TNavigateBtn b); // as a user click (nothing when disabled)

    std::function<void(TNavigateBtn, bool &allow)> BeforeAction;
    std::function<void(TNavigateBtn)> OnNavClick;
    std::function<void()> OnRefresh;

protected:
    void changeEvent(QEvent *e) override;

private:
    void updateButtons();
    void doAction(TNavigateBtn b);
    TFieldDataLink *m_link;
    QToolButton *m_buttons[10] = {};
    bool m_visible[10] = {true, true, true, true, true, true, true, true, true, true};
    bool m_confirmDelete = true;
};

} // namespace qvl
