// The base grid screen as a clerk uses it all day: nothing typed is lost on a close, Enter
// and Esc in a form page, the tool bar's commands (icons, shortcuts, no focus), the grid's
// title-click sort and the record counter.
#include "ModuleHost.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/screens/Application.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/screens/TfrmRotiGeral.h"
#include "qvl/ui/TDBEdit.h"
#include "qvl/ui/TDBGrid.h"
#include "qvl/ui/TDBText.h"
#include "qvl/ui/TLabel.h"
#include "qvl/ui/TPageControl.h"
#include "qvl/ui/TPanel.h"
#include "qvl/ui/TSpeedButton.h"
#include "qvl/ui/TTabSheet.h"
#include "support/ScriptedInteraction.h"
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A register screen with one form page holding two bound edits.
class FormScreen : public qvl::TfrmPadraoGrid {
public:
    // The edits are created in the order NOME, CIDADE, and the Enter test walks them in that
    // order. The member pointers below start as null before this body runs, so what the loop
    // assigns to them stays.
    explicit FormScreen(QWidget *parent = nullptr) : TfrmPadraoGrid(parent)
    {
        page = new qvl::TTabSheet;
        page->setObjectName(QStringLiteral("tshFormulario"));
        auto *lay = new QVBoxLayout(page);
        // Each tuple carries the address of a member pointer, so writing through edit fills
        // dbeNome in the first round and dbeCidade in the second.
        for (auto [edit, name, field] :
             {std::tuple{&dbeNome, "dbeNome", "NOME"}, std::tuple{&dbeCidade, "dbeCidade", "CIDADE"}}) {
            *edit = new qvl::TDBEdit(page);
            (*edit)->setObjectName(QString::fromLatin1(name));
            (*edit)->setDataField(QString::fromLatin1(field));
            (*edit)->setDataSource(dtsPadrao);
            lay->addWidget(*edit);
        }
        AddPage(page, QStringLiteral("Formulário"));
        dbtNome->setDataField(QStringLiteral("NOME"));
    }
    qvl::TTabSheet *page = nullptr;
    qvl::TDBEdit *dbeNome = nullptr, *dbeCidade = nullptr;
};

// Gives every test an open screen over three records. The data set belongs to the fixture and not
// to the screen, so a test can close the screen and still read what was stored.
class BaseUsability : public ::testing::Test {
protected:
    void SetUp() override
    {
        mdi = qpx::test::showHost(host, app, QSize(1024, 768));
        cds.AddField(QStringLiteral("NOME"), qvl::FieldType::String, 20);
        cds.AddField(QStringLiteral("CIDADE"), qvl::FieldType::String, 20);
        cds.CreateDataSet();
        // The names go in unsorted: Ana is record 3 here, record 1 after an ascending sort and
        // record 3 again after a descending one. CIDADE stays empty in all three.
        for (const char *name : {"Bruno", "carla", "Ana"}) {
            cds.Append();
            cds.FieldByName(QStringLiteral("NOME"))->SetAsString(QString::fromLatin1(name));
            cds.Post();
        }
        // Makes the three appended records the baseline, so ChangeCount() counts only what a test
        // changes afterwards.
        cds.MergeChangeLog();
        screen = app.CreateForm<FormScreen>();
        screen->dtsPadrao->SetDataSet(&cds);
        screen->dbgPadrao->setDataSource(screen->dtsPadrao);
        app.ShowMdiChild(screen, true);
        // Without an active window QApplication::focusWidget() is null, and the tests both check
        // it and send keys to it.
        QApplication::setActiveWindow(&host);
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The forms have to go here and not with the members: cds is declared after app and so is
        // destroyed before it, which would leave a surviving form bound to a data set that no
        // longer exists.
        app.DestroyForms();
        qpx::test::flushDeletes();
    }
    // Reads the record the cursor is on, so the result depends on the last First, SetRecNo, sort
    // or Locate.
    QString name() const { return cds.FieldByName(QStringLiteral("NOME"))->AsString(); }
    // Alters the first record and types into the name edit, as a clerk would.
    void typeName(const QString &text)
    {
        // Going to the first record fixes which one is altered, Bruno in the starting order. The
        // method returns with the data set in Edit and the typed text still in the focused edit,
        // which is the pending state that the close, Esc and Ctrl+S tests start from.
        cds.First();
        QTest::mouseClick(screen->sbtAlterar, Qt::LeftButton);
        screen->pgcPadrao->SetActivePage(screen->page);
        screen->dbeNome->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        // With the old text selected the typing replaces it; otherwise "Beatriz" would be added to
        // "Bruno".
        screen->dbeNome->selectAll();
        QTest::keyClicks(screen->dbeNome, text);
    }

    ScriptedInteraction ui;
    QMainWindow host;
    QMdiArea *mdi = nullptr;
    qvl::TApplication app;
    qvl::TClientDataSet cds;
    // Not owned here. A test that closes the screen sets this to null, and the tests that run
    // through several cases take null as the sign to create a new one.
    FormScreen *screen = nullptr;
};

struct CloseCase {
    const char *name;
    int answer;
    bool closed;
    const char *stored; // the first record's name afterwards
};

TEST_F(BaseUsability, ClosingWithARecordInEditAsksToSaveDiscardOrStay)
{
    // The order of the rows matters. "stay" leaves its screen for "discard", and "save" comes last
    // because it renames the first record for good, after which the "Bruno" of the other rows
    // would no longer hold.
    const CloseCase cases[] = {
        {"stay", qvl::mrCancel, false, "Bruno"},
        {"discard", qvl::mrNo, true, "Bruno"},
        {"save", qvl::mrYes, true, "Beatriz"},
    };
    for (const CloseCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the row after a closed screen gets here, which is "save" after "discard". The new
        // screen is bound to the same cds, so it shows the same records.
        if (!screen) {
            screen = app.CreateForm<FormScreen>();
            screen->dtsPadrao->SetDataSet(&cds);
            app.ShowMdiChild(screen, true);
            QCoreApplication::processEvents();
        }
        // A QPointer turns null when its object is destroyed, so the check for a closed screen
        // never touches a dead form.
        QPointer<FormScreen> guard(screen);
        typeName(QStringLiteral("Beatriz"));
        ASSERT_EQ(cds.State(), qvl::DataSetState::Edit);
        // Drops the messages of the row before, so the count of one below belongs to this close
        // alone. The answer has to be ready before close() is called, because the question comes
        // up during that call.
        ui.clear();
        ui.answerMessage(c.answer);
        // The host closing its windows reaches the screen through its child window.
        screen->SubWindow()->close();
        qpx::test::flushDeletes();
        ASSERT_EQ(ui.messages().size(), 1);
        EXPECT_EQ(ui.lastMessage(), QStringLiteral("Há alterações não gravadas. Deseja gravá-las antes de fechar?"));
        EXPECT_EQ(ui.messages().first().buttons, int(qvl::mbYesNoCancel));
        EXPECT_EQ(guard.isNull(), c.closed);
        if (!c.closed) {
            // Staying keeps everything typed, still pending in the edit.
            EXPECT_EQ(cds.State(), qvl::DataSetState::Edit);
            EXPECT_EQ(screen->dbeNome->text(), QStringLiteral("Beatriz"));
            // Ends the edit that staying kept alive: the stored name can then be checked as
            // "Bruno", and the next row starts from Browse.
            QTest::mouseClick(screen->sbtCancelar, Qt::LeftButton);
        } else {
            EXPECT_EQ(cds.State(), qvl::DataSetState::Browse);
            screen = nullptr;
        }
        EXPECT_EQ(name(), QString::fromLatin1(c.stored));
    }
}

TEST_F(BaseUsability, ClosingByItsShortcutWithoutPendingEditsAsksNothing)
{
    // The data set is in Browse, so there is nothing to lose and the key has to close the screen
    // without a question.
    QPointer<FormScreen> guard(screen);
    screen->dbgPadrao->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(screen->dbgPadrao, Qt::Key_F4, Qt::ControlModifier); // Fechar
    qpx::test::flushDeletes();
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(ui.messages().isEmpty());
}

// Ctrl+F4 is the screen's own key, also where the platform's key scheme leaves it off the
// MDI child window (X11 gives that window Ctrl+W only): it closes as Fechar does, asking
// first about a pending edit.
TEST_F(BaseUsability, CtrlF4ClosesWhateverKeysThePlatformGivesTheChildWindow)
{
    // Each case forces the keys of the child window's close item, so the test runs the same way on
    // every platform.
    const struct {
        const char *name;
        QList<QKeySequence> childKeys; // of the child window's own close item
        bool pendingEdit;
    } cases[] = {
        {"keys of X11", {QKeySequence(Qt::CTRL | Qt::Key_W)}, false},
        {"keys of X11, an edit pending", {QKeySequence(Qt::CTRL | Qt::Key_W)}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!screen) {
            screen = app.CreateForm<FormScreen>();
            screen->dtsPadrao->SetDataSet(&cds);
            app.ShowMdiChild(screen, true);
            QCoreApplication::processEvents();
        }
        QMdiSubWindow *sub = screen->SubWindow();
        ASSERT_NE(sub, nullptr);
        // With Ctrl+W as its only key, the child window's own close item cannot answer Ctrl+F4. If
        // the screen still closes, its own key did it.
        for (QAction *a : sub->systemMenu()->actions())
            if (a->text().contains(QLatin1String("Close")))
                a->setShortcuts(c.childKeys);
        QPointer<FormScreen> guard(screen);
        ui.clear();
        // The row without an edit does not go through typeName, so the cursor is placed here for
        // the check of "Bruno" at the end.
        cds.First();
        if (c.pendingEdit) {
            typeName(QStringLiteral("Beatriz"));
            ui.answerMessage(qvl::mrNo);
        } else {
            screen->dbgPadrao->setFocus(Qt::OtherFocusReason);
        }
        // The key goes to whatever has the focus: the grid in the first row, the name edit with
        // its unsaved text in the second. The question is answered with No there, so the name
        // stays "Bruno" in both.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier);
        qpx::test::flushDeletes();
        EXPECT_TRUE(guard.isNull());
        EXPECT_EQ(ui.messages().size(), c.pendingEdit ? 1 : 0);
        EXPECT_EQ(name(), QStringLiteral("Bruno"));
        screen = nullptr;
    }
}

// A command's key follows its button: where a screen disables the button and leaves the
// menu item usable, the key does nothing (the grid's own Ctrl+Delete neither); the menu
// item still runs.
TEST_F(BaseUsability, ShortcutsFollowTheEnablingOfTheirButtons)
{
    const struct {
        const char *name;
        // A pointer to member, so the table names a button without tying itself to one screen
        // object; screen->*c.button picks the real button later.
        qvl::TSpeedButton *FormScreen::*button;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"Incluir", &FormScreen::sbtIncluir, Qt::Key_Insert, Qt::NoModifier},
        {"Alterar", &FormScreen::sbtAlterar, Qt::Key_Return, Qt::ControlModifier},
        {"Excluir", &FormScreen::sbtExcluir, Qt::Key_Delete, Qt::ControlModifier},
    };
    // Six runs, three commands in two states. Disabling the button alone leaves the menu item
    // enabled; SyncMenuItems() then carries the button's state over to the item.
    for (bool menuToo : {false, true})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (menuToo ? ", its menu item too" : ", its menu item usable"));
            qvl::TSpeedButton *button = screen->*c.button;
            button->setEnabled(false);
            if (menuToo)
                screen->SyncMenuItems();
            ASSERT_EQ(screen->MenuItemOf(button)->isEnabled(), !menuToo);
            screen->pgcPadrao->SetActivePage(screen->tshPadrao);
            screen->dbgPadrao->setFocus(Qt::OtherFocusReason);
            QCoreApplication::processEvents();
            QTest::keyClick(screen->dbgPadrao, c.key, c.modifiers);
            // Together these three checks cover each command: an insert or an alter would leave
            // Browse, and a delete would ask first or lower the count from 3.
            EXPECT_EQ(cds.State(), qvl::DataSetState::Browse);
            EXPECT_EQ(cds.RecordCount(), 3);
            EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
            // Button and menu item are both made usable again, so the next run does not inherit
            // the disabled state.
            button->setEnabled(true);
            screen->SyncMenuItems();
        }
    // Enabled, the same key runs the command; a menu item left usable still runs too.
    QTest::keyClick(screen->dbgPadrao, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(cds.State(), qvl::DataSetState::Edit);
    QTest::mouseClick(screen->sbtCancelar, Qt::LeftButton);
    // SyncMenuItems() is left out on purpose here: trigger() does nothing on a disabled action, so
    // the item must still be enabled for the command to run.
    screen->sbtAlterar->setEnabled(false);
    screen->mnuAlterar->trigger();
    EXPECT_EQ(cds.State(), qvl::DataSetState::Edit);
    QTest::mouseClick(screen->sbtCancelar, Qt::LeftButton);
}

// On the page tabs nothing can be typed: Ctrl+Enter (either Enter key) there alters the
// record and the typing goes on in a field of the page shown.
TEST_F(BaseUsability, CtrlEnterOnThePageTabsAltersAndFocusesTheForm)
{
    // The keypad's Enter is a key code of its own and arrives with KeypadModifier beside Control,
    // so a comparison with Control alone would miss it.
    const struct {
        const char *name;
        bool formPage;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"from the grid page's tab", false, Qt::Key_Return, Qt::ControlModifier},
        {"from the form page's tab", true, Qt::Key_Return, Qt::ControlModifier},
        {"the keypad's Enter", true, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier},
    };
    cds.First();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting on the grid page, the command also has to switch to the form page; starting on
        // the form page, it has to stay there.
        screen->pgcPadrao->SetActivePage(c.formPage ? screen->page : screen->tshPadrao);
        QWidget *tabs = screen->pgcPadrao->tabBar();
        tabs->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), tabs);
        QTest::keyClick(tabs, c.key, c.modifiers);
        EXPECT_EQ(cds.State(), qvl::DataSetState::Edit);
        EXPECT_EQ(screen->pgcPadrao->currentWidget(), screen->page);
        EXPECT_EQ(QApplication::focusWidget(), screen->dbeNome);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
        EXPECT_TRUE(screen->dbeNome->text().contains(QLatin1Char('x'))) << "what is typed reaches the form";
        // The "x" counts as something typed, so Esc asks before discarding. Answering Yes returns
        // to Browse with the name unchanged, which lets each row start from "Bruno".
        ui.answerMessage(qvl::mrYes);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(cds.State(), qvl::DataSetState::Browse);
    }
    EXPECT_EQ(name(), QStringLiteral("Bruno"));
}

TEST_F(BaseUsability, DeleteConfirmationDefaultsToNao)
{
    ui.answerMessage(qvl::mrNo);
    QTest::mouseClick(screen->sbtExcluir, Qt::LeftButton);
    ASSERT_EQ(ui.messages().size(), 1);
    // The default is what a bare Enter picks, so a hasty Enter on this question keeps the record.
    EXPECT_EQ(ui.messages().first().defaultResult, int(qvl::mrNo));
    EXPECT_EQ(cds.RecordCount(), 3);
}

TEST_F(BaseUsability, EnterMovesToTheNextFieldOfAFormPage)
{
    typeName(QStringLiteral("Bia"));
    QTest::keyClick(screen->dbeNome, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), screen->dbeCidade);
    // The text is in the field but not posted: the data set is still in Edit, and the Cancelar
    // click at the end undoes it.
    EXPECT_EQ(name(), QStringLiteral("Bia")); // leaving the edit stored its text

    // This setting is static and shared by all screens, so it must be turned on again below or
    // later tests would run without it. The checks in between are EXPECTs, which do not leave the
    // test on a failure, so the reset is always reached.
    qvl::TfrmPadraoGrid::SetEnterMovesFocus(false);
    screen->dbeNome->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(screen->dbeNome, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), screen->dbeNome);
    qvl::TfrmPadraoGrid::SetEnterMovesFocus(true);
    QTest::mouseClick(screen->sbtCancelar, Qt::LeftButton);
}

TEST_F(BaseUsability, EscCancelsTheEditAskingFirstWhenSomethingWasTyped)
{
    typeName(QStringLiteral("Bia"));
    // Answering No has to leave everything as it was, so the same edit and the same text serve for
    // the second Esc, answered with Yes.
    ui.answerMessage(qvl::mrNo);
    QTest::keyClick(screen->dbeNome, Qt::Key_Escape);
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Descartar as alterações feitas neste registro?"));
    EXPECT_EQ(ui.messages().first().defaultResult, int(qvl::mrNo));
    EXPECT_EQ(cds.State(), qvl::DataSetState::Edit);
    EXPECT_EQ(screen->dbeNome->text(), QStringLiteral("Bia"));

    ui.answerMessage(qvl::mrYes);
    QTest::keyClick(screen->dbeNome, Qt::Key_Escape);
    EXPECT_EQ(cds.State(), qvl::DataSetState::Browse);
    EXPECT_EQ(name(), QStringLiteral("Bruno"));

    // Nothing typed: Esc cancels at once.
    ui.clear();
    // Alterar alone puts the data set in Edit, yet no text has changed. That difference decides
    // whether Esc asks.
    QTest::mouseClick(screen->sbtAlterar, Qt::LeftButton);
    screen->dbeCidade->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(screen->dbeCidade, Qt::Key_Escape);
    EXPECT_EQ(cds.State(), qvl::DataSetState::Browse);
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(BaseUsability, ToolBarCommandsShowIconsAndShortcutsAndTakeNoFocus)
{
    for (qvl::TSpeedButton *b : screen->panMenu->findChildren<qvl::TSpeedButton *>()) {
        SCOPED_TRACE(b->objectName().toStdString());
        // A button that took the focus on a click would pull it out of the edit being typed in.
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(b->icon().isNull());
    }
    EXPECT_EQ(screen->sbtGravar->toolTip(), QStringLiteral("Gravar as alterações (Ctrl+S)"));
    EXPECT_EQ(screen->mnuGravar->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_TRUE(screen->sbtCancelar->toolTip().endsWith(QStringLiteral("(Esc)")));
    // Equal cache keys mean that the menu item and the button share one icon, not two that look
    // alike.
    EXPECT_EQ(screen->mnuIncluir->icon().cacheKey(), screen->sbtIncluir->icon().cacheKey());

    // The shortcut works from inside the screen, and so does the saved text.
    typeName(QStringLiteral("Bia"));
    // The focus never leaves the edit before the key arrives, so the save itself has to fetch the
    // typed text; otherwise "Bruno" would be posted.
    QTest::keyClick(screen->dbeNome, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(cds.State(), qvl::DataSetState::Browse);
    EXPECT_EQ(name(), QStringLiteral("Bia"));
}

TEST_F(BaseUsability, TitleClickSortsKeepingTheCurrentRecordAndTheCounterFollows)
{
    screen->pgcPadrao->SetActivePage(screen->tshPadrao);
    auto *grid = screen->dbgPadrao;
    const int column = grid->ColumnByField(QStringLiteral("NOME"));
    ASSERT_GE(column, 0);
    cds.SetRecNo(3); // Ana
    EXPECT_EQ(screen->lblContador->text(), QStringLiteral("Registro 3 de 3"));

    QHeaderView *header = grid->horizontalHeader();
    // The position is worked out anew at each click, and the event goes to the header's viewport,
    // which is the widget that receives mouse events in a scroll area.
    auto clickTitle = [&] {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    clickTitle();
    EXPECT_EQ(grid->CellText(0, QStringLiteral("NOME")), QStringLiteral("Ana"));
    EXPECT_EQ(grid->CellText(1, QStringLiteral("NOME")), QStringLiteral("Bruno"));
    EXPECT_EQ(grid->CellText(2, QStringLiteral("NOME")), QStringLiteral("carla")); // case does not count
    EXPECT_EQ(name(), QStringLiteral("Ana"));
    // Rows count from 0 and records from 1, so row 0 goes with "Registro 1 de 3". Ana came from
    // record 3: the cursor followed the record and did not keep its old position.
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(screen->lblContador->text(), QStringLiteral("Registro 1 de 3"));

    clickTitle(); // again: the other way round
    EXPECT_EQ(grid->CellText(0, QStringLiteral("NOME")), QStringLiteral("carla"));
    EXPECT_EQ(name(), QStringLiteral("Ana"));
    // In descending order Ana is last, row 2 of 0 to 2, and is still the current record.
    EXPECT_EQ(grid->currentIndex().row(), 2);

    // The change log still knows its rows: an edit after the sort reaches the right record.
    cds.Edit();
    cds.FieldByName(QStringLiteral("CIDADE"))->SetAsString(QStringLiteral("Recife"));
    cds.Post();
    // One edit gives one change, so the two sorts have added nothing to the log.
    EXPECT_EQ(cds.ChangeCount(), 1);
    // Only the edited record has a CIDADE, so Locate can find no other, and the name then shows
    // that the edit reached Ana.
    EXPECT_TRUE(cds.Locate(QStringLiteral("CIDADE"), QStringLiteral("Recife")));
    EXPECT_EQ(name(), QStringLiteral("Ana"));
}

// The confirm click does nothing but call Confirma(), so the test sees just what the keys do to
// the screen and to Confirmado().
class Routine : public qvl::TfrmRotiGeral {
public:
    using TfrmRotiGeral::TfrmRotiGeral;
    void sbtConfirmaClick() override { Confirma(); }
};

TEST(ModalUsability, CtrlEnterConfirmsAndEscCancelsAModalScreen)
{
    for (auto [key, modifiers, confirmed] :
         {std::tuple{Qt::Key_Return, Qt::ControlModifier, true}, std::tuple{Qt::Key_Escape, Qt::NoModifier, false}}) {
        // Each key gets a new screen, because both close it. It is opened with show() so that the
        // test goes on and can send the key itself.
        Routine routine;
        auto *edit = new qvl::TDBEdit(routine.panConteudo);
        routine.show();
        QApplication::setActiveWindow(&routine);
        edit->setFocus();
        QCoreApplication::processEvents();
        // The key is sent to an edit inside the screen, so it has to work while a field has the
        // focus. Both keys hide the screen; Confirmado() tells them apart, true for Ctrl+Enter and
        // false for Esc.
        QTest::keyClick(edit, key, modifiers);
        EXPECT_FALSE(routine.isVisible()) << key;
        EXPECT_EQ(routine.Confirmado(), confirmed) << key;
    }
    // This screen is never shown: the tool tip has to be complete once the constructor has run.
    Routine routine;
    EXPECT_TRUE(routine.sbtConfirma->toolTip().endsWith(QStringLiteral("(Ctrl+Enter)")));
}

} // namespace
