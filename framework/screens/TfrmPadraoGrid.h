#pragma once
#include "qvl/screens/FormBase.h"
#include "qvl/screens/ui_TfrmPadraoGrid.h"
#include <QMainWindow>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;
class QMdiSubWindow;


namespace qvl {

class TClientDataSet;
class TDataSource;
class TDBGrid;
class TDBNavigator;
class TDBText;
class TLabel;
class TMessages;
class TPageControl;
class TPanel;
class TSpeedButton;
class TTabSheet;

// Base of the register screens: a list in a grid plus form pages, shown as an MDI child.
//
// Components (owned by the screen, named as below so that tests and Designer find them):
//   panMenu (tool bar): sbtIncluir, sbtAlterar, sbtExcluir, sbtGravar (post), sbtCancelar,
//     sbtPesquisar, sbtVerificar (refresh), sbtImprimir (disabled), sbtAjuda, lblCodTela,
//     sbtFechar
//   panTopo: empty slot above the pages for the screen's own panels (InsertTopWidget)
//   pgcPadrao with tshPadrao holding dbgPadrao
//   panNavigator with dbtNome and dbnPadrao
//   mnuMenu: mnuOperacao (… separator, mnuListagem, mnuConfigImpressora, both disabled) and
//     mnuManutencao (mnuIncluir, mnuAlterar, mnuExcluir, mnuGravar, mnuCancelar,
//     mnuPesquisar, mnuVerificar, separator, mnuFechar)
//   dtsPadrao: the data source the standard buttons, dbgPadrao, dbtNome and dbnPadrao act on
//   msgPadrao: the screen's message table
//
// Each menu item of a standard button runs that button's handler, also when the button
// itself is disabled; its enabled state follows the button only when SyncMenuItems runs
// (the base's dtsPadraoStateChange ends with it), so a screen may disable a button while
// its menu item stays usable.
//
// Lifecycle: TApplication::CreateForm builds it; FormCreate (the screen's) runs after the
// base's creation. Closing (sbtFechar, the menu, the child window's close box) runs the
// screen's FormClose first — an abort there (Consiste::MensErro) keeps the screen open —
// then the base's close, which asks nothing and frees the screen.
class QVL_EXPORT TfrmPadraoGrid : public QMainWindow, public TFormBase, public Ui::TfrmPadraoGrid {
    Q_OBJECT
public:
    explicit TfrmPadraoGrid(QWidget *parent = nullptr);
    ~TfrmPadraoGrid() override;

    QString CodTela() const override;
    void SetCodTela(const QString &code);

    // Closes as the close button does; false when the screen refused.
    bool Close();
    QMdiSubWindow *SubWindow() const;

    // Standard actions on dtsPadrao's data set (a client data set; nothing when it has
    // none). A screen overrides them to add its steps and calls these for the framework's.
    virtual void sbtIncluirClick();     // Insert
    virtual void sbtAlterarClick();     // Edit
    virtual void sbtExcluirClick();     // asks "Confirma a exclusão do registro?", then Delete
    virtual void sbtGravarClick();      // writes the focused control's text, then Post
    virtual void sbtCancelarClick();    // Cancel
    virtual void sbtPesquisarClick();   // lookup over the list; the chosen row becomes current
    virtual void sbtVerificarClick() {} // refresh: the screen reloads what it shows
    virtual void sbtImprimirClick() {}
    virtual void sbtAjudaClick();
    virtual void sbtFecharClick();
    // Enabling of the standard buttons by dtsPadrao's state (then SyncMenuItems); runs at
    // every state change and when dtsPadrao gets another data set. A screen overrides it,
    // calls this first, then applies its own enabling.
    virtual void dtsPadraoStateChange();
    // Menu items of the standard buttons take their button's enabled state.
    void SyncMenuItems();
    // The menu item that mirrors a standard button (nullptr for other buttons).
    QAction *MenuItemOf(const TSpeedButton *button) const;

    // The controls of TfrmPadraoGrid.ui (panMenu, the sbt… buttons, lblCodTela, panTopo,
    // pgcPadrao, tshPadrao, dbgPadrao, panNavigator, dbtNome, dbnPadrao, the mnu… menus and
    // items) are public members through the Ui:: base, set by setupUi.
    TDataSource *dtsPadrao = nullptr;
    TMessages *msgPadrao = nullptr;

protected:
    // The screen's closing steps; throw (abort) to keep the screen open.
    virtual void FormClose() {}

    // Layout helpers for a screen whose own parts come from its .ui:
    // a panel above the pages; a tool-bar button after the standard ones (before the screen
    // code); a page at the end of pgcPadrao; a menu item in mnuOperacao before its separator.
    void InsertTopWidget(QWidget *w);
    void AddToolButton(TSpeedButton *b);
    void AddPage(TTabSheet *page, const QString &caption = QString());
    void AddOperacaoItem(QAction *item);
    // The data set of dtsPadrao when it is a client data set.
    TClientDataSet *PadraoDataSet() const;

    void FrameworkCreate() override;
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void wireButton(TSpeedButton *button, QAction *item, void (TfrmPadraoGrid::*handler)());
    QList<QPair<TSpeedButton *, QAction *>> m_mirrors;
    bool m_closing = false;
};

} // namespace qvl
