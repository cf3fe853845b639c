/*
 * Assembles the asset screen on top of the framework's grid screen and passes its events on to the
 * parts held by m_screen. The constructor moves the controls into the base screen, creates the
 * connection, then the parts, and wires them last. After that FormCreate opens the connection
 * before the parts start, list, editing, reports and enabling each serve their own events, and
 * FormClose checks before it disconnects.
 */
#include "asset/TfrmManutBem.h"
#include "asset/AssetParts.h"
#include "asset/ManutBemScreen.h"
#include "qvl/core/Quorvel.h"
#include "qvl/data/DataSource.h"
#include "qvl/net/NetConnection.h"
#include "qvl/ui/TBtnPesquisa.h"
#include "qvl/ui/TEdit.h"
#include "qvl/ui/TLabel.h"
#include "qvl/ui/TMaskEdit.h"
#include "qvl/ui/TPanel.h"
#include "qvl/ui/TTabSheet.h"
#include "reports/AssetReports.h"
#include "shared/ModuleVariables.h"
#include "ui_ManutBemPages.h"
#include <QAction>
#include <QMenu>

TfrmManutBem::TfrmManutBem(QWidget *parent) : qvl::TfrmPadraoGrid(parent)
{
    setObjectName(QStringLiteral("frmManutBem"));
    setWindowTitle(QStringLiteral("Cadastro de Bem"));
    SetCodTela(QStringLiteral("QPX00200"));
    resize(792, 738);

    // The screen's own parts come from its .ui and go into the slots of the base screen.
    QWidget parts;
    // Qt deletes whatever is still a child of this local holder when the constructor returns, so
    // each control that must live on has to be given to the screen before then.
    Ui::TfrmManutBem::setupUi(&parts);
    for (qvl::TSpeedButton *b :
         {sbtFiltro, sbtCadAuto, sbtSuspAut, sbtCarregaEspecGrupo, sbtCarregaCtblGrupo, sbtEtiquetas, sbtFicha})
        AddToolButton(b);
    InsertTopWidget(panEmpresa);
    mnuEtiquetas->setParent(this); // the parts' holder goes at the end of the constructor
    mnuFicha->setParent(this);
    actHistorico->setParent(this);
    btpEmpresa->SetAssociate(medEmpresa);

    netBem = new qvl::TNetConnection(this);
    netBem->setObjectName(QStringLiteral("netBem"));
    netBem->ServerName = QStringLiteral("QPX00200.rdmBem");
    netBem->ThrowException = false;
    // The handler runs at connect time, so host and port are the session's values of that moment
    // and not those of construction.
    netBem->BeforeConnect = [this](qvl::TNetConnection &c) { netBemBeforeConnect(c); };

    // The parts receive netBem, so it must exist by now. Until this assignment m_screen is null, a
    // state that dtsPadraoStateChange allows for.
    m_screen = std::make_unique<qpx::ManutBemScreen>(this, netBem);
    for (qvl::TTabSheet *page : m_screen->Pages())
        AddPage(page);
    for (QAction *item : m_screen->PageMenuItems())
        AddOperacaoItem(item);
    mnuManutencao->addSeparator();
    for (QAction *item : m_screen->ManutencaoItems())
        mnuManutencao->addAction(item);
    m_screen->Wire();
    // The other parts' pages, page items and buttons, after the screen's own.
    for (const qpx::AssetPart &part : m_screen->details->Parts()) {
        for (const qpx::ScreenCommand &c : part.commands)
            AddToolButton(c.button);
        // A part may have no page or no menu item; it then adds only its buttons.
        if (part.tab)
            AddPage(part.tab);
        if (part.pageItem)
            AddOperacaoItem(part.pageItem);
    }
    m_screen->others->WireCommands();

    // The screen's own commands go the way of the standard ones: icon, hint and shortcut
    // from their menu items.
    const Ui::ManutBemPages &items = *m_screen->parts.ui;
    ShareCommand(sbtFiltro, items.mnuFiltrar, QStringLiteral("system-search"), items.mnuFiltrar->shortcut());
    ShareCommand(sbtCadAuto, items.mnuCadAuto, QStringLiteral("list-add"), items.mnuCadAuto->shortcut());
    ShareCommand(sbtSuspAut, items.mnuCadAutoSusp, QStringLiteral("media-playback-pause"),
                 items.mnuCadAutoSusp->shortcut());
    ShareCommand(sbtCarregaEspecGrupo, items.mnuCarregaEspecGrupo, QStringLiteral("go-down"),
                 items.mnuCarregaEspecGrupo->shortcut());
    ShareCommand(sbtCarregaCtblGrupo, items.mnuCarregaCtblGrupo, QStringLiteral("go-bottom"),
                 items.mnuCarregaCtblGrupo->shortcut());
}

TfrmManutBem::~TfrmManutBem()
{
    // The data sets go with the screen's children: no enabling may run on a half-destroyed
    // screen.
    QObject::disconnect(dtsPadrao, nullptr, this, nullptr);
    // Released here by hand, while the form and its child widgets still exist; Qt deletes the
    // children later, in the base destructor.
    m_screen.reset();
    // Only the screen that the global names may clear it, so destroying an older instance leaves a
    // newer one registered.
    if (frmManutBem == this) {
        frmManutBem = nullptr;
        boIdCriado = false;
    }
}

void TfrmManutBem::netBemBeforeConnect(qvl::TNetConnection &connection)
{
    connection.Host = qvl::Quorvel::WebURL();
    connection.Port = qvl::Quorvel::WebPort();
}

void TfrmManutBem::FormCreate()
{
    netBem->Open();
    m_screen->FormCreate();
}

void TfrmManutBem::FormActivate()
{
    m_screen->FormActivate();
}

void TfrmManutBem::FormClose()
{
    // When this check fails, the lines below do not run: the connection stays open and boIdCriado
    // keeps its value for the screen that remains.
    m_screen->FormClose();
    netBem->Close();
    boIdCriado = false;
}

void TfrmManutBem::Atualiza_Bem(const QString &stCdBemA, const QString &stCdFilial, const QString &stGrupoBem,
                                const QString &stCentCusto, const QString &stDtIni, const QString &stDtFin,
                                const QString &stDataT, const QString &stSituacao, const QString &stFornecedor,
                                const QString &stNotaFiscal, const QString &stStatusLocal, bool showGrid)
{
    // The braces fill the filter by position. All eleven values are strings, so two of them
    // swapped would still compile and would filter by the wrong column.
    m_screen->list->Atualiza_Bem({stCdBemA, stCdFilial, stGrupoBem, stCentCusto, stDtIni, stDtFin, stDataT, stSituacao,
                                  stFornecedor, stNotaFiscal, stStatusLocal},
                                 showGrid);
}

void TfrmManutBem::sbtVerificarClick()
{
    m_screen->list->sbtVerificarClick();
}

void TfrmManutBem::sbtIncluirClick()
{
    // The framework's action travels as a callback, so the editing cycle decides when it runs. The
    // qualified name calls the base version directly; an unqualified call would come back to this
    // override and recurse.
    m_screen->editing->sbtIncluirClick([this] { qvl::TfrmPadraoGrid::sbtIncluirClick(); });
}

void TfrmManutBem::sbtImprimirClick()
{
    m_screen->reports->PrintListing();
}

void TfrmManutBem::sbtAlterarClick()
{
    m_screen->editing->sbtAlterarClick([this] { qvl::TfrmPadraoGrid::sbtAlterarClick(); });
}

void TfrmManutBem::dtsPadraoStateChange()
{
    // The base goes first, so that the screen's own enabling has the last word on the controls
    // both of them set.
    qvl::TfrmPadraoGrid::dtsPadraoStateChange();
    // A state change can arrive before the parts are built or after the destructor has released
    // them.
    if (m_screen)
        m_screen->enabling->dtsPadraoStateChange();
}
