#pragma once
#include "qvl/data/DataSource.h"
#include "qvl/ui/TSpeedButton.h"
#include <QPointer>

namespace qvl {

class TDataSource;
class TDataSet;

// Lookup button. Its click runs, inside one event boundary:
//  - with OnClick set: only OnClick (the handler looks up itself);
//  - otherwise: OnBeforePesq (which opens / fills the pick list of the data source), then
//    when the list is empty and emptyError is set, emptyError is shown as an error and the
//    event ends; otherwise Interaction().lookup(window, list, title) and, when a row was
//    chosen (it is then the list's current row), OnAfterPesq.
// title is "Caption|text for an empty list". associate names the edit the button serves
// (the sibling's objectName, or set it with SetAssociate). LookupKey in the associate edit
// clicks the button, the same key on every screen.
class QVL_EXPORT TBtnPesquisa : public TSpeedButton {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(QString emptyError READ emptyError WRITE setEmptyError)
    Q_PROPERTY(QString associate READ associateName WRITE setAssociate)
public:
    explicit TBtnPesquisa(QWidget *parent = nullptr);
    static constexpr Qt::Key LookupKey = Qt::Key_F2;
    // The lookup button whose associate is edit (nullptr when none).
    static TBtnPesquisa *ServingEdit(const QWidget *edit); // also a radio or check box

    QString title() const { return m_title; }
    void setTitle(const QString &t) { m_title = t; }
    QString emptyError() const { return m_emptyError; }
    void setEmptyError(const QString &t) { m_emptyError = t; }

    QString associateName() const { return m_associateName; }
    void setAssociate(const QString &objectName)
    {
        m_associateName = objectName;
        m_associate = nullptr;
        showLookupKey();
    }
    void SetAssociate(QWidget *w);
    QWidget *Associate() const; // resolved by name among the window's widgets

    // The pick list.
    TDataSource *dataSource() const { return m_source; }
    void setDataSource(TDataSource *ds) { m_source = ds; }
    TDataSet *listDataSet() const;

    std::function<void()> OnBeforePesq;
    std::function<void()> OnAfterPesq;

protected:
    void doClick() override;
    void showEvent(QShowEvent *e) override;

private:
    void showLookupKey(); // the hint names the key once an associate is known
    void servesFocusOf(QWidget *edit);
    QString m_title, m_emptyError, m_associateName;
    QPointer<QWidget> m_associate;
    QPointer<TDataSource> m_source;
};

} // namespace qvl
