/*
 * Adds write-off, its undo and transfer to the asset screen, with a page listing the current
 * asset's movements. The constructor builds the controls in a hidden holder, and Part() hands them
 * over with callbacks for enabling, for showing the page and for the commands. A command that went
 * through ends in afterMovement, which reloads the asset list and, if in view, the movements.
 * m_loaded, the asset last asked for, tells updateEnabling whether the page is out of date.
 */
#include "asset/AssetMovements.h"
#include "movements/MovementTexts.h"
#include "movements/TfrmBaixaBem.h"
#include "movements/TfrmTransferenciaBem.h"
#include "ui_MovementParts.h"

#include "asset/AssetRecord.h"
#include "asset/TfrmManutBem.h"
#include "qvl/core/Abort.h"
#include "qvl/core/Interaction.h"
#include "qvl/core/Showavi.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/net/NetConnection.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Messages.h"
#include "qvl/ui/TDBGrid.h"
#include "qvl/ui/TPageControl.h"
#include "qvl/ui/TSpeedButton.h"
#include "qvl/ui/TTabSheet.h"
#include "shared/ScreenParts.h"
#include "wire/Methods.h"
#include <QAction>
#include <QMenu>

using qvl::Consiste::CheckResultServ;
using qvl::Consiste::MensErro;

namespace qpx {

// This object, the holder and both data objects are children of the form, which deletes them.
AssetMovements::AssetMovements(ScreenParts &parts)
    : QObject(parts.form), p(parts), ui(std::make_unique<Ui::MovementParts>())
{
    setObjectName(QStringLiteral("movimentacoesBem"));
    // The parts' holder stays, hidden: the actions live in it.
    m_holder = new QWidget(p.form);
    m_holder->setObjectName(QStringLiteral("panMovimentos"));
    m_holder->hide();
    ui->setupUi(m_holder);
    // Off until updateEnabling finds an asset current and nothing being edited.
    ui->tshMovimentacoes->setEnabled(false);
    m_texts = new qvl::TMessages(this);
    m_texts->LoadFromResource(MovementTextsPath());

    cdsMovimentos = new qvl::TClientDataSet(p.form);
    cdsMovimentos->setObjectName(QStringLiteral("cdsMovimentos"));
    cdsMovimentos->SetReadOnly(true);
    dtsMovimentos = new qvl::TDataSource(p.form);
    dtsMovimentos->setObjectName(QStringLiteral("dtsMovimentos"));
    dtsMovimentos->SetDataSet(cdsMovimentos);
    ui->grdMovimentacoes->setColumnList(
        {QStringLiteral("DTMOVBEM|Data|80"), QStringLiteral("DSTIPOMOVBEM|Movimentação|100"),
         QStringLiteral("DSMOTIVOBAIXA|Motivo|120"), QStringLiteral("QTBAIXA|Qtde.|50"),
         QStringLiteral("PCBAIXA|% Valor|60"), QStringLiteral("VRCUSTOBAIXA|Custo baixado|100"),
         QStringLiteral("VRDEPACUMBAIXA|Depr. acumulada|100"), QStringLiteral("VRVENDA|Venda|90"),
         QStringLiteral("VRRESULTADO|Resultado|90"), QStringLiteral("CDFILIALORIG|Filial origem|60"),
         QStringLiteral("CDCENTCUSTORIG|C.Custo origem|60"), QStringLiteral("CDFILIALDEST|Filial destino|60"),
         QStringLiteral("CDCENTCUSTDEST|C.Custo destino|60"), QStringLiteral("CDSETORDEST|Setor destino|60"),
         QStringLiteral("NRNFSAIDA|NF saída|70"), QStringLiteral("CDOPERADOR|Operador|90")});
    ui->grdMovimentacoes->setDataSource(dtsMovimentos);
}

// Defined here because the header only declares Ui::MovementParts, and unique_ptr needs the full
// type to delete it.
AssetMovements::~AssetMovements() = default;

// Needs the list's grid and dataset to exist, as both are used at once. The callbacks capture
// this, so they must not run after this object is gone.
AssetPart AssetMovements::Part()
{
    // Several assets are transferred at once: the list marks rows with Ctrl and Shift.
    p.form->dbgPadrao->SetOptions(p.form->dbgPadrao->Options() | qvl::dgMultiSelect);
    updateEnabling();
    QAction *before = p.form->mnuExportar;
    return {.tab = ui->tshMovimentacoes,
            .pageItem = ui->actMovimentacoes,
            .commands = {{.button = ui->sbtBaixa,
                          .item = ui->actBaixa,
                          .icon = "edit-delete",
                          .shortcut = ui->actBaixa->shortcut(),
                          .before = before,
                          .separated = true,
                          .run = [this] { Baixa(); }},
                         {.button = ui->sbtEstornaBaixa,
                          .item = ui->actEstornaBaixa,
                          .icon = "edit-undo",
                          .shortcut = ui->actEstornaBaixa->shortcut(),
                          .before = before,
                          .run = [this] { EstornaBaixa(); }},
                         {.button = ui->sbtTransferencia,
                          .item = ui->actTransferencia,
                          .icon = "go-jump",
                          .shortcut = ui->actTransferencia->shortcut(),
                          .before = before,
                          .run = [this] { Transferencia(); }}},
            .follow = [this] { updateEnabling(); },
            .shown = [this] { pageShown(); }};
}

// Trimmed, so a blank value counts as empty and codes compare cleanly with m_loaded.
QString AssetMovements::assetText(const char *field) const
{
    return CurrentText(p.cdsBem, field).trimmed();
}

void AssetMovements::updateEnabling()
{
    const qvl::TClientDataSet *ds = p.cdsBem;
    const qvl::TDataSet *shown = p.dtsPadrao->DataSet();
    // A detail dataset being edited blocks the commands just as the asset itself does; a closed
    // one, or none attached, does not.
    const bool idle =
        ds->State() == qvl::DataSetState::Browse && !ds->IsEmpty() &&
        (!shown || shown->State() == qvl::DataSetState::Browse || shown->State() == qvl::DataSetState::Inactive);
    // While idle, a total write-off leaves just the undo on. With DTBAIXAPARCBEMA alone filled all
    // three commands are on, and with neither date the undo is off.
    const bool writtenOff = idle && !assetText("DTBAIXATOTABEMA").isEmpty();
    const bool undoable = writtenOff || (idle && !assetText("DTBAIXAPARCBEMA").isEmpty());
    const struct {
        qvl::TSpeedButton *button;
        QAction *item;
        bool on;
    } states[] = {{ui->sbtBaixa, ui->actBaixa, idle && !writtenOff},
                  {ui->sbtEstornaBaixa, ui->actEstornaBaixa, undoable},
                  {ui->sbtTransferencia, ui->actTransferencia, idle && !writtenOff}};
    for (const auto &s : states) {
        s.button->setEnabled(s.on);
        s.item->setEnabled(s.on);
    }
    ui->tshMovimentacoes->setEnabled(idle);
    ui->actMovimentacoes->setEnabled(idle);
    // The comparison with m_loaded keeps repeated enabling updates from loading the same asset's
    // movements again.
    if (p.InView(ui->tshMovimentacoes) && idle && m_loaded != assetText("CDBEMATIVO"))
        Atualiza_Movimentos();
}

void AssetMovements::pageShown()
{
    // The standard commands act on the asset here, as on the form pages.
    if (p.dtsPadrao->DataSet() != p.cdsBem)
        p.dtsPadrao->SetDataSet(p.cdsBem);
    // Loads even if m_loaded already names this asset, so opening the page asks the server afresh.
    Atualiza_Movimentos();
}

void AssetMovements::Atualiza_Movimentos()
{
    const QString asset = assetText("CDBEMATIVO");
    // Set ahead of the call, so a failed load is not repeated at each enabling update.
    m_loaded = asset;
    if (asset.isEmpty()) {
        cdsMovimentos->Close();
        return;
    }
    qvl::BusyGuard busy(p.form, qvl::saCursor);
    // The answer is checked before SetData gets it, so a check that throws leaves the earlier rows
    // in place.
    cdsMovimentos->SetData(
        CheckResultServ(p.netBem->call(wire::method::GetMovimentosBem, p.Company(), asset), true, 0));
    // Applied after each load to the fields just received; a missing column is skipped.
    for (const char *money : {"VRCUSTOBAIXA", "VRDEPACUMBAIXA", "VRVENDA", "VRRESULTADO"})
        if (qvl::TField *field = cdsMovimentos->FindField(QLatin1String(money)))
            field->SetDisplayFormat(QStringLiteral("#,##0.00"));
    if (qvl::TField *field = cdsMovimentos->FindField(QStringLiteral("PCBAIXA")))
        field->SetDisplayFormat(QStringLiteral("#,##0.00"));
}

void AssetMovements::afterMovement()
{
    // The row of the asset (and its status) as stored now.
    p.form->sbtVerificar->Click();
    // The asset keeps its code after the reload, so without this updateEnabling would take the old
    // movements for current.
    m_loaded.clear();
    if (p.InView(ui->tshMovimentacoes))
        Atualiza_Movimentos();
}

void AssetMovements::Baixa()
{
    const QString asset = assetText("CDBEMATIVO");
    if (asset.isEmpty())
        MensErro(texts().Msg(QStringLiteral("BEM_SEL")), true);
    TfrmBaixaBem dialog(*p.netBem, p.Company(), asset,
                        assetText("CDPATRIBEMATIVO") + QStringLiteral(" - ") + assetText("NMBEMATIVO"),
                        p.cdsBem->FieldByName(QStringLiteral("QTATUABEMATIVO"))->AsFloat(), p.form);
    // Runs before the dialog is shown, so an exception here ends the command without opening it.
    dialog.Simula();
    if (qvl::Interaction().execModal(&dialog) == QDialog::Accepted)
        afterMovement();
}

void AssetMovements::EstornaBaixa()
{
    const QString asset = assetText("CDBEMATIVO");
    if (asset.isEmpty())
        MensErro(texts().Msg(QStringLiteral("BEM_SEL")), true);
    const QString question = texts().Msg(QStringLiteral("ESTORNO_PERG")).arg(assetText("CDPATRIBEMATIVO"));
    if (qvl::Interaction().message(p.form, question, qvl::MsgType::Confirmation, qvl::mbYesNo) != qvl::mrYes)
        return;
    {
        // The block ends the busy cursor before afterMovement, whose reload brings its own
        // indicator. If the check throws, afterMovement is skipped.
        qvl::BusyGuard busy(p.form, qvl::saCursor);
        CheckResultServ(p.netBem->call(wire::method::EstornaBaixaBem, p.Company(), asset), true, 0);
    }
    afterMovement();
}

// Works on the rows marked in the grid, not on the current asset. Codes and captions share their
// index, so a row without a code is left out of both.
void AssetMovements::Transferencia()
{
    QStringList assets, captions;
    const qvl::TDBGrid *grid = p.form->dbgPadrao;
    for (int row : grid->SelectedRows()) {
        const QString code = grid->CellValue(row, QStringLiteral("CDBEMATIVO")).toString().trimmed();
        if (code.isEmpty())
            continue;
        assets << code;
        captions << grid->CellText(row, QStringLiteral("CDPATRIBEMATIVO")).trimmed();
    }
    // Reached too when rows are marked but none has a code.
    if (assets.isEmpty())
        MensErro(texts().Msg(QStringLiteral("BEM_SEL")), true);
    TfrmTransferenciaBem dialog(*p.netBem, p.Company(), assets, captions, p.form);
    if (qvl::Interaction().execModal(&dialog) == QDialog::Accepted)
        afterMovement();
}

const qvl::TMessages &AssetMovements::texts() const
{
    return *m_texts;
}

} // namespace qpx
