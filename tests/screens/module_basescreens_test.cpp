// The framework's base screens: standard actions on dtsPadrao, menu mirroring, creation and
// closing order, the modal bases and the saved filter options.
#include "ModuleHost.h"
#include "qvl/core/Abort.h"
#include "qvl/core/Quorvel.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/screens/Application.h"
#include "qvl/screens/FilterOptions.h"
#include "qvl/screens/TfrmFiltroPadrao.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/screens/TfrmRotiGeral.h"
#include "qvl/services/Consiste.h"
#include "qvl/ui/TDBGrid.h"
#include "qvl/ui/TSpeedButton.h"
#include "support/ScriptedInteraction.h"
#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Screen used by the fixture. It records what the base had ready when FormCreate ran and counts
// the runs of FormClose, so the tests can tell a step that ran twice from one that ran once.
class GridScreen : public qvl::TfrmPadraoGrid {
public:
    using TfrmPadraoGrid::TfrmPadraoGrid;
    bool baseReadyAtCreate = false;
    bool refuseClose = false;
    int closeSteps = 0;

protected:
    // Runs inside CreateForm, so it proves that the base had already tied its grid to dtsPadrao
    // before the derived step. The flag starts false, so a FormCreate that never ran fails the
    // same check.
    void FormCreate() override { baseReadyAtCreate = dbgPadrao->dataSource() == dtsPadrao; }
    void FormClose() override
    {
        // Counted before the possible refusal, so refused attempts are included: two refusals and
        // one accepted close give 3.
        ++closeSteps;
        // With true as its last argument, MensErro does not just show the text: it also stops the
        // closing, and the screen stays open.
        if (refuseClose)
            qvl::Consiste::MensErro(QStringLiteral("Há alterações pendentes."), true);
    }
};

// Gives each test a shown grid screen over an in-memory data set with two records, "um" and
// "dois". Tests that add or delete count from those 2.
class BaseScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        mdi = qpx::test::showHost(host, app);
        // The field has to be defined before CreateDataSet, which builds the set from the
        // definitions present at that moment.
        cds.AddField(QStringLiteral("NOME"), qvl::FieldType::String, 20);
        cds.CreateDataSet();
        for (const char *name : {"um", "dois"}) {
            cds.Append();
            cds.FieldByName(QStringLiteral("NOME"))->SetAsString(QString::fromLatin1(name));
            cds.Post();
        }
        screen = app.CreateForm<GridScreen>();
        // Bound only after creation, so the buttons have to react to a data set that arrives late
        // and not just to one present in FormCreate.
        screen->dtsPadrao->SetDataSet(&cds);
        app.ShowMdiChild(screen, true);
    }
    // The screen must go before the members do: cds is declared after app and so is destroyed
    // first, while the screen's dtsPadrao still refers to it.
    void TearDown() override { app.DestroyForms(); }

    // Enabled state of the seven standard buttons and of their menu items, in one string
    // ("1" on, "0" off) so a failure shows the whole picture.
    QString standardState() const
    {
        // Both halves use the same order: Incluir, Alterar, Excluir, Pesquisar, Verificar, Gravar,
        // Cancelar. Browsing gives "1111100/1111100", with only Gravar and Cancelar off on each
        // side of the slash.
        QString s;
        for (qvl::TSpeedButton *b : {screen->sbtIncluir, screen->sbtAlterar, screen->sbtExcluir, screen->sbtPesquisar,
                                     screen->sbtVerificar, screen->sbtGravar, screen->sbtCancelar})
            s += QLatin1Char(b->isEnabled() ? '1' : '0');
        s += QLatin1Char('/');
        for (QAction *a : {screen->mnuIncluir, screen->mnuAlterar, screen->mnuExcluir, screen->mnuPesquisar,
                           screen->mnuVerificar, screen->mnuGravar, screen->mnuCancelar})
            s += QLatin1Char(a->isEnabled() ? '1' : '0');
        return s;
    }
    static void flushDeletes() { qpx::test::flushDeletes(); }

    ScriptedInteraction ui;
    QMainWindow host;
    QMdiArea *mdi = nullptr;
    qvl::TApplication app;
    qvl::TClientDataSet cds;
    GridScreen *screen = nullptr;
};

// Takes the screen from Browse to Insert and back by Gravar, then to Edit and back by Cancelar,
// and last to no data set at all. The button string is compared at the points where it must flip.
TEST_F(BaseScreens, StandardButtonsFollowTheStateAndActOnDtsPadrao)
{
    EXPECT_TRUE(screen->baseReadyAtCreate);
    EXPECT_EQ(standardState(), QStringLiteral("1111100/1111100"));
    // sbtImprimir is not one of the seven in standardState, so it needs its own check.
    EXPECT_FALSE(screen->sbtImprimir->isEnabled());

    QTest::mouseClick(screen->sbtIncluir, Qt::LeftButton);
    EXPECT_EQ(cds.State(), qvl::DataSetState::Insert);
    // The exact opposite of browsing: while a record is pending, only saving or cancelling it is
    // allowed.
    EXPECT_EQ(standardState(), QStringLiteral("0000011/0000011"));

    cds.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("três"));
    QTest::mouseClick(screen->sbtGravar, Qt::LeftButton);
    EXPECT_EQ(cds.State(), qvl::DataSetState::Browse);
    // The two records from SetUp plus the one just posted.
    EXPECT_EQ(cds.RecordCount(), 3);

    QTest::mouseClick(screen->sbtAlterar, Qt::LeftButton);
    EXPECT_EQ(cds.State(), qvl::DataSetState::Edit);
    QTest::mouseClick(screen->sbtCancelar, Qt::LeftButton);
    EXPECT_EQ(cds.State(), qvl::DataSetState::Browse);
    EXPECT_EQ(standardState(), QStringLiteral("1111100/1111100"));

    // With no data set there is nothing to act on, so all seven buttons and their seven menu items
    // go off.
    screen->dtsPadrao->SetDataSet(nullptr);
    EXPECT_EQ(standardState(), QStringLiteral("0000000/0000000"));
}

TEST_F(BaseScreens, DeleteAsksFirstAndKeepsTheRecordOnNo)
{
    // The answer has to be queued before the click, because the question is asked and answered
    // inside the click handler.
    ui.answerMessage(qvl::mrNo);
    QTest::mouseClick(screen->sbtExcluir, Qt::LeftButton);
    EXPECT_EQ(cds.RecordCount(), 2);
    // An ASSERT, since first() below needs a message in the list.
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Confirma a exclusão do registro?"));
    EXPECT_EQ(ui.messages().first().buttons, int(qvl::mbYesNo));

    // One answer is used up per question, so the second click needs its own. This time the count
    // drops from 2 to 1.
    ui.answerMessage(qvl::mrYes);
    QTest::mouseClick(screen->sbtExcluir, Qt::LeftButton);
    EXPECT_EQ(cds.RecordCount(), 1);
}

TEST_F(BaseScreens, MenuItemRunsTheButtonHandlerAndFollowsItOnlyWhenSynced)
{
    // A screen may switch a button off and leave its menu item usable.
    screen->sbtIncluir->setEnabled(false);
    // Switching the button off directly does not reach the menu item; the two are only brought in
    // line by SyncMenuItems or by a change of the data set's state.
    EXPECT_TRUE(screen->mnuIncluir->isEnabled());
    // The item runs the handler itself and not a click on the button, so it works although the
    // button is off.
    screen->mnuIncluir->trigger();
    EXPECT_EQ(cds.State(), qvl::DataSetState::Insert);
    cds.Cancel();
    // Going to Insert and back to Browse set the buttons by state again, so sbtIncluir has to be
    // switched off a second time before the sync.
    screen->sbtIncluir->setEnabled(false);
    screen->SyncMenuItems();
    EXPECT_FALSE(screen->mnuIncluir->isEnabled());
    EXPECT_EQ(screen->MenuItemOf(screen->sbtIncluir), screen->mnuIncluir);

    // A disabled item runs nothing, not even through trigger() or its shortcut.
    screen->mnuIncluir->trigger();
    // Cancel had left the set browsing; had the handler run, it would be in Insert again.
    EXPECT_EQ(cds.State(), qvl::DataSetState::Browse);
    screen->sbtExcluir->setEnabled(false);
    screen->SyncMenuItems();
    screen->mnuExcluir->trigger();
    // Excluir asks before it deletes, so an empty message list shows that the handler was not even
    // entered. The unchanged count of 2 confirms it.
    EXPECT_TRUE(ui.messages().isEmpty());
    EXPECT_EQ(cds.RecordCount(), 2);
}

// Each way a screen goes away destroys it exactly once and leaves no empty child window and
// no entry in the application's list behind.
TEST(ScreenOwnership, EveryWayOfClosingDestroysTheScreenOnce)
{
    // The counter lives outside the screen because it is read after the screen is gone.
    struct Counted : GridScreen {
        using GridScreen::GridScreen;
        int *destroyed = nullptr;
        // The pointer is used without a test, so destroyed must be set straight after CreateForm,
        // before anything can delete the screen.
        ~Counted() override { ++*destroyed; }
    };
    enum Way { ChildCloseBox, FecharButton, DestroyFormsAfterClose, DestroyFormsOpen, HostClosesAll };
    for (Way way : {ChildCloseBox, FecharButton, DestroyFormsAfterClose, DestroyFormsOpen, HostClosesAll}) {
        // Names the way by its number in a failure, counting from 0: a trace of 2 means
        // DestroyFormsAfterClose.
        SCOPED_TRACE(int(way));
        ScriptedInteraction ui;
        QMainWindow host;
        qvl::TApplication app;
        QMdiArea *mdi = qpx::test::showHost(host, app);
        int destroyed = 0;
        auto *screen = app.CreateForm<Counted>();
        screen->destroyed = &destroyed;
        app.ShowMdiChild(screen, true);
        // A QPointer turns null when the child window is deleted, which lets the check after the
        // switch look at it without touching freed memory.
        QPointer<QMdiSubWindow> sub = screen->SubWindow();
        ASSERT_TRUE(sub);
        switch (way) {
        case ChildCloseBox:
            sub->close();
            break;
        case FecharButton:
            QTest::mouseClick(screen->sbtFechar, Qt::LeftButton);
            break;
        // DestroyForms comes right after the close, with no flush between them. A screen already
        // on its way out must not be destroyed a second time by the application's list.
        case DestroyFormsAfterClose:
            sub->close();
            app.DestroyForms();
            break;
        case DestroyFormsOpen:
            app.DestroyForms();
            break;
        case HostClosesAll:
            mdi->closeAllSubWindows();
            break;
        }
        // Deletions put off to the event loop have to be carried out here, since no loop runs in
        // the test; before that the counter could still read 0.
        qpx::test::flushDeletes();
        EXPECT_EQ(destroyed, 1);
        EXPECT_TRUE(app.Forms().isEmpty());
        EXPECT_TRUE(sub.isNull());
        EXPECT_TRUE(mdi->subWindowList().isEmpty());
        // A second call must find nothing left to destroy. A stale entry in the list would show up
        // here as a count of 2 or as a crash.
        app.DestroyForms();
        EXPECT_EQ(destroyed, 1);
    }
}

// Abort leaves the work by an exception that RunEvent catches, reporting false. The unwinding
// destroys the outer guard, which must put back both the application's own cursor value and Qt's
// override cursor.
TEST(ScreenCursor, HourglassNestsAndIsTakenAwayWhenTheWorkThrows)
{
    qvl::TApplication app;
    EXPECT_FALSE(qvl::RunEvent([&] {
        qvl::ScreenCursorGuard outer;
        {
            // The inner guard ends with this block. It must give back the hourglass of the outer
            // one and not the default cursor.
            qvl::ScreenCursorGuard inner;
        }
        EXPECT_EQ(app.ScreenCursor(), qvl::crHourGlass); // the outer work is still running
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
        qvl::Abort();
    }));
    EXPECT_EQ(app.ScreenCursor(), qvl::crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(BaseScreens, ClosingRunsTheScreenStepOnceAndARefusalKeepsItOpen)
{
    // Follows the screen through its deletion: it must stay set after the refusals and turn null
    // after the accepted close.
    QPointer<GridScreen> alive = screen;
    QMdiSubWindow *sub = screen->SubWindow();
    ASSERT_NE(sub, nullptr);

    screen->refuseClose = true;
    QTest::mouseClick(screen->sbtFechar, Qt::LeftButton); // from the button
    sub->close();                                         // from the child window's close box
    flushDeletes();
    ASSERT_TRUE(alive);
    EXPECT_TRUE(sub->isVisible());
    // One run for the button and one for the close box. A count of 3 or 4 would mean that one
    // attempt ran the step twice on its way through screen and child window.
    EXPECT_EQ(screen->closeSteps, 2);
    EXPECT_EQ(ui.messages().size(), 2);
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Há alterações pendentes."));

    screen->refuseClose = false;
    QTest::mouseClick(screen->sbtFechar, Qt::LeftButton);
    // Read before the flush on purpose: the closed screen still exists until its deferred deletion
    // runs, after which alive is null.
    EXPECT_EQ(alive->closeSteps, 3); // not run again by the child window's close
    flushDeletes();
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(app.Forms().isEmpty());
}

// Modal routine whose confirm button does nothing but confirm. As in GridScreen, FormClose counts
// before it may refuse.
class Routine : public qvl::TfrmRotiGeral {
public:
    using TfrmRotiGeral::TfrmRotiGeral;
    bool refuse = false;
    int closes = 0;
    void sbtConfirmaClick() override { Confirma(); }

protected:
    void FormClose() override
    {
        ++closes;
        if (refuse)
            qvl::Consiste::MensErro(QStringLiteral("Rotina em andamento."), true);
    }
};

TEST(ModalBaseScreens, RoutineClosesConfirmedOrNotAndMayRefuse)
{
    ScriptedInteraction ui;
    qvl::TApplication app;
    Routine *r = app.CreateForm<Routine>();
    struct Case {
        qvl::TSpeedButton *button;
        bool refuse;
        bool visibleAfter;
        bool confirmed;
    };
    // Cancel closes unconfirmed, confirm closes confirmed, and a refused cancel leaves the form
    // visible. The refusal stands last, so the Esc check below finds the form still open.
    const Case cases[] = {
        {r->sbtCancel, false, false, false},
        {r->sbtConfirma, false, false, true},
        {r->sbtCancel, true, true, false},
    };
    int expectedCloses = 0;
    for (const Case &c : cases) {
        r->show();
        // The same form is used for all cases, so the result of the one before is cleared;
        // otherwise an old confirmation could be taken for the new one.
        r->setResult(0);
        r->refuse = c.refuse;
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(r->closes, ++expectedCloses);
        EXPECT_EQ(r->isVisible(), c.visibleAfter);
        // A refused close has no outcome yet, so Confirmado is only compared once the form has
        // closed.
        if (!c.visibleAfter) {
            EXPECT_EQ(r->Confirmado(), c.confirmed);
        }
    }
    // The last case left the form open and refusing. Lifting the refusal lets Esc close it without
    // another show(), as the fourth run of FormClose.
    r->refuse = false;
    QTest::keyClick(r, Qt::Key_Escape); // Esc closes like the cancel button
    EXPECT_FALSE(r->isVisible());
    EXPECT_EQ(r->closes, expectedCloses + 1);
}

TEST(NameValueList, NamesMatchInAnyCaseAndKeepTheirPlace)
{
    qvl::TNameValueList list;
    list.SetValues(QStringLiteral("stCdBemA"), QStringLiteral("T"));
    list.SetValues(QStringLiteral("stdtFin"), QStringLiteral("31/12/2024"));
    // Differs from the first name only in case, so it replaces that value where it stands. The
    // line keeps its first spelling, stCdBemA, and its place ahead of stdtFin.
    list.SetValues(QStringLiteral("STCDBEMA"), QStringLiteral("0001_0002"));
    EXPECT_EQ(list.Lines(), (QStringList{QStringLiteral("stCdBemA=0001_0002"), QStringLiteral("stdtFin=31/12/2024")}));
    EXPECT_EQ(list.Values(QStringLiteral("stDtFin")), QStringLiteral("31/12/2024"));
    // A name that is not in the list reads as an empty string and is no error.
    EXPECT_EQ(list.Values(QStringLiteral("stFornecedor")), QString());
    // The value may hold the separator itself: the line "x=a=b" must be split at its first "="
    // only.
    list.SetValues(QStringLiteral("x"), QStringLiteral("a=b"));
    EXPECT_EQ(list.Values(QStringLiteral("x")), QStringLiteral("a=b"));
}

class FilterScreen : public qvl::TfrmFiltroPadrao {
public:
    using TfrmFiltroPadrao::TfrmFiltroPadrao;
};

TEST(FilterOptions, SavedPerOperatorAndScreenAndKeptAcrossRestarts)
{
    QTemporaryDir dir;
    ScriptedInteraction ui;
    qvl::TApplication app;
    // The cfg folder does not exist yet in the fresh temporary folder, so saving also has to
    // create it.
    const QString path = dir.filePath(QStringLiteral("cfg/filtros.ini"));
    auto store = std::make_unique<qvl::TIniFilterOptionStore>(path);
    // The framework gets a plain pointer and this test keeps the ownership, so the store has to
    // outlive its time as the installed one. The previous store is kept to be put back at the end.
    qvl::IFilterOptionStore *previous = qvl::SetFilterOptionStore(store.get());

    FilterScreen *f = app.CreateForm<FilterScreen>();
    // Operator and screen code together form the key, so both are set before the first save.
    f->SetCodTela(QStringLiteral("QPX00201"));
    qvl::Quorvel::SetOperador(QStringLiteral("ANA"));
    f->Opcoes.SetValues(QStringLiteral("stCdBemA"), QStringLiteral("0001_0002"));
    f->Opcoes.SetValues(QStringLiteral("stGrupoBem"), QStringLiteral("T"));
    QTest::mouseClick(f->btfSaveOpc, Qt::LeftButton);

    // Another operator has nothing saved: told so, and the list stays as it was.
    qvl::Quorvel::SetOperador(QStringLiteral("BIA"));
    f->Opcoes.Clear();
    f->Opcoes.SetValues(QStringLiteral("stCdBemA"), QStringLiteral("T"));
    QTest::mouseClick(f->btfLoadOpc, Qt::LeftButton);
    EXPECT_EQ(f->Opcoes.Values(QStringLiteral("stCdBemA")), QStringLiteral("T"));
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Não há opções gravadas para esta tela."));

    // A new store on the same file stands for a restart of the program.
    store = std::make_unique<qvl::TIniFilterOptionStore>(path);
    // Assigning the new store destroyed the one that was installed, so the new pointer has to be
    // handed over before the Load button is used again.
    qvl::SetFilterOptionStore(store.get());
    qvl::Quorvel::SetOperador(QStringLiteral("ANA"));
    // Emptied first, so the lines compared below can only have come from the file.
    f->Opcoes.Clear();
    QTest::mouseClick(f->btfLoadOpc, Qt::LeftButton);
    EXPECT_EQ(f->Opcoes.Lines(), (QStringList{QStringLiteral("stCdBemA=0001_0002"), QStringLiteral("stGrupoBem=T")}));

    // Another screen code of the same operator is kept apart.
    QStringList other;
    EXPECT_FALSE(store->Load(QStringLiteral("ANA"), QStringLiteral("QPX00999"), &other));

    // Must happen before store goes out of scope, or the framework would keep a pointer to a
    // destroyed object. The operator is global too and would carry over into later tests.
    qvl::SetFilterOptionStore(previous);
    qvl::Quorvel::SetOperador(QString());
}

// What the file on disk holds, read as a program started afresh would read it: a copy under a
// new name, which no settings object of this process has seen.
QStringList loadAfterRestart(const QString &path, const QString &op, const QString &screen, bool *found)
{
    // Numbers the copies, so no two calls share a name and no call gets values that an earlier one
    // left in memory.
    static int n = 0;
    const QString copy = path + QStringLiteral(".restart%1").arg(++n);
    // QFile::copy does not overwrite, so a leftover of the same name would make it fail.
    QFile::remove(copy);
    EXPECT_TRUE(QFile::copy(path, copy));
    QStringList lines;
    *found = qvl::TIniFilterOptionStore(copy).Load(op, screen, &lines);
    return lines;
}

TEST(FilterOptions, AwkwardValuesAndCodesSurviveARestartApart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg/filtros.ini"));
    qvl::TIniFilterOptionStore store(path);
    struct Case {
        QString op, screen;
        QStringList lines;
    };
    // Each entry has a trap for an ini file: "=" and line breaks in values, commas, accents, a
    // leading "@", an empty value, quotes and a tab. BIA's empty list must still count as saved.
    // The last operator contains text shaped like a section header for ANA, and its screen code
    // has the "/" that QSettings uses to separate groups.
    const Case cases[] = {
        {QStringLiteral("ANA"),
         QStringLiteral("QPX00201"),
         {QStringLiteral("stCdBemA=0001_0002"), QStringLiteral("stExpr=a=b==c"),
          QStringLiteral("stObs=linha 1\nlinha 2")}},
        {QStringLiteral("ANA"),
         QStringLiteral("QPX00202"),
         {QStringLiteral("stNome=Conceição, São Paulo; ção"), QStringLiteral("stAt=@Variant(x)"),
          QStringLiteral("stVazio=")}},
        {QStringLiteral("BIA"), QStringLiteral("QPX00201"), {QStringLiteral("só=uma linha, com vírgula")}},
        {QStringLiteral("BIA"), QStringLiteral("QPX00202"), {}},
        {QStringLiteral("JOÃO]\n[ANA"), QStringLiteral("QPX/00201=x"), {QStringLiteral("stX=\"aspas\"\t")}},
    };
    QString error;
    // Everything is saved before anything is read back, so two keys that fell together would show
    // as one case overwriting another.
    for (const Case &c : cases)
        ASSERT_TRUE(store.Save(c.op, c.screen, c.lines, &error)) << error.toStdString();
    for (const Case &c : cases) {
        SCOPED_TRACE((c.op + QLatin1Char('/') + c.screen).toStdString());
        bool found = false;
        EXPECT_EQ(loadAfterRestart(path, c.op, c.screen, &found), c.lines);
        EXPECT_TRUE(found);
    }
    // Starts true so that the false expected below must come from the load itself. CAIO uses a
    // screen code that others have saved under, which shows that the operator alone keeps them
    // apart.
    bool found = true;
    EXPECT_TRUE(loadAfterRestart(path, QStringLiteral("CAIO"), QStringLiteral("QPX00201"), &found).isEmpty());
    EXPECT_FALSE(found);
}

TEST(FilterOptions, TheFileIsPrivateToTheUser)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cfg/filtros.ini"));
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QString error;
    ASSERT_TRUE(qvl::TIniFilterOptionStore(path).Save(QStringLiteral("ANA"), QStringLiteral("QPX00201"),
                                                      {QStringLiteral("a=1")}, &error));
    // Compared through masks and not as a whole, since Qt may also report the rights of the
    // current user next to those of the owner.
    EXPECT_EQ(QFile(path).permissions() & others, QFile::Permissions());
    EXPECT_EQ(QFile(path).permissions() & ownerOnly, ownerOnly);

    // A file left readable by others from before is made private on the next save.
    ASSERT_TRUE(QFile(path).setPermissions(ownerOnly | QFile::ReadGroup | QFile::ReadOther));
    // Saves another value than before, so the file really has to be written again.
    ASSERT_TRUE(qvl::TIniFilterOptionStore(path).Save(QStringLiteral("ANA"), QStringLiteral("QPX00201"),
                                                      {QStringLiteral("a=2")}, &error));
    EXPECT_EQ(QFile(path).permissions() & others, QFile::Permissions());
}

} // namespace
