/*
 * Keeps the tax credits of an asset: it checks a typed tax code with the server, stores the credit
 * and has its installments made. The PIS/COFINS panel edits fields of the asset, not of the
 * credit, yet a change there opens a credit row so that both are saved by one post. Before the
 * post the panel's codes are sent and the row is checked; after it the credit, its installments
 * and any open asset edit are stored. The flag m_pisCofinsStored carries the outcome of the first
 * half to the second. Rows are reloaded from the server after a post, a successful deletion or a
 * cancel.
 */
#include "details/ImpostoBem.h"
#include "ui_ManutBemPages.h"

#include "details/AssetStore.h"
#include "shared/DetailSets.h"
#include "shared/ModuleVariables.h"
#include "shared/ScreenParts.h"

#include "qvl/core/Showavi.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/net/NetConnection.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Messages.h"
#include "qvl/services/Pesquisa.h"
#include "qvl/ui/TDBComboBox.h"
#include "qvl/ui/TDBGrid.h"
#include "qvl/ui/TPageControl.h"
#include "qvl/ui/TSpeedButton.h"
#include "qvl/ui/TTabSheet.h"

namespace qpx {

namespace {

using qvl::DataSetState;
using qvl::FieldType;

qvl::TClientDataSet *makeSet(QObject *owner, const char *name)
{
    auto *cds = new qvl::TClientDataSet(owner);
    cds->setObjectName(QString::fromLatin1(name));
    return cds;
}

// An insert counts as editing too, which matters to callers that treat a new row like a changed
// one.
bool isEditing(const qvl::TDataSet *ds)
{
    return ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert;
}

// Gives trimmed text, or an empty string for a closed set, a set without a row or a missing field.
// An empty set that is being edited is still read, since its first row may be pending.
QString text(const qvl::TDataSet *ds, const char *name)
{
    if (!ds->Active() || (ds->IsEmpty() && !isEditing(ds)))
        return {};
    const qvl::TField *f = ds->FindField(QString::fromLatin1(name));
    return f ? f->AsString().trimmed() : QString();
}

const QString Code = QStringLiteral("CDIMPOSTO");
const QString Name = QStringLiteral("NMIMPOSTO");
const QString Value = QStringLiteral("VRIMPOSTPAGOBEM");

} // namespace

// The fields of a credit as the server sends them.
static void DefineCreditFields(qvl::TClientDataSet &cds)
{
    cds.AddField(QStringLiteral("CDEMPRESA"), FieldType::String, 2)->SetVisible(false);
    cds.AddField(QStringLiteral("CDBEMATIVO"), FieldType::String, 10)->SetVisible(false);
    cds.AddField(Code, FieldType::String, 2)->SetDisplayLabel(QStringLiteral("Código"));
    auto *value = cds.AddField(Value, FieldType::Float);
    value->SetDisplayLabel(QStringLiteral("Valor"));
    value->SetDisplayFormat(QStringLiteral("#,##0.00"));
    cds.AddField(Name, FieldType::String, 30)->SetDisplayLabel(QStringLiteral("Nome"));
    // Hidden but needed: ITEMEXIST tells storeInstallments whether the credit already has
    // installments.
    for (const char *hidden : {"VRAQUIBEMATIVO", "ITEMEXIST", "COMPETCAD"})
        cds.AddField(QString::fromLatin1(hidden), FieldType::Float)->SetVisible(false);
    cds.AddField(QStringLiteral("DTAQUIBEMATIVO"), FieldType::DateTime)->SetVisible(false);
    // Identifies a row across reloads. AtualizaImposto uses it to return to the row that was
    // current.
    cds.AddField(QStringLiteral("LOCATE"), FieldType::String, 14)->SetVisible(false);
    for (const char *code : {"IDTPAPROPPISCOF", "IDIDENTBEMPISCOF", "IDINDICUTLPISCOF", "IDNRPARCPISCOF"})
        cds.AddField(QString::fromLatin1(code), FieldType::String, 2)->SetVisible(false);
}

ImpostoBemRegister::ImpostoBemRegister(ScreenParts &parts, std::function<void()> habilitaBotao, QObject *owner)
    : QObject(owner), cdsImpostoBem(DetailSets::NewSet(parts.screen, "cdsImpostoBem")),
      dtsImpostoBem(DetailSets::NewSource(parts.screen, "dtsImpostoBem", cdsImpostoBem)), pisCofins(parts), p(parts),
      m_habilitaBotao(std::move(habilitaBotao))
{
    setObjectName(QStringLiteral("impostoBem"));
    DefineCreditFields(*cdsImpostoBem);

    // The sets from here on are working sets: one feeds the search dialog, two take the answers of
    // the code checks and the last takes the reply of the tax load button.
    cdsImposto = makeSet(this, "cdsImposto");
    cdsImposto->AddField(Code, FieldType::String, 2)->SetDisplayLabel(QStringLiteral("Código"));
    cdsImposto->FieldByName(Code)->SetDisplayWidth(4);
    cdsImposto->AddField(Name, FieldType::String, 30)->SetDisplayLabel(QStringLiteral("Nome"));
    dtsImposto = new qvl::TDataSource(this);
    dtsImposto->setObjectName(QStringLiteral("dtsImposto"));
    dtsImposto->SetDataSet(cdsImposto);
    cds_Vd_Imposto = makeSet(this, "cds_Vd_Imposto");
    cds_Vd_Imposto->AddField(Code, FieldType::String, 2);
    cds_Vd_Imposto->AddField(Name, FieldType::String, 30);
    cdsVdImpost = makeSet(this, "cdsVdImpost");
    cdsVdImpost->AddField(QStringLiteral("CDIMPOSTONFE"), FieldType::String, 2);
    cdsRetPisCof = makeSet(this, "cdsRetPisCof");
    cdsRetPisCof->AddField(QStringLiteral("Retorno"), FieldType::String, 20);

    // A post is split in two: BeforePost may still refuse the row, while AfterPost sends it and
    // needs the change log that the post leaves.
    cdsImpostoBem->BeforePost = [this](qvl::TDataSet &) { cdsImpostoBemBeforePost(); };
    cdsImpostoBem->AfterPost = [this](qvl::TDataSet &) { cdsImpostoBemAfterPost(); };
    cdsImpostoBem->BeforeDelete = [this](qvl::TDataSet &) { cdsImpostoBemBeforeDelete(); };
    cdsImpostoBem->AfterDelete = [this](qvl::TDataSet &) { cdsImpostoBemAfterDelete(); };
    cdsImpostoBem->AfterCancel = [this](qvl::TDataSet &) { cdsImpostoBemAfterCancel(); };
    cdsImpostoBem->AfterScroll = [this](qvl::TDataSet &) { cdsImpostoBemAfterScroll(); };

    Ui::ManutBemPages &ui = *p.ui;
    ui.dbNaviCiap->setDataSource(dtsImpostoBem);
    ui.dbtNomeCiap->setDataSource(dtsImpostoBem);
    ui.dbgImpostoBem->setDataSource(dtsImpostoBem);
    ui.dbgImpostoBem->OnEditButtonClick = [this] { dbgImpostoBemEditButtonClick(); };
    ui.dbgImpostoBem->OnEnter = [this] { dbgImpostoBemEnter(); };
    ui.dbgImpostoBem->OnColEnter = [this] { dbgImpostoBemColEnter(); };
    // A click in a cell applies the same editing rules as moving into its column.
    ui.dbgImpostoBem->OnCellClick = [this] { dbgImpostoBemColEnter(); };
    ui.dbgImpostoBem->OnColExit = [this] { dbgImpostoBemColExit(); };
    ui.dbgImpostoBem->OnKeyPress = [this](QChar &key) { dbgImpostoBemKeyPress(key); };
    ui.sbtCarregaImposto->OnClick = [this] { sbtCarregaImpostoClick(); };
    // These two controls show the asset's own acquisition date and value, so they are bound to the
    // asset's source and not to the credits.
    ui.depDtAqui->setDataSource(p.dtsBem);
    ui.dbeVrAqui->setDataSource(p.dtsBem);

    pisCofins.OnUserChange = [this] { PisCofinsChanged(); };
    pisCofins.Install();
}

DetailPage ImpostoBemRegister::Page()
{
    using R = EnableRule;
    return {.tab = p.ui->tshCiap,
            .inner = p.ui->tshImpostoBem,
            .data = cdsImpostoBem,
            .load = [this] { AtualizaImposto(); },
            .enabling = {.insert = R::when(nB),
                         .del = R::when(nB | nR | nW | nNotCompet),
                         .search = R::when(nB | nR | nG),
                         .refresh = R::when(nB | nR),
                         .postCancel = R::when(nE),
                         .filtro = R::keep()},
            .enableOwn =
                [this](unsigned state) {
                    Ui::ManutBemPages &ui = *p.ui;
                    // Both flags must be set: with nB alone the masked state is nB, which differs
                    // from nB | nW, and the button stays disabled. The installments' tab and menu
                    // use the same test with nB and nR.
                    ui.sbtCarregaImposto->setEnabled((state & (nB | nW)) == (nB | nW));
                    const bool parcela = (state & (nB | nR)) == (nB | nR);
                    ui.tshParcela->setEnabled(parcela);
                    ui.mnuParcela->setEnabled(parcela);
                    SetChildEnabledNovo(ui.panNaviCiap, state & nB);
                    // The thousands separator is dropped while editing. A grouped text such as
                    // 1.234,50 already holds two separators, and the key filter refuses another as
                    // soon as the cell contains one.
                    if (qvl::TField *f = cdsImpostoBem->FindField(QStringLiteral("VRIMPOSTPAGOBEM")))
                        f->SetDisplayFormat(state & nE ? QString() : QStringLiteral("#,##0.00"));
                },
            .stateChange =
                [this] {
                    if (isEditing(cdsImpostoBem))
                        preselectIdentification();
                }};
}

// A new or changed credit without an identification takes its group's, when it is a known one.
void ImpostoBemRegister::preselectIdentification()
{
    // A choice already in the combo is kept, and the server is not asked.
    auto *combo = p.ui->dbcIdIdenfiBem;
    if (!combo->currentText().isEmpty())
        return;
    // Without an open asset row the group is sent as an empty string.
    const qvl::TDataSet *bem = p.cdsBem;
    const qvl::TField *group =
        bem->Active() && !bem->IsEmpty() ? bem->FindField(QStringLiteral("CDGRUPOBEM")) : nullptr;
    p.cdsGRBEMPIS->SetData(qvl::Consiste::CheckResultServ(
        p.netBem->call(wire::method::GetGrbPis, p.Company(), group ? group->AsString() : QString()), true, 0));
    const QString code = text(p.cdsGRBEMPIS, "IDIDENTIFBEM");
    // Only these codes are selected. An answer such as "07", or none, leaves the combo empty for
    // the user to fill.
    static const QStringList known{"01", "02", "03", "04", "05", "06", "99"};
    if (known.contains(code))
        combo->SelectCode(code);
}

QString ImpostoBemRegister::assetText(const char *field) const
{
    return text(p.cdsBem, field);
}
QString ImpostoBemRegister::company() const
{
    return p.Company();
}
QString ImpostoBemRegister::asset() const
{
    return assetText("CDBEMATIVO");
}

// The installments are on an inner tab, so both the outer page and that tab must be in view.
bool ImpostoBemRegister::installmentsInView() const
{
    return p.InView(p.ui->tshCiap) && p.CiapInView(p.ui->tshParcela);
}

// Replaces the rows with the server's. The current row's LOCATE is read beforehand, because
// SetData discards the old rows, and is then searched for so the user stays on the same credit.
void ImpostoBemRegister::AtualizaImposto()
{
    qvl::BusyGuard busy(p.screen, qvl::saPanel);
    const QString locate =
        cdsImpostoBem->Active() && !cdsImpostoBem->IsEmpty() ? text(cdsImpostoBem, "LOCATE") : QString();
    cdsImpostoBem->SetData(
        qvl::Consiste::CheckResultServ(p.netBem->call(wire::method::GetImpostoBem, company(), asset()), true, 0));
    if (!locate.isEmpty())
        cdsImpostoBem->Locate(QStringLiteral("LOCATE"), locate, true);
}

// Does nothing when the grid is hidden, and leaves the selection alone when the code column is
// absent.
void ImpostoBemRegister::focusCode()
{
    qvl::TDBGrid *grid = p.ui->dbgImpostoBem;
    if (!grid->isVisible())
        return;
    grid->setFocus();
    const int col = grid->ColumnByField(Code);
    if (col >= 0)
        grid->SetSelectedIndex(col);
}

// Checks the code in two steps, first that the tax is usable at all, then that this asset can hold
// it, and fills in the name. An empty code is an error only when required is set.
void ImpostoBemRegister::Vd_ImpostoBem(bool required)
{
    try {
        qvl::TField *code = cdsImpostoBem->FieldByName(Code);
        const QString typed = code->AsString().trimmed();
        if (typed.isEmpty()) {
            if (required)
                qvl::Consiste::MensErro(p.msg->Msg(QStringLiteral("IMPOSTO_INF")), true);
            return;
        }
        cdsVdImpost->SetData(qvl::Consiste::CheckResultServ(p.netBem->call(wire::method::Vd_Impost, typed), true, 0));
        // No row and a row marked "X" are treated alike: the tax is refused before the second call
        // is made.
        if (cdsVdImpost->IsEmpty() || text(cdsVdImpost, "CDIMPOSTONFE") == QLatin1String("X"))
            qvl::Consiste::MensErro(p.msg->Msg(QStringLiteral("IMPOSTO_N_RELAC")), true);
        const QString adjusted = qvl::Consiste::Ajusta(typed, 2);
        // Compared untrimmed, so a code with surrounding blanks is rewritten too. An already
        // adjusted code is not set again.
        if (code->AsString() != adjusted)
            code->SetAsString(adjusted);
        cds_Vd_Imposto->SetData(qvl::Consiste::CheckResultServ(
            p.netBem->call(wire::method::GetVdImposto, adjusted, assetText("CDEMPRESA"), asset()), true, 0));
        if (cds_Vd_Imposto->IsEmpty())
            qvl::Consiste::MensErro(p.msg->Msg(QStringLiteral("IMPOSTO_N_CAD")), true);
        // A second row is the asset's own credit of the tax: only the row itself may hold it.
        if (cds_Vd_Imposto->RecordCount() > 1 && cdsImpostoBem->State() == DataSetState::Insert)
            qvl::Consiste::MensErro(p.msg->Msg(QStringLiteral("IMPOSTO_J_CAD")), true);
        // The name is taken from the server's answer, so it matches the code that was just
        // accepted.
        cdsImpostoBem->FieldByName(Name)->SetAsString(text(cds_Vd_Imposto, "NMIMPOSTO"));
    } catch (...) {
        // Whatever fails, the user is taken back to the code column. The error is then passed on,
        // because swallowing it would let the post continue with an unchecked code.
        focusCode();
        throw;
    }
}

// Sends the panel's codes first and only then checks the credit row, so a post that merely carries
// a panel change gets through even without a tax code.
void ImpostoBemRegister::cdsImpostoBemBeforePost()
{
    if (pisCofins.CheckLists()) {
        // The asset's fields are read as arguments of the call below, so the panel's choices have
        // to be written to them before it.
        if (isEditing(p.cdsBem))
            pisCofins.WriteListsToAsset();
        // Lowered before the call and raised after it: if the server refuses, the exception leaves
        // the flag false and the codes do not count as stored.
        m_pisCofinsStored = false;
        qvl::Consiste::CheckResultServ(p.netBem->call(wire::method::SetImpostoPis, assetText("CDEMPRESA"), asset(),
                                                      assetText("IDTPAPROPPISCOF"), assetText("IDIDENTBEMPISCOF"),
                                                      assetText("IDINDICUTLPISCOF"), assetText("IDNRPARCPISCOF")),
                                       true, 0);
        m_pisCofinsStored = true;
    }
    // A row without a code was opened for the panel only. The post goes on, and AfterPost sends no
    // credit for it and reloads the list.
    if (text(cdsImpostoBem, "CDIMPOSTO").isEmpty())
        return;
    Vd_ImpostoBem(false);
    qvl::TField *value = cdsImpostoBem->FieldByName(Value);
    // Moves to the value column when the grid is visible, then raises the message, which stops the
    // post.
    auto failOnValue = [&](const char *key) {
        qvl::TDBGrid *grid = p.ui->dbgImpostoBem;
        if (grid->isVisible()) {
            grid->setFocus();
            grid->SetSelectedIndex(grid->ColumnByField(Value));
        }
        qvl::Consiste::MensErro(p.msg->Msg(QString::fromLatin1(key)), true);
    };
    // Null and zero are told apart, each with its own message, so the null test has to come before
    // the number is read.
    if (value->IsNull())
        failOnValue("VR_INF");
    if (value->AsFloat() == 0)
        failOnValue("VR_MAIOR");
    // The key comes from the asset and is set on new rows only. An existing credit keeps its own.
    if (cdsImpostoBem->State() == DataSetState::Insert) {
        cdsImpostoBem->FieldByName(QStringLiteral("CDEMPRESA"))->SetAsString(assetText("CDEMPRESA"));
        cdsImpostoBem->FieldByName(QStringLiteral("CDBEMATIVO"))->SetAsString(asset());
    }
}

// Codes 50 and 60 (PIS, COFINS) follow the credit: their installments are made again at each
// store. Any other credit gets installments once; one that has them keeps them.
void ImpostoBemRegister::storeInstallments(const QString &code, double itemExist)
{
    // For example, code 50 with ITEMEXIST 1 has its installments deleted and made again, code 10
    // with ITEMEXIST 1 returns below untouched, and either code with ITEMEXIST 0 only has them
    // made.
    const bool pisCofinsCredit = code == QLatin1String("50") || code == QLatin1String("60");
    if (pisCofinsCredit && itemExist != 0)
        qvl::Consiste::CheckResultServ(p.netBem->call(wire::method::SetDelParcela, company(), asset(), code), true, 0);
    if (!pisCofinsCredit && itemExist != 0)
        return;
    // Acquisition date and value come from the asset, the tax amount from the current credit row.
    // This must therefore run before AtualizaImposto replaces the rows.
    const qvl::TField *acquired = p.cdsBem->FieldByName(QStringLiteral("DTAQUIBEMATIVO"));
    qvl::Consiste::CheckResultServ(
        p.netBem->call(wire::method::GeraParcelaImposto, company(), asset(), code,
                       qvl::rpc::Num(p.cdsBem->FieldByName(QStringLiteral("VRAQUIBEMATIVO"))->AsFloat()),
                       qvl::rpc::Date(acquired->AsDateTime()), assetText("IDTPAPROPPISCOF"),
                       assetText("IDIDENTBEMPISCOF"), assetText("IDINDICUTLPISCOF"), assetText("IDNRPARCPISCOF"),
                       qvl::rpc::Num(cdsImpostoBem->FieldByName(Value)->AsFloat())),
        true, 0);
}

void ImpostoBemRegister::cdsImpostoBemAfterPost()
{
    const QString code = text(cdsImpostoBem, "CDIMPOSTO");
    // A row without a code, or a post that changed nothing, is not sent. The steps after this
    // block run in either case.
    if (!code.isEmpty() && cdsImpostoBem->ChangeCount() > 0) {
        qvl::BusyGuard busy(p.screen, qvl::saCursor);
        // Read before the credit is sent, so it tells whether installments existed before this
        // store.
        const double itemExist = cdsImpostoBem->FieldByName(QStringLiteral("ITEMEXIST"))->AsFloat();
        qvl::Consiste::CheckResultServ(p.netBem->call(wire::method::SetImposto, cdsImpostoBem->Delta()), true, 0);
        // Empties the change log after a successful send. Otherwise the next Delta would carry the
        // same changes again.
        if (cdsImpostoBem->LogChanges())
            cdsImpostoBem->MergeChangeLog();
        storeInstallments(code, itemExist);
    }
    AtualizaImposto();
    // The panel may have left the asset in edit, and its changes are stored here with the credit.
    // The PIS/COFINS field names are passed only if BeforePost has already sent those codes.
    if (isEditing(p.cdsBem))
        StoreAssetRecord(p, m_pisCofinsStored ? PisCofinsFieldNames() : QStringList());
    // Reset so that the next post does not inherit this one's result.
    m_pisCofinsStored = false;
    m_habilitaBotao();
}

// After the deletion the row is gone and its code can no longer be read, so it is kept here for
// the call that deletes the installments.
void ImpostoBemRegister::cdsImpostoBemBeforeDelete()
{
    StImposto = text(cdsImpostoBem, "CDIMPOSTO");
}

void ImpostoBemRegister::cdsImpostoBemAfterDelete()
{
    {
        // The inner block ends this busy state before AtualizaImposto starts its own.
        qvl::BusyGuard busy(p.screen, qvl::saCursor);
        try {
            // The installments are deleted before the credit they belong to, using the code
            // remembered in BeforeDelete.
            qvl::Consiste::CheckResultServ(p.netBem->call(wire::method::SetDelParcela, company(), asset(), StImposto),
                                           true, 0);
            qvl::Consiste::CheckResultServ(p.netBem->call(wire::method::SetImposto, cdsImpostoBem->Delta()), true, 0);
        } catch (...) {
            // The server kept the credit: show it again rather than a deletion that did not happen.
            cdsImpostoBem->CancelUpdates();
            // Passing the error on also skips the merge and the reload, as the cancelled updates
            // have already restored the row.
            throw;
        }
        if (cdsImpostoBem->LogChanges())
            cdsImpostoBem->MergeChangeLog();
    }
    AtualizaImposto();
    m_habilitaBotao();
}

// Reloads the credits from the server, then drops an open edit of the asset, so credit row and
// panel are cancelled together.
void ImpostoBemRegister::cdsImpostoBemAfterCancel()
{
    AtualizaImposto();
    if (isEditing(p.cdsBem))
        p.cdsBem->Cancel(); // undoes the PIS/COFINS codes chosen in the panel
    m_habilitaBotao();
}

void ImpostoBemRegister::cdsImpostoBemAfterScroll()
{
    // Installments are fetched only while their tab is in view, which spares a reload at each move
    // through the credits. The callback may be unset, so it is tested before the call.
    if (installmentsInView() && AtualizaParcela)
        AtualizaParcela();
    m_habilitaBotao();
}

// A panel change by itself opens no credit row, and saving happens on a credit's post. This puts a
// row in edit so that there is something to post.
void ImpostoBemRegister::PisCofinsChanged()
{
    if (p.ui->pgcCiap->currentWidget() != p.ui->tshImpostoBem)
        p.ui->pgcCiap->SetActivePage(p.ui->tshImpostoBem);
    // A row already being edited or inserted will carry the change, and opening it again could
    // disturb what was typed.
    if (cdsImpostoBem->State() != DataSetState::Browse)
        return;
    // With no credits a blank row is inserted. BeforePost lets it pass without a code, so the
    // panel can be saved for an asset that has no credit.
    if (cdsImpostoBem->IsEmpty())
        cdsImpostoBem->Insert();
    else
        cdsImpostoBem->Edit();
}

void ImpostoBemRegister::dbgImpostoBemEditButtonClick()
{
    // The search is offered only for a new row or an empty list, so an existing credit cannot be
    // switched to another tax.
    const DataSetState st = cdsImpostoBem->State();
    if (!((st == DataSetState::Browse && cdsImpostoBem->IsEmpty()) || st == DataSetState::Insert))
        return;
    cdsImposto->SetData(qvl::Consiste::CheckResultServ(
        p.netBem->call(wire::method::GetImposto, assetText("CDEMPRESA"), asset()), true, 0));
    // The two messages are joined by a bar into the single title argument that the search takes.
    const QString title =
        p.msg->Msg(QStringLiteral("IMPOSTO")) + QLatin1Char('|') + p.msg->Msg(QStringLiteral("N_IMPOSTO_CAD"));
    if (!qvl::Pesquisa::Pesquisar(dtsImposto, title, false, true))
        return;
    // An empty list has no row to write to, so one is opened before the chosen code and name are
    // set.
    if (cdsImpostoBem->State() == DataSetState::Browse) {
        if (cdsImpostoBem->IsEmpty())
            cdsImpostoBem->Insert();
        else
            cdsImpostoBem->Edit();
    }
    cdsImpostoBem->FieldByName(Code)->SetAsString(text(cdsImposto, "CDIMPOSTO"));
    cdsImpostoBem->FieldByName(Name)->SetAsString(text(cdsImposto, "NMIMPOSTO"));
}

// Applies one of three modes: None locks each column, ValueOnly frees the value alone, and
// AllButName frees all except the name, which is filled in from the tax.
void ImpostoBemRegister::setGridEditing(GridEditing mode)
{
    qvl::TDBGrid *grid = p.ui->dbgImpostoBem;
    QVector<qvl::TColumn> columns = grid->Columns();
    bool changed = false;
    for (qvl::TColumn &c : columns) {
        const bool readOnly = mode == GridEditing::None || c.fieldName == Name ||
                              (mode == GridEditing::ValueOnly && c.fieldName != Value);
        changed = changed || c.readOnly != readOnly;
        c.readOnly = readOnly;
    }
    // Only a real change is applied: new columns rebuild the grid and lose its current cell.
    if (changed) {
        // Replacing the columns loses the selection, so it is noted before and put back after.
        const int column = grid->SelectedIndex();
        grid->SetColumns(columns);
        if (column >= 0)
            grid->SetSelectedIndex(column);
    }
    qvl::TGridOptions o = grid->Options();
    // The grid's editing option must agree with the columns' flags, and it is written only when it
    // differs.
    if (o.testFlag(qvl::dgEditing) != (mode != GridEditing::None)) {
        o.setFlag(qvl::dgEditing, mode != GridEditing::None);
        grid->SetOptions(o);
    }
}

// A tax code can be typed only into a new row; an existing credit's value only when the grid
// is entered on it.
void ImpostoBemRegister::dbgImpostoBemEnter()
{
    // An empty list in browse counts as a new row, so that the first credit can be typed straight
    // into the grid.
    const DataSetState st = cdsImpostoBem->State();
    const bool newRow = (st == DataSetState::Browse && cdsImpostoBem->IsEmpty()) || st == DataSetState::Insert;
    setGridEditing(newRow ? GridEditing::AllButName : GridEditing::ValueOnly);
    // Column exit relies on this name, so it is recorded on entering the grid as well as on moving
    // between columns.
    if (const qvl::TField *f = p.ui->dbgImpostoBem->SelectedField())
        m_lastColumn = f->FieldName();
}

void ImpostoBemRegister::dbgImpostoBemColEnter()
{
    const qvl::TField *f = p.ui->dbgImpostoBem->SelectedField();
    const QString column = f ? f->FieldName() : QString();
    if (cdsImpostoBem->State() == DataSetState::Insert) {
        // On the name column of a new row the current mode is left as it is, since that column is
        // read-only in each mode.
        if (column != Name)
            setGridEditing(GridEditing::AllButName);
    } else {
        // Outside an insert, moving to a column or clicking a cell locks the grid. The value
        // becomes editable again when the grid is next entered.
        setGridEditing(GridEditing::None);
    }
    m_lastColumn = column;
}

void ImpostoBemRegister::dbgImpostoBemColExit()
{
    // Checks the code as soon as its column is left, but only on a new row. An empty code is let
    // through here.
    if (m_lastColumn == Code && cdsImpostoBem->State() == DataSetState::Insert)
        Vd_ImpostoBem(false);
}

// Drops unwanted characters by setting the key to 0. Columns other than the value and the code are
// not filtered.
void ImpostoBemRegister::dbgImpostoBemKeyPress(QChar &key)
{
    const qvl::TField *f = p.ui->dbgImpostoBem->SelectedField();
    if (!f)
        return;
    const bool backspace = key == QChar(8);
    if (f->FieldName() == Value) {
        const QString typed = qvl::Consiste::GridText(*p.ui->dbgImpostoBem);
        // Comma and point are both accepted, but only one in total: with "12.5" in the cell, a
        // comma is refused as well as a second point.
        const bool separator = key == QLatin1Char(',') || key == QLatin1Char('.');
        if (!key.isDigit() && !separator && !backspace)
            key = QChar(0);
        else if (separator && (typed.contains(QLatin1Char('.')) || typed.contains(QLatin1Char(','))))
            key = QChar(0);
        else if (!backspace && typed.size() > 8)
            key = QChar(0);
    } else if (f->FieldName() == Code) {
        if (!key.isDigit() && !backspace)
            key = QChar(0);
    }
}

// Has the server work out the credits from the asset's NRLANCTONF, which must be filled in, and
// then shows the resulting rows.
void ImpostoBemRegister::sbtCarregaImpostoClick()
{
    if (assetText("NRLANCTONF").isEmpty())
        qvl::Consiste::MensErro(p.msg->Msg(QStringLiteral("NF_INF")), true);
    const qvl::TField *value = p.cdsBem->FieldByName(QStringLiteral("VRAQUIBEMATIVO"));
    const qvl::TField *date = p.cdsBem->FieldByName(QStringLiteral("DTAQUIBEMATIVO"));
    // Value and date are sent as their display texts, unlike in storeInstallments, which sends
    // them as a number and a date.
    cdsRetPisCof->SetData(qvl::Consiste::CheckResultServ(
        p.netBem->call(wire::method::GetImpostoDFE, company(), asset(), assetText("NRLANCTONF"), value->DisplayText(),
                       date->DisplayText(), assetText("IDTPAPROPPISCOF"), assetText("IDIDENTBEMPISCOF"),
                       assetText("IDINDICUTLPISCOF"), assetText("IDNRPARCPISCOF")),
        true, 0));
    const QString answer = text(cdsRetPisCof, "Retorno");
    // Answer 1 only informs the user, and the list is still reloaded. Answer 2 raises an error, so
    // the reload is not reached. Other answers go straight to the reload.
    if (answer == QLatin1String("1"))
        p.msg->ShowMsg(QStringLiteral("Imp_N_Relac"), qvl::MsgType::Information, qvl::mbOK);
    else if (answer == QLatin1String("2"))
        qvl::Consiste::MensErro(p.msg->Msg(QStringLiteral("N_IMPOSTO_CADST")), true);
    AtualizaImposto();
}

} // namespace qpx
