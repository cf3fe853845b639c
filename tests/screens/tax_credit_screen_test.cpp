// The "Créditos de Impostos" page against a real server: the PIS/COFINS lists, storing and
// deleting credits with their installments, the invoice load and the installment list
// following the credit. Company 05 is this suite's own (closed up to March 2025).
#include "AssetScreenFixture.h"

#include "asset/ManutBemScreen.h"
#include "qvl/data/DataSource.h"
#include "qvl/services/Consiste.h"
#include "qvl/ui/TDBComboBox.h"
#include "qvl/ui/TDBNavigator.h"
#include "qvl/ui/TSpeedButton.h"
#include "shared/DetailSets.h"

#include <QAction>

namespace {

using namespace qpx::test;

// RELIMPOSTO ties the IMPOSTO codes of a credit to the IMPOSTONFE codes of an invoice, 50 to 03
// and 60 to 04, while 02 points at X, which matches nothing. Asset 2 has credit 01 in 48
// installments, 01/2024 to 12/2027, of which 15 fall before the closing of March 2025, and credit
// 50 in 12, all before it. Installment 13 gets month 12 % 12 + 1 = 1 and year 2024 + 12 / 12 =
// 2025. The other assets differ in their PIS/COFINS codes, invoice and acquisition date.
const char *const kTaxFixture = R"SQL(
INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('05', 'Empresa Creditos');
INSERT INTO PARAMEMPRESA (CDEMPRESA, IDUSAPTRBAIX, DTFECHAFISCAL) VALUES ('05', 'N', '2025-03-31T00:00:00');
INSERT INTO FILIAL (CDFILIAL, CDEMPRESA, NMFILIAL) VALUES ('0501', '05', 'Matriz');
INSERT INTO IMPOSTONFE (CDIMPOSTONFE, NMIMPOSTONFE) VALUES ('01', 'ICMS'), ('02', 'IPI'), ('03', 'PIS'), ('04', 'COFINS');
INSERT INTO IMPOSTO (CDIMPOSTO, NMIMPOSTO) VALUES ('01', 'ICMS'), ('02', 'IPI'), ('50', 'PIS'), ('60', 'COFINS');
INSERT INTO RELIMPOSTO (CDIMPOSTO, CDIMPOSTONFE) VALUES ('01', '01'), ('02', 'X'), ('50', '03'), ('60', '04');
INSERT INTO PRODUTO (CDEMPRESA, CDPRODUTO, CDARVPROD, NMPRODUTO, CDNVPRODUTO) VALUES ('05', 'P1', '0101', 'Torno', '3');
INSERT INTO NFENTRADA (CDEMPRESA, NRLANCTONF, CDFORNECED, CDSERIEENTR, NRNOTAFISC, DTEMISSAO, DTENTRSAID, VRNOTAFISC,
  CDFILIRECE) VALUES ('05', '0000000001', 'F1', '1', '100', '2025-02-01T00:00:00', '2025-02-03T00:00:00', 10500, '0501'),
  ('05', '0000000002', 'F1', '1', '101', '2025-02-01T00:00:00', '2025-02-03T00:00:00', 500, '0501');
INSERT INTO ITEMNFENTRADA (CDEMPRESA, NRLANCTONF, NRITEMNF, CDPRODUTO, QTITEMNF, VRUNITITEMNF, VRTOTITEMNF) VALUES
  ('05', '0000000001', 1, 'P1', 1, 10000, 10000), ('05', '0000000002', 1, 'P1', 1, 500, 500);
INSERT INTO IMPITEMNFENTRADA (CDEMPRESA, NRLANCTONF, NRITEMNF, CDIMPOSTONFE, VRBASEIMPOSTO, VRALIQIMPOSTO, VRIMPOSTO) VALUES
  ('05', '0000000001', 1, '01', 10000, 18, 1800), ('05', '0000000001', 1, '02', 10000, 5, 500),
  ('05', '0000000001', 1, '03', 10000, 1.65, 165), ('05', '0000000001', 1, '04', 10000, 7.6, 760);
INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, DTAQUIBEMATIVO, VRAQUIBEMATIVO, QTMESDEPBEM,
  IDTPAPROPPISCOF, IDIDENTBEMPISCOF, IDINDICUTLPISCOF, IDNRPARCPISCOF, NRLANCTONF) VALUES
  ('05', '0000000001', 'C-01', 'Prensa', '2025-05-10T00:00:00', 10000, 60, '10', '04', '01', '02', NULL),
  ('05', '0000000002', 'C-02', 'Galpao', '2024-01-05T00:00:00', 50000, 300, '11', '01', '01', NULL, NULL),
  ('05', '0000000003', 'C-03', 'Sem codigos', '2025-02-10T00:00:00', 9000, 60, NULL, '07', NULL, NULL, NULL),
  ('05', '0000000004', 'C-04', 'Sem credito', '2025-02-10T00:00:00', 500, 60, '99', '04', '01', '02', '0000000002'),
  ('05', '0000000005', 'C-05', 'Da nota', '2025-02-03T00:00:00', 10000, 120, '10', '04', '01', '04', '0000000001'),
  ('05', '0000000006', 'C-06', 'Sem data', NULL, 7600, 60, '10', '04', '01', '01', NULL);
INSERT INTO IMPOSTOBEM (CDEMPRESA, CDBEMATIVO, CDIMPOSTO, VRIMPOSTPAGOBEM) VALUES
  ('05', '0000000002', '01', 480), ('05', '0000000002', '50', 120);
WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 48)
INSERT INTO PARCELACIAP (CDEMPRESA, CDBEMATIVO, CDIMPOSTO, NRPARCELACIAP, COMPETENCIA, VRPARCELACIAP, VRCOEFIPARCCIAP,
  VRAPROPARCCIAP) SELECT '05', '0000000002', '01', printf('%05d', I), printf('%02d/%04d', (I - 1) % 12 + 1, 2024 + (I - 1) / 12),
  10, 1, 10 FROM N;
WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 12)
INSERT INTO PARCELACIAP (CDEMPRESA, CDBEMATIVO, CDIMPOSTO, NRPARCELACIAP, COMPETENCIA, VRPARCELACIAP, VRCOEFIPARCCIAP,
  VRAPROPARCCIAP) SELECT '05', '0000000002', '50', printf('%05d', I), printf('%02d/2024', I), 10, 1, 10 FROM N;
)SQL";

// Tests reach the credit page through openCredits, change it with choose or typeCredit, and check
// both sides: the client sets on the screen, and the database file through scalar on a connection
// of its own. A value that only looks right on the screen is therefore caught.
class TaxCreditScreen : public AssetScreen {
protected:
    static void SetUpTestSuite()
    {
        // Without the wrapper a failed base set-up would only return here, and the inserts would
        // go on against a database that is not ready.
        ASSERT_NO_FATAL_FAILURE(AssetScreen::SetUpTestSuite());
        ASSERT_NO_FATAL_FAILURE(exec(QString::fromUtf8(kTaxFixture)));
    }

    qvl::TClientDataSet *credits() const { return find<qvl::TClientDataSet>("cdsImpostoBem"); }
    qvl::TClientDataSet *installments() const { return find<qvl::TClientDataSet>("cdsParcela"); }
    qvl::TDBComboBox *list(const char *name) const { return find<qvl::TDBComboBox>(name); }

    // The asset's credit page, the company's list loaded.
    void openCredits(const char *asset)
    {
        static bool opened = false;
        (void)opened;
        // The company is loaded only when it is not the open one, so moving between its assets
        // within a test keeps the loaded list. After a change made directly in the database, this
        // method does not load the company again.
        if (!cdsBem()->Active() || company() != QLatin1String("05")) {
            ASSERT_NO_FATAL_FAILURE(openCompany(QStringLiteral("05")));
        }
        showPage("tshPadrao");
        ASSERT_NO_FATAL_FAILURE(goToAsset(asset));
        showPage("tshCiap");
        // The page change has to point dtsPadrao at the credits: the tests expect the store,
        // cancel and delete buttons to work on this set.
        ASSERT_EQ(frmManutBem->dtsPadrao->DataSet(), credits());
    }
    // A choice of the user in a list: the asset goes into edit as the list's mouse press puts
    // it, then the item is activated.
    void choose(const char *listName, const QString &itemText)
    {
        qvl::TDBComboBox *c = list(listName);
        if (cdsBem()->State() == qvl::DataSetState::Browse)
            cdsBem()->Edit();
        // An empty text means no choice: item 0 when the list has a blank first entry, otherwise
        // index -1, which clears the selection. For other texts -1 means not found, and the
        // assertion below stops the test.
        const int i = itemText.isEmpty() ? (c->itemText(0).isEmpty() ? 0 : -1) : c->findText(itemText);
        ASSERT_TRUE(i >= 0 || itemText.isEmpty()) << itemText.toStdString();
        c->setCurrentIndex(i);
        // setCurrentIndex does not emit activated, which Qt sends for a user's choice only, so it
        // is sent by hand.
        emit c->activated(i);
        QCoreApplication::processEvents();
    }
    void click(const char *button)
    {
        find<qvl::TSpeedButton>(button)->Click();
        QCoreApplication::processEvents();
    }
    // A new credit typed into the list and stored with the post button.
    void typeCredit(const QString &code, const QString &value)
    {
        // Inserts only from browse; a set that is already in insert or edit has its current row
        // filled in instead. Code and value are set as text, the value with a decimal comma, as in
        // 1000,00.
        if (credits()->State() == qvl::DataSetState::Browse)
            credits()->Insert();
        credits()->FieldByName("CDIMPOSTO")->SetText(code);
        credits()->FieldByName("VRIMPOSTPAGOBEM")->SetText(value);
        click("sbtGravar");
    }
    // Returns the first column of the first row. A failing statement and a result without rows are
    // both reported as a failure with the SQL, so a missing record cannot pass for a zero; a
    // stored NULL comes back as a null value without a failure.
    static QVariant scalar(const QString &sql)
    {
        const QString name = QUuid::createUuid().toString();
        QVariant v;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(suite.db->path());
            db.open();
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                v = q.value(0);
            else
                ADD_FAILURE() << q.lastError().text().toStdString() << " | " << sql.toStdString();
        }
        QSqlDatabase::removeDatabase(name);
        return v;
    }
    static int installmentCount(const char *asset, const char *tax)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM PARCELACIAP WHERE CDEMPRESA = '05' AND CDBEMATIVO = '%1'"
                                     " AND CDIMPOSTO = '%2'")
                          .arg(asset, tax))
            .toInt();
    }
    // The amount of installment 00001. The tests compare it with the credit's value divided by the
    // number of installments, to tell whether the installments were made again.
    static double firstInstallment(const char *asset, const char *tax)
    {
        return scalar(
                   QStringLiteral("SELECT VRPARCELACIAP FROM PARCELACIAP WHERE CDEMPRESA = '05' AND CDBEMATIVO = '%1'"
                                  " AND CDIMPOSTO = '%2' AND NRPARCELACIAP = '00001'")
                       .arg(asset, tax))
            .toDouble();
    }
    // Reads the client set by row number, without navigation calls, and gives the codes in the
    // set's own order. It shows what the screen holds, not what the server stored.
    QStringList creditCodes() const
    {
        QStringList out;
        for (int row = 0; row < credits()->RecordCount(); ++row)
            out << credits()->RowValue(row, credits()->FieldByName("CDIMPOSTO")->Index()).toString();
        return out;
    }
};

// These have to match the list entries letter for letter, since findText looks for the exact text
// by default and the displayed text is compared whole.
const QString Tipo10 = QStringLiteral("10 - Crédito Aplicado Sobre o Valor de Aquisição");
const QString Tipo09 = QStringLiteral("09 - Crédito com Base nos Encargos de Depreciação");
const QString Tipo99 = QStringLiteral("99 - Sem Geração de Crédito");
const QString Maquinas = QStringLiteral("04 - Máquinas");
const QString Producao = QStringLiteral("01 - Produção de Bens Destinados a Venda");
const QString Meses12 = QStringLiteral("12 Meses");

TEST_F(TaxCreditScreen, PisCofinsListsShowTheStoredCodesAndFollowTheType)
{
    ScriptedInteraction ui;
    // identOn covers the identifier and the use, which are switched together; parcOn covers the
    // number of installments. Type 10 enables all three and 11 only the first two. Asset 4 has 04,
    // 01 and 02 stored behind its type 99, yet the lists must come up blank. Asset 3 has no type,
    // and then nothing is disabled.
    const struct {
        const char *asset;
        QString tipo, ident, util, parc;
        bool identOn, parcOn;
    } cases[] = {
        {"0000000001", Tipo10, Maquinas, Producao, Meses12, true, true},
        {"0000000004", Tipo99, "", "", "", false, false}, // 99 shows its dependants empty
        {"0000000003", "", "", "", "", true, true},       // identifier 07 is not in the table
        {"0000000002", QStringLiteral("11 - Crédito com Base nos Encargos de Amortização"),
         QStringLiteral("01 - Edificações e Benfeitorias em Imóveis Próprios"), Producao, "", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asset);
        ASSERT_NO_FATAL_FAILURE(openCredits(c.asset));
        EXPECT_EQ(list("dbcTpAprpPIS_Co")->currentText(), c.tipo);
        EXPECT_EQ(list("dbcIdIdenfiBem")->currentText(), c.ident);
        EXPECT_EQ(list("dbcIndcUtil")->currentText(), c.util);
        EXPECT_EQ(list("dbcNumParc")->currentText(), c.parc);
        EXPECT_EQ(list("dbcIdIdenfiBem")->isEnabled(), c.identOn);
        EXPECT_EQ(list("dbcIndcUtil")->isEnabled(), c.identOn);
        EXPECT_EQ(list("dbcNumParc")->isEnabled(), c.parcOn);
        EXPECT_EQ(list("dbcNumParc")->color(), c.parcOn ? "clWindow" : "clBtnFace");
    }
    // Picking 09 empties and disables the installments and puts the credit list in insert.
    ASSERT_NO_FATAL_FAILURE(openCredits("0000000001"));
    ASSERT_NO_FATAL_FAILURE(choose("dbcTpAprpPIS_Co", Tipo09));
    EXPECT_EQ(list("dbcNumParc")->currentText(), QString());
    EXPECT_FALSE(list("dbcNumParc")->isEnabled());
    EXPECT_TRUE(list("dbcIdIdenfiBem")->isEnabled());
    EXPECT_EQ(credits()->State(), qvl::DataSetState::Insert) << "the asset has no credit yet";
    // Typing picks as in every list: the code, or the first letter of its text.
    QTest::keyClicks(list("dbcIdIdenfiBem"), "01");
    EXPECT_EQ(list("dbcIdIdenfiBem")->currentText(),
              QStringLiteral("01 - Edificações e Benfeitorias em Imóveis Próprios"));
    QTest::keyClicks(list("dbcIdIdenfiBem"), "v");
    EXPECT_EQ(list("dbcIdIdenfiBem")->currentText(), QStringLiteral("06 - Veículos"));
    QTest::keyClick(list("dbcIdIdenfiBem"), Qt::Key_Up);
    EXPECT_EQ(list("dbcIdIdenfiBem")->currentText(), QStringLiteral("05 - Equipamentos"));
    // Cancelling the list undoes the choice.
    click("sbtCancelar");
    EXPECT_EQ(cdsBem()->State(), qvl::DataSetState::Browse);
    EXPECT_EQ(list("dbcTpAprpPIS_Co")->currentText(), Tipo10);
    EXPECT_EQ(list("dbcNumParc")->currentText(), Meses12);
    EXPECT_EQ(list("dbcIdIdenfiBem")->currentText(), Maquinas);
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
}

// The lists are chosen from the keyboard too: the typed codes go through the same change as
// a choice with the mouse and are stored with the asset.
TEST_F(TaxCreditScreen, CodesTypedInTheListsAreStored)
{
    ScriptedInteraction ui;
    ASSERT_NO_FATAL_FAILURE(openCredits("0000000006"));
    // A single 4 is enough for the last list: it picks 48 Meses, which is stored as 04. The
    // fixture gives this asset 10, 04, 01 and 01, so all but the type really change.
    const struct {
        const char *list, *typed;
    } typed[] = {{"dbcTpAprpPIS_Co", "10"}, {"dbcIdIdenfiBem", "06"}, {"dbcIndcUtil", "03"}, {"dbcNumParc", "4"}};
    for (const auto &t : typed) {
        SCOPED_TRACE(t.list);
        focus(list(t.list));
        QTest::keyClicks(list(t.list), QString::fromLatin1(t.typed));
        QTest::qWait(QApplication::keyboardInputInterval() + 50); // the next list starts a new search
    }
    EXPECT_EQ(list("dbcNumParc")->currentText(), QStringLiteral("48 Meses"));
    EXPECT_NE(credits()->State(), qvl::DataSetState::Browse) << "a change in a list puts the credits into editing";
    // No tax code or value was typed into the credits, and the store passes even though the
    // fixture gives this asset no acquisition date.
    click("sbtGravar");
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    // Joining the four codes checks them in one query: 10, 06, 03 and 04. In SQL a NULL among them
    // would make the whole result NULL, so a code that was left empty cannot go unnoticed.
    EXPECT_EQ(scalar("SELECT IDTPAPROPPISCOF || IDIDENTBEMPISCOF || IDINDICUTLPISCOF || IDNRPARCPISCOF FROM BEMATIVO"
                     " WHERE CDEMPRESA = '05' AND CDBEMATIVO = '0000000006'")
                  .toString(),
              "10060304");
}

TEST_F(TaxCreditScreen, TheCompletenessRuleStopsTheStoreAtTheFirstMissingList)
{
    ScriptedInteraction ui;
    ASSERT_NO_FATAL_FAILURE(openCredits("0000000003"));
    // The texts run in the order type, identifier, use, installments. Each row leaves blank the
    // list that its message names, and the focus must land on that list. The type 09 rows give no
    // installments, as that type has them disabled.
    const struct {
        const char *name;
        QString tipo, ident, util, parc;
        const char *message;
        const char *focused;
    } cases[] = {
        {"installments only", "", "", "", Meses12, "Tipo de Apropriaçao deve ser informado.", "dbcTpAprpPIS_Co"},
        {"type 10 without installments", Tipo10, Maquinas, Producao, "", "Nr. de Parcelas devem ser informadas.",
         "dbcNumParc"},
        {"type 09 without identifier", Tipo09, "", Producao, "", "Identificador do Bem deve ser informado.",
         "dbcIdIdenfiBem"},
        {"type 09 without use", Tipo09, Maquinas, "", "", "Indicador de Utilização deve ser informado.", "dbcIndcUtil"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        // The type comes last because choosing it can empty and disable the other lists; the
        // dependants are set while they are still open to a choice.
        ASSERT_NO_FATAL_FAILURE(choose("dbcNumParc", c.parc));
        ASSERT_NO_FATAL_FAILURE(choose("dbcIdIdenfiBem", c.ident));
        ASSERT_NO_FATAL_FAILURE(choose("dbcIndcUtil", c.util));
        if (!c.tipo.isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(choose("dbcTpAprpPIS_Co", c.tipo));
        }
        click("sbtGravar");
        EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(c.message));
        EXPECT_EQ(QApplication::focusWidget(), widget(c.focused));
        // Puts the stored codes back, so a choice made for one row does not carry over to the
        // next.
        click("sbtCancelar");
        EXPECT_TRUE(scalar("SELECT IDTPAPROPPISCOF IS NULL FROM BEMATIVO WHERE CDBEMATIVO = '0000000003'"
                           " AND CDEMPRESA = '05'")
                        .toBool());
    }
    // Type 99 needs nothing else: the codes are stored with the asset, no credit is sent.
    ui.clear();
    ASSERT_NO_FATAL_FAILURE(choose("dbcTpAprpPIS_Co", Tipo99));
    click("sbtGravar");
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    // COALESCE is needed because a NULL operand would turn the joined text into NULL; the dash
    // stands for the cleared identifier, which was 07.
    EXPECT_EQ(scalar("SELECT IDTPAPROPPISCOF || '/' || COALESCE(IDIDENTBEMPISCOF, '-') FROM BEMATIVO"
                     " WHERE CDEMPRESA = '05' AND CDBEMATIVO = '0000000003'")
                  .toString(),
              "99/-")
        << "the identifier that type 99 hides is cleared";
    EXPECT_EQ(cdsBem()->State(), qvl::DataSetState::Browse);
    EXPECT_EQ(cdsBem()->ChangeCount(), 0) << "the asset record was stored and merged";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM IMPOSTOBEM WHERE CDEMPRESA = '05' AND CDBEMATIVO = '0000000003'").toInt(),
              0);
    EXPECT_TRUE(credits()->IsEmpty()) << "the empty row was dropped by the reload";
}

TEST_F(TaxCreditScreen, StoringCreditsGeneratesAndRegeneratesTheirInstallments)
{
    ScriptedInteraction ui;
    ASSERT_NO_FATAL_FAILURE(openCredits("0000000001"));
    // Tax 1 is checked as typed and stored as 01, with its 48 installments (all in open
    // months: the asset was acquired after the last closing).
    typeCredit("1", "1000,00");
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_EQ(creditCodes(), QStringList{"01"});
    EXPECT_EQ(credits()->FieldByName("NMIMPOSTO")->AsString(), "ICMS");
    EXPECT_EQ(installmentCount("0000000001", "01"), 48);
    // 1000,00 over 48 installments is 20.8333, stored as 20.83.
    EXPECT_DOUBLE_EQ(firstInstallment("0000000001", "01"), 20.83);

    // Codes 02 and 77 fail alike for different reasons: 02 has a relationship row whose invoice
    // code X does not exist, 77 has no row at all. 01 is refused because the credit stored just
    // above already uses it.
    const struct {
        const char *name, *code, *value, *message;
    } refused[] = {
        {"zero", "50", "0,00", "Valor do imposto deve ser maior que 0 (zero)."},
        {"no value", "50", "", "Valor do imposto deve ser informado."},
        {"already registered", "01", "5,00", "Imposto já cadastrado para o bem informado."},
        {"no relationship", "02", "5,00",
         "Imposto não possui relacionamento na tela \"Relacionamento de Impostos Fiscais\"."},
        {"unknown", "77", "5,00", "Imposto não possui relacionamento na tela \"Relacionamento de Impostos Fiscais\"."},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.name);
        ui.clear();
        typeCredit(r.code, r.value);
        EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(r.message));
        // Back to browse, so the next typeCredit inserts a new row and does not fill in the
        // refused one.
        click("sbtCancelar");
    }
    EXPECT_EQ(creditCodes(), QStringList{"01"});

    // PIS follows its credit: a new value makes its installments again; ICMS keeps its own.
    ui.clear();
    typeCredit("50", "165,00");
    EXPECT_EQ(installmentCount("0000000001", "50"), 12);
    EXPECT_DOUBLE_EQ(firstInstallment("0000000001", "50"), 13.75);
    // With 240,00 the 12 PIS installments become 20.00 each. The ICMS credit goes to 1200,00,
    // which would give 25.00 if it were spread over 48 again, but 20.83 must remain. It is stored
    // last because the check on the current credit below expects 01.
    for (const auto &[code, value] : {std::pair{"50", "240,00"}, std::pair{"01", "1200,00"}}) {
        ASSERT_TRUE(credits()->Locate("CDIMPOSTO", QString::fromLatin1(code)));
        credits()->Edit();
        credits()->FieldByName("VRIMPOSTPAGOBEM")->SetText(QString::fromLatin1(value));
        click("sbtGravar");
    }
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_DOUBLE_EQ(firstInstallment("0000000001", "50"), 20.00);
    EXPECT_DOUBLE_EQ(firstInstallment("0000000001", "01"), 20.83) << "a credit of another code keeps its installments";
    EXPECT_EQ(credits()->FieldByName("CDIMPOSTO")->AsString(), "01") << "the stored credit stays current";

    // Deleting a credit takes its installments first.
    ASSERT_TRUE(credits()->Locate("CDIMPOSTO", QStringLiteral("50")));
    // The delete asks first, so Yes is queued before the click.
    ui.answerMessage(qvl::mrYes);
    click("sbtExcluir");
    EXPECT_EQ(creditCodes(), QStringList{"01"});
    EXPECT_EQ(installmentCount("0000000001", "50"), 0);
}

TEST_F(TaxCreditScreen, TheTaxLookupAndTheGridKeys)
{
    ScriptedInteraction ui;
    ASSERT_NO_FATAL_FAILURE(openCredits("0000000004"));
    auto *grid = find<qvl::TDBGrid>("dbgImpostoBem");
    // The row to take is queued before F2 opens the lookup. Asset 4 has no credits, so the pick
    // has no row to go into and starts a new one.
    ui.chooseRow("CDIMPOSTO", "50");
    // F2 in the tax code opens its lookup, as in a coded edit.
    focus(grid);
    grid->SetSelectedIndex(grid->ColumnByField(QStringLiteral("CDIMPOSTO")));
    QTest::keyClick(grid, Qt::Key_F2);
    ASSERT_EQ(ui.lookups().size(), 1);
    EXPECT_EQ(ui.lookups()[0].title, QStringLiteral("Imposto|Não há Imposto cadastrado."));
    EXPECT_EQ(ui.lookups()[0].rowCount, 4);
    EXPECT_EQ(credits()->State(), qvl::DataSetState::Insert) << "a pick on the empty list inserts";
    EXPECT_EQ(credits()->FieldByName("CDIMPOSTO")->AsString(), "50");
    EXPECT_EQ(credits()->FieldByName("NMIMPOSTO")->AsString(), "PIS");

    // Only digits go into the code; the value takes digits and one separator, up to 9 characters.
    const struct {
        const char *field, *typed;
        char key;
        bool passes;
    } keys[] = {
        {"CDIMPOSTO", "", '5', true},
        {"CDIMPOSTO", "", 'a', false},
        {"CDIMPOSTO", "", ',', false},
        {"VRIMPOSTPAGOBEM", "12", ',', true},
        {"VRIMPOSTPAGOBEM", "12,5", '.', false},
        {"VRIMPOSTPAGOBEM", "12,5", ',', false},
        {"VRIMPOSTPAGOBEM", "12", '-', false},
        {"VRIMPOSTPAGOBEM", "12", 'x', false},
        {"VRIMPOSTPAGOBEM", "123456789", '1', false},
        {"VRIMPOSTPAGOBEM", "123456789", '\b', true},
        {"VRIMPOSTPAGOBEM", "12345678", '9', true},
    };
    focus(grid);
    for (const auto &k : keys) {
        SCOPED_TRACE(std::string(k.field) + " " + k.typed + " " + k.key);
        // The cell's text is what the key is checked against.
        grid->SetSelectedIndex(grid->ColumnByField(QStringLiteral("NMIMPOSTO")));
        credits()->FieldByName(QString::fromLatin1(k.field))->SetText(QString::fromLatin1(k.typed));
        grid->SetSelectedIndex(grid->ColumnByField(QString::fromLatin1(k.field)));
        ASSERT_EQ(qvl::Consiste::GridText(*grid), QString::fromLatin1(k.typed));
        // The handler receives the character by reference and refuses it by setting it to null,
        // which is what the check below reads.
        QChar key = QLatin1Char(k.key);
        grid->OnKeyPress(key);
        EXPECT_EQ(!key.isNull(), k.passes);
    }
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    // Leaving the code of a new row checks it.
    grid->SetSelectedIndex(grid->ColumnByField(QStringLiteral("CDIMPOSTO")));
    credits()->FieldByName("CDIMPOSTO")->SetText("9");
    grid->SetSelectedIndex(grid->ColumnByField(QStringLiteral("VRIMPOSTPAGOBEM")));
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.lastMessage(),
              QStringLiteral("Imposto não possui relacionamento na tela \"Relacionamento de Impostos Fiscais\"."));
    click("sbtCancelar");
}

TEST_F(TaxCreditScreen, AComboChangeAloneStoresTheCodesAndTheAssetWithoutItsChecks)
{
    ScriptedInteraction ui;
    ASSERT_NO_FATAL_FAILURE(openCredits("0000000002"));
    int checks = 0;
    // Takes the place of the asset's BeforePost and counts the calls. It captures a local
    // variable, so it is taken off again at the end of the test.
    cdsBem()->BeforePost = [&checks](qvl::TDataSet &) { ++checks; };
    ASSERT_EQ(creditCodes(), (QStringList{"01", "50"}));
    ASSERT_NO_FATAL_FAILURE(choose("dbcIndcUtil", QStringLiteral("02 - Prestação de Serviços")));
    // Edit and not Insert, because this asset already has credits to stand on.
    EXPECT_EQ(credits()->State(), qvl::DataSetState::Edit);
    click("sbtGravar");
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_EQ(checks, 0) << "the asset's own before-post stays out of this store";
    EXPECT_EQ(
        scalar("SELECT IDINDICUTLPISCOF FROM BEMATIVO WHERE CDEMPRESA = '05' AND CDBEMATIVO = '0000000002'").toString(),
        "02");
    EXPECT_EQ(cdsBem()->State(), qvl::DataSetState::Browse);
    EXPECT_EQ(cdsBem()->ChangeCount(), 0);
    EXPECT_EQ(installmentCount("0000000002", "01"), 48) << "no credit change set, no regeneration";
    EXPECT_EQ(installmentCount("0000000002", "50"), 12);
    cdsBem()->BeforePost = nullptr;
}

TEST_F(TaxCreditScreen, ClosedInstallmentsKeepTheCreditAndTheInstallmentPageFollowsTheNavigator)
{
    ScriptedInteraction ui;
    ASSERT_NO_FATAL_FAILURE(openCredits("0000000002"));
    // Credit 01 runs from 01/2024 and the books are closed to March 2025, so its first 15
    // installments are closed and the other 33 are open. A partly closed credit is already enough
    // to block the deletion.
    ASSERT_TRUE(credits()->Locate("CDIMPOSTO", QStringLiteral("01")));
    QCoreApplication::processEvents();
    EXPECT_GT(credits()->FieldByName("COMPETCAD")->AsFloat(), 0);
    EXPECT_FALSE(widget("sbtExcluir")->isEnabled()) << "a credit with closed installments cannot be deleted";
    // Even asked directly, the server keeps it, and so does the list.
    qvl::TControl::fireHandler([this] { credits()->Delete(); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(ui.lastMessage().contains("possui parcelas apropriadas em período fechado"))
        << ui.lastMessage().toStdString();
    EXPECT_EQ(creditCodes(), (QStringList{"01", "50"}));
    EXPECT_EQ(installmentCount("0000000002", "01"), 48);

    // Nor does Ctrl+Delete in the credit grid get round the disabled Excluir: nothing is
    // asked and nothing is sent.
    ui.clear();
    auto *creditGrid = find<qvl::TDBGrid>("dbgImpostoBem");
    focus(creditGrid);
    QTest::keyClick(creditGrid, Qt::Key_Delete, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_EQ(creditCodes(), (QStringList{"01", "50"}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM IMPOSTOBEM WHERE CDEMPRESA = '05' AND CDBEMATIVO = '0000000002'").toInt(),
              2);
    // No deletion is left waiting in the client set, where a later store would send it.
    EXPECT_EQ(credits()->ChangeCount(), 0);

    ui.clear();
    ASSERT_TRUE(credits()->Locate("CDIMPOSTO", QStringLiteral("01")));
    find<QAction>("mnuParcela")->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(frmManutBem->dtsPadrao->DataSet(), installments());
    EXPECT_EQ(installments()->RecordCount(), 48);
    // The number has to exist in both credits, so it cannot be above 12; 00005 also differs from
    // the first row, where a list that lost its place would start.
    ASSERT_TRUE(installments()->Locate("NRPARCELACIAP", QStringLiteral("00005")));
    auto *navigator = find<qvl::TDBNavigator>("dbNaviCiap");
    ASSERT_TRUE(navigator->isEnabled());
    // The navigator moves the credits even though dtsPadrao is on the installments: Next goes from
    // credit 01 to 50, and the installment list is refilled, from 48 rows to 12.
    navigator->BtnClick(qvl::nbNext);
    QCoreApplication::processEvents();
    EXPECT_EQ(credits()->FieldByName("CDIMPOSTO")->AsString(), "50");
    EXPECT_EQ(installments()->RecordCount(), 12);
    EXPECT_EQ(installments()->FieldByName("CDIMPOSTO")->AsString(), "50");
    EXPECT_EQ(installments()->FieldByName("NRPARCELACIAP")->AsString(), "00005")
        << "the same installment stays current";
    // Ctrl+Delete in the installment grid deletes nothing.
    auto *grid = find<qvl::TDBGrid>("dbgParcela");
    focus(grid);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(installments()->RecordCount(), 12);
    EXPECT_EQ(installmentCount("0000000002", "50"), 12);
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    find<QAction>("mnuImpostoBem")->trigger();
    QCoreApplication::processEvents();
}

TEST_F(TaxCreditScreen, CreditsLoadFromTheIncomingInvoice)
{
    ScriptedInteraction ui;
    ASSERT_NO_FATAL_FAILURE(openCredits("0000000005"));
    ASSERT_TRUE(widget("sbtCarregaImposto")->isEnabled());
    click("sbtCarregaImposto");
    // The invoice carries taxes 01 to 04. Three are related and become credits 01, 50 and 60,
    // while 02 has no matching relationship and gives the notice. It is an Information message,
    // and the load of the others goes through.
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages()[0].type, qvl::MsgType::Information);
    EXPECT_TRUE(ui.lastMessage().startsWith("Alguns impostos cadastrados na nota fiscal não possuem relacionamento"));
    EXPECT_EQ(creditCodes(), (QStringList{"01", "50", "60"})) << "the related taxes were loaded and shown";
    // Asset 5 has code 04 for its number of installments, that is 48.
    EXPECT_EQ(installmentCount("0000000005", "60"), 48);

    // Asset 4 has an invoice, but its item carries no taxes; asset 3 has no invoice. These are
    // errors, not notices, and nothing may be loaded.
    const struct {
        const char *asset, *message;
    } refused[] = {
        {"0000000004", "Não há Imposto(DFE) cadastrado com a nota fiscal informada."},
        {"0000000003", "Operação não permitida. Bem informado não possui nota fiscal cadastrada."},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.asset);
        ui.clear();
        ASSERT_NO_FATAL_FAILURE(openCredits(r.asset));
        click("sbtCarregaImposto");
        EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(r.message));
        EXPECT_EQ(ui.messages()[0].type, qvl::MsgType::Error);
        EXPECT_TRUE(credits()->IsEmpty());
    }
}

TEST_F(TaxCreditScreen, AnInterruptedStoreIsRepairedByStoringAgain)
{
    ScriptedInteraction ui;
    ASSERT_NO_FATAL_FAILURE(openCredits("0000000006"));
    // The asset has no acquisition date: the credit is stored, its installments are not.
    typeCredit("60", "760,00");
    EXPECT_TRUE(ui.lastMessage().startsWith("Data de aquisição do bem deve ser informada"))
        << ui.lastMessage().toStdString();
    // Credit and installments are not undone together: the credit row stays when generating its
    // installments fails, and this is the half-finished state that the rest of the test repairs.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM IMPOSTOBEM WHERE CDEMPRESA = '05' AND CDBEMATIVO = '0000000006'").toInt(),
              1);
    EXPECT_EQ(installmentCount("0000000006", "60"), 0);
    find<QAction>("mnuParcela")->trigger(); // a credit without installments: an empty list
    QCoreApplication::processEvents();
    EXPECT_EQ(frmManutBem->dtsPadrao->DataSet(), installments());
    EXPECT_TRUE(installments()->Active() && installments()->IsEmpty());
    find<QAction>("mnuImpostoBem")->trigger();
    QCoreApplication::processEvents();

    // The date is put right; storing the credit again completes what was left undone.
    exec(
        "UPDATE BEMATIVO SET DTAQUIBEMATIVO = '2025-02-10T00:00:00' WHERE CDEMPRESA = '05' AND CDBEMATIVO = '0000000006'");
    ui.clear();
    showPage("tshPadrao");
    // openCredits does not load a company that is already open, so this button is clicked first,
    // after the change made directly in the database.
    click("sbtVerificar");
    ASSERT_NO_FATAL_FAILURE(openCredits("0000000006"));
    ASSERT_EQ(creditCodes(), QStringList{"60"});
    EXPECT_EQ(credits()->FieldByName("ITEMEXIST")->AsFloat(), 0);
    credits()->Edit();
    // A value other than the stored 760,00, so the store has a real change to send.
    credits()->FieldByName("VRIMPOSTPAGOBEM")->SetText("761,00");
    click("sbtGravar");
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    // The fixture gives this asset installment code 01, so one installment carries the whole
    // 761,00.
    EXPECT_EQ(installmentCount("0000000006", "60"), 1) << "type 10, in full";
    EXPECT_DOUBLE_EQ(firstInstallment("0000000006", "60"), 761.00);
}

} // namespace
