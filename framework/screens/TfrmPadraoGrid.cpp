#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/core/Interaction.h"
#include "qvl/screens/Application.h"
#include "screens/ScreenClose.h"
#include "qvl/core/Abort.h"
#include "qvl/services/Messages.h"
#include <QCloseEvent>
#include <QMdiSubWindow>

namespace qvl {

TfrmPadraoGrid::TfrmPadraoGrid(QWidget *parent)
    : QMainWindow(parent)
{
    setupUi(this);

    dtsPadrao = new TDataSource(this);
    dtsPadrao->setObjectName(QStringLiteral("dtsPadrao"));
    msgPadrao = new TMessages(this);
    msgPadrao->setObjectName(QStringLiteral("msgPadrao"));
    panTopo->hide();   // shown once a screen puts something in it

    wireButton(sbtIncluir, mnuIncluir, &TfrmPadraoGrid::sbtIncluirClick);
    wireButton(sbtAlterar, mnuAlterar, &TfrmPadraoGrid::sbtAlterarClick);
    wireButton(sbtExcluir, mnuExcluir, &TfrmPadraoGrid::sbtExcluirClick);
    wireButton(sbtGravar, mnuGravar, &TfrmPadraoGrid::sbtGravarClick);
    wireButton(sbtCancelar, mnuCancelar, &TfrmPadraoGrid::sbtCancelarClick);
    wireButton(sbtPesquisar, mnuPesquisar, &TfrmPadraoGrid::sbtPesquisarClick);
    wireButton(sbtVerificar, mnuVerificar, &TfrmPadraoGrid::sbtVerificarClick);
    wireButton(sbtFechar, mnuFechar, &TfrmPadraoGrid::sbtFecharClick);
    wireButton(sbtImprimir, nullptr, &TfrmPadraoGrid::sbtImprimirClick);
    wireButton(sbtAjuda, nullptr, &TfrmPadraoGrid::sbtAjudaClick);
}

TfrmPadraoGrid::~TfrmPadraoGrid() = default;

void TfrmPadraoGrid::wireButton(TSpeedButton *button, QAction *item, void (TfrmPadraoGrid::*handler)())
{
    button->OnClick = [this, handler] { (this->*handler)(); };
    if (!item)
        return;
    m_mirrors.append({button, item});
    connect(item, &QAction::triggered, this, [button] {
        RunEvent([button] {
            updateFocusedControl();
            if (button->OnClick)
                button->OnClick();
        });
    });
}

void TfrmPadraoGrid::FrameworkCreate()
{
    dbgPadrao->setDataSource(dtsPadrao);
    dbtNome->setDataSource(dtsPadrao);
    dbnPadrao->setDataSource(dtsPadrao);
    auto stateChange = [this] { RunEvent([this] { dtsPadraoStateChange(); }); };
    connect(dtsPadrao, &TDataSource::stateChanged, this, stateChange);
    connect(dtsPadrao, &TDataSource::dataSetChanged, this, stateChange);
    dtsPadraoStateChange();
}

QString TfrmPadraoGrid::CodTela() const
{
    return lblCodTela->text();
}

void TfrmPadraoGrid::SetCodTela(const QString &code)
{
    lblCodTela->setText(code);
}

QMdiSubWindow *TfrmPadraoGrid::SubWindow() const
{
    return Application().SubWindowOf(this);
}

TClientDataSet *TfrmPadraoGrid::PadraoDataSet() const
{
    return qobject_cast<TClientDataSet *>(dtsPadrao->DataSet());
}

void TfrmPadraoGrid::sbtIncluirClick()
{
    if (auto *ds = PadraoDataSet())
        ds->Insert();
}

void TfrmPadraoGrid::sbtAlterarClick()
{
    if (auto *ds = PadraoDataSet())
        ds->Edit();
}

void TfrmPadraoGrid::sbtExcluirClick()
{
    auto *ds = PadraoDataSet();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    if (Interaction().message(this, QStringLiteral("Confirma a exclusão do registro?"),
                              MsgType::Confirmation, mbYesNo) != mrYes)
        return;
    ds->Delete();
}

void TfrmPadraoGrid::sbtGravarClick()
{
    auto *ds = PadraoDataSet();
    if (ds)
        ds->Post();
}

void TfrmPadraoGrid::sbtCancelarClick()
{
    if (auto *ds = PadraoDataSet())
        ds->Cancel();
}

void TfrmPadraoGrid::sbtPesquisarClick()
{
    TDataSet *ds = dtsPadrao->DataSet();
    if (!ds || ds->State() != DataSetState::Browse)
        return;
    Interaction().lookup(this, *ds, windowTitle() + QStringLiteral("|Não há registros"));
}

void TfrmPadraoGrid::sbtAjudaClick()
{
    Interaction().message(this, QStringLiteral("Não há ajuda disponível para a tela %1.").arg(CodTela()),
                          MsgType::Information, mbOK);
}

void TfrmPadraoGrid::sbtFecharClick()
{
    Close();
}

void TfrmPadraoGrid::dtsPadraoStateChange()
{
    const DataSetState state = dtsPadrao->State();
    const bool browsing = state == DataSetState::Browse;
    const bool editing = state == DataSetState::Edit || state == DataSetState::Insert;
    const bool hasRows = browsing && !dtsPadrao->DataSet()->IsEmpty();
    const bool editable = PadraoDataSet() != nullptr;
    sbtIncluir->setEnabled(browsing && editable);
    sbtAlterar->setEnabled(hasRows && editable);
    sbtExcluir->setEnabled(hasRows && editable);
    sbtPesquisar->setEnabled(hasRows);
    sbtVerificar->setEnabled(browsing);
    sbtGravar->setEnabled(editing);
    sbtCancelar->setEnabled(editing);
    SyncMenuItems();
}

void TfrmPadraoGrid::SyncMenuItems()
{
    for (const auto &[button, item] : m_mirrors)
        item->setEnabled(button->isEnabled());
}

QAction *TfrmPadraoGrid::MenuItemOf(const TSpeedButton *button) const
{
    for (const auto &[b, item] : m_mirrors)
        if (b == button)
            return item;
    return nullptr;
}

void TfrmPadraoGrid::InsertTopWidget(QWidget *w)
{
    layTopo->addWidget(w);
    panTopo->show();
}

void TfrmPadraoGrid::AddToolButton(TSpeedButton *b)
{
    // After the last standard button, before the spacer, the screen code and sbtFechar.
    const int at = layMenu->indexOf(sbtAjuda) + 1;
    int extra = 0;
    for (int i = at; i < layMenu->count(); ++i)
        if (qobject_cast<TSpeedButton *>(layMenu->itemAt(i)->widget()))
            ++extra;
        else
            break;
    layMenu->insertWidget(at + extra, b);
}

void TfrmPadraoGrid::AddPage(TTabSheet *page, const QString &caption)
{
    pgcPadrao->addTab(page, caption.isEmpty() ? page->Caption() : caption);
}

void TfrmPadraoGrid::AddOperacaoItem(QAction *item)
{
    // Page items go before the separator that introduces the inherited items.
    const QList<QAction *> items = mnuOperacao->actions();
    QAction *before = nullptr;
    for (QAction *a : items)
        if (a->isSeparator()) {
            before = a;
            break;
        }
    mnuOperacao->insertAction(before, item);
}

bool TfrmPadraoGrid::Close()
{
    if (!m_closing) {
        if (!runClosingStep([this] { FormClose(); }))
            return false;
        m_closing = true;   // the screen's steps ran: the close below only finishes the job
    }
    if (QMdiSubWindow *sub = SubWindow())
        sub->close();
    else
        QMainWindow::close();
    return true;
}

void TfrmPadraoGrid::closeEvent(QCloseEvent *e)
{
    if (!m_closing && !closeEventStep(e, [this] { FormClose(); }))
        return;
    m_closing = true;
    e->accept();
    deleteLater();   // the screen is freed once closed; the next opening builds a new one
}

void TfrmPadraoGrid::changeEvent(QEvent *e)
{
    QMainWindow::changeEvent(e);
    // As an MDI child the application reports activation (QMdiArea::subWindowActivated).
    if (e->type() == QEvent::ActivationChange && isWindow() && isActiveWindow())
        DoActivate();
}

} // namespace qvl
