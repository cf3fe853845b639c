#include "qvl/core/Showavi.h"
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QVector>
#include <QWidget>

namespace qvl {

namespace {
struct Level {
    bool cursor = false;
    QPointer<QWidget> panel;
};
QVector<Level> g_levels;   // UI thread only

QWidget *makePanel(QWidget *form)
{
    auto *panel = new QLabel(QStringLiteral("Aguarde, processando..."), form);
    panel->setObjectName(QStringLiteral("qvlShowAvi"));
    panel->setAlignment(Qt::AlignCenter);
    panel->setAutoFillBackground(true);
    panel->setStyleSheet(QStringLiteral("QLabel { background: rgba(255,255,255,200); font-weight: bold; }"));
    panel->setGeometry(form->rect());
    panel->show();
    panel->raise();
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
    if (kind == saPanel && form)
        level.panel = makePanel(form);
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

int ShowAviLevel() { return int(g_levels.size()); }

void RestoreShowAvi(int level)
{
    while (g_levels.size() > qMax(level, 0))
        DeactiveShowAvi();
}

} // namespace qvl
