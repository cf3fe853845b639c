// The package's entry points as the host uses them: creation rules of the four screens,
// unit initialization, exported symbols.
#include "ModuleHost.h"
#include "asset/TfrmManutBem.h"
#include "batch/TfrmCadAutomatico.h"
#include "batch/TfrmFiltroCadastroBem.h"
#include "qvl/ui/TDBGrid.h"
#include "qvl/ui/TMaskEdit.h"
#include "qvl/ui/TSpeedButton.h"
#include "support/ScriptedInteraction.h"
#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>

namespace {

using qpx::test::flushDeletes;
using qpx::test::SuiteServer;

// One real server for the whole suite; a screen opens its connection to it.
class ModuleEntry : public ::testing::Test {
protected:
    // If init fails, the wrapper returns at once and start is not tried on a half-prepared server.
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(suite.init());
        ASSERT_NO_FATAL_FAILURE(suite.start());
    }
    static void TearDownTestSuite() { suite.reset(); }

    void SetUp() override
    {
        // A failed suite setup does not keep the tests from starting, so each one stops here when
        // there is no server to talk to.
        ASSERT_TRUE(suite.isRunning());
        // Repeated for each test because the connection settings are global and one test points
        // the web port at a dead one.
        suite.connectFramework();
        mdi = qpx::test::showHost(host, app, QSize(1000, 800));
        // Counts as the first level of initialization; the test of the units builds its count on
        // this one.
        Initialize();
    }
    void TearDown() override { qpx::test::closePackage(app); }

    // Only visible children count, because a closed child window can stay in the area's list until
    // its deletion has run.
    QList<QMdiSubWindow *> openChildren() const
    {
        QList<QMdiSubWindow *> out;
        for (QMdiSubWindow *s : mdi->subWindowList())
            if (s->isVisible())
                out.append(s);
        return out;
    }

    static inline SuiteServer suite;
    ScriptedInteraction ui;
    QMainWindow host;
    QMdiArea *mdi = nullptr;
    qvl::TApplication app;
};

// The first IniProc builds the screen and the second must find it again. The focus is moved to the
// grid in between, so finding it on medEmpresa proves that the second call put it there.
TEST_F(ModuleEntry, IniProcTwiceShowsOneMaximisedScreenFocusedOnTheCompany)
{
    IniProc();
    ASSERT_NE(frmManutBem, nullptr);
    TfrmManutBem *first = frmManutBem;
    EXPECT_TRUE(boIdCriado);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Cadastro de Bem"));
    EXPECT_EQ(first->CodTela(), QStringLiteral("QPX00200"));

    first->dbgPadrao->setFocus(); // the user went elsewhere
    IniProc();

    // The pointer comparison shows that the screen was reused; the count of one child window shows
    // that no second one was opened beside it.
    EXPECT_EQ(frmManutBem, first);
    ASSERT_EQ(openChildren().size(), 1);
    EXPECT_EQ(openChildren().first()->widget(), first);
    EXPECT_TRUE(openChildren().first()->isMaximized());
    EXPECT_EQ(first->focusWidget(), first->medEmpresa);
    EXPECT_EQ(qvl::Application().ScreenCursor(), qvl::crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The connection is found by its object name among the screen's children. It must be open on
    // the port of the suite's server, which shows that the screen took its settings from the
    // framework.
    auto *net = first->findChild<qvl::TNetConnection *>(QStringLiteral("netBem"));
    ASSERT_NE(net, nullptr);
    EXPECT_TRUE(net->Connected());
    EXPECT_EQ(net->ServerName, QStringLiteral("QPX00200.rdmBem"));
    EXPECT_FALSE(net->ThrowException);
    EXPECT_EQ(net->Port, suite.server->port());
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
}

TEST_F(ModuleEntry, ClosingThenIniProcBuildsANewScreenWithAnEmptyCompany)
{
    IniProc();
    // Watches the old screen through its deletion, while frmManutBem is reset and later points to
    // the new one.
    QPointer<TfrmManutBem> first = frmManutBem;
    ASSERT_TRUE(first);
    // Typed in so that the empty field checked at the end can only belong to a newly built screen.
    first->medEmpresa->setText(QStringLiteral("01"));

    QTest::mouseClick(first->sbtFechar, Qt::LeftButton);
    // The closed screen is deleted through the event loop, so the checks on the pointer and the
    // globals have to wait for this.
    flushDeletes();

    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(boIdCriado);
    EXPECT_EQ(frmManutBem, nullptr);
    EXPECT_TRUE(openChildren().isEmpty());

    IniProc();
    ASSERT_NE(frmManutBem, nullptr);
    EXPECT_TRUE(boIdCriado);
    EXPECT_TRUE(frmManutBem->medEmpresa->text().isEmpty());
    EXPECT_EQ(openChildren().size(), 1);
}

// IniProc normally moves the focus to medEmpresa. A disabled widget cannot take it, so the second
// call must leave the grid focused and still show the screen maximised.
TEST_F(ModuleEntry, DisabledCompanyFieldLeavesTheFocusWhereItWas)
{
    IniProc();
    ASSERT_NE(frmManutBem, nullptr);
    frmManutBem->medEmpresa->setEnabled(false);
    frmManutBem->dbgPadrao->setFocus();

    IniProc();

    EXPECT_EQ(frmManutBem->focusWidget(), frmManutBem->dbgPadrao);
    EXPECT_TRUE(openChildren().first()->isMaximized());
}

TEST_F(ModuleEntry, UnreachableServerReportsAndLeavesNoScreen)
{
    // Listening without a port number makes the system pick a free one, which is read before the
    // probe closes.
    QTcpServer probe; // a port nobody listens on once probe is closed
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int deadPort = probe.serverPort();
    probe.close();
    // Has to be set before IniProc, since the screen connects while it is being opened.
    qvl::Quorvel::SetWebPort(deadPort);

    IniProc();

    EXPECT_EQ(frmManutBem, nullptr);
    EXPECT_FALSE(boIdCriado);
    EXPECT_TRUE(openChildren().isEmpty());
    // The screen that failed to open must also be gone from the application's list, not just
    // hidden, with the global pointer and boIdCriado back at their starting values.
    EXPECT_TRUE(app.Forms().isEmpty());
    // Exactly one message: the failure must not be reported again by an outer handler. Its text
    // has to name the port that was tried.
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages().first().type, qvl::MsgType::Error);
    EXPECT_TRUE(ui.lastMessage().contains(QString::number(deadPort))) << ui.lastMessage().toStdString();
    EXPECT_EQ(qvl::Application().ScreenCursor(), qvl::crDefault);
}

TEST_F(ModuleEntry, FilterIsCreatedOnceAndShownAgain)
{
    QList<QDialog *> shown;
    // Called in place of the user while the dialog is open, so it sees the state during the
    // opening. Returning Rejected ends the dialog.
    auto record = [&](QDialog *d) {
        shown.append(d);
        EXPECT_EQ(qvl::Application().ScreenCursor(), qvl::crDefault); // not while the user works
        return int(QDialog::Rejected);
    };
    // Each opening uses up one queued answer, hence two for the two calls.
    ui.answerModal(record);
    ui.answerModal(record);

    criaFiltroCadastroBem();
    // A QPointer, so that a filter destroyed after its first opening would show as null and not as
    // a matching old address.
    QPointer<TfrmFiltroCadastroBem> first = frmFiltroCadastroBem;
    criaFiltroCadastroBem();

    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], shown[1]);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(frmFiltroCadastroBem, first.data());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Filtro de Cadastro de Bem"));
    EXPECT_EQ(first->CodTela(), QStringLiteral("QPX00201"));
}

// The opposite rule to the filter: each of these screens lives for one opening only, and its
// global variable points to it just for that time.
TEST_F(ModuleEntry, BatchScreensAreBuiltAnewForEachOpening)
{
    // Holds the address of the global variable and not its value, because the value changes with
    // each opening and closing and has to be read afresh.
    struct Case {
        void (*open)();
        QDialog **variable;
        const char *title;
    };
    const Case cases[] = {
        {&criaCadAuto, reinterpret_cast<QDialog **>(&frmCadAutomatico), "Cadastramento Automático"},
        {&CriaCadAutoSusp, reinterpret_cast<QDialog **>(&frmCadAutoSuspensao), "Cadastramento Automático - Suspensão"},
        {&CriaArquivosFiscais, reinterpret_cast<QDialog **>(&frmArquivosFiscais), "Arquivos fiscais"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        // QPointers, since the dialogs are looked at again after they should have been destroyed.
        QList<QPointer<QDialog>> shown;
        auto record = [&](QDialog *d) {
            shown.append(d);
            EXPECT_EQ(*c.variable, d); // the instance variable names the open screen
            EXPECT_EQ(d->windowTitle(), QString::fromUtf8(c.title));
            return int(QDialog::Rejected);
        };
        ui.answerModal(record);
        ui.answerModal(record);
        c.open();
        // Cleared as soon as the opening function returns, so callers never see the address of a
        // destroyed screen.
        EXPECT_EQ(*c.variable, nullptr);
        c.open();
        EXPECT_EQ(*c.variable, nullptr);
        ASSERT_EQ(shown.size(), 2);
        EXPECT_TRUE(shown[0].isNull()); // destroyed after its opening
        EXPECT_TRUE(shown[1].isNull());
    }
}

TEST_F(ModuleEntry, UnitsInitializeOnceAndFinalizeOnTheLastCall)
{
    const PackageInfoTable *table = GetPackageInfoTable();
    ASSERT_NE(table, nullptr);
    // An ASSERT, because the loop below reads four entries.
    ASSERT_EQ(table->UnitCount, 4);
    const char *order[] = {"Cli_qpx00201", "Cli_qpx00202", "Cli_qpx00203", "Cli_qpx00200"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(table->UnitInfo[i].Name, order[i]);

    // SetUp initialized once; a nested Initialize must not reset the flags again.
    EXPECT_TRUE(boTeste);
    EXPECT_TRUE(boApaga);
    EXPECT_FALSE(boIdCriado);
    // Values that differ from those a first initialization leaves, so a nested one that ran the
    // unit code again would turn boTeste back to true.
    boTeste = false;
    stmodifCadAuto = QStringLiteral("S");
    StMudaObs = QStringLiteral("N");
    Initialize();
    EXPECT_FALSE(boTeste);

    // The level goes from 2 to 1. Only the step from 1 to 0 releases the strings and the screen.
    Finalize(); // back to one level: nothing released yet
    EXPECT_EQ(stmodifCadAuto, QStringLiteral("S"));

    IniProc(); // a screen still open at the last finalization goes with it
    QPointer<TfrmManutBem> screen = frmManutBem;
    ASSERT_TRUE(screen);
    // Now the last level ends: strings are emptied and the open screen is destroyed along with its
    // child window, although nobody closed it.
    Finalize();
    flushDeletes();
    EXPECT_TRUE(stmodifCadAuto.isEmpty());
    EXPECT_TRUE(StMudaObs.isEmpty());
    EXPECT_TRUE(screen.isNull());
    EXPECT_EQ(frmManutBem, nullptr);
    EXPECT_FALSE(boIdCriado);
    EXPECT_TRUE(mdi->subWindowList().isEmpty());

    // The count must stay at 0. If it fell to -1, the next Initialize would only bring it back to
    // 0 and not count as a first one.
    Finalize(); // one more than there were initializations: nothing happens
    stmodifCadAuto = QStringLiteral("x");
    Initialize(); // a fresh load initializes again
    EXPECT_TRUE(boTeste);
    EXPECT_EQ(stmodifCadAuto, QStringLiteral("x")); // initialization leaves strings alone
    // Initialization does not reset the strings, so the value is removed by hand. The Initialize
    // above has also brought the count back to the one level SetUp had left.
    stmodifCadAuto.clear();
}

// Checks the built library from both sides: the listed names must be found by dlsym, and the full
// symbol table must hold nothing that looks like C++ or Qt.
TEST(ModuleSymbols, EntryPointsAndVariablesAreExportedAndNothingElseOfTheScreens)
{
    const QByteArray path = QByteArrayLiteral(QPX_BUILD_DIR "/bin/libPKG_QPX00200.so");
    // RTLD_NOW resolves the functions at loading, so an unresolved one fails here and not at its
    // first call. RTLD_LOCAL keeps the library's symbols from serving others in this process.
    void *lib = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    // Plain names, as a host would look them up. A function that lost its C linkage would be
    // exported under a mangled name and be missed here.
    const char *names[] = {"IniProc",
                           "CriaManutBem",
                           "criaFiltroCadastroBem",
                           "criaCadAuto",
                           "CriaCadAutoSusp",
                           "CriaArquivosFiscais",
                           "CriaCalculoMensal",
                           "Initialize",
                           "Finalize",
                           "GetPackageInfoTable",
                           "frmManutBem",
                           "frmCalculoMensal",
                           "frmFiltroCadastroBem",
                           "frmCadAutomatico",
                           "frmCadAutoSuspensao",
                           "frmArquivosFiscais",
                           "boIdCriado",
                           "boTeste",
                           "boApaga",
                           "boTestaValor",
                           "boTestaValorFisc",
                           "anoUso",
                           "mesUso",
                           "anoVdUtl",
                           "mesVdUtl",
                           "stmodifCadAuto",
                           "StUpdt",
                           "StImposto",
                           "StMudaObs",
                           "stMudaFoto",
                           "StMudaAjuste",
                           "stData",
                           "stTestaEx",
                           "stCdBemA",
                           "stGrupoBem",
                           "stCdFilial",
                           "stCentCusto",
                           "stNotaFiscal",
                           "stFornecedor",
                           "stDtIni",
                           "stDtFin",
                           "stDataT",
                           "stSituacao",
                           "stStatusLocal",
                           "Filtro"};
    for (const char *name : names)
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    dlclose(lib);

    // Nothing C++ or Qt leaks out: not the screen classes, not the type info of handler
    // types, not inline Qt code, not the linker's own markers.
    QProcess nm;
    // -D reads the dynamic table, the one a loader sees, and --defined-only leaves out what the
    // library merely imports from others.
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QString::fromUtf8(path)});
    ASSERT_TRUE(nm.waitForFinished(30000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    int defined = 0;
    for (const QByteArray &line : nm.readAllStandardOutput().split('\n')) {
        // A defined symbol prints as address, type and name. Shorter lines, such as the empty one
        // after the last line break, are skipped.
        const QList<QByteArray> cols = line.simplified().split(' ');
        if (cols.size() < 3)
            continue;
        const QString symbol = QString::fromLatin1(cols.last());
        ++defined;
        // Mangled C++ names start with "_Z" and linker markers such as "_end" also start with an
        // underscore, so one test covers both.
        EXPECT_FALSE(symbol.startsWith(QLatin1Char('_'))) << symbol.toStdString();
        EXPECT_FALSE(symbol.startsWith(QLatin1String("qt"), Qt::CaseInsensitive)) << symbol.toStdString();
    }
    // Without this, an empty or misread listing would pass, since the loop would have had nothing
    // to reject.
    EXPECT_GE(defined, int(std::size(names))); // the listing was read
}

} // namespace
