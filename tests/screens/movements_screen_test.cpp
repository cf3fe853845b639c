// The asset screen's movements driven by component names against a real server: a write-off
// through its dialog with the result of the sale shown before it is confirmed, its undoing, a
// partial write-off refused and then stored, a transfer of the assets marked in the list,
// the Movimentações page; every outcome read back from the database.
#include "AssetScreenFixture.h"
#include "qvl/ui/TDateEditPlus.h"
#include "qvl/ui/TEdit.h"
#include "qvl/ui/TLabel.h"
#include "qvl/ui/TRadioButton.h"
#include "qvl/ui/TSpeedButton.h"
#include "support/ReadBack.h"
#include <QComboBox>
#include <QSqlRecord>
#include <QTemporaryDir>

using namespace qpx::test;

namespace {

// Company 01 closed up to February 2025; asset 1 depreciates 1.200,00 over 12 months from
// January (two months done), asset 3 has two units. Branches F001 / F002 with their centres.
const char kExtra[] =
    "INSERT INTO PARAMEMPRESA (CDEMPRESA, IDUSAPTRBAIX, DTFECHAFISCAL) VALUES ('01', 'N', '2025-02-28T00:00:00');"
    "INSERT INTO FILIAL (CDFILIAL, CDEMPRESA, NMFILIAL) VALUES ('F001', '01', 'Matriz');"
    "INSERT INTO FILIAL (CDFILIAL, CDEMPRESA, NMFILIAL) VALUES ('F002', '01', 'Filial Sul');"
    "INSERT INTO CENTCUST (CDCENTCUST, NMCENTCUST) VALUES ('C001', 'Produção');"
    "INSERT INTO CENTCUST (CDCENTCUST, NMCENTCUST) VALUES ('C002', 'Expedição');"
    "INSERT INTO CENTCUSTFIL (CDFILIAL, CDCENTCUST) VALUES ('F001', 'C001');"
    "INSERT INTO CENTCUSTFIL (CDFILIAL, CDCENTCUST) VALUES ('F002', 'C002');"
    "UPDATE BEMATIVO SET CDFILIAL = 'F001', CDCENTCUST = 'C001', DTAQUIBEMATIVO = '2025-01-01T00:00:00';"
    "UPDATE BEMATIVO SET VRAQUIBEMATIVO = 1200, IDDEPRECIAGRBEM = 'S', VRINIDEPBEM = 1200, QTMESDEPBEM = 12,"
    " DTINIDEPRECBEM = '2025-01-01T00:00:00', VRJADEPBEMATIVO = 200, QTMESJADEPBEM = 2"
    " WHERE CDBEMATIVO = '0000000001';"
    "UPDATE BEMATIVO SET VRAQUIBEMATIVO = 500 WHERE CDBEMATIVO = '0000000003'";

// The suite loads its companies, branches and asset values once, and SetUp rewinds whatever a
// movement changes, so a test does not inherit the write-offs or transfers of the one before. The
// static helpers taking a QDialog act inside a dialog, from the callback given to answerModal;
// press() works on the screen behind it, and rows() reads the outcome from the database file
// rather than from the screen.
class MovementsScreen : public AssetScreen {
protected:
    static void SetUpTestSuite()
    {
        // The base suite comes first because kExtra updates BEMATIVO rows that must already exist.
        // The text is read as UTF-8 for names such as Produção.
        AssetScreen::SetUpTestSuite();
        exec(QString::fromUtf8(kExtra));
    }
    void SetUp() override
    {
        // Done before the company is opened, so the list loads the rewound rows. Quantities go
        // back to 1 and 2, since a total write-off leaves 0 and a partial one leaves less. Asset
        // 0000000002 is left out: its write-off date is what the last test depends on.
        exec("DELETE FROM MOVBEMATIVO;"
             "UPDATE BEMATIVO SET DTBAIXATOTABEMA = NULL, DTBAIXAPARCBEMA = NULL, CDFILIAL = 'F001',"
             " CDCENTCUST = 'C001' WHERE CDBEMATIVO <> '0000000002';"
             "UPDATE BEMATIVO SET QTATUABEMATIVO = 1 WHERE CDBEMATIVO = '0000000001';"
             "UPDATE BEMATIVO SET QTATUABEMATIVO = 2 WHERE CDBEMATIVO = '0000000003'");
        AssetScreen::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before the screen is used.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(openCompany("01"));
    }

    // Uses EXPECT because the ASSERT macros need a function returning void. A name not found is
    // reported with its text and comes back as null, while the callers use the pointer at once, so
    // the names must match the dialog's components.
    template <class T> static T *in(QDialog *d, const char *name)
    {
        T *w = d->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Keyboard focus and the later isVisible() check need a dialog that is really shown and
    // active, so the callbacks call this before anything else.
    static void show(QDialog *d)
    {
        d->show();
        d->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
    }
    // Types into an edit and leaves it with Tab, as the clerk does.
    static void type(QDialog *d, const char *name, const QString &text)
    {
        auto *e = in<qvl::TEdit>(d, name);
        e->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        // Selecting everything makes the typed text replace the old value: a second call with "1"
        // after "5" gives 1, not 51.
        e->selectAll();
        QTest::keyClicks(e, text);
        // Tab moves the focus away, so whatever the dialog does when an edit is left has run
        // before the test reads the computed fields or the warning.
        QTest::keyClick(e, Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
    static void click(QDialog *d, const char *name)
    {
        in<qvl::TSpeedButton>(d, name)->Click();
        QCoreApplication::processEvents();
    }
    static void select(QDialog *d, const char *radio)
    {
        auto *r = in<qvl::TRadioButton>(d, radio);
        // The click lands near the left edge at mid height, on the radio's indicator, because the
        // centre of a wide control may lie beyond its text.
        QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(4, r->height() / 2));
        QCoreApplication::processEvents();
    }
    // Searches by QLineEdit, so it reads edits of different classes derived from it, including the
    // disabled or display-only ones.
    static QString text(QDialog *d, const char *name) { return in<QLineEdit>(d, name)->text(); }

    void press(const char *button)
    {
        // Click() is called directly, not through a mouse event, so the enabled state is asserted
        // first. Being an ASSERT in a helper, it stops only the helper; callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        auto *b = find<qvl::TSpeedButton>(button);
        ASSERT_TRUE(b->isEnabled()) << button;
        b->Click();
        QCoreApplication::processEvents();
    }
    // Turns each record into one string with its values joined by "|" and SQL nulls spelled
    // "null", so a comparison with a list checks the values, their order and the number of rows at
    // once.
    static QStringList rows(const QString &select)
    {
        QStringList out;
        // A unique connection name keeps this reader apart from other connections in the process;
        // adding one under a name already in use would replace it.
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(suite.db->path());
            db.open();
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(select)) << q.lastError().text().toStdString();
            while (q.next()) {
                QStringList values;
                // Values are cut to ten characters: 2025-04-15T00:00:00 becomes 2025-04-15, and a
                // ten-digit asset code stays whole. Anything longer is compared by its first ten
                // characters only.
                for (int i = 0; i < q.record().count(); ++i)
                    values << (q.value(i).isNull() ? QStringLiteral("null") : q.value(i).toString().left(10));
                out << values.join(QLatin1Char('|'));
            }
        }
        // The inner block has already destroyed the query and the database handle; Qt warns that
        // the connection is still in use if it is removed while they live.
        QSqlDatabase::removeDatabase(name);
        return out;
    }
};

TEST_F(MovementsScreen, AWriteOffShowsTheSaleResultBeforeItIsConfirmedAndCanBeUndone)
{
    ASSERT_NO_FATAL_FAILURE(goToAsset("0000000001"));
    ScriptedInteraction ui;
    QString shownResult, shownAccumulated;
    // Only registered here; it runs when press("sbtBaixa") opens the dialog. What it captures by
    // reference is therefore declared before it and checked after the press.
    ui.answerModal([&](QDialog *d) {
        show(d);
        EXPECT_EQ(text(d, "edtBem"), "PAT-001 - Torno mecanico");
        EXPECT_FALSE(in<QWidget>(d, "edtQtBaixa")->isEnabled()) << "a total write-off takes no quantity";
        in<qvl::TDateEditPlus>(d, "depDtBaixa")->SetDate(QDate(2025, 4, 15));
        auto *reason = in<QComboBox>(d, "cbxMotivo");
        // Picked by its code, not by the text shown, which the grid later gives as "Venda". An
        // unknown code would give index -1 and leave no reason selected.
        reason->setCurrentIndex(reason->findData(QStringLiteral("VE")));
        type(d, "edtVrVenda", "1.000,00");
        // March and April counted as the close would: 200,00 + 2 × 100,00.
        shownAccumulated = text(d, "edtVrDepAcum");
        shownResult = text(d, "edtVrResultado");
        // The answer is queued before the click, because the question is asked while the click is
        // still being handled.
        ui.answerMessage(qvl::mrYes);
        click(d, "sbtConfirma");
        return d->result();
    });
    ASSERT_NO_FATAL_FAILURE(press("sbtBaixa"));
    EXPECT_EQ(shownAccumulated, "400,00");
    EXPECT_EQ(shownResult, "200,00"); // 1.000,00 − (1.200,00 − 400,00)
    // One message means the question was the only one: no warning came before it.
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.lastMessage(), "Confirma a baixa do bem PAT-001 - Torno mecanico? Resultado da venda: R$ 200,00.");
    // The stored figures must equal those the dialog showed: cost 1200, accumulated 400, so a book
    // value of 800 and a sale result of 1000 − 800 = 200.
    EXPECT_EQ(rows("SELECT IDTIPOMOVBEM, DTMOVBEM, IDMOTIVOBAIXA, IDTIPOMOVSPED, VRVENDA, VRCUSTOBAIXA,"
                   " VRDEPACUMBAIXA, VRRESULTADO, CDOPERADOR FROM MOVBEMATIVO"),
              QStringList{"BT|2025-04-15|VE|AT|1000|1200|400|200|TESTE"});
    EXPECT_EQ(rows("SELECT DTBAIXATOTABEMA, QTATUABEMATIVO FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'"),
              QStringList{"2025-04-15|0"});
    // The row on the screen as stored: written off, so no other write-off nor a transfer.
    EXPECT_EQ(currentAsset(), "0000000001");
    // This looks at the dataset behind the screen, where the row must have been refreshed without
    // reopening the company.
    EXPECT_FALSE(cdsBem()->FieldByName("DTBAIXATOTABEMA")->AsString().isEmpty());
    EXPECT_FALSE(find<QWidget>("sbtBaixa")->isEnabled());
    EXPECT_FALSE(find<QWidget>("sbtTransferencia")->isEnabled());

    ASSERT_NO_FATAL_FAILURE(showPage("tshMovimentacoes"));
    auto *grid = find<qvl::TDBGrid>("grdMovimentacoes");
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(grid->CellText(0, "DSTIPOMOVBEM"), "Baixa total");
    EXPECT_EQ(grid->CellText(0, "DSMOTIVOBAIXA"), "Venda");
    EXPECT_EQ(grid->CellText(0, "VRRESULTADO"), "200,00");

    // The asset sheet lists the movement as the page does.
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath("ficha.pdf");
        ScriptedInteraction sheet;
        // The sheet opens a modal preview, which this callback turns into a PDF file whose text is
        // read back below.
        sheet.answerModal([&](QDialog *d) { return readback::PrintPreviewToPdf(d, pdf); });
        find<qvl::TSpeedButton>("sbtFicha")->Click();
        ASSERT_TRUE(sheet.messages().isEmpty()) << sheet.lastMessage().toStdString();
        // Runs of white space and line breaks become single spaces, so neighbouring columns can be
        // matched as one string.
        const QString printed = readback::PdfText(pdf).simplified();
        // The page's columns, as narrow as on the screen: cost, accumulated, sale, result.
        const int at = printed.indexOf(QString::fromUtf8("Movimentações Data"));
        // The matches below start at this heading, since the same amounts could also stand earlier
        // on the sheet.
        ASSERT_GE(at, 0) << printed.toStdString();
        EXPECT_TRUE(printed.mid(at).contains("Venda 1 100")) << printed.toStdString();
        EXPECT_TRUE(printed.mid(at).contains("1.200,00 400,00 1.000,00 200,00")) << printed.toStdString();
    }

    // A fresh script, so that lastMessage() can only be the question about the undoing.
    ScriptedInteraction undo;
    undo.answerMessage(qvl::mrYes);
    ASSERT_NO_FATAL_FAILURE(press("sbtEstornaBaixa"));
    EXPECT_EQ(undo.lastMessage(), "Estornar a última baixa do bem PAT-001?");
    // Undoing removes the movement row itself instead of adding a reverse one; the date goes back
    // to null and the quantity to 1.
    EXPECT_TRUE(rows("SELECT * FROM MOVBEMATIVO").isEmpty());
    EXPECT_EQ(rows("SELECT DTBAIXATOTABEMA, QTATUABEMATIVO FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'"),
              QStringList{"null|1"});
    EXPECT_EQ(grid->model()->rowCount(), 0) << "the page follows the undo";
    EXPECT_TRUE(find<QWidget>("sbtBaixa")->isEnabled());
}

// Asset 0000000003 has two units and a cost of 500. Writing off 5 is refused with the dialog left
// open; writing off 1 in the same dialog is then accepted.
TEST_F(MovementsScreen, APartialWriteOffAboveTheQuantityLeftIsToldAndNothingIsStored)
{
    ASSERT_NO_FATAL_FAILURE(goToAsset("0000000003"));
    ScriptedInteraction ui;
    QString warning, afterRefusal;
    ui.answerModal([&](QDialog *d) {
        show(d);
        in<qvl::TDateEditPlus>(d, "depDtBaixa")->SetDate(QDate(2025, 5, 2));
        select(d, "rbtBaixaParcial");
        EXPECT_TRUE(in<QWidget>(d, "edtQtBaixa")->isEnabled());
        type(d, "edtQtBaixa", "5");
        warning = in<qvl::TLabel>(d, "lblAviso")->text();
        click(d, "sbtConfirma"); // refused: the dialog stays open
        afterRefusal = d->isVisible() ? QStringLiteral("open") : QStringLiteral("closed");
        type(d, "edtQtBaixa", "1");
        ui.answerMessage(qvl::mrYes);
        click(d, "sbtConfirma");
        return d->result();
    });
    ASSERT_NO_FATAL_FAILURE(press("sbtBaixa"));
    EXPECT_EQ(warning, "Quantidade baixada (5) maior que a quantidade atual do bem (2).");
    EXPECT_EQ(afterRefusal, "open");
    // The first message is the refusal, with the same words as the label in the dialog; the second
    // is the question answered with yes.
    ASSERT_EQ(ui.messages().size(), 2);
    EXPECT_EQ(ui.messages()[0].text, warning);
    // One unit of two is 50 percent, and 50 percent of 500 is a cost of 250.
    EXPECT_EQ(rows("SELECT IDTIPOMOVBEM, QTBAIXA, PCBAIXA, VRCUSTOBAIXA FROM MOVBEMATIVO"), QStringList{"BP|1|50|250"});
    // The partial date is filled while the total one stays null, and 2 − 1 leaves one unit.
    EXPECT_EQ(rows("SELECT DTBAIXATOTABEMA, DTBAIXAPARCBEMA, QTATUABEMATIVO FROM BEMATIVO"
                   " WHERE CDBEMATIVO = '0000000003'"),
              QStringList{"null|2025-05-02|1"});
    EXPECT_EQ(cdsBem()->FieldByName("QTATUABEMATIVO")->AsFloat(), 1) << "the row shows what is stored";
    EXPECT_TRUE(find<QWidget>("sbtEstornaBaixa")->isEnabled());
}

TEST_F(MovementsScreen, TheAssetsMarkedInTheListAreTransferredTogether)
{
    auto *grid = find<qvl::TDBGrid>("dbgPadrao");
    const QStringList codes = assetCodes();
    // The rows are looked up by code, so the test does not depend on the list's order. A missing
    // code gives -1, which is caught before it is used as a row.
    const int first = int(codes.indexOf("0000000001")), third = int(codes.indexOf("0000000003"));
    ASSERT_GE(first, 0);
    ASSERT_GE(third, 0);
    focus(grid);
    for (const int row : {first, third}) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 1));
        // The plain click selects the first row alone and the Ctrl click adds the other. The
        // position comes from visualRect, which is relative to the viewport, so the events go to
        // the viewport.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, row == first ? Qt::NoModifier : Qt::ControlModifier,
                          cell.center());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(grid->SelectedRows().size(), 2);

    ScriptedInteraction ui;
    QString assetsShown, branchName;
    ui.answerModal([&](QDialog *d) {
        show(d);
        assetsShown = in<qvl::TLabel>(d, "lblBensSel")->text();
        in<qvl::TDateEditPlus>(d, "depDtTransf")->SetDate(QDate(2025, 6, 2));
        // F2 lists the company's branches, then the cost centres of the branch chosen.
        for (const auto &[edit, field, code] :
             {std::tuple{"edtCdFilial", "CDFILIAL", "F002"}, std::tuple{"edtCdCentCust", "CDCENTCUST", "C002"}}) {
            auto *e = in<qvl::TEdit>(d, edit);
            e->setFocus(Qt::OtherFocusReason);
            QCoreApplication::processEvents();
            // The choice is queued before F2, because the lookup opens and is answered while the
            // key is handled.
            ui.chooseRow(QString::fromLatin1(field), QString::fromLatin1(code));
            QTest::keyClick(e, Qt::Key_F2);
            QCoreApplication::processEvents();
            // After the branch alone, confirming must be refused with a message and leave the
            // dialog usable, as the second pass still has to choose the cost centre.
            if (e == in<qvl::TEdit>(d, "edtCdFilial")) {
                branchName = text(d, "edtNmFilial");
                click(d, "sbtConfirma"); // no cost centre yet
            }
        }
        ui.answerMessage(qvl::mrNo); // the apportionment stays
        click(d, "sbtConfirma");
        return d->result();
    });
    ASSERT_NO_FATAL_FAILURE(press("sbtTransferencia"));
    EXPECT_EQ(assetsShown, "PAT-001, PAT-003");
    EXPECT_EQ(branchName, "Filial Sul");
    ASSERT_EQ(ui.lookups().size(), 2);
    EXPECT_EQ(ui.lookups()[0].rowCount, 2) << "the company's branches";
    // CENTCUSTFIL ties C002 to F002 and C001 to F001, so one row shows that the lookup is filtered
    // by the branch just chosen.
    EXPECT_EQ(ui.lookups()[1].rowCount, 1) << "the cost centres of F002 alone";
    ASSERT_EQ(ui.messages().size(), 2);
    EXPECT_EQ(ui.messages()[0].text, "Centro de custo de destino deve ser informado.");
    // One movement per asset, each with its own origin. The extra parentheses keep the commas
    // inside the braces from splitting the macro's arguments.
    EXPECT_EQ(
        rows("SELECT CDBEMATIVO, IDTIPOMOVBEM, DTMOVBEM, CDFILIALORIG, CDCENTCUSTORIG, CDFILIALDEST,"
             " CDCENTCUSTDEST FROM MOVBEMATIVO ORDER BY CDBEMATIVO"),
        (QStringList{"0000000001|TR|2025-06-02|F001|C001|F002|C002", "0000000003|TR|2025-06-02|F001|C001|F002|C002"}));
    EXPECT_EQ(rows("SELECT CDBEMATIVO, CDFILIAL, CDCENTCUST FROM BEMATIVO WHERE CDBEMATIVO IN"
                   " ('0000000001', '0000000003') ORDER BY 1"),
              (QStringList{"0000000001|F002|C002", "0000000003|F002|C002"}));
    ASSERT_NO_FATAL_FAILURE(goToAsset("0000000003"));
    EXPECT_EQ(cdsBem()->FieldByName("CDFILIAL")->AsString(), "F002") << "the list shows the new place";
}

// Asset 0000000002 comes with a write-off date but no row in MOVBEMATIVO, which SetUp has emptied.
// The undo button is on because of the date, yet pressing it ends in a notice and the date stays.
TEST_F(MovementsScreen, AWrittenOffAssetTakesNoMovement)
{
    ASSERT_NO_FATAL_FAILURE(goToAsset("0000000002"));
    EXPECT_FALSE(find<QWidget>("sbtBaixa")->isEnabled());
    EXPECT_FALSE(find<QWidget>("sbtTransferencia")->isEnabled());
    EXPECT_TRUE(find<QWidget>("sbtEstornaBaixa")->isEnabled()) << "its write-off may be undone";
    ScriptedInteraction ui;
    ui.answerMessage(qvl::mrYes);
    ASSERT_NO_FATAL_FAILURE(press("sbtEstornaBaixa"));
    // Written off before movements were recorded: there is nothing to give back.
    EXPECT_EQ(ui.lastMessage(), "O bem 0000000002 não tem baixa a estornar.");
    EXPECT_EQ(rows("SELECT DTBAIXATOTABEMA FROM BEMATIVO WHERE CDBEMATIVO = '0000000002'"), QStringList{"2023-05-10"});
}

} // namespace
