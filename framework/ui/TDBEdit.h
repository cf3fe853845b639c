#pragma once
#include "qvl/ui/TCustomEdit.h"

namespace qvl {

// Edit bound to a field. Shows the field's display text while not focused and its edit text
// (with the field's EditMask) while focused. Typing into a browsing data set puts it into edit
// (the source's AutoEdit); a browsing data set without AutoEdit refuses the key. The typed
// text goes into the field (SetText) when the focus moves to another control of the window,
// before OnExit runs; a refused value shows its error and keeps the focus, without OnExit.
// Text set by the program while the data set is editing and the edit is not focused is
// written at once. Without a data source the edit behaves as a plain edit.
// A float field refuses, as it is typed, any character a number is not written with.
class QVL_EXPORT TDBEdit : public TCustomEdit, public TFieldControl {
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength)
    Q_PROPERTY(bool insertWhenEmpty READ insertWhenEmpty WRITE setInsertWhenEmpty)
public:
    explicit TDBEdit(QWidget *parent = nullptr);

    void updateRecord() override;

    // Characters the edit accepts; 0 = the field's size (strings) / no limit.
    // (Hides QLineEdit's, which holds the limit in force.)
    int maxLength() const { return m_maxLength; }
    void setMaxLength(int n);
    // Typing into an empty browsing data set inserts a record instead of failing.
    bool insertWhenEmpty() const { return m_insertWhenEmpty; }
    void setInsertWhenEmpty(bool on) { m_insertWhenEmpty = on; }

    bool Modified() const { return m_modified; }

protected:
    bool beforeTyping(QKeyEvent *e) override;
    // A number field takes only what a number is written with.
    QString characterRefusal(QChar c) const override;
    QString discardedReport(QChar c) const override;
    bool beforeExit() override;
    void afterFocusIn() override;
    void textChangedEvent() override;
    void focusOutEvent(QFocusEvent *e) override;
    // Text for the current state (display or edit text); subclasses may convert it.
    virtual QString fieldText(TField *f, bool editing) const;
    virtual void writeField(TField *f, const QString &text);
    // The suite mask in force: the field's EditMask while focused, none otherwise.
    virtual QString maskFor(TField *f, bool focused) const;
    void loadFromField();

private:
    void applyFieldLimits();
    void showFieldText(bool asChange);
    int m_maxLength = 0;
    bool m_insertWhenEmpty = false;
    bool m_modified = false;
    bool m_loading = false; // text comes from the field
    bool m_writing = false; // text is being written into the field
};

} // namespace qvl
