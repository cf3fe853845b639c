/*
 * Joins the tool bar buttons, menu items and shortcuts of a grid screen to one set of handlers
 * that act on the data set behind dtsPadrao. The constructor builds and wires the commands;
 * FrameworkCreate later attaches the controls to the data source, whose signals from then on
 * decide which buttons are enabled, and the menu items copy the buttons. Keyboard handling moves
 * the focus through the pages and leads an edit to required fields still blank. Closing, whether
 * asked for by Close() or by Qt, first settles pending edits and then runs FormClose; m_closing
 * keeps those steps from running twice.
 */
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/core/Abort.h"
#include "qvl/core/Interaction.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/export/GridExport.h"
#include "qvl/screens/Application.h"
#include "qvl/services/Messages.h"
#include "qvl/ui/TDBEdit.h"
#include "qvl/ui/TDBGrid.h"
#include "qvl/ui/TPageControl.h"
#include "qvl/ui/TTabSheet.h"
#include "screens/ScreenClose.h"
#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStandardPaths>
#include <QTabBar>
#include <QTextEdit>

namespace qvl {

namespace {
// One flag for all the screens of the process; keyPressEvent reads it at each key, so a change
// acts at once on screens already open.
bool g_enterMovesFocus = true;

// Icons by freedesktop name: the desktop's theme when it has them, else Tango (installed
// with the project), so the tool bar looks the same on a bare X server.
QIcon themeIcon(const QString &name)
{
    // A static initialiser: the search paths and the theme are set up on the first call only, and
    // later calls go straight to the lookup.
    static const bool themed = [] {
        // Without a desktop (a bare X server, offscreen) Qt looks only in its resources.
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString &dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                            QStringLiteral("icons"), QStandardPaths::LocateDirectory))
            if (!paths.contains(dir))
                paths << dir;
        QIcon::setThemeSearchPaths(paths);
        // One icon stands for the whole set: a theme without it is replaced by Tango for the
        // entire application. The test has to follow setThemeSearchPaths, since its answer depends
        // on those paths.
        if (!QIcon::hasThemeIcon(QStringLiteral("document-new")))
            QIcon::setThemeName(QStringLiteral("Tango"));
        return true;
    }();
    (void)themed;
    return QIcon::fromTheme(name);
}

// Shared by the constructor, which gives this key to mnuFechar, and changeEvent, which takes the
// same key off the MDI child window.
const QKeySequence kCloseKey(Qt::CTRL | Qt::Key_F4);

// A command's shortcut runs only while its button is enabled: a screen may leave the menu
// item usable where it disables the button, the key still follows the button.
class ShortcutFollowsButton : public QObject {
public:
    // The filter is a child of the action it watches, so it lives exactly as long as the action;
    // the button may go earlier, hence the QPointer.
    ShortcutFollowsButton(QAction *item, TSpeedButton *button) : QObject(item), m_button(button)
    {
        item->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Returning true swallows the key before the action sees it. A destroyed button counts as
        // disabled. Mouse clicks on the menu item are not Shortcut events and pass through.
        return e->type() == QEvent::Shortcut && (!m_button || !m_button->isEnabled());
    }

private:
    QPointer<TSpeedButton> m_button;
};

QString withShortcut(const QString &hint, const QKeySequence &key)
{
    if (key.isEmpty())
        return hint;
    // Both arguments go in one arg call, so a "%2" inside the hint is not taken for a placeholder.
    // A hint "Gravar" with Ctrl+S becomes "Gravar (Ctrl+S)".
    return QStringLiteral("%1 (%2)").arg(hint, key.toString(QKeySequence::NativeText));
}
} // namespace

bool TfrmPadraoGrid::EnterMovesFocus()
{
    return g_enterMovesFocus;
}
void TfrmPadraoGrid::SetEnterMovesFocus(bool on)
{
    g_enterMovesFocus = on;
}

TfrmPadraoGrid::TfrmPadraoGrid(QWidget *parent) : QMainWindow(parent)
{
    // Has to come first: it creates the buttons, menu items, panels and pages that the rest of the
    // constructor uses.
    setupUi(this);
    InstallGridExportMenu();

    // Only created here; the grid, the name text and the navigator are attached to it in
    // FrameworkCreate.
    dtsPadrao = new TDataSource(this);
    dtsPadrao->setObjectName(QStringLiteral("dtsPadrao"));
    msgPadrao = new TMessages(this);
    msgPadrao->setObjectName(QStringLiteral("msgPadrao"));
    panTopo->hide(); // shown once a screen puts something in it
    // Every page caption is read whole: a window too narrow for all of them scrolls the tab
    // bar (its arrows) rather than cutting captions down to "For…".
    pgcPadrao->setUsesScrollButtons(true);
    pgcPadrao->setElideMode(Qt::ElideNone);
    pgcPadrao->setTabToolTip(0, pgcPadrao->tabText(0));
    lblContador = new TLabel(panNavigator);
    lblContador->setObjectName(QStringLiteral("lblContador"));
    layNavigator->insertWidget(layNavigator->indexOf(dbnPadrao), lblContador);

    wireButton(sbtIncluir, mnuIncluir, &TfrmPadraoGrid::sbtIncluirClick);
    wireButton(sbtAlterar, mnuAlterar, &TfrmPadraoGrid::sbtAlterarClick);
    wireButton(sbtExcluir, mnuExcluir, &TfrmPadraoGrid::sbtExcluirClick);
    wireButton(sbtGravar, mnuGravar, &TfrmPadraoGrid::sbtGravarClick);
    wireButton(sbtCancelar, mnuCancelar, &TfrmPadraoGrid::sbtCancelarClick);
    wireButton(sbtPesquisar, mnuPesquisar, &TfrmPadraoGrid::sbtPesquisarClick);
    wireButton(sbtVerificar, mnuVerificar, &TfrmPadraoGrid::sbtVerificarClick);
    wireButton(sbtFechar, mnuFechar, &TfrmPadraoGrid::sbtFecharClick);
    // A null item means the command has no menu entry: wireButton keeps no mirror for it, and
    // ShareCommand makes an action of its own to carry the icon and the key.
    wireButton(sbtImprimir, nullptr, &TfrmPadraoGrid::sbtImprimirClick);
    wireButton(sbtExportar, mnuExportar, &TfrmPadraoGrid::sbtExportarClick);
    wireButton(sbtAjuda, nullptr, &TfrmPadraoGrid::sbtAjudaClick);

    ShareCommand(sbtIncluir, mnuIncluir, QStringLiteral("document-new"), QKeySequence(Qt::Key_Insert));
    ShareCommand(sbtAlterar, mnuAlterar, QStringLiteral("document-properties"),
                 QKeySequence(Qt::CTRL | Qt::Key_Return));
    // Replaces the single key set by ShareCommand, so that the keypad's Enter works too.
    // Ctrl+Return stays first in the list, and the first one is what the button's hint shows.
    mnuAlterar->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    ShareCommand(sbtExcluir, mnuExcluir, QStringLiteral("edit-delete"), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    ShareCommand(sbtGravar, mnuGravar, QStringLiteral("document-save"), QKeySequence(Qt::CTRL | Qt::Key_S));
    ShareCommand(sbtCancelar, mnuCancelar, QStringLiteral("edit-undo"), QKeySequence());
    ShareCommand(sbtPesquisar, mnuPesquisar, QStringLiteral("edit-find"), QKeySequence(Qt::CTRL | Qt::Key_F));
    ShareCommand(sbtVerificar, mnuVerificar, QStringLiteral("view-refresh"), QKeySequence(Qt::Key_F5));
    ShareCommand(sbtImprimir, nullptr, QStringLiteral("document-print"), QKeySequence());
    ShareCommand(sbtExportar, mnuExportar, QStringLiteral("x-office-spreadsheet"),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    ShareCommand(sbtAjuda, nullptr, QStringLiteral("help-browser"), QKeySequence(Qt::Key_F1));
    // The screen's own key: the MDI child window's close key depends on the platform's
    // key scheme (Ctrl+W alone on X11), and that one is taken off the child window.
    ShareCommand(sbtFechar, mnuFechar, QStringLiteral("system-log-out"), kCloseKey);
    // Esc is handled by the screen (it asks first); the menu and the hint show it.
    mnuCancelar->setProperty("qvlShownKey", QKeySequence(Qt::Key_Escape));
    // Setting a dynamic property does not emit QAction::changed, but changing the text does. The
    // property must therefore be set before this line, which makes the button rebuild its hint
    // with Esc in it.
    mnuCancelar->setText(mnuCancelar->text() + QStringLiteral("\tEsc"));
}

// Makes the action the source of icon, hint and key, and the button a copy of it. Without an
// action it creates one that clicks the button. An empty key leaves the action without a shortcut.
void TfrmPadraoGrid::ShareCommand(TSpeedButton *button, QAction *item, const QString &iconName, const QKeySequence &key)
{
    if (!item) {
        item = new QAction(button->text(), this);
        connect(item, &QAction::triggered, button, [button] { button->Click(); });
    }
    // An action with no tool tip of its own reports its text without the "&" ("&Gravar" gives
    // "Gravar"). Such a default is replaced by the button's hint, while a tool tip written on
    // purpose is kept.
    if (item->toolTip().isEmpty() || item->toolTip() == QString(item->text()).remove(QLatin1Char('&')))
        item->setToolTip(button->toolTip());
    item->setStatusTip(item->toolTip());
    item->setIcon(themeIcon(iconName));
    if (!key.isEmpty()) {
        item->setShortcut(key);
        // This context is measured from the widgets that hold the action, which is why the action
        // is also added to the screen itself.
        item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(item); // the shortcut works wherever the focus is inside the screen
        if (!item->findChild<ShortcutFollowsButton *>(QString(), Qt::FindDirectChildrenOnly))
            new ShortcutFollowsButton(item, button);
    }
    // Copies the action's look to the button. The key shown is the real shortcut or, when there is
    // none, the qvlShownKey property, used for a key that the screen handles itself.
    auto look = [button, item] {
        button->setIcon(item->icon());
        const QKeySequence shown =
            item->shortcut().isEmpty() ? item->property("qvlShownKey").value<QKeySequence>() : item->shortcut();
        button->setToolTip(withShortcut(item->toolTip(), shown));
        if (button->toolButtonStyle() == Qt::ToolButtonTextOnly && !item->icon().isNull())
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    };
    look();
    // Icon, hint or shortcut changes made later on the action reach the button this way. The
    // lambda writes to the button only, so it does not set off the signal again.
    connect(item, &QAction::changed, button, look);
}

// Chooses the button style from an estimated width: icon, caption and 20 pixels for each button,
// plus the code label and 16. Ten buttons of 16 + 60 + 20 make 960, and a label of 64 + 16 brings
// it to 1040: a panel of 1000 gets icons only. Captions are counted even while hidden, so the
// result does not swing with the current style.
void TfrmPadraoGrid::fitToolBar()
{
    // Captions beside the icons while they fit, icons only when the window is too narrow.
    const QList<TSpeedButton *> buttons = panMenu->findChildren<TSpeedButton *>(QString(), Qt::FindDirectChildrenOnly);
    int wide = 0;
    for (TSpeedButton *b : buttons) {
        // Before the screen is shown none of its buttons is visible, so all are counted then;
        // afterwards the hidden ones take no room.
        if (!b->isVisible() && isVisible())
            continue;
        wide += b->iconSize().width() + b->fontMetrics().horizontalAdvance(b->text()) + 20;
    }
    wide += lblCodTela->sizeHint().width() + 16;
    const Qt::ToolButtonStyle style = wide <= panMenu->width() ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
    // A button without an icon keeps its style, as it would be blank with icons only. Styles
    // already right are not set again, which spares a new layout.
    for (TSpeedButton *b : buttons)
        if (!b->icon().isNull() && b->toolButtonStyle() != style)
            b->setToolButtonStyle(style);
}

void TfrmPadraoGrid::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    fitToolBar();
}

void TfrmPadraoGrid::keyPressEvent(QKeyEvent *e)
{
    // Keys the focused control did not use come up here.
    QWidget *focus = QApplication::focusWidget();
    // Grids, lists and multi-line editors are left out, because Enter has a meaning of its own in
    // them.
    const bool inForm = focus && isAncestorOf(focus) && !qobject_cast<QAbstractItemView *>(focus) &&
                        !qobject_cast<QPlainTextEdit *>(focus) && !qobject_cast<QTextEdit *>(focus);
    // Ctrl+Enter is the shortcut of mnuAlterar, so it must not count as a plain Enter. Shift is
    // let through and turns the direction round below.
    const bool enter = (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
                       !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (enter && inForm && g_enterMovesFocus && !tshPadrao->isAncestorOf(focus)) {
        e->accept();
        const bool forward = !(e->modifiers() & Qt::ShiftModifier);
        QWidget *page = pgcPadrao->currentWidget();
        // The state and the page are noted before the focus moves, so the test below compares the
        // place that was left with the place reached.
        const DataSetState st = dtsPadrao->State();
        const bool editing = st == DataSetState::Edit || st == DataSetState::Insert;
        const bool inPage = page && page->isAncestorOf(focus);
        focusNextPrevChild(forward);
        // Past the page's last field (its exit checks passed): on to what is still missing.
        QWidget *now = QApplication::focusWidget();
        // An unchanged focus means the field was not left, so nothing more is done. The search
        // starts at the page after the current one, and EmptyRequiredField wraps round to the
        // earlier pages.
        if (forward && editing && inPage && now != focus && !page->isAncestorOf(now))
            if (QWidget *required = EmptyRequiredField(pgcPadrao->currentIndex() + 1))
                RunEvent([&] { GoToField(required); });
        return;
    }
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        const DataSetState st = dtsPadrao->State();
        if (st == DataSetState::Edit || st == DataSetState::Insert) {
            RunEvent([this] { CancelaEdicao(); });
            e->accept();
            return;
        }
    }
    QMainWindow::keyPressEvent(e);
}

// Finds the first blank required control in tab order, page by page from fromPage, or nullptr when
// none is left. The list page tshPadrao and disabled pages are passed over.
QWidget *TfrmPadraoGrid::EmptyRequiredField(int fromPage) const
{
    // Focus order of the whole screen, once.
    QHash<const QWidget *, int> order;
    int n = 0;
    // The focus chain is a ring, so the walk ends on coming back to pgcPadrao; the limit on n
    // bounds it should that never happen.
    for (QWidget *w = pgcPadrao->nextInFocusChain(); w && w != pgcPadrao && n < 100000; w = w->nextInFocusChain())
        order.insert(w, n++);
    const int count = pgcPadrao->count();
    for (int k = 0; k < count; ++k) {
        // Wraps past the last page: with 3 pages and fromPage 3 the order is 0, 1, 2; with
        // fromPage 2 it is 2, 0, 1.
        const int index = (qMax(fromPage, 0) + k) % count;
        QWidget *page = pgcPadrao->widget(index);
        if (page == tshPadrao || !page->isEnabled())
            continue;
        QWidget *best = nullptr;
        for (QWidget *w : page->findChildren<QWidget *>()) {
            // Controls on a page that is not in front are never visible as such; isVisibleTo(page)
            // asks whether they would be once the page is shown.
            if (!IsRequired(w) || !w->isEnabled() || !w->isVisibleTo(page) || !IsBlank(w))
                continue;
            // A control that the walk did not number gets n, higher than any number given out, and
            // so comes last.
            if (!best || order.value(w, n) < order.value(best, n))
                best = w;
        }
        if (best)
            return best;
    }
    return nullptr;
}

// Brings the control's page to the front and focuses it. True only when the control really has the
// focus at the end; false when the field being left or the page change refused.
bool TfrmPadraoGrid::GoToField(QWidget *control)
{
    for (int i = 0; i < pgcPadrao->count(); ++i) {
        QWidget *page = pgcPadrao->widget(i);
        if (!page->isAncestorOf(control) || pgcPadrao->currentIndex() == i)
            continue;
        // As a click on the tab: the control left runs its exit checks, which may keep it.
        QWidget *tabs = pgcPadrao->tabBar();
        // The focus is first moved to the tab bar while the old page is still shown. If it does
        // not arrive there, the field left has held it, and the page must not change.
        QWidget *left = QApplication::focusWidget();
        if (left && left != tabs && isAncestorOf(left)) {
            tabs->setFocus(Qt::TabFocusReason);
            if (QApplication::focusWidget() != tabs)
                return false;
        }
        if (!pgcPadrao->SetActivePage(static_cast<TTabSheet *>(page)))
            return false;
    }
    control->setFocus(Qt::TabFocusReason);
    return QApplication::focusWidget() == control;
}

// Runs after the insert and edit commands and puts the cursor where typing can start. When the
// handler began no edit, it does nothing.
void TfrmPadraoGrid::FocusNameField()
{
    TDataSet *ds = dtsPadrao->DataSet();
    if (!ds || (ds->State() != DataSetState::Edit && ds->State() != DataSetState::Insert))
        return;
    if (ds->State() == DataSetState::Insert) {
        // A new record starts at what must be filled, not at whatever follows it.
        if (QWidget *required = EmptyRequiredField(1); required && GoToField(required))
            return;
    }
    QWidget *focus = QApplication::focusWidget();
    QWidget *page = pgcPadrao->currentWidget();
    // On the page tabs nothing can be typed: the edit goes on in the page shown.
    const bool onTabs = focus && pgcPadrao->isAncestorOf(focus) && !(page && page->isAncestorOf(focus));
    if (!onTabs && focus && pgcPadrao->isAncestorOf(focus) && !tshPadrao->isAncestorOf(focus))
        return; // the screen put it where the user types already
    // The name field is the first TDBEdit on the pages bound to the same field and data set as
    // dbtNome; without a field name in dbtNome there is none.
    TDBEdit *name = nullptr;
    if (!dbtNome->dataField().isEmpty())
        for (TDBEdit *edit : pgcPadrao->findChildren<TDBEdit *>())
            if (edit->dataField().compare(dbtNome->dataField(), Qt::CaseInsensitive) == 0 && edit->dataSource() &&
                edit->dataSource()->DataSet() == ds) {
                name = edit;
                break;
            }
    const bool nameUsable = name && name->isEnabledTo(pgcPadrao);
    // With the focus on the tabs of an editing page, the name is used only if it is enabled and on
    // that page, so the user is not taken to another page. From the list page, or with the focus
    // elsewhere, its page is brought up.
    if (name && (!onTabs || page == tshPadrao || (page && page->isAncestorOf(name) && nameUsable))) {
        for (int i = 0; i < pgcPadrao->count(); ++i)
            if (pgcPadrao->widget(i)->isAncestorOf(name) && pgcPadrao->currentIndex() != i)
                pgcPadrao->SetActivePage(static_cast<TTabSheet *>(pgcPadrao->widget(i)));
        if (name->isEnabled() && name->isVisible())
            name->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!onTabs || !page)
        return;
    // The first control of the page that takes the focus from the keyboard.
    for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain())
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isEnabled() &&
            w->isVisible()) {
            // Controls with a focus proxy were passed over, since focusing them would send the
            // focus to another widget.
            w->setFocus(Qt::TabFocusReason);
            return;
        }
}

// The way out of an edit by Esc. It asks only when something was typed, and any answer but mrYes
// leaves the edit as it was.
void TfrmPadraoGrid::CancelaEdicao()
{
    TClientDataSet *ds = PadraoDataSet();
    if (!ds || (ds->State() != DataSetState::Edit && ds->State() != DataSetState::Insert))
        return;
    bool typed = ds->Modified();
    // Text still in the focused field may not have reached the data set, so ds->Modified() alone
    // could miss it and drop it without asking.
    if (auto *edit = qobject_cast<TDBEdit *>(QApplication::focusWidget()))
        typed = typed || edit->Modified();
    if (typed && Interaction().question(this, QStringLiteral("Descartar as alterações feitas neste registro?"),
                                        MsgType::Confirmation, mbYesNo, mrNo) != mrYes)
        return;
    // The button's handler is preferred, as it is the screen's own cancel step; with the button
    // disabled the data set is cancelled directly, so Esc still ends the edit.
    if (sbtCancelar->isEnabled())
        sbtCancelarClick();
    else
        ds->Cancel();
}

// Asks once for all the data sets in Edit or Insert, then saves or cancels each. It returns
// normally only when none is left in those states; otherwise Abort() ends the closing step before
// FormClose runs.
void TfrmPadraoGrid::resolvePendingEdits()
{
    QList<TClientDataSet *> sets = findChildren<TClientDataSet *>();
    if (TClientDataSet *padrao = PadraoDataSet(); padrao && !sets.contains(padrao))
        sets.prepend(padrao); // a data set the screen shows without owning it
    QList<TClientDataSet *> editing;
    for (TClientDataSet *ds : sets)
        if (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert)
            editing << ds;
    if (editing.isEmpty())
        return;
    const int answer =
        Interaction().question(this, QStringLiteral("Há alterações não gravadas. Deseja gravá-las antes de fechar?"),
                               MsgType::Confirmation, mbYesNoCancel, mrYes);
    if (answer != mrYes && answer != mrNo)
        Abort(); // the user stays, with everything typed
    // The main data set goes through the screen's save and cancel handlers, while the others are
    // posted or cancelled directly.
    for (TClientDataSet *ds : editing) {
        const bool padrao = ds == PadraoDataSet();
        if (answer == mrYes) {
            if (padrao) {
                sbtGravarClick(); // the screen's save, with its checks
            } else {
                ds->Post(); // takes the text still pending in its controls
            }
        } else if (padrao) {
            sbtCancelarClick();
        } else {
            ds->Cancel();
        }
    }
    // A save that a check stopped (its message shown) keeps the screen open.
    for (TClientDataSet *ds : editing)
        if (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert)
            Abort();
}

TfrmPadraoGrid::~TfrmPadraoGrid() = default;

// Puts the handler in the button's OnClick and lets the menu item, if there is one, run that same
// OnClick. The pair is remembered for SyncMenuItems and MenuItemOf.
void TfrmPadraoGrid::wireButton(TSpeedButton *button, QAction *item, void (TfrmPadraoGrid::*handler)())
{
    const bool startsEditing =
        handler == &TfrmPadraoGrid::sbtIncluirClick || handler == &TfrmPadraoGrid::sbtAlterarClick;
    button->OnClick = [this, handler, startsEditing] {
        (this->*handler)();
        // Not reached when the handler throws, so an aborted command leaves the focus where it is.
        if (startsEditing)
            FocusNameField();
    };
    if (!item)
        return;
    m_mirrors.append({button, item});
    connect(item, &QAction::triggered, this, [button] {
        RunEvent([button] {
            // A menu item or shortcut does not take the focus out of the field being edited, so
            // this call comes before the handler. OnClick is read at this moment: a function
            // assigned to it later serves the menu as well.
            updateFocusedControl();
            if (button->OnClick)
                button->OnClick();
        });
    });
}

// Runs before FormCreate. The stretch field is read from dbtNome here, so a field name given to
// dbtNome later is not passed on to the grid by this step.
void TfrmPadraoGrid::FrameworkCreate()
{
    dbgPadrao->setDataSource(dtsPadrao);
    dbtNome->setDataSource(dtsPadrao);
    dbnPadrao->setDataSource(dtsPadrao);
    // The handler runs inside RunEvent because an exception must not travel through a Qt signal.
    auto stateChange = [this] { RunEvent([this] { dtsPadraoStateChange(); }); };
    connect(dtsPadrao, &TDataSource::stateChanged, this, stateChange);
    connect(dtsPadrao, &TDataSource::dataSetChanged, this, stateChange);
    connect(dtsPadrao, &TDataSource::stateChanged, this, &TfrmPadraoGrid::showRecordCount);
    connect(dtsPadrao, &TDataSource::dataSetChanged, this, &TfrmPadraoGrid::watchRecordCount);
    // The signals report changes only, so the counter here and the buttons at the end are brought
    // up to date by hand once.
    watchRecordCount();
    dbgPadrao->SetStretchField(dbtNome->dataField());
    dtsPadraoStateChange();
}

// Follows the counted data set with a helper object as the context of the three connections:
// deleting the helper ends them together. Called again whenever the source shows another data set,
// so the old one no longer updates the label.
void TfrmPadraoGrid::watchRecordCount()
{
    static const char *kWatch = "qvlRecordCount";
    if (QObject *watcher = findChild<QObject *>(QLatin1String(kWatch), Qt::FindDirectChildrenOnly))
        delete watcher; // stops listening to the data set shown before
    if (TDataSet *ds = countedDataSet()) {
        auto *watcher = new QObject(this);
        watcher->setObjectName(QLatin1String(kWatch));
        connect(ds, &TDataSet::recordChanged, watcher, [this] { showRecordCount(); });
        connect(ds, &TDataSet::layoutChanged, watcher, [this] { showRecordCount(); });
        connect(ds, &TDataSet::stateChanged, watcher, [this] { showRecordCount(); });
    }
    showRecordCount();
}

TDataSet *TfrmPadraoGrid::countedDataSet() const
{
    // The list the navigation bar names (a detail page's few rows are no count of it).
    if (TDataSource *named = dbtNome->dataSource(); named && named->DataSet() && !dbtNome->dataField().isEmpty())
        return named->DataSet();
    return dtsPadrao->DataSet();
}

// Insert is tested before Active(), so a new record reads "Novo registro" and not a position. Row
// 3 of 120 gives "Registro 3 de 120"; a closed or absent data set clears the label.
void TfrmPadraoGrid::showRecordCount()
{
    TDataSet *ds = countedDataSet();
    QString text;
    if (ds && ds->State() == DataSetState::Insert)
        text = QStringLiteral("Novo registro");
    else if (ds && ds->Active())
        text = ds->IsEmpty() ? QStringLiteral("Nenhum registro")
                             : QStringLiteral("Registro %1 de %2").arg(ds->RecNo()).arg(ds->RecordCount());
    lblContador->setText(text);
}

QString TfrmPadraoGrid::CodTela() const
{
    return lblCodTela->text();
}

void TfrmPadraoGrid::SetCodTela(const QString &code)
{
    lblCodTela->setText(code);
}

QMdiSubWindow *TfrmPadraoGrid::SubWindow() const
{
    return Application().SubWindowOf(this);
}

// Null when there is no data set or it is not a TClientDataSet; the editing commands then do
// nothing and their buttons stay disabled.
TClientDataSet *TfrmPadraoGrid::PadraoDataSet() const
{
    return qobject_cast<TClientDataSet *>(dtsPadrao->DataSet());
}

void TfrmPadraoGrid::sbtIncluirClick()
{
    if (auto *ds = PadraoDataSet())
        ds->Insert();
}

void TfrmPadraoGrid::sbtAlterarClick()
{
    if (auto *ds = PadraoDataSet())
        ds->Edit();
}

void TfrmPadraoGrid::sbtExcluirClick()
{
    auto *ds = PadraoDataSet();
    // Checked before the question, so the user is not asked to confirm a deletion with no record
    // behind it.
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    if (!ConfirmaExclusao(this))
        return;
    ds->Delete();
}

void TfrmPadraoGrid::sbtGravarClick()
{
    auto *ds = PadraoDataSet();
    if (ds)
        ds->Post();
}

void TfrmPadraoGrid::sbtCancelarClick()
{
    if (auto *ds = PadraoDataSet())
        ds->Cancel();
}

// Needs a data set in Browse. The search field is filled in only when the data set has none, and
// it stays there as a property, so a choice already made is kept.
void TfrmPadraoGrid::sbtPesquisarClick()
{
    TDataSet *ds = dtsPadrao->DataSet();
    if (!ds || ds->State() != DataSetState::Browse)
        return;
    // Searched first: the name the navigation bar shows, not whatever column comes first.
    if (ds->property("searchField").toString().isEmpty() && !dbtNome->dataField().isEmpty())
        ds->setProperty("searchField", dbtNome->dataField());
    Interaction().lookup(this, *ds, windowTitle() + QStringLiteral("|Não há registros"));
}

void TfrmPadraoGrid::sbtAjudaClick()
{
    Interaction().message(this, QStringLiteral("Não há ajuda disponível para a tela %1.").arg(CodTela()),
                          MsgType::Information, mbOK);
}

void TfrmPadraoGrid::sbtFecharClick()
{
    Close();
}

// Sets the buttons from the data source's state. On an open but empty TClientDataSet sbtIncluir
// and sbtVerificar are enabled, while the commands that need a row are not; in Edit or Insert only
// sbtGravar and sbtCancelar are, of the buttons set here.
void TfrmPadraoGrid::dtsPadraoStateChange()
{
    const DataSetState state = dtsPadrao->State();
    const bool browsing = state == DataSetState::Browse;
    const bool editing = state == DataSetState::Edit || state == DataSetState::Insert;
    // DataSet() is dereferenced only while browsing, which relies on State() not reporting Browse
    // without a data set.
    const bool hasRows = browsing && !dtsPadrao->DataSet()->IsEmpty();
    const bool editable = PadraoDataSet() != nullptr;
    sbtIncluir->setEnabled(browsing && editable);
    sbtAlterar->setEnabled(hasRows && editable);
    sbtExcluir->setEnabled(hasRows && editable);
    sbtPesquisar->setEnabled(hasRows);
    sbtVerificar->setEnabled(browsing);
    sbtGravar->setEnabled(editing);
    sbtCancelar->setEnabled(editing);
    sbtExportar->setEnabled(hasRows);
    // Has to follow the last setEnabled, as it copies the buttons' states to the menu.
    SyncMenuItems();
}

// Picks the grid to export from the page in front: the focused one, else the one on the main data
// set, else the first shown. With no grid on the page it falls back to dbgPadrao.
TDBGrid *TfrmPadraoGrid::GridInView() const
{
    QWidget *page = pgcPadrao->currentWidget();
    if (!page)
        return dbgPadrao;
    QList<TDBGrid *> shown;
    for (TDBGrid *g : page->findChildren<TDBGrid *>())
        if (g->isVisibleTo(page))
            shown << g;
    for (TDBGrid *g : shown)
        if (g->hasFocus())
            return g;
    for (TDBGrid *g : shown)
        if (g->dataSource() && g->dataSource()->DataSet() && g->dataSource()->DataSet() == dtsPadrao->DataSet())
            return g;
    return shown.isEmpty() ? dbgPadrao : shown.first();
}

void TfrmPadraoGrid::sbtExportarClick()
{
    if (TDBGrid *grid = GridInView())
        ExportGrid(*grid, this);
}

// Copies one way, from button to menu item. Code that enables or disables a button elsewhere has
// to call this again for the menu to follow.
void TfrmPadraoGrid::SyncMenuItems()
{
    for (const auto &[button, item] : m_mirrors)
        item->setEnabled(button->isEnabled());
}

QAction *TfrmPadraoGrid::MenuItemOf(const TSpeedButton *button) const
{
    for (const auto &[b, item] : m_mirrors)
        if (b == button)
            return item;
    return nullptr;
}

void TfrmPadraoGrid::InsertTopWidget(QWidget *w)
{
    layTopo->addWidget(w);
    panTopo->show();
}

void TfrmPadraoGrid::AddToolButton(TSpeedButton *b)
{
    // After the last standard button, before the spacer, the screen code and sbtFechar.
    const int at = layMenu->indexOf(sbtAjuda) + 1;
    // Counts the buttons already added, so that new ones keep the order of the calls. With
    // sbtAjuda at 10 and two added before, at is 11, extra is 2 and the new button goes in at 13.
    int extra = 0;
    for (int i = at; i < layMenu->count(); ++i)
        if (qobject_cast<TSpeedButton *>(layMenu->itemAt(i)->widget()))
            ++extra;
        else
            break;
    layMenu->insertWidget(at + extra, b);
}

void TfrmPadraoGrid::AddPage(TTabSheet *page, const QString &caption)
{
    const int at = pgcPadrao->addTab(page, caption.isEmpty() ? page->Caption() : caption);
    pgcPadrao->setTabToolTip(at, pgcPadrao->tabText(at));
}

void TfrmPadraoGrid::AddOperacaoItem(QAction *item)
{
    // Page items go before the separator that introduces the inherited items.
    const QList<QAction *> items = mnuOperacao->actions();
    QAction *before = nullptr;
    for (QAction *a : items)
        if (a->isSeparator()) {
            before = a;
            break;
        }
    // Each new item lands directly before the separator, after those added earlier. Without a
    // separator, before is null and the item goes to the end of the menu.
    mnuOperacao->insertAction(before, item);
}

// False when a closing step refused, with the screen still open. The steps run here, before any
// window is closed; the close that follows reaches closeEvent, which finds m_closing set and does
// not repeat them.
bool TfrmPadraoGrid::Close()
{
    if (!m_closing) {
        if (!runClosingStep([this] {
                resolvePendingEdits();
                FormClose();
            }))
            return false;
        m_closing = true; // the screen's steps ran: the close below only finishes the job
    }
    if (QMdiSubWindow *sub = SubWindow())
        sub->close();
    else
        QMainWindow::close();
    return true;
}

// Serves closes that did not come through Close(), such as the window's close box, by running the
// same steps. On a refusal it returns with m_closing still false, so the next attempt asks again.
void TfrmPadraoGrid::closeEvent(QCloseEvent *e)
{
    if (!m_closing && !closeEventStep(e, [this] {
            resolvePendingEdits();
            FormClose();
        }))
        return;
    m_closing = true;
    e->accept();
    // Deferred because the screen is still handling its own event here; deleting it at once would
    // pull it from under the running code.
    deleteLater(); // the screen is freed once closed; the next opening builds a new one
}

void TfrmPadraoGrid::changeEvent(QEvent *e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ParentChange)
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()); sub && sub->systemMenu())
            // Two owners of one key would leave it to neither (an ambiguous shortcut).
            for (QAction *a : sub->systemMenu()->actions()) {
                // Only the shared key is removed; the action keeps its other shortcuts, and
                // actions without that key are left alone.
                QList<QKeySequence> keys = a->shortcuts();
                if (keys.removeAll(kCloseKey) > 0)
                    a->setShortcuts(keys);
            }
    // As an MDI child the application reports activation (QMdiArea::subWindowActivated).
    if (e->type() == QEvent::ActivationChange && isWindow() && isActiveWindow())
        DoActivate();
}

} // namespace qvl
