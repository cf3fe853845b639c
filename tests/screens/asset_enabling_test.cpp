// The asset screen's control enabling beyond browsing the grid: the container switch, the
// editing states of the asset, the Depreciação page, a closed list, the detail data sets'
// rows of the enabling table, the depreciation edits and the tax-credit identifier.
#include "AssetScreenFixture.h"

#include "asset/ControlEnabling.h"
#include "asset/ManutBemScreen.h"
#include "qvl/data/DataSource.h"
#include "qvl/ui/TCheckBox.h"
#include "qvl/ui/TDBComboBox.h"
#include "qvl/ui/TDBDateEditPlus.h"
#include "qvl/ui/TDBEdit.h"
#include "qvl/ui/TDBMemo.h"
#include "qvl/ui/TDateEditPlus.h"
#include "qvl/ui/TEdit.h"
#include "qvl/ui/TLabel.h"
#include "qvl/ui/TMaskEdit.h"
#include "qvl/ui/TPageControl.h"
#include "qvl/ui/TPanel.h"
#include "qvl/ui/TSpeedButton.h"
#include "qvl/ui/TTabSheet.h"
#include "shared/DetailSets.h"
#include "shared/ScreenParts.h"

#include <QAction>
#include <QMenu>
#include <utility>

namespace {

using qpx::test::AssetScreen;

// ---------------------------------------------------------------- SetChildEnabledNovo

TEST(SetChildEnabledNovo, SkipsTag99AndDisplayOnlyEditsAndStaysOnOneLevel)
{
    // Each row is one kind of child. The make pointer takes a lambda without captures, so every
    // pass of the test can build fresh widgets under a new container.
    struct Child {
        const char *what;
        QWidget *(*make)(QWidget *parent);
        const char *color;
        int tag;
        bool follows; // takes the container's state
    };
    // Two things keep a child out of the switch: tag 99 on a child of whatever type, or the
    // button-face colour on an edit. The colour alone is not enough, as the memo row shows, and an
    // edit in another colour such as clInfoBk still follows.
    const Child children[] = {
        {"plain edit, button face", [](QWidget *p) -> QWidget * { return new qvl::TEdit(p); }, "clBtnFace", 0, false},
        {"mask edit, button face", [](QWidget *p) -> QWidget * { return new qvl::TMaskEdit(p); }, "clBtnFace", 0,
         false},
        {"data edit, button face", [](QWidget *p) -> QWidget * { return new qvl::TDBEdit(p); }, "clBtnFace", 0, false},
        {"date edit, button face", [](QWidget *p) -> QWidget * { return new qvl::TDateEditPlus(p); }, "clBtnFace", 0,
         false},
        {"data date edit, button face", [](QWidget *p) -> QWidget * { return new qvl::TDBDateEditPlus(p); },
         "clBtnFace", 0, false},
        {"plain edit, info background", [](QWidget *p) -> QWidget * { return new qvl::TEdit(p); }, "clInfoBk", 0, true},
        {"data edit, window colour", [](QWidget *p) -> QWidget * { return new qvl::TDBEdit(p); }, "", 0, true},
        {"memo, button face (not an edit)", [](QWidget *p) -> QWidget * { return new qvl::TDBMemo(p); }, "clBtnFace", 0,
         true},
        {"check box, tag 99", [](QWidget *p) -> QWidget * { return new qvl::TCheckBox(p); }, "", 99, false},
        {"data edit, tag 99", [](QWidget *p) -> QWidget * { return new qvl::TDBEdit(p); }, "", 99, false},
        {"label", [](QWidget *p) -> QWidget * { return new qvl::TLabel(p); }, "", 0, true},
    };
    // Both directions are run because a child that is wrongly skipped or wrongly switched could
    // pass by chance in one of them.
    for (const bool wanted : {true, false}) {
        SCOPED_TRACE(wanted);
        qvl::TPanel container;
        QList<QWidget *> made;
        for (const Child &c : children) {
            QWidget *w = c.make(&container);
            // The factories return plain QWidget pointers, so colour and tag are reached through a
            // cast to the TControl side of the widget. Both must be set before the switch runs,
            // since its choice depends on them.
            if (auto *ctl = dynamic_cast<qvl::TControl *>(w)) {
                ctl->setColor(QString::fromLatin1(c.color));
                ctl->setTag(c.tag);
            }
            // Each child starts in the opposite state to the wanted one, so a skipped child and a
            // switched child end up different. With wanted true, the tag 99 check box starts
            // disabled and must still be disabled afterwards, while the label must have turned on.
            w->setEnabled(!wanted);
            made << w;
        }
        auto *inner = new qvl::TPanel(&container); // a nested container follows, its child does not
        auto *grandChild = new qvl::TEdit(inner);
        grandChild->setEnabled(!wanted);

        qpx::SetChildEnabledNovo(&container, wanted);
        for (int i = 0; i < made.size(); ++i) {
            // WA_ForceDisabled records an explicit setEnabled(false) on the widget itself.
            // isEnabled() would also report a disabled ancestor and hide which children were
            // really touched.
            const bool explicitOn = !made[i]->testAttribute(Qt::WA_ForceDisabled);
            EXPECT_EQ(explicitOn, children[i].follows ? wanted : !wanted) << children[i].what;
        }
        EXPECT_EQ(!inner->testAttribute(Qt::WA_ForceDisabled), wanted);
        // With wanted false the nested panel is off, so the inner edit is effectively disabled
        // too. Only its own flag shows that the switch did not go down to the second level.
        EXPECT_EQ(!grandChild->testAttribute(Qt::WA_ForceDisabled), !wanted);
    }
}

// ---------------------------------------------------------------- the asset screen

// Asset 0000000001 depreciates in the accounting book only, 0000000003 in the fiscal book
// only (both under a regime that allows both); each asset's group carries a PIS/COFINS
// identifier ("07" is not one of the known ones).
const char *const kExtra =
    "INSERT INTO REGIMEBEM (CDEMPRESA, CDREGIMEBEM, NMREGIMEBEM, IDDEPREGBEM, IDDEPREGBEMFIS)"
    " VALUES ('01', 'R00001', 'Proprio', 'S', 'S');"
    "INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM, IDIDENTIFBEM) VALUES ('01', 'G00001', 'Predios', '01');"
    "INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM, IDIDENTIFBEM) VALUES ('01', 'G00002', 'Veiculos', '07');"
    "INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM, IDIDENTIFBEM) VALUES ('01', 'G00003', 'Outros', '99');"
    "UPDATE BEMATIVO SET CDREGIMEBEM = 'R00001', CDGRUPOBEM = 'G00001', IDDEPRECIAGRBEM = 'S', IDDEPRECIAFISC = 'N'"
    " WHERE CDBEMATIVO = '0000000001';"
    "UPDATE BEMATIVO SET CDGRUPOBEM = 'G00002' WHERE CDBEMATIVO = '0000000002';"
    "UPDATE BEMATIVO SET CDREGIMEBEM = 'R00001', CDGRUPOBEM = 'G00003', IDDEPRECIAGRBEM = 'N', IDDEPRECIAFISC = 'S'"
    " WHERE CDBEMATIVO = '0000000003'";

// Adds the depreciation regime, groups and flags to the base screen's data, and short readers for
// the state of controls, menu items and fields. Tests choose between on() and own() depending on
// whether the containers should count.
class AssetEnabling : public AssetScreen {
protected:
    // Runs once for each test suite built on this fixture, the parameterised one included. The
    // base set-up has to come first: the UPDATE statements change asset rows that this data does
    // not insert itself.
    static void SetUpTestSuite()
    {
        AssetScreen::SetUpTestSuite();
        exec(QString::fromLatin1(kExtra));
    }

    // The effective state: false as soon as the control or one of its containers is disabled,
    // which is what the user meets on the screen.
    bool on(const char *name) const { return widget(name)->isEnabled(); }
    // The control's own state, whatever its containers say.
    bool own(const char *name) const { return !widget(name)->testAttribute(Qt::WA_ForceDisabled); }
    bool item(const char *name) const { return find<QAction>(name)->isEnabled(); }
    // The enabling clears a field's display format while its record is edited and puts it back on
    // browse, so the format is checked along with the controls.
    QString format(const char *field) const { return cdsBem()->FieldByName(field)->DisplayFormat(); }
    qpx::ManutBemScreen &screenParts() const { return frmManutBem->Screen(); }
    // The data set behind dtsPadrao changes with the page in view, so this is read again after
    // each page change and not kept across one.
    qvl::TDataSet *padrao() const { return frmManutBem->dtsPadrao->DataSet(); }
};

// Amount fields of the asset list that show "#,##0.00" in browse state and have an empty format
// while the asset is being edited.
const char *const kSixAmounts[] = {"VRAQUIBEMATIVO", "VRAQUIBEMFISC", "VRINIDEPRECFIS",
                                   "VRJADEPBEMFISC", "VRINIDEPBEM",   "VRJADEPBEMATIVO"};
// The pages compared one by one when the asset's state changes. The page tshMovimentacoes is not
// in this list; it comes from a part's record and is checked with the parts.
const char *const kAllPages[] = {"tshPadrao",         "tshFormulario",       "tshDadosComplementares",
                                 "tshObservacaoFoto", "tshDadosDepreciacao", "tshEspecBemAtivo",
                                 "tshCtblBemAtivo",   "tshRateio",           "tshCiap",
                                 "tshSuspensao"};
// Pairs a menu item with the page whose enabled state it has to copy. tshSuspensao is in the page
// list above but has no pair here.
const char *const kPageItems[][2] = {
    {"mnuPadrao", "tshPadrao"},
    {"mnuFormulario", "tshFormulario"},
    {"mnuDadosComplementares", "tshDadosComplementares"},
    {"mnuObservacaoFoto", "tshObservacaoFoto"},
    {"mnuDadosDepreciacao", "tshDadosDepreciacao"},
    {"mnuEspecBemAtivo", "tshEspecBemAtivo"},
    {"mnuRateio", "tshRateio"},
    {"mnuCtblBemAtivo", "tshCtblBemAtivo"},
    {"mnuCIAP", "tshCiap"},
};

// Inserting and altering must lock the screen in the same way, and cancelling must release it. The
// test goes through both buttons in turn and compares pages, page items, buttons, menu items and
// amount formats in each state.
TEST_F(AssetEnabling, EditingAnAssetLeavesOnlyItsFormPagesPostAndCancel)
{
    openCompany(QStringLiteral("01"));
    goToAsset("0000000001");
    for (const char *amount : kSixAmounts)
        EXPECT_EQ(format(amount), QStringLiteral("#,##0.00")) << amount;
    for (const char *start : {"sbtIncluir", "sbtAlterar"}) {
        SCOPED_TRACE(start);
        // Each pass starts from the form page, whatever page the previous cancel left in view.
        showPage("tshFormulario");
        QTest::mouseClick(widget(start), Qt::LeftButton);
        // The click does nothing if the button is disabled, and every check after it supposes an
        // open edit, so the test stops here when the state is still browse.
        ASSERT_NE(cdsBem()->State(), qvl::DataSetState::Browse);
        for (const char *page : kAllPages) {
            // qstrcmp gives 0 for equal strings, hence the negation: the flag is true for the two
            // form pages and false for the other eight.
            const bool form = !qstrcmp(page, "tshFormulario") || !qstrcmp(page, "tshDadosComplementares");
            EXPECT_EQ(on(page), form) << page;
        }
        // The item is compared with its page and not with a fixed value, so the pair must agree
        // whichever pages the editing state leaves on.
        for (const auto &pi : kPageItems)
            EXPECT_EQ(item(pi[0]), on(pi[1])) << pi[0];
        for (const char *b : {"sbtGravar", "sbtCancelar"})
            EXPECT_TRUE(on(b)) << b;
        for (const char *i : {"mnuGravar", "mnuCancelar"})
            EXPECT_TRUE(item(i)) << i;
        for (const char *b : {"sbtIncluir", "sbtAlterar", "sbtExcluir", "sbtPesquisar", "sbtVerificar", "sbtFiltro",
                              "sbtCadAuto", "sbtSuspAut", "medEmpresa", "btpEmpresa"})
            EXPECT_FALSE(on(b)) << b;
        for (const char *i :
             {"mnuIncluir", "mnuAlterar", "mnuExcluir", "mnuPesquisar", "mnuVerificar", "mnuFiltrar", "mnuCadAuto"})
            EXPECT_FALSE(item(i)) << i;
        for (const char *amount : kSixAmounts)
            EXPECT_EQ(format(amount), QString()) << amount;

        // Cancelling keeps the inserted or altered record from being posted, so the second pass
        // starts from the same asset data as the first.
        QTest::mouseClick(widget("sbtCancelar"), Qt::LeftButton);
        ASSERT_EQ(cdsBem()->State(), qvl::DataSetState::Browse);
        for (const char *page : kAllPages)
            EXPECT_TRUE(on(page)) << page;
        for (const char *b : {"sbtIncluir", "sbtAlterar", "sbtExcluir", "sbtVerificar", "medEmpresa"})
            EXPECT_TRUE(on(b)) << b;
        EXPECT_FALSE(on("sbtGravar"));
        for (const char *amount : kSixAmounts)
            EXPECT_EQ(format(amount), QStringLiteral("#,##0.00")) << amount;
    }
}

TEST_F(AssetEnabling, DepreciationPageKeepsTheMenuAndEditingGoesToTheForm)
{
    openCompany(QStringLiteral("01"));
    // The flags repeat what the extra data sets on each asset: 0000000001 has accounting 'S' and
    // fiscal 'N', 0000000003 the reverse. Having one of each shows that the two groups are
    // switched separately.
    struct Case {
        const char *asset;
        bool accounting, fiscal; // grbSafraProd / grbSafraProdFisc by the asset's flags
    } cases[] = {{"0000000001", true, false}, {"0000000003", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asset);
        goToAsset(c.asset);
        showPage("tshDadosDepreciacao");
        EXPECT_TRUE(find<QAction>("mnuDadosDepreciacao")->isChecked());
        for (const char *b : {"sbtIncluir", "sbtAlterar", "sbtExcluir"})
            EXPECT_FALSE(on(b)) << b;
        // The buttons are off here, their menu items keep the list's rule.
        for (const char *i : {"mnuIncluir", "mnuAlterar", "mnuExcluir"})
            EXPECT_TRUE(item(i)) << i;
        EXPECT_EQ(on("gauDeprecia"), c.accounting);
        EXPECT_EQ(on("gauTeste"), c.fiscal);
        EXPECT_FALSE(on("dbeVrJaDepBem")); // display-only whatever the flag
        // Back to the grid before the next asset is chosen, so that the depreciation page is
        // entered anew for each one.
        showPage("tshPadrao");
    }
    showPage("tshDadosDepreciacao");
    ASSERT_EQ(padrao(), cdsBem());
    // The alter button is off on this page, so the edit is started from its menu item. A disabled
    // QAction ignores trigger(), which makes this depend on the item staying enabled as checked in
    // the loop.
    find<QAction>("mnuAlterar")->trigger();
    // Lets pending events run, so that the page change and the enabling are read in their final
    // state.
    QCoreApplication::processEvents();
    EXPECT_EQ(cdsBem()->State(), qvl::DataSetState::Edit);
    EXPECT_EQ(pages()->currentWidget(), widget("tshFormulario"));
    EXPECT_TRUE(find<QAction>("mnuFormulario")->isChecked());
    EXPECT_FALSE(find<QAction>("mnuDadosDepreciacao")->isChecked());
    EXPECT_TRUE(on("sbtGravar"));
    // The page the edit was started from is itself locked once editing begins, which is why the
    // screen has to move to the form.
    EXPECT_FALSE(on("tshDadosDepreciacao"));
    QTest::mouseClick(widget("sbtCancelar"), Qt::LeftButton);
}

// The state to check exists only while the filter dialog is open, so the checks run inside the
// scripted answer to that dialog and not after the call that opens it.
TEST_F(AssetEnabling, AClosedListLeavesTheGridAndPhotoPagesWhileTheFilterIsOpen)
{
    ScriptedInteraction ui;
    // Set by the callback and checked at the end. If no dialog came up, the expectations inside it
    // would never run and the test would otherwise pass without checking anything.
    bool checked = false;
    ui.answerModal([&](QDialog *) {
        checked = true;
        EXPECT_EQ(padrao(), cdsBem());
        // The asset list is still the data set of dtsPadrao but is closed, and that combination is
        // what selects this set of states.
        EXPECT_FALSE(cdsBem()->Active());
        for (const char *page : kAllPages) {
            const bool open = !qstrcmp(page, "tshPadrao") || !qstrcmp(page, "tshObservacaoFoto");
            EXPECT_EQ(on(page), open) << page;
        }
        EXPECT_TRUE(item("mnuObservacaoFoto"));
        EXPECT_FALSE(item("mnuFormulario"));
        for (const char *b : {"sbtIncluir", "sbtAlterar", "sbtExcluir", "sbtPesquisar", "sbtVerificar", "sbtGravar",
                              "sbtFiltro", "sbtCadAuto"})
            EXPECT_FALSE(on(b)) << b;
        // Dismisses the filter without applying it, which lets leaveCompany return.
        return int(QDialog::Rejected);
    });
    leaveCompany(QStringLiteral("01"));
    EXPECT_TRUE(checked);
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
}

// ---------------------------------------------------------------- detail data sets

// The page's data set gets one row of the test's own, stored locally: the register's checks
// and its send to the server are held off while it is added.
void giveOneRow(qvl::TClientDataSet *ds, double competCad)
{
    // The set is closed first because it is rebuilt below as an empty local one; records it
    // already held are not wanted in the test.
    ds->Close();
    // A register that declares its fields has the ones the enabling reads (the fields this
    // helper adds always include VRRATEBEM).
    const bool declared = ds->HasPersistentFields() && !ds->FindField(QStringLiteral("VRRATEBEM"));
    for (const char *name : {"COMPETCAD", "VRIMPOSTPAGOBEM", "VRRATEBEM"})
        if (!declared && !ds->FindField(QString::fromLatin1(name)))
            ds->AddField(QString::fromLatin1(name), qvl::FieldType::Float);
    ds->CreateDataSet();
    // A row of the test's own: the register's checks and its send to the server are not what
    // is tested here.
    const qvl::DataSetEvent beforePost = std::exchange(ds->BeforePost, nullptr);
    const qvl::DataSetEvent afterPost = std::exchange(ds->AfterPost, nullptr);
    ds->Append();
    // A register with declared fields may have no COMPETCAD; the row is then posted without it.
    if (qvl::TField *f = ds->FindField(QStringLiteral("COMPETCAD")))
        f->SetAsFloat(competCad);
    ds->Post();
    // Makes the added row part of the base data, so it no longer counts as a pending insert and a
    // later Edit and Cancel come back to this row.
    ds->MergeChangeLog();
    // The handlers are put back so that the set behaves as the screen wired it once the row is in
    // place.
    ds->BeforePost = beforePost;
    ds->AfterPost = afterPost;
}

// Expected buttons, in the order insert, alter, delete, search, refresh, post/cancel,
// sbtCarregaEspecGrupo, sbtCarregaCtblGrupo; '1' on, '0' off, '-' not the branch's to say.
struct DetailCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char *name;
    // innerPage is null when the list sits directly on the outer page; otherwise it names a sheet
    // of pgcCiap that is shown after the outer one.
    const char *page, *innerPage;
    const char *asset;
    // Stored in COMPETCAD of the row. For the active asset's tax credit, 0 gives "10101000", with
    // insert, delete and refresh on; 0.6 gives "10001000", where delete goes off as well.
    double competCad;
    // Read by position: "11101010" means insert, alter, delete, refresh and sbtCarregaEspecGrupo
    // on, and search, post and sbtCarregaCtblGrupo off. For a written-off asset the same page
    // gives "00001000", refresh alone.
    const char *browse;  // one row, browse state
    const char *editing; // that row in edit state
};

class DetailBranches : public AssetEnabling, public ::testing::WithParamInterface<DetailCase> {};

// Brings up the case's page, gives its list one row, and compares the whole button row first in
// browse and then in edit state. Effects that belong to a single list, such as the photo controls
// or the tax-credit format, are checked beside the table.
TEST_P(DetailBranches, FollowTheTable)
{
    const DetailCase &c = GetParam();
    openCompany(QStringLiteral("01"));
    goToAsset(c.asset);
    qpx::DetailSets &d = *screenParts().parts.details;
    showPage(c.page);
    if (c.innerPage) {
        giveOneRow(find<qvl::TClientDataSet>("cdsImpostoBem"), 0); // the installments page opens over a listed credit
        ASSERT_TRUE(find<qvl::TPageControl>("pgcCiap")->SetActivePage(find<qvl::TTabSheet>(c.innerPage)));
        QCoreApplication::processEvents();
    }
    // Taken from dtsPadrao after the page is shown, so the test works on the list the screen
    // itself chose. A page that failed to switch the source stops at the next two assertions,
    // before the asset list can be overwritten by the helper.
    auto *ds = qobject_cast<qvl::TClientDataSet *>(padrao());
    ASSERT_NE(ds, nullptr);
    ASSERT_TRUE(d.isDetail(ds)) << ds->objectName().toStdString();
    giveOneRow(ds, c.competCad);

    const char *const buttons[] = {"sbtIncluir",   "sbtAlterar", "sbtExcluir",           "sbtPesquisar",
                                   "sbtVerificar", "sbtGravar",  "sbtCarregaEspecGrupo", "sbtCarregaCtblGrupo"};
    // Shared by both states. The strings cover the eight buttons; cancel has no position of its
    // own because it must equal post, and the menu items are compared with their buttons.
    auto check = [&](const char *expected, bool editing) {
        for (int i = 0; i < 8; ++i)
            if (expected[i] != '-') {
                EXPECT_EQ(on(buttons[i]), expected[i] == '1') << buttons[i] << (editing ? " editing" : " browsing");
            }
        EXPECT_EQ(on("sbtCancelar"), on("sbtGravar"));
        EXPECT_FALSE(on("sbtCadAuto"));
        EXPECT_FALSE(on("sbtSuspAut"));
        for (const char *mirror : {"Incluir", "Alterar", "Excluir", "Pesquisar", "Verificar", "Gravar"})
            EXPECT_EQ(item(("mnu" + std::string(mirror)).c_str()), on(("sbt" + std::string(mirror)).c_str())) << mirror;
        EXPECT_EQ(on("medEmpresa"), !editing);
        EXPECT_TRUE(on(c.page)); // the asset list has records
        // While a detail row is edited the remaining pages are locked, so the user cannot leave it
        // half done. The case's own page is skipped here because it has to stay on in both states.
        for (const char *other : {"tshPadrao", "tshFormulario", "tshSuspensao", "tshRateio"})
            if (qstrcmp(other, c.page)) {
                EXPECT_EQ(on(other), !editing) << other;
            }
    };
    check(c.browse, false);
    if (ds == find<qvl::TClientDataSet>("cdsFotoBem")) {
        // own() is used for these controls so that the result does not depend on whether their
        // containers are enabled.
        EXPECT_FALSE(own("sbtAbrirFto"));
        EXPECT_TRUE(find<qvl::TDBMemo>("dbeDsObsBem")->isReadOnly());
        EXPECT_TRUE(own("dbnNavFoto"));
    }
    if (ds == find<qvl::TClientDataSet>("cdsImpostoBem")) {
        EXPECT_TRUE(own("tshParcela"));
        EXPECT_TRUE(item("mnuParcela"));
        EXPECT_TRUE(own("dbNaviCiap"));
        EXPECT_EQ(ds->FieldByName("VRIMPOSTPAGOBEM")->DisplayFormat(), QStringLiteral("#,##0.00"));
    }
    if (ds == find<qvl::TClientDataSet>("cdsRateio")) {
        EXPECT_EQ(ds->FieldByName("VRRATEBEM")->DisplayFormat(), QStringLiteral("#,##0.00%"));
    }

    // The same row goes into edit state. The installments case expects "00011000" both before and
    // after, as that list never offers post, yet medEmpresa and the other pages must still lock.
    ds->Edit();
    QCoreApplication::processEvents();
    check(c.editing, true);
    if (ds == find<qvl::TClientDataSet>("cdsFotoBem")) {
        EXPECT_TRUE(own("sbtAbrirFto"));
        EXPECT_FALSE(find<qvl::TDBMemo>("dbeDsObsBem")->isReadOnly());
        EXPECT_FALSE(own("dbnNavFoto"));
    }
    if (ds == find<qvl::TClientDataSet>("cdsImpostoBem")) {
        // The installments sheet is closed off while its credit is being edited; the block for
        // cdsParcela below checks the opposite direction.
        EXPECT_FALSE(own("tshParcela"));
        EXPECT_FALSE(item("mnuParcela"));
        EXPECT_FALSE(own("dbNaviCiap"));
        EXPECT_EQ(ds->FieldByName("VRIMPOSTPAGOBEM")->DisplayFormat(), QString());
    }
    if (ds == find<qvl::TClientDataSet>("cdsRateio")) {
        EXPECT_EQ(ds->FieldByName("VRRATEBEM")->DisplayFormat(), QString());
    }
    if (ds == find<qvl::TClientDataSet>("cdsParcela")) {
        EXPECT_FALSE(own("tshImpostoBem"));
    }
    ds->AfterCancel = nullptr; // the register would reload its list, which the test's fields do not match
    ds->Cancel();
    ds->Close();
}

// 0000000001 is active, 0000000002 written off.
const DetailCase kDetailCases[] = {
    {"Especificacoes", "tshEspecBemAtivo", nullptr, "0000000001", 0, "11101010", "00000100"},
    {"EspecificacoesBaixado", "tshEspecBemAtivo", nullptr, "0000000002", 0, "00001000", "00000100"},
    {"ContasContabeis", "tshCtblBemAtivo", nullptr, "0000000001", 0, "11101001", "00000100"},
    {"ContasContabeisBaixado", "tshCtblBemAtivo", nullptr, "0000000002", 0, "00001000", "00000100"},
    {"Rateio", "tshRateio", nullptr, "0000000001", 0, "11111000", "00000100"},
    {"RateioBaixado", "tshRateio", nullptr, "0000000002", 0, "00011000", "00000100"},
    {"Suspensao", "tshSuspensao", nullptr, "0000000001", 0, "11111000", "00000100"},
    {"SuspensaoBaixado", "tshSuspensao", nullptr, "0000000002", 0, "00011000", "00000100"},
    {"Fotos", "tshObservacaoFoto", nullptr, "0000000001", 0, "1110100-", "0000010-"},
    {"FotosBaixado", "tshObservacaoFoto", nullptr, "0000000002", 0, "1110100-", "0000010-"},
    {"Imposto", "tshCiap", nullptr, "0000000001", 0, "10101000", "00000100"},
    {"ImpostoCompetenciaCadastrada", "tshCiap", nullptr, "0000000001", 0.6, "10001000", "00000100"},
    {"ImpostoBaixado", "tshCiap", nullptr, "0000000002", 0, "10001000", "00000100"},
    {"Parcela", "tshCiap", "tshParcela", "0000000001", 0, "00011000", "00011000"},
};

// The generator uses the case name instead of an index, giving names such as
// Sets/DetailBranches.FollowTheTable/Rateio, so a failure points straight at its row.
INSTANTIATE_TEST_SUITE_P(Sets, DetailBranches, ::testing::ValuesIn(kDetailCases),
                         [](const ::testing::TestParamInfo<DetailCase> &info) { return std::string(info.param.name); });

// The screen walks the pages' records: every detail list has one, and showing its page (an
// inner page through its outer one) puts that list in dtsPadrao, in view for the enabling.
TEST_F(AssetEnabling, EveryDetailListHasARecordThatTakesDtsPadraoOnItsPage)
{
    openCompany(QStringLiteral("01"));
    goToAsset("0000000001");
    qpx::ScreenParts &parts = screenParts().parts;
    const qpx::DetailSets &d = *parts.details;
    QStringList lists;
    for (const qpx::DetailPage &page : d.Pages()) {
        SCOPED_TRACE(page.data->objectName().toStdString());
        lists << page.data->objectName();
        // Addresses are compared, not contents: Of() has to return the very record that Pages()
        // walks, so Pages() must not hand out copies.
        EXPECT_EQ(d.Of(page.data), &page);
        // A list on an inner page is looked up by that inner sheet, the others by their outer tab.
        EXPECT_EQ(d.Data(page.inner ? page.inner : page.tab), page.data);
        ASSERT_TRUE(parts.form->pgcPadrao->SetActivePage(page.tab));
        QCoreApplication::processEvents();
        if (page.inner) {
            giveOneRow(find<qvl::TClientDataSet>("cdsImpostoBem"), 0); // the installments open over a credit
            ASSERT_TRUE(find<qvl::TPageControl>("pgcCiap")->SetActivePage(page.inner));
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(d.InView(parts), &page);
        EXPECT_EQ(padrao(), page.data);
        showPage("tshPadrao");
    }
    // Sorted because this check is about which lists have a record, not about the order of the
    // records.
    lists.sort();
    EXPECT_EQ(lists, QStringList({"cdsCtblBemAtivo", "cdsEspecBemAtivo", "cdsFotoBem", "cdsImpostoBem", "cdsParcela",
                                  "cdsRateio", "cdsSuspensao"}));
    // The asset list is the master of the detail lists and has no detail record, so the lookup
    // must give null for it.
    EXPECT_EQ(d.Of(cdsBem()), nullptr);
}

// The other parts' records put their pages after the screen's own, once each, and their
// commands on the tool bar and in Operação; a part's page item brings its page up.
TEST_F(AssetEnabling, EveryPartsPageAndCommandIsOnTheScreenOnce)
{
    openCompany(QStringLiteral("01"));
    goToAsset("0000000001");
    qpx::ScreenParts &parts = screenParts().parts;
    const qpx::DetailSets &d = *parts.details;
    // Taken once, before the loop; the positions compared below all refer to this same list of
    // menu actions.
    const QList<QAction *> operacao = parts.screen->mnuOperacao->actions();
    // Starts with the screen's own pages and grows by each part's tab in the loop, so the final
    // comparison with the real tab order also finds a missing, repeated or misplaced page.
    QStringList expected;
    for (qvl::TTabSheet *page : parts.Pages())
        expected << page->objectName();
    QStringList pages, buttons;
    for (const qpx::AssetPart &part : d.Parts()) {
        for (const qpx::ScreenCommand &c : part.commands) {
            SCOPED_TRACE(c.button->objectName().toStdString());
            buttons << c.button->objectName();
            EXPECT_EQ(c.button->parentWidget(), parts.screen->panMenu) << "on the tool bar";
            EXPECT_EQ(operacao.count(c.item), 1);
            if (c.before)
                EXPECT_LT(operacao.indexOf(c.item), operacao.indexOf(c.before)) << "before the item it names";
            if (c.separated)
                EXPECT_TRUE(operacao.value(operacao.indexOf(c.item) - 1)->isSeparator());
            EXPECT_EQ(c.item->shortcut(), c.shortcut);
            EXPECT_TRUE(c.button->OnClick);
        }
        // A part may bring commands only; the page checks below do not apply to it.
        if (!part.tab)
            continue;
        SCOPED_TRACE(part.tab->objectName().toStdString());
        pages << part.tab->objectName();
        expected << part.tab->objectName();
        EXPECT_FALSE(parts.Pages().contains(part.tab)) << "a page of its own, not one of the screen's";
        EXPECT_EQ(d.Data(part.tab), nullptr) << "it shows the asset";
        ASSERT_NE(part.pageItem, nullptr);
        EXPECT_EQ(operacao.count(part.pageItem), 1);
        // Triggering a disabled item would do nothing, so the test stops here instead of reporting
        // a misleading page failure.
        ASSERT_TRUE(part.pageItem->isEnabled());
        part.pageItem->trigger();
        QCoreApplication::processEvents();
        EXPECT_TRUE(parts.InView(part.tab));
        EXPECT_EQ(padrao(), cdsBem());
        showPage("tshPadrao");
    }
    QStringList tabs;
    for (int i = 0; i < parts.form->pgcPadrao->count(); ++i)
        tabs << parts.form->pgcPadrao->widget(i)->objectName();
    EXPECT_EQ(tabs, expected) << "the screen's pages, then the parts' in the records' order";
    EXPECT_EQ(pages, QStringList{"tshMovimentacoes"});
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({"sbtBaixa", "sbtEstornaBaixa", "sbtHistorico", "sbtTransferencia"}));
}

// ---------------------------------------------------------------- depreciation edits

TEST_F(AssetEnabling, DepreciationEditsFollowTheirDepreciaDisplays)
{
    openCompany(QStringLiteral("01"));
    const char *const accounting[] = {"dbeVrAquiBem", "dbdDtIniDeprBem", "dbeVrIniDep", "dbeVrJaDep"};
    const char *const fiscal[] = {"dbeVrAquiBemFisc", "dbeDTiniDepFisc", "dbeVrIniDepFisc", "dbeVrJaDepFisc"};
    // The first asset comes back as the third case, so each side is seen switching off and on
    // again, and 0000000001 is the current asset for the form checks after the loop.
    struct Case {
        const char *asset;
        bool accounting, fiscal; // "Deprecia?" shows "Sim"
    } cases[] = {{"0000000001", true, false}, {"0000000003", false, true}, {"0000000001", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asset);
        goToAsset(c.asset);
        EXPECT_EQ(find<qvl::TCustomEdit>("dbeDeprecia")->text(), c.accounting ? "Sim" : "Não");
        EXPECT_EQ(find<qvl::TCustomEdit>("dbeDepreciaFisc")->text(), c.fiscal ? "Sim" : "Não");
        // Takes the edits as an array of exactly four, so a list of another length would not
        // compile. The month count is expected off for either answer.
        auto side = [&](const char *const(&edits)[4], const char *months, bool yes) {
            for (const char *name : edits) {
                // The edit's own state: its group may still lock it for recorded operations.
                EXPECT_EQ(own(name), yes) << name;
                // The colour matters as well as the state: an edit in button face is one that
                // SetChildEnabledNovo skips, so switching its container on does not enable it
                // again.
                EXPECT_EQ(find<qvl::TCustomEdit>(name)->color(), yes ? "clInfoBk" : "clBtnFace") << name;
            }
            EXPECT_FALSE(own(months)) << months;
        };
        side(accounting, "dbeQtMesDepbem", c.accounting);
        side(fiscal, "dbeQtMesDepreGrBemFisc", c.fiscal);
    }
    // No recorded operations on 0000000001: its accounting edits are usable on the form.
    showPage("tshFormulario");
    // Here on() is used, so the containers count too: the edit must really be usable and not only
    // enabled in itself.
    EXPECT_TRUE(on("dbeVrAquiBem"));
    EXPECT_FALSE(on("dbeVrAquiBemFisc"));
}

// ---------------------------------------------------------------- tax-credit identifier

TEST_F(AssetEnabling, EditingATaxCreditPreselectsTheGroupsIdentifier)
{
    openCompany(QStringLiteral("01"));
    auto *combo = find<qvl::TDBComboBox>("dbcIdIdenfiBem");
    const struct {
        const char *asset, *shown;
    } cases[] = {
        {"0000000001", "01 - Edificações e Benfeitorias em Imóveis Próprios"},
        {"0000000003", "99 - Outros"},
        {"0000000002", ""}, // group identifier "07": nothing selected
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asset);
        // The grid is shown before the asset changes, so the tax-credit page is opened afresh for
        // each one and the combo is expected empty until a credit row exists.
        showPage("tshPadrao");
        goToAsset(c.asset);
        EXPECT_EQ(combo->currentText(), QString());
        showPage("tshCiap");
        ASSERT_EQ(padrao(), find<qvl::TClientDataSet>("cdsImpostoBem"));
        giveOneRow(find<qvl::TClientDataSet>("cdsImpostoBem"), 0); // its insert preselects
        EXPECT_EQ(combo->currentText(), QString::fromUtf8(c.shown));
        for (const char *before : {"", "03"}) { // editing: only an empty identifier is replaced
            // Sets the starting code before Edit(), because the preselection happens on entering
            // edit state. For 0000000003 an empty code becomes "99 - Outros", while "03" stays "03
            // - Instalações".
            combo->SelectCode(QString::fromLatin1(before));
            find<qvl::TClientDataSet>("cdsImpostoBem")->Edit();
            QCoreApplication::processEvents();
            EXPECT_EQ(combo->currentText(), *before ? QStringLiteral("03 - Instalações") : QString::fromUtf8(c.shown))
                << before;
            // Leaves edit state, so the next starting code is again set from browse and followed
            // by a new Edit().
            find<qvl::TClientDataSet>("cdsImpostoBem")->Cancel();
        }
        find<qvl::TClientDataSet>("cdsImpostoBem")->Close();
    }
}

} // namespace
