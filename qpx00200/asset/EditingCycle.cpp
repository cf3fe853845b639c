/*
 * Carries one asset record through insert, alter, save, cancel and delete, driven by the events of
 * cdsBem once Wire has connected them. A save has two halves: before the local post a fixed series
 * of steps checks, fills and computes the record's fields, and a refused check abandons the post;
 * after it the change set goes to the server with SetBem, and the list either takes the answered
 * row or is reloaded. m_savingNew is set in the first half and read in the second, while
 * holdOperationCount is raised in the first and released at the end of the second. Deletion is
 * checked before the record goes and sent afterwards, with a reload to bring the asset back on
 * failure.
 */
#include "asset/EditingCycle.h"
#include "ui_ManutBemPages.h"

#include "asset/AssetList.h"
#include "asset/ControlEnabling.h"
#include "asset/SavedRow.h"
#include "asset/TfrmManutBem.h"
#include "shared/DetailSets.h"
#include "shared/ModuleVariables.h"
#include "shared/ScreenParts.h"
#include "validation/AssetLookups.h"
#include "validation/DepreciationDisplay.h"
#include "validation/DepreciationParams.h"

#include "qvl/core/Abort.h"
#include "qvl/core/Quorvel.h"
#include "qvl/core/Showavi.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/db/ADOIBQuery.h"
#include "qvl/net/NetConnection.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Messages.h"
#include "qvl/ui/TCheckBox.h"
#include "qvl/ui/TDBDateEditPlus.h"
#include "qvl/ui/TDBEdit.h"
#include "qvl/ui/TPageControl.h"
#include "qvl/ui/TPanel.h"
#include "qvl/ui/TTabSheet.h"

#include <QScopeGuard>
#include <cmath>

namespace qpx {

// m_depreciation is built from *m_lookups, so m_lookups must stay declared before it in the class:
// members are initialised in declaration order, not in the order written here.
EditingCycle::EditingCycle(ScreenParts &parts, AssetList &list, ControlEnabling &enabling)
    : p(parts), m_list(list), m_enabling(enabling), m_lookups(std::make_unique<AssetLookups>(parts)),
      m_depreciation(std::make_unique<DepreciationParams>(parts, *m_lookups))
{
    qryVdDeletaBem = LookupQuery(p.form, "qryVdDeletaBem");
}

// Defaulted here and not in the header, where AssetLookups and DepreciationParams are only forward
// declared: unique_ptr needs the complete types to destroy them.
EditingCycle::~EditingCycle() = default;

void EditingCycle::Wire()
{
    m_lookups->Wire();
    m_depreciation->Wire();
    m_lookups->Campos = [this] { m_enabling.campos(); };
    // The enabling shows the stored principal's name; while the asset is edited its leave and
    // its save check what was typed (a page change must not repeat their message).
    m_enabling.VdBemPrin = [this] {
        if (!m_lookups->validator().Editing())
            m_lookups->Vd_BemPrin(false);
    };

    qvl::TClientDataSet *cds = p.cdsBem;
    // Fits a step without arguments to the data set's event signature; the data set passed in is
    // dropped because the steps reach the record through p.cdsBem.
    auto run = [](const std::function<void()> &step) { return [step](qvl::TDataSet &) { step(); }; };
    cds->BeforePost = run([this] { cdsBemBeforePost(); });
    cds->AfterPost = run([this] { cdsBemAfterPost(); });
    cds->AfterCancel = run([this] { cdsBemAfterCancel(); });
    cds->OnNewRecord = run([this] { cdsBemNewRecord(); });
    cds->BeforeDelete = run([this] { cdsBemBeforeDelete(); });
    cds->AfterDelete = run([this] { cdsBemAfterDelete(); });
    // An alteration starts here and an insertion in cdsBemNewRecord; both make the same two
    // EditStarted calls, so a step added to one start is probably needed in the other.
    cds->BeforeEdit = run([this] {
        m_lookups->EditStarted();
        m_depreciation->EditStarted();
    });
}

// ---------------------------------------------------------------- insert and alter

void EditingCycle::sbtIncluirClick(const std::function<void()> &framework)
{
    Ui::ManutBemPages &ui = *p.ui;
    // The screen disables its pages until a list is loaded, and a control on a disabled page
    // cannot take the focus, so the page is enabled before anything else.
    if (!ui.tshFormulario->isEnabled())
        ui.tshFormulario->setEnabled(true);
    // dtsPadrao may stand on a detail page's data set, and then the insert belongs to that set and
    // the asset form is not brought up. The answer is kept from before framework() so that both
    // blocks below act on the same case.
    const bool asset = p.dtsPadrao->DataSet() == p.cdsBem;
    if (asset) {
        p.form->pgcPadrao->SetActivePage(ui.tshFormulario);
        ui.tshFormulario->setEnabled(true);
        ui.panFormulario->setEnabled(true);
        ui.dbeNmBem->setEnabled(true);
        ui.dbeNmBem->setFocus(Qt::OtherFocusReason);
    }
    framework();
    if (asset) {
        for (QWidget *w : {static_cast<QWidget *>(ui.Panel2), static_cast<QWidget *>(ui.grbParamCont),
                           static_cast<QWidget *>(ui.grbParamFisc)})
            w->setEnabled(true);
    }
    // These are set after framework() because an insert on cdsBem fires cdsBemNewRecord, which
    // turns both off; set earlier, they would be lost.
    boTestaValor = true;
    boTestaValorFisc = true;
}

void EditingCycle::sbtAlterarClick(const std::function<void()> &framework)
{
    Ui::ManutBemPages &ui = *p.ui;
    if (!ui.tshFormulario->isEnabled())
        ui.tshFormulario->setEnabled(true);
    // Only an alteration begun on the grid page moves to the form; from another page the user
    // stays where he is and the focus is not touched.
    if (p.form->pgcPadrao->currentWidget() == p.form->tshPadrao) {
        p.form->pgcPadrao->SetActivePage(ui.tshFormulario);
        ui.dbeNmBem->setFocus(Qt::OtherFocusReason);
    }
    framework();
    boTestaValor = true;
    boTestaValorFisc = true;
}

// Runs when cdsBem opens a new record: empties the date edits and the fiscal depreciation edit,
// turns both value tests off until the insert button's handler turns them on again, and tells the
// field routines that an edit has begun.
void EditingCycle::cdsBemNewRecord()
{
    Ui::ManutBemPages &ui = *p.ui;
    for (qvl::TDBDateEditPlus *date : {ui.dbdDtAquiBem, ui.dbdDtIniDeprBem, ui.dbdDtUltDepBem, ui.dbdDtBaixaTotBem,
                                       ui.dbdDtBaixaParcBem, ui.dbdDtUltDepBemFisc, ui.dbeDTiniDepFisc})
        date->clear();
    ui.dbeDepreciaFisc->clear();
    boTestaValor = false;
    boTestaValorFisc = false;
    m_lookups->EditStarted();
    m_depreciation->EditStarted();
}

// ---------------------------------------------------------------- the save, step by step

void EditingCycle::checkDates()
{
    Ui::ManutBemPages &ui = *p.ui;
    for (qvl::TDBDateEditPlus *date : {ui.dbdDtAquiBem, ui.dbdDtIniDeprBem, ui.dbeDTiniDepFisc}) {
        if (date->IsValidDate())
            continue;
        m_lookups->validator().FieldError(ui.tshFormulario, date, QStringLiteral("Data inválida."));
    }
}

namespace {

// The amounts zeroEmptyValuesWithoutDepreciation may fill, in pairs: the asset's own value, then
// its counterpart in the fiscal book.
const char *const kSixValues[] = {"VRAQUIBEMATIVO", "VRAQUIBEMFISC",   "VRINIDEPBEM",
                                  "VRINIDEPRECFIS", "VRJADEPBEMATIVO", "VRJADEPBEMFISC"};

double value(const qvl::TDataSet &ds, const char *field)
{
    return ds.FieldByName(QString::fromLatin1(field))->AsFloat();
}

// Tests for null, not for zero: an amount stored as 0 counts as filled and passes the required
// checks.
bool isEmpty(const qvl::TDataSet &ds, const char *field)
{
    return ds.FieldByName(QString::fromLatin1(field))->IsNull();
}

} // namespace

// Acts only when both books show the NAO text; if one of them depreciates, empty amounts stay
// empty for the later checks to refuse. It must run before checkRequiredFields: with both books
// off, an empty VRAQUIBEMATIVO has become 0 by then and is no longer reported.
void EditingCycle::zeroEmptyValuesWithoutDepreciation()
{
    const QString nao = p.msg->Msg(QStringLiteral("NAO"));
    if (p.ui->dbeDeprecia->text() != nao || p.ui->dbeDepreciaFisc->text() != nao)
        return;
    for (const char *field : kSixValues)
        if (isEmpty(*p.cdsBem, field))
            m_lookups->validator().Set(field, 0.0);
}

// Neither VRINIDEPBEM nor VRJADEPBEMATIVO may exceed the acquisition value. Equality passes: with
// 1000.00 acquired, 1000.00 is accepted and 1000.01 is refused.
void EditingCycle::checkValueOrder()
{
    LookupValidator &v = m_lookups->validator();
    const qvl::TDataSet &r = *p.cdsBem;
    if (value(r, "VRAQUIBEMATIVO") < value(r, "VRINIDEPBEM"))
        v.FieldErrorKey(p.ui->tshFormulario, p.ui->dbeVrIniDep, QStringLiteral("VRDEP_MAIOR"));
    if (value(r, "VRAQUIBEMATIVO") < value(r, "VRJADEPBEMATIVO"))
        v.FieldErrorKey(p.ui->tshFormulario, p.ui->dbeVrJaDep, QStringLiteral("valor_maior"));
}

// Demands the fiscal amounts only when the fiscal edit shows the SIM text. The empty tests come
// before the comparison at the end, so the amounts compared there have been entered.
void EditingCycle::checkFiscalBook()
{
    Ui::ManutBemPages &ui = *p.ui;
    LookupValidator &v = m_lookups->validator();
    const qvl::TDataSet &r = *p.cdsBem;
    if (ui.dbeDepreciaFisc->text() != p.msg->Msg(QStringLiteral("SIM")))
        return;
    if (isEmpty(r, "VRAQUIBEMFISC"))
        v.FieldErrorKey(ui.tshFormulario, ui.dbeVrAquiBemFisc, QStringLiteral("VR_AQUI"));
    // An empty start date is an error only if the user can type one; when the edit is disabled the
    // date is taken from DTAQUIBEMATIVO instead.
    if (ui.dbeDTiniDepFisc->IsEmpty()) {
        if (ui.dbeDTiniDepFisc->isEnabled())
            v.FieldErrorKey(ui.tshFormulario, ui.dbeDTiniDepFisc, QStringLiteral("DTINIDEPF"));
        v.Set("DTINIDEPRECFIS", r.FieldByName(QStringLiteral("DTAQUIBEMATIVO"))->Value());
    }
    if (isEmpty(r, "VRINIDEPRECFIS"))
        v.FieldErrorKey(ui.tshFormulario, ui.dbeVrIniDepFisc, QStringLiteral("VRINIDEP"));
    if (isEmpty(r, "VRJADEPBEMFISC"))
        v.FieldErrorKey(ui.tshFormulario, ui.dbeVrJaDepFisc, QStringLiteral("VRJADEPFIS"));
    if (value(r, "VRAQUIBEMFISC") < value(r, "VRINIDEPRECFIS"))
        v.FieldErrorKey(ui.tshFormulario, ui.dbeVrIniDepFisc, QStringLiteral("vrdep_maior"));
}

// Stores the check box as "U" or "N"; a used asset must also state its months of use. This has to
// precede zeroEmptyMonths, which would turn an empty QTMESUSOBEM into 0 and leave this check
// nothing to find.
void EditingCycle::applyUsado()
{
    LookupValidator &v = m_lookups->validator();
    if (!p.ui->bdeIdNovoUsaBem->Checked()) {
        v.Set("IDNOVOUSABEM", QStringLiteral("N"));
        return;
    }
    if (isEmpty(*p.cdsBem, "QTMESUSOBEM"))
        v.FieldErrorKey(p.ui->tshFormulario, p.ui->dbeQtMesUsoBem, QStringLiteral("QTMESUSO_INF"));
    v.Set("IDNOVOUSABEM", QStringLiteral("U"));
}

// Goes through the fields a save demands, one at a time: the first refusal ends the save, so the
// order here decides which message the user sees first. Some gaps are filled instead of refused,
// namely the short name and, when its edit is disabled, the start of depreciation.
void EditingCycle::checkRequiredFields()
{
    Ui::ManutBemPages &ui = *p.ui;
    AssetLookups &l = *m_lookups;
    LookupValidator &v = l.validator();
    const qvl::TDataSet &r = *p.cdsBem;
    qvl::TTabSheet *form = ui.tshFormulario;

    if (isEmpty(r, "NMBEMATIVO"))
        v.FieldErrorKey(form, ui.dbeNmBem, QStringLiteral("NMBEM_INF"));
    // The name was found filled just above, so its first 15 characters can serve: "Impressora
    // multifuncional" gives "Impressora mult".
    if (isEmpty(r, "NMABREVBEMATIVO"))
        v.Set("NMABREVBEMATIVO", r.FieldByName(QStringLiteral("NMBEMATIVO"))->AsString().left(15));
    if (isEmpty(r, "CDPATRIBEMATIVO"))
        v.FieldErrorKey(form, ui.dbeCdPatriBem, QStringLiteral("PATRI_INF"));
    if (ui.dbdDtAquiBem->IsEmpty())
        v.FieldErrorKey(form, ui.dbdDtAquiBem, QStringLiteral("DTAQUI_INF"));
    ui.dbdDtAquiBem->CheckValidDate();
    if (isEmpty(r, "QTORIGBEMATIVO"))
        v.FieldErrorKey(form, ui.dbeQtOrigBem, QStringLiteral("QTORIG_INF"));
    l.Vd_Unidade(true);
    if (isEmpty(r, "VRAQUIBEMATIVO"))
        v.FieldErrorKey(form, ui.dbeVrAquiBem, QStringLiteral("VRAQUI_INF"));

    // Placed after the plain empty checks, so a save stopped by one of them never sends these
    // reads. runSaveSteps drops them when its steps end, whether they succeed or fail.
    m_depreciation->SendSaveReads();
    l.Vd_GrupoBem(true);
    l.Vd_ClassificaBem(false);
    l.Vd_TpDeprec(true);
    l.Vd_Regime(true);
    l.Vd_Filial(true);
    l.Vd_CentroCusto(true);
    l.Vd_Setor(true);

    // The codes from here to the model are optional: each is checked only if something was typed.
    if (!LookupValidator::CodeOf(ui.dbeCdOperador).isEmpty())
        l.Vd_Responsavel();
    if (!LookupValidator::CodeOf(ui.dbeCdEstConserva).isEmpty())
        l.Vd_EstConserva();
    if (!LookupValidator::CodeOf(ui.dbeCdBemPrin).isEmpty())
        l.Vd_BemPrin(false);
    // Both answers are taken before any routine runs. With a fabric code, Vd_Fabric(false) and
    // then Vd_Modelo(false) run, whether or not a model was typed. A model without a fabric is
    // cleared and Vd_Fabric(true) runs. With neither, nothing happens.
    const bool fabric = !LookupValidator::CodeOf(ui.dbeCdFabric).isEmpty();
    const bool model = !LookupValidator::CodeOf(ui.dbeCdModelo).isEmpty();
    if (fabric)
        l.Vd_Fabric(false);
    if (model && !fabric) {
        v.Set("CDMODELO", QVariant());
        l.Vd_Fabric(true);
    } else if (fabric) {
        l.Vd_Modelo(false);
    }

    m_depreciation->Vd_VrJaDepr();

    const QVariant acquisition = r.FieldByName(QStringLiteral("DTAQUIBEMATIVO"))->Value();
    // Same rule as for the fiscal start date: the user is asked only when the edit is enabled,
    // otherwise the acquisition date is used.
    if (ui.dbdDtIniDeprBem->IsEmpty()) {
        if (ui.dbdDtIniDeprBem->isEnabled())
            v.FieldErrorKey(nullptr, ui.dbdDtIniDeprBem, QStringLiteral("DTINIDEPRE_INF"));
        v.Set("DTINIDEPRECBEM", acquisition);
    }
    // Read from the record after the step above, which may just have filled it. Only the dates are
    // compared, so a start on the day of acquisition passes whatever the times. Acquired on 10 May
    // with a start on 1 May, the save is refused if the edit is enabled, else the start becomes 10
    // May.
    const QDateTime start = r.FieldByName(QStringLiteral("DTINIDEPRECBEM"))->AsDateTime();
    if (start.isValid() && acquisition.toDateTime().date() > start.date()) {
        if (ui.dbdDtIniDeprBem->isEnabled())
            v.FieldErrorKey(nullptr, ui.dbdDtIniDeprBem, QStringLiteral("DTINIDEP"));
        v.Set("DTINIDEPRECBEM", acquisition);
    }
}

// A second pass over the coded fields, after checkRequiredFields has filled or cleared some of
// them. Here the optional ones run without first testing whether a code was typed, and
// Vd_Fornecedor is called only in this pass.
void EditingCycle::validateCodedFields()
{
    AssetLookups &l = *m_lookups;
    l.Vd_Fornecedor(true);
    l.Vd_Filial(true);
    l.Vd_CentroCusto(true);
    l.Vd_Setor(true);
    l.Vd_Fabric(false);
    l.Vd_BemPrin(false);
    l.Vd_Responsavel();
    l.Vd_ClassificaBem(true);
    l.Vd_EstConserva();
    l.Vd_Modelo(false);
}

// Turns null month counts into 0 and leaves entered ones alone.
void EditingCycle::zeroEmptyMonths()
{
    for (const char *field : {"QTMESUSOBEM", "QTMESJADEPBEM", "QTMESJADEPBEMFI"})
        if (isEmpty(*p.cdsBem, field))
            m_lookups->validator().Set(field, 0.0);
}

void EditingCycle::takeShownUsefulLives()
{
    // The lives are shown in whole months; that is what is kept.
    const auto take = [this](const char *field, QLineEdit *shown) {
        // The stored field decides, not the edit: a null life becomes 0 whatever is shown, and
        // only a filled one is replaced by the shown text.
        if (isEmpty(*p.cdsBem, field))
            m_lookups->validator().Set(field, 0.0);
        else
            m_lookups->validator().SetText(field, shown->text().trimmed());
    };
    take("QTMESDEPBEM", p.ui->dbeQtMesDepbem);
    take("QTMESDEPBEMFISC", p.ui->dbeQtMesDepreGrBemFisc);
}

// Acquisition value less what was already depreciated: 12000 and 4500 give 7500. The fiscal result
// is forced to 0 unless IDDEPRECIAFISC is "S"; the other is computed whatever its own flag says.
void EditingCycle::computeRemainingValues()
{
    LookupValidator &v = m_lookups->validator();
    const qvl::TDataSet &r = *p.cdsBem;
    v.Set("VRFALTDEPBEMFIS", v.Text("IDDEPRECIAFISC") == QLatin1String("S")
                                 ? value(r, "VRAQUIBEMFISC") - value(r, "VRJADEPBEMFISC")
                                 : 0.0);
    v.Set("VRFALTADEPBEM", value(r, "VRAQUIBEMATIVO") - value(r, "VRJADEPBEMATIVO"));
}

// Copies each book's useful life when its flag is "S", else 0. It is separate from
// computeRemainingValues because it must follow takeShownUsefulLives, Vd_CalcTpDep and TruncQtMes,
// and so copy the lives as they stand after those.
void EditingCycle::takeRemainingMonths()
{
    LookupValidator &v = m_lookups->validator();
    const qvl::TDataSet &r = *p.cdsBem;
    v.Set("QTMESFALTDBEMFIS", v.Text("IDDEPRECIAFISC") == QLatin1String("S") ? value(r, "QTMESDEPBEMFISC") : 0.0);
    v.Set("QTMESFALTADBEM", v.Text("IDDEPRECIAGRBEM") == QLatin1String("S") ? value(r, "QTMESDEPBEM") : 0.0);
}

// Without an invoice looked up during this edit the stored branch stays: the invoice data set
// may hold another asset's invoice.
void EditingCycle::takeInvoiceBranch()
{
    QString branch;
    // An invoice that was looked up but has no branch clears the field: the empty text is stored
    // as null.
    if (m_lookups->InvoiceBranch(&branch))
        m_lookups->validator().Set("CDFILIALNF", branch.isEmpty() ? QVariant() : QVariant(branch));
}

// Only for an insertion. It is called late in the save so that one refused by an earlier step does
// not ask the server for an asset number.
void EditingCycle::fillNewRecord()
{
    LookupValidator &v = m_lookups->validator();
    const QString op = qvl::Quorvel::Operador();
    v.Set("IDTIPOBEMATIVO", QStringLiteral("R"));
    v.Set("CDEMPRESA", p.Company());
    v.Set("CDOPERINCBEM", op);
    v.Set("CDOPERADOR", op);
    QVariant number;
    {
        // The inner block limits the busy cursor to the server call.
        qvl::BusyGuard busy(p.form, qvl::saCursor);
        number =
            qvl::Consiste::CheckResultServ(p.netBem->call(wire::method::PrxBemAtivo, p.Company()), true, 0).value();
    }
    v.Set("CDBEMATIVO", number.toString());
}

void EditingCycle::cdsBemBeforePost()
{
    // The count read when the edit began stands until the save is sent; a refused check ends it.
    m_enabling.holdOperationCount = true;
    // On success the flag stays raised, to be lowered in cdsBemAfterPost; on failure no post
    // follows, so it has to be lowered here.
    try {
        runSaveSteps();
    } catch (...) {
        m_enabling.holdOperationCount = false;
        throw;
    }
}

void EditingCycle::runSaveSteps()
{
    // Kept now because after the post the record has left its Insert state, and cdsBemAfterPost
    // still has to tell a new asset from an altered one.
    m_savingNew = p.cdsBem->State() == qvl::DataSetState::Insert;
    LookupValidator &v = m_lookups->validator();
    v.SetSaving(true);
    // A guard, since a refused check leaves by exception: without it the validator would stay in
    // saving mode and the reads would be kept after the save was abandoned.
    const auto saved = qScopeGuard([this, &v] {
        v.SetSaving(false);
        m_depreciation->DropSaveReads();
    });
    checkDates();
    zeroEmptyValuesWithoutDepreciation();
    checkValueOrder();
    checkFiscalBook();
    applyUsado();
    m_lookups->Vd_CodPatrimonio();
    checkRequiredFields();
    validateCodedFields();
    zeroEmptyMonths();
    takeShownUsefulLives();
    computeRemainingValues();
    v.Set("CDOPERATUBEM", qvl::Quorvel::Operador());
    m_depreciation->Vd_CalcTpDep();
    TruncQtMes(*p.cdsBem, *p.ui->gauDeprecia, *p.ui->gauTeste);
    takeRemainingMonths();
    takeInvoiceBranch();
    v.Set("QTATUABEMATIVO", p.cdsBem->FieldByName(QStringLiteral("QTORIGBEMATIVO"))->Value());
    if (m_savingNew)
        fillNewRecord();
    // Last, so that a new record already carries its company and number.
    m_depreciation->Vd_CalcDepImob();
}

// ---------------------------------------------------------------- after the post

qvl::DataPacket EditingCycle::sendSave(bool inPlace)
{
    // Sends the change set and returns the saved row only if it was asked for and the answer is a
    // packet; otherwise the returned packet is left unset and cdsBemAfterPost reloads the list.
    qvl::BusyGuard busy(p.form, qvl::saPanel);
    const QVariant sent =
        p.netBem->call(wire::method::SetBem, p.cdsBem->Delta(), inPlace ? QStringLiteral("RETORNAR") : QString());
    // Tried before the general check, so that a refusal naming a known field leads the user to its
    // edit; other errors fall through to CheckResultServ.
    if (qvl::IsServerError(sent))
        showRefusedField(qvl::ToServerError(sent));
    const qvl::CheckedResult answer = qvl::Consiste::CheckResultServ(sent, true, 0);
    qvl::DataPacket row;
    if (inPlace && answer.isPacket())
        row = answer.packet();
    // Merged only once the answer has been accepted: after a refusal the change log must still
    // hold the changes, or the next save would have nothing to send.
    if (p.cdsBem->LogChanges())
        p.cdsBem->MergeChangeLog();
    qvl::Quorvel::AtualizaLocalCache({QStringLiteral("BEMATIVO")});
    return row;
}

// The server checks the coded fields the screen did not look up again: its refusal of one is
// shown as the screen's own check shows it, on the field's page with the focus on its edit.
void EditingCycle::showRefusedField(const qvl::ServerError &error)
{
    // For a field without a known place this simply returns, and sendSave goes on to report the
    // same answer in the general way.
    const CodedFieldPlace place = PlaceOfCodedField(error.field);
    if (!place.edit)
        return;
    auto *page = p.form->findChild<qvl::TTabSheet *>(QString::fromLatin1(place.page));
    auto *edit = p.form->findChild<QWidget *>(QString::fromLatin1(place.edit));
    m_lookups->validator().FieldError(page, edit, error.message);
}

void EditingCycle::loadGroupDetails()
{
    p.details->CarregaDoGrupoSilencioso();
}

void EditingCycle::reloadList()
{
    // A reload may itself cancel the record, which fires cdsBemAfterCancel; the flag keeps that
    // event from starting a second reload inside this one. It is lowered on failure too, or later
    // cancels by the user would no longer reload.
    m_reloading = true;
    try {
        m_list.Atualiza_Bem(m_list.Filter(), false);
    } catch (...) {
        m_reloading = false;
        throw;
    }
    m_reloading = false;
}

void EditingCycle::cdsBemAfterPost()
{
    const auto release = qScopeGuard([this] { m_enabling.holdOperationCount = false; });
    // A post that changed nothing has nothing to send; the guard above still releases the count.
    if (p.cdsBem->ChangeCount() == 0)
        return;
    // An altered asset that stays where it is in the list takes its row from the save's answer.
    const bool inPlace = !m_savingNew && TakesSavedRowInPlace(p.cdsBem->Delta(), m_list.Filter());
    qvl::DataPacket row;
    try {
        row = sendSave(inPlace);
        if (m_savingNew)
            loadGroupDetails();
    } catch (...) {
        // The changes are still pending: the user corrects them and saves again, or cancels.
        p.cdsBem->Edit();
        throw;
    }
    m_savingNew = false;
    // The list is reloaded in three cases: the asset is new or may have moved in the list, the
    // answer held no row, or the list could not take the row.
    if (!inPlace || !row.isValid() || !m_list.TakeSavedRow(row)) {
        m_enabling.holdOperationCount = false; // a reload reads the list and its count afresh
        reloadList();
    }
}

void EditingCycle::cdsBemAfterCancel()
{
    if (!m_reloading)
        reloadList();
}

// ---------------------------------------------------------------- deletion

void EditingCycle::cdsBemBeforeDelete()
{
    // Read before the refresh, which can leave the list on another record; the comparison below
    // needs the asset the user chose.
    const QString asset = p.cdsBem->FieldByName(QStringLiteral("CDBEMATIVO"))->AsString();
    m_list.sbtVerificarClick();
    // The list now holds what the database holds: the asset must still be the current one.
    if (p.cdsBem->IsEmpty() || p.cdsBem->FieldByName(QStringLiteral("CDBEMATIVO"))->AsString() != asset)
        qvl::Consiste::MensErro(QStringLiteral("O bem %1 não existe mais: a lista foi atualizada.").arg(asset), true);
    // Closed first so that Open runs the query again with this asset. A row found means another
    // asset names this one as its principal, and the deletion is refused.
    qryVdDeletaBem->Close();
    qryVdDeletaBem->ParamByName(QStringLiteral("P_CDBEMPRINCIPAL")).SetAsString(asset);
    qryVdDeletaBem->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(p.Company());
    qryVdDeletaBem->Open();
    if (!qryVdDeletaBem->IsEmpty())
        qvl::Consiste::MensErro(p.msg->Msg(QStringLiteral("BEM_AGREG")), true);
}

void EditingCycle::cdsBemAfterDelete()
{
    if (p.cdsBem->ChangeCount() == 0)
        return;
    // After a successful deletion there is no reload, as the record has already left the local
    // list. On failure the reload restores it before the error goes on to the caller.
    try {
        qvl::BusyGuard busy(p.form, qvl::saPanel);
        qvl::Consiste::CheckResultServ(
            p.netBem->call(wire::method::SetBem, p.cdsBem->Delta(), QStringLiteral("DELETAR")), true, 0);
        if (p.cdsBem->LogChanges())
            p.cdsBem->MergeChangeLog();
        qvl::Quorvel::AtualizaLocalCache({QStringLiteral("BEMATIVO")});
    } catch (...) {
        // The asset comes back from the server.
        reloadList();
        throw;
    }
}

} // namespace qpx
