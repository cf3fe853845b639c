/*
 * Multi-line text editor tied to a data set field. Record changes load the field's text into the
 * widget. User changes first ask the data link to allow editing, then mark the text as modified,
 * and updateRecord writes it back when the focus moves within the window. The loading and modified
 * flags keep text that came from the field apart from text that still has to be stored.
 */
#include "qvl/ui/TDBMemo.h"
#include "qvl/core/Abort.h"
#include "qvl/data/DataSource.h"
#include "ui/DataLink.h"
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>

namespace qvl {

TDBMemo::TDBMemo(QWidget *parent) : TWidgetControl(parent), TFieldControl(this)
{
    setTabChangesFocus(true);
    connect(m_link, &TFieldDataLink::recordChanged, this, &TDBMemo::loadFromField);
    connect(this, &QPlainTextEdit::textChanged, this, &TDBMemo::onTextChanged);
}

int TDBMemo::effectiveMaxLength() const
{
    if (m_maxLength > 0)
        return m_maxLength;
    TField *f = Field();
    return f && f->DataType() == FieldType::String ? f->Size() : 0;
}

void TDBMemo::SetText(const QString &s)
{
    setPlainText(s);
}

void TDBMemo::loadFromField()
{
    if (!dataSource())
        return;
    TField *f = Field();
    // setPlainText emits textChanged synchronously, so the flag must be up before it or the loaded
    // text would count as a user change.
    m_loading = true;
    const QString text = f ? f->Text() : QString();
    if (text != toPlainText())
        setPlainText(text);
    m_loading = false;
    m_modified = false;
}

void TDBMemo::onTextChanged()
{
    if (!m_loading) {
        m_modified = true;
        // Cut what a paste or the program put beyond the limit.
        const int max = effectiveMaxLength();
        // With a limit of 10, pasting 5 characters into 8 gives 13 and the first 10 stay, wherever
        // the paste went. Signals are blocked so that the cut does not re-enter this slot.
        if (max > 0 && toPlainText().size() > max) {
            const QString cut = toPlainText().left(max);
            QSignalBlocker block(this);
            setPlainText(cut);
            moveCursor(QTextCursor::End);
        }
    }
    fire(OnChange);
    if (!m_loading && m_modified)
        storeProgramChange();
}

void TDBMemo::updateRecord()
{
    if (!m_modified)
        return;
    TField *f = Field();
    if (!f)
        return;
    // Without an editing data set the pending text is dropped and the field's text shown again.
    if (!m_link->editing()) {
        loadFromField();
        return;
    }
    f->SetText(toPlainText());
    m_modified = false;
}

void TDBMemo::keyPressEvent(QKeyEvent *e)
{
    std::unique_ptr<QKeyEvent> copy;
    QKeyEvent *ke = filteredKey(e, copy);
    if (!ke)
        return;
    const QString t = ke->text();
    const bool typing = ke->matches(QKeySequence::Paste) || ke->matches(QKeySequence::Cut) ||
                        ke->key() == Qt::Key_Backspace || ke->key() == Qt::Key_Delete || ke->key() == Qt::Key_Return ||
                        ke->key() == Qt::Key_Enter ||
                        (!t.isEmpty() && t[0].isPrint() && !(ke->modifiers() & Qt::ControlModifier));
    if (typing && !isReadOnly()) {
        if (!m_link->prepareChange()) {
            e->accept();
            return;
        }
        const int max = effectiveMaxLength();
        const bool inserts =
            !t.isEmpty() && (t[0].isPrint() || ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter);
        // A selection lets the key through at the limit, because typing replaces the selected
        // text.
        if (inserts && max > 0 && !textCursor().hasSelection() && toPlainText().size() >= max) {
            e->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(ke);
    // ke may be the filtered copy, so its accepted state is carried back to the event Qt
    // delivered.
    e->setAccepted(ke->isAccepted());
}

void TDBMemo::insertFromMimeData(const QMimeData *source)
{
    // Menu pastes and drops arrive here without passing keyPressEvent, so they ask for edit mode
    // themselves.
    if (!m_link->prepareChange())
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

void TDBMemo::focusOutEvent(QFocusEvent *e)
{
    const bool entered = noteFocusOut();
    QPlainTextEdit::focusOutEvent(e);
    if (!entered || !isFocusMoveInWindow(e))
        return;
    if (!RunEvent([this] { updateRecord(); })) {
        // The focus returns from the event loop, once the current focus change has finished;
        // OnExit does not fire for a failed write.
        QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
        return;
    }
    fire(OnExit);
}

} // namespace qvl
