#include "qvl/ui/TDBComboBox.h"
#include "core/TextSearch.h"
#include "qvl/core/Abort.h"
#include "qvl/data/DataSource.h"
#include "ui/DataLink.h"
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace qvl {

TDBComboBox::TDBComboBox(QWidget *parent) : TWidgetControl(parent), TFieldControl(this)
{
    setEditable(false);
    connect(m_link, &TFieldDataLink::recordChanged, this, &TDBComboBox::loadFromField);
    connect(this, &QComboBox::activated, this, &TDBComboBox::onActivated);
    connect(this, &QComboBox::currentIndexChanged, this, &TDBComboBox::onIndexChanged);
}

QStringList TDBComboBox::Items() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << itemText(i);
    return out;
}

void TDBComboBox::SetItems(const QStringList &texts)
{
    m_loading = true;
    clear();
    addItems(texts);
    // Filling an empty list selects its first item, so the selection is cleared before the field
    // decides it.
    setCurrentIndex(-1);
    m_loading = false;
    loadFromField();
}

QString TDBComboBox::codeOf(const QString &itemText)
{
    // Only the first separator counts: "01 - Obras - Norte" has it at position 2 and gives "01".
    const int sep = itemText.indexOf(QStringLiteral(" - "));
    return (sep < 0 ? itemText : itemText.left(sep)).trimmed();
}

QString TDBComboBox::CurrentCode() const
{
    return currentIndex() < 0 ? QString() : codeOf(currentText());
}

static int indexOfCode(const QComboBox *c, const QString &code)
{
    const QString wanted = code.trimmed();
    // An empty code never matches, so an item with an empty code can't be selected this way.
    if (wanted.isEmpty())
        return -1;
    for (int i = 0; i < c->count(); ++i)
        if (TDBComboBox::codeOf(c->itemText(i)) == wanted)
            return i;
    return -1;
}

// A field with text handlers shows and takes the items' whole texts (its handlers convert
// them); any other field stores the item's code.
static bool convertsText(const TField *f)
{
    return f->OnGetText && f->OnSetText;
}

void TDBComboBox::storeChoice(TField *f)
{
    if (convertsText(f))
        f->SetText(currentIndex() < 0 ? QString() : currentText());
    else
        f->SetText(CurrentCode());
}

bool TDBComboBox::SelectCode(const QString &code)
{
    const int i = indexOfCode(this, code);
    // An unknown code clears the selection; a field being edited that held "02" is then stored
    // empty.
    setCurrentIndex(i);
    // The program chose: store it as the user's choice would be stored.
    if (!m_loading && m_link->editing())
        if (TField *f = Field(); f && f->AsString() != CurrentCode())
            RunEvent([&] { storeChoice(f); });
    return i >= 0;
}

void TDBComboBox::loadFromField()
{
    if (!dataSource())
        return;
    TField *f = Field();
    m_loading = true;
    if (f && convertsText(f)) {
        const QString shown = f->DisplayText();
        setCurrentIndex(shown.isEmpty() ? -1 : findText(shown, Qt::MatchExactly));
    } else {
        setCurrentIndex(f ? indexOfCode(this, f->AsString()) : -1);
    }
    m_loading = false;
}

void TDBComboBox::onIndexChanged(int)
{
    fire(OnChange);
}

void TDBComboBox::onActivated(int)
{
    // A choice of the user: store the code at once.
    TField *f = Field();
    if (!f || m_loading)
        return;
    if (!m_link->editing()) {
        // Puts the list back on the field's value, as the choice can't be stored.
        loadFromField();
        return;
    }
    RunEvent([&] { storeChoice(f); });
}

bool TDBComboBox::prepareChange()
{
    return !m_readOnly && m_link->prepareChange();
}

void TDBComboBox::keyPressEvent(QKeyEvent *e)
{
    QChar replaced;
    if (!filterKey(e, &replaced)) {
        // Enter is no choice: discarded here, it still moves the screen on.
        e->setAccepted(m_discarded != u'\r');
        return;
    }
    const QString typed = replaced.isNull() ? e->text() : QString(replaced);
    if (!isEditable() && !typed.isEmpty() && typed[0].isPrint() && !typed[0].isSpace() &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        pickTyped(typed);
        e->accept();
        return;
    }
    const int k = e->key();
    const bool changes = k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_PageUp || k == Qt::Key_PageDown ||
                         k == Qt::Key_Home || k == Qt::Key_End || (!e->text().isEmpty() && e->text()[0].isPrint()) ||
                         (k == Qt::Key_F4) || (k == Qt::Key_Space);
    if (changes && !prepareChange()) {
        e->accept();
        return;
    }
    QComboBox::keyPressEvent(e);
}

int TDBComboBox::findTyped(const QString &typed, int from) const
{
    const QString wanted = SearchKey(typed);
    const int n = count();
    // The item's whole text first (its code), then the description after the code.
    for (bool description : {false, true})
        for (int k = 0; k < n; ++k) {
            const int i = (from + k) % n;
            const QString text = itemText(i);
            const int sep = text.indexOf(QStringLiteral(" - "));
            if (description && sep < 0)
                continue;
            if (SearchKey(description ? text.mid(sep + 3) : text).startsWith(wanted))
                return i;
        }
    return -1;
}

void TDBComboBox::pickTyped(const QString &typed)
{
    if (!m_typedAt.isValid() || m_typedAt.elapsed() > QApplication::keyboardInputInterval())
        m_typed.clear();
    m_typedAt.start();
    m_typed += typed;
    if (count() == 0)
        return;
    // Keys typed in quick succession narrow the search ("1", "10"); one key typed again, or
    // a key that narrows to nothing, starts over from the next item.
    const int current = currentIndex();
    int i = m_typed.size() > 1 ? findTyped(m_typed, std::max(current, 0)) : -1;
    if (i < 0) {
        if (m_typed.count(m_typed[0]) != m_typed.size())
            m_typed = typed;
        i = findTyped(m_typed.left(1), (current + 1) % count());
    }
    if (i < 0 || i == currentIndex() || !prepareChange())
        return;
    setCurrentIndex(i);
    emit activated(i);
    emit textActivated(itemText(i));
}

void TDBComboBox::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && !prepareChange()) {
        e->accept();
        return;
    }
    QComboBox::mousePressEvent(e);
}

void TDBComboBox::wheelEvent(QWheelEvent *e)
{
    // The wheel scrolls the screen, it does not change data.
    e->ignore();
}

} // namespace qvl
