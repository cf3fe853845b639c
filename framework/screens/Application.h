#pragma once
#include "qvl/Global.h"
#include "qvl/screens/FormBase.h"
#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <type_traits>

#include <QMdiArea>
class QMdiSubWindow;
class QWidget;

namespace qvl {

// The running application as the screens see it: the host's main window and MDI area, the
// screens it owns, and the screen cursor. A module's entry points take no arguments, so
// they reach it through Application(); nothing else in the framework is global like this.
// UI thread only.
class QVL_EXPORT TApplication : public QObject {
    Q_OBJECT
public:
    // The newest instance is Application() until it is destroyed (then the one before it).
    explicit TApplication(QObject *parent = nullptr);
    ~TApplication() override; // destroys the screens it still owns

    void SetMainWindow(QWidget *w);
    QWidget *MainWindow() const { return m_mainWindow; }
    // Grid screens are shown as children of this area; without one they are top-level windows.
    void SetMdiArea(QMdiArea *area);
    QMdiArea *MdiArea() const { return m_mdiArea; }

    // Creates a screen owned by the application: constructs it, runs its creation steps
    // (TFormBase::DoCreate: the framework's, then the screen's FormCreate) and keeps it until
    // it is destroyed or DestroyForms runs. When a creation step throws, the half-built
    // screen is destroyed and the exception passes on.
    template <class T> T *CreateForm()
    {
        T *form = new T(formParent<T>());
        try {
            if constexpr (std::is_base_of_v<TFormBase, T>)
                static_cast<TFormBase *>(form)->DoCreate();
        } catch (...) {
            delete form;
            throw;
        }
        Adopt(form);
        return form;
    }
    // Takes ownership of a screen built elsewhere.
    void Adopt(QWidget *form);
    QList<QWidget *> Forms() const;
    // Destroys one screen now, with its MDI child window; no closing steps run.
    void DestroyForm(QWidget *form);
    // Destroys every screen still alive (the host calls it before it unloads a module, whose
    // code the screens run).
    void DestroyForms();

    // Shows a screen as a child window of the MDI area (a top-level window when there is
    // none), maximised or in its normal size, brings it to the front and activates it.
    // Closing the child window closes the screen (which may refuse).
    void ShowMdiChild(QWidget *form, bool maximised);
    // The MDI child window holding form; nullptr when it is not in the area.
    QMdiSubWindow *SubWindowOf(const QWidget *form) const;

    // Screen cursor: crHourGlass sets the wait cursor over the whole application, crDefault
    // takes it away again. Setting the same shape twice changes nothing.
    void SetScreenCursor(Qt::CursorShape shape);
    Qt::CursorShape ScreenCursor() const { return m_cursor; }

private:
    template <class T> QWidget *formParent() const
    {
        // Modal screens centre on the main window; MDI children are re-parented when shown.
        if constexpr (std::is_base_of_v<QDialog, T>)
            return m_mainWindow;
        else
            return nullptr;
    }
    void onSubWindowActivated(QMdiSubWindow *sub);

    QPointer<TApplication> m_previous; // current again when this one goes
    QPointer<QWidget> m_mainWindow;
    QPointer<QMdiArea> m_mdiArea;
    QList<QPointer<QWidget>> m_forms;
    Qt::CursorShape m_cursor = Qt::ArrowCursor;
};

// The application object in force (one is created on first use when the host made none).
QVL_EXPORT TApplication &Application();

constexpr Qt::CursorShape crHourGlass = Qt::WaitCursor;
constexpr Qt::CursorShape crDefault = Qt::ArrowCursor;

// Hourglass for a scope: set on construction, back to the cursor it found on destruction,
// also when the work throws. Guards nest: an inner one leaves the outer work's hourglass.
class QVL_EXPORT ScreenCursorGuard {
public:
    ScreenCursorGuard() : m_previous(Application().ScreenCursor()) { Application().SetScreenCursor(crHourGlass); }
    ~ScreenCursorGuard() { Application().SetScreenCursor(m_previous); }
    ScreenCursorGuard(const ScreenCursorGuard &) = delete;
    ScreenCursorGuard &operator=(const ScreenCursorGuard &) = delete;

private:
    Qt::CursorShape m_previous;
};

} // namespace qvl
