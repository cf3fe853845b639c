#include "qvl/ui/TCustomEdit.h"
#include "qvl/core/Abort.h"
#include "qvl/core/Interaction.h"
#include "qvl/data/Format.h"
#include "qvl/ui/TBtnPesquisa.h"
#include <QApplication>
#include <QClipboard>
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
    // The old value is restored rather than cleared, so a swap nested in another does not let
    // OnChange through while the outer one is still running.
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
    // Copying is not typing, so it works even where beforeTyping() would refuse a change.
    const QString t = e->text();
    return !t.isEmpty() && t[0].isPrint() && !(e->modifiers() & Qt::ControlModifier);
}

void TCustomEdit::keyPressEvent(QKeyEvent *e)
{
    if (clickLookupFor(this, e))
        return;
    if (e->matches(QKeySequence::Paste) && !isReadOnly() && inputMask().isEmpty()) {
        pasteFiltered(e);
        return;
    }
    std::unique_ptr<QKeyEvent> copy;
    QKeyEvent *ke = filteredKey(e, copy);
    if (!ke) {
        if (m_discarded == u'\r')
            e->ignore(); // Enter is no character: the screen moves on
        else if (!m_discarded.isNull() && m_discarded.isPrint())
            refuseTyping(discardedReport(m_discarded));
        return;
    }
    const QString typed = ke->text();
    if (!isReadOnly() && inputMask().isEmpty() && typed.size() == 1 && typed[0].isPrint() &&
        !(ke->modifiers() & Qt::ControlModifier)) {
        QString why = characterRefusal(typed[0]);
        if (why.isEmpty() && text().size() - selectedText().size() >= QLineEdit::maxLength())
            why = lengthReport();
        if (!why.isEmpty()) {
            refuseTyping(why);
            e->accept();
            return;
        }
    }
    if (isTypingKey(ke) && !isReadOnly() && !beforeTyping(ke)) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(ke);
    e->setAccepted(ke->isAccepted());
}

QString TCustomEdit::characterRefusal(QChar) const
{
    return {};
}

QString TCustomEdit::lengthReport() const
{
    return QStringLiteral("Este campo aceita no máximo %1 caracteres.").arg(QLineEdit::maxLength());
}

QString TCustomEdit::discardedReport(QChar c) const
{
    return QStringLiteral("O caractere \"%1\" não é aceito neste campo.").arg(c);
}

void TCustomEdit::refuseTyping(const QString &why)
{
    QApplication::beep();
    if (why.isEmpty() || m_reported.contains(why))
        return;
    m_reported << why;
    // Told beside the field, without a dialog: the clerk goes on typing.
    RunEvent([&] { Interaction().notice(this, why); });
}

void TCustomEdit::pasteFiltered(QKeyEvent *e)
{
    e->accept();
    QString pasted = QGuiApplication::clipboard()->text();
    pasted.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
    QString kept, why;
    for (const QChar c : pasted) {
        QChar ch = c;
        if (OnKeyPress && !RunEvent([&] { OnKeyPress(ch); }))
            return;
        const QString refused = ch.isNull() ? discardedReport(c) : characterRefusal(ch);
        if (!refused.isEmpty()) {
            if (why.isEmpty())
                why = refused;
            continue;
        }
        kept += ch;
    }
    const int room = QLineEdit::maxLength() - (int(text().size()) - int(selectedText().size()));
    if (kept.size() > room) {
        why = lengthReport();
        kept.truncate(qMax(room, 0));
    }
    if (!kept.isEmpty() && beforeTyping(e))
        insert(kept);
    if (!why.isEmpty())
        refuseTyping(why);
}

void TCustomEdit::placeCursorInMask()
{
    if (m_editMask.isEmpty() || inputMask().isEmpty())
        return;
    const EditMask mask(m_editMask);
    const QString shown = displayText();
    int firstFree = -1;
    bool typed = false;
    // Mask items and shown characters are walked in step, stopping at the shorter. Literals are
    // skipped: if item 0 is a literal and item 1 is free, firstFree becomes 1.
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
    // Cleared on any press, so only the first one after a focus-in by mouse is treated specially.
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
    if (isFocusMoveInWindow(e) && !m_refocus)
        m_reported.clear(); // a new visit of the field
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
