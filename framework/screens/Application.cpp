/*
 * Tracks the current application object, the screens it owns and their MDI child windows.
 * Instances form a chain through m_previous, so destroying the current one brings back the one
 * before. Adopted screens are held as QPointers, since a screen may also be destroyed elsewhere.
 * Showing a screen wraps it in a child window once; later activations of that window reach the
 * screen's DoActivate, which acts only after DoCreate has finished.
 */
#include "qvl/screens/Application.h"
#include "qvl/core/Abort.h"
#include <QApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace qvl {

namespace {
TApplication *g_current = nullptr;
}

void TFormBase::DoCreate()
{
    if (m_created)
        return;
    FrameworkCreate();
    FormCreate();
    // Set last: if a creation step throws, the flag stays false and activations remain ignored.
    m_created = true;
}

void TFormBase::DoActivate()
{
    if (m_created)
        RunEvent([this] { FormActivate(); });
}

TApplication::TApplication(QObject *parent) : QObject(parent), m_previous(g_current)
{
    g_current = this;
}

TApplication::~TApplication()
{
    DestroyForms();
    SetScreenCursor(crDefault);
    if (g_current == this)
        g_current = m_previous;
}

TApplication &Application()
{
    // The constructor itself sets g_current, so the result needs no storing.
    if (!g_current)
        new TApplication(qApp); // owned by the Qt application, gone at its end
    return *g_current;
}

void TApplication::SetMainWindow(QWidget *w)
{
    m_mainWindow = w;
}

void TApplication::SetMdiArea(QMdiArea *area)
{
    if (m_mdiArea)
        disconnect(m_mdiArea, nullptr, this, nullptr);
    m_mdiArea = area;
    if (area)
        connect(area, &QMdiArea::subWindowActivated, this, &TApplication::onSubWindowActivated);
}

void TApplication::Adopt(QWidget *form)
{
    if (!form)
        return;
    for (const auto &f : m_forms)
        if (f == form)
            return;
    m_forms.append(form);
    // QPointers to the form are already null when destroyed is emitted, so removing null entries
    // drops it.
    connect(form, &QObject::destroyed, this,
            [this] { m_forms.removeIf([](const QPointer<QWidget> &p) { return p.isNull(); }); });
}

QList<QWidget *> TApplication::Forms() const
{
    QList<QWidget *> out;
    for (const auto &f : m_forms)
        if (f)
            out.append(f);
    return out;
}

void TApplication::DestroyForms()
{
    // Works on a copy, because each deletion fires the handler that edits m_forms. A screen that
    // died with an earlier one reads as null and is skipped.
    const QList<QPointer<QWidget>> forms = m_forms;
    m_forms.clear();
    for (const auto &f : forms)
        DestroyForm(f);
}

void TApplication::DestroyForm(QWidget *form)
{
    if (!form)
        return;
    // Looked up before the delete, while the form still has its parent.
    QPointer<QMdiSubWindow> sub = SubWindowOf(form);
    delete form;
    delete sub.data(); // the empty child window would linger in the area
}

QMdiSubWindow *TApplication::SubWindowOf(const QWidget *form) const
{
    if (!form)
        return nullptr;
    auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
    return sub && sub->widget() == form ? sub : nullptr;
}

void TApplication::ShowMdiChild(QWidget *form, bool maximised)
{
    if (!form)
        return;
    QMdiSubWindow *sub = SubWindowOf(form);
    if (!sub && m_mdiArea) {
        sub = m_mdiArea->addSubWindow(form);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowIcon(form->windowIcon());
        // The screen may be destroyed on its own (it frees itself after closing): its child
        // window goes with it.
        QPointer<QMdiSubWindow> guard(sub);
        connect(form, &QObject::destroyed, sub, [guard] {
            if (guard)
                guard->deleteLater();
        });
    }
    QWidget *window = sub ? static_cast<QWidget *>(sub) : form;
    if (maximised)
        window->showMaximized();
    else
        window->showNormal();
    form->show();
    window->raise();
    if (sub && m_mdiArea)
        m_mdiArea->setActiveSubWindow(sub);
    else
        form->activateWindow();
}

void TApplication::onSubWindowActivated(QMdiSubWindow *sub)
{
    if (!sub)
        return;
    if (auto *form = dynamic_cast<TFormBase *>(sub->widget()))
        form->DoActivate();
}

void TApplication::SetScreenCursor(Qt::CursorShape shape)
{
    if (shape == m_cursor)
        return;
    // Qt stacks override cursors. Popping ours before pushing the next keeps at most one: from
    // hourglass to a cross, the depth goes 1, 0, 1.
    if (m_cursor != crDefault && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
    m_cursor = shape;
    if (shape != crDefault && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(QCursor(shape));
}

} // namespace qvl
