// Editing an asset on the real screen against a real server: the save's checks in their order
// (message, page, focus), a new asset through the server and back from the database, server
// refusals that keep the record editable, the delete block, the dependency-clearing chains and
// the depreciation position.
#include "AssetScreenFixture.h"

#include "asset/ManutBemScreen.h"
#include "validation/DepreciationParams.h"
#include "validation/KeyFilters.h"

#include "qvl/core/Quorvel.h"
#include "qvl/net/NetConnection.h"
#include "qvl/ui/TBtnPesquisa.h"
#include "qvl/ui/TCheckBox.h"
#include "qvl/ui/TDBDateEditPlus.h"
#include "qvl/ui/TDBEdit.h"
#include "qvl/ui/TEdit.h"
#include "qvl/ui/TMaskEdit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <functional>
#include <utility>

// Readable QString values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using qpx::test::AssetScreen;

// Twelve characters with leading zeros, as the registers hold operator codes. The test of a new
// asset spells this same code out as the expected value of CDOPERADOR, CDOPERINCBEM and
// CDOPERATUBEM, so a different operator here has to be changed there too.
const QString Operator = QStringLiteral("000000000007");

// The calls of one request's body: the one call, or each call of a batch.
QJsonArray callsOf(const QByteArray &body)
{
    // A body that is not JSON, such as an empty one, parses to a null document. That is no array,
    // so the result is one empty object: the caller still loops once and reads an empty method
    // name instead of failing.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isArray() ? doc.array() : QJsonArray{doc.object()};
}

// The asset screen on the register of asset_editing.sql, logged in as operator 000000000007.
class AssetEditing : public AssetScreen {
protected:
    // Runs once for the whole suite, so the tests share one database and one server. What a test
    // stores is still there for the next one, which is why many of them end by putting their rows
    // back.
    static void SetUpTestSuite()
    {
        // The order matters: init gives the database whose path the script needs, the password
        // belongs to an operator that must be registered before a login, and the server starts
        // last, on a finished register. The macro is needed because a fatal assertion inside a
        // helper returns from that helper alone, not from here.
        ASSERT_NO_FATAL_FAILURE(suite.init());
        QFile fixture(QStringLiteral(QPX_FIXTURES_DIR "/asset_editing.sql"));
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        QString error;
        ASSERT_TRUE(qpx::test::execSql(suite.db->path(), QString::fromUtf8(fixture.readAll()), &error))
            << error.toStdString();
        // A new random password for each run, kept in a shared member because SetUp logs in with
        // it again before each test.
        secret = QUuid::createUuid().toString(QUuid::WithoutBraces);
        ASSERT_NO_FATAL_FAILURE(suite.setPassword(Operator, secret));
        ASSERT_NO_FATAL_FAILURE(suite.start());
    }

    // Each test gets its own login, session and freshly built screen on company 01, while the
    // database behind them is the suite's. Members such as cdsBem() and widget() can be used from
    // the test body on, once frmManutBem exists.
    void SetUp() override
    {
        // Without a running server each later step would fail with a less telling message, so the
        // test ends here.
        ASSERT_TRUE(suite.isRunning());
        QString token;
        ASSERT_NO_FATAL_FAILURE(suite.login(Operator, secret, &token));
        suite.openSession(token, Operator);
        mdi = qpx::test::showHost(host, app, QSize(1200, 900));
        Initialize();
        IniProc();
        ASSERT_NE(frmManutBem, nullptr);
        // QApplication::focusWidget() answers for the active window, so focused() would return an
        // empty name if the host were not activated and the activation events not processed before
        // the test begins.
        QApplication::setActiveWindow(&host);
        QCoreApplication::processEvents();
        ASSERT_NO_FATAL_FAILURE(openCompany(QStringLiteral("01")));
    }

    // Reads the first column of the first row straight from the database file, past both screen
    // and server, so a test sees what was really stored. A query without rows gives a null
    // QVariant, as a stored NULL does: toInt() is then 0 and toString() is empty. A test for
    // absence therefore asks for COUNT(*).
    static QVariant stored(const QString &sql)
    {
        QVariant out;
        // A name of its own for each call, because addDatabase replaces a connection that already
        // has the same name.
        const QString name = QUuid::createUuid().toString();
        {
            // The connection and the query live in this inner block so that both are destroyed
            // before removeDatabase; Qt warns that the connection is still in use when a handle
            // outlives it.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(suite.db->path());
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
            if (q.next())
                out = q.value(0);
        }
        QSqlDatabase::removeDatabase(name);
        return out;
    }
    // Counts the rows of all companies, so it shows a row stored under the wrong one as well.
    // Tests compare it with an earlier count, not with a fixed number.
    static int assetCount() { return stored("SELECT COUNT(*) FROM BEMATIVO").toInt(); }

    // Presses the button as a user would and then lets queued events run, so that the caller's
    // next check sees the finished result and not a half-updated screen.
    void click(const char *button)
    {
        QTest::mouseClick(widget(button), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Writes into the dataset field directly. The edit's key filter and its leave handling are
    // skipped, so codes must be given at full length, and nothing is padded or looked up as it is
    // with type(). The dataset must already be in Insert or Edit; an empty QVariant clears the
    // field.
    void set(const char *field, const QVariant &value) { cdsBem()->FieldByName(field)->SetValue(value); }
    QString text(const char *field) const { return cdsBem()->FieldByName(field)->AsString(); }
    // Types into an edit and leaves it for the next one.
    void type(const char *edit, const QString &keys, const char *next)
    {
        // selectAll makes the keys replace the old content instead of adding to it. The keys go in
        // one by one, so the edit's key filter sees each, and moving the focus to the next edit
        // triggers the leave that pads, checks and copies values. The next edit must be another
        // widget that can take the focus, otherwise no leave happens.
        auto *w = find<QLineEdit>(edit);
        focus(w);
        w->selectAll();
        QTest::keyClicks(w, keys);
        focus(widget(next));
    }
    QString focused() const
    {
        // An empty name stands for no focus at all, so a comparison fails readably where a null
        // widget would crash the test.
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }
    QString pageInView() const { return pages()->currentWidget()->objectName(); }

    // A new asset with every value a save needs, as typed before saving.
    void insertComplete()
    {
        // Leaves the dataset in Insert with a record that would pass the save, so a test can spoil
        // one value and know which check answers. Acquisition and initial value are both 1000 and
        // nothing is depreciated: 1000 less 1000 is 0, so the save has no question to ask about
        // the depreciated value.
        showPage("tshFormulario");
        click("sbtIncluir");
        ASSERT_EQ(cdsBem()->State(), qvl::DataSetState::Insert);
        const QDateTime day(QDate(2024, 3, 1), QTime(0, 0));
        for (const auto &[field, value] : std::initializer_list<std::pair<const char *, QVariant>>{
                 {"NMBEMATIVO", "Estante de aço com seis prateleiras"},
                 {"CDPATRIBEMATIVO", "PAT-010"},
                 {"DTAQUIBEMATIVO", day},
                 {"QTORIGBEMATIVO", 2.0},
                 {"SGUNIDADE", "UN"},
                 {"VRAQUIBEMATIVO", 1000.0},
                 {"CDGRUPOBEM", "000001"},
                 {"CDTIPODEPREC", "000001"},
                 {"CDREGIMEBEM", "000001"},
                 {"CDFILIAL", "0001"},
                 {"CDCENTCUST", "0001"},
                 {"IDDEPREGBEM", "S"},
                 {"IDDEPREGBEMFIS", "S"},
                 {"IDDEPRECIAGRBEM", "S"},
                 {"IDDEPRECIAFISC", "S"},
                 {"VRINIDEPBEM", 1000.0},
                 {"VRJADEPBEMATIVO", 0.0},
                 {"DTINIDEPRECBEM", day},
                 {"VRAQUIBEMFISC", 1000.0},
                 {"VRINIDEPRECFIS", 1000.0},
                 {"VRJADEPBEMFISC", 0.0},
                 {"DTINIDEPRECFIS", day}})
            set(field, value);
        // set() passes by the edits, so their leaves never ran and the enabled state of the edits
        // still fits an empty record. A disabled widget cannot take the focus, and the tests go on
        // to check where the focus lands.
        frmManutBem->Screen().enabling->campos(); // as the group and regime leaves do
        QCoreApplication::processEvents();
    }
};

// ---------------------------------------------------------------- the save's checks

TEST_F(AssetEditing, EachSaveStopsAtItsCheckWithItsMessagePageAndFocus)
{
    const QDateTime day(QDate(2024, 3, 1), QTime(0, 0));
    // One way to spoil a complete record, with the message the save must answer and the page and
    // edit it must leave the user on. The change is a function because some cases also click a box
    // or turn the page.
    const struct Case {
        const char *name;
        std::function<void()> change;
        const char *message, *page, *focus;
    } cases[] = {
        {"empty name, from the other page",
         [this] {
             set("NMBEMATIVO", {});
             // The faulty edit is on the page now hidden, so the save has to bring tshFormulario
             // back before it can focus the name.
             showPage("tshDadosComplementares");
         },
         "Nome do Bem deve ser informado.", "tshFormulario", "dbeNmBem"},
        {"initial value above the acquisition value", [this] { set("VRINIDEPBEM", 1000.01); },
         "Valor inicial de depreciação não pode ser maior que o valor de aquisição.", "tshFormulario", "dbeVrIniDep"},
        {"depreciated one cent above the acquisition value", [this] { set("VRJADEPBEMATIVO", 1000.01); },
         "Valor já depreciado deve ser menor ou igual ou valor de aquisição.", "tshFormulario", "dbeVrJaDep"},
        {"fiscal initial value missing", [this] { set("VRINIDEPRECFIS", {}); },
         "Valor Inicial de depreciação deve ser informado.", "tshFormulario", "dbeVrIniDepFisc"},
        {"used without months",
         [this] {
             // Ticks the used box by a click, since a new record starts unticked. The months of
             // use are demanded of a used asset, while an asset saved as new is stored with 0
             // months.
             click("bdeIdNovoUsaBem");
             set("QTMESUSOBEM", {});
         },
         "Quantidade de Meses de uso do Bem deve ser informado.", "tshFormulario", "dbeQtMesUsoBem"},
        {"used without months, from the other page",
         [this] {
             click("bdeIdNovoUsaBem");
             set("QTMESUSOBEM", {});
             // Same fault as in the case before, but met from the other page: the save must turn
             // back to the page of the months before focusing them.
             showPage("tshDadosComplementares");
         },
         "Quantidade de Meses de uso do Bem deve ser informado.", "tshFormulario", "dbeQtMesUsoBem"},
        {"patrimony code of another asset", [this] { set("CDPATRIBEMATIVO", "PAT-001"); },
         "Código de Patrimônio de Bem já cadastrado.", "tshFormulario", "dbeCdPatriBem"},
        {"patrimony code missing", [this] { set("CDPATRIBEMATIVO", {}); }, "Código de patrimônio deve ser informado.",
         "tshFormulario", "dbeCdPatriBem"},
        {"acquisition date missing", [this] { set("DTAQUIBEMATIVO", {}); },
         "Data da aquisição do bem deve ser informada.", "tshFormulario", "dbdDtAquiBem"},
        {"quantity missing", [this] { set("QTORIGBEMATIVO", {}); }, "Quantidade original deve ser informada.",
         "tshFormulario", "dbeQtOrigBem"},
        {"unit missing", [this] { set("SGUNIDADE", {}); }, "Unidade deve ser informada.", "tshFormulario",
         "dbeSgUnidade"},
        {"unit not registered", [this] { set("SGUNIDADE", "CX"); }, "Unidade não cadastrada.", "tshFormulario",
         "dbeSgUnidade"},
        {"group missing", [this] { set("CDGRUPOBEM", {}); }, "Grupo de Bem deve ser informado.", "tshFormulario",
         "dbeCdGrupoBem"},
        {"group not registered", [this] { set("CDGRUPOBEM", "77"); }, "Grupo de Bem não cadastrado.", "tshFormulario",
         "dbeCdGrupoBem"},
        {"type not registered", [this] { set("CDTIPODEPREC", "000009"); }, "Tipo Depreciação não cadastrado.",
         "tshFormulario", "dbeCdTipoDeprec"},
        {"regime missing", [this] { set("CDREGIMEBEM", {}); }, "Regime propriedade deve ser informado.",
         "tshFormulario", "dbeCdRegimeBem"},
        {"branch missing", [this] { set("CDFILIAL", {}); }, "Filial deve ser informada.", "tshDadosComplementares",
         "dbeCdFilial"},
        {"cost centre of another branch", [this] { set("CDCENTCUST", "0002"); }, "Centro de custo não cadastrado.",
         "tshDadosComplementares", "dbeCdCentCust"},
        {"sector of another cost centre", [this] { set("CDSETOR", "0009"); },
         "Setor informado não pertence ao centro de custo do bem.", "tshDadosComplementares", "dbeCdSetor"},
        {"model without manufacturer", [this] { set("CDMODELO", "0000000001"); }, "Fabricante deve ser informado.",
         "tshDadosComplementares", "dbeCdFabric"},
        {"model of another manufacturer",
         [this] {
             set("CDFABRIC", "0000000001");
             set("NMFABRIC", "Tramontina");
             set("CDMODELO", "2");
         },
         "Modelo não cadastrado para o fabricante (Tramontina).", "tshDadosComplementares", "dbeCdModelo"},
        {"inactive supplier", [this] { set("NRINSJURFORN", "99888777000166"); }, "Fornecedor inativo.", "tshFormulario",
         "dbeFornecedor"},
        {"principal asset not registered", [this] { set("CDBEMPRINCIPAL", "0000000099"); },
         "Bem Principal não cadastrado.", "tshDadosComplementares", "dbeCdBemPrin"},
        {"responsible not registered", [this] { set("CDOPERADOR", "55"); }, "Operador não cadastrado.",
         "tshDadosComplementares", "dbeCdOperador"},
    };
    // Taken before the first case and compared after the last, so a row slipped in by any of the
    // refused saves shows up.
    const int before = assetCount();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for each case; the cancel at the end of the loop throws it away, so no case
        // inherits the fault of the one before it.
        ASSERT_NO_FATAL_FAILURE(insertComplete());
        c.change();
        // Created after the change, so that the messages counted below come from the save. Exactly
        // one is expected: the save stops at the first failed check and does not go on to report
        // others.
        ScriptedInteraction ui;
        click("sbtGravar");
        EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(c.message));
        EXPECT_EQ(ui.messages().size(), 1) << ui.messageTexts().join(" | ").toStdString();
        EXPECT_EQ(pageInView(), QString::fromLatin1(c.page));
        EXPECT_EQ(focused(), QString::fromLatin1(c.focus));
        EXPECT_EQ(cdsBem()->State(), qvl::DataSetState::Insert) << "still being inserted";
        // The number is given by the server when the record is stored, so a refused save must
        // leave the field empty.
        EXPECT_TRUE(text("CDBEMATIVO").isEmpty()) << "no number before a save passes its checks";
        click("sbtCancelar");
        // A fatal check, since the next insertComplete needs a dataset that has left Insert.
        ASSERT_EQ(cdsBem()->State(), qvl::DataSetState::Browse);
    }
    EXPECT_EQ(assetCount(), before) << "nothing stored";
    // The model was dropped when no manufacturer went with it.
    ASSERT_NO_FATAL_FAILURE(insertComplete());
    set("CDMODELO", "0000000001");
    ScriptedInteraction ui;
    click("sbtGravar");
    // The refused save also alters the record: the model is emptied. The loop above cannot see
    // that, because it looks at messages, page and focus and then cancels.
    EXPECT_TRUE(text("CDMODELO").isEmpty());
    click("sbtCancelar");
}

TEST_F(AssetEditing, AWrittenOffAssetsCodeIsFreeOnlyWhenTheCompanyAllowsIt)
{
    // The refusing setting comes first on purpose. With "S" the save stores a second PAT-003 that
    // is not written off, and that row would make the code a duplicate whatever the setting says.
    for (const char *reuse : {"N", "S"}) {
        SCOPED_TRACE(reuse);
        exec(QStringLiteral("UPDATE PARAMEMPRESA SET IDUSAPTRBAIX = '%1'").arg(QLatin1String(reuse)));
        ASSERT_NO_FATAL_FAILURE(insertComplete());
        set("CDPATRIBEMATIVO", "PAT-003"); // the written-off asset's code
        ScriptedInteraction ui;
        click("sbtGravar");
        if (QLatin1String(reuse) == QLatin1String("N")) {
            EXPECT_EQ(ui.lastMessage(), QString::fromUtf8("Código de Patrimônio de Bem já cadastrado."));
            // Just the refused save leaves a record open that has to be cancelled; the accepted
            // one has been stored.
            click("sbtCancelar");
        } else {
            EXPECT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.messageTexts().join(" | ").toStdString();
            // Two rows: the written-off asset and the new one that took over its code.
            EXPECT_EQ(stored("SELECT COUNT(*) FROM BEMATIVO WHERE CDPATRIBEMATIVO = 'PAT-003'").toInt(), 2);
        }
    }
    // The new row is told from the written-off one by its empty write-off date, so the register's
    // own PAT-003 stays. The company's setting goes back to "N", under which the code is refused.
    exec("DELETE FROM BEMATIVO WHERE CDPATRIBEMATIVO = 'PAT-003' AND DTBAIXATOTABEMA IS NULL;"
         "UPDATE PARAMEMPRESA SET IDUSAPTRBAIX = 'N'");
}

// ---------------------------------------------------------------- a new asset, end to end

TEST_F(AssetEditing, ANewAssetTypedWithShortCodesIsNumberedStoredAndCurrent)
{
    showPage("tshFormulario");
    click("sbtIncluir");
    ASSERT_EQ(cdsBem()->State(), qvl::DataSetState::Insert);
    // No number is proposed while inserting; it appears after the save.
    EXPECT_TRUE(find<QLineEdit>("dbeCdBem")->text().isEmpty());
    ScriptedInteraction ui;
    // From here on everything goes through the edits with type(), so that key filters, padding,
    // lookups and copied values take part. The order follows the form, because leaving one edit
    // fills others.
    type("dbeNmBem", "Estante de aco com seis prateleiras", "dbeCdPatriBem");
    type("dbeCdPatriBem", "PAT-020", "dbeQtOrigBem");
    // Typed as day, month and year without separators: 01032024 is 1 March 2024. The start of
    // depreciation is not typed in this test, yet it is expected in the database as 2024-03-01.
    type("dbdDtAquiBem", "01032024", "dbeQtOrigBem");
    type("dbeQtOrigBem", "3", "dbeSgUnidade");
    // Typed in small letters to show that the leave turns the code into capitals and then finds
    // the unit's name under it.
    type("dbeSgUnidade", "un", "dbeCdGrupoBem");
    EXPECT_EQ(text("SGUNIDADE"), "UN");
    EXPECT_EQ(find<QLineEdit>("dbeDsUnidade")->text(), "Unidade");
    // A short code is padded with zeros to the width of its field: 1 becomes 000001 here, and
    // further down branch 1 becomes 0001.
    type("dbeCdGrupoBem", "1", "dbeCdTipoDeprec");
    EXPECT_EQ(text("CDGRUPOBEM"), "000001");
    EXPECT_EQ(find<QLineEdit>("dbeNmGrupoBem")->text(), QString::fromUtf8("Móveis e Utensílios"));
    type("dbeCdTipoDeprec", "2", "dbeCdRegimeBem");
    type("dbeCdRegimeBem", "1", "dbeVrAquiBem");
    EXPECT_EQ(find<QLineEdit>("dbeDeprecia")->text(), "Sim");
    // The months and the yearly rate agree with each other: 12 months out of 80 are 15 percent.
    // They are in the record as soon as group, type and regime are known, before any save.
    EXPECT_DOUBLE_EQ(cdsBem()->FieldByName("QTMESDEPBEM")->AsFloat(), 80) << "two shifts, from the server";
    EXPECT_DOUBLE_EQ(cdsBem()->FieldByName("VRTAXANODEPBEM")->AsFloat(), 15);
    // Leaving the acquisition value fills the edits that depend on it: 1200 goes into the initial
    // value and into the fiscal acquisition value, and the fiscal depreciated value becomes 0.
    type("dbeVrAquiBem", "1200", "dbeVrIniDep");
    EXPECT_DOUBLE_EQ(cdsBem()->FieldByName("VRINIDEPBEM")->AsFloat(), 1200) << "the acquisition value is the default";
    EXPECT_DOUBLE_EQ(cdsBem()->FieldByName("VRAQUIBEMFISC")->AsFloat(), 1200);
    EXPECT_EQ(text("VRJADEPBEMFISC"), "0");
    showPage("tshDadosComplementares");
    type("dbeCdFilial", "1", "dbeCdCentCust");
    type("dbeCdCentCust", "1", "dbeCdSetor");
    type("dbeCdSetor", "1", "dbeCdOperador");
    // The sector's leave brings its responsible along, shown as code and name in one edit.
    EXPECT_EQ(find<QLineEdit>("dbeRespSetor")->text(), "000000000001 - Ana Paula Ribeiro");
    // Checked before the save so that a message raised by one of the leaves is not mistaken for
    // one raised by the save.
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messageTexts().join(" | ").toStdString();

    click("sbtGravar");
    ASSERT_TRUE(ui.messages().isEmpty()) << ui.messageTexts().join(" | ").toStdString();
    ASSERT_EQ(cdsBem()->State(), qvl::DataSetState::Browse);
    // After the save the list stands on the new asset, so its number can be read from the current
    // row and used to find it in the database.
    const QString number = currentAsset();
    EXPECT_TRUE(QRegularExpression("^[0-9]{10}$").match(number).hasMatch()) << number.toStdString();
    // Comparing as text gives the same order as comparing numbers, because both sides have ten
    // digits with leading zeros, as the pattern above has just confirmed.
    EXPECT_GT(number, QStringLiteral("0000000003")) << "numbered by the server after the company's assets";
    EXPECT_EQ(cdsBem()->FieldByName("NMGRUPOBEM")->AsString(), QString::fromUtf8("Móveis e Utensílios"))
        << "the list was reloaded from the server";

    // The tail shared by the queries below, which put a different column in front of it. Company
    // and number together pick out the one new row.
    const QString row = "FROM BEMATIVO WHERE CDEMPRESA = '01' AND CDBEMATIVO = '" + number + "'";
    // Several of these were never typed. The short name is the first 15 characters of the name,
    // which is why it ends in a space: "Estante de aco ". The responsible was left empty and is
    // stored as the operator who is logged in.
    const struct {
        const char *column, *value;
    } expected[] = {
        {"CDPATRIBEMATIVO", "PAT-020"},
        {"NMABREVBEMATIVO", "Estante de aco "},
        {"IDTIPOBEMATIVO", "R"},
        {"IDNOVOUSABEM", "N"},
        {"SGUNIDADE", "UN"},
        {"CDGRUPOBEM", "000001"},
        {"CDTIPODEPREC", "000002"},
        {"CDREGIMEBEM", "000001"},
        {"CDFILIAL", "0001"},
        {"CDCENTCUST", "0001"},
        {"CDSETOR", "0001"},
        {"CDOPERADOR", "000000000007"},
        {"CDOPERINCBEM", "000000000007"},
        {"CDOPERATUBEM", "000000000007"},
        {"IDDEPRECIAGRBEM", "S"},
        {"IDDEPRECIAFISC", "S"},
        {"DTINIDEPRECBEM", "2024-03-01T00:00:00"},
    };
    for (const auto &e : expected)
        EXPECT_EQ(stored(QString("SELECT %1 ").arg(e.column) + row).toString(), QString::fromUtf8(e.value)) << e.column;
    // Kept apart from the texts so that they are compared as numbers, whatever way the database
    // writes them. With nothing depreciated yet, all 80 months and the whole 1200 are still to go,
    // in the accounting book and in the fiscal one.
    const struct {
        const char *column;
        double value;
    } numbers[] = {
        {"QTORIGBEMATIVO", 3},   {"QTATUABEMATIVO", 3},   {"VRAQUIBEMATIVO", 1200}, {"VRINIDEPBEM", 1200},
        {"QTMESDEPBEM", 80},     {"VRTAXANODEPBEM", 15},  {"QTMESJADEPBEM", 0},     {"QTMESFALTADBEM", 80},
        {"VRFALTADEPBEM", 1200}, {"QTMESDEPBEMFISC", 80}, {"QTMESFALTDBEMFIS", 80}, {"VRFALTDEPBEMFIS", 1200},
        {"QTMESUSOBEM", 0},
    };
    for (const auto &n : numbers)
        EXPECT_DOUBLE_EQ(stored(QString("SELECT %1 ").arg(n.column) + row).toDouble(), n.value) << n.column;
    // Takes the asset out again, so that later tests meet the register without it. The number is
    // the one read above, as the server chose it.
    exec("DELETE FROM BEMATIVO WHERE CDBEMATIVO = '" + number + "'");
}

// ---------------------------------------------------------------- refusals keep the record

TEST_F(AssetEditing, AServerRefusalKeepsTheRecordEditableWithWhatWasTyped)
{
    // The edit begins before the row is changed in the database. The screen therefore saves on top
    // of values that no longer match the stored ones, and that is what the server has to notice.
    goToAsset("0000000001");
    showPage("tshFormulario");
    click("sbtAlterar");
    ASSERT_EQ(cdsBem()->State(), qvl::DataSetState::Edit);
    type("dbeNmBem", "Mesa de reuniao oval", "dbeNmAbreBem");
    // Another workstation changes the same asset meanwhile.
    exec("UPDATE BEMATIVO SET NMBEMATIVO = 'Mesa redonda' WHERE CDBEMATIVO = '0000000001'");
    {
        // Holds the scripted answers for this one save; the block ends before the cancel further
        // down.
        ScriptedInteraction ui;
        click("sbtGravar");
        EXPECT_TRUE(ui.lastMessage().contains("alterado por outro usuário")) << ui.lastMessage().toStdString();
    }
    // A refused save must not close the record: the dataset stays in Edit with the typed name,
    // while the database keeps the name from the other workstation. The user can still copy the
    // text before cancelling.
    EXPECT_EQ(cdsBem()->State(), qvl::DataSetState::Edit);
    EXPECT_EQ(text("NMBEMATIVO"), "Mesa de reuniao oval") << "nothing typed is lost";
    EXPECT_EQ(stored("SELECT NMBEMATIVO FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'").toString(), "Mesa redonda");

    // Written off by another workstation: the server refuses the change on its own.
    exec("UPDATE BEMATIVO SET NMBEMATIVO = 'Mesa de reunião', DTBAIXATOTABEMA = '2024-06-01T00:00:00'"
         " WHERE CDBEMATIVO = '0000000001'");
    // The row was updated once more just before this. The name shown after the cancel can
    // therefore come from the database alone: it is neither the one typed here nor the "Mesa
    // redonda" of the first conflict.
    click("sbtCancelar");
    ASSERT_EQ(cdsBem()->State(), qvl::DataSetState::Browse);
    EXPECT_EQ(text("NMBEMATIVO"), QString::fromUtf8("Mesa de reunião")) << "a cancel reloads the list";
    // Takes the write-off back, because other tests alter asset 0000000001 and need it active.
    exec("UPDATE BEMATIVO SET DTBAIXATOTABEMA = NULL WHERE CDBEMATIVO = '0000000001'");
}

TEST_F(AssetEditing, TheSecondOfTwoSavesOfTheSameAssetIsRefusedAndKeepsItsValues)
{
    // The first workstation's save goes through this same screen; the second is the stale
    // record left behind in the list.
    goToAsset("0000000002");
    // Remembered so that the last statement of the test can put the name back.
    const QString stale = text("NMBEMATIVO");
    showPage("tshFormulario");
    click("sbtAlterar");
    type("dbeNmBem", "Cadeira giratoria", "dbeNmAbreBem");
    ScriptedInteraction ui;
    click("sbtGravar");
    // The first save must succeed without a word; otherwise the refusal further down would prove
    // nothing about the second one.
    ASSERT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_EQ(stored("SELECT NMBEMATIVO FROM BEMATIVO WHERE CDBEMATIVO = '0000000002'").toString(),
              "Cadeira giratoria");
    // The other screen still holds the old row: its save must not overwrite the first one.
    exec("UPDATE BEMATIVO SET NMBEMATIVO = 'Cadeira fixa' WHERE CDBEMATIVO = '0000000002'");
    // The list is not reloaded in between, so this edit starts from "Cadeira giratoria" while the
    // database already holds "Cadeira fixa". The save compares the old values and is refused.
    click("sbtAlterar");
    type("dbeNmBem", "Cadeira nova", "dbeNmAbreBem");
    click("sbtGravar");
    EXPECT_TRUE(ui.lastMessage().contains("alterado por outro usuário")) << ui.lastMessage().toStdString();
    EXPECT_EQ(cdsBem()->State(), qvl::DataSetState::Edit);
    EXPECT_EQ(text("NMBEMATIVO"), "Cadeira nova");
    EXPECT_EQ(stored("SELECT NMBEMATIVO FROM BEMATIVO WHERE CDBEMATIVO = '0000000002'").toString(), "Cadeira fixa");
    click("sbtCancelar");
    exec("UPDATE BEMATIVO SET NMBEMATIVO = '" + stale + "', NMABREVBEMATIVO = NULL WHERE CDBEMATIVO = '0000000002'");
}

TEST_F(AssetEditing, TwoClientsEditTheSameAssetAndTheSecondSaveIsRefused)
{
    // This screen begins a change of asset 2.
    goToAsset("0000000002");
    showPage("tshFormulario");
    click("sbtAlterar");
    type("dbeNmBem", "Cadeira de espaldar alto", "dbeNmAbreBem");

    // Another workstation, with its own session, loads the list and saves the same asset first.
    QString token;
    // A second login gives a second token, so the server deals with two sessions, although both
    // belong to the same operator.
    ASSERT_NO_FATAL_FAILURE(suite.login(Operator, secret, &token));
    // The other workstation is played without a screen: a connection of its own to the same
    // server, calling the list and save methods directly.
    qvl::TNetConnection other;
    other.ServerName = QStringLiteral("QPX00200.rdmBem");
    other.Host = qvl::Quorvel::WebURL();
    other.Port = qvl::Quorvel::WebPort();
    other.Token = token;
    // A copy that can be written to, because the filter values are passed by reference. It has to
    // live until the call has returned.
    QStringList filter = qpx::test::kAllAssets;
    const QVariant list =
        other.call(QStringLiteral("GetBem"), QStringLiteral("01"), qvl::rpc::Ref(filter[0]), qvl::rpc::Ref(filter[1]),
                   qvl::rpc::Ref(filter[2]), qvl::rpc::Ref(filter[3]), qvl::rpc::Ref(filter[4]),
                   qvl::rpc::Ref(filter[5]), qvl::rpc::Ref(filter[6]), qvl::rpc::Ref(filter[7]),
                   qvl::rpc::Ref(filter[8]), qvl::rpc::Ref(filter[9]), qvl::rpc::Ref(filter[10]));
    // Works as the other workstation's list. It takes the rows as the server sent them, so its
    // later change carries the old values that go with them.
    qvl::TClientDataSet theirs;
    theirs.SetData(list.value<qvl::DataPacket>());
    // Fatal, because without a match the edit below would change whatever row happens to be
    // current.
    ASSERT_TRUE(theirs.Locate("CDBEMATIVO", "0000000002"));
    theirs.Edit();
    theirs.FieldByName("NMBEMATIVO")->SetAsString("Cadeira fixa");
    // Post closes the change within the dataset; nothing has reached the server yet. The Delta
    // sent by the next call carries it there, and a null answer means the save was accepted.
    theirs.Post();
    ASSERT_TRUE(other.call(QStringLiteral("SetBem"), theirs.Delta(), QString()).isNull());

    // This screen's save comes second: refused, and nothing it holds is lost.
    ScriptedInteraction ui;
    // This record was opened before the other save, so its old values are now out of date. The
    // other workstation's name must survive in the database, and the one typed here must survive
    // on the screen.
    click("sbtGravar");
    EXPECT_TRUE(ui.lastMessage().contains("alterado por outro usuário")) << ui.lastMessage().toStdString();
    EXPECT_EQ(cdsBem()->State(), qvl::DataSetState::Edit);
    EXPECT_EQ(text("NMBEMATIVO"), "Cadeira de espaldar alto");
    EXPECT_EQ(stored("SELECT NMBEMATIVO FROM BEMATIVO WHERE CDBEMATIVO = '0000000002'").toString(), "Cadeira fixa");
    click("sbtCancelar");
    EXPECT_EQ(text("NMBEMATIVO"), "Cadeira fixa") << "a cancel shows what the other workstation stored";
    // Gives the asset a name again in place of the one stored by the other connection.
    exec("UPDATE BEMATIVO SET NMBEMATIVO = 'Cadeira da mesa' WHERE CDBEMATIVO = '0000000002'");
}

TEST_F(AssetEditing, APrincipalAssetCannotBeDeletedOnAnyPage)
{
    // Tried from both pages, since the block must not depend on which one is in view.
    for (const char *page : {"tshFormulario", "tshDadosComplementares"}) {
        SCOPED_TRACE(page);
        goToAsset("0000000001");
        showPage(page);
        ScriptedInteraction ui;
        // Answered in advance: the confirmation comes first, and without a yes the deletion would
        // stop there and never reach the refusal being tested.
        ui.answerMessage(qvl::mrYes); // the framework's confirmation
        click("sbtExcluir");
        EXPECT_EQ(ui.lastMessage(), "Bem não pode ser excluido pois o mesmo está agregado a outro bem.");
        EXPECT_EQ(currentAsset(), "0000000001");
    }
    // The list alone would not be enough: a row could vanish from the database and still be on the
    // screen, or the other way round. Both are checked.
    EXPECT_EQ(stored("SELECT COUNT(*) FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'").toInt(), 1);
    EXPECT_TRUE(assetCodes().contains("0000000001"));
}

// ---------------------------------------------------------------- dependants

TEST_F(AssetEditing, ChangingACodeClearsWhatDependsOnIt)
{
    // One long edit of a single asset. Each step relies on the codes the asset already has, and
    // the cancel at the end drops it all, so nothing needs restoring in the database.
    goToAsset("0000000001");
    showPage("tshDadosComplementares");
    click("sbtAlterar");
    ASSERT_EQ(cdsBem()->State(), qvl::DataSetState::Edit);
    ScriptedInteraction ui;
    // Branch → cost centre (the sector stays, to be refused against the new centre).
    type("dbeCdFilial", "2", "dbeCdCentCust");
    EXPECT_EQ(text("CDFILIAL"), "0002");
    EXPECT_EQ(find<QLineEdit>("dbeNmFilial")->text(), "Filial Sul");
    // A cost centre belongs to a branch, so centre 0001 of the old branch is emptied. The sector
    // is left as it was and is checked against the new centre by the save.
    EXPECT_TRUE(text("CDCENTCUST").isEmpty());
    EXPECT_EQ(text("CDSETOR"), "0001");
    // The focus goes on to the responsible and passes over the sector, which keeps its old code
    // for now.
    type("dbeCdCentCust", "2", "dbeCdOperador");
    EXPECT_EQ(find<QLineEdit>("dbeNmCentCust")->text(), QString::fromUtf8("Produção"));
    // Manufacturer → model.
    type("dbeCdFabric", "2", "dbeCdOperador");
    // Changing the manufacturer empties the model in the same way, since a model is registered
    // under its manufacturer.
    EXPECT_TRUE(text("CDMODELO").isEmpty());
    EXPECT_EQ(find<QLineEdit>("dbeNmFabric")->text(), "Dell");
    // A responsible typed short is found at its twelve characters.
    type("dbeCdOperador", "1", "dbeCdFabric");
    EXPECT_EQ(text("CDOPERADOR"), "000000000001");
    EXPECT_EQ(find<QLineEdit>("dbeNmOperador")->text(), "Ana Paula Ribeiro");
    // Group → classification and the used state.
    find<qvl::TMaskEdit>("medCdClassificaBem")->setText("0101");
    showPage("tshFormulario");
    // Ticked beforehand so that the group change has something to undo; an unticked box would pass
    // the check below without proving anything.
    find<qvl::TCheckBox>("bdeIdNovoUsaBem")->SetChecked(true);
    type("dbeCdGrupoBem", "2", "dbeCdTipoDeprec");
    EXPECT_TRUE(find<qvl::TMaskEdit>("medCdClassificaBem")->Text().isEmpty());
    // Choosing the group unticks the box and with it disables the months of use, which can be
    // typed for a used asset.
    EXPECT_FALSE(find<qvl::TCheckBox>("bdeIdNovoUsaBem")->Checked());
    EXPECT_FALSE(widget("dbeQtMesUsoBem")->isEnabled());
    EXPECT_EQ(find<QLineEdit>("dbeDeprecia")->text(), QString::fromUtf8("Não"));
    EXPECT_DOUBLE_EQ(cdsBem()->FieldByName("QTMESDEPBEM")->AsFloat(), 0) << "a group that does not depreciate";
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messageTexts().join(" | ").toStdString();
    // Supplier → invoice and product.
    set("CDSERIEENTRBEM", "1");
    set("NRNOTAFISCBEM", "100");
    set("CDARVPROD", "101");
    // The choice is queued before the click, because the pick list opens and is answered within
    // the click itself.
    ui.chooseRow("NRINSJURFORN", "11222333000181");
    click("btpFornecedor");
    EXPECT_EQ(text("CDFORNECED"), "J1");
    EXPECT_EQ(find<QLineEdit>("dbeNmFantForn")->text(), "Acme");
    // CDPRODUTO is among them although the test did not set it: product code and product key have
    // to go together when the supplier changes.
    for (const char *cleared : {"CDSERIEENTRBEM", "NRNOTAFISCBEM", "CDARVPROD", "CDPRODUTO"})
        EXPECT_TRUE(text(cleared).isEmpty()) << cleared;
    click("sbtCancelar");
}

TEST_F(AssetEditing, AnInvoiceChosenFillsDatesAndItsBranchIsKeptOtherwise)
{
    goToAsset("0000000001");
    showPage("tshFormulario");
    click("sbtAlterar");
    ScriptedInteraction ui;
    // The series comes before the invoice, as on the form. Each choice is queued right before the
    // button that opens its list.
    ui.chooseRow("CDSERIEENTR", "1");
    click("btnSerieNF");
    EXPECT_EQ(text("CDSERIEENTRBEM"), "1");
    ui.chooseRow("NRNOTAFISC", "100");
    click("btnNfEntrada");
    ASSERT_EQ(ui.lookups().size(), 2);
    // Index 1 is the second list opened, the one with the invoices.
    EXPECT_EQ(ui.lookups()[1].rowCount, 1) << "the supplier's invoice to another company is not offered";
    EXPECT_EQ(text("NRNOTAFISCBEM"), "100");
    EXPECT_EQ(text("NRLANCTONF"), "0000000010");
    // The invoice brings its date along, 3 February 2024, as the acquisition date and as the start
    // of the fiscal depreciation.
    EXPECT_EQ(cdsBem()->FieldByName("DTAQUIBEMATIVO")->AsDateTime().date(), QDate(2024, 2, 3));
    EXPECT_EQ(cdsBem()->FieldByName("DTINIDEPRECFIS")->AsDateTime().date(), QDate(2024, 2, 3));
    // Leaving the product code leads to a question about the asset's name. With "no" the product's
    // name is filled in next to the code and the asset keeps its own.
    ui.answerMessage(qvl::mrNo); // keep the asset's name
    type("dbeCdArvProd", "101", "dbeQtOrigBem");
    EXPECT_EQ(text("NMPRODUTO"), QString::fromUtf8("Mesa de escritório"));
    EXPECT_EQ(text("NMBEMATIVO"), QString::fromUtf8("Mesa de reunião"));
    click("sbtGravar");
    ASSERT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.messageTexts().join(" | ").toStdString();
    // The three columns are joined into one text. In SQL a NULL in any of them makes the whole
    // result NULL, so a single comparison also catches a missing one. The branch is the invoice's,
    // 0002.
    EXPECT_EQ(
        stored(
            "SELECT CDFILIALNF || '/' || NRLANCTONF || '/' || CDPRODUTO FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'")
            .toString(),
        "0002/0000000010/0000000002");

    // A save without an invoice lookup keeps the stored branch.
    exec("UPDATE BEMATIVO SET CDFILIALNF = '0001' WHERE CDBEMATIVO = '0000000001'");
    // Reloads the list after the direct update. Otherwise the screen would save from the old
    // branch and be refused as altered by another user.
    click("sbtVerificar");
    click("sbtAlterar");
    // A change that has nothing to do with the invoice, so the save has something to store while
    // the branch of the invoice should stay as it is.
    type("dbeNmAbreBem", "Mesa grande", "dbeNmBem");
    click("sbtGravar");
    EXPECT_EQ(stored("SELECT CDFILIALNF FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'").toString(), "0001");
}

// ---------------------------------------------------------------- pick lists

TEST_F(AssetEditing, PickListsOfferTheirRegisterAndStartTheChange)
{
    goToAsset("0000000001");
    showPage("tshFormulario");
    ScriptedInteraction ui;
    ui.chooseRow("CDTIPODEPREC", "000002");
    click("btnTipoDepreciacao");
    // There was no click on sbtAlterar: the pick itself takes the dataset from Browse to Edit.
    ASSERT_EQ(cdsBem()->State(), qvl::DataSetState::Edit) << "choosing a row begins the change";
    EXPECT_EQ(text("CDTIPODEPREC"), "000002");
    EXPECT_EQ(text("NMTIPODEPREC"), "Dois turnos");
    EXPECT_DOUBLE_EQ(cdsBem()->FieldByName("QTMESDEPBEM")->AsFloat(), 80) << "the rates follow the chosen type";
    ui.chooseRow("CDGRUPOBEM", "000001");
    click("btnGrupoBem");
    showPage("tshDadosComplementares");
    // The row is picked by its position in the classification tree, 0101, while the field stores
    // the key of that row, 000002.
    ui.chooseRow("CDARVCLASSIFBEM", "0101");
    click("btnClassificacao");
    EXPECT_EQ(text("CDCLASSIFICABEM"), "000002");
    EXPECT_EQ(find<QLineEdit>("dbeNmClassificaBem")->text(), "Mesas");
    ui.chooseRow("CDCENTCUST", "0001");
    click("btnCentroCusto");
    ui.chooseRow("CDSETOR", "0001");
    click("btnSetor");
    EXPECT_EQ(text("OPERRESPSETOR"), "000000000001 - Ana Paula Ribeiro");
    ui.chooseRow("CDBEMPRIN", "0000000002");
    click("btnAgregado");
    EXPECT_EQ(text("CDBEMPRINCIPAL"), "0000000002");
    // In the order in which the lists were opened above, since they are compared by position. A
    // new pick in between needs its entry at the same place here.
    const struct {
        const char *title;
        int rows;
    } shown[] = {
        {"Tipo de Depreciação", 2}, {"Grupo de Bem", 2}, {"Classificação", 1},
        {"Centro de Custo", 1},     {"Setor", 1},        {"Agregado a", 1},
    };
    // Fatal, because the loop indexes the table by the number of lists opened and would run past
    // its end if there were more.
    ASSERT_EQ(ui.lookups().size(), int(std::size(shown)));
    for (int i = 0; i < ui.lookups().size(); ++i) {
        // Compares the beginning of the title and leaves open what follows it.
        EXPECT_TRUE(ui.lookups()[i].title.startsWith(QString::fromUtf8(shown[i].title)))
            << ui.lookups()[i].title.toStdString();
        EXPECT_EQ(ui.lookups()[i].rowCount, shown[i].rows)
            << shown[i].title
            << ": only the deepest classification, the "
               "branch's centres, the centre's sectors, not the asset itself";
    }
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messageTexts().join(" | ").toStdString();
    // A model list needs its manufacturer.
    click("sbtCancelar");
    // A new edit with the manufacturer emptied: the button then answers with a message, because
    // the models to offer depend on the manufacturer.
    click("sbtAlterar");
    set("CDFABRIC", {});
    click("btpPesqModelo");
    EXPECT_EQ(ui.lastMessage(), "Fabricante deve ser informado.");
    click("sbtCancelar");
}

// Every coded field's pick list, wired from its definition: a chosen row begins the change and
// writes the field's code and its name.
TEST_F(AssetEditing, EveryCodedFieldsPickWritesItsCodeAndName)
{
    goToAsset("0000000001");
    // For each button: the page it is on, the column and value that pick the row, the field and
    // the value stored in it, and the edit that shows the name. Column and field differ for the
    // classification alone, where 0101 is chosen and 000002 stored.
    const struct {
        const char *button, *page, *column, *chosen, *field, *stored, *nameEdit, *name;
    } picks[] = {
        {"btnUnidade", "tshFormulario", "SGUNIDADE", "KG", "SGUNIDADE", "KG", "dbeDsUnidade", "Quilograma"},
        {"btnGrupoBem", "tshFormulario", "CDGRUPOBEM", "000002", "CDGRUPOBEM", "000002", "dbeNmGrupoBem", "Terrenos"},
        {"btnTipoDepreciacao", "tshFormulario", "CDTIPODEPREC", "000002", "CDTIPODEPREC", "000002", "dbeNmTipoDeprec",
         "Dois turnos"},
        {"BtnRegime", "tshFormulario", "CDREGIMEBEM", "000002", "CDREGIMEBEM", "000002", "dbeNmRegimeBem", "Comodato"},
        {"btnFilial", "tshDadosComplementares", "CDFILIAL", "0002", "CDFILIAL", "0002", "dbeNmFilial", "Filial Sul"},
        {"btnCentroCusto", "tshDadosComplementares", "CDCENTCUST", "0001", "CDCENTCUST", "0001", "dbeNmCentCust",
         "Administração"},
        {"btnSetor", "tshDadosComplementares", "CDSETOR", "0001", "CDSETOR", "0001", "dbeNmSetor", "Compras"},
        {"btnResponsavel", "tshDadosComplementares", "CDOPERADOR", "000000000001", "CDOPERADOR", "000000000001",
         "dbeNmOperador", "Ana Paula Ribeiro"},
        {"btnClassificacao", "tshDadosComplementares", "CDARVCLASSIFBEM", "0101", "CDCLASSIFICABEM", "000002",
         "dbeNmClassificaBem", "Mesas"},
        {"btnConservacao", "tshDadosComplementares", "CDESTCONSERVA", "000001", "CDESTCONSERVA", "000001",
         "dbeNmEstConserva", "Novo"},
        {"btpPesqFabricante", "tshDadosComplementares", "CDFABRIC", "0000000002", "CDFABRIC", "0000000002",
         "dbeNmFabric", "Dell"},
        {"btpPesqModelo", "tshDadosComplementares", "CDMODELO", "0000000001", "CDMODELO", "0000000001", "dbeNmModelo",
         "Mesa M1"},
    };
    // The cancel at the end of each round matters beyond tidiness: the manufacturer pick selects
    // Dell, and the model pick after it needs the manufacturer the asset had before.
    for (const auto &c : picks) {
        SCOPED_TRACE(c.button);
        showPage(c.page);
        ScriptedInteraction ui;
        ui.chooseRow(c.column, c.chosen);
        click(c.button);
        EXPECT_EQ(ui.lookups().size(), 1);
        // Each round starts from Browse after the cancel, so Edit shows that the pick has begun
        // the change.
        EXPECT_EQ(cdsBem()->State(), qvl::DataSetState::Edit);
        EXPECT_EQ(text(c.field), c.stored);
        EXPECT_EQ(find<QLineEdit>(c.nameEdit)->text(), QString::fromUtf8(c.name));
        EXPECT_TRUE(ui.messages().isEmpty()) << ui.messageTexts().join(" | ").toStdString();
        click("sbtCancelar");
    }
}

TEST_F(AssetEditing, TheUsadoBoxBeginsAChangeAndCarriesTheMonthsOfUse)
{
    goToAsset("0000000001");
    showPage("tshFormulario");
    ASSERT_EQ(cdsBem()->State(), qvl::DataSetState::Browse);
    // The click alone begins the edit and opens the months of use, again without sbtAlterar.
    click("bdeIdNovoUsaBem");
    EXPECT_EQ(cdsBem()->State(), qvl::DataSetState::Edit);
    EXPECT_TRUE(widget("dbeQtMesUsoBem")->isEnabled());
    ScriptedInteraction ui;
    type("dbeQtMesUsoBem", "30", "dbeNmBem");
    // 30 months are 2 times 12 plus 6.
    EXPECT_EQ(find<QLineEdit>("edtAnoUsoBem")->text(), "2 anos e 6 meses");
    click("sbtGravar");
    ASSERT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.messageTexts().join(" | ").toStdString();
    const QString row = " FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'";
    EXPECT_EQ(stored("SELECT IDNOVOUSABEM" + row).toString(), "U");
    EXPECT_DOUBLE_EQ(stored("SELECT QTMESUSOBEM" + row).toDouble(), 30);
    EXPECT_DOUBLE_EQ(stored("SELECT QTMESDEPBEM" + row).toDouble(), 90) << "used: 120 less 30 months, from the server";
    // Unticked, the months typed are kept but the asset is new again.
    click("bdeIdNovoUsaBem");
    EXPECT_FALSE(widget("dbeQtMesUsoBem")->isEnabled());
    click("sbtGravar");
    EXPECT_EQ(stored("SELECT IDNOVOUSABEM" + row).toString(), "N");
    EXPECT_DOUBLE_EQ(stored("SELECT QTMESDEPBEM" + row).toDouble(), 120);
    // Unticking kept the months, so they have to be set back to 0 by hand.
    exec("UPDATE BEMATIVO SET QTMESUSOBEM = 0 WHERE CDBEMATIVO = '0000000001'");
}

// While the asset is edited the box holds the user's choice: a page change shows the stored
// flag only while browsing.
TEST_F(AssetEditing, TheUsadoTickSurvivesAPageChangeAndReachesTheServer)
{
    goToAsset("0000000001");
    showPage("tshFormulario");
    auto *box = find<qvl::TCheckBox>("bdeIdNovoUsaBem");
    // The click below toggles the box, so the test needs to start from an unticked one.
    ASSERT_FALSE(box->Checked());
    click("bdeIdNovoUsaBem");
    ScriptedInteraction ui;
    type("dbeQtMesUsoBem", "24", "dbeNmBem");
    // Away and back again: returning to the page must not refill the box from the stored flag,
    // which is still "N" at this point, since that would undo the user's tick.
    for (const char *page : {"tshDadosComplementares", "tshFormulario"})
        showPage(page);
    EXPECT_TRUE(box->Checked());
    EXPECT_TRUE(widget("dbeQtMesUsoBem")->isEnabled());
    EXPECT_EQ(find<qvl::TCustomEdit>("dbeQtMesUsoBem")->color(), "clInfoBk");
    // Saves with the box out of view, so the flag must reach the server from the box's state and
    // not from a page refresh.
    showPage("tshDadosComplementares");
    click("sbtGravar");
    ASSERT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.messageTexts().join(" | ").toStdString();
    const QString row = " FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'";
    EXPECT_EQ(stored("SELECT IDNOVOUSABEM" + row).toString(), "U");
    EXPECT_DOUBLE_EQ(stored("SELECT QTMESUSOBEM" + row).toDouble(), 24);
    EXPECT_DOUBLE_EQ(stored("SELECT QTMESDEPBEM" + row).toDouble(), 96) << "used: 120 less 24 months";
    // Browsing again, the page shows what is stored.
    showPage("tshDadosComplementares");
    showPage("tshFormulario");
    EXPECT_TRUE(box->Checked());
    // Resets the row behind the screen and reloads the list. The page turns that follow then have
    // a changed flag to show: while browsing, the box follows the stored value.
    exec("UPDATE BEMATIVO SET IDNOVOUSABEM = 'N', QTMESUSOBEM = 0 WHERE CDBEMATIVO = '0000000001'");
    click("sbtVerificar");
    showPage("tshDadosComplementares");
    showPage("tshFormulario");
    EXPECT_FALSE(box->Checked());
    EXPECT_FALSE(widget("dbeQtMesUsoBem")->isEnabled());
}

TEST_F(AssetEditing, AnAssetThatIsNoPrincipalIsDeletedOnTheServer)
{
    // An asset to delete that no other test uses, with just its keys, patrimony code and name. The
    // list knows nothing of it until the reload that follows.
    exec(
        "INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO) VALUES ('01', '0000000009', 'PAT-009', 'Sobra')");
    click("sbtVerificar");
    goToAsset("0000000009");
    ScriptedInteraction ui;
    ui.answerMessage(qvl::mrYes);
    click("sbtExcluir");
    EXPECT_TRUE(ui.count(qvl::MsgType::Error) == 0) << ui.messageTexts().join(" | ").toStdString();
    // The counterpart of the refused deletion: the asset must be gone from the database and from
    // the list.
    EXPECT_EQ(stored("SELECT COUNT(*) FROM BEMATIVO WHERE CDBEMATIVO = '0000000009'").toInt(), 0);
    EXPECT_FALSE(assetCodes().contains("0000000009"));
}

// The save of an altered asset costs one SetBem and no reload of the list: the row comes back
// with the save's answer, with what the server added (its stamp and the operator's name). A
// change of the patrimony code moves the asset in the list's order, so the list is reloaded.
TEST_F(AssetEditing, AnAlteredAssetTakesItsRowFromTheSaveInsteadOfAReloadOfTheList)
{
    QStringList sent;
    int requests = 0;
    // The observer is set for the connection class as a whole and refers to variables of this
    // test. It has to be taken off again before they go out of scope.
    qvl::TNetConnection::SetRequestObserver([&](const QByteArray &body) {
        ++requests;
        for (const QJsonValue &call : callsOf(body)) {
            const QString name = call.toObject().value("method").toString();
            // Keeps the part after the last dot, the method's own name. Without a dot lastIndexOf
            // gives -1 and the whole name stays.
            sent << name.mid(name.lastIndexOf('.') + 1);
        }
    });
    // Alters one edit of the current asset, saves it and returns the names of the calls made by
    // the save.
    const auto saved = [&](const char *edit, const QString &keys) {
        click("sbtAlterar");
        EXPECT_EQ(cdsBem()->State(), qvl::DataSetState::Edit);
        type(edit, keys, "dbeNmAbreBem");
        ScriptedInteraction ui;
        // Cleared right before the save, so the lookups made by opening the edit and leaving the
        // field do not count towards it.
        sent.clear();
        requests = 0;
        click("sbtGravar");
        EXPECT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.messageTexts().join(" | ").toStdString();
        EXPECT_EQ(cdsBem()->State(), qvl::DataSetState::Browse);
        EXPECT_EQ(currentAsset(), "0000000002");
        return sent;
    };
    goToAsset("0000000002");
    showPage("tshFormulario");
    const QString name = text("NMBEMATIVO"), patrimony = text("CDPATRIBEMATIVO");
    // Empties the stamp and reloads, so that a stamp found in the row later must have come from
    // the save.
    exec("UPDATE BEMATIVO SET DTULTATU = NULL WHERE CDBEMATIVO = '0000000002'");
    click("sbtVerificar");
    // Two seconds of slack, so that a stamp cut down to whole seconds still compares as not
    // earlier.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);

    const QStringList inPlace = saved("dbeNmBem", "Cadeira de escritorio");
    EXPECT_EQ(inPlace.count("SetBem"), 1) << inPlace.join(' ').toStdString();
    EXPECT_LE(requests, 3) << "an asset with a principal asset: " << inPlace.join(' ').toStdString();
    // No reload is allowed here, so the checks that follow show the row being filled from the
    // answer to the save.
    EXPECT_EQ(inPlace.count("GetBem"), 0) << "the list was loaded again: " << inPlace.join(' ').toStdString();
    EXPECT_EQ(text("NMBEMATIVO"), "Cadeira de escritorio");
    EXPECT_GE(cdsBem()->FieldByName("DTULTATU")->AsDateTime(), before) << "the server's stamp is in the row";
    EXPECT_FALSE(find<QLineEdit>("edtDtUltManut")->text().isEmpty()) << "and shown";
    EXPECT_FALSE(text("NMMANUTENCAO").isEmpty());
    EXPECT_EQ(find<QLineEdit>("edtNmUltManut")->text(), text("NMMANUTENCAO"));
    // The values taken from the answer must not count as changes of the user, or they would still
    // be pending after a finished save.
    EXPECT_EQ(cdsBem()->ChangeCount(), 0);

    // PAT-000 sorts before the other codes, so the asset moves to the top. One GetBem is expected
    // now, because a row refreshed in place would keep its old position.
    const QStringList reordered = saved("dbeCdPatriBem", "PAT-000");
    EXPECT_EQ(reordered.count("GetBem"), 1) << reordered.join(' ').toStdString();
    EXPECT_EQ(assetCodes().first(), "0000000002") << "first in the patrimony code's order";
    qvl::TNetConnection::SetRequestObserver({});
    exec("UPDATE BEMATIVO SET NMBEMATIVO = '" + name + "', NMABREVBEMATIVO = NULL, CDPATRIBEMATIVO = '" + patrimony +
         "' WHERE CDBEMATIVO = '0000000002'");
}

// A save of an altered asset costs at most three requests: the group's and the regime's rows,
// read again because the save copies their flags, go with the rates in one request ahead of the
// save, which answers the saved row. What they copy is what the registers hold now.
TEST_F(AssetEditing, ASaveOfAnAlteredAssetCostsAtMostThreeRequests)
{
    goToAsset("0000000001");
    showPage("tshFormulario");
    const QString name = text("NMBEMATIVO");
    click("sbtAlterar");
    ASSERT_EQ(cdsBem()->State(), qvl::DataSetState::Edit);
    type("dbeNmBem", "Mesa de diretoria", "dbeNmAbreBem");
    // Another workstation takes the group out of the fiscal book meanwhile.
    exec("UPDATE GRUPOBEM SET IDDEPRECIAFISC = 'N' WHERE CDGRUPOBEM = '000001'");
    QStringList sent;
    int requests = 0;
    qvl::TNetConnection::SetRequestObserver([&](const QByteArray &body) {
        ++requests; // the GET that opens a connection too
        // One entry for each request, with the calls of a batch joined by a plus sign, so a
        // failure message shows which calls travelled together.
        QStringList names;
        for (const QJsonValue &call : callsOf(body))
            names << call.toObject().value("method").toString().section('.', -1);
        sent << names.join('+');
    });
    ScriptedInteraction ui;
    click("sbtGravar");
    // Taken off straight after the save, so the reload at the end of the test is not counted.
    qvl::TNetConnection::SetRequestObserver({});
    EXPECT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.messageTexts().join(" | ").toStdString();
    EXPECT_EQ(cdsBem()->State(), qvl::DataSetState::Browse);
    EXPECT_LE(requests, 3) << sent.join(' ').toStdString();
    const QString row = " FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'";
    EXPECT_EQ(stored("SELECT NMBEMATIVO" + row).toString(), "Mesa de diretoria");
    EXPECT_EQ(stored("SELECT IDDEPRECIAFISC" + row).toString(), "N") << "the group's flag as the register holds it";
    // Both the register and the asset get the flag back, followed by a reload, so that the list
    // does not go on showing the test's values.
    exec("UPDATE GRUPOBEM SET IDDEPRECIAFISC = 'S' WHERE CDGRUPOBEM = '000001'");
    exec("UPDATE BEMATIVO SET NMBEMATIVO = '" + name + "', IDDEPRECIAFISC = 'S' WHERE CDBEMATIVO = '0000000001'");
    click("sbtVerificar");
}

// The save's question about the depreciated value may wait long for its answer: the rates are
// read after it, as the registers hold them then.
TEST_F(AssetEditing, TheRatesOfASaveAreReadAfterItsQuestionIsAnswered)
{
    // Changes the database at the moment the question is on the screen, which a script prepared in
    // advance could not do.
    struct ChangingWhileAsked : ScriptedInteraction {
        std::function<void()> meanwhile;
        int message(QWidget *parent, const QString &text, qvl::MsgType type, int buttons) override
        {
            // exchange empties the function before running it, so it runs for the first message
            // and not again for a later one. The message is then handed on to be recorded and
            // answered as usual.
            if (meanwhile)
                std::exchange(meanwhile, {})();
            return ScriptedInteraction::message(parent, text, type, buttons);
        }
    };
    goToAsset("0000000001");
    showPage("tshFormulario");
    click("sbtAlterar");
    set("VRJADEPBEMATIVO", 100.0);
    ChangingWhileAsked ui;
    // Halves the group's life from 120 to 60 months while the save waits for its answer.
    ui.meanwhile = [this] { exec("UPDATE GRUPOBEM SET QTMESDEPREGRBEM = 60 WHERE CDGRUPOBEM = '000001'"); };
    ui.answerMessage(qvl::mrYes);
    click("sbtGravar");
    EXPECT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.messageTexts().join(" | ").toStdString();
    // If nothing had been asked, the change would never have run and the months below would say
    // nothing about the order of reading.
    ASSERT_EQ(ui.messages().size(), 1) << "the question was asked";
    const QString row = " FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'";
    // A save that had read the rates before asking would have stored 120.
    EXPECT_DOUBLE_EQ(stored("SELECT QTMESDEPBEM" + row).toDouble(), 60) << "the group's life after the answer";
    exec("UPDATE GRUPOBEM SET QTMESDEPREGRBEM = 120 WHERE CDGRUPOBEM = '000001'");
    exec("UPDATE BEMATIVO SET VRJADEPBEMATIVO = 0, QTMESJADEPBEM = 0, QTMESDEPBEM = 120, QTMESFALTADBEM = 120,"
         " VRFALTADEPBEM = 1000 WHERE CDBEMATIVO = '0000000001'");
}

// A code checked on its leave is not looked up again by the save: the server checks it inside
// SetBem, and its refusal shows as the screen's own check would, on the field's page with the
// focus on its edit and the record still being edited.
TEST_F(AssetEditing, ACodeCheckedOnItsLeaveIsRefusedByTheServerOnItsPageWithItsFocus)
{
    ScriptedInteraction ui;
    goToAsset("0000000002");
    showPage("tshFormulario");
    click("sbtAlterar");
    ASSERT_EQ(cdsBem()->State(), qvl::DataSetState::Edit);
    // The leave looks the supplier up and finds it active, so the screen has no reason to object
    // at this point.
    type("dbeFornecedor", "12345678909", "dbeNmBem");
    ASSERT_TRUE(ui.messages().isEmpty()) << ui.messageTexts().join(" | ").toStdString();
    ASSERT_EQ(text("NRINSJURFORN"), "12345678909");
    EXPECT_EQ(find<QLineEdit>("dbeNmFantForn")->text(), "Fulano");
    // Another workstation inactivates the supplier meanwhile.
    exec("UPDATE FORNECEDOR SET IDSITUCADA = 'I' WHERE CDFORNECED = 'F1'");
    // The supplier's edit is on the other page, so the refusal must turn the page as well as set
    // the focus.
    showPage("tshDadosComplementares");
    QStringList sent;
    qvl::TNetConnection::SetRequestObserver([&sent](const QByteArray &body) {
        for (const QJsonValue &value : callsOf(body)) {
            const QJsonObject call = value.toObject();
            // The parameters are kept with the method, because the search below looks for the name
            // of a query, which may stand in either of them.
            sent << call.value("method").toString() + QJsonDocument(call.value("params").toArray()).toJson();
        }
    });
    click("sbtGravar");
    qvl::TNetConnection::SetRequestObserver({});
    EXPECT_EQ(ui.lastMessage(), "Fornecedor inativo.");
    EXPECT_EQ(pageInView(), "tshFormulario");
    EXPECT_EQ(focused(), "dbeFornecedor");
    EXPECT_EQ(cdsBem()->State(), qvl::DataSetState::Edit);
    EXPECT_EQ(text("NRINSJURFORN"), "12345678909") << "nothing typed is lost";
    // The refusal has to come from the server within SetBem. A lookup before it would show the
    // same message, but at the cost of another request.
    EXPECT_TRUE(sent.filter("qryVd_Fornecedor").isEmpty()) << "looked up again: " << sent.join(' ').toStdString();
    EXPECT_EQ(sent.filter("SetBem").size(), 1);
    EXPECT_TRUE(stored("SELECT CDFORNECED FROM BEMATIVO WHERE CDBEMATIVO = '0000000002'").toString() != "F1");
    exec("UPDATE FORNECEDOR SET IDSITUCADA = 'A' WHERE CDFORNECED = 'F1'");
    click("sbtCancelar");
}

TEST_F(AssetEditing, AnAssetAlteredFromTheGridKeepsItsOwnClassification)
{
    // Gives asset 0000000001 a classification that asset 0000000002 does not have, so that one
    // left over in the edit can be recognised.
    exec("UPDATE BEMATIVO SET CDCLASSIFICABEM = '000002' WHERE CDBEMATIVO = '0000000001'");
    click("sbtVerificar");
    showPage("tshDadosComplementares");
    goToAsset("0000000001");
    EXPECT_EQ(find<qvl::TMaskEdit>("medCdClassificaBem")->Text(), "0101");
    showPage("tshPadrao");
    goToAsset("0000000002"); // the grid does not refresh the unbound classification edit
    // Beginning the edit has to load the classification of the current asset; otherwise the 0101
    // of the asset viewed before would be saved with this one.
    click("sbtAlterar");
    ASSERT_EQ(cdsBem()->State(), qvl::DataSetState::Edit);
    EXPECT_TRUE(find<qvl::TMaskEdit>("medCdClassificaBem")->Text().isEmpty());
    ScriptedInteraction ui;
    click("sbtGravar");
    ASSERT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.messageTexts().join(" | ").toStdString();
    EXPECT_TRUE(stored("SELECT CDCLASSIFICABEM FROM BEMATIVO WHERE CDBEMATIVO = '0000000002'").isNull());
    exec("UPDATE BEMATIVO SET CDCLASSIFICABEM = NULL WHERE CDBEMATIVO = '0000000001'");
}

// ---------------------------------------------------------------- depreciation

TEST_F(AssetEditing, TheDepreciaDisplayIsNeverWrittenBackIntoTheGroupFlag)
{
    // The display combines the flags of group and regime, whereas the field behind it belongs to
    // the group alone. The test makes the two differ by choosing a regime that does not
    // depreciate.
    goToAsset("0000000001");
    showPage("tshFormulario");
    click("sbtAlterar");
    ScriptedInteraction ui;
    type("dbeCdRegimeBem", "2", "dbeVrAquiBem"); // accounting regime flag "N"
    EXPECT_EQ(find<QLineEdit>("dbeDeprecia")->text(), QString::fromUtf8("Não"));
    EXPECT_FALSE(widget("dbeVrIniDep")->isEnabled()) << "the accounting value edits follow the display";
    EXPECT_DOUBLE_EQ(cdsBem()->FieldByName("QTMESDEPBEM")->AsFloat(), 0);
    click("sbtGravar");
    ASSERT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.messageTexts().join(" | ").toStdString();
    // The group's flag is still "S" next to regime 000002, although the display said "Não" at the
    // time of the save.
    EXPECT_EQ(stored("SELECT IDDEPRECIAGRBEM || CDREGIMEBEM FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'").toString(),
              "S000002");
    // The old regime is put back through the screen and not by an update, so the save works out
    // the depreciation values again.
    click("sbtAlterar");
    type("dbeCdRegimeBem", "1", "dbeVrAquiBem");
    click("sbtGravar");
}

// The values that leaving an acquisition or initial value copied into the other value edits
// follow their source while nobody has typed over them.
TEST_F(AssetEditing, CopiedValuesFollowTheirSourceUntilTypedOver)
{
    showPage("tshFormulario");
    click("sbtIncluir");
    ASSERT_EQ(cdsBem()->State(), qvl::DataSetState::Insert);
    ScriptedInteraction ui;
    type("dbeNmBem", "Torno mecanico", "dbeCdPatriBem");
    type("dbeCdPatriBem", "PAT-030", "dbeQtOrigBem");
    type("dbdDtAquiBem", "01032024", "dbeQtOrigBem");
    type("dbeQtOrigBem", "1", "dbeSgUnidade");
    type("dbeSgUnidade", "un", "dbeCdGrupoBem");
    type("dbeCdGrupoBem", "1", "dbeCdTipoDeprec");
    type("dbeCdTipoDeprec", "1", "dbeCdRegimeBem");
    type("dbeCdRegimeBem", "1", "dbeVrAquiBem");
    ASSERT_EQ(text("IDDEPRECIAFISC"), "S") << "the fiscal book keeps its own values";
    const auto value = [this](const char *field) { return cdsBem()->FieldByName(field)->AsFloat(); };
    // The steps build on each other in one record, so their order counts. The four numbers are the
    // acquisition and initial value of the accounting book, then those of the fiscal book. In the
    // third step the typed 1100 also reaches the fiscal initial value, which had not been typed.
    const struct {
        const char *edit, *typed, *next;
        double aqui, ini, aquiFisc, iniFisc;
    } steps[] = {
        {"dbeVrAquiBem", "1000", "dbeVrIniDep", 1000, 1000, 1000, 1000},
        {"dbeVrAquiBem", "1200", "dbeVrIniDep", 1200, 1200, 1200, 1200},         // the correction reaches every copy
        {"dbeVrIniDep", "1100", "dbeVrJaDep", 1200, 1100, 1200, 1100},           // typed: the fiscal initial follows it
        {"dbeVrAquiBem", "1500", "dbeVrIniDep", 1500, 1100, 1500, 1100},         // the typed initial value stays
        {"dbeVrAquiBemFisc", "1400", "dbeVrIniDepFisc", 1500, 1100, 1400, 1100}, // not copied from it: stays
        {"dbeVrAquiBem", "1600", "dbeVrIniDep", 1600, 1100, 1400, 1100},         // typed over: stays
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(std::string(s.edit) + " " + s.typed);
        type(s.edit, QString::fromLatin1(s.typed), s.next);
        EXPECT_DOUBLE_EQ(value("VRAQUIBEMATIVO"), s.aqui);
        EXPECT_DOUBLE_EQ(value("VRINIDEPBEM"), s.ini);
        EXPECT_DOUBLE_EQ(value("VRAQUIBEMFISC"), s.aquiFisc);
        EXPECT_DOUBLE_EQ(value("VRINIDEPRECFIS"), s.iniFisc);
        // The depreciated values are not typed in any step and must stay 0 whatever is copied
        // around them.
        EXPECT_DOUBLE_EQ(value("VRJADEPBEMATIVO"), 0);
        EXPECT_DOUBLE_EQ(value("VRJADEPBEMFISC"), 0);
    }
    // Put back to what the copies gave, the save asks nothing.
    type("dbeVrIniDep", "1600", "dbeVrJaDep");
    type("dbeVrAquiBemFisc", "1700", "dbeVrIniDepFisc");
    type("dbeVrAquiBem", "1700", "dbeVrIniDep");
    EXPECT_DOUBLE_EQ(value("VRINIDEPBEM"), 1600) << "typed, even when equal to the source";
    // With this all four values are 1700: both acquisition values were typed, and the fiscal
    // initial value follows the accounting one. 1700 less 1700 is 0, the same as the depreciated
    // value, so the save has nothing to ask.
    type("dbeVrIniDep", "1700", "dbeVrJaDep");
    showPage("tshDadosComplementares");
    type("dbeCdFilial", "1", "dbeCdCentCust");
    type("dbeCdCentCust", "1", "dbeCdSetor");
    type("dbeCdSetor", "1", "dbeCdOperador");
    click("sbtGravar");
    ASSERT_TRUE(ui.messages().isEmpty()) << ui.messageTexts().join(" | ").toStdString();
    const QString row = " FROM BEMATIVO WHERE CDPATRIBEMATIVO = 'PAT-030'";
    for (const char *column : {"VRAQUIBEMATIVO", "VRINIDEPBEM", "VRAQUIBEMFISC", "VRINIDEPRECFIS"})
        EXPECT_DOUBLE_EQ(stored(QString("SELECT %1").arg(column) + row).toDouble(), 1700) << column;
    exec("DELETE FROM BEMATIVO WHERE CDPATRIBEMATIVO = 'PAT-030'");

    // A copy made in an earlier edit is the stored value of the next one.
    goToAsset("0000000001");
    showPage("tshFormulario");
    click("sbtAlterar");
    // Read from the record and not written as a number, because the check is that it does not
    // move. In a new edit of a stored asset the fiscal value no longer follows the acquisition
    // value.
    const double fiscal = value("VRAQUIBEMFISC");
    type("dbeVrAquiBem", "1000", "dbeVrIniDep");
    EXPECT_DOUBLE_EQ(value("VRAQUIBEMFISC"), fiscal);
    click("sbtCancelar");
}

TEST_F(AssetEditing, ADepreciatedValueOtherThanAcquisitionLessInitialIsConfirmed)
{
    goToAsset("0000000001");
    showPage("tshFormulario");
    click("sbtAlterar");
    set("VRJADEPBEMATIVO", 100.0);
    ScriptedInteraction ui;
    // The first save is answered with "no", the second further down with "yes", on the same open
    // record.
    ui.answerMessage(qvl::mrNo);
    click("sbtGravar");
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_TRUE(ui.lastMessage().startsWith(QString::fromUtf8("O valor já depreciado é diferente")));
    EXPECT_EQ(cdsBem()->State(), qvl::DataSetState::Edit) << "No abandons the save silently";
    EXPECT_EQ(pageInView(), "tshFormulario");
    EXPECT_EQ(focused(), "dbeVrJaDep") << "back on the value the question was about";
    ui.answerMessage(qvl::mrYes);
    click("sbtGravar");
    // Counts errors and not messages, since the question itself is among the messages.
    ASSERT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.messageTexts().join(" | ").toStdString();
    // 1000 over 120 months: 100 already depreciated are 12 months.
    const QString row = " FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'";
    // A month's quota is 1000 / 120, about 8.33, so 100 makes 12 months. That leaves 120 - 12 =
    // 108 months and 1000 - 100 = 900 in value.
    EXPECT_DOUBLE_EQ(stored("SELECT QTMESJADEPBEM" + row).toDouble(), 12);
    EXPECT_DOUBLE_EQ(stored("SELECT QTMESFALTADBEM" + row).toDouble(), 108);
    EXPECT_DOUBLE_EQ(stored("SELECT VRFALTADEPBEM" + row).toDouble(), 900);
    exec("UPDATE BEMATIVO SET VRJADEPBEMATIVO = 0, QTMESJADEPBEM = 0, QTMESFALTADBEM = 120, VRFALTADEPBEM = 1000"
         " WHERE CDBEMATIVO = '0000000001'");
}

TEST(CalcBookPosition, MonthsAndValueStillToDepreciate)
{
    // Pure arithmetic, without screen or server. In the second case the quota is 1000 / 60, about
    // 16.67, so 260 gives 15.6 months done, 44.4 left and 740 in value: months are not rounded to
    // whole ones. With a life of 0 both month counts are 0, but the value left is still worked
    // out.
    const struct {
        double initial, life, done, monthsDone, monthsLeft, valueLeft;
    } cases[] = {
        {1000, 60, 200, 12, 48, 800}, {1000, 60, 260, 15.6, 44.4, 740}, {1000, 0, 200, 0, 0, 800}, // no useful life
        {0, 60, 0, 0, 60, 0}, // no initial value: no quota, the whole life remains
        {1000, 60, 1000, 60, 0, 0},   {1000, 120, 0.004, 0, 120, 1000}, // less than a cent left counts as nothing
    };
    for (const auto &c : cases) {
        const qpx::BookPosition p = qpx::CalcBookPosition(c.initial, c.life, c.done);
        EXPECT_DOUBLE_EQ(p.monthsDone, c.monthsDone) << c.initial << " " << c.life << " " << c.done;
        EXPECT_DOUBLE_EQ(p.monthsLeft, c.monthsLeft) << c.initial << " " << c.life << " " << c.done;
        EXPECT_DOUBLE_EQ(p.valueLeft, c.valueLeft) << c.initial << " " << c.life << " " << c.done;
    }
}

} // namespace

namespace {

TEST(KeyFilters, EachEditLetsThroughOnlyWhatItCanHold)
{
    using Filter = std::function<void(QChar &)>;
    // Each filter gets a key by reference and discards it by setting it to the null character. The
    // cases with the same function differ in its flags or in the text already in the edit: with
    // "12,5" in it a second comma is dropped, while with "12" the comma passes.
    const struct {
        const char *name;
        Filter filter;
        const char *passes, *discarded;
    } cases[] = {
        {"codes", [](QChar &k) { qpx::DigitsOnly(k); }, "0123456789\b\t\r%&'(", "aZ-+.,e "},
        {"group, type, regime", [](QChar &k) { qpx::DigitsAndBackspace(k); }, "0123456789\b", "\t\r%a-"},
        {"quantity", [](QChar &k) { qpx::QuantityKey(k, true, false); }, "0129,.", "eE+-"},
        {"quantity, nothing open", [](QChar &k) { qpx::QuantityKey(k, false, false); }, "eE1,", "+-"},
        {"months of use", [](QChar &k) { qpx::QuantityKey(k, true, true); }, "0129", "eE+-,"},
        {"amount without a comma", [](QChar &k) { qpx::Vd_Caracter(k, QStringLiteral("12"), true); }, "09,", "eE+-"},
        {"amount with its comma", [](QChar &k) { qpx::Vd_Caracter(k, QStringLiteral("12,5"), true); }, "09", ",eE+-"},
    };
    for (const auto &c : cases) {
        for (const char *p = c.passes; *p; ++p) {
            // A fresh copy for each key, because the filter may overwrite it; the original is
            // still needed for the comparison and the message.
            QChar k = QLatin1Char(*p);
            c.filter(k);
            EXPECT_EQ(k, QLatin1Char(*p)) << c.name << ": '" << *p << "' passes";
        }
        // The other half of the check: a filter that let everything through would pass the loop
        // above.
        for (const char *d = c.discarded; *d; ++d) {
            QChar k = QLatin1Char(*d);
            c.filter(k);
            EXPECT_TRUE(k.isNull()) << c.name << ": '" << *d << "' is discarded";
        }
    }
}

} // namespace
