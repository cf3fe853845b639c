/*
 * Shows that work is in progress with a wait cursor and, on request, a panel covering a window.
 * Each activation pushes a level onto one shared stack and each deactivation pops the newest, so
 * calls must pair up and may nest. Step texts and the moving bar go to the panel of the newest
 * level. RunEvent notes the stack depth before a handler and unwinds to it when the handler
 * throws.
 */
#include "qvl/core/Showavi.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVector>
#include <QWidget>

namespace qvl {

namespace {
// The panel belongs to its host widget, so the pointer turns null if that window is destroyed
// first.
struct Level {
    bool cursor = false;
    QPointer<QLabel> panel;
    QElapsedTimer clock;
    QString step;
};
const QString kWait = QStringLiteral("Aguarde, processando...");
QVector<Level> g_levels; // UI thread only

// The window the user looks at: a modal window open above the form, else the form.
QWidget *panelHost(QWidget *form)
{
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != form->window() && !modal->isAncestorOf(form))
        return modal;
    return form;
}

QLabel *makePanel(QWidget *form)
{
    auto *panel = new QLabel(kWait, panelHost(form));
    panel->setObjectName(QStringLiteral("qvlShowAvi"));
    panel->setAlignment(Qt::AlignCenter);
    panel->setAutoFillBackground(true);
    panel->setStyleSheet(QStringLiteral("QLabel { background: rgba(255,255,255,200); font-weight: bold; }"));
    panel->setWordWrap(true);
    panel->setGeometry(panel->parentWidget()->rect());
    panel->show();
    panel->raise();
    // Paints at once; a queued paint would wait until the caller's work returns to the event loop.
    panel->repaint();
    return panel;
}
} // namespace

void ActiveShowAvi(QWidget *form, int kind)
{
    Level level;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        level.cursor = true;
    }
    if (kind == saPanel && form && qobject_cast<QApplication *>(QCoreApplication::instance()))
        level.panel = makePanel(form);
    level.clock.start();
    // Pushed even without cursor or panel, so that the matching DeactiveShowAvi does not pop an
    // outer level.
    g_levels.push_back(level);
}

void DeactiveShowAvi()
{
    if (g_levels.isEmpty())
        return;
    Level level = g_levels.takeLast();
    if (level.cursor && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
    delete level.panel.data();
}

void ShowAviStep(const QString &step)
{
    // A newest level without a panel drops the step, even when an older level has one.
    if (g_levels.isEmpty() || !g_levels.last().panel)
        return;
    Level &level = g_levels.last();
    level.step = step;
    // Whole seconds, rounded down: 2999 ms shows as 2.
    const qint64 seconds = level.clock.elapsed() / 1000;
    level.panel->setText(QStringLiteral("%1\n%2 (%3 s)").arg(kWait, step).arg(seconds));
    level.panel->repaint();
}

ShowAviWaiting::ShowAviWaiting()
{
    if (g_levels.isEmpty() || !g_levels.last().panel)
        return;
    QLabel *panel = g_levels.last().panel;
    auto *bar = new QProgressBar(panel);
    bar->setObjectName(QStringLiteral("qvlShowAviBar"));
    bar->setRange(0, 0); // busy: the bar moves without a known end
    bar->setTextVisible(false);
    const QRect r = panel->rect();
    // At most 320 wide, with a margin on narrow panels: 800 gives 320, 200 gives 180.
    const int width = qMin(320, r.width() - 20);
    bar->setGeometry(r.center().x() - width / 2, r.center().y() + 30, width, 14);
    bar->show();
    // The seconds go on counting while the event loop runs.
    auto *tick = new QTimer(bar);
    // Reads the newest level at every tick, as the stack can change while the event loop runs.
    QObject::connect(tick, &QTimer::timeout, bar, [] {
        if (!g_levels.isEmpty() && g_levels.last().panel) {
            const Level &level = g_levels.last();
            const qint64 seconds = level.clock.elapsed() / 1000;
            level.panel->setText(level.step.isEmpty()
                                     ? QStringLiteral("%1 (%2 s)").arg(kWait).arg(seconds)
                                     : QStringLiteral("%1\n%2 (%3 s)").arg(kWait, level.step).arg(seconds));
        }
    });
    tick->start(500);
    m_bar = bar;
}

ShowAviWaiting::~ShowAviWaiting()
{
    // The panel may be gone already (it owns the bar): only a bar still on a panel is removed.
    for (const Level &level : std::as_const(g_levels))
        if (level.panel && m_bar && m_bar->parent() == level.panel.data()) {
            // The timer is a child of the bar and stops with it.
            delete m_bar;
            return;
        }
}

QWidget *ShowAviPanel()
{
    for (auto it = g_levels.crbegin(); it != g_levels.crend(); ++it)
        if (it->panel)
            return it->panel;
    return nullptr;
}

int ShowAviLevel()
{
    return int(g_levels.size());
}

void RestoreShowAvi(int level)
{
    // From depth 3, level 1 pops two; a level at or above the current depth pops nothing.
    while (g_levels.size() > qMax(level, 0))
        DeactiveShowAvi();
}

} // namespace qvl
