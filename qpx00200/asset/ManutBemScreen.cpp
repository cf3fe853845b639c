/*
 * Assembles the asset screen on top of the base form: it creates the pages, the data sets and the
 * objects that do the work, then ties the form's events, buttons and menus to them. The
 * constructor fills the shared parts structure first, since the objects made after it work through
 * that structure. Wire then connects the controls and events and leaves the pages disabled, and
 * FormCreate binds the grid and the name text before it starts the list. Little is decided here:
 * most handlers pass straight on to the list, the editing cycle, the enabling or the detail
 * registers.
 */
#include "asset/ManutBemScreen.h"
#include "ui_ManutBemPages.h"

#include "asset/AssetParts.h"
#include "asset/AssetRecord.h"
#include "asset/TfrmManutBem.h"
#include "details/DetailRegisters.h"
#include "reports/AssetReports.h"
#include "shared/DetailSets.h"
#include "shared/EntryPoints.h"
#include "shared/ModuleVariables.h"
#include "validation/DepreciationDisplay.h"

#include "qvl/core/Abort.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/services/Messages.h"
#include "qvl/ui/Control.h"
#include "qvl/ui/TBtnPesquisa.h"
#include "qvl/ui/TDBGrid.h"
#include "qvl/ui/TDBText.h"
#include "qvl/ui/TPanel.h"

#include <QAction>
#include <QLayout>
#include <QMenu>

namespace qpx {

// Order matters throughout: the pages exist before parts points to them, the data sets before the
// objects that use them, and each object before the ones that receive it.
ManutBemScreen::ManutBemScreen(TfrmManutBem *form, qvl::TNetConnection *netBem)
    : ui(std::make_unique<Ui::ManutBemPages>()), m_holder(new QWidget(form))
{
    // The pages are created under a hidden child of the form. As descendants of the form they can
    // be found by object name, which the editing cycle relies on when it shows a field the server
    // refused.
    m_holder->setObjectName(QStringLiteral("panPaginas"));
    m_holder->hide();
    ui->setupUi(m_holder);

    parts.form = form;
    parts.screen = form;
    parts.own = form;
    parts.ui = ui.get();
    parts.netBem = netBem;
    parts.msg = form->msgPadrao;
    parts.msg->LoadFromResource(QStringLiteral(":/qpx00200/asset/ManutBem.msg"));
    parts.dtsPadrao = form->dtsPadrao;

    parts.cdsBem = new qvl::TClientDataSet(form);
    parts.cdsBem->setObjectName(QStringLiteral("cdsBem"));
    // The fields come first because the two calls below attach their text handling to them.
    DefineAssetFields(*parts.cdsBem);
    InstallAssetTextHandlers(*parts.cdsBem);
    InstallDepreciationTexts(*parts.cdsBem, *parts.msg);
    // dtsBem stays on the asset set, unlike dtsPadrao, which can stand on a detail page's set;
    // controls that must show the asset are bound to this one.
    parts.dtsBem = new qvl::TDataSource(form);
    parts.dtsBem->setObjectName(QStringLiteral("dtsBem"));
    parts.dtsBem->SetDataSet(parts.cdsBem);

    parts.cdsOperacaoBem = new qvl::TClientDataSet(form);
    parts.cdsOperacaoBem->setObjectName(QStringLiteral("cdsOperacaoBem"));
    parts.cdsOperacaoBem->AddField(QStringLiteral("CONTADOR"), qvl::FieldType::Float);
    parts.cdsGRBEMPIS = new qvl::TClientDataSet(form);
    parts.cdsGRBEMPIS->setObjectName(QStringLiteral("cdsGRBEMPIS"));
    parts.cdsGRBEMPIS->AddField(QStringLiteral("IDIDENTIFBEM"), qvl::FieldType::String, 2);
    parts.details = details.get();

    // A chain of dependencies: the list needs the enabling, the editing cycle needs both, the
    // reports take the list's filter, and the last object takes the reports. Reordering these
    // lines would dereference an empty pointer.
    enabling = std::make_unique<ControlEnabling>(parts);
    list = std::make_unique<AssetList>(parts, *enabling);
    editing = std::make_unique<EditingCycle>(parts, *list, *enabling);
    registers = std::make_unique<DetailRegisters>(parts, [this] { enabling->HabilitaBotao(); });
    reports = std::make_unique<AssetReports>(parts, list->Filter());
    others = std::make_unique<AssetParts>(parts, *reports);
}

ManutBemScreen::~ManutBemScreen() = default;

QList<qvl::TTabSheet *> ManutBemScreen::Pages() const
{
    return parts.Pages().mid(1); // tshPadrao is the base screen's own
}

QList<QAction *> ManutBemScreen::PageMenuItems() const
{
    QList<QAction *> items;
    for (const ScreenParts::PageItem &item : parts.PageItems())
        items << item.menu;
    return items;
}

// Each of these items does no work of its own: wireMenus makes it click a button of the form.
QList<QAction *> ManutBemScreen::ManutencaoItems() const
{
    return {ui->mnuCarregaEspecGrupo, ui->mnuCarregaCtblGrupo, ui->mnuCadAuto, ui->mnuCadAutoSusp, ui->mnuFiltrar};
}

// Does nothing if the page is already in view, so no page change is fired needlessly. The change
// may be refused while leaving the current page, so a caller that depends on it must test InView
// afterwards.
void ManutBemScreen::showPage(qvl::TTabSheet *page)
{
    if (!parts.InView(page))
        parts.form->pgcPadrao->SetActivePage(page);
}

// Connects everything the constructor made. The list, the enabling and the editing cycle must
// already exist, because the handlers set here call them directly.
void ManutBemScreen::Wire()
{
    TfrmManutBem *form = parts.form;
    // Data-aware controls of the pages show the asset, but for the detail pages' own, which
    // their registers bound to their lists when they were made.
    for (qvl::TTabSheet *page : Pages())
        qvl::bindControls(page, parts.dtsBem);

    SetupAssetGrid(*form->dbgPadrao, *parts.cdsBem);
    form->dbgPadrao->setDataSource(parts.dtsBem);
    qvl::TDBGrid *grid = form->dbgPadrao;
    grid->OnEnter = [this, grid] { dbgPadraoEnter(*grid, *parts.cdsBem); };

    wireNavigator();
    wireCompanyPanel();
    wirePages();
    wireButtons();
    wireMenus();
    registers->Install();

    parts.cdsBem->AfterScroll = [this](qvl::TDataSet &) { list->cdsBemAfterScroll(); };
    auto *deprecia = ui->dbeDeprecia;
    // Converting the text changes the edit and so fires this handler again; the enabling runs only
    // in the pass that finds nothing to convert, and thus sees the final text.
    deprecia->OnChange = [this, deprecia] {
        if (!ConvertDepreciaText(*deprecia, *parts.msg)) // the converted text comes back here
            enabling->HabilitaBotao();
    };

    editing->Wire();
    reports->Wire();
    others->Install();

    // What a save demands, in page order: marked on the pages, and where an insert and Enter
    // lead the clerk.
    const std::pair<QWidget *, QWidget *> required[] = {
        {ui->dbeCdPatriBem, ui->lblCdPatriBem},     {ui->dbeNmBem, ui->lblNmBem},
        {ui->dbdDtAquiBem, ui->lblDtAquiBem},       {ui->dbeQtOrigBem, ui->lblQtOrigBem},
        {ui->dbeSgUnidade, ui->lblSgUnidade},       {ui->dbeCdGrupoBem, ui->lblCdGrupoBem},
        {ui->dbeCdTipoDeprec, ui->lblCdTipoDeprec}, {ui->dbeCdRegimeBem, ui->lblCdRegimeBem},
        {ui->dbeVrAquiBem, ui->lblVrAquiBem},       {ui->dbeCdFilial, ui->lblCdFilial},
        {ui->dbeCdCentCust, ui->lblCdCentCust},     {ui->dbeCdSetor, ui->lblCdSetor},
    };
    for (const auto &[control, label] : required)
        qvl::SetRequired(control, label);

    // Until a list is loaded only the grid page can be used.
    for (qvl::TTabSheet *page : Pages())
        page->setEnabled(false);
    // Follows the loop so that the menu items reflect the pages just disabled.
    enabling->SyncPageMenuItems();
}

// Binds the grid and the name text to the asset source before the list's own start-up, so they are
// attached when it begins to work.
void ManutBemScreen::FormCreate()
{
    parts.form->dbgPadrao->setDataSource(parts.dtsBem);
    parts.form->dbtNome->setDataSource(parts.dtsBem);
    list->FormCreate();
}

void ManutBemScreen::wireNavigator()
{
    TfrmManutBem *form = parts.form;
    // The two widgets are placed ahead of whatever the navigator already holds, the code first. If
    // the panel has no box layout they are not inserted, but the code is still bound below.
    if (auto *box = qobject_cast<QBoxLayout *>(form->panNavigator->layout())) {
        box->insertWidget(0, ui->dbtCodigo);
        box->insertWidget(1, ui->lblTraco);
    }
    ui->dbtCodigo->setDataSource(parts.dtsBem);
    form->dbtNome->setDataSource(parts.dtsBem);
    form->dbtNome->setDataField(QStringLiteral("NMBEMATIVO"));
}

// The company panel keeps no logic here: entering, leaving, typing and searching all go to the
// list, which also owns the search's data source.
void ManutBemScreen::wireCompanyPanel()
{
    auto *panEmpresa = parts.form->panEmpresa;
    panEmpresa->OnEnter = [this] { list->panEmpresaEnter(); };
    panEmpresa->OnExit = [this] { list->panEmpresaExit(); };
    parts.form->medEmpresa->OnChange = [this] { list->medEmpresaChange(); };
    auto *btp = parts.form->btpEmpresa;
    btp->setDataSource(list->dtsPesqEmpresa);
    btp->OnBeforePesq = [this] { list->btpEmpresaBeforePesq(); };
    btp->OnAfterPesq = [this] { list->btpEmpresaAfterPesq(); };
    parts.form->edtNmEmpresa->setColor(QStringLiteral("clBtnFace"));
}

void ManutBemScreen::wirePages()
{
    qvl::TPageControl *pgc = parts.form->pgcPadrao;
    // The list reacts to the new page before the detail sets are told that it is shown.
    pgc->OnChange = [this] {
        list->pgcPadraoChange();
        details->PageShown(parts);
    };
    // The list may set allow to false and so keep the user on the current page; this also holds
    // for changes started from the menus.
    pgc->OnChanging = [this](bool &allow) { list->pgcPadraoChanging(allow); };
    pgc->OnEnter = [this] { list->pgcPadraoEnter(); };
    pgc->OnExit = [this] { list->CheckBeforeLeaving(); };
    ui->pgcCiap->OnChange = [this] { list->pgcCiapChange(); };
}

void ManutBemScreen::wireButtons()
{
    parts.form->sbtFiltro->OnClick = [] { criaFiltroCadastroBem(); };
    parts.form->sbtCadAuto->OnClick = [this] {
        // The variable is how criaCadAuto reports back. It is reset to "N" first so that an "S"
        // left by an earlier run does not cause a refresh; only an "S" set during this call clicks
        // sbtVerificar.
        stmodifCadAuto = QStringLiteral("N");
        criaCadAuto();
        if (stmodifCadAuto == QLatin1String("S"))
            parts.form->sbtVerificar->Click();
    };
    parts.form->sbtSuspAut->OnClick = [] { CriaCadAutoSusp(); };
}

void ManutBemScreen::wireMenus()
{
    for (const ScreenParts::PageItem &item : parts.PageItems()) {
        // Copied out of the loop item so that the handler captures the page pointer itself and not
        // a reference to an item that is gone when the menu is used.
        qvl::TTabSheet *sheet = item.page;
        QObject::connect(item.menu, &QAction::triggered, item.menu,
                         [this, sheet] { qvl::RunEvent([&] { showPage(sheet); }); });
    }

    auto *ciapMenu = new QMenu(parts.form);
    ciapMenu->setObjectName(QStringLiteral("mnuCIAPItens"));
    ciapMenu->addAction(ui->mnuImpostoBem);
    ciapMenu->addAction(ui->mnuParcela);
    ui->mnuCIAP->setMenu(ciapMenu);
    // The inner items are reached through mnuCIAP, which brings its page up first: the
    // tax credit lists must never take dtsPadrao behind another page.
    auto inner = [this](QAction *a, qvl::TTabSheet *sheet) {
        QObject::connect(a, &QAction::triggered, a, [this, sheet] {
            qvl::RunEvent([&] {
                showPage(ui->tshCiap);
                // showPage may have been refused, and then the inner page must stay as it is. If
                // the wanted inner page is already current, it is not activated again.
                if (parts.InView(parts.ui->tshCiap) && ui->pgcCiap->currentWidget() != sheet)
                    ui->pgcCiap->SetActivePage(sheet);
            });
        });
    };
    inner(ui->mnuImpostoBem, ui->tshImpostoBem);
    inner(ui->mnuParcela, ui->tshParcela);

    // Goes through the button's own Click, so the menu and the button share one handler, including
    // one assigned after this connection is made.
    auto click = [](QAction *a, qvl::TSpeedButton *button) {
        QObject::connect(a, &QAction::triggered, a, [button] { button->Click(); });
    };
    click(ui->mnuCadAuto, parts.form->sbtCadAuto);
    click(ui->mnuCadAutoSusp, parts.form->sbtSuspAut);
    click(ui->mnuFiltrar, parts.form->sbtFiltro);
    click(ui->mnuCarregaEspecGrupo, parts.form->sbtCarregaEspecGrupo);
    click(ui->mnuCarregaCtblGrupo, parts.form->sbtCarregaCtblGrupo);

    // The form may have no such menu. The check marks are brought up to date each time it is about
    // to open.
    if (QMenu *operacao = parts.form->mnuOperacao)
        QObject::connect(operacao, &QMenu::aboutToShow, operacao, [this] { enabling->UpdateMenuChecks(); });
}

} // namespace qpx
