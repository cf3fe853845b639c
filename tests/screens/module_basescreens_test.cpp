// The framework's base screens: standard actions on dtsPadrao, menu mirroring, creation and
// closing order, the modal bases and the saved filter options.
#include "ModuleHost.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/screens/Application.h"
#include "qvl/screens/FilterOptions.h"
#include "qvl/screens/TfrmFiltroPadrao.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/screens/TfrmRotiGeral.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Quorvel.h"
#include "qvl/ui/TDBGrid.h"
#include "qvl/ui/TSpeedButton.h"
#include "support/ScriptedInteraction.h"
#include <QAction>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class GridScreen : public qvl::TfrmPadraoGrid {
public:
    using TfrmPadraoGrid::TfrmPadraoGrid;
    bool baseReadyAtCreate = false;
    bool refuseClose = false;
    int closeSteps = 0;

protected:
    void FormCreate() override { baseReadyAtCreate = dbgPadrao->dataSource() == dtsPadrao; }
    void FormClose() override
    {
        ++closeSteps;
        if (refuseClose)
            qvl::Consiste::MensErro(QStringLiteral("Há alterações pendentes."), true);
    }
};

class BaseScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        mdi = qpx::test::showHost(host, app);
        cds.AddField(QStringLiteral("NOME"), qvl::FieldType::String, 20);
        cds.CreateDataSet();
        for (const char *name : {"um", "dois"}) {
            cds.Append();
            cds.FieldByName(QStringLiteral("NOME"))->SetAsString(QString::fromLatin1(name));
            cds.Post();
        }
        screen = app.CreateForm<GridScreen>();
        screen->dtsPadrao->SetDataSet(&cds);
        app.ShowMdiChild(screen, true);
    }
    void TearDown() override { app.DestroyForms(); }

    // Enabled state of the seven standard buttons and of their menu items, in one string
    // ("1" on, "0" off) so a failure shows the whole picture.
    QString standardState() const
    {
        QString s;
        for (qvl::TSpeedButton *b : {screen->sbtIncluir, screen->sbtAlterar, screen->sbtExcluir,
                                     screen->sbtPesquisar, screen->sbtVerificar, screen->sbtGravar,
                                     screen->sbtCancelar})
            s += QLatin1Char(b->isEnabled() ? '1' : '0');
        s += QLatin1Char('/');
        for (QAction *a : {screen->mnuIncluir, screen->mnuAlterar, screen->mnuExcluir, screen->mnuPesquisar,
                           screen->mnuVerificar, screen->mnuGravar, screen->mnuCancelar})
            s += QLatin1Char(a->isEnabled() ? '1' : '0');
        return s;
    }
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    ScriptedInteraction ui;
    QMainWindow host;
    QMdiArea *mdi = nullptr;
    qvl::TApplication app;
    qvl::TClientDataSet cds;
    GridScreen *screen = nullptr;
};

TEST_F(BaseScreens, StandardButtonsFollowTheStateAndActOnDtsPadrao)
{
    EXPECT_TRUE(screen->baseReadyAtCreate);
    EXPECT_EQ(standardState(), QStringLiteral("1111100/1111100"));
    EXPECT_FALSE(screen->sbtImprimir->isEnabled());

    QTest::mouseClick(screen->sbtIncluir, Qt::LeftButton);
    EXPECT_EQ(cds.State(), qvl::DataSetState::Insert);
    EXPECT_EQ(standardState(), QStringLiteral("0000011/0000011"));

    cds.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("três"));
    QTest::mouseClick(screen->sbtGravar, Qt::LeftButton);
    EXPECT_EQ(cds.State(), qvl::DataSetState::Browse);
    EXPECT_EQ(cds.RecordCount(), 3);

    QTest::mouseClick(screen->sbtAlterar, Qt::LeftButton);
    EXPECT_EQ(cds.State(), qvl::DataSetState::Edit);
    QTest::mouseClick(screen->sbtCancelar, Qt::LeftButton);
    EXPECT_EQ(cds.State(), qvl::DataSetState::Browse);
    EXPECT_EQ(standardState(), QStringLiteral("1111100/1111100"));

    screen->dtsPadrao->SetDataSet(nullptr);
    EXPECT_EQ(standardState(), QStringLiteral("0000000/0000000"));
}

TEST_F(BaseScreens, DeleteAsksFirstAndKeepsTheRecordOnNo)
{
    ui.answerMessage(qvl::mrNo);
    QTest::mouseClick(screen->sbtExcluir, Qt::LeftButton);
    EXPECT_EQ(cds.RecordCount(), 2);
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Confirma a exclusão do registro?"));
    EXPECT_EQ(ui.messages().first().buttons, int(qvl::mbYesNo));

    ui.answerMessage(qvl::mrYes);
    QTest::mouseClick(screen->sbtExcluir, Qt::LeftButton);
    EXPECT_EQ(cds.RecordCount(), 1);
}

TEST_F(BaseScreens, MenuItemRunsTheButtonHandlerAndFollowsItOnlyWhenSynced)
{
    // A screen may switch a button off and leave its menu item usable.
    screen->sbtIncluir->setEnabled(false);
    EXPECT_TRUE(screen->mnuIncluir->isEnabled());
    screen->mnuIncluir->trigger();
    EXPECT_EQ(cds.State(), qvl::DataSetState::Insert);
    cds.Cancel();
    screen->sbtIncluir->setEnabled(false);
    screen->SyncMenuItems();
    EXPECT_FALSE(screen->mnuIncluir->isEnabled());
    EXPECT_EQ(screen->MenuItemOf(screen->sbtIncluir), screen->mnuIncluir);
}

TEST_F(BaseScreens, ClosingRunsTheScreenStepOnceAndARefusalKeepsItOpen)
{
    QPointer<GridScreen> alive = screen;
    QMdiSubWindow *sub = screen->SubWindow();
    ASSERT_NE(sub, nullptr);

    screen->refuseClose = true;
    QTest::mouseClick(screen->sbtFechar, Qt::LeftButton);   // from the button
    sub->close();                                          // from the child window's close box
    flushDeletes();
    ASSERT_TRUE(alive);
    EXPECT_TRUE(sub->isVisible());
    EXPECT_EQ(screen->closeSteps, 2);
    EXPECT_EQ(ui.messages().size(), 2);
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Há alterações pendentes."));

    screen->refuseClose = false;
    QTest::mouseClick(screen->sbtFechar, Qt::LeftButton);
    EXPECT_EQ(alive->closeSteps, 3);   // not run again by the child window's close
    flushDeletes();
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(app.Forms().isEmpty());
}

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
    struct Case { qvl::TSpeedButton *button; bool refuse; bool visibleAfter; bool confirmed; };
    const Case cases[] = {
        {r->sbtCancel, false, false, false},
        {r->sbtConfirma, false, false, true},
        {r->sbtCancel, true, true, false},
    };
    int expectedCloses = 0;
    for (const Case &c : cases) {
        r->show();
        r->setResult(0);
        r->refuse = c.refuse;
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(r->closes, ++expectedCloses);
        EXPECT_EQ(r->isVisible(), c.visibleAfter);
        if (!c.visibleAfter)
            EXPECT_EQ(r->Confirmado(), c.confirmed);
    }
    r->refuse = false;
    QTest::keyClick(r, Qt::Key_Escape);   // Esc closes like the cancel button
    EXPECT_FALSE(r->isVisible());
    EXPECT_EQ(r->closes, expectedCloses + 1);
}

TEST(NameValueList, NamesMatchInAnyCaseAndKeepTheirPlace)
{
    qvl::TNameValueList list;
    list.SetValues(QStringLiteral("stCdBemA"), QStringLiteral("T"));
    list.SetValues(QStringLiteral("stdtFin"), QStringLiteral("31/12/2024"));
    list.SetValues(QStringLiteral("STCDBEMA"), QStringLiteral("0001_0002"));
    EXPECT_EQ(list.Lines(), (QStringList{QStringLiteral("stCdBemA=0001_0002"), QStringLiteral("stdtFin=31/12/2024")}));
    EXPECT_EQ(list.Values(QStringLiteral("stDtFin")), QStringLiteral("31/12/2024"));
    EXPECT_EQ(list.Values(QStringLiteral("stFornecedor")), QString());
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
    const QString path = dir.filePath(QStringLiteral("cfg/filtros.ini"));
    auto store = std::make_unique<qvl::TIniFilterOptionStore>(path);
    qvl::IFilterOptionStore *previous = qvl::SetFilterOptionStore(store.get());

    FilterScreen *f = app.CreateForm<FilterScreen>();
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
    qvl::SetFilterOptionStore(store.get());
    qvl::Quorvel::SetOperador(QStringLiteral("ANA"));
    f->Opcoes.Clear();
    QTest::mouseClick(f->btfLoadOpc, Qt::LeftButton);
    EXPECT_EQ(f->Opcoes.Lines(), (QStringList{QStringLiteral("stCdBemA=0001_0002"), QStringLiteral("stGrupoBem=T")}));

    // Another screen code of the same operator is kept apart.
    QStringList other;
    EXPECT_FALSE(store->Load(QStringLiteral("ANA"), QStringLiteral("QPX00999"), &other));

    qvl::SetFilterOptionStore(previous);
    qvl::Quorvel::SetOperador(QString());
}

} // namespace
