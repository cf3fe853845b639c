// The asset form as a data-entry clerk types it: nothing typed is dropped without a word,
// Enter moves on from every field, the fields a save demands are marked and led to, and the
// navigation bar and the amounts read as what they are.
#include "AssetScreenFixture.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/ui/TDBEdit.h"
#include "qvl/ui/TLabel.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

using qpx::test::AssetScreen;

// Drives the asset form with simulated keys, clicks and pastes, then reads back field text, focus,
// dataset state and the messages or notices gathered by a ScriptedInteraction. The suite set-up
// adds one group, one depreciation type and one regime to the shared database, and depreciates()
// enters their codes so that the amount fields become enabled. Entry tests call insertAsset()
// first and end with cancel() instead of posting; the last test browses a stored asset and changes
// its row directly.
class AssetEntry : public AssetScreen {
protected:
    // A group, a type and a regime that depreciate, so the accounting values can be typed.
    static void SetUpTestSuite()
    {
        // The base set-up comes first because the inserts need its database; if it fails, the
        // macro returns here and they do not run.
        ASSERT_NO_FATAL_FAILURE(AssetScreen::SetUpTestSuite());
        exec("INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM, QTMESDEPREGRBEM, QTMESDEPREFISC,"
             " IDDEPRECIAGRBEM, IDDEPRECIAFISC) VALUES ('01', '000001', 'Móveis', 120, 120, 'S', 'S');"
             "INSERT INTO TIPODEPREC (CDEMPRESA, CDTIPODEPREC, NMTIPODEPREC, NRCOETIPODEP, NRCOETIPODEPFIS,"
             " VRTXINCFISTPDEP, VRTXINCFISTPFIS) VALUES ('01', '000001', 'Um turno', 1, 1, 0, 0);"
             "INSERT INTO REGIMEBEM (CDEMPRESA, CDREGIMEBEM, NMREGIMEBEM, IDDEPREGBEM, IDDEPREGBEMFIS)"
             " VALUES ('01', '000001', 'Próprio', 'S', 'S')");
    }
    void insertAsset()
    {
        openCompany(QStringLiteral("01"));
        QTest::mouseClick(widget("sbtIncluir"), Qt::LeftButton);
        ASSERT_EQ(cdsBem()->State(), qvl::DataSetState::Insert);
    }
    QString text(const char *edit) const { return find<qvl::TCustomEdit>(edit)->text(); }
    void cancel()
    {
        ScriptedInteraction ui;
        cdsBem()->Cancel();
    }
    // As a group that depreciates does: the accounting values can be typed.
    void depreciates()
    {
        const std::pair<const char *, const char *> codes[] = {
            {"dbeCdGrupoBem", "1"}, {"dbeCdTipoDeprec", "1"}, {"dbeCdRegimeBem", "1"}};
        ScriptedInteraction ui;
        for (const auto &[edit, code] : codes) {
            focus(widget(edit));
            QTest::keyClicks(widget(edit), QString::fromLatin1(code));
        }
        // Focusing the next code leaves the one before it, but the regime is last in the loop;
        // this move leaves it too, so its exit handling is done before the checks.
        focus(widget("dbeNmBem"));
        ASSERT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
        ASSERT_TRUE(widget("dbeVrAquiBem")->isEnabled());
    }
};

TEST_F(AssetEntry, RefusedOrCutTypingIsReportedOncePerVisit)
{
    struct Case {
        const char *edit;
        QString typed;
        QString kept;
        QString message;
        QString again; // typed on the next visit: refused for the same reason
    };
    // The kept text is what remains after the refused keys: 12ab3 loses a and b and leaves 123,
    // two refusals but one notice; 60 letters n are cut to 50.
    const Case cases[] = {
        {"dbeVrAquiBem", "-5000", "5000", "Este campo não aceita valores negativos.", "-"},
        {"dbeQtOrigBem", "12ab3", "123", "Este campo aceita apenas números.", "a"},
        {"dbeCdGrupoBem", "1x", "1", "O caractere \"x\" não é aceito neste campo.", "x"},
        {"dbeNmBem", QString(60, u'n'), QString(50, u'n'), "Este campo aceita no máximo 50 caracteres.",
         QString(51, u'n')},
    };
    insertAsset();
    depreciates();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edit);
        ScriptedInteraction ui;
        auto *edit = find<qvl::TCustomEdit>(c.edit);
        focus(edit);
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(edit->text(), c.kept);
        // One word for the visit, however many keys were refused, and no dialog.
        EXPECT_EQ(ui.notices(), QStringList{c.message});
        EXPECT_TRUE(ui.messages().isEmpty());
        // A later visit is told again.
        edit->clear();
        // The visit ends when focus goes elsewhere; without this move the keys below would belong
        // to the first visit and add no notice.
        focus(widget("dbeNmAbreBem"));
        focus(edit);
        // The field was emptied, so the name needs 51 letters to go one past its limit, while a
        // single refused key is enough for the others.
        QTest::keyClicks(edit, c.again);
        EXPECT_EQ(ui.notices(), (QStringList{c.message, c.message}));
        edit->clear();
        focus(widget("dbeNmAbreBem"));
    }
    cancel();
}

TEST_F(AssetEntry, PastedTextPassesTheSameFilters)
{
    insertAsset();
    depreciates();
    ScriptedInteraction ui;
    auto *edit = find<qvl::TCustomEdit>("dbeVrAquiBem");
    focus(edit);
    QGuiApplication::clipboard()->setText(QStringLiteral("-1250,5"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    // Just the minus sign is dropped; the digits and the decimal comma stay, so a paste is
    // filtered and not rejected whole.
    EXPECT_EQ(edit->text(), QStringLiteral("1250,5"));
    EXPECT_EQ(ui.notices(), QStringList{QStringLiteral("Este campo não aceita valores negativos.")});

    auto *name = find<qvl::TCustomEdit>("dbeNmBem");
    focus(name);
    QGuiApplication::clipboard()->setText(QString(200, u'a'));
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(name->text().size(), 50);
    // The same ui still holds the notice of the amount field, so the last entry is the one for the
    // name.
    EXPECT_EQ(ui.notices().last(), QStringLiteral("Este campo aceita no máximo 50 caracteres."));
    cancel();
}

TEST_F(AssetEntry, EnterMovesOnFromCodesWhoseFilterTakesOnlyDigits)
{
    insertAsset();
    ScriptedInteraction ui;
    for (const char *name : {"dbeCdGrupoBem", "dbeCdTipoDeprec", "dbeCdRegimeBem", "dbeNrNotaFiscBem"}) {
        SCOPED_TRACE(name);
        QWidget *edit = widget(name);
        focus(edit);
        QTest::keyClick(edit, Qt::Key_Return);
        // Lets a focus change that waits in the event queue happen before focus is read.
        QCoreApplication::processEvents();
        EXPECT_NE(QApplication::focusWidget(), edit);
    }
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    cancel();
}

TEST_F(AssetEntry, RequiredFieldsAreMarkedAndEnterLeadsToThoseOfTheNextPage)
{
    insertAsset();
    for (const char *label :
         {"lblCdPatriBem", "lblNmBem", "lblQtOrigBem", "lblVrAquiBem", "lblCdFilial", "lblCdCentCust", "lblCdSetor"})
        EXPECT_TRUE(find<qvl::TLabel>(label)->RequiredMark()) << label;
    EXPECT_FALSE(find<qvl::TLabel>("lblNmAbreBem")->RequiredMark());
    EXPECT_EQ(find<qvl::TLabel>("lblCdPatriBem")->Caption(), QStringLiteral("Código do Patrimônio"));

    // The insert starts at the patrimony code, placed before the name.
    EXPECT_EQ(QApplication::focusWidget(), widget("dbeCdPatriBem"));
    ScriptedInteraction ui;
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("PAT-900"));
    // Enter through the whole page: past its last field the branch comes, on its page.
    QWidget *formulario = widget("tshFormulario");
    // The loop ends once focus is outside the page; the limit of 100 presses keeps a focus cycle
    // within the page from hanging the test, and the checks below then fail.
    for (int i = 0; i < 100 && formulario->isAncestorOf(QApplication::focusWidget()); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(pages()->currentWidget(), widget("tshDadosComplementares"));
    EXPECT_EQ(QApplication::focusWidget(), widget("dbeCdFilial"));
    EXPECT_EQ(cdsBem()->State(), qvl::DataSetState::Insert);
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    cancel();
}

TEST_F(AssetEntry, CounterCountsAssetsOnEveryPageAndAmountsShowCents)
{
    // Written before the company is opened, so the amounts are there when its assets are loaded.
    // The second value has one decimal and must be padded: 1234.5 reads 1.234,50.
    exec("UPDATE BEMATIVO SET VRFALTADEPBEM = 137544.35, VRULTDEPBEM = 1234.5 WHERE CDBEMATIVO = '0000000002'");
    openCompany(QStringLiteral("01"));
    goToAsset("0000000002");
    const int count = cdsBem()->RecordCount();
    ASSERT_GT(count, 1);
    const QString expected = QStringLiteral("Registro %1 de %2").arg(cdsBem()->RecNo()).arg(count);
    for (const char *page : {"tshObservacaoFoto", "tshDadosDepreciacao", "tshFormulario"}) {
        showPage(page);
        EXPECT_EQ(find<qvl::TLabel>("lblContador")->text(), expected) << page;
    }
    showPage("tshDadosDepreciacao");
    EXPECT_EQ(text("dbeVrFaltaDepBem"), QStringLiteral("137.544,35"));
    EXPECT_EQ(text("dbeVrUltDepBem"), QStringLiteral("1.234,50"));
    // The database is shared by the suite, so the amounts are cleared again for tests that run
    // later.
    exec("UPDATE BEMATIVO SET VRFALTADEPBEM = NULL, VRULTDEPBEM = NULL WHERE CDBEMATIVO = '0000000002'");
}

} // namespace
