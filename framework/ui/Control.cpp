#include "qvl/ui/Control.h"
#include "qvl/core/Abort.h"
#include "qvl/data/DataSource.h"
#include "qvl/ui/TCustomEdit.h"
#include "qvl/ui/TLabel.h"
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QWidget>

namespace qvl {

QColor colorValue(const QString &name)
{
    static const QHash<QString, QColor> colors = {
        {QStringLiteral("clwindow"), QColor(255, 255, 255)}, {QStringLiteral("clbtnface"), QColor(240, 240, 240)},
        {QStringLiteral("clinfobk"), QColor(255, 255, 225)}, {QStringLiteral("clwhite"), QColor(255, 255, 255)},
        {QStringLiteral("clblack"), QColor(0, 0, 0)},        {QStringLiteral("clgray"), QColor(128, 128, 128)},
        {QStringLiteral("clred"), QColor(255, 0, 0)},        {QStringLiteral("clyellow"), QColor(255, 255, 0)},
    };
    // Case and surrounding blanks do not matter: " clRed " gives 255, 0, 0. A missing name gives a
    // default-constructed QColor, which is invalid.
    return colors.value(name.trimmed().toLower());
}

void applyColor(QWidget *w, const QString &name)
{
    const QColor c = colorValue(name);
    if (!c.isValid()) {
        // A default palette sets no roles of its own, so the widget inherits its colours again.
        w->setPalette(QPalette());
        w->setAutoFillBackground(false);
        return;
    }
    QPalette p = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive})
        for (auto role : {QPalette::Base, QPalette::Window, QPalette::Button})
            p.setColor(group, role, c);
    // Disabled display fields keep their colour: that is how the user sees them.
    for (auto role : {QPalette::Base, QPalette::Window, QPalette::Button})
        p.setColor(QPalette::Disabled, role, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

QString colorOf(const QWidget *w)
{
    if (const auto *c = dynamic_cast<const TControl *>(w))
        return c->color();
    return {};
}

int tagOf(const QWidget *w)
{
    if (const auto *c = dynamic_cast<const TControl *>(w))
        return c->tag();
    return 0;
}

void TControl::setColor(const QString &name)
{
    m_color = name;
    applyColor(m_self, name);
}

bool TControl::fire(const std::function<void()> &handler)
{
    // Calling an empty std::function would throw, so an unset handler counts as one that
    // succeeded.
    if (!handler)
        return true;
    return RunEvent(handler);
}

bool TControl::filterKey(QKeyEvent *e, QChar *replaced)
{
    *replaced = QChar();
    m_discarded = QChar();
    if (OnKeyDown) {
        int key = e->key();
        const auto mods = e->modifiers();
        if (!RunEvent([&] { OnKeyDown(key, mods); }))
            return false;
        if (key == 0)
            return false;
    }
    const QString text = e->text();
    if (OnKeyPress && text.size() == 1 && (text[0].isPrint() || text[0] == u'\b' || text[0] == u'\r')) {
        QChar ch = text[0];
        if (!RunEvent([&] { OnKeyPress(ch); }))
            return false;
        if (ch.isNull()) {
            m_discarded = text[0];
            return false;
        }
        if (ch != text[0])
            *replaced = ch;
    }
    return true;
}

std::unique_ptr<QKeyEvent> TControl::withChar(QKeyEvent *e, QChar replaced)
{
    if (replaced.isNull())
        return nullptr;
    // Only the text differs: when a handler turns a comma into a point, the copy still has the
    // comma's key code but carries "." as its text.
    return std::make_unique<QKeyEvent>(e->type(), e->key(), e->modifiers(), QString(replaced), e->isAutoRepeat(),
                                       ushort(e->count()));
}

// The caller owns copy and must keep it alive while it uses the returned pointer, which may point
// into it.
QKeyEvent *TControl::filteredKey(QKeyEvent *e, std::unique_ptr<QKeyEvent> &copy)
{
    QChar replaced;
    if (!filterKey(e, &replaced)) {
        e->accept();
        return nullptr;
    }
    copy = withChar(e, replaced);
    return copy ? copy.get() : e;
}

bool TControl::isFocusMoveInWindow(QFocusEvent *e) const
{
    switch (e->reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        return false;
    default:
        break;
    }
    // On focus-out Qt has already made the new widget the focus widget.
    QWidget *other = QApplication::focusWidget();
    if (e->type() == QEvent::FocusIn)
        return true;
    return other && other != m_self && ScreenOf(other) == ScreenOf(m_self);
}

QWidget *ScreenOf(const QWidget *w)
{
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (p->isWindow() || qobject_cast<const QMdiSubWindow *>(p))
            return const_cast<QWidget *>(p);
    return nullptr;
}

void SetRequired(QWidget *control, QWidget *label)
{
    control->setProperty("qvlRequired", true);
    if (control->toolTip().isEmpty())
        control->setToolTip(QStringLiteral("Campo obrigatório"));
    if (auto *l = qobject_cast<TLabel *>(label))
        l->SetRequiredMark(true);
}

bool IsRequired(const QWidget *control)
{
    return control && control->property("qvlRequired").toBool();
}

bool IsBlank(const QWidget *control)
{
    if (const auto *edit = qobject_cast<const TCustomEdit *>(control))
        return edit->Text().trimmed().isEmpty();
    if (const auto *edit = qobject_cast<const QLineEdit *>(control))
        return edit->text().trimmed().isEmpty();
    if (const auto *combo = qobject_cast<const QComboBox *>(control))
        return combo->currentText().trimmed().isEmpty();
    return false;
}

void bindControls(QWidget *root, TDataSource *ds)
{
    if (!root)
        return;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        auto *da = dynamic_cast<IDataAware *>(w);
        // A control that already has a source keeps it, so a second call with another source
        // leaves earlier bindings alone.
        if (da && !da->dataField().isEmpty() && !da->dataSource())
            da->setDataSource(ds);
    }
}

void updateFocusedControl()
{
    // With no focus widget the cast gives null and nothing happens. What updateRecord() throws
    // passes to the caller.
    if (auto *da = dynamic_cast<IDataAware *>(QApplication::focusWidget()))
        da->updateRecord();
}

} // namespace qvl
