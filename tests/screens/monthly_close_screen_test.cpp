// "Cálculo Mensal de Depreciação" driven by its component names against a real server on the
// register of monthly_close.sql: the simulation, the run and its reopening read back from the
// database, the refusals, the ledger export and the totals worked out on the client.
#include "AssetScreenFixture.h"
#include "close/CloseFigures.h"
#include "close/TfrmCalculoMensal.h"
#include "qvl/ui/TGauge.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QPushButton>
#include <QTemporaryDir>

using namespace qpx::test;

namespace {

class MonthlyCloseScreen : public AssetScreen {
protected:
    static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(setUpSuiteOn("monthly_close.sql")); }
    void SetUp() override
    {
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
            ui.answerMessage(qvl::mrYes);
            typeCompany("01");
            click("btnEstornar");
            if (!ui.messages().isEmpty() && ui.messages().first().type == qvl::MsgType::Error) {
                ADD_FAILURE() << ui.lastMessage().toStdString();
                break;
            }
        }
        AssetScreen::TearDown();
    }

    template <class T> T *on(const char *name) const
    {
        T *w = frmCalculoMensal->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void typeCompany(const QString &code)
    {
        auto *med = on<qvl::TCustomEdit>("medEmpresa");
        focus(med);
        med->selectAll();
        QTest::keyClicks(med, code);
        focus(on<QWidget>("medCompetencia"));
    }
    void typeCompetence(const QString &text)
    {
        auto *med = on<qvl::TCustomEdit>("medCompetencia");
        focus(med);
        med->selectAll();
        QTest::keyClick(med, Qt::Key_Backspace);
        QTest::keyClicks(med, text);
    }
    void click(const char *button)
    {
        QTest::mouseClick(on<QPushButton>(button), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // The grid's text of a cell in the row of an asset's patrimony code.
    QString cell(const char *grid, const char *keyField, const QString &key, const char *field) const
    {
        auto *g = on<qvl::TDBGrid>(grid);
        for (int row = 0; row < g->model()->rowCount(); ++row)
            if (g->CellText(row, keyField) == key)
                return g->CellText(row, field);
        return QStringLiteral("<sem linha %1>").arg(key);
    }
    static QVariant scalar(const QString &sql)
    {
        const QString name = QUuid::createUuid().toString();
        QVariant v;
        {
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
    EXPECT_EQ(cell("grdResultado", "CDPATRIBEMATIVO", "P01", "VRFALTACONT"), "11.900,00");
    EXPECT_EQ(cell("grdResultado", "CDPATRIBEMATIVO", "P02", "VRQUOTACONT"), "333,33");
    EXPECT_EQ(cell("grdResultado", "CDPATRIBEMATIVO", "P02", "VRQUOTAFISC"), "333,33");
    EXPECT_EQ(cell("grdResultado", "CDPATRIBEMATIVO", "P03", "IDSITCONT"), "Suspenso");
    EXPECT_EQ(cell("grdResultado", "CDPATRIBEMATIVO", "P03", "VRQUOTACONT"), "0,00");
    // Totals per group and per the asset's cost centre.
    EXPECT_EQ(cell("grdTotaisGrupo", "CDGRUPOBEM", "000001", "VRQUOTACONT"), "100,00");
    EXPECT_EQ(cell("grdTotaisGrupo", "CDGRUPOBEM", "000002", "VRQUOTACONT"), "333,33");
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
    EXPECT_DOUBLE_EQ(bars->barSets().first()->at(1), 333.33);
    EXPECT_EQ(on<qvl::TGauge>("pbProgresso")->Progress(), 3);

    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OPERDEPRECBEM").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FECHAMENTO").toInt(), 0);
}

TEST_F(MonthlyCloseScreen, CalcularStoresTheMonthAfterConfirmingAndEstornarPutsItBack)
{
    ScriptedInteraction ui;
    typeCompany("01");
    ui.answerMessage(qvl::mrNo);
    click("btnCalcular");
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages().first().defaultResult, qvl::mrNo);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FECHAMENTO").toInt(), 0) << "refused, nothing done";

    ui.clear();
    ui.answerMessage(qvl::mrYes);
    click("btnCalcular");
    ASSERT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.lastMessage().toStdString();
    EXPECT_EQ(
        scalar("SELECT VRQUOTADEPREC FROM OPERDEPRECBEM WHERE CDBEMATIVO = '0000000002' AND IDLIVRO = 'C'").toDouble(),
        333.33);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OPERDEPRECBEM WHERE CDBEMATIVO = '0000000003'").toInt(), 0);
    EXPECT_DOUBLE_EQ(scalar("SELECT VRJADEPBEMATIVO FROM BEMATIVO WHERE CDBEMATIVO = '0000000002'").toDouble(), 333.33);
    EXPECT_DOUBLE_EQ(scalar("SELECT VRFALTADEPBEM FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'").toDouble(), 11900);
    // The closed month is listed and the next one proposed.
    EXPECT_EQ(on<qvl::TDBGrid>("grdFechamentos")->CellText(0, "DTCOMPETENCIA"), "03/2025");
    EXPECT_EQ(on<qvl::TCustomEdit>("medCompetencia")->EditText(), "04/2025");

    ui.clear();
    ui.answerMessage(qvl::mrYes);
    click("btnEstornar");
    ASSERT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.lastMessage().toStdString();
    EXPECT_TRUE(ui.messages().first().text.contains("03/2025")) << ui.messages().first().text.toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OPERDEPRECBEM").toInt(), 0);
    EXPECT_DOUBLE_EQ(scalar("SELECT VRJADEPBEMATIVO FROM BEMATIVO WHERE CDBEMATIVO = '0000000002'").toDouble(), 0);
    EXPECT_EQ(on<qvl::TCustomEdit>("medCompetencia")->EditText(), "03/2025");
    EXPECT_EQ(on<qvl::TDBGrid>("grdFechamentos")->model()->rowCount(), 0);
}

TEST_F(MonthlyCloseScreen, BadInputIsRefusedWithItsMessageAndNothingStored)
{
    struct Case {
        const char *company, *competence, *button;
        bool confirm;
        const char *message;
    };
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
        ui.clear();
        typeCompetence(QString::fromLatin1(c.competence));
        if (c.confirm)
            ui.answerMessage(qvl::mrYes);
        click(c.button);
        // An unknown company is told when its field is left and again by the command.
        ASSERT_GE(ui.count(qvl::MsgType::Error), 1);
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
    typeCompetence("03/2025");
    ui.answerMessage(qvl::mrYes);
    click("btnCalcular");
    ASSERT_EQ(ui.count(qvl::MsgType::Error), 1);
    EXPECT_TRUE(ui.lastMessage().contains("já está fechada")) << ui.lastMessage().toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FECHAMENTO").toInt(), 1);

    QTemporaryDir dir;
    const QString path = dir.filePath("lanctos.csv");
    ui.clear();
    ui.answerSaveFile(path);
    click("btnExportarLanctos");
    ASSERT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.lastMessage().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << lines.join('\n').toStdString(); // header, a debit and a credit per asset
    EXPECT_TRUE(lines[0].startsWith("EMPRESA;COMPETENCIA;DATA;BEM"));
    EXPECT_TRUE(lines.filter(";0000000002;").filter(";C;").first().contains(";333,33;"));

    // A folder that cannot take the file: a clear message, no file.
    ui.clear();
    const QString blocked = dir.filePath("nao-existe/lanctos.csv");
    ui.answerSaveFile(blocked);
    click("btnExportarLanctos");
    ASSERT_EQ(ui.count(qvl::MsgType::Error), 1);
    EXPECT_TRUE(ui.lastMessage().startsWith("Não foi possível gravar o arquivo")) << ui.lastMessage().toStdString();
    EXPECT_FALSE(QFile::exists(blocked));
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
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].code, "");
    EXPECT_EQ(groups[1].code, "000001");
    EXPECT_EQ(groups[2].name, "Informática");
    EXPECT_EQ(groups[2].assets, 2);
    EXPECT_EQ(groups[2].quotaCont, 0.3);
    EXPECT_EQ(groups[2].quotaFisc, 1);
    const auto centres = qpx::close::TotalsByCentre(rows);
    ASSERT_EQ(centres.size(), 3);
    EXPECT_EQ(centres[1].code, "0001");
    EXPECT_EQ(centres[1].assets, 2);
    EXPECT_EQ(centres[1].quotaCont, 100.2);
    EXPECT_EQ(centres[1].quotaFisc, 150);
    EXPECT_TRUE(centres[1].name.isEmpty());
}

TEST(CloseFigures, CompetenceIsAMonthOfAFourDigitYear)
{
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
    const struct {
        const char *code, *text;
    } cases[] = {{"D", "Depreciado"},   {"S", "Suspenso"}, {"E", "Encerrado"}, {"B", "Baixado"}, {"I", "Não iniciado"},
                 {"N", "Não deprecia"}, {"X", "Erro"},     {"R", "Calculado"}, {"Q", "Q"}};
    for (const auto &c : cases)
        EXPECT_EQ(qpx::close::SituationText(QString::fromLatin1(c.code)), QString::fromUtf8(c.text)) << c.code;
}

} // namespace
