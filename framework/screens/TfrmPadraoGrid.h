#pragma once
#include "qvl/screens/FormBase.h"
#include "qvl/screens/ui_TfrmPadraoGrid.h"
#include <QMainWindow>
#include <memory>

class QAction;
class QKeySequence;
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
//     sbtPesquisar, sbtVerificar (refresh), sbtImprimir (disabled), sbtExportar, sbtAjuda,
//     lblCodTela, sbtFechar
//   panTopo: empty slot above the pages for the screen's own panels (InsertTopWidget)
//   pgcPadrao with tshPadrao holding dbgPadrao
//   panNavigator with dbtNome, lblContador ("Registro 3 de 120": the position in the list
//     whose record dbtNome names, else in dtsPadrao's) and dbnPadrao; dbgPadrao's
//     name column (dbtNome's field) takes the width the other columns leave, and Pesquisar
//     searches that field first
//   mnuMenu: mnuOperacao (… separator, mnuExportar, mnuListagem, mnuConfigImpressora, the
//     last two disabled) and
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
// Commands: each standard button and its menu item are one command (ShareCommand): the
// menu item holds the caption, hint, shortcut and icon (freedesktop icon names, from the
// system theme or else Tango); the button shows the same icon and the hint with its
// shortcut. Shortcuts work while the focus is inside the screen, and only while their
// button is enabled (whatever the menu item's state). Ins Incluir, Ctrl+Enter (either Enter
// key) Alterar, Ctrl+Del Excluir, Ctrl+S Gravar, Ctrl+F Pesquisar, F5 Atualizar, F1 Ajuda,
// Ctrl+F4 Fechar (the screen's own, on every platform: the MDI child window loses that key,
// keeping its platform's others); Esc cancels an edit (asking first when something was typed).
// Too narrow for icons and captions, the tool bar shows icons only.
//
// Keyboard in the form pages (not in grids or memos): Enter moves to the next control
// while EnterMovesFocus() is on (the default). While a record is edited, Enter on the last
// control of a page leads to the first required control still empty (SetRequired) on the
// pages that follow, wrapping round; the next control as usual when none is left.
//
// Lifecycle: TApplication::CreateForm builds it; FormCreate (the screen's) runs after the
// base's creation. Closing (sbtFechar, the menu, the child window's close box, the host
// closing its windows) first resolves a record still being edited in any of the screen's
// data sets: "Sim" saves it through the screen's own sbtGravarClick, "Não" cancels it,
// "Cancelar" keeps the screen open — a save refused by a check keeps it open too, with what
// was typed. Then the screen's FormClose — an abort there (Consiste::MensErro) keeps the
// screen open — then the base's close, which frees the screen.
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
    // Export of the grid in view (GridInView) to XLSX or CSV, the file asked for first.
    // Enabled (Ctrl+Shift+E) while dtsPadrao browses rows.
    virtual void sbtExportarClick();
    // The grid the user is looking at: the focused one in the page in view, else the one of
    // that page showing dtsPadrao, else its first, else dbgPadrao.
    TDBGrid *GridInView() const;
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

    // Makes button and item one command (see the class comment). item may be null: a
    // hidden action of the screen then carries the shortcut and clicks the button. The hint
    // is the item's tool tip, or else the button's.
    void ShareCommand(TSpeedButton *button, QAction *item, const QString &iconName, const QKeySequence &key);

    // Enter moves to the next control in the form pages of every screen (a user setting).
    static bool EnterMovesFocus();
    static void SetEnterMovesFocus(bool on);

    // Esc: cancels the edit of dtsPadrao's data set, asking first when something was typed.
    void CancelaEdicao();
    // After Incluir and Alterar: unless the focus is already in a form page, the edit of
    // the name field (dbtNome's field of the data set being edited) gets it, its page shown.
    // From the page tabs of a form page without that edit, the page's first control gets it.
    // After Incluir the first required control still empty comes before it, wherever the
    // screen had put the focus.
    void FocusNameField();
    // The first required control still empty, enabled, on the form pages from the page at
    // index fromPage on (wrapping round), in focus order within a page; nullptr when none.
    QWidget *EmptyRequiredField(int fromPage = 1) const;
    // Shows the control's page and gives it the focus, as a click on the tab and then on the
    // control would (the control left runs its exit checks first); false when they refused.
    bool GoToField(QWidget *control);

    // The controls of TfrmPadraoGrid.ui (panMenu, the sbt… buttons, lblCodTela, panTopo,
    // pgcPadrao, tshPadrao, dbgPadrao, panNavigator, dbtNome, dbnPadrao, the mnu… menus and
    // items) are public members through the Ui:: base, set by setupUi.
    TLabel *lblContador = nullptr; // in panNavigator: "Registro 3 de 120"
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
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void resolvePendingEdits();
    TDataSet *countedDataSet() const;
    void fitToolBar();
    void showRecordCount();
    void watchRecordCount();
    void wireButton(TSpeedButton *button, QAction *item, void (TfrmPadraoGrid::*handler)());
    QList<QPair<TSpeedButton *, QAction *>> m_mirrors;
    bool m_closing = false;
};

} // namespace qvl
