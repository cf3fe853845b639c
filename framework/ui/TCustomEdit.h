#pragma once
#include "qvl/ui/Control.h"
#include <QLineEdit>
#include <QStringList>

namespace qvl {

// Common single-line edit: colour, tag, events, the suite's edit masks.
// OnChange fires on every change of the text, typed or set by the program.
// A masked edit that gets the focus (by key or by a click) puts the cursor on the mask's
// first free position when nothing is typed yet, and selects all when something is, so
// what the user types lands in the mask wherever the mouse hit.
// Nothing typed or pasted is dropped without a word: a character the edit refuses (its
// OnKeyPress filter, characterRefusal) or that no longer fits its length beeps and is told
// once per visit of the field, through the interaction service's notice beside the edit
// (no dialog: typing goes on). Enter that a
// filter discards still goes up to the screen (it moves to the next field).
class QVL_EXPORT TCustomEdit : public QLineEdit, public TControl {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_PROPERTY(QString editMask READ editMask WRITE setEditMask)
public:
    explicit TCustomEdit(QWidget *parent = nullptr);

    // Mask in the suite's form "mask;keep-literals;blank" ("99;0; ", "!99/99/0000;1;_");
    // empty removes it.
    QString editMask() const { return m_editMask; }
    virtual void setEditMask(const QString &mask);

    // With a mask: the text with its blanks; without: the text.
    QString EditText() const;
    // With a mask whose keep-literals part is 0, literals are left out; blanks never count.
    QString Text() const;
    void SetText(const QString &s) { setText(s); }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    // See the class comment; nothing without a mask.
    void placeCursorInMask();
    // Hooks for data-aware subclasses.
    virtual bool beforeTyping(QKeyEvent *) { return true; } // false drops the key
    virtual bool beforeExit() { return true; }              // false keeps the focus
    virtual void afterFocusIn() {}                          // any focus-in
    virtual void textChangedEvent();                        // fires OnChange
    void applyQtMask(const QString &suiteMask);
    // Replaces the text without it counting as a change (display / edit text swap).
    void swapText(const QString &s);
    static bool isTypingKey(QKeyEvent *e);
    // Why the character c is not accepted here (empty when it is); the base accepts all.
    virtual QString characterRefusal(QChar c) const;
    // "Este campo aceita no máximo N caracteres."
    QString lengthReport() const;
    // The report for a character that OnKeyPress discarded.
    virtual QString discardedReport(QChar c) const;
    // Beeps, and reports why once per visit of the field (a repeated reason stays silent).
    void refuseTyping(const QString &why);
    // Paste through the same filters as typing: refused characters are left out and
    // reported, what does not fit is cut and reported.
    void pasteFiltered(QKeyEvent *e);

    QString m_editMask;
    bool m_swapping = false;
    bool m_refocus = false;      // focus comes back after a refused value: no OnEnter
    bool m_placeOnPress = false; // focus came with a click: the press places the cursor
    QStringList m_reported;      // refusals reported during this visit of the field
};

} // namespace qvl
