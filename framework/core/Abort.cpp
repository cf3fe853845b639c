#include "qvl/core/Abort.h"
#include "qvl/core/Interaction.h"
#include "qvl/core/Showavi.h"
#include "qvl/data/DataSet.h"
#include <QApplication>

namespace qvl {

namespace {
int g_eventDepth = 0; // UI thread only

struct DepthGuard {
    DepthGuard() { ++g_eventDepth; }
    ~DepthGuard() { --g_eventDepth; }
};

void showError(const QString &text)
{
    try {
        Interaction().message(QApplication::activeWindow(), text, MsgType::Error, mbOK);
    } catch (...) {
        // A failing message box must not take the event loop down with it.
    }
}
} // namespace

void Abort()
{
    throw EAbort();
}

bool InEvent()
{
    return g_eventDepth > 0;
}

ModalLoopScope::ModalLoopScope() : m_savedDepth(g_eventDepth)
{
    g_eventDepth = 0;
}
ModalLoopScope::~ModalLoopScope()
{
    g_eventDepth = m_savedDepth;
}

bool RunEvent(const std::function<void()> &fn)
{
    if (!fn)
        return true;
    if (g_eventDepth > 0) {
        // Inner boundary: the outermost one decides what the user sees.
        DepthGuard depth;
        fn();
        return true;
    }
    DepthGuard depth;
    // Whatever the handler left on, the busy indicator goes when the event ends badly.
    const int busyLevel = ShowAviLevel();
    try {
        fn();
        return true;
    } catch (const EAbort &) {
    } catch (const EDatabaseError &e) {
        RestoreShowAvi(busyLevel);
        showError(e.message());
        return false;
    } catch (const std::exception &e) {
        RestoreShowAvi(busyLevel);
        showError(QString::fromUtf8(e.what()));
        return false;
    } catch (...) {
        RestoreShowAvi(busyLevel);
        showError(QStringLiteral("Erro inesperado."));
        return false;
    }
    RestoreShowAvi(busyLevel);
    return false;
}

} // namespace qvl
