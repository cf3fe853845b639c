// The asset screen's detail pages driven through their widgets against a real server:
// specifications, accounting parameters, apportionment and suspension periods. Each page: a
// table of row cases that stop at one message, a full insert → post → reload path with the
// rows read back from the database, a failed send that keeps the change pending, and the
// loads from the group.
#include "AssetScreenFixture.h"

#include "asset/ManutBemScreen.h"
#include "details/DetailRegisters.h"
#include "details/Especificacoes.h"
#include "details/ParametrizacaoContabil.h"
#include "qvl/data/DataSource.h"
#include "qvl/ui/TDBMemo.h"
#include "qvl/ui/TLabel.h"
#include "shared/DetailSets.h"

#include <QAction>
#include <QLineEdit>
#include <QSqlRecord>

// Readable texts in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using qpx::test::AssetScreen;

// Asset 0000000001 is in group G00001, which proposes two specifications and one account;
// 0000000003 is in G00003, which proposes nothing.
const char *const kRegisters =
    "INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM) VALUES ('01', 'G00001', 'Máquinas');"
    "INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM) VALUES ('01', 'G00003', 'Outros');"
    "UPDATE BEMATIVO SET CDGRUPOBEM = 'G00001' WHERE CDBEMATIVO IN ('0000000001', '0000000002');"
    "UPDATE BEMATIVO SET CDGRUPOBEM = 'G00003' WHERE CDBEMATIVO = '0000000003';"
    "INSERT INTO ESPECIFICABEM (CDEMPRESA, CDESPECIFICABEM, NMESPECIFICABEM, IDESPECIFICABEM) VALUES"
    " ('01', '000001', 'Número de série', '03'), ('01', '000002', 'Garantia até', '01'),"
    " ('01', '000003', 'Potência', '02');"
    "INSERT INTO ESPECGRUPOBEM (CDEMPRESA, CDGRUPOBEM, CDESPECIFICABEM) VALUES ('01', 'G00001', '000001'),"
    " ('01', 'G00001', '000003');"
    "INSERT INTO HISTPADR (CDHISTPADR, DSHISTPADR) VALUES ('0007', 'Depreciação do mês');"
    "INSERT INTO CONTCTBL (CDCONTCTBL, CDCONTREDU, NMCONTCTBL, IDTIPOCONTA) VALUES ('1230101', '55', 'Máquinas', 'A');"
    "INSERT INTO TIPOCONTABEM (CDEMPRESA, CDTIPOCONTABEM, NMTIPOCONTABEM) VALUES ('01', '000001', 'Custo'),"
    " ('01', '000002', 'Despesa');"
    "INSERT INTO CTBLGRUPOBEM (CDEMPRESA, CDGRUPOBEM, CDTIPOCONTABEM, CDCONTCTBLGRBEM, CDHISTPADR) VALUES"
    " ('01', 'G00001', '000002', '1230101', '0007');"
    "INSERT INTO FILIAL (CDFILIAL, CDEMPRESA, NMFILIAL) VALUES ('0001', '01', 'Matriz'), ('0002', '01', 'Loja');"
    "INSERT INTO CENTCUST (CDCENTCUST, NMCENTCUST) VALUES ('0010', 'Produção'), ('0020', 'Vendas'), ('0030', 'Apoio');"
    "INSERT INTO CENTCUSTFIL (CDFILIAL, CDCENTCUST) VALUES ('0001', '0010'), ('0001', '0020'), ('0001', '0030'),"
    " ('0002', '0010')";

// Empties the four detail tables and takes back the write-off that
// AFailedSendKeepsTheChangePending sets. With that date left in place, later tests could no longer
// store rows for asset 0000000001.
const char *const kClearDetails =
    "DELETE FROM ESPECBEMATIVO; DELETE FROM CTBLBEMATIVO; DELETE FROM RATEIOBEM; DELETE FROM SUSPBEMATIVO;"
    "UPDATE BEMATIVO SET DTBAIXATOTABEMA = NULL WHERE CDBEMATIVO = '0000000001'";

// The registers are inserted once for the suite, while detail rows belong to a single test and are
// cleared before the next. The helpers work through real clicks and keys, and rows() reads the
// outcome from the database past the screen.
class DetailPages : public AssetScreen {
protected:
    static void SetUpTestSuite()
    {
        AssetScreen::SetUpTestSuite();
        exec(QString::fromUtf8(kRegisters));
    }
    void SetUp() override
    {
        // Cleared before the base opens the screen, so that no detail row of an earlier test can
        // be loaded.
        exec(QString::fromLatin1(kClearDetails));
        AssetScreen::SetUp();
    }

    // Both accessors go through frmManutBem, so they may be called only while the asset screen
    // exists.
    qpx::DetailSets &details() const { return *frmManutBem->Screen().parts.details; }
    qpx::DetailRegisters &registers() const { return *frmManutBem->Screen().registers; }
    qvl::TDBGrid *grid(const char *name) const { return find<qvl::TDBGrid>(name); }

    // The company's list, the asset current and the page shown.
    void open(const char *page, const char *asset = "0000000001")
    {
        // The order matters: the company's list has to be loaded before an asset can be found in
        // it, and the page then shows the rows of the asset that is current.
        ASSERT_NO_FATAL_FAILURE(openCompany(QStringLiteral("01")));
        goToAsset(asset);
        showPage(page);
    }
    void click(const char *button)
    {
        // A real mouse click goes through Qt's event delivery, so unlike a direct call to Click()
        // it has no effect on a disabled button.
        QTest::mouseClick(widget(button), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Selects the field's cell on the current row, as a click on it would.
    void selectCell(qvl::TDBGrid *g, const char *field)
    {
        // While a cell editor is open, the editor has the focus and not the grid. Going to another
        // cell then passes through here, and taking the focus away from the editor closes it.
        if (!g->hasFocus())
            focus(g);
        const int column = g->ColumnByField(QString::fromLatin1(field));
        ASSERT_GE(column, 0) << field;
        // RecNo counts from 1 and the model's rows from 0, so record 3 is row 2. The lower bound
        // gives row 0 when RecNo is 0.
        const int row = std::max(0, g->model()->dataSet()->RecNo() - 1);
        g->setCurrentIndex(g->model()->index(row, column));
        QCoreApplication::processEvents();
    }
    // Types into the field's cell: the first key opens the cell editor, the rest goes to it.
    void type(qvl::TDBGrid *g, const char *field, const QString &text)
    {
        // An empty text still moves to the cell but opens no editor, so a case with "" passes over
        // the column without changing it.
        ASSERT_NO_FATAL_FAILURE(selectCell(g, field));
        if (text.isEmpty())
            return;
        // With "12,5" the grid receives "1" and opens its editor, which then receives "2,5". If
        // the first key opens no editor, the rest is dropped; the value typed on a row without a
        // code relies on that.
        QTest::keyClicks(g, text.left(1));
        if (QLineEdit *ed = editor(g))
            QTest::keyClicks(ed, text.mid(1));
        QCoreApplication::processEvents();
    }
    QString editorText(qvl::TDBGrid *g) const { return g->EditorText(); }
    // The cell editor open now (an earlier one may still wait for its deletion).
    static QLineEdit *editor(qvl::TDBGrid *g)
    {
        // Item views create their editors as children of the viewport, and a closed one stays
        // there until its deferred deletion has run. Being visible and having the focus singles
        // out the one in use.
        for (QLineEdit *ed : g->viewport()->findChildren<QLineEdit *>())
            if (ed->isVisible() && ed->hasFocus())
                return ed;
        return nullptr;
    }

    // The clerk's keys, to whatever has the focus, the loop run after each: a text key by key,
    // Tab, Ins, Ctrl+S.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The target is looked up for each key, because the key before may have opened an editor
        // or moved to another cell. The ASSERT returns from this helper only, not from the test.
        QWidget *to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr) << "nothing has the focus";
        QTest::keyClick(to, key, modifiers);
        settle();
    }
    static void keys(const QString &text)
    {
        // The first character goes to the grid and opens the editor, the next ones go to that
        // editor, so the focus has to be asked again inside the loop. Only Latin-1 characters can
        // be sent this way.
        for (QChar c : text) {
            QWidget *to = QApplication::focusWidget();
            ASSERT_NE(to, nullptr) << "nothing has the focus";
            QTest::keyClick(to, c.toLatin1());
            settle();
        }
    }
    static void settle()
    {
        QCoreApplication::processEvents();
        // processEvents does not carry out deferred deletions when called from plain test code
        // like this, so they are sent explicitly when a test wants the closed editors really gone.
        if (deleteClosedEditors)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Static, so the value carries over to the next test; a test that switches it on sets it back
    // to false at its end.
    static inline bool deleteClosedEditors = false;

    // The rows a query gives, their columns joined by "|", the rows by "; ".
    static QString rows(const QString &sql)
    {
        // Two shares come out as "0001|0010|60; 0001|0020|40". A NULL gives an empty text between
        // its bars, and no rows at all give an empty string. Without an ORDER BY in the query the
        // order of several rows is not settled.
        QStringList out;
        // The address of a local variable keeps the connection name distinct from that of any
        // other call still in progress.
        const QString name = QStringLiteral("read-%1").arg(quintptr(&out));
        {
            // The block ends the life of the query and the handle before removeDatabase, which
            // must not find the connection in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(suite.db->path());
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
            while (q.next()) {
                QStringList cols;
                for (int i = 0; i < q.record().count(); ++i)
                    cols << q.value(i).toString();
                out << cols.join(QLatin1Char('|'));
            }
        }
        QSqlDatabase::removeDatabase(name);
        return out.join(QStringLiteral("; "));
    }
};

// ---------------------------------------------------------------- every page

// Each page lists the current asset's rows, follows a move to another asset and shows on the
// refresh what another workstation stored meanwhile.
TEST_F(DetailPages, EachPageFollowsTheCurrentAssetAndTheRefresh)
{
    // One row for each of the four pages, stored before the company is opened, so every page
    // starts with a count of 1.
    exec("INSERT INTO SUSPBEMATIVO (CDEMPRESA, CDBEMATIVO, DTINISUSPATIVO, DTFINSUSPATIVO)"
         " VALUES ('01', '0000000001', '2024-06-01T00:00:00', '2024-06-30T00:00:00');"
         "INSERT INTO RATEIOBEM (CDEMPRESA, CDBEMATIVO, CDFILICCUST, CDCENTCUSBEM, VRRATEBEM)"
         " VALUES ('01', '0000000001', '0001', '0010', 100);"
         "INSERT INTO ESPECBEMATIVO (CDEMPRESA, CDBEMATIVO, CDESPECIFICABEM, DSESPECBEMATIVO)"
         " VALUES ('01', '0000000001', '000001', 'SN-9');"
         "INSERT INTO CTBLBEMATIVO (CDEMPRESA, CDBEMATIVO, CDTIPOCONTABEM, CDCONTCTBLBEM, CDHISTPADR)"
         " VALUES ('01', '0000000001', '000001', '1230101', '0007')");
    // The last member adds one more row, so the count goes from 1 to 2. For the apportionment the
    // stored share is first lowered from 100 to 50, so that both rows together still make 100 and
    // the page can be left.
    const struct {
        const char *page, *set, *another;
    } pages[] = {
        {"tshSuspensao", "cdsSuspensao",
         "INSERT INTO SUSPBEMATIVO (CDEMPRESA, CDBEMATIVO, DTINISUSPATIVO, DTFINSUSPATIVO)"
         " VALUES ('01', '0000000001', '2024-08-01T00:00:00', '2024-08-30T00:00:00')"},
        {"tshRateio", "cdsRateio",
         "UPDATE RATEIOBEM SET VRRATEBEM = 50;"
         "INSERT INTO RATEIOBEM (CDEMPRESA, CDBEMATIVO, CDFILICCUST, CDCENTCUSBEM, VRRATEBEM)"
         " VALUES ('01', '0000000001', '0001', '0020', 50)"},
        {"tshEspecBemAtivo", "cdsEspecBemAtivo",
         "INSERT INTO ESPECBEMATIVO (CDEMPRESA, CDBEMATIVO, CDESPECIFICABEM, VRESPECBEMATIVO)"
         " VALUES ('01', '0000000001', '000003', '7')"},
        {"tshCtblBemAtivo", "cdsCtblBemAtivo",
         "INSERT INTO CTBLBEMATIVO (CDEMPRESA, CDBEMATIVO, CDTIPOCONTABEM, CDCONTCTBLBEM, CDHISTPADR)"
         " VALUES ('01', '0000000001', '000002', '1230101', '0007')"},
    };
    ASSERT_NO_FATAL_FAILURE(openCompany(QStringLiteral("01")));
    // Lives through all four pages, so a message on any of them fails the check at the end.
    ScriptedInteraction ui;
    for (const auto &c : pages) {
        SCOPED_TRACE(c.page);
        showPage("tshPadrao");
        goToAsset("0000000001");
        showPage(c.page);
        auto *ds = find<qvl::TClientDataSet>(c.set);
        // The screen's common data source has to follow the page shown.
        ASSERT_EQ(frmManutBem->dtsPadrao->DataSet(), ds);
        EXPECT_EQ(ds->RecordCount(), 1);
        // 0000000003 has no detail rows at all, so a count other than 0 would be rows left over
        // from the previous asset.
        goToAsset("0000000003");
        EXPECT_EQ(ds->RecordCount(), 0);
        goToAsset("0000000001");
        EXPECT_EQ(ds->RecordCount(), 1);
        // Written past the screen: the open set learns of the row only through the refresh that
        // follows.
        exec(QString::fromLatin1(c.another));
        click("sbtVerificar");
        EXPECT_EQ(ds->RecordCount(), 2);
    }
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messageTexts().join(" / ").toStdString();
}

// The lookups of the code columns: their titles, and what a pick changes on the row.
TEST_F(DetailPages, LookupsFillTheRowAndClearWhatNoLongerFits)
{
    exec("INSERT INTO ESPECBEMATIVO (CDEMPRESA, CDBEMATIVO, CDESPECIFICABEM, DSESPECBEMATIVO)"
         " VALUES ('01', '0000000001', '000001', 'SN-9');"
         "INSERT INTO RATEIOBEM (CDEMPRESA, CDBEMATIVO, CDFILICCUST, CDCENTCUSBEM, VRRATEBEM)"
         " VALUES ('01', '0000000001', '0001', '0010', 100)");
    open("tshEspecBemAtivo");
    ScriptedInteraction ui;
    qvl::TDBGrid *g = grid("dbgEspecBemAtivo");
    selectCell(g, "CDESPECIFICABEM");
    ui.chooseRow("CDESPECIFICABEM", "000002");
    // Calls the grid's handler directly, without opening a cell editor. The row to pick is queued
    // beforehand because the lookup opens inside this call.
    qvl::TControl::fireHandler(g->OnEditButtonClick); // the cell's edit button
    ASSERT_EQ(ui.lookups().size(), 1);
    EXPECT_EQ(ui.lookups()[0].title, QString("Especificações|Não hà Especificação cadastrada."));
    // Three specifications are registered and the asset already has 000001, which leaves 000002
    // and 000003.
    EXPECT_EQ(ui.lookups()[0].rowCount, 2) << "the specifications the asset does not have";
    qvl::TClientDataSet *espec = find<qvl::TClientDataSet>("cdsEspecBemAtivo");
    // The pick changes the stored row, so the set goes into edit and not into insert. 000002 is of
    // kind "01", a date, so the text 'SN-9' that belonged to 000001 is cleared.
    EXPECT_EQ(espec->State(), qvl::DataSetState::Edit);
    EXPECT_EQ(espec->FieldByName("IDESPECIFICABEM")->AsString(), "01");
    EXPECT_TRUE(espec->FieldByName("DSESPECBEMATIVO")->IsNull()) << "a date kind keeps no text";
    EXPECT_EQ(g->CellText(0, "IDESPECIFICABEM"), "Data");
    // Drops the change, so that no open edit is in the way when the page is switched.
    click("sbtCancelar");

    showPage("tshRateio");
    qvl::TDBGrid *r = grid("dbgRateio");
    selectCell(r, "CDFILICCUST");
    ui.chooseRow("CDFILIAL", "0002");
    qvl::TControl::fireHandler(r->OnEditButtonClick);
    // The lookups add up in the same object, so the branch lookup is the second entry, index 1.
    ASSERT_EQ(ui.lookups().size(), 2);
    EXPECT_EQ(ui.lookups()[1].title, QString("Filial|Filial não há filial cadastrada."));
    qvl::TClientDataSet *rateio = find<qvl::TClientDataSet>("cdsRateio");
    EXPECT_EQ(rateio->FieldByName("CDFILICCUST")->AsString(), "0002");
    EXPECT_EQ(rateio->FieldByName("NMFILIAL")->AsString(), "Loja");
    // Branch 0002 also has cost centre 0010, and it is cleared all the same: the change of branch
    // decides, not whether the old centre would still fit.
    EXPECT_TRUE(rateio->FieldByName("CDCENTCUSBEM")->IsNull()) << "another branch takes the cost centre with it";
    click("sbtCancelar");
    ui.clear();
}

// ---------------------------------------------------------------- suspension periods

struct PeriodCase {
    const char *name;
    // Day, month and year without separators: "01032024" is 1 March 2024. An empty text leaves the
    // cell untouched.
    const char *start, *end; // typed digits
    const char *message;     // "" when the period is stored
};

TEST_F(DetailPages, SuspensionRowsStopAtTheirMessage)
{
    // The stored June period is the one that 20/06 to 10/07 runs into.
    exec("INSERT INTO SUSPBEMATIVO (CDEMPRESA, CDBEMATIVO, DTINISUSPATIVO, DTFINSUSPATIVO, DSMOTISUSPATIVO)"
         " VALUES ('01', '0000000001', '2024-06-01T00:00:00', '2024-06-30T00:00:00', 'Reforma')");
    open("tshSuspensao");
    ASSERT_EQ(find<qvl::TClientDataSet>("cdsSuspensao")->RecordCount(), 1);
    // The end has to be later than the start, not equal to it: 01/03 to 01/03 is refused and 01/03
    // to 02/03 is the shortest period accepted. The impossible date also lacks an end, yet its own
    // message is the one shown.
    const PeriodCase cases[] = {
        {"same day", "01032024", "01032024", "Data final deve ser maior que a data inicial."},
        {"no start", "", "02032024", "Data inicial deve ser informada."},
        {"no end", "01032024", "", "Data final deve ser informada."},
        {"overlaps the stored period", "20062024", "10072024", "Suspensão já cadastrada."},
        {"impossible date", "31022024", "", "Data inválida."},
        {"next day", "01032024", "02032024", ""},
    };
    qvl::TDBGrid *g = grid("dbgSuspensao");
    for (const PeriodCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction ui;
        click("sbtIncluir");
        // Without a new row the typing below would go into the stored period.
        ASSERT_EQ(find<qvl::TClientDataSet>("cdsSuspensao")->State(), qvl::DataSetState::Insert);
        type(g, "DTINISUSPATIVO", QString::fromLatin1(c.start));
        type(g, "DTFINSUSPATIVO", QString::fromLatin1(c.end));
        click("sbtGravar");
        // For the stored case the expected text is "", which is what lastMessage gives when
        // nothing was shown.
        EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(c.message));
        EXPECT_LE(ui.messages().size(), 1);
        // A refused row stays open for correction and has to be cancelled before the next case can
        // insert its own.
        if (*c.message)
            click("sbtCancelar");
    }
    // The dates are stored as ISO text, so ordering by the first column puts March before June.
    EXPECT_EQ(rows("SELECT DTINISUSPATIVO, DTFINSUSPATIVO, CDEMPRESA FROM SUSPBEMATIVO ORDER BY 1"),
              QString("2024-03-01T00:00:00|2024-03-02T00:00:00|01; 2024-06-01T00:00:00|2024-06-30T00:00:00|01"));
    EXPECT_EQ(find<qvl::TClientDataSet>("cdsSuspensao")->ChangeCount(), 0);
}

TEST_F(DetailPages, SuspensionReasonCounterDatesAndAReasonOnlyEdit)
{
    exec("INSERT INTO SUSPBEMATIVO (CDEMPRESA, CDBEMATIVO, DTINISUSPATIVO, DTFINSUSPATIVO, DSMOTISUSPATIVO)"
         " VALUES ('01', '0000000001', '2024-06-01T00:00:00', '2024-06-30T00:00:00', 'Reforma')");
    open("tshSuspensao");
    auto *counter = find<qvl::TLabel>("lblCaracterRestante");
    auto *memo = find<qvl::TDBMemo>("dbMMotivoSusp");
    EXPECT_FALSE(counter->isVisible());
    EXPECT_FALSE(widget("lblCaracteres")->isVisible());
    EXPECT_TRUE(memo->isVisible());

    ScriptedInteraction ui;
    click("sbtAlterar");
    EXPECT_TRUE(counter->isVisible());
    // The limit is 4000 characters and "Reforma" takes 7 of them: 4000 - 7 = 3993.
    EXPECT_EQ(counter->text(), "3993");
    focus(memo);
    // With everything selected the first key replaces the old text, so 3500 letters leave exactly
    // 500.
    memo->selectAll();
    QTest::keyClicks(memo, QString(3500, QLatin1Char('a')));
    EXPECT_EQ(counter->text(), "500");
    // Only 500 of these 600 letters fit; the other 100 are dropped.
    QTest::keyClicks(memo, QString(600, QLatin1Char('b')));
    EXPECT_EQ(memo->toPlainText().size(), 4000) << "no typing past the limit";
    EXPECT_EQ(counter->text(), "0");
    // Only the reason changed: the stored period is not reported as its own conflict.
    click("sbtGravar");
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_FALSE(counter->isVisible());
    EXPECT_EQ(rows("SELECT LENGTH(DSMOTISUSPATIVO) FROM SUSPBEMATIVO"), QString("4000"));

    // Letters and "/" do not reach a date cell.
    click("sbtIncluir");
    // "1" opens the editor and "a/2" is typed into it, where only the "2" is taken.
    type(grid("dbgSuspensao"), "DTINISUSPATIVO", "1a/2");
    EXPECT_EQ(editorText(grid("dbgSuspensao")), "12");
    click("sbtCancelar");
}

// The server refuses what the screen could not know (here the asset was written off by
// another workstation): the message is shown and the change stays pending in the list.
TEST_F(DetailPages, AFailedSendKeepsTheChangePending)
{
    open("tshSuspensao");
    // Done after the page was opened, so the screen still takes the asset as active and lets the
    // row be typed and posted. The refusal comes only with the send.
    exec("UPDATE BEMATIVO SET DTBAIXATOTABEMA = '2024-12-31' WHERE CDBEMATIVO = '0000000001'");
    ScriptedInteraction ui;
    click("sbtIncluir");
    type(grid("dbgSuspensao"), "DTINISUSPATIVO", "01032024");
    type(grid("dbgSuspensao"), "DTFINSUSPATIVO", "31032024");
    click("sbtGravar");
    EXPECT_EQ(ui.lastMessage(), "Bem baixado: seus registros não podem ser alterados.");
    // The row remains in the list as one unsent change, while the table stays empty.
    EXPECT_EQ(find<qvl::TClientDataSet>("cdsSuspensao")->ChangeCount(), 1);
    EXPECT_EQ(find<qvl::TClientDataSet>("cdsSuspensao")->RecordCount(), 1);
    EXPECT_TRUE(rows("SELECT * FROM SUSPBEMATIVO").isEmpty());
}

// ---------------------------------------------------------------- apportionment

TEST_F(DetailPages, ApportionmentTotalsOnPostAndOnLeavingThePage)
{
    open("tshRateio");
    qvl::TDBGrid *g = grid("dbgRateio");
    // Types one whole share and tries to store it. A refused row is left open, so the caller has
    // to correct or cancel it before adding another.
    auto add = [&](const char *branch, const char *centre, const char *percent) {
        click("sbtIncluir");
        type(g, "CDFILICCUST", QString::fromLatin1(branch));
        type(g, "CDCENTCUSBEM", QString::fromLatin1(centre));
        type(g, "VRRATEBEM", QString::fromLatin1(percent));
        click("sbtGravar");
    };
    {
        // Leaving the page with an empty list is allowed.
        ScriptedInteraction ui;
        // The rule that the shares make 100 applies only once there is a share.
        showPage("tshPadrao");
        EXPECT_TRUE(ui.messages().isEmpty());
        showPage("tshRateio");
    }
    ScriptedInteraction ui;
    add("1", "10", "60");
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_EQ(rows("SELECT CDFILICCUST, CDCENTCUSBEM, VRRATEBEM FROM RATEIOBEM"), QString("0001|0010|60"));
    EXPECT_EQ(g->CellText(0, "NMFILIAL"), "Matriz") << "a short code takes the register's form and name";
    // 60 + 50 = 110, so the row is refused when it is posted. It never enters the change log,
    // hence the ChangeCount of 0 with the set still in insert.
    add("1", "20", "50");
    EXPECT_EQ(ui.lastMessage(), "A soma dos valores de rateio não pode ser maior que 100% .");
    EXPECT_EQ(find<qvl::TClientDataSet>("cdsRateio")->State(), qvl::DataSetState::Insert)
        << "the refused row stays unsent, in edit";
    EXPECT_EQ(find<qvl::TClientDataSet>("cdsRateio")->ChangeCount(), 0);
    EXPECT_TRUE(widget("sbtGravar")->isEnabled());
    EXPECT_EQ(rows("SELECT COUNT(*) FROM RATEIOBEM"), QString("1"));
    ui.clear();
    // Lowered, it is stored.
    type(g, "VRRATEBEM", "40");
    // 60 + 40 = 100 is accepted: the upper limit itself is allowed.
    click("sbtGravar");
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_EQ(rows("SELECT SUM(VRRATEBEM) FROM RATEIOBEM"), QString("100"));

    // With 1 more the total would be 101 as well, but the message shown last is the one about the
    // repeated branch and cost centre.
    add("1", "20", "1");
    EXPECT_EQ(ui.lastMessage(), "Rateio já Cadastrado.");
    click("sbtCancelar");
    ui.clear();
    showPage("tshPadrao");
    EXPECT_TRUE(ui.messages().isEmpty()) << "100 % may leave";
}

TEST_F(DetailPages, ApportionmentOfThreeThirdsMustAddUpBeforeLeaving)
{
    open("tshRateio");
    qvl::TDBGrid *g = grid("dbgRateio");
    ScriptedInteraction ui;
    // Each post only checks that the total is not above 100, so all three are stored. They add up
    // to 99,99, and that is noticed when the page is left.
    for (const char *centre : {"10", "20", "30"}) {
        click("sbtIncluir");
        type(g, "CDFILICCUST", "1");
        type(g, "CDCENTCUSBEM", QString::fromLatin1(centre));
        type(g, "VRRATEBEM", "33,33");
        click("sbtGravar");
    }
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    // Called directly because the change of page is expected to fail, and the returned false is
    // part of what is tested.
    EXPECT_FALSE(pages()->SetActivePage(find<qvl::TTabSheet>("tshPadrao")));
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.lastMessage(), "Valor do rateio não pode ser menor que 100%.");
    EXPECT_TRUE(pages()->currentWidget() == widget("tshRateio")) << "the page stays";
    EXPECT_EQ(find<qvl::TClientDataSet>("cdsRateio")->RecordCount(), 3) << "reloaded from the server";

    // The cost-centre lookup needs a branch; a percentage over 100 is refused where typed.
    ui.clear();
    click("sbtIncluir");
    // Typing into the cost centre opens its cell editor while the branch is still empty, the state
    // in which the lookup has to refuse.
    type(g, "CDCENTCUSBEM", "1");
    QLineEdit *cell = editor(g);
    ASSERT_NE(cell, nullptr);
    // The edit button is the editor's one QAction, so it can be triggered by its position.
    ASSERT_EQ(cell->actions().size(), 1);
    cell->actions()[0]->trigger(); // the cell's edit button
    EXPECT_EQ(ui.lastMessage(), "Filial deve ser informada.");
    click("sbtCancelar");
    ui.clear();
    click("sbtIncluir");
    type(g, "VRRATEBEM", "101");
    // The percentage is checked when its cell is left, so moving to another column brings up the
    // message. The refused value does not reach the field, which stays NULL.
    selectCell(g, "CDFILICCUST");
    EXPECT_EQ(ui.messageTexts(), QStringList({"101 não é um valor válido. O valor deve estar entre 0 e 100."}));
    EXPECT_TRUE(find<qvl::TClientDataSet>("cdsRateio")->FieldByName("VRRATEBEM")->IsNull());
    click("sbtCancelar");
}

// A clerk's keys: Ins, the branch, Tab, the cost centre, Tab, the percentage and Ctrl+S with
// the cell still open. Each text is stored in its own column, the one still being typed too,
// whether or not the closed cell editors were deleted between the keys.
TEST_F(DetailPages, ApportionmentTypedByKeyboardIsStoredAsShown)
{
    open("tshRateio");
    qvl::TDBGrid *g = grid("dbgRateio");
    // The same typing runs twice: once with closed editors still waiting as children of the grid,
    // once with them deleted after each key. The result must not depend on which of the two holds.
    for (const bool deleting : {false, true}) {
        SCOPED_TRACE(deleting ? "editors deleted between keys" : "editors waiting for their deletion");
        deleteClosedEditors = deleting;
        ScriptedInteraction ui;
        auto typeRow = [&](const char *branch, const char *centre, const char *percent) {
            focus(g);
            press(Qt::Key_Insert);
            selectCell(g, "CDFILICCUST");
            keys(QString::fromLatin1(branch));
            // An editor that took over the text of the row current before would show more than the
            // typed code here.
            EXPECT_EQ(g->EditorText(), QString::fromLatin1(branch)) << "the new row's cell holds only what is typed";
            press(Qt::Key_Tab);
            EXPECT_EQ(g->EditorText(), "") << "the cost centre of a new row is empty";
            keys(QString::fromLatin1(centre));
            press(Qt::Key_Tab);
            EXPECT_EQ(g->EditorText(), "");
            keys(QString::fromLatin1(percent));
            EXPECT_EQ(g->EditorText(), QString::fromLatin1(percent));
            // The percentage is still in its open editor at this point. The key goes to that
            // editor, so saving has to take over the text before it posts the row.
            press(Qt::Key_S, Qt::ControlModifier);
        };
        typeRow("1", "10", "60");
        EXPECT_EQ(ui.messageTexts().join(" / "), "") << "one Ctrl+S stores what is shown";
        EXPECT_EQ(rows("SELECT CDFILICCUST, CDCENTCUSBEM, VRRATEBEM FROM RATEIOBEM"), QString("0001|0010|60"));
        typeRow("1", "20", "40");
        EXPECT_EQ(ui.messageTexts().join(" / "), "");
        EXPECT_EQ(rows("SELECT CDFILICCUST, CDCENTCUSBEM, VRRATEBEM FROM RATEIOBEM ORDER BY 2"),
                  QString("0001|0010|60; 0001|0020|40"));
        EXPECT_EQ(find<qvl::TClientDataSet>("cdsRateio")->ChangeCount(), 0);
        // Empties the table and reloads the list, so that the second pass starts without rows and
        // 0001/0010 is not a duplicate.
        exec("DELETE FROM RATEIOBEM");
        click("sbtVerificar");
    }
    deleteClosedEditors = false;
}

// 60 % and 40 % stored. Deleting the 40 % row alone would leave 60 % in the database: the
// deletion waits and goes with the row that takes its place, as one change set; left alone,
// leaving the page reports it and brings the stored rows back.
TEST_F(DetailPages, ApportionmentDeletionWaitsForTheRowThatTakesItsPlace)
{
    exec("INSERT INTO RATEIOBEM (CDEMPRESA, CDBEMATIVO, CDFILICCUST, CDCENTCUSBEM, VRRATEBEM)"
         " VALUES ('01', '0000000001', '0001', '0010', 60), ('01', '0000000001', '0001', '0020', 40)");
    const QString stored = "0001|0010|60; 0001|0020|40";
    const char *const storedRows = "SELECT CDFILICCUST, CDCENTCUSBEM, VRRATEBEM FROM RATEIOBEM ORDER BY 2";
    open("tshRateio");
    qvl::TDBGrid *g = grid("dbgRateio");
    qvl::TClientDataSet *rateio = find<qvl::TClientDataSet>("cdsRateio");
    ScriptedInteraction ui;
    // The button deletes the current row, so the share has to be located first. The confirmation
    // is answered in advance because it appears during the click.
    auto deleteShare = [&](const char *centre) {
        ASSERT_TRUE(rateio->Locate("CDCENTCUSBEM", QString::fromLatin1(centre)));
        ui.answerMessage(qvl::mrYes); // the framework's confirmation
        click("sbtExcluir");
    };
    deleteShare("0020");
    // The list already shows one row and counts one change, while the database still holds both
    // shares.
    EXPECT_EQ(rows(storedRows), stored) << "the deletion waits";
    EXPECT_EQ(rateio->RecordCount(), 1);
    EXPECT_EQ(rateio->ChangeCount(), 1);
    ui.clear();
    // The list now adds up to 60, so the page may not be left. The reload that follows discards
    // the waiting deletion together with its change.
    EXPECT_FALSE(pages()->SetActivePage(find<qvl::TTabSheet>("tshPadrao")));
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.lastMessage(), "Valor do rateio não pode ser menor que 100%.");
    EXPECT_EQ(rateio->RecordCount(), 2) << "the stored rows are back";
    EXPECT_EQ(rateio->ChangeCount(), 0);
    EXPECT_EQ(rows(storedRows), stored);

    ui.clear();
    deleteShare("0020");
    click("sbtIncluir");
    type(g, "CDFILICCUST", "1");
    type(g, "CDCENTCUSBEM", "30");
    type(g, "VRRATEBEM", "40");
    click("sbtGravar");
    // The confirmation answered in deleteShare is among the messages too, so only errors are
    // counted.
    EXPECT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.messageTexts().join(" / ").toStdString();
    EXPECT_EQ(rows(storedRows), QString("0001|0010|60; 0001|0030|40")) << "sent together";
    EXPECT_EQ(rateio->ChangeCount(), 0);

    // The row taken away may come back before the deletion is sent: it is no duplicate of
    // itself. A second row of codes still on the list is.
    auto addShare = [&](const char *centre, const char *percent) {
        click("sbtIncluir");
        type(g, "CDFILICCUST", "1");
        type(g, "CDCENTCUSBEM", QString::fromLatin1(centre));
        type(g, "VRRATEBEM", QString::fromLatin1(percent));
        click("sbtGravar");
    };
    ui.clear();
    // The database still holds 0030 at this moment, but the list does not, so adding it again is
    // accepted.
    deleteShare("0030");
    addShare("30", "40");
    EXPECT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.messageTexts().join(" / ").toStdString();
    EXPECT_EQ(rows(storedRows), QString("0001|0010|60; 0001|0030|40"));
    EXPECT_EQ(rateio->ChangeCount(), 0);
    deleteShare("0030");
    addShare("10", "40");
    EXPECT_EQ(ui.lastMessage(), "Rateio já Cadastrado.");
    // Cancels only the refused insert. The deletion of 0030 keeps waiting, and the next addShare
    // brings that share back, so the stored rows end as they were.
    click("sbtCancelar");
    addShare("30", "40");
    EXPECT_EQ(rows(storedRows), QString("0001|0010|60; 0001|0030|40"));
    ui.clear();
    showPage("tshPadrao");
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
}

// ---------------------------------------------------------------- specifications

// Code, Tab, Tab into the empty value and Ctrl+S: the value is missing, and the code stays in
// its column; the date typed next is stored as a date.
TEST_F(DetailPages, EspecificacaoTypedByKeyboardKeepsEachTextInItsColumn)
{
    open("tshEspecBemAtivo");
    qvl::TDBGrid *g = grid("dbgEspecBemAtivo");
    for (const bool deleting : {false, true}) {
        SCOPED_TRACE(deleting ? "editors deleted between keys" : "editors waiting for their deletion");
        deleteClosedEditors = deleting;
        ScriptedInteraction ui;
        // Insert is a key of the grid, so the grid needs the focus before the first press.
        focus(g);
        press(Qt::Key_Insert);
        selectCell(g, "CDESPECIFICABEM");
        keys("2"); // "Garantia até", a date
        // One column lies between the code and the value, so it takes two Tabs to reach VALOR.
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        EXPECT_EQ(g->SelectedField()->FieldName(), "VALOR");
        EXPECT_EQ(g->EditorText(), "") << "the value cell shows nothing typed";
        press(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(ui.messageTexts().join(" / "), "Valor deve ser informado.");
        EXPECT_EQ(rows("SELECT COUNT(*) FROM ESPECBEMATIVO"), QString("0"));
        // The "2" was brought to the register's width as 000002 and has stayed in its own column
        // after the refusal.
        EXPECT_EQ(find<qvl::TClientDataSet>("cdsEspecBemAtivo")->FieldByName("CDESPECIFICABEM")->AsString(), "000002");
        ui.clear();
        // Typed without selecting the cell again: the refusal has to leave the focus on the empty
        // value.
        keys("31052026");
        press(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(ui.messageTexts().join(" / "), "");
        // 000002 is a date, so of the three value columns only DTESPECBEMATIVO is filled.
        EXPECT_EQ(rows("SELECT CDESPECIFICABEM, COALESCE(VRESPECBEMATIVO, ''), DTESPECBEMATIVO,"
                       " COALESCE(DSESPECBEMATIVO, '') FROM ESPECBEMATIVO"),
                  QString("000002||2026-05-31T00:00:00|"));
        exec("DELETE FROM ESPECBEMATIVO");
        click("sbtVerificar");
    }
    deleteClosedEditors = false;
}

struct EspecificacaoCase {
    const char *name;
    // How the value is read depends on the kind of the code: 1 is a text, 2 a date and 3 a number.
    const char *code, *value;
    const char *message; // "" when stored
};

TEST_F(DetailPages, EspecificacaoRowsStopAtTheirMessageAndAreReadBack)
{
    open("tshEspecBemAtivo");
    qvl::TDBGrid *g = grid("dbgEspecBemAtivo");
    // The cases share one list and their order counts: "same code again" is a duplicate only
    // because the number case before it was stored.
    const EspecificacaoCase cases[] = {
        {"unknown code", "99", "", "Especificação não cadastrada."},
        {"no value", "3", "", "Valor deve ser informado."},
        {"a lone comma", "3", ",", "',' não é um valor numérico válido."},
        {"number with a decimal comma", "3", "12,5", ""},
        {"same code again", "3", "1", "Especificação já cadastrada."},
        {"date", "2", "31052026", ""},
        {"text", "1", "SN-1234", ""},
    };
    for (const EspecificacaoCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction ui;
        click("sbtIncluir");
        type(g, "CDESPECIFICABEM", QString::fromLatin1(c.code));
        type(g, "VALOR", QString::fromLatin1(c.value));
        click("sbtGravar");
        // Compares the first message, the one at which the row stopped, and not a later one that
        // might follow from it.
        EXPECT_EQ(ui.messages().isEmpty() ? QString() : ui.messages().first().text, QString::fromUtf8(c.message))
            << ui.messageTexts().join(" / ").toStdString();
        // A stored row has returned the set to browse. A refused one leaves it in edit or insert,
        // and that would carry over into the next case.
        if (find<qvl::TClientDataSet>("cdsEspecBemAtivo")->State() != qvl::DataSetState::Browse)
            click("sbtCancelar");
    }
    // The number is kept as text with its decimal comma, the date as an ISO text, and each row
    // fills only the column of its kind.
    EXPECT_EQ(rows("SELECT CDESPECIFICABEM, COALESCE(VRESPECBEMATIVO, ''), COALESCE(DTESPECBEMATIVO, ''),"
                   " COALESCE(DSESPECBEMATIVO, ''), CDOPERINCESPBE FROM ESPECBEMATIVO ORDER BY 1"),
              QString("000001|||SN-1234|TESTE; 000002||2026-05-31T00:00:00||TESTE; 000003|12,5|||TESTE"));
    // The refresh after each post shows the server's list, each value by its kind.
    ASSERT_EQ(find<qvl::TClientDataSet>("cdsEspecBemAtivo")->RecordCount(), 3);
    // The rows were entered as 3, 2, 1 but are shown as 000001, 000002, 000003, so the order comes
    // from the reload and not from the typing.
    EXPECT_EQ(g->CellText(0, "VALOR"), "SN-1234");
    EXPECT_EQ(g->CellText(1, "VALOR"), "31/05/2026");
    EXPECT_EQ(g->CellText(2, "VALOR"), "12,5");
    EXPECT_EQ(g->CellText(2, "IDESPECIFICABEM"), "Valor");
    EXPECT_EQ(g->CellText(0, "IDESPECIFICABEM"), "Texto");

    // Typing a value on a row without a code does nothing.
    click("sbtIncluir");
    type(g, "VALOR", "77");
    // Without a code the kind of the value is not known, so the first key opens no editor and the
    // helper drops the second.
    EXPECT_EQ(editorText(g), QString());
    click("sbtCancelar");
}

TEST_F(DetailPages, EspecificacoesFromTheGroupWithAndWithoutGroupRows)
{
    // This asset's group G00003 proposes nothing, so the load finds no rows: from the menu that
    // gives a message, in the silent call it does not.
    open("tshEspecBemAtivo", "0000000003");
    EXPECT_TRUE(widget("sbtCarregaEspecGrupo")->isEnabled());
    EXPECT_TRUE(find<QAction>("mnuCarregaEspecGrupo")->isEnabled());
    {
        ScriptedInteraction ui;
        find<QAction>("mnuCarregaEspecGrupo")->trigger();
        EXPECT_EQ(ui.lastMessage(), "Não há Especificações de grupo cadastrada.");
        ui.clear();
        details().CarregaDoGrupoSilencioso();
        EXPECT_TRUE(ui.messages().isEmpty()) << "silent: no message for an empty group";
    }
    // Back to the first page before the asset changes, so that the detail page is opened anew for
    // 0000000001.
    showPage("tshPadrao");
    goToAsset("0000000001");
    showPage("tshEspecBemAtivo");
    ScriptedInteraction ui;
    click("sbtCarregaEspecGrupo");
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_EQ(find<qvl::TClientDataSet>("cdsEspecBemAtivo")->RecordCount(), 2) << "the refresh shows the loaded rows";
    // Exactly the two specifications that G00001 proposes; 000002 is registered but does not
    // belong to the group.
    EXPECT_EQ(rows("SELECT CDESPECIFICABEM FROM ESPECBEMATIVO WHERE CDBEMATIVO = '0000000001' ORDER BY 1"),
              QString("000001; 000003"));
    // Silent mode after a save: the accounts come too, and nothing is asked or shown.
    details().CarregaDoGrupoSilencioso();
    EXPECT_TRUE(ui.messages().isEmpty());
    // The silent call also brings the one account of G00001, although the accounting page was
    // never opened. The specifications are already loaded by then, and that raises no message
    // either.
    EXPECT_EQ(rows("SELECT CDTIPOCONTABEM, CDCONTCTBLBEM, CDHISTPADR FROM CTBLBEMATIVO"),
              QString("000002|1230101|0007"));
}

// ---------------------------------------------------------------- accounting parameters

TEST_F(DetailPages, AccountRowsWithTheirCodesAtTheRegistersWidth)
{
    open("tshCtblBemAtivo");
    qvl::TDBGrid *g = grid("dbgCtblBemAtivo");
    // Each of the two load buttons is enabled only on the page whose rows it loads.
    EXPECT_TRUE(widget("sbtCarregaCtblGrupo")->isEnabled());
    EXPECT_FALSE(widget("sbtCarregaEspecGrupo")->isEnabled());
    // The cases complete the row from left to right, type, account and history, and each stops at
    // the first code that is missing or unknown. Only the last one is stored.
    struct {
        const char *name, *type, *account, *history, *message;
    } cases[] = {
        {"type not registered", "12", "", "", "Tipo de Conta não cadastrada."},
        {"no account", "1", "", "", "Conta Contábil deve ser informada."},
        {"account not registered", "1", "999", "", "Conta Contábil não cadastrada."},
        {"no history", "1", "1230101", "", "Histórico padrão deve ser informado."},
        {"history not registered", "1", "1230101", "8", "Histórico padrão não cadastrado."},
        {"history typed as 7", "1", "1230101", "7", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction ui;
        click("sbtIncluir");
        type(g, "CDTIPOCONTABEM", QString::fromLatin1(c.type));
        type(g, "CDCONTCTBLBEM", QString::fromLatin1(c.account));
        type(g, "CDHISTPADR", QString::fromLatin1(c.history));
        // Leaves the history cell so that its text is taken over before the save button is
        // clicked.
        selectCell(g, "DSHISTPADR");
        click("sbtGravar");
        EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(c.message));
        if (find<qvl::TClientDataSet>("cdsCtblBemAtivo")->State() != qvl::DataSetState::Browse)
            click("sbtCancelar");
    }
    // The typed "1" and "7" are stored as 000001 and 0007, the widths of their registers.
    EXPECT_EQ(rows("SELECT CDTIPOCONTABEM, CDCONTCTBLBEM, CDHISTPADR, CDOPEINCCTBLBEM FROM CTBLBEMATIVO"),
              QString("000001|1230101|0007|TESTE"));
    EXPECT_EQ(g->CellText(0, "DSHISTPADR"), "Depreciação do mês");
    EXPECT_EQ(g->CellText(0, "NMTIPOCONTABEM"), "Custo");

    // The group's account comes in beside it; the refresh shows both.
    ScriptedInteraction ui;
    click("sbtCarregaCtblGrupo");
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    // The row typed above has type 000001 and the group's has 000002, so both can stand on the
    // asset.
    EXPECT_EQ(find<qvl::TClientDataSet>("cdsCtblBemAtivo")->RecordCount(), 2);
    // Deleting the last rows sends each change set and leaves the list empty.
    for (int i = 0; i < 2; ++i) {
        // Each deletion asks once, so an answer is queued on each pass. There is no total to keep
        // on this page, so the deletions do not wait for another row.
        ui.answerMessage(qvl::mrYes);
        click("sbtExcluir");
    }
    EXPECT_EQ(find<qvl::TClientDataSet>("cdsCtblBemAtivo")->RecordCount(), 0);
    EXPECT_TRUE(rows("SELECT * FROM CTBLBEMATIVO").isEmpty());
}

} // namespace
