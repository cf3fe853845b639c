/*
 * Connects the menu to the module's screens and to the MDI area's own window arrangement. Both
 * opening methods go through ModuleLoader, which loads the library on first use, and show its
 * error text here, so callers get only a bool. The module is held by reference and must outlive
 * the window.
 */
#include "MainWindow.h"
#include "ModuleLoader.h"
#include "qvl/core/Interaction.h"
#include "ui_MainWindow.h"
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

MainWindow::MainWindow(ModuleLoader &module, QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::MainWindow>()), m_module(module)
{
    ui->setupUi(this);
    connect(ui->actCadastroBem, &QAction::triggered, this, &MainWindow::openCadastroBem);
    connect(ui->actInventario, &QAction::triggered, this, [this] { openEntry("CriaInventario"); });
    connect(ui->actSair, &QAction::triggered, this, &QWidget::close);
    connect(ui->actCascata, &QAction::triggered, ui->mdiArea, &QMdiArea::cascadeSubWindows);
    connect(ui->actLadoALado, &QAction::triggered, ui->mdiArea, &QMdiArea::tileSubWindows);
}

// Defined here because unique_ptr needs the complete Ui::MainWindow to delete it, and the header
// only declares that class.
MainWindow::~MainWindow() = default;

QMdiArea *MainWindow::mdiArea() const
{
    return ui->mdiArea;
}

bool MainWindow::openCadastroBem()
{
    QString error;
    if (m_module.iniProc(&error))
        return true;
    qvl::Interaction().message(this, error, qvl::MsgType::Error, qvl::mbOK);
    return false;
}

bool MainWindow::openEntry(const char *entry)
{
    QString error;
    if (m_module.run(entry, &error))
        return true;
    qvl::Interaction().message(this, error, qvl::MsgType::Error, qvl::mbOK);
    return false;
}

void MainWindow::setSessionText(const QString &text)
{
    // Without a timeout the text stays until another message replaces it.
    ui->statusBar->showMessage(text);
}

void MainWindow::closeEvent(QCloseEvent *e)
{
    ui->mdiArea->closeAllSubWindows();
    // Closed child windows are deleted later; one still visible refused to close.
    for (const QMdiSubWindow *sub : ui->mdiArea->subWindowList())
        if (sub->isVisible()) {
            // One refusal keeps the main window open, but the screens that did close stay closed.
            e->ignore();
            return;
        }
    e->accept();
}
