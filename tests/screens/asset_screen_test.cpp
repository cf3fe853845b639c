// The asset screen against a real server and a small register: company entry, loading and
// reloading the list, the enabling of pages, buttons and menu items, the grid's texts and
// colours.
#include "AssetScreenFixture.h"
#include "asset/AssetRecord.h"
#include "asset/ManutBemScreen.h"
#include "asset/TfrmManutBem.h"
#include "batch/TfrmFiltroCadastroBem.h"
#include "module/Exports.h"
#include "qvl/core/Quorvel.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/data/PacketCodec.h"
#include "qvl/net/NetConnection.h"
#include "qvl/screens/Application.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Messages.h"
#include "qvl/ui/TCheckBox.h"
#include "qvl/ui/TCustomEdit.h"
#include "qvl/ui/TDBGrid.h"
#include "qvl/ui/TGauge.h"
#include "qvl/ui/TPageControl.h"
#include "qvl/ui/TSpeedButton.h"
#include "qvl/ui/TTabSheet.h"
#include "shared/DetailSets.h"
#include "support/ScriptedInteraction.h"
#include "support/ServerProcess.h"
#include "validation/DepreciationDisplay.h"
#include "wire/AssetRecord.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace {

using qpx::test::AssetScreen;
using qpx::test::kAllAssets;

// ---------------------------------------------------------------- company entry

struct CompanyCase {
    // The text put into medEmpresa before focus leaves the panel. A single digit comes back
    // padded: "1" is shown as "01", while the refused "98" stays as typed.
    const char *typed;
    const char *message; // empty: accepted, the filter opens
    const char *shown;   // medEmpresa afterwards
    const char *name;    // edtNmEmpresa afterwards
};

TEST_F(AssetScreen, CompanyIsCheckedWhenThePanelIsLeft)
{
    // The cases run one after another on the same screen. This works because each one ends with
    // focus back in medEmpresa and the list closed, so the next number can be typed without
    // reopening anything.
    const CompanyCase cases[] = {
        {"", "Empresa deve ser informada.", "", ""},
        {"98", "Empresa não cadastrada.", "98", ""},
        {"1", "", "01", "Empresa Um"},
    };
    for (const CompanyCase &c : cases) {
        SCOPED_TRACE(c.typed);
        ScriptedInteraction ui; // a modal nobody expected fails the test
        // Acceptance is derived from the message column: an empty string starts with the
        // terminating zero, so *c.message is 0 and the case counts as accepted. For "98" the first
        // character is 'E', so it counts as refused.
        const bool accepted = !*c.message;
        bool filterOpened = false;
        // The answer is queued before leaveCompany because the filter opens during that call. The
        // refused cases queue none, so a filter opened for "" or "98" would fail as an unexpected
        // modal.
        if (accepted)
            ui.answerModal([&](QDialog *d) {
                // Comparing addresses proves that the modal is the filter form itself and not some
                // other dialog. The name is checked here as well, because it must already be
                // filled in while the filter is open.
                filterOpened = d == static_cast<QDialog *>(frmFiltroCadastroBem);
                EXPECT_EQ(find<qvl::TCustomEdit>("edtNmEmpresa")->text(), QString::fromUtf8(c.name));
                return int(QDialog::Rejected);
            });
        leaveCompany(QString::fromUtf8(c.typed));
        if (accepted) {
            EXPECT_TRUE(filterOpened);
            EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
        } else {
            // An assertion that stops the test is needed here, since messages().first() below
            // requires a non-empty list.
            ASSERT_EQ(ui.messages().size(), 1);
            EXPECT_EQ(ui.lastMessage(), QString::fromUtf8(c.message));
            EXPECT_EQ(ui.messages().first().type, qvl::MsgType::Error);
        }
        // Refused, or the filter cancelled: the pages stay out of reach.
        EXPECT_EQ(QApplication::focusWidget(), widget("medEmpresa"));
        // Cancelling the filter does not undo the company entry: for "1" both "01" and "Empresa
        // Um" remain. A refused number remains too, but with an empty name.
        EXPECT_EQ(company(), QString::fromUtf8(c.shown));
        EXPECT_EQ(find<qvl::TCustomEdit>("edtNmEmpresa")->text(), QString::fromUtf8(c.name));
        EXPECT_FALSE(cdsBem()->Active());
    }
}

TEST_F(AssetScreen, ConfirmingTheFilterAtOnceListsTheActiveAssetsOnTheGrid)
{
    // openCompany is not used here because it loads the list with kAllAssets. This test needs the
    // filter's own initial values, so it goes through leaveCompany and presses the confirm button
    // itself.
    ScriptedInteraction ui;
    ui.answerModal([](QDialog *) {
        auto *f = frmFiltroCadastroBem;
        f->show();
        f->activateWindow();
        // The click is sent only after the window has become active, so that it reaches a form
        // that is really up. The form must then hide itself in response to the button.
        EXPECT_TRUE(QTest::qWaitForWindowActive(f));
        QTest::mouseClick(f->sbtConfirma, Qt::LeftButton);
        EXPECT_FALSE(f->isVisible());
        // Handing back the form's own result, rather than a fixed Accepted, makes the rest of the
        // test depend on what sbtConfirma really did.
        return f->result();
    });
    leaveCompany(QStringLiteral("1"));
    // The filter took the activation, and QApplication::focusWidget() reports focus within the
    // active window. The host is therefore activated again and pending events are processed before
    // focus is checked below.
    QApplication::setActiveWindow(&host);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    // boTeste is false once a filter was confirmed. It is true after a cancelled filter and again
    // when the company panel is re-entered, as the next two tests show.
    EXPECT_FALSE(boTeste);
    // The first filter keeps to active assets: the written-off one never reached the grid.
    EXPECT_EQ(assetCodes(), QStringList({"0000000001", "0000000003"}));
    // The "0" in stSituacao is the filter value that goes with the two-row list above. With
    // kAllAssets the same company gives three rows.
    EXPECT_EQ(frmManutBem->Screen().list->Filter().stSituacao, QStringLiteral("0"));
    EXPECT_EQ(pages()->currentWidget(), widget("tshPadrao"));
    EXPECT_EQ(QApplication::focusWidget(), widget("dbgPadrao"));
    EXPECT_FALSE(find<qvl::TDBGrid>("dbgPadrao")->Options() & qvl::dgEditing);
    // Now the pages can be entered without the filter coming back.
    showPage("tshFormulario");
    focus(widget("dbeNmBem"));
    EXPECT_EQ(QApplication::focusWidget(), widget("dbeNmBem"));
    EXPECT_EQ(find<qvl::TCustomEdit>("dbeNmBem")->text(), QStringLiteral("Torno mecanico"));
}

TEST_F(AssetScreen, PagesCannotBeEnteredBeforeAFilterWasConfirmed)
{
    ScriptedInteraction ui;
    // Two answers are queued because the filter opens twice: once when the company is left and
    // once when focus moves to dbgPadrao. A third opening would have no answer and fail.
    ui.answerModal(int(QDialog::Rejected));
    ui.answerModal(int(QDialog::Rejected));
    leaveCompany(QStringLiteral("01"));
    EXPECT_TRUE(boTeste);
    EXPECT_EQ(QApplication::focusWidget(), widget("medEmpresa"));
    // Each try to reach the pages offers the filter again and comes back to the company.
    focus(widget("dbgPadrao"));
    // The grid was asked for, but the second cancel sends focus back to the company. Had the
    // refusal failed, focus would rest on dbgPadrao.
    EXPECT_EQ(QApplication::focusWidget(), widget("medEmpresa"));
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    EXPECT_FALSE(cdsBem()->Active());
    for (const char *page : {"tshFormulario", "tshDadosComplementares", "tshObservacaoFoto", "tshCiap"})
        EXPECT_FALSE(widget(page)->isEnabled()) << page;
    EXPECT_FALSE(widget("sbtFiltro")->isEnabled());
    EXPECT_FALSE(find<QAction>("mnuFiltrar")->isEnabled());
}

TEST_F(AssetScreen, EnteringTheCompanyPanelAgainClosesTheList)
{
    openCompany(QStringLiteral("01"));
    // The list must be open and filled first, otherwise the closed state checked below would prove
    // nothing.
    ASSERT_EQ(cdsBem()->RecordCount(), 3);
    focus(widget("medEmpresa"));
    // Moving focus into medEmpresa is enough to drop the list; no number has to be changed. The
    // screen is then back in the state it has before a filter is confirmed.
    EXPECT_TRUE(boTeste);
    EXPECT_FALSE(cdsBem()->Active());
    EXPECT_EQ(pages()->currentWidget(), widget("tshPadrao"));
    for (const char *b : {"sbtIncluir", "sbtAlterar", "sbtExcluir", "sbtVerificar", "sbtFiltro", "sbtCadAuto"})
        EXPECT_FALSE(widget(b)->isEnabled()) << b;
    for (const char *item : {"mnuIncluir", "mnuAlterar", "mnuVerificar", "mnuCadAuto", "mnuFormulario"})
        EXPECT_FALSE(find<QAction>(item)->isEnabled()) << item;
    EXPECT_TRUE(find<QAction>("mnuPadrao")->isEnabled());
}

// ---------------------------------------------------------------- loading and reloading

TEST_F(AssetScreen, ReloadKeepsTheCurrentAssetAndFallsBackToTheFirstWhenItIsGone)
{
    openCompany(QStringLiteral("1"));
    ASSERT_EQ(assetCodes(), QStringList({"0000000001", "0000000002", "0000000003"}));
    // The last row is chosen on purpose. From the first row, a reload that merely jumps to the top
    // would look the same as one that restores the current asset.
    goToAsset("0000000003");
    QTest::mouseClick(widget("sbtVerificar"), Qt::LeftButton);
    EXPECT_EQ(currentAsset(), QStringLiteral("0000000003"));
    // The reload used the filter the list was loaded with.
    EXPECT_EQ(frmManutBem->Screen().list->Filter().toList(), kAllAssets);

    // From here on the reload no longer delivers 0000000003, which is the current asset. The list
    // in memory still has it until the button is clicked.
    GoneAsset gone;
    QTest::mouseClick(widget("sbtVerificar"), Qt::LeftButton);
    EXPECT_EQ(assetCodes(), QStringList({"0000000001", "0000000002"}));
    // The fallback goes to the first row, not to the neighbour: 0000000002 would be the nearest
    // remaining asset, yet 0000000001 becomes current.
    EXPECT_EQ(currentAsset(), QStringLiteral("0000000001"));
}

TEST_F(AssetScreen, ActivatingTheScreenRefreshesTheList)
{
    // Activation is a change of state, so another subwindow has to become active before the screen
    // can be activated again. It is deleted after the events are processed, and its inner widget
    // goes with it as its child.
    auto reactivate = [this] {
        auto *other = mdi->addSubWindow(new QWidget);
        other->show();
        mdi->setActiveSubWindow(other);
        mdi->setActiveSubWindow(frmManutBem->SubWindow());
        QCoreApplication::processEvents();
        delete other;
    };
    {
        ScriptedInteraction ui; // before any list: nothing to reload, nothing to report
        reactivate();
        EXPECT_FALSE(cdsBem()->Active());
        EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    }
    openCompany(QStringLiteral("01"));
    // Both flags are set to "S" first, so the "N" found afterwards must come from the refresh and
    // cannot be a leftover initial value.
    StMudaObs = stMudaFoto = QStringLiteral("S");
    // The missing asset makes the refresh visible: three rows were loaded, and two remain only if
    // the list was really fetched again.
    GoneAsset gone;
    reactivate();
    EXPECT_EQ(assetCodes(), QStringList({"0000000001", "0000000002"}));
    EXPECT_EQ(StMudaObs, QStringLiteral("N"));
    EXPECT_EQ(stMudaFoto, QStringLiteral("N"));
}

TEST_F(AssetScreen, CadAutoReloadsOnlyAfterARun)
{
    openCompany(QStringLiteral("01"));
    // The list was loaded with three rows before the asset goes away, so the row count tells
    // whether a reload happened: 3 means the old rows, 2 means fresh ones.
    GoneAsset gone;
    // The order false, true matters. The run with true shrinks the list to two rows, after which a
    // case expecting the old three could no longer be checked.
    for (const bool ran : {false, true}) {
        SCOPED_TRACE(ran);
        ScriptedInteraction ui;
        QString before;
        ui.answerModal([&](QDialog *) {
            // The flag is read while the dialog is open, which shows that the screen resets it to
            // "N" before opening. Without that reset, an "S" from an earlier run would cause a
            // reload after every later visit.
            before = stmodifCadAuto;
            if (ran)
                stmodifCadAuto = QStringLiteral("S");
            // Both cases close with Rejected, so the dialog's result cannot explain the
            // difference. The reload depends on stmodifCadAuto alone.
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(widget("sbtCadAuto"), Qt::LeftButton);
        EXPECT_EQ(before, QStringLiteral("N"));
        EXPECT_EQ(cdsBem()->RecordCount(), ran ? 2 : 3);
    }
}

TEST_F(AssetScreen, APacketWithoutADisplayColumnIsRefused)
{
    openCompany(QStringLiteral("01"));
    // The stripped packets are built from the data the screen has already accepted. They therefore
    // differ from a good packet in the removed column and in nothing else.
    const QJsonObject full = QJsonDocument::fromJson(qvl::encodePacket(cdsBem()->Data())).object();
    for (const char *column : {"STATUS", "FORNECEDGRID"}) {
        SCOPED_TRACE(column);
        QJsonArray fields = full["fields"].toArray();
        int at = -1;
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].toObject()["name"].toString() == QLatin1String(column))
                at = i;
        // If the column is not found, at stays -1 and removing it would mean nothing, so the test
        // stops here.
        ASSERT_GE(at, 0);
        fields.removeAt(at);
        QJsonArray rows;
        for (const QJsonValue &r : full["rows"].toArray()) {
            QJsonArray row = r.toArray();
            // Row values are matched to fields by position. The same index must be taken out of
            // each row, or the values after it would slide under the wrong field.
            row.removeAt(at);
            rows.append(row);
        }
        QJsonObject stripped{{"fields", fields}, {"rows", rows}};
        QString error;
        const qvl::DataPacket packet = qvl::decodePacket(QJsonDocument(stripped).toJson(), &error);
        // The packet must decode properly, so that the exception expected below comes from SetData
        // missing a column and not from broken JSON.
        ASSERT_TRUE(packet.isValid()) << error.toStdString();
        goToAsset("0000000002");
        // Refusal must leave the dataset untouched: the three rows stay, and so does the position.
        // The second asset was made current beforehand so that a silent jump to the first row
        // would show.
        EXPECT_ANY_THROW(cdsBem()->SetData(packet));
        EXPECT_EQ(cdsBem()->RecordCount(), 3);
        EXPECT_EQ(currentAsset(), QStringLiteral("0000000002"));
    }
}

// ---------------------------------------------------------------- enabling

struct EnablingCase {
    const char *asset;
    // In the three cases alter, cadAuto and panels have equal values, following whether the asset
    // is written off. entrada and local are stricter: for 0000000003 they are false while the
    // other three are true.
    bool alter;   // alter button and its menu item
    bool cadAuto; // both batch buttons and mnuCadAuto
    bool panels;  // the Formulário and Dados Complementares areas
    bool entrada; // acquisition data (locked by recorded operations)
    bool local;   // physical location (locked by recorded operations)
};

TEST_F(AssetScreen, ButtonsAndAreasFollowTheAssetOnTheGrid)
{
    openCompany(QStringLiteral("01"));
    const EnablingCase cases[] = {
        // asset          alter  cadAuto panels entrada local
        {"0000000001", true, true, true, true, true},
        {"0000000002", false, false, false, false, false}, // written off: read-only everywhere
        {"0000000003", true, true, true, false, false},    // operations lock entry and location
    };
    for (const EnablingCase &c : cases) {
        SCOPED_TRACE(c.asset);
        // Moving the current row is all that happens between the cases; the buttons, menu items
        // and areas must follow without a page change or a reload.
        goToAsset(c.asset);
        EXPECT_EQ(widget("sbtAlterar")->isEnabled(), c.alter);
        EXPECT_EQ(find<QAction>("mnuAlterar")->isEnabled(), c.alter);
        for (const char *b : {"sbtCadAuto", "sbtSuspAut"})
            EXPECT_EQ(widget(b)->isEnabled(), c.cadAuto) << b;
        EXPECT_EQ(find<QAction>("mnuCadAuto")->isEnabled(), c.cadAuto);
        // Disabling these containers is what makes a written-off asset read-only. In Qt a widget
        // also reports itself disabled when an ancestor is, which matters for the checks on single
        // edits below.
        for (const char *panel : {"panFormulario", "Panel1", "panFofoBem", "panCiap", "panEspec", "panSuspensao"})
            EXPECT_EQ(widget(panel)->isEnabled(), c.panels) << panel;
        EXPECT_EQ(widget("dbeFornecedor")->isEnabled(), c.entrada);
        EXPECT_EQ(widget("dbdDtAquiBem")->isEnabled(), c.entrada);
        EXPECT_EQ(widget("bdeIdNovoUsaBem")->isEnabled(), c.entrada);
        EXPECT_EQ(widget("dbeCdFilial")->isEnabled(), c.local);
        // name, patrimony code and bar code stay editable while the asset is not written off
        for (const char *edit : {"dbeNmBem", "dbeCdPatriBem", "dbeCdBarraBem"})
            EXPECT_EQ(widget(edit)->isEnabled(), c.panels) << edit;
        // These do not depend on the current asset and stay on even for the written-off
        // 0000000002. Compare the empty list, where delete, search and reload go off because there
        // is no row.
        for (const char *b : {"sbtIncluir", "sbtExcluir", "sbtPesquisar", "sbtVerificar", "sbtFiltro"})
            EXPECT_TRUE(widget(b)->isEnabled()) << b;
        for (const char *item : {"mnuIncluir", "mnuExcluir", "mnuPesquisar", "mnuVerificar", "mnuFiltrar"})
            EXPECT_TRUE(find<QAction>(item)->isEnabled()) << item;
        // No record is being inserted or altered in this test, so saving, cancelling and the two
        // loading buttons stay off for all three assets.
        for (const char *b : {"sbtGravar", "sbtCancelar", "sbtCarregaEspecGrupo", "sbtCarregaCtblGrupo"})
            EXPECT_FALSE(widget(b)->isEnabled()) << b;
        for (const char *item : {"mnuGravar", "mnuCancelar", "mnuCarregaEspecGrupo", "mnuCarregaCtblGrupo"})
            EXPECT_FALSE(find<QAction>(item)->isEnabled()) << item;
        // display-only edits stay disabled inside an enabled container
        for (const char *edit : {"dbeNmFantForn", "dbeQtAtuBem", "dbeNmFilial", "edtNmEmpresa"})
            EXPECT_FALSE(widget(edit)->isEnabled()) << edit;
        // The pages stay reachable for the written-off asset too. Read-only is done by the panels
        // inside them, so its data can still be looked at.
        for (const char *page : {"tshFormulario", "tshDadosComplementares", "tshObservacaoFoto", "tshDadosDepreciacao",
                                 "tshEspecBemAtivo", "tshCtblBemAtivo", "tshRateio", "tshCiap", "tshSuspensao"})
            EXPECT_TRUE(widget(page)->isEnabled()) << page;
        for (const char *item : {"mnuFormulario", "mnuDadosDepreciacao", "mnuCIAP", "mnuRateio"})
            EXPECT_TRUE(find<QAction>(item)->isEnabled()) << item;
    }
}

TEST_F(AssetScreen, AnEmptyListShowsOnlyTheGridPage)
{
    openCompany(QStringLiteral("08"));
    // The list here is loaded but has no rows, which differs from a closed list: insert and the
    // filter remain available, while a closed list turns them off.
    EXPECT_EQ(cdsBem()->RecordCount(), 0);
    EXPECT_EQ(pages()->currentWidget(), widget("tshPadrao"));
    EXPECT_EQ(QApplication::focusWidget(), widget("dbgPadrao"));
    for (const char *page : {"tshFormulario", "tshDadosComplementares", "tshObservacaoFoto", "tshDadosDepreciacao",
                             "tshEspecBemAtivo", "tshCtblBemAtivo", "tshRateio", "tshCiap", "tshSuspensao"})
        EXPECT_FALSE(widget(page)->isEnabled()) << page;
    for (const char *item : {"mnuFormulario", "mnuDadosComplementares", "mnuCIAP", "mnuRateio", "mnuSuspensao"})
        if (QAction *a = screen()->findChild<QAction *>(QString::fromLatin1(item))) {
            EXPECT_FALSE(a->isEnabled()) << item;
        }
    EXPECT_TRUE(find<QAction>("mnuPadrao")->isEnabled());
    EXPECT_TRUE(widget("sbtIncluir")->isEnabled());
    EXPECT_TRUE(find<QAction>("mnuIncluir")->isEnabled());
    // Everything here needs a row to work on, even sbtVerificar, so reloading an empty list goes
    // through the filter.
    for (const char *b : {"sbtAlterar", "sbtExcluir", "sbtPesquisar", "sbtVerificar", "sbtCadAuto", "sbtSuspAut"})
        EXPECT_FALSE(widget(b)->isEnabled()) << b;
    EXPECT_TRUE(widget("sbtFiltro")->isEnabled());
    EXPECT_TRUE(find<QAction>("mnuFiltrar")->isEnabled());
    // No status text on an empty list.
    EXPECT_EQ(find<qvl::TDBGrid>("dbgPadrao")->CellText(0, "STATUS"), QString());
}

TEST_F(AssetScreen, CtrlLOpensTheFilterFromTheGridPageOnly)
{
    openCompany(QStringLiteral("01"));
    focus(widget("dbgPadrao"));
    {
        // The scope ends this script before the second one starts, so its queued answer cannot
        // serve the key press on the form page.
        ScriptedInteraction ui;
        bool opened = false;
        ui.answerModal([&](QDialog *d) {
            opened = d == static_cast<QDialog *>(frmFiltroCadastroBem);
            return int(QDialog::Rejected);
        });
        // The shortcut is answered with a cancel, which leaves the loaded list and its pages in
        // place; the form page can be shown right afterwards.
        QTest::keyClick(widget("dbgPadrao"), Qt::Key_L, Qt::ControlModifier);
        EXPECT_TRUE(opened);
    }
    showPage("tshFormulario");
    EXPECT_FALSE(widget("sbtFiltro")->isEnabled());
    EXPECT_FALSE(widget("sbtPesquisar")->isEnabled());
    EXPECT_FALSE(find<QAction>("mnuFiltrar")->isEnabled());
    EXPECT_TRUE(find<QAction>("mnuFormulario")->isChecked());
    EXPECT_FALSE(find<QAction>("mnuPadrao")->isChecked());
    ScriptedInteraction ui; // no filter now
    focus(widget("dbeNmBem"));
    // No answer is queued for this key press. The check lies in the script itself: a filter opened
    // from the form page would be an unexpected modal and fail the test.
    QTest::keyClick(widget("dbeNmBem"), Qt::Key_L, Qt::ControlModifier);
}

TEST_F(AssetScreen, DepreciationPageLeavesInsertAlterAndDeleteOff)
{
    openCompany(QStringLiteral("01"));
    // This asset has alter enabled on the grid page, so finding it off here shows the effect of
    // the page and not of the asset.
    goToAsset("0000000001");
    showPage("tshDadosDepreciacao");
    for (const char *b : {"sbtIncluir", "sbtAlterar", "sbtExcluir"})
        EXPECT_FALSE(widget(b)->isEnabled()) << b;
    EXPECT_EQ(pages()->currentWidget(), widget("tshDadosDepreciacao"));
    EXPECT_EQ(find<qvl::TCustomEdit>("dbeVrJaDepBemFisc")->text(), QStringLiteral("0")); // empty shows 0
}

TEST_F(AssetScreen, TheFormPageShowsTheMonthsOfUseInYears)
{
    openCompany(QStringLiteral("01"));
    // The page is opened on another asset first, so the text checked below must be recomputed when
    // the row changes while the page is already showing.
    goToAsset("0000000002");
    find<QAction>("mnuFormulario")->trigger();
    EXPECT_EQ(pages()->currentWidget(), widget("tshFormulario"));
    goToAsset("0000000001"); // QTMESUSOBEM 30, used
    // 30 months divide into 2 full years of 12 with 6 left over.
    EXPECT_EQ(find<qvl::TCustomEdit>("edtAnoUsoBem")->text(), QStringLiteral("2 anos e 6 meses"));
    EXPECT_TRUE(find<QCheckBox>("bdeIdNovoUsaBem")->isChecked());
    EXPECT_TRUE(widget("dbeQtMesUsoBem")->isEnabled());
    goToAsset("0000000003"); // new
    EXPECT_FALSE(find<QCheckBox>("bdeIdNovoUsaBem")->isChecked());
    // Months of use can be entered for a used asset only, so the edit goes off together with the
    // tick when a new one becomes current.
    EXPECT_FALSE(widget("dbeQtMesUsoBem")->isEnabled());
}

TEST_F(AssetScreen, DetailPagesKeepTheWayBackAndTheAssetInTheNavigationBar)
{
    openCompany(QStringLiteral("01"));
    goToAsset("0000000001");
    // The pages are visited directly one after another, without returning to the grid, so each
    // step also shows that the previous detail page left the way back open.
    for (const char *page : {"tshObservacaoFoto", "tshCiap", "tshEspecBemAtivo", "tshDadosDepreciacao"}) {
        SCOPED_TRACE(page);
        showPage(page);
        for (const char *other : {"tshPadrao", "tshFormulario", "tshDadosComplementares"})
            EXPECT_TRUE(widget(other)->isEnabled()) << other;
        EXPECT_TRUE(find<QAction>("mnuPadrao")->isEnabled());
        // The labels must still name the asset even though a detail page may put another dataset
        // behind dtsPadrao, as the tax credit item does below.
        EXPECT_EQ(find<QLabel>("dbtNome")->text(), QStringLiteral("Torno mecanico"));
        EXPECT_EQ(find<QLabel>("dbtCodigo")->text(), QStringLiteral("PAT-001"));
    }
    // An inner tax credit item brings its page up: its list never takes dtsPadrao unseen.
    find<QAction>("mnuImpostoBem")->trigger();
    EXPECT_EQ(pages()->currentWidget(), widget("tshCiap"));
    EXPECT_EQ(find<qvl::TPageControl>("pgcCiap")->currentWidget(), widget("tshImpostoBem"));
    EXPECT_EQ(frmManutBem->dtsPadrao->DataSet(), find<qvl::TClientDataSet>("cdsImpostoBem"));
    find<QAction>("mnuPadrao")->trigger();
    EXPECT_EQ(pages()->currentWidget(), widget("tshPadrao"));
    // Returning to the grid page must hand dtsPadrao back to the asset list. Otherwise the grid
    // would go on showing cdsImpostoBem, which the cell text below would reveal.
    EXPECT_EQ(frmManutBem->dtsPadrao->DataSet(), cdsBem());
    EXPECT_EQ(find<qvl::TDBGrid>("dbgPadrao")->CellText(0, "NMBEMATIVO"), QStringLiteral("Torno mecanico"));
}

// ---------------------------------------------------------------- the grid

TEST_F(AssetScreen, GridShowsStatusAndSupplierTexts)
{
    openCompany(QStringLiteral("01"));
    auto *grid = find<qvl::TDBGrid>("dbgPadrao");
    struct Row {
        const char *asset, *status, *supplier;
    } rows[] = {
        {"0000000001", "Ativo", "123.456.789-09 - Fulano"},
        {"0000000002", "Baixado", "11.222.333/0001-81 - Acme"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.asset);
        goToAsset(r.asset);
        // RecNo counts from 1 and the grid's rows from 0, so the second asset, with RecNo 2, is
        // read from row 1.
        const int row = cdsBem()->RecNo() - 1;
        EXPECT_EQ(grid->CellText(row, "STATUS"), QString::fromUtf8(r.status));
        EXPECT_EQ(grid->CellText(row, "FORNECEDGRID"), QString::fromUtf8(r.supplier));
    }
    // The names are collected in column order and compared as a list, so a moved column fails just
    // as a missing one does.
    QStringList fields;
    for (const qvl::TColumn &c : grid->Columns())
        fields << c.fieldName;
    EXPECT_EQ(fields, QStringList({"STATUS", "CDPATRIBEMATIVO", "NMBEMATIVO", "QTATUABEMATIVO", "NMGRUPOBEM",
                                   "NRNOTAFISCBEM", "FORNECEDGRID", "CDBEMATIVO"}));
    EXPECT_FALSE(grid->Options() & qvl::dgEditing);
    EXPECT_FALSE(grid->Options() & qvl::dgIndicator);
}

// The grid's registration text: a number stored with its punctuation keeps it once, a short
// one stops where its digits end (no padding), digits past the mask are kept.
TEST(SupplierRegistrationText, FormatWithMaskGoesAsFarAsTheNumber)
{
    const QString cpf = qvl::Consiste::PictPess(QStringLiteral("F"));
    const QString cnpj = qvl::Consiste::PictPess(QStringLiteral("J"));
    // A separator appears only once a digit follows it: "123" gets no dot, while "12345" becomes
    // "123.45". With twelve digits the mask runs out after "123.456.789-01" and the last "2" is
    // simply appended. An empty mask returns the value as it is, punctuation included.
    const struct {
        QString mask;
        const char *value, *shown;
    } cases[] = {
        {cpf, "12345678909", "123.456.789-09"},
        {cpf, "123.456.789-09", "123.456.789-09"},
        {cpf, "12345", "123.45"},
        {cpf, "123", "123"},
        {cpf, "", ""},
        {cpf, "123456789012", "123.456.789-012"},
        {cnpj, "11222333000181", "11.222.333/0001-81"},
        {cnpj, "11.222.333/0001-81", "11.222.333/0001-81"},
        {cnpj, "112223330", "11.222.333/0"},
        {QString(), "ABC-1", "ABC-1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qpx::FormatWithMask(QString::fromLatin1(c.value), c.mask), QString::fromLatin1(c.shown))
            << c.mask.toStdString() << " | " << c.value;
}

// Darkest pixel of a cell drawn by the grid's handler: black text for an active asset, grey
// for a written-off one, on the info background.
int darkestOfCell(qvl::TDBGrid *grid, int row, QColor *background)
{
    QImage img(200, 24, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The painter lives in its own scope so that painting has ended before the pixels are
        // read.
        QPainter p(&img);
        qvl::TColumn col;
        col.fieldName = QStringLiteral("STATUS");
        // The handler is called directly, with a column that has just its field name and a null
        // pointer in the next argument. It must find the asset's status from the row number.
        grid->OnDrawColumnCell(p, img.rect(), col, nullptr, row, qvl::TGridDrawState{});
    }
    *background = img.pixelColor(199, 23);
    // The search starts at white, 255, and keeps the smallest grey value. Text pixels win over the
    // light background, so the result reflects the text colour.
    int darkest = 255;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            darkest = std::min(darkest, qGray(img.pixel(x, y)));
    return darkest;
}

TEST_F(AssetScreen, WrittenOffAssetsAreDrawnGrey)
{
    openCompany(QStringLiteral("01"));
    auto *grid = find<qvl::TDBGrid>("dbgPadrao");
    // Without a handler, darkestOfCell would call an empty one, so the test stops here instead.
    ASSERT_TRUE(bool(grid->OnDrawColumnCell));
    QColor bgActive, bgWrittenOff;
    const int active = darkestOfCell(grid, 0, &bgActive);         // 0000000001
    const int writtenOff = darkestOfCell(grid, 1, &bgWrittenOff); // 0000000002
    // The limits are kept apart, below 60 and from 90 up, because smoothed text need not reach its
    // pure colour. A value between them fails one check or the other.
    EXPECT_LT(active, 60);
    EXPECT_GE(writtenOff, 90);
    EXPECT_EQ(bgActive, qvl::colorValue(QStringLiteral("clInfoBk")));
    EXPECT_EQ(bgWrittenOff, bgActive);
}

// ---------------------------------------------------------------- depreciation display

// The screen declares the record the server sends: the wire's fields in the wire's order,
// with the screen's own labels and formats on top.
TEST(AssetRecord, TheScreenDeclaresTheWiresRecordWithItsLabels)
{
    qvl::TClientDataSet cds;
    qpx::DefineAssetFields(cds);
    const qpx::wire::Fields &record = qpx::wire::assetRecord();
    // Both counts stop the test on a mismatch, since the loop uses one index for the two lists.
    // The fixed number also catches a field added to or dropped from both sides alike.
    ASSERT_EQ(cds.FieldCount(), 102);
    ASSERT_EQ(cds.FieldCount(), record.size());
    for (int i = 0; i < cds.FieldCount(); ++i) {
        const qvl::TField &f = *cds.Fields()[i];
        EXPECT_EQ(f.FieldName(), record[i].name) << i;
        EXPECT_EQ(f.DataType(), record[i].type) << record[i].name.toStdString();
        // Sizes are compared for text fields alone; for the other types the name and the type have
        // to match.
        if (record[i].type == qvl::FieldType::String)
            EXPECT_EQ(f.Size(), record[i].size) << record[i].name.toStdString();
    }
    // A sample of each kind of look: label with format, label alone, format alone, and neither. A
    // field without a label of its own shows its field name, as CDEMPRESA does.
    const struct {
        const char *field, *label, *format;
    } looks[] = {
        {"CDBEMATIVO", "Nrº Bem", ""},
        {"VRAQUIBEMATIVO", "Valor de entrada", "#,##0.00"},
        {"QTMESDEPBEMFISC", "QTMESDEPBEMFISC", "#0"},
        {"IDBEMALOC", "Status Local", ""},
        {"CDEMPRESA", "CDEMPRESA", ""},
    };
    for (const auto &l : looks) {
        const qvl::TField *f = cds.FindField(QString::fromLatin1(l.field));
        ASSERT_NE(f, nullptr) << l.field;
        EXPECT_EQ(f->DisplayLabel(), QString::fromUtf8(l.label)) << l.field;
        EXPECT_EQ(f->DisplayFormat(), QString::fromLatin1(l.format)) << l.field;
    }
}

// Works on a local dataset with the asset's fields, without server or screen, so the display rules
// can be checked on values the register does not contain.
class DepreciationDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        msg.LoadFromResource(QStringLiteral(":/qpx00200/asset/ManutBem.msg"));
        // The fields have to exist before the texts are installed on them, and the dataset is
        // created last, once its fields are complete, so that records can be appended.
        qpx::DefineAssetFields(cds);
        qpx::InstallDepreciationTexts(cds, msg);
        cds.CreateDataSet();
    }
    // One asset with the given values (name → number or text).
    void asset(const QList<QPair<const char *, QVariant>> &values)
    {
        // Each call adds a record and leaves it current, so the checks that follow read the newest
        // asset. Fields that are not listed stay unset.
        cds.Append();
        for (const auto &[name, value] : values)
            cds.FieldByName(QString::fromLatin1(name))->SetValue(value);
        cds.Post();
    }
    // Declared before cds and so destroyed after it, which keeps the messages alive as long as the
    // dataset whose texts were installed with them.
    qvl::TMessages msg;
    qvl::TClientDataSet cds;
};

TEST_F(DepreciationDisplay, MonthsOfUseReadAsYearsAndMonths)
{
    // A blank always separates the year part from the month part, even if one is missing: "12"
    // ends with it, "6" starts with it, and empty input leaves just the blank. Fractions use a
    // comma and round up, so "30,5" counts as 31 months, 2 years and 7 months.
    const struct {
        const char *months, *text;
    } cases[] = {
        {"30", "2 anos e 6 meses"}, {"13", "1 ano e 1 mês"},      {"12", "1 ano "},
        {"6", " 6 meses"},          {"30,5", "2 anos e 7 meses"}, {"", " "},
        {"24", "2 anos "},          {"25", "2 anos e 1 mês"},     {"1", " 1 mês"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qpx::VidaUtText(QString::fromUtf8(c.months), msg), QString::fromUtf8(c.text)) << c.months;
}

TEST_F(DepreciationDisplay, MonthFieldsShowWholeMonthsRoundedUp)
{
    // Values are chosen to tell rounding up from rounding to the nearest: 44.4 gives 45 and
    // 1234.01 gives 1235, without a thousands separator. Whole values such as 60.0 stay as they
    // are.
    asset({{"QTMESDEPBEM", 60.0},
           {"QTMESJADEPBEM", 15.6},
           {"QTMESFALTADBEM", 44.4},
           {"QTMESJADEPBEMFI", 12.0},
           {"QTMESFALTDBEMFIS", 1234.01}});
    const struct {
        const char *field, *text;
    } cases[] = {
        {"QTMESDEPBEM", "60"},     {"QTMESJADEPBEM", "16"},      {"QTMESFALTADBEM", "45"},
        {"QTMESJADEPBEMFI", "12"}, {"QTMESFALTDBEMFIS", "1235"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cds.FieldByName(QString::fromLatin1(c.field))->DisplayText(), QString::fromLatin1(c.text)) << c.field;
}

TEST_F(DepreciationDisplay, DepreciaIndicatorsNeedTheGroupAndTheRegime)
{
    struct Case {
        const char *group, *regime; // IDDEPRECIAGRBEM / IDDEPREGBEM, and the same on the fiscal side
        const char *shown;          // dbeDeprecia after its conversion, dbeDepreciaFisc
    } cases[] = {{"S", "S", "Sim"}, {"S", "N", "Não"}, {"N", "S", "Não"}, {"", "S", "Não"}, {"S", "", "Não"}};
    qvl::TCustomEdit deprecia;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.group) + "/" + c.regime);
        // Both sides get the same pair of flags, so one expected word serves for the accounting
        // and the fiscal field. An empty flag counts as a no.
        asset({{"IDDEPRECIAGRBEM", c.group},
               {"IDDEPREGBEM", c.regime},
               {"IDDEPRECIAFISC", c.group},
               {"IDDEPREGBEMFIS", c.regime}});
        // The accounting side takes two steps: the field's display text goes into the edit, and
        // ConvertDepreciaText turns it into the word. The fiscal field gives the word directly
        // from DisplayText.
        deprecia.setText(cds.FieldByName("IDDEPRECIAGRBEM")->DisplayText());
        EXPECT_TRUE(qpx::ConvertDepreciaText(deprecia, msg));
        EXPECT_EQ(deprecia.text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(cds.FieldByName("IDDEPRECIAFISC")->DisplayText(), QString::fromUtf8(c.shown));
    }
    // Text back to the flag: only the two words count.
    cds.Edit();
    for (const char *field : {"IDDEPRECIAFISC", "IDDEPREGBEM"}) {
        qvl::TField *f = cds.FieldByName(QString::fromLatin1(field));
        f->SetText(QStringLiteral("Sim"));
        EXPECT_EQ(f->AsString(), QStringLiteral("S")) << field;
        f->SetText(QStringLiteral("talvez"));
        EXPECT_EQ(f->AsString(), QStringLiteral("S")) << field;
        f->SetText(QStringLiteral("Não"));
        EXPECT_EQ(f->AsString(), QStringLiteral("N")) << field;
    }
    cds.Cancel();
}

TEST_F(DepreciationDisplay, GaugesShowTheMonthsDepreciated)
{
    qvl::TGauge cont, fisc;
    // accounting: 260 of 1000 over 60 months; fiscal: 0.004 left counts as done
    asset({{"QTMESDEPBEM", 60.0},
           {"QTMESJADEPBEM", 15.6},
           {"VRFALTADEPBEM", 740.0},
           {"QTMESDEPBEMFISC", 60.5},
           {"QTMESJADEPBEMFI", 59.9},
           {"VRFALTDEPBEMFIS", 0.004}});
    // Gauges cut fractions off, unlike the month fields, which round up: 15.6 months give 15 here.
    // On the fiscal side the remaining 0.004 counts as nothing left, so the maximum becomes the 59
    // months done instead of 60, and the gauge is full.
    qpx::TruncQtMes(cds, cont, fisc);
    EXPECT_EQ(cont.MaxValue(), 60);
    EXPECT_EQ(cont.Progress(), 15);
    EXPECT_EQ(fisc.MaxValue(), 59);
    EXPECT_EQ(fisc.Progress(), 59);
    // A list without assets empties both gauges.
    cds.EmptyDataSet();
    // The gauges still hold 60/15 and 59/59 from the first call, so the zeros below show that an
    // empty list actively resets them.
    qpx::TruncQtMes(cds, cont, fisc);
    EXPECT_EQ(cont.MaxValue(), 0);
    EXPECT_EQ(cont.Progress(), 0);
    EXPECT_EQ(fisc.MaxValue(), 0);
    EXPECT_EQ(fisc.Progress(), 0);
}

TEST_F(DepreciationDisplay, UsadoFollowsTheNewOrUsedFlag)
{
    const struct {
        const char *flag;
        bool ticked, editable;
        const char *colour;
    } cases[] = {
        {"U", true, true, "clInfoBk"},
        {"N", false, false, "clBtnFace"},
        {"", false, false, "clBtnFace"},
    };
    // The two widgets are shared by all cases, so "N" must undo what "U" set: tick, enabling and
    // colour alike. An empty flag is treated like "N".
    qvl::TCheckBox box;
    qvl::TCustomEdit months;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flag);
        qpx::ShowUsado(QString::fromLatin1(c.flag), box, months);
        EXPECT_EQ(box.Checked(), c.ticked);
        EXPECT_EQ(months.isEnabled(), c.editable);
        EXPECT_EQ(months.color(), QString::fromLatin1(c.colour));
    }
    // Any other value leaves both as they are.
    qpx::ShowUsado(QStringLiteral("U"), box, months);
    // "U" was applied just before because the loop ended with both switched off. From the ticked
    // state, an unknown flag that wrongly acted like "N" would be noticed.
    qpx::ShowUsado(QStringLiteral("X"), box, months);
    EXPECT_TRUE(box.Checked());
    EXPECT_TRUE(months.isEnabled());
}

} // namespace
