#include "qvl/ui/TDBEdit.h"
#include "qvl/core/Abort.h"
#include "qvl/data/DataSource.h"
#include "qvl/data/Format.h"
#include "ui/DataLink.h"
#include <QKeyEvent>

namespace qvl {

TDBEdit::TDBEdit(QWidget *parent) : TCustomEdit(parent), TFieldControl(this)
{
    connect(m_link, &TFieldDataLink::recordChanged, this, [this] {
        if (!m_writing)
            loadFromField();
    });
}

void TDBEdit::setMaxLength(int n)
{
    m_maxLength = n;
    applyFieldLimits();
}

void TDBEdit::applyFieldLimits()
{
    // The limit is for typing: a longer display text (formatted number) must stay whole.
    int limit = 32767;
    if (hasFocus()) {
        TField *f = Field();
        if (m_maxLength > 0)
            limit = m_maxLength;
        else if (f && f->DataType() == FieldType::String && f->Size() > 0)
            limit = f->Size();
    }
    if (QLineEdit::maxLength() != limit) // Qt re-sets the text (and loses the selection)
        QLineEdit::setMaxLength(limit);
}

QString TDBEdit::fieldText(TField *f, bool editing) const
{
    return editing ? f->Text() : f->DisplayText();
}

QString TDBEdit::maskFor(TField *f, bool focused) const
{
    return focused ? f->EditMask() : QString();
}

void TDBEdit::writeField(TField *f, const QString &text)
{
    f->SetText(text);
}

// Shows the field as the focus state wants it: edit text with the field's mask while
// focused, display text otherwise. asChange: the text is new data (OnChange fires).
void TDBEdit::showFieldText(bool asChange)
{
    TField *f = Field();
    const bool focused = hasFocus();
    QString text;
    QString mask;
    if (f) {
        setAlignment(f->DataType() == FieldType::Float ? Qt::AlignRight | Qt::AlignVCenter
                                                       : Qt::AlignLeft | Qt::AlignVCenter);
        mask = maskFor(f, focused);
        m_editMask = mask;
        applyQtMask(mask);
        text = fieldText(f, focused);
        if (!mask.isEmpty())
            text = EditMask(mask).apply(text);
    } else if (!dataSource()) {
        return; // unbound: a plain edit
    }
    applyFieldLimits();
    m_modified = false;
    // Same text: keep the user's cursor and selection.
    if (mask.isEmpty() ? text == this->text()
                       : EditMask(mask).valueFromText(text) == EditMask(mask).valueFromText(displayText()))
        return;
    m_loading = true;
    if (asChange)
        setText(text);
    else
        swapText(text);
    m_loading = false;
}

void TDBEdit::loadFromField()
{
    showFieldText(true);
}

void TDBEdit::textChangedEvent()
{
    const bool byUserOrProgram = !m_loading && !m_swapping;
    if (byUserOrProgram)
        m_modified = true;
    TCustomEdit::textChangedEvent();
    if (byUserOrProgram && m_modified)
        storeProgramChange();
}

void TDBEdit::updateRecord()
{
    if (!m_modified)
        return;
    TField *f = Field();
    if (!f)
        return;
    if (!m_link->editing()) {
        // Nothing may be stored while browsing: show the data again.
        showFieldText(false);
        return;
    }
    const QString typed = Text();
    m_writing = true;
    try {
        writeField(f, typed);
    } catch (...) {
        m_writing = false;
        throw;
    }
    m_writing = false;
    m_modified = false;
    // A handler may have normalised the value: that is a change of the text.
    const bool normalised = fieldText(f, true) != typed;
    showFieldText(normalised);
}

namespace {
bool isNumberField(TField *f)
{
    return f && f->DataType() == FieldType::Float;
}
} // namespace

QString TDBEdit::characterRefusal(QChar c) const
{
    // Digits, sign, separators, exponent and a trailing percent: what parseFloat reads.
    static const QString kNumber = QStringLiteral("0123456789,.-+eE% ");
    if (isNumberField(Field()) && !kNumber.contains(c))
        return QStringLiteral("Este campo aceita apenas números.");
    return TCustomEdit::characterRefusal(c);
}

QString TDBEdit::discardedReport(QChar c) const
{
    if (isNumberField(Field())) {
        if (c == u'-')
            return QStringLiteral("Este campo não aceita valores negativos.");
        if (c.isLetter() || c == u'+')
            return QStringLiteral("Este campo aceita apenas números.");
    }
    return TCustomEdit::discardedReport(c);
}

bool TDBEdit::beforeTyping(QKeyEvent *)
{
    return m_link->prepareChange(m_insertWhenEmpty);
}

void TDBEdit::afterFocusIn()
{
    if (!m_modified)
        showFieldText(false);
    else
        applyFieldLimits();
}

bool TDBEdit::beforeExit()
{
    if (!RunEvent([this] { updateRecord(); }))
        return false;
    if (!m_modified)
        showFieldText(false);
    return true;
}

void TDBEdit::focusOutEvent(QFocusEvent *e)
{
    TCustomEdit::focusOutEvent(e);
    applyFieldLimits();
}

} // namespace qvl
