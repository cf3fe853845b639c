#include "qvl/ui/TDBMemo.h"
#include "qvl/data/DataSource.h"
#include "qvl/services/Abort.h"
#include "qvl/ui/DataLink.h"
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>

namespace qvl {

TDBMemo::TDBMemo(QWidget *parent) : QPlainTextEdit(parent), TControl(this), m_link(new TFieldDataLink(this))
{
    setTabChangesFocus(true);
    connect(m_link, &TFieldDataLink::recordChanged, this, &TDBMemo::loadFromField);
    connect(this, &QPlainTextEdit::textChanged, this, &TDBMemo::onTextChanged);
}

TDataSource *TDBMemo::dataSource() const { return m_link->dataSource(); }
void TDBMemo::setDataSource(TDataSource *ds) { m_link->setDataSource(ds); }
QString TDBMemo::dataField() const { return m_link->fieldName(); }
void TDBMemo::setDataField(const QString &name) { m_link->setFieldName(name); }
TField *TDBMemo::Field() const { return m_link->field(); }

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
        if (max > 0 && toPlainText().size() > max) {
            const QString cut = toPlainText().left(max);
            QSignalBlocker block(this);
            setPlainText(cut);
            moveCursor(QTextCursor::End);
        }
    }
    fire(OnChange);
    if (!m_loading && m_modified && !hasFocus() && m_link->editing() && Field())
        RunEvent([this] { updateRecord(); });
}

void TDBMemo::updateRecord()
{
    if (!m_modified)
        return;
    TField *f = Field();
    if (!f)
        return;
    if (!m_link->editing()) {
        loadFromField();
        return;
    }
    f->SetText(toPlainText());
    m_modified = false;
}

bool TDBMemo::prepareTyping()
{
    if (!dataSource())
        return true;
    if (!Field())
        return false;
    if (m_link->editing())
        return true;
    bool ok = false;
    RunEvent([&] { ok = m_link->edit(); });
    return ok && m_link->editing();
}

void TDBMemo::keyPressEvent(QKeyEvent *e)
{
    QChar replaced;
    if (!filterKey(e, &replaced)) {
        e->accept();
        return;
    }
    auto copy = withChar(e, replaced);
    QKeyEvent *ke = copy ? copy.get() : e;
    const QString t = ke->text();
    const bool typing = ke->matches(QKeySequence::Paste) || ke->matches(QKeySequence::Cut)
        || ke->key() == Qt::Key_Backspace || ke->key() == Qt::Key_Delete
        || ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter
        || (!t.isEmpty() && t[0].isPrint() && !(ke->modifiers() & Qt::ControlModifier));
    if (typing && !isReadOnly()) {
        if (!prepareTyping()) {
            e->accept();
            return;
        }
        const int max = effectiveMaxLength();
        const bool inserts = !t.isEmpty() && (t[0].isPrint() || ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter);
        if (inserts && max > 0 && !textCursor().hasSelection() && toPlainText().size() >= max) {
            e->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(ke);
    e->setAccepted(ke->isAccepted());
}

void TDBMemo::insertFromMimeData(const QMimeData *source)
{
    if (!prepareTyping())
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

void TDBMemo::focusInEvent(QFocusEvent *e)
{
    QPlainTextEdit::focusInEvent(e);
    if (isFocusMoveInWindow(e))
        fire(OnEnter);
}

void TDBMemo::focusOutEvent(QFocusEvent *e)
{
    QPlainTextEdit::focusOutEvent(e);
    if (!isFocusMoveInWindow(e))
        return;
    if (!RunEvent([this] { updateRecord(); })) {
        QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
        return;
    }
    fire(OnExit);
}

} // namespace qvl
