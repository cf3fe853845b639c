#include "qvl/ui/TCustomEdit.h"
#include "qvl/data/Format.h"
#include "qvl/ui/TBtnPesquisa.h"
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

namespace qvl {

TCustomEdit::TCustomEdit(QWidget *parent) : QLineEdit(parent), TControl(this)
{
    connect(this, &QLineEdit::textChanged, this, [this] { textChangedEvent(); });
}

void TCustomEdit::textChangedEvent()
{
    if (!m_swapping)
        fire(OnChange);
}

void TCustomEdit::swapText(const QString &s)
{
    const bool was = m_swapping;
    m_swapping = true;
    setText(s);
    m_swapping = was;
}

void TCustomEdit::setEditMask(const QString &mask)
{
    m_editMask = mask;
    applyQtMask(mask);
}

void TCustomEdit::applyQtMask(const QString &suiteMask)
{
    const QString qt = suiteMask.isEmpty() ? QString() : EditMask(suiteMask).qtInputMask();
    if (qt == inputMask())
        return;
    const bool was = m_swapping;
    m_swapping = true; // a new mask re-lays the same text out
    setInputMask(qt);
    m_swapping = was;
}

QString TCustomEdit::EditText() const
{
    return inputMask().isEmpty() ? text() : displayText();
}

QString TCustomEdit::Text() const
{
    if (inputMask().isEmpty() || m_editMask.isEmpty())
        return text();
    return EditMask(m_editMask).valueFromText(displayText());
}

bool TCustomEdit::isTypingKey(QKeyEvent *e)
{
    if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Undo) ||
        e->matches(QKeySequence::Redo) || e->matches(QKeySequence::DeleteEndOfWord) ||
        e->matches(QKeySequence::DeleteStartOfWord))
        return true;
    if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete)
        return true;
    const QString t = e->text();
    return !t.isEmpty() && t[0].isPrint() && !(e->modifiers() & Qt::ControlModifier);
}

void TCustomEdit::keyPressEvent(QKeyEvent *e)
{
    if (clickLookupFor(this, e))
        return;
    std::unique_ptr<QKeyEvent> copy;
    QKeyEvent *ke = filteredKey(e, copy);
    if (!ke)
        return;
    if (isTypingKey(ke) && !isReadOnly() && !beforeTyping(ke)) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(ke);
    e->setAccepted(ke->isAccepted());
}

void TCustomEdit::placeCursorInMask()
{
    if (m_editMask.isEmpty() || inputMask().isEmpty())
        return;
    const EditMask mask(m_editMask);
    const QString shown = displayText();
    int firstFree = -1;
    bool typed = false;
    for (int i = 0; i < mask.items().size() && i < shown.size(); ++i) {
        if (mask.items().at(i).slot == EditMask::Slot::Literal)
            continue;
        if (firstFree < 0)
            firstFree = i;
        if (shown.at(i) != mask.blank() && shown.at(i) != u' ')
            typed = true;
    }
    if (typed)
        selectAll();
    else
        setCursorPosition(qMax(firstFree, 0));
}

void TCustomEdit::mousePressEvent(QMouseEvent *e)
{
    const bool firstClick = m_placeOnPress;
    m_placeOnPress = false;
    if (firstClick && e->button() == Qt::LeftButton && !inputMask().isEmpty()) {
        placeCursorInMask(); // the click that brought the focus does not move the cursor
        e->accept();
        return;
    }
    QLineEdit::mousePressEvent(e);
    // In an empty mask a click anywhere still starts at the first free position.
    if (e->button() == Qt::LeftButton && !inputMask().isEmpty() && Text().trimmed().isEmpty()) {
        deselect();
        placeCursorInMask();
    }
}

void TCustomEdit::focusInEvent(QFocusEvent *e)
{
    noteFocusIn();
    afterFocusIn();
    QLineEdit::focusInEvent(e);
    if (e->reason() == Qt::MouseFocusReason)
        m_placeOnPress = true;
    else
        placeCursorInMask();
    if (isFocusMoveInWindow(e) && !m_refocus)
        fire(OnEnter);
}

void TCustomEdit::focusOutEvent(QFocusEvent *e)
{
    const bool entered = noteFocusOut();
    QLineEdit::focusOutEvent(e);
    if (!entered || !isFocusMoveInWindow(e))
        return;
    if (!beforeExit()) {
        // The value was refused: the user stays here to correct it.
        QTimer::singleShot(0, this, [this] {
            m_refocus = true;
            setFocus(Qt::OtherFocusReason);
            m_refocus = false;
        });
        return;
    }
    fire(OnExit);
}

} // namespace qvl
