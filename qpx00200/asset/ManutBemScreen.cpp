#include "asset/ManutBemScreen.h"
#include "ui_ManutBemPages.h"

#include "asset/AssetRecord.h"
#include "details/DetailRegisters.h"
#include "details/DetailSets.h"
#include "module/Exports.h"
#include "validation/DepreciationDisplay.h"

#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/services/Abort.h"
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

ManutBemScreen::ManutBemScreen(qvl::TfrmPadraoGrid *form, qvl::TNetConnection *netBem)
    : ui(std::make_unique<Ui::ManutBemPages>()), m_holder(new QWidget(form))
{
    m_holder->setObjectName(QStringLiteral("panPaginas"));
    m_holder->hide();
    ui->setupUi(m_holder);

    parts.form = form;
    parts.ui = ui.get();
    parts.netBem = netBem;
    parts.msg = form->msgPadrao;
    parts.msg->LoadFromResource(QStringLiteral(":/qpx00200/asset/ManutBem.msg"));
    parts.dtsPadrao = form->dtsPadrao;

    parts.cdsBem = new qvl::TClientDataSet(form);
    parts.cdsBem->setObjectName(QStringLiteral("cdsBem"));
    DefineAssetFields(*parts.cdsBem);
    InstallAssetTextHandlers(*parts.cdsBem);
    InstallDepreciationTexts(*parts.cdsBem, *parts.msg);
    parts.dtsBem = new qvl::TDataSource(form);
    parts.dtsBem->setObjectName(QStringLiteral("dtsBem"));
    parts.dtsBem->SetDataSet(parts.cdsBem);

    parts.cdsOperacaoBem = new qvl::TClientDataSet(form);
    parts.cdsOperacaoBem->setObjectName(QStringLiteral("cdsOperacaoBem"));
    parts.cdsOperacaoBem->AddField(QStringLiteral("CONTADOR"), qvl::FieldType::Float);
    parts.cdsGRBEMPIS = new qvl::TClientDataSet(form);
    parts.cdsGRBEMPIS->setObjectName(QStringLiteral("cdsGRBEMPIS"));
    parts.cdsGRBEMPIS->AddField(QStringLiteral("IDIDENTIFBEM"), qvl::FieldType::String, 2);
    parts.details = new DetailSets(form);

    enabling = std::make_unique<ControlEnabling>(parts);
    list = std::make_unique<AssetList>(parts, *enabling);
    registers = std::make_unique<DetailRegisters>(parts);
}

ManutBemScreen::~ManutBemScreen() = default;

QList<qvl::TTabSheet *> ManutBemScreen::Pages() const
{
    return {ui->tshFormulario, ui->tshDadosComplementares, ui->tshObservacaoFoto, ui->tshDadosDepreciacao,
            ui->tshEspecBemAtivo, ui->tshCtblBemAtivo, ui->tshRateio, ui->tshCiap, ui->tshSuspensao};
}

QList<QAction *> ManutBemScreen::PageMenuItems() const
{
    return {ui->mnuPadrao, ui->mnuFormulario, ui->mnuDadosComplementares, ui->mnuObservacaoFoto,
            ui->mnuDadosDepreciacao, ui->mnuEspecBemAtivo, ui->mnuRateio, ui->mnuCtblBemAtivo, ui->mnuCIAP};
}

QList<QAction *> ManutBemScreen::ManutencaoItems() const
{
    return {ui->mnuCarregaEspecGrupo, ui->mnuCarregaCtblGrupo, ui->mnuCadAuto, ui->mnuFiltrar};
}

void ManutBemScreen::showPage(const char *page)
{
    if (!parts.InView(page))
        parts.Pages()->SetActivePage(parts.Page(page));
}

void ManutBemScreen::Wire()
{
    qvl::TfrmPadraoGrid *form = parts.form;
    // The actions stay children of the holder; index them with the moved pages.
    parts.Index(form);
    parts.Index(m_holder);

    // Data-aware controls of the pages show the asset; the detail pages' own controls first.
    ui->dbiFotoBem->setDataSource(parts.details->dtsFotoBem);
    ui->dbnNavFoto->setDataSource(parts.details->dtsFotoBem);
    ui->dbNaviCiap->setDataSource(parts.details->dtsImpostoBem);
    ui->dbtNomeCiap->setDataSource(parts.details->dtsImpostoBem);
    ui->dbgEspecBemAtivo->setDataSource(parts.details->dtsEspecBemAtivo);
    ui->dbgCtblBemAtivo->setDataSource(parts.details->dtsCtblBemAtivo);
    ui->dbgRateio->setDataSource(parts.details->dtsRateio);
    ui->dbgImpostoBem->setDataSource(parts.details->dtsImpostoBem);
    ui->dbgParcela->setDataSource(parts.details->dtsParcela);
    ui->dbgSuspensao->setDataSource(parts.details->dtsSuspensao);
    ui->dbMMotivoSusp->setDataSource(parts.details->dtsSuspensao);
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
    deprecia->OnChange = [this, deprecia] {
        if (!ConvertDepreciaText(*deprecia, *parts.msg))   // the converted text comes back here
            enabling->HabilitaBotao();
    };

    // Until a list is loaded only the grid page can be used.
    for (qvl::TTabSheet *page : Pages())
        page->setEnabled(false);
    enabling->SyncPageMenuItems();
}

void ManutBemScreen::FormCreate()
{
    parts.form->dbgPadrao->setDataSource(parts.dtsBem);
    parts.form->dbtNome->setDataSource(parts.dtsBem);
    list->FormCreate();
}

void ManutBemScreen::wireNavigator()
{
    qvl::TfrmPadraoGrid *form = parts.form;
    if (auto *box = qobject_cast<QBoxLayout *>(form->panNavigator->layout())) {
        box->insertWidget(0, ui->dbtCodigo);
        box->insertWidget(1, ui->lblTraco);
    }
    ui->dbtCodigo->setDataSource(parts.dtsBem);
    form->dbtNome->setDataSource(parts.dtsBem);
    form->dbtNome->setDataField(QStringLiteral("NMBEMATIVO"));
}

void ManutBemScreen::wireCompanyPanel()
{
    auto *panEmpresa = parts.Get<qvl::TPanel>("panEmpresa");
    panEmpresa->OnEnter = [this] { list->panEmpresaEnter(); };
    panEmpresa->OnExit = [this] { list->panEmpresaExit(); };
    parts.Get<qvl::TCustomEdit>("medEmpresa")->OnChange = [this] { list->medEmpresaChange(); };
    auto *btp = parts.Get<qvl::TBtnPesquisa>("btpEmpresa");
    btp->setDataSource(list->dtsPesqEmpresa);
    btp->OnBeforePesq = [this] { list->btpEmpresaBeforePesq(); };
    btp->OnAfterPesq = [this] { list->btpEmpresaAfterPesq(); };
    parts.Get<qvl::TCustomEdit>("edtNmEmpresa")->setColor(QStringLiteral("clBtnFace"));
}

void ManutBemScreen::wirePages()
{
    qvl::TPageControl *pgc = parts.Pages();
    pgc->OnChange = [this] { list->pgcPadraoChange(); };
    pgc->OnChanging = [this](bool &allow) { list->pgcPadraoChanging(allow); };
    pgc->OnEnter = [this] { list->pgcPadraoEnter(); };
    pgc->OnExit = [this] { list->CheckRateio(); };
    ui->pgcCiap->OnChange = [this] { list->pgcCiapChange(); };
}

void ManutBemScreen::wireButtons()
{
    parts.Get<qvl::TSpeedButton>("sbtFiltro")->OnClick = [] { criaFiltroCadastroBem(); };
    parts.Get<qvl::TSpeedButton>("sbtCadAuto")->OnClick = [this] {
        stmodifCadAuto = QStringLiteral("N");
        criaCadAuto();
        if (stmodifCadAuto == QLatin1String("S"))
            parts.Get<qvl::TSpeedButton>("sbtVerificar")->Click();
    };
    parts.Get<qvl::TSpeedButton>("sbtSuspAut")->OnClick = [] { CriaCadAutoSusp(); };
}

void ManutBemScreen::wireMenus()
{
    auto page = [this](QAction *a, const char *name) {
        QObject::connect(a, &QAction::triggered, a, [this, name] { qvl::RunEvent([&] { showPage(name); }); });
    };
    page(ui->mnuPadrao, "tshPadrao");
    page(ui->mnuFormulario, "tshFormulario");
    page(ui->mnuDadosComplementares, "tshDadosComplementares");
    page(ui->mnuObservacaoFoto, "tshObservacaoFoto");
    page(ui->mnuDadosDepreciacao, "tshDadosDepreciacao");
    page(ui->mnuEspecBemAtivo, "tshEspecBemAtivo");
    page(ui->mnuRateio, "tshRateio");
    page(ui->mnuCtblBemAtivo, "tshCtblBemAtivo");
    page(ui->mnuCIAP, "tshCiap");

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
                showPage("tshCiap");
                if (parts.InView("tshCiap") && ui->pgcCiap->currentWidget() != sheet)
                    ui->pgcCiap->SetActivePage(sheet);
            });
        });
    };
    inner(ui->mnuImpostoBem, ui->tshImpostoBem);
    inner(ui->mnuParcela, ui->tshParcela);

    auto click = [this](QAction *a, const char *button) {
        QObject::connect(a, &QAction::triggered, a, [this, button] {
            parts.Get<qvl::TSpeedButton>(button)->Click();
        });
    };
    click(ui->mnuCadAuto, "sbtCadAuto");
    click(ui->mnuFiltrar, "sbtFiltro");
    click(ui->mnuCarregaEspecGrupo, "sbtCarregaEspecGrupo");
    click(ui->mnuCarregaCtblGrupo, "sbtCarregaCtblGrupo");

    if (QMenu *operacao = parts.form->mnuOperacao)
        QObject::connect(operacao, &QMenu::aboutToShow, operacao, [this] { enabling->UpdateMenuChecks(); });
}

} // namespace qpx
