// The asset screen as a new user meets it: displays that no field shows belong to the
// current asset, another company always goes through the filter, the supplier's number and
// the location status read as text, and every page is usable at 1024×768 (the test leaves a
// picture of each page in QPX_SCREENSHOT_DIR when that is set).
#include "AssetScreenFixture.h"
#include "asset/ManutBemScreen.h"
#include "module/Exports.h"
#include "qvl/core/Showavi.h"
#include "qvl/data/DataSource.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/ui/TBtnPesquisa.h"
#include "qvl/ui/TDBNavigator.h"
#include "qvl/ui/TLabel.h"
#include "qvl/ui/TPanel.h"
#include "qvl/ui/TSpeedButton.h"
#include "validation/DepreciationDisplay.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabBar>

namespace {

using qpx::test::AssetScreen;
using qpx::test::kAllAssets;

// Adds one reader to the asset screen fixture. The tests look at what a widget displays rather
// than at the dataset, so a display that still belongs to another asset makes them fail.
class AssetUsability : public AssetScreen {
protected:
    // The widget is found by its object name and the result is used unchecked, so the name must
    // exist on the screen.
    QString shown(const char *edit) const { return find<qvl::TCustomEdit>(edit)->text(); }
};

// Works by contrast: texts read while asset 3 is current must give way to those of asset 1 once it
// is picked on the grid. A display filled a single time would still show the text of asset 3.
TEST_F(AssetUsability, PageDisplaysBelongToTheAssetPickedOnTheGrid)
{
    // Written before the company is opened, so that the list is loaded with the date in it. Asset
    // 3 is expected to show an empty date.
    exec("UPDATE BEMATIVO SET DTULTATU = '2025-03-04' WHERE CDBEMATIVO = '0000000001'");
    openCompany(QStringLiteral("01"));
    // Asset 3 first, on the pages that show the displays.
    goToAsset("0000000003");
    showPage("tshFormulario");
    const QString yearsOf3 = shown("edtAnoUsoBem");
    showPage("tshObservacaoFoto");
    EXPECT_EQ(shown("edtDtUltManut"), QString());

    // Back to the grid, asset 1 picked there, then the pages again.
    showPage("tshPadrao");
    goToAsset("0000000001");
    showPage("tshFormulario");
    EXPECT_NE(shown("edtAnoUsoBem"), yearsOf3); // 30 months of use against none
    // The expected text comes from the same VidaUtText that words a useful life, given 30 months,
    // so a change in its wording does not break this line.
    EXPECT_EQ(shown("edtAnoUsoBem"), qpx::VidaUtText(QStringLiteral("30"), *frmManutBem->msgPadrao));
    showPage("tshObservacaoFoto");
    EXPECT_EQ(shown("edtDtUltManut"), QStringLiteral("04/03/2025"));
    // Takes the date out of the database again. The checks above are EXPECTs, which carry on after
    // a failure, so this line is reached even when one of them fails.
    exec("UPDATE BEMATIVO SET DTULTATU = NULL WHERE CDBEMATIVO = '0000000001'");
}

TEST_F(AssetUsability, AnotherCompanyFromTheLookupClosesTheListAndOpensTheFilter)
{
    openCompany(QStringLiteral("01"));
    ASSERT_EQ(cdsBem()->RecordCount(), 3);
    // The row for the lookup and the answer for the filter are both set up before the click,
    // because the click returns only after the two dialogs have come and gone.
    ScriptedInteraction ui;
    ui.chooseRow(QStringLiteral("CDEMPRESA"), QStringLiteral("08"));
    bool filterOpened = false;
    // Stands in for the user in the modal filter, and its return value is the dialog's result.
    // Comparing the addresses makes sure that it is the filter that opened and not some other
    // dialog.
    ui.answerModal([&](QDialog *d) {
        filterOpened = d == static_cast<QDialog *>(frmFiltroCadastroBem);
        // While the filter is open the old company's assets are gone already.
        EXPECT_FALSE(cdsBem()->Active());
        EXPECT_EQ(find<qvl::TCustomEdit>("edtNmEmpresa")->text(), QStringLiteral("Empresa Vazia"));
        return int(QDialog::Rejected);
    });
    QTest::mouseClick(widget("btpEmpresa"), Qt::LeftButton);
    EXPECT_TRUE(filterOpened);
    // Rejecting the filter does not bring company 01 back: 08 stays, its list stays closed and
    // nothing can be inserted. The tests that accept the filter set boTeste to false themselves,
    // here it must be true.
    EXPECT_EQ(company(), QStringLiteral("08"));
    EXPECT_TRUE(boTeste);
    EXPECT_FALSE(widget("sbtIncluir")->isEnabled());
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
}

TEST_F(AssetUsability, AnotherCompanyTypedClosesTheListAndLeavingOpensTheFilter)
{
    openCompany(QStringLiteral("01"));
    auto *med = find<qvl::TCustomEdit>("medEmpresa");
    ScriptedInteraction ui;
    // A click into the company: empty or not, what is typed replaces it.
    QTest::mouseClick(med, Qt::LeftButton, Qt::NoModifier, QPoint(med->width() - 4, med->height() / 2));
    // The click alone closes the list, before a digit is typed. The two digits then give 08, not
    // 01 with 08 added to it.
    EXPECT_FALSE(cdsBem()->Active());
    QTest::keyClicks(med, QStringLiteral("08"));
    EXPECT_EQ(company(), QStringLiteral("08"));
    bool filterOpened = false;
    // Set up after both digits are in, since the filter is expected from leaving the edit and not
    // from typing in it.
    ui.answerModal([&](QDialog *) {
        filterOpened = true;
        return int(QDialog::Rejected);
    });
    QTest::keyClick(med, Qt::Key_Return); // Enter leaves the panel as Tab would
    EXPECT_TRUE(filterOpened);
    EXPECT_EQ(find<qvl::TCustomEdit>("edtNmEmpresa")->text(), QStringLiteral("Empresa Vazia"));
}

TEST_F(AssetUsability, SupplierNumberIsMaskedAndLocationStatusIsTextAtTheFirstDisplay)
{
    exec("UPDATE BEMATIVO SET IDBEMALOC = 'N' WHERE CDBEMATIVO = '0000000002'");
    ScriptedInteraction ui;
    // The scripted filter loads the list itself and then accepts, so the load runs inside
    // leaveCompany, before the filter has returned its result.
    ui.answerModal([this](QDialog *) {
        load(kAllAssets);
        boTeste = false;
        return int(QDialog::Accepted);
    });
    leaveCompany(QStringLiteral("01"));
    goToAsset("0000000002"); // the company supplier Acme, CNPJ
    // The mask follows the asset current after the load; the edit shows it at once.
    frmManutBem->sbtVerificarClick();
    showPage("tshFormulario");
    // The 14 digits are grouped as 2, 3, 3, 4 and 2, so 11222333000181 reads 11.222.333/0001-81.
    EXPECT_EQ(shown("dbeFornecedor"), QStringLiteral("11.222.333/0001-81"));
    showPage("tshDadosComplementares");
    // The N stored above must come out as a word, not as the letter.
    EXPECT_EQ(shown("dbeIdBemAloc"), QStringLiteral("Disponível"));
    auto *aloc = widget("dbeIdBemAloc");
    // Measured in the widget's own font, with 8 pixels to spare for the frame and margins, so the
    // word is not cut off whatever font the platform picks.
    EXPECT_GE(aloc->width(), aloc->fontMetrics().horizontalAdvance(QStringLiteral("Disponível")) + 8);
    exec("UPDATE BEMATIVO SET IDBEMALOC = NULL WHERE CDBEMATIVO = '0000000002'");
}

TEST_F(AssetUsability, TitleClickSortKeepsTheCurrentAsset)
{
    openCompany(QStringLiteral("01"));
    goToAsset("0000000003");
    auto *grid = find<qvl::TDBGrid>("dbgPadrao");
    const int column = grid->ColumnByField(QStringLiteral("NMBEMATIVO"));
    // A field without a column would give a negative index and the click below would land nowhere
    // useful, so the test stops here.
    ASSERT_GE(column, 0);
    QHeaderView *header = grid->horizontalHeader();
    // QHeaderView gets its mouse events on its viewport, so the click goes there, 5 pixels inside
    // the title and at half its height.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    // Prensa, Torno, Veiculo.
    EXPECT_EQ(assetCodes(), QStringList({"0000000003", "0000000001", "0000000002"}));
    // The current asset follows its record and not its row: sorted by name, asset 3 is in the
    // first row, and the counter has to say so too.
    EXPECT_EQ(currentAsset(), QStringLiteral("0000000003"));
    EXPECT_EQ(find<qvl::TLabel>("lblContador")->text(), QStringLiteral("Registro 1 de 3"));
    // Pesquisar searches the name shown in the navigation bar.
    EXPECT_EQ(cdsBem()->property("searchField").toString(), QString());
    ScriptedInteraction ui;
    // Record 2 in the sorted order is Torno, asset 0000000001, which the last line expects. The
    // search field was empty until the button was clicked, so it is the click that sets it.
    ui.chooseRecNo(2);
    QTest::mouseClick(widget("sbtPesquisar"), Qt::LeftButton);
    EXPECT_EQ(cdsBem()->property("searchField").toString(), QStringLiteral("NMBEMATIVO"));
    EXPECT_EQ(currentAsset(), QStringLiteral("0000000001"));
}

TEST_F(AssetUsability, TheNameColumnTakesTheWidthOfAWideWindow)
{
    openCompany(QStringLiteral("01"));
    auto *grid = find<qvl::TDBGrid>("dbgPadrao");
    const int column = grid->ColumnByField(QStringLiteral("NMBEMATIVO"));
    host.resize(1024, 768);
    // Lets the resize reach the grid before its columns are measured. The same is needed after the
    // second resize.
    QCoreApplication::processEvents();
    const int narrow = grid->columnWidth(column);
    host.resize(1920, 1080);
    QCoreApplication::processEvents();
    int total = 0;
    for (int i = 0; i < grid->horizontalHeader()->count(); ++i)
        total += grid->columnWidth(i);
    // Two conditions together: the name column itself has grown, and the widths of all columns add
    // up to at least the visible width of the grid.
    EXPECT_GT(grid->columnWidth(column), narrow);
    EXPECT_GE(total, grid->viewport()->width()); // no empty strip on the right
    if (const QString dir = qEnvironmentVariable("QPX_SCREENSHOT_DIR"); !dir.isEmpty())
        host.grab().save(QDir(dir).filePath(QStringLiteral("grid-1920.png")));
}

TEST_F(AssetUsability, TheLookupKeyOpensTheCompanyList)
{
    auto *med = find<qvl::TCustomEdit>("medEmpresa");
    focus(med);
    ScriptedInteraction ui;
    ui.cancelLookup();
    QTest::keyClick(med, qvl::TBtnPesquisa::LookupKey);
    // An ASSERT, because first() must not be called on an empty list.
    ASSERT_EQ(ui.lookups().size(), 1);
    EXPECT_TRUE(ui.lookups().first().title.startsWith(QStringLiteral("Empresa")));
}

TEST_F(AssetUsability, TheLookupKeyOpensTheFilterListOfAFocusedListChoice)
{
    ScriptedInteraction ui;
    ui.answerModal([this, &ui](QDialog *) {
        auto *f = frmFiltroCadastroBem;
        // Keys and focus need a window that is really active, so the filter is shown and activated
        // inside the scripted answer, and hidden again before the result is returned.
        f->show();
        f->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(f));
        auto *lista = f->findChild<QWidget *>(QStringLiteral("rbtBemLista"));
        // ASSERT_NE cannot be used here: it leaves by a plain return, and this lambda has to
        // return an int.
        EXPECT_NE(lista, nullptr);
        QTest::mouseClick(lista, Qt::LeftButton);
        // Must come before the key, as the list opened by the key waits for its answer.
        ui.cancelPick();
        QTest::keyClick(lista, qvl::TBtnPesquisa::LookupKey);
        EXPECT_TRUE(f->findChild<QWidget *>(QStringLiteral("btpBem"))->toolTip().endsWith(QStringLiteral("(F2)")));
        f->hide();
        return int(QDialog::Rejected);
    });
    leaveCompany(QStringLiteral("01"));
}

TEST_F(AssetUsability, TheBusyPanelShowsAboveTheFilterThatStartedTheLoad)
{
    ScriptedInteraction ui;
    QWidget *panelParent = nullptr;
    QString panelText;
    ui.answerModal([&](QDialog *d) {
        // Puts the filter on screen as an application-modal window, so the load has a visible
        // dialog above which the panel must appear.
        d->setWindowModality(Qt::ApplicationModal);
        d->show();
        QCoreApplication::processEvents();
        // Watch the panel while the load runs: the step after the answer arrived.
        QMetaObject::Connection watch = QObject::connect(cdsBem(), &qvl::TDataSet::layoutChanged, [&] {
            // The signal may also come while no panel is up; then nothing is recorded. What stays
            // is the parent and text of the last panel seen.
            if (QWidget *panel = qvl::ShowAviPanel()) {
                panelParent = panel->parentWidget();
                panelText = static_cast<QLabel *>(panel)->text();
            }
        });
        load(kAllAssets);
        // The watcher is needed for this one load, and it refers to local variables of the test,
        // so it must not stay connected.
        QObject::disconnect(watch);
        d->hide();
        boTeste = false;
        return int(QDialog::Accepted);
    });
    leaveCompany(QStringLiteral("01"));
    // The panel has to be a child of the filter. On the main window it would lie behind the modal
    // dialog.
    EXPECT_EQ(panelParent, static_cast<QWidget *>(frmFiltroCadastroBem));
    EXPECT_TRUE(panelText.contains(QStringLiteral("Carregando a lista de bens"))) << panelText.toStdString();
    EXPECT_TRUE(panelText.contains(QStringLiteral(" s)"))) << panelText.toStdString();
    // Back at zero after the load, so no busy panel is still counted as open.
    EXPECT_EQ(qvl::ShowAviLevel(), 0);
}

TEST_F(AssetUsability, InsertStartsAtThePatrimonyCodeAndAlterAtTheName)
{
    openCompany(QStringLiteral("01"));
    // A new asset starts at the first field a save demands; a change at the name.
    const std::pair<const char *, const char *> cases[] = {{"sbtAlterar", "dbeNmBem"}, {"sbtIncluir", "dbeCdPatriBem"}};
    for (const auto &[button, focused] : cases) {
        SCOPED_TRACE(button);
        showPage("tshPadrao");
        focus(widget("dbgPadrao"));
        QTest::mouseClick(widget(button), Qt::LeftButton);
        EXPECT_EQ(pages()->currentWidget(), widget("tshFormulario"));
        EXPECT_EQ(QApplication::focusWidget(), widget(focused));
        ScriptedInteraction ui;
        QTest::mouseClick(widget("sbtCancelar"), Qt::LeftButton);
    }
}

// Every control of a page lies inside the page, or inside a scroll area that does.
QStringList unreachable(QWidget *page)
{
    // Gathers the object names of the controls that fail. An empty list means the page passes, and
    // the names show up in the failure message.
    QStringList out;
    const QRect area = page->rect();
    for (QWidget *w : page->findChildren<QWidget *>()) {
        const bool control = qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractButton *>(w) ||
                             qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractItemView *>(w) ||
                             qobject_cast<QPlainTextEdit *>(w);
        // isVisibleTo leaves out controls hidden within the page even if the page itself is not on
        // screen. Unnamed widgets and those starting with qt_ are inner parts of Qt's own widgets.
        if (!control || !w->isVisibleTo(page) || w->objectName().isEmpty() ||
            w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QWidget *holder = w;
        // Climbs to the nearest scroll area below the page. If there is one, its frame is measured
        // in place of the control, because what lies outside it can be scrolled into view.
        for (QWidget *p = w->parentWidget(); p && p != page; p = p->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(p)) {
                holder = scroll;
                break;
            }
        const QRect r(holder->mapTo(page, QPoint(0, 0)), holder->size());
        // On a page 1024 wide, an edit 40 wide at x = 1000 would end at 1039 and be listed. A
        // control outside any scroll area must also be at least 8 pixels each way, or a layout has
        // squeezed it to nothing.
        if (!area.contains(r) || (holder == w && (w->width() < 8 || w->height() < 8)))
            out << w->objectName();
    }
    return out;
}

TEST_F(AssetUsability, EveryPageIsUsableAt1024x768)
{
    // As the real host: its menu and status bar take their share of the 768 lines.
    host.menuBar()->addMenu(QStringLiteral("&Patrimônio"));
    host.statusBar()->showMessage(QStringLiteral("Operador TESTE - servidor 127.0.0.1:8421"));
    host.resize(1024, 768);
    QCoreApplication::processEvents();
    openCompany(QStringLiteral("01"));
    QCoreApplication::processEvents();
    auto *form = static_cast<qvl::TfrmPadraoGrid *>(screen());
    const QRect visible = form->rect();
    // Navigation bar and tool bar in sight.
    for (QWidget *bar : {static_cast<QWidget *>(form->panNavigator), static_cast<QWidget *>(form->panMenu)}) {
        EXPECT_TRUE(bar->isVisible()) << bar->objectName().toStdString();
        EXPECT_TRUE(visible.contains(QRect(bar->mapTo(form, QPoint(0, 0)), bar->size())))
            << bar->objectName().toStdString();
    }
    // Every page caption is read whole: never shortened with "…"; the tab bar scrolls the
    // tab of the page shown into sight.
    QTabBar *tabs = pages()->tabBar();
    EXPECT_EQ(tabs->elideMode(), Qt::ElideNone);
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_GE(tabs->tabRect(i).width(), tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)))
            << tabs->tabText(i).toStdString();

    const QString dir = qEnvironmentVariable("QPX_SCREENSHOT_DIR");
    for (int i = 0; i < pages()->count(); ++i) {
        auto *page = pages()->widget(i);
        SCOPED_TRACE(page->objectName().toStdString());
        if (!page->isEnabled())
            continue;
        ASSERT_TRUE(pages()->SetActivePage(static_cast<qvl::TTabSheet *>(page)));
        QCoreApplication::processEvents();
        EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i))) << tabs->tabText(i).toStdString();
        EXPECT_EQ(unreachable(page), QStringList());
        if (!dir.isEmpty())
            host.grab().save(QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(i).arg(page->objectName())));
    }
}

} // namespace
