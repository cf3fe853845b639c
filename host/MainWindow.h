#pragma once
#include <QMainWindow>
#include <memory>

class QMdiArea;
class ModuleLoader;
namespace Ui {
class MainWindow;
}

// The host's MDI window. Its menu opens the module's screens; closing it closes every screen
// first (a screen may refuse, and then the window stays open).
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(ModuleLoader &module, QWidget *parent = nullptr);
    ~MainWindow() override;

    QMdiArea *mdiArea() const;
    // Opens the asset register (the module's IniProc); false with the reason shown.
    bool openCadastroBem();
    bool openEntry(const char *entry); // another entry point of the module
    void setSessionText(const QString &text);

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    std::unique_ptr<Ui::MainWindow> ui;
    ModuleLoader &m_module;
};
