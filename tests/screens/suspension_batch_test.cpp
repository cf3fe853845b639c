// "Cadastramento Automático - Suspensão" opened from the asset screen and driven by its
// component names against a real server: the refusals in their order, the group, branch and
// asset selections, conflicting and written-off assets passed over, the lists' lifetime.
#include "AssetScreenFixture.h"
#include "batch/TfrmCadAutoSuspensao.h"
#include "qvl/ui/TDBMemo.h"
#include "qvl/ui/TDateEditPlus.h"
#include "qvl/ui/TRadioButton.h"
#include "qvl/ui/TSpeedButton.h"

using namespace qpx::test;

namespace {

// Groups 000001 / 000002 and branches F001 / F002 of company 01:
//   0000000001 G1 F001, 0000000002 G1 F002 (written off), 0000000003 G2 F001 with a
//   suspension from 01/01/2024 to 30/06/2024, 0000000004 G2 F002.
const char kExtra[] =
    "INSERT INTO FILIAL (CDFILIAL, CDEMPRESA, NMFILIAL) VALUES ('F001', '01', 'Matriz');"
    "INSERT INTO FILIAL (CDFILIAL, CDEMPRESA, NMFILIAL) VALUES ('F002', '01', 'Filial Sul');"
    "INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM) VALUES ('01', '000001', 'Máquinas');"
    "INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM) VALUES ('01', '000002', 'Veículos');"
    "UPDATE BEMATIVO SET CDGRUPOBEM = '000001', CDFILIAL = 'F001' WHERE CDBEMATIVO = '0000000001';"
    "UPDATE BEMATIVO SET CDGRUPOBEM = '000001', CDFILIAL = 'F002' WHERE CDBEMATIVO = '0000000002';"
    "UPDATE BEMATIVO SET CDGRUPOBEM = '000002', CDFILIAL = 'F001' WHERE CDBEMATIVO = '0000000003';"
    "INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, CDGRUPOBEM, CDFILIAL, QTATUABEMATIVO)"
    " VALUES ('01', '0000000004', 'PAT-004', 'Caminhão', '000002', 'F002', 1)";

// The kExtra rows go in once for the suite, while the suspensions are put back before each test. A
// test queues its answers on a ScriptedInteraction, then hands open a callback that works the
// dialog while it is up; what was stored is read back afterwards from the database file.
class SuspensionBatch : public AssetScreen {
protected:
    static void SetUpTestSuite()
    {
        // The base set-up has to come first: kExtra updates assets 1 to 3, and an UPDATE that
        // meets no row changes nothing and reports no error.
        AssetScreen::SetUpTestSuite();
        exec(QString::fromUtf8(kExtra));
    }
    void SetUp() override
    {
        // Clears what an earlier test stored and leaves one suspension, asset 3 from January to
        // June 2024. It overlaps the March and April periods used below, but it starts in January,
        // so suspended does not list it.
        exec(
            "DELETE FROM SUSPBEMATIVO; INSERT INTO SUSPBEMATIVO (CDEMPRESA, CDBEMATIVO, DTINISUSPATIVO, DTFINSUSPATIVO)"
            " VALUES ('01', '0000000003', '2024-01-01T00:00:00', '2024-06-30T00:00:00')");
        AssetScreen::SetUp();
        // A fatal failure in the base method only ends that method, so it is checked here before
        // the screen is used.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(openCompany("01"));
        ASSERT_NO_FATAL_FAILURE(goToAsset("0000000001"));
    }

    // Finds a control by its object name at any depth of the dialog. ASSERT cannot be used in a
    // function that returns a value, so a missing name is recorded as an ordinary failure that
    // carries the name.
    template <class T> static T *in(QDialog *d, const char *name)
    {
        T *w = d->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void clickIn(QDialog *d, const char *name)
    {
        in<qvl::TSpeedButton>(d, name)->Click();
        QCoreApplication::processEvents();
    }
    static void select(QDialog *d, const char *radio)
    {
        auto *r = in<qvl::TRadioButton>(d, radio);
        // Clicks 4 pixels in from the left edge at half height, where the round mark sits, so the
        // choice goes through the control's mouse handling and not through a setter.
        QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(4, r->height() / 2));
    }
    // An invalid QDate() leaves that end of the period empty, which is how the refusals without a
    // start or an end are set up.
    static void period(QDialog *d, const QDate &start, const QDate &end)
    {
        in<qvl::TDateEditPlus>(d, "depInicial")->SetDate(start);
        in<qvl::TDateEditPlus>(d, "depFinal")->SetDate(end);
    }
    // Opens the screen from the asset screen's button and runs drive on it.
    void open(ScriptedInteraction &ui, const std::function<void(QDialog *)> &drive)
    {
        // Queued before the click, because the dialog is modal and drive must run while it is
        // open. Passing back the dialog's own result keeps whatever outcome drive has left in it.
        ui.answerModal([&](QDialog *d) {
            EXPECT_EQ(d, static_cast<QDialog *>(frmCadAutoSuspensao));
            drive(d);
            return d->result();
        });
        find<qvl::TSpeedButton>("sbtSuspAut")->Click();
        QCoreApplication::processEvents();
    }
    // Lists the suspensions that start on 2024-03-01 as code:reason in code order, for example
    // 0000000001:Parada para reforma. A row without a reason ends at the colon.
    static QStringList suspended()
    {
        QStringList out;
        // Connections are registered under a name for the whole process, so a fresh one avoids
        // replacing another that is in use.
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(suite.db->path());
            db.open();
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT CDBEMATIVO, DSMOTISUSPATIVO FROM SUSPBEMATIVO"
                                  " WHERE DTINISUSPATIVO LIKE '2024-03-01%' ORDER BY CDBEMATIVO"));
            while (q.next())
                out << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString();
        }
        // Must stay outside the block above: the query and the handle have to be gone before the
        // connection is removed, or Qt warns that it is still in use.
        QSqlDatabase::removeDatabase(name);
        return out;
    }
};

TEST_F(SuspensionBatch, RefusalsComeInTheirOrderWithTheFocusOnTheirControl)
{
    // Each row's prepare satisfies the checks of the rows before it and leaves the next one unmet:
    // choosing all groups brings up the branch refusal, choosing all branches as well brings up
    // the asset one. The last row shows that an end equal to the start is refused too.
    const struct {
        const char *name;
        std::function<void(QDialog *)> prepare;
        const char *message, *focus;
    } cases[] = {
        {"groups listed, none marked", [](QDialog *) {}, "Grupo de bem deve ser informado.", "rbtGrupoBLista"},
        {"branches listed, none marked", [](QDialog *d) { select(d, "rbtGrupoBtodos"); }, "Filial deve ser informada.",
         "rbtListaFil"},
        {"assets listed, none marked",
         [](QDialog *d) {
             select(d, "rbtGrupoBtodos");
             select(d, "rbtTodosFil");
         },
         "Bem deve ser informado.", "rbtBemLista"},
        {"no start",
         [](QDialog *d) {
             for (const char *r : {"rbtGrupoBtodos", "rbtTodosFil", "rbtBemTodos"})
                 select(d, r);
         },
         "Data inicial deve ser informada.", "depInicial"},
        {"no end",
         [](QDialog *d) {
             for (const char *r : {"rbtGrupoBtodos", "rbtTodosFil", "rbtBemTodos"})
                 select(d, r);
             period(d, QDate(2024, 3, 1), QDate());
         },
         "Data final deve ser informada.", "depFinal"},
        {"equal dates",
         [](QDialog *d) {
             for (const char *r : {"rbtGrupoBtodos", "rbtTodosFil", "rbtBemTodos"})
                 select(d, r);
             period(d, QDate(2024, 3, 1), QDate(2024, 3, 1));
         },
         "Data Final deve ser maior que a Data Inicial.", "depFinal"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction ui;
        QString focused;
        open(ui, [&](QDialog *d) {
            // Every case starts from the three lists with nothing marked and both dates empty, so
            // the screen's defaults cannot satisfy a check that the case means to fail.
            for (const char *r : {"rbtGrupoBLista", "rbtListaFil", "rbtBemLista"})
                select(d, r);
            period(d, QDate(), QDate());
            EXPECT_TRUE(in<QWidget>(d, "btpGrupo")->isEnabled());
            c.prepare(d);
            clickIn(d, "sbtConfirma");
            // Read while the dialog is still open. A refusal does not close it, so the script then
            // rejects it itself.
            focused = d->focusWidget() ? d->focusWidget()->objectName() : QString();
            d->reject();
        });
        ASSERT_EQ(ui.messages().size(), 1);
        EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(c.message));
        EXPECT_EQ(focused, QString::fromLatin1(c.focus));
    }
    EXPECT_TRUE(suspended().isEmpty());
}

TEST_F(SuspensionBatch, AllAssetsAreTestedAndConflictingOrWrittenOffOnesPassedOver)
{
    ScriptedInteraction ui;
    ui.answerMessage(qvl::mrNo);
    PanelWatch watch;
    open(ui, [&](QDialog *d) {
        for (const char *r : {"rbtGrupoBtodos", "rbtTodosFil", "rbtBemTodos"})
            select(d, r);
        EXPECT_FALSE(in<QWidget>(d, "btpBem")->isEnabled());
        period(d, QDate(2024, 3, 1), QDate(2024, 4, 30));
        in<qvl::TDBMemo>(d, "Mmotivo")->SetText(QStringLiteral("Parada para reforma"));
        // Armed just before the confirmation, so painting done while the dialog opened or was
        // filled in does not count.
        watch.arm();
        clickIn(d, "sbtConfirma");
    });
    ASSERT_EQ(ui.messages().size(), 1);
    // Assets 1 and 4 are stored. Asset 2 is kept as it is because it is written off, and asset 3
    // because its January to June suspension overlaps March and April.
    EXPECT_EQ(ui.lastMessage(), "Suspensão realizada com sucesso.\n\n2 bens alterados e 2 mantidos sem alteração."
                                "\n\nDeseja ver a lista dos registros?");
    EXPECT_TRUE(watch.seen()) << "the window painted under the panel's moving bar during the batch";
    EXPECT_EQ(suspended(), QStringList({"0000000001:Parada para reforma", "0000000004:Parada para reforma"}));
    // The script never rejects the dialog here: a successful confirmation closes it, and the
    // global pointer is cleared with it.
    EXPECT_EQ(frmCadAutoSuspensao, nullptr);
}

// The screen opens ready: "Todos" in the three groups and the current month, so the first
// Confirmar registers it; the list of the assets with their outcome comes on request.
TEST_F(SuspensionBatch, TheDefaultsPassTheFirstConfirmAndTheListComesOnRequest)
{
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1), last(today.year(), today.month(), today.daysInMonth());
    ScriptedInteraction ui;
    ui.answerMessage(qvl::mrYes);
    ui.cancelLookup();
    open(ui, [&](QDialog *d) {
        for (const char *r : {"rbtGrupoBtodos", "rbtTodosFil", "rbtBemTodos"})
            EXPECT_TRUE(in<qvl::TRadioButton>(d, r)->isChecked()) << r;
        for (const char *b : {"btpGrupo", "BtnPesqFilial", "btpBem"})
            EXPECT_FALSE(in<QWidget>(d, b)->isEnabled()) << b;
        EXPECT_EQ(in<qvl::TDateEditPlus>(d, "depInicial")->GetDate(), first);
        EXPECT_EQ(in<qvl::TDateEditPlus>(d, "depFinal")->GetDate(), last);
        clickIn(d, "sbtConfirma");
    });
    ASSERT_EQ(ui.messages().size(), 1);
    // Only the written-off asset 2 is kept this time: the 2024 suspension of asset 3 does not
    // reach the current month.
    EXPECT_TRUE(ui.lastMessage().contains("3 bens alterados e 1 mantido sem alteração."))
        << ui.lastMessage().toStdString();
    ASSERT_EQ(ui.lookups().size(), 1);
    EXPECT_EQ(ui.lookups()[0].rowCount, 4) << "every asset of the selection, stored or kept";
    EXPECT_EQ(frmCadAutoSuspensao, nullptr);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("defaults"));
    {
        db.setDatabaseName(suite.db->path());
        db.open();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM SUSPBEMATIVO WHERE DTINISUSPATIVO LIKE ?"));
        q.addBindValue(first.toString(Qt::ISODate) + QLatin1Char('%'));
        q.exec();
        q.next();
        EXPECT_EQ(q.value(0).toInt(), 3);
    }
    // db is declared outside the block here, so it must be emptied by hand before its connection
    // can be removed.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("defaults"));
}

// The menu item and its shortcut open the screen as the tool bar's button does.
TEST_F(SuspensionBatch, TheMenuItemAndItsShortcutOpenTheScreen)
{
    auto *item = find<QAction>("mnuCadAutoSusp");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_U));
    EXPECT_TRUE(find<QWidget>("sbtSuspAut")
                    ->toolTip()
                    .contains(QKeySequence(Qt::CTRL | Qt::Key_U).toString(QKeySequence::NativeText)));
    ScriptedInteraction ui;
    // Set inside the callback, so the test also fails when no dialog comes up at all.
    bool opened = false;
    ui.answerModal([&](QDialog *d) {
        opened = d == static_cast<QDialog *>(frmCadAutoSuspensao);
        return int(QDialog::Rejected);
    });
    item->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened);
}

TEST_F(SuspensionBatch, ListedAssetsOutsideTheMarkedGroupAreSkippedAndPicksNarrow)
{
    ScriptedInteraction ui;
    // The answers are used in the order they are queued, so they must match the four clicks below.
    ui.pickKeys({"000002"});       // groups: Veículos
    ui.pickKeys({"F001", "F002"}); // branches, first pick: every branch offered
    ui.pickKeys({"F002"});         // second pick: only the two marked
    ui.pickKeys({"0000000004"});   // assets of group 2 in the marked branch
    ui.answerMessage(qvl::mrNo);
    open(ui, [&](QDialog *d) {
        for (const char *r : {"rbtGrupoBLista", "rbtListaFil", "rbtBemLista"})
            select(d, r);
        clickIn(d, "btpGrupo");
        clickIn(d, "BtnPesqFilial");
        clickIn(d, "BtnPesqFilial");
        clickIn(d, "btpBem");
        // The marked codes are kept outside the dialog, in variables the test reads directly. A
        // new pick replaces the old one: the branches go from two codes to F002 alone.
        EXPECT_EQ(stListaGrupo, "000002");
        EXPECT_EQ(stListaFil, "F002");
        // A listed asset whose group is not marked is passed over.
        stListaBem = QStringLiteral("0000000001_0000000004");
        period(d, QDate(2024, 3, 1), QDate(2024, 3, 31));
        clickIn(d, "sbtConfirma");
    });
    // Asset 1 belongs to group 000001, so it is left out of both counts; it is not reported as
    // kept.
    EXPECT_TRUE(ui.lastMessage().contains("1 bem alterado e 0 mantidos")) << ui.lastMessage().toStdString();
    ASSERT_EQ(ui.lookups().size(), 4);
    EXPECT_EQ(ui.lookups()[0].title, "Grupo de Bem|Não há grupo de bem cadastrado para a empresa informada.");
    EXPECT_EQ(ui.lookups()[1].rowCount, 2);
    EXPECT_EQ(ui.lookups()[2].rowCount, 2) << "the second pick offers only the marked branches";
    EXPECT_EQ(ui.lookups()[2].title, "Filial|Filial não cadastrada.");
    EXPECT_EQ(ui.lookups()[3].rowCount, 1) << "assets of the marked group and branch";
    EXPECT_EQ(suspended(), QStringList({"0000000004:"}));
    EXPECT_TRUE(stListaGrupo.isEmpty() && stListaFil.isEmpty() && stListaBem.isEmpty()) << "closing empties the lists";
}

TEST_F(SuspensionBatch, TheAssetPickNeedsBranchesAndNoListSurvivesAReopening)
{
    ScriptedInteraction ui;
    ui.pickKeys({"000001"});
    open(ui, [&](QDialog *d) {
        for (const char *r : {"rbtGrupoBLista", "rbtListaFil", "rbtBemLista"})
            select(d, r);
        clickIn(d, "btpGrupo");
        clickIn(d, "btpBem");
        d->reject();
    });
    EXPECT_EQ(ui.lastMessage(), "Filial deve ser informada.");
    ScriptedInteraction again;
    open(again, [&](QDialog *d) {
        EXPECT_TRUE(in<qvl::TRadioButton>(d, "rbtGrupoBtodos")->isChecked()) << "the defaults are back";
        // Branches stay on their default of all, which leaves the empty group list as the only
        // thing that can stop the pick. Had 000001 survived, the asset lookup would have opened
        // instead.
        select(d, "rbtGrupoBLista");
        select(d, "rbtBemLista");
        clickIn(d, "btpBem");
        d->reject();
    });
    EXPECT_EQ(again.lastMessage(), "Grupo de bem deve ser informado.") << "the marked groups did not survive";
}

} // namespace
