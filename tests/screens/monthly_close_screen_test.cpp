// "Cálculo Mensal de Depreciação" driven by its component names against a real server on the
// register of monthly_close.sql: the simulation, the run and its reopening read back from the
// database, the refusals, the ledger export and the totals worked out on the client.
#include "AssetScreenFixture.h"
#include "asset/DepreciationSchedule.h"
#include "close/CloseFigures.h"
#include "close/TfrmCalculoMensal.h"
#include "qvl/services/Consiste.h"
#include "qvl/ui/TGauge.h"
#include "qvl/ui/TSpeedButton.h"
#include "support/ReadBack.h"
#include "wire/Methods.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTemporaryDir>

using namespace qpx::test;

namespace {

// A test drives the form as a user would, typing, leaving fields and clicking, then checks the
// result twice: in the grids and messages, and in the database through scalar(). The
// ScriptedInteraction a test declares holds the answers for the dialogs and records the messages
// shown.
class MonthlyCloseScreen : public AssetScreen {
protected:
    // GoogleTest calls this once for the whole suite, so the tests share one database, and what
    // one test stores is there for the next unless TearDown undoes it.
    static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(setUpSuiteOn("monthly_close.sql")); }
    void SetUp() override
    {
        // An ASSERT that fails inside a called function only returns from that function; the
        // wrapper makes the failure end SetUp too, so the form is not created on a broken base.
        ASSERT_NO_FATAL_FAILURE(AssetScreen::SetUp());
        CriaCalculoMensal();
        ASSERT_NE(frmCalculoMensal, nullptr);
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // Every test starts from the fixture's months: whatever a test closed is reopened.
        while (scalar("SELECT COUNT(*) FROM FECHAMENTO WHERE CDEMPRESA = '01'").toInt() > 0) {
            ScriptedInteraction ui;
            // The answer has to be queued before the click, because the confirmation opens and
            // closes while the click is still being handled.
            ui.answerMessage(qvl::mrYes);
            typeCompany("01");
            click("btnEstornar");
            if (!ui.messages().isEmpty() && ui.messages().first().type == qvl::MsgType::Error) {
                ADD_FAILURE() << ui.lastMessage().toStdString();
                break;
            }
        }
        // The base is torn down last, as the loop above still drives the form and reads the
        // suite's database.
        AssetScreen::TearDown();
    }

    // Finds a component by object name and type together, so a right name with a wrong T also
    // gives null. ASSERT cannot be used in a function that returns a value; the failure is
    // therefore recorded with the name and null goes back to the caller.
    template <class T> T *on(const char *name) const
    {
        T *w = frmCalculoMensal->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Replaces the company code through the keyboard. An empty code presses no key, so the field
    // keeps what it had: a test of the empty company has to run while the form is still fresh.
    void typeCompany(const QString &code)
    {
        auto *med = on<qvl::TCustomEdit>("medEmpresa");
        focus(med);
        med->selectAll();
        QTest::keyClicks(med, code);
        // Leaving the field is part of the entry: the tests rely on it for the padded code ("1"
        // becomes "01"), the company's name and the proposed month.
        focus(on<QWidget>("medCompetencia"));
    }
    // Types over the month the form proposed. Unlike typeCompany, it leaves the focus in the
    // field, so the click that follows acts on a field still being edited.
    void typeCompetence(const QString &text)
    {
        auto *med = on<qvl::TCustomEdit>("medCompetencia");
        focus(med);
        med->selectAll();
        // The proposal is deleted first, so that none of its digits is left among the typed ones.
        QTest::keyClick(med, Qt::Key_Backspace);
        QTest::keyClicks(med, text);
    }
    void click(const char *button)
    {
        QTest::mouseClick(on<QPushButton>(button), Qt::LeftButton);
        // Lets events that the click posted run before the caller reads grids or focus.
        QCoreApplication::processEvents();
    }
    // The grid's text of a cell in the row of an asset's patrimony code.
    QString cell(const char *grid, const char *keyField, const QString &key, const char *field) const
    {
        auto *g = on<qvl::TDBGrid>(grid);
        for (int row = 0; row < g->model()->rowCount(); ++row)
            if (g->CellText(row, keyField) == key)
                return g->CellText(row, field);
        // A missing row gives a text that no cell holds, so the failed comparison names the key
        // that was not found instead of showing an empty string.
        return QStringLiteral("<sem linha %1>").arg(key);
    }
    static QVariant scalar(const QString &sql)
    {
        // Qt keeps connections by name, and a name used twice replaces the earlier connection; a
        // fresh UUID keeps this one apart from the others in the process.
        const QString name = QUuid::createUuid().toString();
        QVariant v;
        {
            // The inner block destroys the database handle and the query before removeDatabase; Qt
            // warns that the connection is still in use if either outlives it.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(suite.db->path());
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
            if (q.next())
                v = q.value(0);
        }
        QSqlDatabase::removeDatabase(name);
        return v;
    }
};

TEST_F(MonthlyCloseScreen, TheCompanyProposesItsNextMonthAndTheSimulationStoresNothing)
{
    ScriptedInteraction ui;
    typeCompany("1");
    EXPECT_EQ(on<qvl::TCustomEdit>("medEmpresa")->text(), "01");
    EXPECT_EQ(on<qvl::TCustomEdit>("edtNmEmpresa")->text(), "Metalúrgica Teste Ltda");
    EXPECT_EQ(on<qvl::TCustomEdit>("medCompetencia")->EditText(), "03/2025");

    click("btnSimular");
    ASSERT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.lastMessage().toStdString();
    // The press's whole first month (from the 10th), a third of the notebook, the desk suspended.
    EXPECT_EQ(cell("grdResultado", "CDPATRIBEMATIVO", "P01", "VRQUOTACONT"), "100,00");
    EXPECT_EQ(cell("grdResultado", "CDPATRIBEMATIVO", "P01", "VRQUOTAFISC"), "100,00");
    // 12.000,00 less the first quota of 100,00.
    EXPECT_EQ(cell("grdResultado", "CDPATRIBEMATIVO", "P01", "VRFALTACONT"), "11.900,00");
    EXPECT_EQ(cell("grdResultado", "CDPATRIBEMATIVO", "P02", "VRQUOTACONT"), "333,33");
    EXPECT_EQ(cell("grdResultado", "CDPATRIBEMATIVO", "P02", "VRQUOTAFISC"), "333,33");
    // The grid shows the situation in words; the field itself holds a one-letter code, here S.
    EXPECT_EQ(cell("grdResultado", "CDPATRIBEMATIVO", "P03", "IDSITCONT"), "Suspenso");
    EXPECT_EQ(cell("grdResultado", "CDPATRIBEMATIVO", "P03", "VRQUOTACONT"), "0,00");
    // Totals per group and per the asset's cost centre.
    EXPECT_EQ(cell("grdTotaisGrupo", "CDGRUPOBEM", "000001", "VRQUOTACONT"), "100,00");
    EXPECT_EQ(cell("grdTotaisGrupo", "CDGRUPOBEM", "000002", "VRQUOTACONT"), "333,33");
    // The notebook and the suspended desk are both in this group: the desk counts as an asset but
    // adds 0,00, so the quota stays at 333,33.
    EXPECT_EQ(cell("grdTotaisGrupo", "CDGRUPOBEM", "000002", "QTBENS"), "2");
    EXPECT_EQ(cell("grdTotaisCentro", "CDCENTCUST", "0001", "VRQUOTACONT"), "100,00");
    EXPECT_EQ(cell("grdTotaisCentro", "CDCENTCUST", "0002", "VRQUOTAFISC"), "333,33");
    // The chart has one bar per group, with the group's accounting quota.
    auto *chart = on<QChartView>("chtQuotaGrupo")->chart();
    ASSERT_EQ(chart->series().size(), 1);
    auto *bars = qobject_cast<QBarSeries *>(chart->series().first());
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->barSets().size(), 1);
    ASSERT_EQ(bars->barSets().first()->count(), 2);
    // Bars follow the order of the group codes, so index 1 is group 000002.
    EXPECT_DOUBLE_EQ(bars->barSets().first()->at(1), 333.33);
    // One step for each of the three assets, the suspended one included.
    EXPECT_EQ(on<qvl::TGauge>("pbProgresso")->Progress(), 3);

    // Read from the database, because the figures on the screen look the same whether or not they
    // were stored.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OPERDEPRECBEM").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FECHAMENTO").toInt(), 0);
}

TEST_F(MonthlyCloseScreen, EnterLeadsFromTheCompanyToSimularAndRunsIt)
{
    ScriptedInteraction ui;
    auto *med = on<qvl::TCustomEdit>("medEmpresa");
    EXPECT_EQ(QApplication::focusWidget(), med) << "the screen opens on its company";
    focus(med);
    QTest::keyClicks(med, "01");
    QTest::keyClick(med, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), on<QWidget>("medCompetencia"));
    EXPECT_EQ(on<qvl::TCustomEdit>("medCompetencia")->EditText(), "03/2025");
    // The key goes to whichever widget has the focus, not to a named one, so the test fails if the
    // chain from field to field breaks.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), on<QWidget>("btnSimular"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.lastMessage().toStdString();
    EXPECT_EQ(on<qvl::TDBGrid>("grdResultado")->model()->rowCount(), 3);
    EXPECT_TRUE(ui.lastMessage().startsWith("Simulação da competência 03/2025")) << ui.lastMessage().toStdString();
}

TEST_F(MonthlyCloseScreen, CalcularStoresTheMonthAfterConfirmingAndEstornarPutsItBack)
{
    ScriptedInteraction ui;
    typeCompany("01");
    ui.answerMessage(qvl::mrNo);
    click("btnCalcular");
    ASSERT_EQ(ui.messages().size(), 1);
    // The confirmation has No as its default, so pressing Enter on it does not close the month.
    EXPECT_EQ(ui.messages().first().defaultResult, qvl::mrNo);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FECHAMENTO").toInt(), 0) << "refused, nothing done";

    // Drops the messages recorded so far, so that the counts and first() below speak of the second
    // press alone.
    ui.clear();
    ui.answerMessage(qvl::mrYes);
    click("btnCalcular");
    ASSERT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.lastMessage().toStdString();
    EXPECT_EQ(
        scalar("SELECT VRQUOTADEPREC FROM OPERDEPRECBEM WHERE CDBEMATIVO = '0000000002' AND IDLIVRO = 'C'").toDouble(),
        333.33);
    // A suspended asset gets no entry at all, rather than one with a quota of zero.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OPERDEPRECBEM WHERE CDBEMATIVO = '0000000003'").toInt(), 0);
    // The run also updates the totals kept on the asset itself, so the entries and BEMATIVO have
    // to agree: 333,33 taken for asset 2, and 12.000,00 - 100,00 = 11.900,00 left for asset 1.
    EXPECT_DOUBLE_EQ(scalar("SELECT VRJADEPBEMATIVO FROM BEMATIVO WHERE CDBEMATIVO = '0000000002'").toDouble(), 333.33);
    EXPECT_DOUBLE_EQ(scalar("SELECT VRFALTADEPBEM FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'").toDouble(), 11900);
    // The closed month is listed and the next one proposed.
    EXPECT_EQ(on<qvl::TDBGrid>("grdFechamentos")->CellText(0, "DTCOMPETENCIA"), "03/2025");
    EXPECT_EQ(on<qvl::TCustomEdit>("medCompetencia")->EditText(), "04/2025");

    ui.clear();
    ui.answerMessage(qvl::mrYes);
    click("btnEstornar");
    ASSERT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.lastMessage().toStdString();
    // The first message is the confirmation, and it has to name the month about to be reopened.
    EXPECT_TRUE(ui.messages().first().text.contains("03/2025")) << ui.messages().first().text.toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OPERDEPRECBEM").toInt(), 0);
    // Reopening must undo the asset's running total as well as delete the entries; otherwise a
    // second run of March would add to 333,33.
    EXPECT_DOUBLE_EQ(scalar("SELECT VRJADEPBEMATIVO FROM BEMATIVO WHERE CDBEMATIVO = '0000000002'").toDouble(), 0);
    EXPECT_EQ(on<qvl::TCustomEdit>("medCompetencia")->EditText(), "03/2025");
    EXPECT_EQ(on<qvl::TDBGrid>("grdFechamentos")->model()->rowCount(), 0);
}

TEST_F(MonthlyCloseScreen, BadInputIsRefusedWithItsMessageAndNothingStored)
{
    // confirm says whether the refusal comes after the confirmation. The first three cases are
    // refused before any question is asked, so they queue no answer.
    struct Case {
        const char *company, *competence, *button;
        bool confirm;
        const char *message;
    };
    // The empty company stands first because typeCompany cannot empty a field that already has
    // text. In the last case the month is well formed but March is the next one due, so 05/2025 is
    // refused only once the run has been confirmed.
    const Case cases[] = {
        {.company = "",
         .competence = "03/2025",
         .button = "btnSimular",
         .confirm = false,
         .message = "Empresa deve ser informada."},
        {.company = "77",
         .competence = "03/2025",
         .button = "btnCalcular",
         .confirm = false,
         .message = "Empresa não cadastrada."},
        {.company = "01",
         .competence = "13/2025",
         .button = "btnCalcular",
         .confirm = false,
         .message = "Competência inválida"},
        {.company = "01", .competence = "05/2025", .button = "btnCalcular", .confirm = true, .message = "05/2025"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        ScriptedInteraction ui;
        typeCompany(QString::fromLatin1(c.company));
        // Forgets what was said on leaving the company field, so the checks below need an error
        // that comes after this point.
        ui.clear();
        typeCompetence(QString::fromLatin1(c.competence));
        if (c.confirm)
            ui.answerMessage(qvl::mrYes);
        click(c.button);
        // An unknown company is told when its field is left and again by the command.
        ASSERT_GE(ui.count(qvl::MsgType::Error), 1);
        // Each message other than a confirmation must be the expected error, so a second,
        // unrelated error or a success notice fails the case too.
        for (const auto &m : ui.messages())
            if (m.type != qvl::MsgType::Confirmation)
                EXPECT_TRUE(m.type == qvl::MsgType::Error && m.text.contains(QString::fromUtf8(c.message)))
                    << m.text.toStdString();
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM FECHAMENTO").toInt(), 0);
    }
}

TEST_F(MonthlyCloseScreen, AClosedMonthIsRefusedAndItsEntriesExportAsTheLedgerCsv)
{
    ScriptedInteraction ui;
    typeCompany("01");
    ui.answerMessage(qvl::mrYes);
    click("btnCalcular");
    ASSERT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.lastMessage().toStdString();

    ui.clear();
    // After the run the form proposes 04/2025, so the closed month has to be typed back to ask for
    // it again.
    typeCompetence("03/2025");
    ui.answerMessage(qvl::mrYes);
    click("btnCalcular");
    ASSERT_EQ(ui.count(qvl::MsgType::Error), 1);
    EXPECT_TRUE(ui.lastMessage().contains("já está fechada")) << ui.lastMessage().toStdString();
    // Still the one closing of the first run: the refused attempt neither added a second nor
    // removed it.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FECHAMENTO").toInt(), 1);

    QTemporaryDir dir;
    const QString path = dir.filePath("lanctos.csv");
    ui.clear();
    ui.answerSaveFile(path);
    click("btnExportarLanctos");
    ASSERT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.lastMessage().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Lines end in CR LF; the last one does too, and skipping empty parts keeps that ending from
    // counting as another line.
    const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // The suspended desk has no entries, so two assets give 1 + 2 x 2 = 5 lines.
    ASSERT_EQ(lines.size(), 5) << lines.join('\n').toStdString(); // header, a debit and a credit per asset
    EXPECT_TRUE(lines[0].startsWith("EMPRESA;COMPETENCIA;DATA;BEM"));
    // The semicolons in the filters make them match whole fields: the asset's code first, then the
    // credit side, whose amount is written with a decimal comma.
    EXPECT_TRUE(lines.filter(";0000000002;").filter(";C;").first().contains(";333,33;"));

    // A folder that cannot take the file: a clear message, no file.
    ui.clear();
    // The folder does not exist and must not be created by the export, so opening the file fails.
    const QString blocked = dir.filePath("nao-existe/lanctos.csv");
    ui.answerSaveFile(blocked);
    click("btnExportarLanctos");
    ASSERT_EQ(ui.count(qvl::MsgType::Error), 1);
    EXPECT_TRUE(ui.lastMessage().startsWith("Não foi possível gravar o arquivo")) << ui.lastMessage().toStdString();
    EXPECT_FALSE(QFile::exists(blocked));
}

// The asset screen alone on the same register; a month is closed by the server's own call.
class ScheduleOnAssetScreen : public AssetScreen {
protected:
    static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(setUpSuiteOn("monthly_close.sql")); }
    // Reopens March only if this test closed it, and by the same kind of direct call, since the
    // monthly close form is not open here.
    void TearDown() override
    {
        if (m_closed)
            EXPECT_FALSE(qvl::Consiste::CheckResultServ(rpc(qpx::wire::method::EstornaFechamento), false).failed());
        AssetScreen::TearDown();
    }
    // Calls a server method for company 01 and March 2025. Closing and reopening take the same two
    // arguments, so one helper serves both.
    QVariant rpc(const qpx::wire::Method &method)
    {
        qvl::TNetConnection net;
        net.ServerName = QStringLiteral("QPX00200.rdmBem");
        // With exceptions off, a failed call comes back as a result that CheckResultServ can
        // examine, rather than as an exception leaving the helper.
        net.ThrowException = false;
        net.Host = qvl::Quorvel::WebURL();
        net.Port = qvl::Quorvel::WebPort();
        return net.call(method, QStringLiteral("01"), QStringLiteral("03/2025"));
    }
    // The assertion here ends only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    void closeMarch()
    {
        ScriptedInteraction ui;
        ASSERT_FALSE(qvl::Consiste::CheckResultServ(rpc(qpx::wire::method::CalculaFechamento), false).failed())
            << ui.lastMessage().toStdString();
        // Reached only when the close succeeded; after a failed one TearDown has nothing to
        // reopen.
        m_closed = true;
    }
    // GoogleTest builds a new fixture object for each test, so the flag starts false each time
    // although the database lasts for the whole suite.
    bool m_closed = false;
};

TEST_F(ScheduleOnAssetScreen, TheDepreciationPageShowsTheScheduleOfTheAssetInViewWithItsMonthsMarked)
{
    ASSERT_NO_FATAL_FAILURE(openCompany("01"));
    auto *grid = find<qvl::TDBGrid>("grdProjecao");
    // Both lambdas ask the grid anew on each call, so they stay right after another asset or a
    // refresh has replaced the rows.
    auto rows = [grid] { return grid->model()->rowCount(); };
    auto at = [grid](int row, const char *field) { return grid->CellText(row, field); };

    // 1.000,00 over 3 months in both books: the last quota takes what is left.
    ASSERT_NO_FATAL_FAILURE(goToAsset("0000000002"));
    ASSERT_NO_FATAL_FAILURE(showPage("tshDadosDepreciacao"));
    ASSERT_EQ(rows(), 3);
    // 1.000,00 / 3 rounds to 333,33; two of those make 666,66, so the third quota is 1.000,00 -
    // 666,66 = 333,34 and the remainder ends at exactly 0,00.
    const char *quotas[] = {"333,33", "333,33", "333,34"};
    const char *accumulated[] = {"333,33", "666,66", "1.000,00"};
    const char *remaining[] = {"666,67", "333,34", "0,00"};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        // Row 0 is March, so row + 3 padded to two digits gives 03, 04 and 05.
        EXPECT_EQ(at(row, "COMPETENCIA"), QStringLiteral("%1/2025").arg(row + 3, 2, 10, QLatin1Char('0')));
        for (const char *book : {"CONT", "FISC"}) {
            EXPECT_EQ(at(row, QByteArray("VRQUOTA").append(book)), quotas[row]) << book;
            EXPECT_EQ(at(row, QByteArray("VRACUM").append(book)), accumulated[row]) << book;
            EXPECT_EQ(at(row, QByteArray("VRFALTA").append(book)), remaining[row]) << book;
        }
        EXPECT_EQ(at(row, "IDSITCONT"), "Depreciado");
    }
    auto *chart = find<QChartView>("chtProjecao")->chart();
    ASSERT_EQ(chart->series().size(), 2);
    auto *accounting = qobject_cast<QLineSeries *>(chart->series().first());
    ASSERT_NE(accounting, nullptr);
    ASSERT_EQ(accounting->count(), 3);
    // The line plots the accumulated amount, not the quota: its third point is the full 1.000,00.
    EXPECT_DOUBLE_EQ(accounting->at(2).y(), 1000);

    // The desk: March suspended, then 24 quotas of 100,00 to March 2027; no fiscal book.
    ASSERT_NO_FATAL_FAILURE(goToAsset("0000000003"));
    // One suspended month and 24 quotas make 25 rows, so the suspension moves the end a month
    // later instead of losing a quota; 24 x 100,00 gives the 2.400,00 read below.
    ASSERT_EQ(rows(), 25);
    EXPECT_EQ(at(0, "IDSITCONT"), "Suspenso");
    EXPECT_EQ(at(1, "VRQUOTACONT"), "100,00");
    EXPECT_EQ(at(24, "COMPETENCIA"), "03/2027");
    EXPECT_EQ(at(24, "VRACUMCONT"), "2.400,00");
    // CellValue gives the stored code where CellText gives words, and MarkOfMonth works on the
    // codes.
    EXPECT_EQ(qpx::MarkOfMonth(grid->CellValue(0, "IDSITCONT").toString(), grid->CellValue(0, "IDSITFISC").toString()),
              qpx::ScheduleMark::Suspended);

    // Moving in the list while the page is hidden asks nothing.
    ASSERT_NO_FATAL_FAILURE(showPage("tshPadrao"));
    ASSERT_NO_FATAL_FAILURE(goToAsset("0000000001"));
    // The 25 rows are still the desk's. The press in view now has 120 months, so a reload would
    // show in the count.
    EXPECT_EQ(rows(), 25);

    // March closed elsewhere: after the list's refresh the month shows as run, with its figures.
    ASSERT_NO_FATAL_FAILURE(closeMarch());
    ASSERT_NO_FATAL_FAILURE(showPage("tshDadosDepreciacao"));
    ASSERT_NO_FATAL_FAILURE(goToAsset("0000000002"));
    find<qvl::TSpeedButton>("sbtVerificar")->Click();
    QCoreApplication::processEvents();
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(at(0, "IDSITCONT"), "Calculado");
    EXPECT_EQ(at(0, "VRQUOTACONT"), "333,33");
    // The month that was run and the two still projected must add up to the full cost without a
    // gap.
    EXPECT_EQ(at(2, "VRACUMCONT"), "1.000,00");
}

TEST_F(ScheduleOnAssetScreen, AScheduleTheServerRefusesIsToldOnThePageWithoutADialog)
{
    // Without the company's parameters the server cannot work out a schedule, which is the refusal
    // this test needs.
    exec("DELETE FROM PARAMEMPRESA WHERE CDEMPRESA = '01'");
    // A destructor puts the row back even when an ASSERT leaves the test early; the later tests of
    // the suite use the same database and need it.
    struct Restore {
        ~Restore()
        {
            exec("INSERT INTO PARAMEMPRESA (CDEMPRESA, IDUSAPTRBAIX, DTFECHAFISCAL) VALUES ('01', 'N',"
                 " '2025-02-28 00:00:00')");
        }
    } restore;
    ScriptedInteraction ui;
    ui.strictMessages();
    ASSERT_NO_FATAL_FAILURE(openCompany("01"));
    ASSERT_NO_FATAL_FAILURE(goToAsset("0000000002"));
    ASSERT_NO_FATAL_FAILURE(showPage("tshDadosDepreciacao"));
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_EQ(find<qvl::TDBGrid>("grdProjecao")->model()->rowCount(), 0);
    auto *why = find<QLabel>("lblProjecao");
    // isHidden() asks about the label itself, while isVisible() would also depend on each of its
    // parents being shown.
    EXPECT_FALSE(why->isHidden());
    EXPECT_TRUE(why->text().contains("sem parâmetros")) << why->text().toStdString();
}

TEST_F(ScheduleOnAssetScreen, TheAssetSheetPrintsTheScheduleAYearToALineWithItsChart)
{
    ASSERT_NO_FATAL_FAILURE(openCompany("01"));
    ASSERT_NO_FATAL_FAILURE(goToAsset("0000000001"));
    // March is closed after the asset came into view, so the (1) expected in the 2025 line also
    // shows that the sheet counts a run made since then.
    ASSERT_NO_FATAL_FAILURE(closeMarch());
    QTemporaryDir dir;
    const QString pdf = dir.filePath("ficha.pdf");
    ScriptedInteraction ui;
    // Queued before the click because the preview is modal: Click() does not return until this
    // handler has written the PDF and the dialog is closed.
    ui.answerModal([&](QDialog *d) { return readback::PrintPreviewToPdf(d, pdf); });
    find<qvl::TSpeedButton>("sbtFicha")->Click();
    ASSERT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    // simplified() turns each run of spaces and line breaks into one space, so a table row can be
    // matched whatever gaps the PDF leaves between columns. The rows follow from the sums: by
    // 2034, 1.000,00 + 9 x 1.200,00 = 11.800,00, leaving 200,00 for two months of 2035.
    const QString text = readback::PdfText(pdf).simplified();
    // 12.000,00 over 120 months from March 2025, 100,00 a month in both books (10 % a year):
    // ten months in 2025 (March run), twelve a year, the last two in 2035.
    for (const char *line :
         {"Projeção da Depreciação (por ano)", "2025 10 (1) 1.000,00 1.000,00 11.000,00 1.000,00 1.000,00 11.000,00",
          "2026 12 1.200,00 2.200,00 9.800,00 1.200,00 2.200,00 9.800,00",
          "2034 12 1.200,00 11.800,00 200,00 1.200,00 11.800,00 200,00",
          "2035 2 200,00 12.000,00 0,00 200,00 12.000,00 0,00"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("2036"));
    EXPECT_GE(readback::PdfImageCount(pdf), 1) << "the chart";
}

TEST(DepreciationSchedule, AMonthRunInEitherBookIsMarkedRunBeforeSuspended)
{
    // The pairs fix the order of the rules: R in either book wins, then S in either book, and what
    // is left counts as projected, including ended books and empty codes.
    const struct {
        const char *cont, *fisc;
        qpx::ScheduleMark mark;
    } cases[] = {
        {"R", "R", qpx::ScheduleMark::Run},       {"R", "S", qpx::ScheduleMark::Run},
        {"N", "R", qpx::ScheduleMark::Run},       {"S", "S", qpx::ScheduleMark::Suspended},
        {"S", "N", qpx::ScheduleMark::Suspended}, {"E", "S", qpx::ScheduleMark::Suspended},
        {"D", "D", qpx::ScheduleMark::Projected}, {"D", "E", qpx::ScheduleMark::Projected},
        {"", "", qpx::ScheduleMark::Projected},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qpx::MarkOfMonth(QString::fromLatin1(c.cont), QString::fromLatin1(c.fisc)), c.mark)
            << c.cont << "/" << c.fisc;
}

TEST(DepreciationSchedule, YearsAddTheirQuotasAndKeepTheirLastFigures)
{
    qvl::TClientDataSet rows;
    rows.AddField("COMPETENCIA", qvl::FieldType::String, 7);
    rows.AddField("DTCOMPETENCIA", qvl::FieldType::DateTime);
    for (const char *book : {"CONT", "FISC"}) {
        rows.AddField(QStringLiteral("IDSIT") + book, qvl::FieldType::String, 1);
        for (const char *figure : {"VRQUOTA", "VRACUM", "VRFALTA"})
            rows.AddField(QString::fromLatin1(figure) + book, qvl::FieldType::Float);
    }
    rows.CreateDataSet();
    // November run, December suspended in the fiscal book, January projected; the fiscal book
    // has no figures in its suspended month and ends in December.
    const struct {
        // An invalid QVariant stands for a month without a figure in that book, which is not the
        // same as 0.0.
        QDate month;
        const char *sitCont, *sitFisc;
        QVariant quotaCont, acumCont, faltaCont, quotaFisc, acumFisc, faltaFisc;
    } months[] = {
        {QDate(2025, 11, 1), "R", "R", 0.1, 0.1, 0.5, 0.2, 0.2, 0.1},
        {QDate(2025, 12, 1), "D", "S", 0.2, 0.3, 0.3, QVariant(), QVariant(), QVariant()},
        {QDate(2026, 1, 1), "D", "E", 0.3, 0.6, 0.0, QVariant(), QVariant(), QVariant()},
    };
    for (const auto &m : months) {
        rows.Append();
        rows.FieldByName("DTCOMPETENCIA")->SetAsDateTime(m.month.startOfDay());
        rows.FieldByName("IDSITCONT")->SetAsString(QString::fromLatin1(m.sitCont));
        rows.FieldByName("IDSITFISC")->SetAsString(QString::fromLatin1(m.sitFisc));
        const QVariant values[] = {m.quotaCont, m.acumCont, m.faltaCont, m.quotaFisc, m.acumFisc, m.faltaFisc};
        const char *names[] = {"VRQUOTACONT", "VRACUMCONT", "VRFALTACONT", "VRQUOTAFISC", "VRACUMFISC", "VRFALTAFISC"};
        // Null values are not set at all, so the field stays null; writing 0 would turn a missing
        // figure into a real one.
        for (int i = 0; i < 6; ++i)
            if (!values[i].isNull())
                rows.FieldByName(names[i])->SetAsFloat(values[i].toDouble());
        rows.Post();
    }
    // Parks the cursor on the middle row, which neither a walk to the end nor a return to the
    // first row would leave it on; the check after the call shows that it was restored.
    rows.SetRecNo(2);
    const QVector<qpx::ScheduleYear> years = qpx::ScheduleByYear(rows);
    EXPECT_EQ(rows.RecNo(), 2);
    ASSERT_EQ(years.size(), 2);
    EXPECT_EQ(years[0].year, 2025);
    EXPECT_EQ(years[0].months, 2);
    EXPECT_EQ(years[0].runMonths, 1);
    // Index 0 is the accounting book and 1 the fiscal one. EXPECT_EQ compares doubles exactly, and
    // a plain 0.1 + 0.2 gives 0.30000000000000004, so a sum made without rounding to cents would
    // fail.
    EXPECT_EQ(years[0].quota[0], 0.3); // 0.1 + 0.2 in cents, not in binary
    EXPECT_EQ(years[0].accumulated[0].toDouble(), 0.3);
    EXPECT_EQ(years[0].remaining[0].toDouble(), 0.3);
    EXPECT_EQ(years[0].quota[1], 0.2);
    EXPECT_EQ(years[0].accumulated[1].toDouble(), 0.2) << "the last month with a figure";
    EXPECT_EQ(years[1].runMonths, 0);
    EXPECT_EQ(years[1].remaining[0].toDouble(), 0.0);
    EXPECT_FALSE(years[1].remaining[0].isNull());
    EXPECT_TRUE(years[1].accumulated[1].isNull()) << "no fiscal figure in 2026";
}

TEST(CloseFigures, TotalsAddTheQuotasPerGroupAndPerCostCentre)
{
    using qpx::close::AssetMonth;
    // Cents that drift in binary sums: 0.1 + 0.2 is not 0.3 as a double.
    const QVector<AssetMonth> rows{
        {.group = "000002", .groupName = "Informática", .centre = "0002", .quotaCont = 0.1, .quotaFisc = 1},
        {.group = "000001", .groupName = "Máquinas", .centre = "0001", .quotaCont = 100, .quotaFisc = 150},
        {.group = "000002", .groupName = "Informática", .centre = "0001", .quotaCont = 0.2, .quotaFisc = 0},
        {.group = "", .groupName = "", .centre = "", .quotaCont = 5, .quotaFisc = 5},
    };
    const auto groups = qpx::close::TotalsByGroup(rows);
    // The row without a group is totalled under an empty code instead of being dropped, and it
    // sorts first.
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].code, "");
    EXPECT_EQ(groups[1].code, "000001");
    EXPECT_EQ(groups[2].name, "Informática");
    EXPECT_EQ(groups[2].assets, 2);
    // 0.1 + 0.2 from the two rows of 000002, which are not next to each other in the input; the
    // comparison is exact.
    EXPECT_EQ(groups[2].quotaCont, 0.3);
    EXPECT_EQ(groups[2].quotaFisc, 1);
    const auto centres = qpx::close::TotalsByCentre(rows);
    ASSERT_EQ(centres.size(), 3);
    EXPECT_EQ(centres[1].code, "0001");
    EXPECT_EQ(centres[1].assets, 2);
    // Group and centre are independent: centre 0001 takes 100 from group 000001 and 0.2 from group
    // 000002.
    EXPECT_EQ(centres[1].quotaCont, 100.2);
    EXPECT_EQ(centres[1].quotaFisc, 150);
    // AssetMonth is given a group name here but no centre name, so a centre's total has only its
    // code.
    EXPECT_TRUE(centres[1].name.isEmpty());
}

TEST(CloseFigures, CompetenceIsAMonthOfAFourDigitYear)
{
    // Spaces around the text are accepted, but the month needs two digits, the year four, and the
    // separator has to be a slash. "__/____" is the mask with nothing typed. A refused text gives
    // an invalid QDate, which compares equal to QDate().
    const struct {
        const char *text;
        QDate month;
    } cases[] = {
        {"03/2025", QDate(2025, 3, 1)},
        {" 12/2024 ", QDate(2024, 12, 1)},
        {"13/2025", QDate()},
        {"00/2025", QDate()},
        {"3/2025", QDate()},
        {"03/25", QDate()},
        {"__/____", QDate()},
        {"", QDate()},
        {"03-2025", QDate()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qpx::close::ParseCompetence(QString::fromLatin1(c.text)), c.month) << c.text;
    EXPECT_EQ(qpx::close::CompetenceText(QDate(2025, 3, 1)), "03/2025");
}

TEST(CloseFigures, EachSituationHasItsWords)
{
    // The last pair is a code without words of its own: it comes back unchanged, so an unknown
    // situation still shows something in the grid.
    const struct {
        const char *code, *text;
    } cases[] = {{"D", "Depreciado"},   {"S", "Suspenso"}, {"E", "Encerrado"}, {"B", "Baixado"}, {"I", "Não iniciado"},
                 {"N", "Não deprecia"}, {"X", "Erro"},     {"R", "Calculado"}, {"Q", "Q"}};
    for (const auto &c : cases)
        EXPECT_EQ(qpx::close::SituationText(QString::fromLatin1(c.code)), QString::fromUtf8(c.text)) << c.code;
}

} // namespace
