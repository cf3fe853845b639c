#pragma once
#include "qvl/Global.h"
#include <QChar>
#include <QColor>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

class QWidget;
class QKeyEvent;
class QFocusEvent;

namespace qvl {

class TDataSet;
class TDataSource;
class TField;

// Colour roles a control can take, by their suite names: "clWindow" (edit background),
// "clBtnFace" (button face: display-only), "clInfoBk" (info background: editable on a switch),
// plus "clWhite", "clBlack", "clGray", "clRed", "clYellow". An unknown or empty name restores
// the style's palette. Returns the QColor a name stands for (invalid when unknown).
QVL_EXPORT QColor colorValue(const QString &name);
// Draws the colour through the widget's palette (Base, Window and Button roles).
QVL_EXPORT void applyColor(QWidget *w, const QString &name);
// The colour name / tag a widget carries (its "color" / "tag" property); "" / 0 for widgets
// that are not framework controls.
QVL_EXPORT QString colorOf(const QWidget *w);
QVL_EXPORT int tagOf(const QWidget *w);

// Base of every framework control (mixed into the Qt widget class): colour, tag and the
// user events. Every handler runs inside qvl::RunEvent: an abort ends it quietly, any other
// error is shown; a control never lets an exception escape into Qt.
class QVL_EXPORT TControl {
public:
    explicit TControl(QWidget *self) : m_self(self) {}
    virtual ~TControl() = default;
    TControl(const TControl &) = delete;
    TControl &operator=(const TControl &) = delete;

    QString color() const { return m_color; }
    void setColor(const QString &name);
    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }

    // Focus came from another control of the same window (not back from a dialog).
    std::function<void()> OnEnter;
    // Focus moved to another control of the same window. Data-aware edits have already
    // written their text into the field when this runs.
    std::function<void()> OnExit;
    // Text / value changed, typed or loaded from the data.
    std::function<void()> OnChange;
    std::function<void()> OnClick;
    // A typed character; set key to QChar(0) to discard it.
    std::function<void(QChar &key)> OnKeyPress;
    // A key went down (Qt::Key_*); set key to 0 to discard it.
    std::function<void(int &key, Qt::KeyboardModifiers modifiers)> OnKeyDown;

    // Runs a handler inside the event boundary; true when it ran to its end (or is empty).
    static bool fireHandler(const std::function<void()> &handler) { return fire(handler); }

protected:
    static bool fire(const std::function<void()> &handler);
    // Routes a key event through OnKeyDown and OnKeyPress. Returns false when the key was
    // discarded; *replaced is set when OnKeyPress changed the character (else null).
    bool filterKey(QKeyEvent *e, QChar *replaced);
    // The event to pass on: e itself, or a copy carrying the replaced character.
    static std::unique_ptr<QKeyEvent> withChar(QKeyEvent *e, QChar replaced);
    // Both in one: the event to pass on (e, or *copy holding the replaced character), or
    // nullptr when the key was discarded (e is accepted then).
    QKeyEvent *filteredKey(QKeyEvent *e, std::unique_ptr<QKeyEvent> &copy);
    // True when a focus change counts as an enter/exit: it comes from or goes to another
    // control of the same window (not a dialog, popup or window switch).
    bool isFocusMoveInWindow(QFocusEvent *e) const;
    // Called first in every focus-in and focus-out: a focus-out is an exit only from a control
    // that the focus had entered. An exit handler that takes the focus back (a refused value)
    // takes it from the control Qt was handing it to, which never received it; were that a
    // second exit, two refusing controls would hand the focus back and forth until the stack
    // ran out.
    void noteFocusIn() { m_focusEntered = true; }
    bool noteFocusOut() { return std::exchange(m_focusEntered, false); }

    QWidget *m_self;
    // The character OnKeyPress discarded in the last filterKey (null when it kept the key).
    QChar m_discarded;

private:
    QString m_color;
    int m_tag = 0;
    bool m_focusEntered = false;
};

// A control bound to a data source (and, for field controls, a field of its data set).
class QVL_EXPORT IDataAware {
public:
    virtual ~IDataAware() = default;
    virtual TDataSource *dataSource() const = 0;
    virtual void setDataSource(TDataSource *ds) = 0;
    virtual QString dataField() const { return {}; }
    // Writes pending (typed, not yet stored) text into the field. May throw (bad value).
    virtual void updateRecord() {}
};

class TFieldDataLink;

// The data-aware side of a control bound to one field of its source: the link and the
// dataSource / dataField / Field accessors (mixed in beside TControl).
class QVL_EXPORT TFieldControl : public IDataAware {
public:
    TDataSource *dataSource() const override;
    void setDataSource(TDataSource *ds) override;
    QString dataField() const override;
    void setDataField(const QString &name);
    TField *Field() const;

protected:
    // The link is a child of self, so it lives as long as the widget.
    explicit TFieldControl(QWidget *self);
    // A change the program made while the record is edited and the control is not focused
    // is stored at once (updateRecord inside the event boundary): the user will not leave
    // the control to store it.
    void storeProgramChange();

    TFieldDataLink *const m_link;

private:
    QWidget *m_widget;
};

// The lookup key (TBtnPesquisa::LookupKey) pressed in control clicks the lookup button whose
// associate it is; true when there was one (the key is then used).
QVL_EXPORT bool clickLookupFor(QWidget *control, QKeyEvent *e);

// A control the user must fill: its label (a TLabel) shows a red "*" after its caption and
// the control's hint says so; the register screens lead the clerk to the required controls
// still empty (after an insert, and when Enter leaves the last field of a page).
QVL_EXPORT void SetRequired(QWidget *control, QWidget *label);
QVL_EXPORT bool IsRequired(const QWidget *control);
// No text typed or shown (a masked edit's blanks do not count).
QVL_EXPORT bool IsBlank(const QWidget *control);
// The screen a widget is on: its MDI child window, else its top-level window. Two screens
// side by side in the host's MDI area share a top-level window, and a focus move between them
// is a switch of screens, not a move from one control to the next.
QVL_EXPORT QWidget *ScreenOf(const QWidget *w);

// Binds every data-aware descendant of root that names a dataField and has no source yet.
QVL_EXPORT void bindControls(QWidget *root, TDataSource *ds);
// Typed text reaches the fields in one way: Post (and every move that posts) first runs
// TDataSet::UpdateRecord, which asks each control bound to the data set to write its
// pending text. A button or menu item, which does not take the focus, also lets the control
// that has it finish as if the user had left it (its checks run before the action).
QVL_EXPORT void updateFocusedControl();

} // namespace qvl
