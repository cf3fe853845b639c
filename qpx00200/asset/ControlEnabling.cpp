/*
 * Decides which buttons, menu items, pages and edit areas of the asset screen can be used.
 * HabilitaBotao turns the situation of the data set behind dtsPadrao into bit flags, evaluates the
 * rules of the asset list or of the matching detail page against them, applies the company rights,
 * and then runs steps that adjust the result. Later steps override earlier ones, and menu items
 * copy the state of buttons and pages, so the order of the calls matters. The operation count
 * stays in cdsOperacaoBem, where the steps that lock acquisition and parameter areas read it.
 */
#include "asset/ControlEnabling.h"
#include "rights/CompanyRights.h"
#include "ui_ManutBemPages.h"

#include "asset/AssetRecord.h"
#include "asset/TfrmManutBem.h"
#include "shared/DetailSets.h"
#include "shared/ScreenParts.h"
#include "validation/DepreciationDisplay.h"

#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/net/NetConnection.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Messages.h"
#include "qvl/ui/TCustomEdit.h"
#include "qvl/ui/TDBComboBox.h"
#include "qvl/ui/TDBGrid.h"
#include "qvl/ui/TDBMemo.h"
#include "qvl/ui/TPageControl.h"
#include "qvl/ui/TSpeedButton.h"
#include "qvl/ui/TTabSheet.h"

#include <QAction>
#include <QWidget>

namespace qpx {
namespace {

using R = EnableRule;

// Which controls the asset list allows, by its state (see EnableNeed); the detail pages bring
// their own branches.
const EnableBranch kAssetBranch = {.insert = R::when(nB),
                                   .alter = R::when(nB | nR | nW),
                                   .del = R::when(nB | nR),
                                   .search = R::when(nB | nR | nG),
                                   .refresh = R::when(nB | nR),
                                   .postCancel = R::when(nE),
                                   .filtro = R::when(nB | nG),
                                   .cadAuto = R::when(nB | nA | nW)};

using Widgets = std::initializer_list<QWidget *>;
using Edits = std::initializer_list<qvl::TCustomEdit *>;
using Actions = std::initializer_list<QAction *>;

bool isEditing(qvl::DataSetState s)
{
    return s == qvl::DataSetState::Edit || s == qvl::DataSetState::Insert;
}

// A float read as an integer is rounded: a competence of 0.6 counts as registered.
qint64 fieldInteger(const qvl::TDataSet *ds, const char *name)
{
    // No data set, no row and no such field all read as 0, which stateOf takes as not registered.
    if (!ds || !ds->Active() || ds->IsEmpty())
        return 0;
    const qvl::TField *f = ds->FindField(QString::fromLatin1(name));
    return f ? qRound64(f->AsFloat()) : 0;
}

} // namespace

QString ControlEnabling::ContadorText() const
{
    return CurrentText(p.cdsOperacaoBem, "CONTADOR");
}

// Gives 0 both for a count of zero and when no count is loaded. ContadorText tells the two apart,
// being empty in the second case.
double ControlEnabling::Contador() const
{
    const qvl::TDataSet *ds = p.cdsOperacaoBem;
    if (!ds->Active() || ds->IsEmpty())
        return 0;
    const qvl::TField *f = ds->FindField(QStringLiteral("CONTADOR"));
    return f ? f->AsFloat() : 0;
}

// Combines three sources: ds gives nB, nE, nR and nNotCompet, the asset list gives nA and nW, and
// the page in view gives nG and nOwnPage. An active asset browsed on tshPadrao, for instance,
// yields nB, nR, nA, nW and nG, plus nNotCompet if COMPETCAD reads 0.
unsigned ControlEnabling::stateOf(const qvl::TDataSet *ds) const
{
    unsigned s = 0;
    if (ds->State() == qvl::DataSetState::Browse)
        s |= nB;
    if (isEditing(ds->State()))
        s |= nE;
    if (ds->Active() && !ds->IsEmpty())
        s |= nR;
    if (p.cdsBem->Active() && !p.cdsBem->IsEmpty())
        s |= nA;
    // Also set when there is no asset at all, since IsWrittenOff then answers false. A rule that
    // needs an asset has to name nA or nR as well.
    if (!IsWrittenOff(*p.cdsBem))
        s |= nW;
    if (p.InView(p.form->tshPadrao))
        s |= nG;
    if (const DetailPage *page = p.details->Of(ds); page && p.InView(page->tab))
        s |= nOwnPage;
    if (fieldInteger(ds, "COMPETCAD") <= 0)
        s |= nNotCompet;
    return s;
}

void ControlEnabling::setButton(QWidget *button, const EnableRule &rule, unsigned state)
{
    // 1 switches the button on and 0 off; a negative answer leaves it as an earlier pass or step
    // set it.
    const int v = EvalRule(rule, state);
    if (v >= 0)
        button->setEnabled(v == 1);
}

void ControlEnabling::setEmpresaChildren(bool enabled)
{
    SetChildEnabledNovo(p.form->panEmpresa, enabled);
}

// Copies the state of this moment and links nothing, so it has to be called again after a later
// change to the button.
void ControlEnabling::setMenuFromButton(QAction *menu, const QWidget *button)
{
    menu->setEnabled(button->isEnabled());
}

void ControlEnabling::setAmountFormats(bool editing)
{
    for (const QString &name : AssetBrowseAmountFields())
        if (qvl::TField *f = p.cdsBem->FindField(name))
            f->SetDisplayFormat(editing ? QString() : QStringLiteral("#,##0.00"));
}

void ControlEnabling::applyBranch(const EnableBranch &b, const qvl::TDataSet *ds, unsigned state)
{
    const TfrmManutBem &f = *p.form;
    // Pairs each button with the branch member that holds its rule. Gravar and Cancelar share
    // postCancel, and CadAuto and SuspAut share cadAuto, so each pair gets the same answer from
    // the rules.
    const struct {
        QWidget *button;
        EnableRule EnableBranch::*rule;
    } buttons[] = {{f.sbtIncluir, &EnableBranch::insert},
                   {f.sbtAlterar, &EnableBranch::alter},
                   {f.sbtExcluir, &EnableBranch::del},
                   {f.sbtPesquisar, &EnableBranch::search},
                   {f.sbtVerificar, &EnableBranch::refresh},
                   {f.sbtGravar, &EnableBranch::postCancel},
                   {f.sbtCancelar, &EnableBranch::postCancel},
                   {f.sbtFiltro, &EnableBranch::filtro},
                   {f.sbtCadAuto, &EnableBranch::cadAuto},
                   {f.sbtSuspAut, &EnableBranch::cadAuto},
                   {f.sbtCarregaEspecGrupo, &EnableBranch::carregaEspec},
                   {f.sbtCarregaCtblGrupo, &EnableBranch::carregaCtbl}};
    for (const auto &entry : buttons)
        setButton(entry.button, b.*entry.rule, state);
    // What the operator may not do in the company stays off, whatever the state allows.
    CompanyRights::Apply(*p.netBem, p.Company(),
                         {{f.sbtIncluir, 'I'},
                          {f.sbtAlterar, 'A'},
                          {f.sbtExcluir, 'E'},
                          {f.sbtCadAuto, 'A'},
                          {f.sbtSuspAut, 'A'},
                          {f.sbtCarregaEspecGrupo, 'A'},
                          {f.sbtCarregaCtblGrupo, 'A'}});
    // The company panel is off while ds is being edited or inserted and on in the other states, a
    // closed list included.
    setEmpresaChildren(!(state & nE));

    // Menus are copied after both the rules and the rights, so a command the operator lacks is off
    // in the menu too.
    if (b.loadMenusFollow) {
        setMenuFromButton(p.ui->mnuCarregaEspecGrupo, p.form->sbtCarregaEspecGrupo);
        setMenuFromButton(p.ui->mnuCarregaCtblGrupo, p.form->sbtCarregaCtblGrupo);
    }
    setMenuFromButton(p.ui->mnuCadAuto, p.form->sbtCadAuto);
    setMenuFromButton(p.ui->mnuCadAutoSusp, p.form->sbtSuspAut);

    // A data set without a detail record is treated as the asset list, whose pages follow a
    // different rule from those of a detail page.
    const DetailPage *page = p.details->Of(ds);
    if (!page) {
        applyAssetPages(ds);
        return;
    }
    applyDetailPages(*page, state);
    if (page->enableOwn)
        page->enableOwn(state);
}

// Sets the pages when the asset list is in charge. Browsing an empty list leaves just tshPadrao
// on, while editing turns tshPadrao off and keeps the two entry pages, so the user cannot move to
// another row with an edit pending.
void ControlEnabling::applyAssetPages(const qvl::TDataSet *ds)
{
    const qvl::DataSetState st = ds->State();
    const bool hasRecords = ds->Active() && !ds->IsEmpty();
    const Ui::ManutBemPages &ui = *p.ui;
    for (qvl::TTabSheet *page : p.Pages()) {
        bool on;
        if (st == qvl::DataSetState::Inactive)
            on = page == p.form->tshPadrao || page == ui.tshObservacaoFoto;
        else if (isEditing(st))
            on = page == ui.tshFormulario || page == ui.tshDadosComplementares;
        else
            on = page == p.form->tshPadrao || hasRecords;
        page->setEnabled(on);
    }
    // The loop above has just disabled the other pages, so the list page is brought forward;
    // otherwise the user could be left on a disabled one.
    if (st == qvl::DataSetState::Browse && !hasRecords) {
        p.form->pgcPadrao->SetActivePage(p.form->tshPadrao);
        p.form->dbgPadrao->setFocus();
    }
    // Asks the server again on each pass over the asset list unless holdOperationCount lets the
    // last answer stand. If the call fails, the running event is aborted and the steps after this
    // one do not run.
    OperationCount(true);
    setAmountFormats(isEditing(st));
}

void ControlEnabling::applyDetailPages(const DetailPage &own, unsigned state)
{
    // The other pages are on while the detail list browses and off while a row is edited or
    // inserted. A list that is closed (its load failed) counts as browsing: the user must not
    // be locked on a page that shows nothing.
    const bool assetHasRecords = state & nA;
    // The detail's own page depends on there being an asset, not on the detail list having rows,
    // so an empty detail page can still be opened.
    for (qvl::TTabSheet *page : p.Pages()) {
        page->setEnabled(page == own.tab ? assetHasRecords : !(state & nE));
    }
}

void ControlEnabling::OperationCount(bool withLocal)
{
    // Also without a current asset (closed or empty list): the count is then that of no
    // asset, so no earlier asset's operations linger in CONTADOR.
    const QString asset = CurrentText(p.cdsBem, "CDBEMATIVO");
    // The company is part of the key, so the same asset number in another company counts as a
    // different asset.
    const QString counted = p.Company() + QLatin1Char('|') + asset;
    // The last count is reused only if the hold is set, the key matches and the data set is still
    // open; failing one of these, it is read anew.
    if (!holdOperationCount || counted != m_countedAsset || !p.cdsOperacaoBem->Active()) {
        // Cleared before the call and set after it, so a call that fails leaves no key behind and
        // the next pass reads again.
        m_countedAsset.clear();
        p.cdsOperacaoBem->SetData(
            qvl::Consiste::CheckResultServ(p.netBem->call(wire::method::GetOperacaoBem, p.Company(), asset), true, 0));
        m_countedAsset = counted;
    }
    // The comparison is on text: anything but "0", an empty text included, locks the areas.
    const bool free = ContadorText() == QLatin1String("0");
    for (QWidget *w : Widgets{p.ui->grbUsado, p.ui->panParamDepreciacao, p.ui->panEntrada})
        SetChildEnabledNovo(w, free);
    if (withLocal)
        SetChildEnabledNovo(p.ui->grbLocalFisica, free);
    // These edits stay off whatever the count. The step comes after the areas are switched, so
    // enabling an area cannot turn them back on.
    for (QWidget *w : Widgets{p.ui->dbeDsUnidade, p.ui->dbeQtAtuBem, p.ui->dbeNmGrupoBem, p.ui->dbeNmTipoDeprec,
                              p.ui->dbeNmRegimeBem, p.ui->dbeIncentivo, p.ui->dbeCoefic, p.ui->dbeDeprecia,
                              p.ui->dbeTxAno, p.ui->dbeTxAnoFisc})
        w->setEnabled(false);
}

// Runs the whole pass in a fixed order: the asset's own locks, the rules of the current branch,
// then the restrictions, and last the menu checks and the other parts. A new step that switches
// something off belongs after applyBranch, or the rules may switch it on again.
void ControlEnabling::HabilitaBotao()
{
    lockWrittenOffAsset();
    showPrincipalAsset();
    qvl::TDataSet *ds = p.dtsPadrao->DataSet();
    if (ds == p.cdsBem)
        applyBranch(kAssetBranch, ds, stateOf(ds));
    else if (const DetailPage *page = p.details->Of(ds))
        applyBranch(page->enabling, ds, stateOf(ds));
    // Has to follow applyBranch, because the page items copy the enabled state that it gives the
    // pages.
    SyncPageMenuItems();
    p.form->SyncMenuItems();
    restrictDepreciationPage();
    // Away from this page the button is off, whatever the rules and rights said.
    if (!p.InView(p.ui->tshEspecBemAtivo))
        p.form->sbtCarregaEspecGrupo->setEnabled(false);
    // Copied again so that the items match their buttons after the framework's SyncMenuItems;
    // mnuFiltrar gets its state here alone.
    setMenuFromButton(p.ui->mnuCadAuto, p.form->sbtCadAuto);
    setMenuFromButton(p.ui->mnuCadAutoSusp, p.form->sbtSuspAut);
    setMenuFromButton(p.ui->mnuFiltrar, p.form->sbtFiltro);
    lockParametersOfOperatedAsset();
    // May change the active page, so it runs before the check marks are set.
    editOnFormularioPage();
    // Menu items changed above; their check marks follow as the menu's change signal would.
    UpdateMenuChecks();
    p.details->FollowEnabling(); // the screen's other parts follow the same state
}

// A written-off asset is read-only on every page.
void ControlEnabling::lockWrittenOffAsset()
{
    // Without a current asset this is true, and the panels are left on.
    const bool active = !IsWrittenOff(*p.cdsBem);
    for (QWidget *w : Widgets{p.ui->panFormulario, p.ui->Panel1, p.ui->panFofoBem, p.ui->panCiap, p.ui->panEspec,
                              p.ui->panCtblBemAtivo, p.ui->panRateio, p.ui->panSuspensao})
        w->setEnabled(active);
}

void ControlEnabling::showPrincipalAsset()
{
    // The old name is wiped before the lookup runs, so a lookup that is not installed cannot leave
    // another asset's name beside the new code.
    p.ui->dbeNmBemPrin->clear();
    p.ui->dbeCdBemPrin->setText(CurrentText(p.cdsBem, "CDBEMPRINCIPAL"));
    if (VdBemPrin)
        VdBemPrin();
}

// The Depreciação page only shows: no insert, alter or delete there, and the harvest boxes
// follow their depreciation flags.
void ControlEnabling::restrictDepreciationPage()
{
    if (!p.InView(p.ui->tshDadosDepreciacao))
        return;
    SetChildEnabledNovo(p.ui->grbSafraProd, CurrentText(p.cdsBem, "IDDEPRECIAGRBEM") == QLatin1String("S"));
    SetChildEnabledNovo(p.ui->grbSafraProdFisc, CurrentText(p.cdsBem, "IDDEPRECIAFISC") == QLatin1String("S"));
    // Runs after the rules and rights, and so overrides a button they switched on.
    for (QWidget *w : Widgets{p.form->sbtIncluir, p.form->sbtAlterar, p.form->sbtExcluir})
        w->setEnabled(false);
}

// Operations recorded lock the acquisition and parameters.
void ControlEnabling::lockParametersOfOperatedAsset()
{
    // With no count loaded the text is empty and the three boxes are locked, whereas Panel2 goes
    // by the number, which is then 0.
    const bool free = ContadorText() == QLatin1String("0");
    for (QWidget *w : Widgets{p.ui->grbEntrBem, p.ui->grbParamCont, p.ui->grbParamFisc})
        SetChildEnabledNovo(w, free);
    SetChildEnabledNovo(p.ui->Panel2, Contador() == 0);
}

// Editing is done on the Formulário page.
void ControlEnabling::editOnFormularioPage()
{
    // Tests the asset's own source, dtsBem, because dtsPadrao may be showing a detail list.
    if (p.InView(p.ui->tshDadosDepreciacao) && isEditing(p.dtsBem->State()))
        p.form->pgcPadrao->SetActivePage(p.ui->tshFormulario);
}

void ControlEnabling::SyncPageMenuItems()
{
    for (const ScreenParts::PageItem &item : p.PageItems())
        item.menu->setEnabled(item.page->isEnabled());
}

void ControlEnabling::UpdateMenuChecks()
{
    for (const ScreenParts::PageItem &item : p.PageItems())
        item.menu->setChecked(p.InView(item.page));
    p.ui->mnuImpostoBem->setChecked(p.CiapInView(p.ui->tshImpostoBem));
    p.ui->mnuParcela->setChecked(p.CiapInView(p.ui->tshParcela));
}

void ControlEnabling::campos()
{
    const qvl::TMessages &msg = *p.msg;
    auto *deprecia = p.ui->dbeDeprecia;
    // Comes first because the tests and colours below read the text this edit holds.
    ConvertDepreciaText(*deprecia, msg);
    // Handles one flag and its edits: the months edit is off either way, and the value edits are
    // on when the flag shows yes.
    auto side = [&](qvl::TCustomEdit *flagEdit, QWidget *months, Widgets values) {
        const bool yes = ShowsYes(flagEdit->text(), msg);
        months->setEnabled(false);
        for (QWidget *w : values)
            w->setEnabled(yes);
    };
    auto *depreciaFisc = p.ui->dbeDepreciaFisc;
    const Ui::ManutBemPages &ui = *p.ui;
    side(deprecia, ui.dbeQtMesDepbem, {ui.dbeVrAquiBem, ui.dbdDtIniDeprBem, ui.dbeVrIniDep, ui.dbeVrJaDep});
    side(depreciaFisc, ui.dbeQtMesDepreGrBemFisc,
         {ui.dbeVrAquiBemFisc, ui.dbeDTiniDepFisc, ui.dbeVrIniDepFisc, ui.dbeVrJaDepFisc});

    // Colours follow the flags as the enabling does. If the first flag shows SIM and the second
    // does not, the four edits of the first get clInfoBk and the four of the second clBtnFace.
    const QString sim = msg.Msg(QStringLiteral("SIM"));
    const QString cont = deprecia->text() == sim ? QStringLiteral("clInfoBk") : QStringLiteral("clBtnFace");
    const QString fisc = depreciaFisc->text() == sim ? QStringLiteral("clInfoBk") : QStringLiteral("clBtnFace");
    p.ui->dbdDtIniDeprBem->setColor(cont);
    p.ui->dbeDTiniDepFisc->setColor(fisc);
    for (qvl::TCustomEdit *edit : Edits{p.ui->dbeVrIniDepFisc, p.ui->dbeVrJaDepFisc, p.ui->dbeVrAquiBemFisc})
        edit->setColor(fisc);
    for (qvl::TCustomEdit *edit : Edits{p.ui->dbeVrAquiBem, p.ui->dbeVrIniDep, p.ui->dbeVrJaDep})
        edit->setColor(cont);
}

// The general enabling goes first, so the page's own stateChange can adjust what it set.
void ControlEnabling::dtsPadraoStateChange()
{
    HabilitaBotao();
    if (const DetailPage *page = p.details->Of(p.dtsPadrao->DataSet()); page && page->stateChange)
        page->stateChange();
}

} // namespace qpx
