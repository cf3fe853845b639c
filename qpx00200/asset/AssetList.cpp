/*
 * Loads one company's assets into p.cdsBem and keeps the pages in step with the current one.
 * Entering the company panel closes the old list; leaving it validates the company, attaches the
 * list and opens the filter. Atualiza_Bem asks the server with the current filter, and loadKeeping
 * puts the answer into the dataset, where the scroll reaction refreshes the page in view. A page
 * change attaches that page's dataset to dtsPadrao, which the refresh then consults to decide what
 * to reload. m_listCompany tells whether a newly entered company differs from the loaded one.
 */
#include "asset/AssetList.h"
#include "ui_ManutBemPages.h"
#include <utility>

#include "asset/AssetRecord.h"
#include "asset/ControlEnabling.h"
#include "asset/TfrmManutBem.h"
#include "shared/DetailSets.h"
#include "shared/EntryPoints.h"
#include "shared/ModuleVariables.h"
#include "shared/ScreenParts.h"
#include "validation/CompanyLookup.h"
#include "validation/DepreciationDisplay.h"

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
#include "qvl/ui/TCustomEdit.h"
#include "qvl/ui/TDBDateEditPlus.h"
#include "qvl/ui/TDBGrid.h"
#include "qvl/ui/TDateEditPlus.h"
#include "qvl/ui/TGauge.h"
#include "qvl/ui/TMaskEdit.h"
#include "qvl/ui/TPageControl.h"
#include "qvl/ui/TTabSheet.h"
#include <QFile>

#include <cmath>

namespace qpx {
namespace {

using Widgets = std::initializer_list<QWidget *>;
using Edits = std::initializer_list<qvl::TCustomEdit *>;
using Actions = std::initializer_list<QAction *>;

// A page's callbacks may be left empty, and calling an empty std::function throws, so they go
// through here.
void run(const std::function<void()> &step)
{
    if (step)
        step();
}

// Counts a null, closed or empty dataset and an unknown field name as empty too, so callers have
// one case to handle.
bool isEmptyField(const qvl::TDataSet *ds, const char *name)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return true;
    const qvl::TField *f = ds->FindField(QString::fromLatin1(name));
    return !f || f->IsNull();
}

// A date plus months/12 years of 365 days; null when the date is.
QDate addMonthsAsDays(const QDate &start, double months)
{
    if (!start.isValid())
        return {};
    // Part days are dropped and leap days not allowed for: 18 months give 1.5 * 365 = 547.5, so
    // 547 days, and 1 Jan 2021 becomes 2 Jul 2022.
    return start.addDays(qint64(std::trunc(months / 12.0 * 365.0)));
}

// Reads a number as the screen shows it. The points must go before the comma becomes one:
// "1.234,5" turns into "1234,5", then "1234.5"; the other way round would give 12345. Empty or
// non-numeric text gives 0.
double shownNumber(const qvl::TCustomEdit *edit)
{
    QString t = edit->text().trimmed();
    t.remove(QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t.toDouble();
}

// No row, no field or a null value gives an invalid QDate, which callers test with isValid.
QDate dateOf(const qvl::TDataSet *ds, const char *name)
{
    if (isEmptyField(ds, name))
        return {};
    return ds->FindField(QString::fromLatin1(name))->AsDateTime().date();
}

} // namespace

// The three public pointers are borrowed from CompanyLookup, which m_companies owns, so they last
// as long as this object.
AssetList::AssetList(ScreenParts &parts, ControlEnabling &enabling) : p(parts), e(enabling)
{
    m_companies = std::make_unique<CompanyLookup>(p.form);
    qryPesqEmpresa = m_companies->qryPesqEmpresa;
    qryVd_Empresa = m_companies->qryVd_Empresa;
    dtsPesqEmpresa = m_companies->dtsPesqEmpresa;
    m_filter = AssetFilter::Defaults();
}

// Defined here because the header only declares CompanyLookup, and unique_ptr needs the full type
// to delete it.
AssetList::~AssetList() = default;

void AssetList::FormCreate()
{
    p.cdsBem->FieldByName(QStringLiteral("CDARVPROD"))->SetEditMask(qvl::Quorvel::DBPict(0));
    for (const DetailPage &page : p.details->Pages())
        if (page.onCreate)
            page.onCreate();
    p.form->pgcPadrao->SetActivePage(p.form->tshPadrao);
    p.ui->pgcCiap->SetActivePage(p.ui->tshImpostoBem);
    m_filter = AssetFilter::Defaults();
}

void AssetList::FormActivate()
{
    sbtVerificarClick();
    // Reset after the refresh, so a refresh that throws leaves both flags as they were.
    StMudaObs = QStringLiteral("N");
    stMudaFoto = QStringLiteral("N");
}

void AssetList::attachPadrao(qvl::TDataSet *ds)
{
    if (p.dtsPadrao->DataSet() != ds)
        p.dtsPadrao->SetDataSet(ds);
}

// Loads the list and goes back to the asset that was current: the list's scroll reaction
// (details, operation count) runs once, on that asset, not first for the first row as well.
// When the asset is gone it runs for the first row.
void AssetList::loadKeeping(const qvl::DataPacket &packet, const QString &current)
{
    if (current.isEmpty()) {
        p.cdsBem->SetData(packet);
        return;
    }
    // Taken off so that the load's own move to the first row goes unanswered. The catch puts it
    // back, or a failed load would leave the list without its reaction for good.
    qvl::DataSetEvent afterScroll = std::exchange(p.cdsBem->AfterScroll, nullptr);
    try {
        p.cdsBem->SetData(packet);
    } catch (...) {
        p.cdsBem->AfterScroll = std::move(afterScroll);
        throw;
    }
    // Back in place before Locate, so the move to the kept asset sets it off. If Locate finds
    // nothing, it is called by hand.
    p.cdsBem->AfterScroll = std::move(afterScroll);
    if (!p.cdsBem->Locate(QStringLiteral("CDBEMATIVO"), current, true) && p.cdsBem->AfterScroll)
        p.cdsBem->AfterScroll(*p.cdsBem);
}

void AssetList::Atualiza_Bem(const AssetFilter &filter, bool showGrid)
{
    // Stored before the call, so the new filter stays current even if the load fails.
    m_filter = filter;
    qvl::BusyGuard busy(p.form, qvl::saPanel);
    // Read before the load replaces the rows. A closed or empty list gives an empty code, which
    // loadKeeping takes as nothing to return to.
    const bool remember = p.cdsBem->Active() && !p.cdsBem->IsEmpty();
    const QString current = remember ? p.cdsBem->FieldByName(QStringLiteral("CDBEMATIVO"))->AsString() : QString();

    // The Refs bind to the stored filter, the parameter being const, so whatever the call writes
    // back is kept for the next refresh.
    AssetFilter &f = m_filter;
    qvl::ShowAviStep(QStringLiteral("Consultando os bens no servidor"));
    const QVariant answer =
        p.netBem->call(wire::method::GetBem, p.Company(), qvl::rpc::Ref(f.stCdBemA), qvl::rpc::Ref(f.stCdFilial),
                       qvl::rpc::Ref(f.stGrupoBem), qvl::rpc::Ref(f.stCentCusto), qvl::rpc::Ref(f.stDtIni),
                       qvl::rpc::Ref(f.stDtFin), qvl::rpc::Ref(f.stDataT), qvl::rpc::Ref(f.stSituacao),
                       qvl::rpc::Ref(f.stFornecedor), qvl::rpc::Ref(f.stNotaFiscal), qvl::rpc::Ref(f.stStatusLocal));
    qvl::ShowAviStep(QStringLiteral("Carregando a lista de bens"));
    // The answer is checked first: if that throws, rows and m_listCompany both stay, and the old
    // list still matches its company.
    loadKeeping(qvl::Consiste::CheckResultServ(answer, true, 0), current);
    m_listCompany = p.Company();
    showLoadedRow();
    if (showGrid)
        p.form->pgcPadrao->SetActivePage(p.form->tshPadrao);
}

bool AssetList::TakeSavedRow(const qvl::DataPacket &rows)
{
    // The row is matched on CDBEMATIVO; without a match the displays are left untouched.
    if (!p.cdsBem->RefreshRecord(rows, QStringLiteral("CDBEMATIVO")))
        return false;
    showLoadedRow();
    return true;
}

// Sets the displays and masks that depend on the loaded row. An empty CDPICTBEM or IDTPIJURFORN
// leaves the mask concerned as it is.
void AssetList::showLoadedRow()
{
    p.ui->edtDtUltManut->setText(CurrentText(p.cdsBem, "DTULTATU"));
    p.ui->edtNmUltManut->setText(CurrentText(p.cdsBem, "NMMANUTENCAO"));

    const QString pict = CurrentText(p.cdsBem, "CDPICTBEM");
    if (!pict.isEmpty()) {
        // The code was shown under the previous company's picture: show it again under this one.
        p.ui->medCdClassificaBem->setEditMask(pict + QStringLiteral(";0; "));
        p.ui->medCdClassificaBem->setText(CurrentText(p.cdsBem, "CDARVCLASSIFBEM"));
    }
    const QString personType = CurrentText(p.cdsBem, "IDTPIJURFORN");
    if (!personType.isEmpty())
        p.cdsBem->FieldByName(QStringLiteral("NRINSJURFORN"))->SetEditMask(qvl::Consiste::PictPess(personType));
}

// The list of the page in view, but for the lists loaded on every page (the refresh and the
// move to another asset load those by themselves).
void AssetList::reloadDetailInView(bool withFirst)
{
    const DetailPage *page = p.details->InView(p);
    if (!page || page->follows == DetailPage::Follows::EveryPage)
        return;
    // With withFirst false, PageInViewFirst pages are skipped, as the scroll reaction has loaded
    // them already.
    if (withFirst || page->follows != DetailPage::Follows::PageInViewFirst)
        run(page->load);
}

// Does nothing unless the attached dataset is in Browse, so a refresh cannot overwrite input still
// being edited.
void AssetList::sbtVerificarClick()
{
    qvl::TDataSet *ds = p.dtsPadrao->DataSet();
    if (!ds || ds->State() != qvl::DataSetState::Browse)
        return;
    if (ds == p.cdsBem)
        Atualiza_Bem(m_filter, false);
    reloadDetailInView(true);
    // reloadDetailInView passes over EveryPage lists, so one that is attached is loaded here,
    // followed by the asset list.
    if (const DetailPage *own = p.details->Of(ds); own && own->follows == DetailPage::Follows::EveryPage) {
        run(own->load);
        Atualiza_Bem(m_filter, false);
    }
    e.HabilitaBotao();
}

void AssetList::showUsado()
{
    ShowUsado(CurrentText(p.cdsBem, "IDNOVOUSABEM"), *p.ui->bdeIdNovoUsaBem, *p.ui->dbeQtMesUsoBem);
}

// Works out both forecast dates from the start dates and the months shown in the controls. An
// empty depreciation flag leaves the earlier date; a flag other than yes, or no valid start,
// clears it. With 24 months from 1 Jan 2020, 24 / 12 * 365 = 730 days give 31 Dec 2021.
void AssetList::forecastOnScroll()
{
    const qvl::TMessages &msg = *p.msg;
    auto *prev = p.ui->depPrevUltDepre;
    if (!CurrentText(p.cdsBem, "IDDEPRECIAGRBEM").isEmpty()) {
        const QDate start = p.ui->dbdDtIniDeprBem->GetDate();
        // This control shows the word from the messages, so it is compared with SIM; the fiscal
        // flag below is read from its field and compared with "S".
        const bool yes = p.ui->dbeDeprecia->text() == msg.Msg(QStringLiteral("SIM"));
        prev->SetDate(start.isValid() && yes ? addMonthsAsDays(start, shownNumber(p.ui->dbeQtMesFaltaDBem)) : QDate());
    }
    auto *prevFisc = p.ui->depPrevUltDepreFisc;
    if (!CurrentText(p.cdsBem, "IDDEPRECIAFISC").isEmpty()) {
        const QDate start = p.ui->dbeDTiniDepFisc->GetDate();
        const bool yes = CurrentText(p.cdsBem, "IDDEPRECIAFISC") == QLatin1String("S");
        prevFisc->SetDate(start.isValid() && yes ? addMonthsAsDays(start, shownNumber(p.ui->dbeQtMesFaltaDBemFisc))
                                                 : QDate());
    }
    TruncQtMes(*p.cdsBem, *p.ui->gauDeprecia, *p.ui->gauTeste);
}

// Unlike the scroll version, takes the months from QTMESDEPBEM and QTMESDEPBEMFISC rather than
// from shown text. Without a start date or with a blank months box, the forecast stays as it was.
void AssetList::forecastOnPageChange()
{
    const qvl::TMessages &msg = *p.msg;
    const QDate start = p.ui->dbdDtIniDeprBem->GetDate();
    if (start.isValid() && !p.ui->dbeQtMesDepbem->text().trimmed().isEmpty())
        p.ui->depPrevUltDepre->SetDate(
            addMonthsAsDays(start, p.cdsBem->FieldByName(QStringLiteral("QTMESDEPBEM"))->AsFloat()));
    if (!CurrentText(p.cdsBem, "IDDEPRECIAGRBEM").isEmpty()) {
        const bool yes = p.ui->dbeDeprecia->text() == msg.Msg(QStringLiteral("SIM"));
        const QDate d = dateOf(p.cdsBem, "DTINIDEPRECBEM");
        // A flag other than yes, or no stored date, clears the box, so the previous asset's date
        // does not linger.
        p.ui->depDtIniDep->SetDate(yes && d.isValid() ? d : QDate());
    }
    const QDate startFisc = p.ui->dbeDTiniDepFisc->GetDate();
    if (startFisc.isValid() && !p.ui->dbeQtMesDepreGrBemFisc->text().trimmed().isEmpty())
        p.ui->depPrevUltDepreFisc->SetDate(
            addMonthsAsDays(startFisc, p.cdsBem->FieldByName(QStringLiteral("QTMESDEPBEMFISC"))->AsFloat()));
    if (!CurrentText(p.cdsBem, "IDDEPRECIAFISC").isEmpty()) {
        const bool yes = CurrentText(p.cdsBem, "IDDEPRECIAFISC") == QLatin1String("S");
        const QDate d = dateOf(p.cdsBem, "DTINIDEPRECFIS");
        p.ui->depDtIniDepFisc->SetDate(yes && d.isValid() ? d : QDate());
    }
    TruncQtMes(*p.cdsBem, *p.ui->gauDeprecia, *p.ui->gauTeste);
}

// The order matters: PageInViewFirst lists load before the rest, and enabling comes last, once
// displays and details belong to the new row.
void AssetList::cdsBemAfterScroll()
{
    reloadListsInView();
    showZeroFiscalMonths();
    refreshPageInView();
    zeroEmptyFiscalAmounts();
    matchFiscalAmountColours();
    e.HabilitaBotao();
    e.campos();
}

// Called on page changes as well, because the scroll reaction stops short of it while the grid is
// in view.
void AssetList::showUnboundDisplays()
{
    Vd_VidaUt(CurrentText(p.cdsBem, "QTMESUSOBEM"), p.ui->edtAnoUsoBem, *p.msg);
    p.ui->medCdClassificaBem->setText(CurrentText(p.cdsBem, "CDARVCLASSIFBEM"));
    p.ui->edtDtUltManut->setText(CurrentText(p.cdsBem, "DTULTATU"));
    p.ui->edtNmUltManut->setText(CurrentText(p.cdsBem, "NMMANUTENCAO"));
}

void AssetList::reloadListsInView()
{
    const DetailPage *page = p.details->InView(p);
    if (page && page->follows == DetailPage::Follows::PageInViewFirst)
        run(page->load);
}

void AssetList::showZeroFiscalMonths()
{
    if (isEmptyField(p.cdsBem, "QTMESDEPBEMFISC"))
        p.ui->dbeQtMesDepreGrBemFisc->setText(QStringLiteral("0"));
}

void AssetList::refreshPageInView()
{
    // Scrolling in the grid stops here, so the other pages are not reloaded row by row;
    // pgcPadraoChange catches up when one is opened.
    if (p.InView(p.form->tshPadrao))
        return;
    if (p.InView(p.ui->tshDadosDepreciacao) || p.InView(p.ui->tshFormulario))
        forecastOnScroll();
    for (const DetailPage &page : p.details->Pages())
        if (page.follows == DetailPage::Follows::EveryPage)
            run(page.load);
    if (p.InView(p.ui->tshFormulario)) {
        e.OperationCount();
        showUsado();
    }
    if (p.InView(p.ui->tshDadosComplementares))
        SetChildEnabledNovo(p.ui->grbLocalFisica, e.ContadorText() == QLatin1String("0"));
    showUnboundDisplays();
    reloadDetailInView(false); // those that come first were reloaded by reloadListsInView
}

// Field and control names do not match letter for letter, so the pairs are spelled out. Only null
// fields get the 0.
void AssetList::zeroEmptyFiscalAmounts()
{
    const Ui::ManutBemPages &ui = *p.ui;
    const struct {
        const char *field;
        qvl::TCustomEdit *edit;
    } zeros[] = {{"QTMESJADEPBEMFI", ui.dbeQtMesJaDepBemFisc},
                 {"QTMESFALTDBEMFIS", ui.dbeQtMesFaltaDBemFisc},
                 {"VRULTDEPBEMFIS", ui.dbeVrUltDepBemFisc},
                 {"VRFALTDEPBEMFIS", ui.dbeVrFaltaDepBemFisc},
                 {"VRJADEPBEMFISC", ui.dbeVrJaDepBemFisc}};
    for (const auto &z : zeros)
        if (isEmptyField(p.cdsBem, z.field))
            z.edit->setText(QStringLiteral("0"));
}

// The fiscal amounts take the colour of the fiscal start date (enabled or display-only).
void AssetList::matchFiscalAmountColours()
{
    const QString colour = p.ui->dbeDTiniDepFisc->color();
    for (qvl::TCustomEdit *edit : Edits{p.ui->dbeVrIniDepFisc, p.ui->dbeVrJaDepFisc, p.ui->dbeVrAquiBemFisc})
        edit->setColor(colour);
}

// Brings the displays up to the current asset first, then attaches and loads what the page needs.
// Buttons and menu marks come last, when dtsPadrao holds the right dataset.
void AssetList::pgcPadraoChange()
{
    if (p.InView(p.form->tshPadrao)) {
        attachPadrao(p.cdsBem);
    } else {
        // The asset may have changed while the grid was in view: what no field shows
        // follows the current asset on every page.
        showUnboundDisplays();
        if (p.InView(p.ui->tshDadosDepreciacao) || p.InView(p.ui->tshFormulario))
            forecastOnPageChange();
        if (p.InView(p.ui->tshFormulario)) {
            e.OperationCount();
            // While the asset is edited the box holds the user's choice, written at the save.
            if (p.cdsBem->State() != qvl::DataSetState::Edit && p.cdsBem->State() != qvl::DataSetState::Insert)
                showUsado();
        }
        // A page with inner pages attaches nothing itself; pgcCiapChange picks the dataset of the
        // inner page in view.
        if (const DetailPage *page = p.details->InView(p); page && page->inner) {
            pgcCiapChange();
        } else if (page) {
            attachPadrao(page->data);
            run(page->load);
        } else if (p.InView(p.ui->tshDadosDepreciacao)) {
            Atualiza_Bem(m_filter, false);
        } else if (p.InView(p.ui->tshFormulario) || p.InView(p.ui->tshDadosComplementares)) {
            attachPadrao(p.cdsBem);
        }
        p.ui->mnuCarregaEspecGrupo->setEnabled(p.form->sbtCarregaEspecGrupo->isEnabled());
        p.ui->mnuCarregaCtblGrupo->setEnabled(p.form->sbtCarregaCtblGrupo->isEnabled());
    }
    const bool grid = p.InView(p.form->tshPadrao);
    p.form->sbtPesquisar->setEnabled(grid);
    p.form->sbtFiltro->setEnabled(grid);
    e.HabilitaBotao();
    e.UpdateMenuChecks();
}

void AssetList::pgcCiapChange()
{
    // With no inner detail page in view, the attached dataset stays and just the menu marks are
    // updated.
    if (const DetailPage *page = p.details->InnerInView(p)) {
        attachPadrao(page->data);
        run(page->load);
    }
    e.UpdateMenuChecks();
}

void AssetList::CheckBeforeLeaving()
{
    if (const DetailPage *page = p.details->InView(p))
        run(page->beforeLeave);
}

void AssetList::pgcPadraoChanging(bool &allow)
{
    // A check refuses by throwing. Clearing allow keeps the page, and rethrowing lets the
    // exception end the running event as well.
    try {
        CheckBeforeLeaving();
    } catch (...) {
        allow = false;
        throw;
    }
}

// While boTeste is set, as panEmpresaEnter leaves it, focus entering the pages goes back to the
// company field.
void AssetList::pgcPadraoEnter()
{
    if (boTeste)
        p.form->medEmpresa->setFocus();
}

// Returns the screen to its state without a loaded company. The grid comes to the front before the
// other pages are disabled, so the page in view is not among them.
void AssetList::panEmpresaEnter()
{
    boTeste = true;
    p.form->pgcPadrao->SetActivePage(p.form->tshPadrao);
    p.ui->pgcCiap->SetActivePage(p.ui->tshImpostoBem);
    // Detached before the close, so dtsPadrao does not follow the list while it shuts.
    p.dtsPadrao->SetDataSet(nullptr);
    p.cdsBem->Close();
    for (const DetailPage &page : p.details->Pages())
        if (page.closesWithCompany)
            page.data->Close();
    for (QWidget *w :
         Widgets{p.form->sbtCarregaEspecGrupo, p.form->sbtCarregaCtblGrupo, p.form->sbtIncluir, p.form->sbtAlterar,
                 p.form->sbtExcluir, p.form->sbtPesquisar, p.form->sbtVerificar, p.form->sbtGravar, p.form->sbtCancelar,
                 p.form->sbtFiltro, p.form->sbtCadAuto, p.form->sbtSuspAut})
        w->setEnabled(false);
    for (QAction *item :
         Actions{p.ui->mnuCarregaEspecGrupo, p.ui->mnuCarregaCtblGrupo, p.ui->mnuCadAuto, p.ui->mnuCadAutoSusp})
        item->setEnabled(false);
    p.form->SyncMenuItems();
    for (int i = 0; i < p.form->pgcPadrao->count(); ++i)
        p.form->pgcPadrao->widget(i)->setEnabled(p.form->pgcPadrao->widget(i) == p.form->tshPadrao);
    e.SyncPageMenuItems();
}

void AssetList::ValidaEmpresa()
{
    m_companies->Validate(p.form->medEmpresa, p.form->edtNmEmpresa, p.msg->Msg(QStringLiteral("EMP_N_CAD")),
                          p.msg->Msg(QStringLiteral("EMP_INV")));
}

void AssetList::panEmpresaExit()
{
    // Comes first: if it throws, the list is not attached and the filter does not open.
    ValidaEmpresa();
    attachPadrao(p.cdsBem);
    criaFiltroCadastroBem();
}

void AssetList::medEmpresaChange()
{
    p.form->edtNmEmpresa->clear();
    // Another company typed over a loaded list: the list goes at once, as on entering the
    // panel; leaving the panel then opens the filter.
    if (p.cdsBem->Active() && isAnotherCompanyOf(p.Company()))
        panEmpresaEnter();
}

bool AssetList::isAnotherCompanyOf(const QString &typed) const
{
    // The code goes through Ajusta before the comparison, so raw input is not held against the
    // loaded list's company.
    return qvl::Consiste::Ajusta(typed, 2) != m_listCompany;
}

void AssetList::btpEmpresaBeforePesq()
{
    m_companies->OpenList();
}

void AssetList::btpEmpresaAfterPesq()
{
    const QString chosen = CurrentText(qryPesqEmpresa, "CDEMPRESA");
    // Decided before the text is set, because setText can set off medEmpresaChange, which may
    // close the list. With 01 loaded, choosing 02 leads to the filter, while choosing 01 again
    // leaves the list open.
    const bool leadToFilter = !p.cdsBem->Active() || isAnotherCompanyOf(chosen);
    p.form->medEmpresa->setText(chosen);
    // Set after the code, since medEmpresaChange clears the name.
    p.form->edtNmEmpresa->setText(CurrentText(qryPesqEmpresa, "NMEMPRESA"));
    // The lookup button takes no focus, so the panel is neither entered nor left: a chosen
    // company goes the way of a typed one, the old list closed and the filter opened.
    if (leadToFilter) {
        panEmpresaEnter();
        panEmpresaExit();
    }
}

} // namespace qpx
