#include "asset/ControlEnabling.h"

#include "asset/AssetRecord.h"
#include "asset/ScreenParts.h"
#include "details/DetailSets.h"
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

// Which controls each data set allows, by its state (see EnableNeed).
const EnableBranch kTable[] = {
    {"cdsBem", R::when(nB), R::when(nB | nR | nW), R::when(nB | nR), R::when(nB | nR | nG), R::when(nB | nR),
     R::when(nE), R::when(nB | nG), R::when(nB | nA | nW), R::off(), R::off(), nullptr},
    {"cdsEspecBemAtivo", R::when(nB | nW), R::when(nB | nR | nW), R::when(nB | nR | nW), R::when(nB | nR | nG),
     R::when(nB | nR), R::when(nE), R::keep(), R::off(), R::when(nB | nW), R::off(), "tshEspecBemAtivo"},
    {"cdsCtblBemAtivo", R::when(nB | nW), R::when(nB | nR | nW), R::when(nB | nR | nW), R::when(nB | nR | nG),
     R::when(nB | nR), R::when(nE), R::keep(), R::off(), R::off(), R::when(nB | nW), "tshCtblBemAtivo"},
    {"cdsRateio", R::when(nB | nW), R::when(nB | nR | nW), R::when(nB | nR | nW), R::when(nB | nR | nRateioPage),
     R::when(nB | nR), R::when(nE), R::off(), R::off(), R::off(), R::off(), "tshRateio"},
    {"cdsSuspensao", R::when(nB | nW), R::when(nB | nR | nW), R::when(nB | nR | nW), R::when(nB | nR | nSuspPage),
     R::when(nB | nR), R::when(nE), R::off(), R::off(), R::off(), R::off(), "tshSuspensao"},
    {"cdsFotoBem", R::when(nB), R::when(nB | nR), R::when(nB | nR), R::off(), R::when(nB | nR), R::when(nE),
     R::keep(), R::off(), R::off(), R::keep(), "tshObservacaoFoto"},
    {"cdsImpostoBem", R::when(nB), R::off(), R::when(nB | nR | nW | nNotCompet), R::when(nB | nR | nG),
     R::when(nB | nR), R::when(nE), R::keep(), R::off(), R::off(), R::off(), "tshCiap"},
    {"cdsParcela", R::off(), R::off(), R::off(), R::on(), R::on(), R::off(), R::keep(), R::off(), R::off(),
     R::off(), "tshCiap"},
};

const char *const kPages[] = {"tshPadrao", "tshFormulario", "tshDadosComplementares", "tshObservacaoFoto",
                              "tshDadosDepreciacao", "tshEspecBemAtivo", "tshCtblBemAtivo", "tshRateio",
                              "tshCiap", "tshSuspensao"};

struct PageItem {
    const char *menu, *page;
};
const PageItem kPageItems[] = {
    {"mnuPadrao", "tshPadrao"}, {"mnuFormulario", "tshFormulario"},
    {"mnuDadosComplementares", "tshDadosComplementares"}, {"mnuObservacaoFoto", "tshObservacaoFoto"},
    {"mnuDadosDepreciacao", "tshDadosDepreciacao"}, {"mnuEspecBemAtivo", "tshEspecBemAtivo"},
    {"mnuRateio", "tshRateio"}, {"mnuCtblBemAtivo", "tshCtblBemAtivo"}, {"mnuCIAP", "tshCiap"},
};

bool isEditing(qvl::DataSetState s)
{
    return s == qvl::DataSetState::Edit || s == qvl::DataSetState::Insert;
}

bool isDisplayOnlyEdit(QWidget *w)
{
    return qobject_cast<qvl::TCustomEdit *>(w) && qvl::colorOf(w) == QLatin1String("clBtnFace");
}

QString fieldText(const qvl::TDataSet *ds, const char *name)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return {};
    const qvl::TField *f = ds->FindField(QString::fromLatin1(name));
    return f ? f->AsString() : QString();
}

// A float read as an integer is rounded: a competence of 0.6 counts as registered.
qint64 fieldInteger(const qvl::TDataSet *ds, const char *name)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return 0;
    const qvl::TField *f = ds->FindField(QString::fromLatin1(name));
    return f ? qRound64(f->AsFloat()) : 0;
}

} // namespace

void SetChildEnabledNovo(QWidget *container, bool enabled)
{
    if (!container)
        return;
    for (QWidget *child : container->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (qvl::tagOf(child) == 99 || isDisplayOnlyEdit(child))
            continue;
        child->setEnabled(enabled);
    }
}

const EnableBranch *EnableTable(int *count)
{
    *count = int(sizeof(kTable) / sizeof(kTable[0]));
    return kTable;
}

const EnableBranch *BranchFor(const qvl::TDataSet *ds)
{
    if (!ds)
        return nullptr;
    for (const EnableBranch &b : kTable)
        if (ds->objectName() == QLatin1String(b.dataSet))
            return &b;
    return nullptr;
}

int EvalRule(const EnableRule &rule, unsigned state)
{
    switch (rule.kind) {
    case EnableRule::On: return 1;
    case EnableRule::Off: return 0;
    case EnableRule::Keep: return -1;
    case EnableRule::When: return (state & rule.needs) == rule.needs ? 1 : 0;
    }
    return 0;
}

QString ControlEnabling::ContadorText() const
{
    return fieldText(p.cdsOperacaoBem, "CONTADOR");
}

double ControlEnabling::Contador() const
{
    const qvl::TDataSet *ds = p.cdsOperacaoBem;
    if (!ds->Active() || ds->IsEmpty())
        return 0;
    const qvl::TField *f = ds->FindField(QStringLiteral("CONTADOR"));
    return f ? f->AsFloat() : 0;
}

unsigned ControlEnabling::stateOf(const qvl::TDataSet *ds) const
{
    unsigned s = 0;
    if (ds->State() == qvl::DataSetState::Browse) s |= nB;
    if (isEditing(ds->State())) s |= nE;
    if (ds->Active() && !ds->IsEmpty()) s |= nR;
    if (p.cdsBem->Active() && !p.cdsBem->IsEmpty()) s |= nA;
    if (!IsWrittenOff(*p.cdsBem)) s |= nW;
    if (p.InView("tshPadrao")) s |= nG;
    if (p.InView("tshRateio")) s |= nRateioPage;
    if (p.InView("tshSuspensao")) s |= nSuspPage;
    if (fieldInteger(ds, "COMPETCAD") <= 0) s |= nNotCompet;
    return s;
}

void ControlEnabling::setButton(const char *name, const EnableRule &rule, unsigned state)
{
    const int v = EvalRule(rule, state);
    if (v >= 0)
        p.W(name)->setEnabled(v == 1);
}

void ControlEnabling::setEmpresaChildren(bool enabled)
{
    SetChildEnabledNovo(p.W("panEmpresa"), enabled);
}

void ControlEnabling::setMenuFromButton(const char *menu, const char *button)
{
    p.Action(menu)->setEnabled(p.W(button)->isEnabled());
}

void ControlEnabling::setAmountFormats(bool editing)
{
    for (const QString &name : AssetBrowseAmountFields())
        if (qvl::TField *f = p.cdsBem->FindField(name))
            f->SetDisplayFormat(editing ? QString() : QStringLiteral("#,##0.00"));
}

void ControlEnabling::applyBranch(const EnableBranch &b, const qvl::TDataSet *ds, unsigned state)
{
    setButton("sbtIncluir", b.insert, state);
    setButton("sbtAlterar", b.alter, state);
    setButton("sbtExcluir", b.del, state);
    setButton("sbtPesquisar", b.search, state);
    setButton("sbtVerificar", b.refresh, state);
    setButton("sbtGravar", b.postCancel, state);
    setButton("sbtCancelar", b.postCancel, state);
    setButton("sbtFiltro", b.filtro, state);
    setButton("sbtCadAuto", b.cadAuto, state);
    setButton("sbtSuspAut", b.cadAuto, state);
    setButton("sbtCarregaEspecGrupo", b.carregaEspec, state);
    setButton("sbtCarregaCtblGrupo", b.carregaCtbl, state);
    setEmpresaChildren(!(state & nE));

    const bool photo = ds == p.details->cdsFotoBem;
    if (!photo) {
        setMenuFromButton("mnuCarregaEspecGrupo", "sbtCarregaEspecGrupo");
        setMenuFromButton("mnuCarregaCtblGrupo", "sbtCarregaCtblGrupo");
    }
    setMenuFromButton("mnuCadAuto", "sbtCadAuto");

    if (!b.ownPage) {
        applyAssetPages(ds);
        return;
    }
    applyDetailPages(b, state);
    const bool editing = state & nE;
    if (photo) {
        p.W("sbtAbrirFto")->setEnabled(editing);
        p.Get<qvl::TDBMemo>("dbeDsObsBem")->setReadOnly(!editing);
        p.W("dbnNavFoto")->setEnabled(!editing);
    } else if (ds == p.details->cdsImpostoBem) {
        p.W("sbtCarregaImposto")->setEnabled((state & (nB | nW)) == (nB | nW));
        const bool parcela = (state & (nB | nR)) == (nB | nR);
        p.Page("tshParcela")->setEnabled(parcela);
        p.Action("mnuParcela")->setEnabled(parcela);
        SetChildEnabledNovo(p.W("panNaviCiap"), state & nB);
        if (qvl::TField *f = ds->FindField(QStringLiteral("VRIMPOSTPAGOBEM")))
            f->SetDisplayFormat(editing ? QString() : QStringLiteral("#,##0.00"));
    } else if (ds == p.details->cdsParcela) {
        p.Page("tshImpostoBem")->setEnabled(state & nB);
    }
}

void ControlEnabling::applyAssetPages(const qvl::TDataSet *ds)
{
    const qvl::DataSetState st = ds->State();
    const bool hasRecords = ds->Active() && !ds->IsEmpty();
    for (const char *name : kPages) {
        bool on;
        const QString n = QString::fromLatin1(name);
        if (st == qvl::DataSetState::Inactive)
            on = n == QLatin1String("tshPadrao") || n == QLatin1String("tshObservacaoFoto");
        else if (isEditing(st))
            on = n == QLatin1String("tshFormulario") || n == QLatin1String("tshDadosComplementares");
        else
            on = n == QLatin1String("tshPadrao") || hasRecords;
        p.Page(name)->setEnabled(on);
    }
    if (st == qvl::DataSetState::Browse && !hasRecords) {
        p.Pages()->SetActivePage(p.Page("tshPadrao"));
        p.W("dbgPadrao")->setFocus();
    }
    OperationCount(true);
    setAmountFormats(isEditing(st));
}

void ControlEnabling::applyDetailPages(const EnableBranch &b, unsigned state)
{
    // The other pages are on while the detail list browses and off while a row is edited or
    // inserted. A list that is closed (its load failed) counts as browsing: the user must not
    // be locked on a page that shows nothing.
    const bool assetHasRecords = state & nA;
    for (const char *name : kPages) {
        const bool own = qstrcmp(name, b.ownPage) == 0;
        p.Page(name)->setEnabled(own ? assetHasRecords : !(state & nE));
    }
}

void ControlEnabling::OperationCount(bool withLocal)
{
    // Also without a current asset (closed or empty list): the count is then that of no
    // asset, so no earlier asset's operations linger in CONTADOR.
    p.cdsOperacaoBem->SetData(qvl::Consiste::CheckResultServ(
        p.netBem->call(QStringLiteral("GetOperacaoBem"), p.Company(), fieldText(p.cdsBem, "CDBEMATIVO")), true, 0));
    const bool free = ContadorText() == QLatin1String("0");
    for (const char *name : {"grbUsado", "panParamDepreciacao", "panEntrada"})
        SetChildEnabledNovo(p.W(name), free);
    if (withLocal)
        SetChildEnabledNovo(p.W("grbLocalFisica"), free);
    for (const char *name : {"dbeDsUnidade", "dbeQtAtuBem", "dbeNmGrupoBem", "dbeNmTipoDeprec", "dbeNmRegimeBem",
                             "dbeIncentivo", "dbeCoefic", "dbeDeprecia", "dbeTxAno", "dbeTxAnoFisc"})
        p.W(name)->setEnabled(false);
}

void ControlEnabling::HabilitaBotao()
{
    // 1. a written-off asset is read-only on every page
    const bool active = !IsWrittenOff(*p.cdsBem);
    for (const char *name : {"panFormulario", "Panel1", "panFofoBem", "panCiap", "panEspec", "panCtblBemAtivo",
                             "panRateio", "panSuspensao"})
        p.W(name)->setEnabled(active);

    // 2. the navigation bar's code, dash and name sit side by side in its layout.

    // 3. the principal asset's name
    p.Get<qvl::TCustomEdit>("dbeNmBemPrin")->clear();
    p.Get<qvl::TCustomEdit>("dbeCdBemPrin")->setText(fieldText(p.cdsBem, "CDBEMPRINCIPAL"));
    if (VdBemPrin)
        VdBemPrin();

    // 4. the branch of the data set in dtsPadrao
    qvl::TDataSet *ds = p.dtsPadrao->DataSet();
    if (const EnableBranch *b = BranchFor(ds))
        applyBranch(*b, ds, stateOf(ds));

    // 5. menu items follow their pages and buttons
    SyncPageMenuItems();
    p.form->SyncMenuItems();

    // 6. the Depreciação page only shows
    if (p.InView("tshDadosDepreciacao")) {
        SetChildEnabledNovo(p.W("grbSafraProd"), fieldText(p.cdsBem, "IDDEPRECIAGRBEM") == QLatin1String("S"));
        SetChildEnabledNovo(p.W("grbSafraProdFisc"), fieldText(p.cdsBem, "IDDEPRECIAFISC") == QLatin1String("S"));
        for (const char *name : {"sbtIncluir", "sbtAlterar", "sbtExcluir"})
            p.W(name)->setEnabled(false);
    }
    // 7.
    if (!p.InView("tshEspecBemAtivo"))
        p.W("sbtCarregaEspecGrupo")->setEnabled(false);
    // 8.
    setMenuFromButton("mnuCadAuto", "sbtCadAuto");
    setMenuFromButton("mnuFiltrar", "sbtFiltro");
    // 9. operations recorded lock the acquisition and parameters
    const bool free = ContadorText() == QLatin1String("0");
    for (const char *name : {"grbEntrBem", "grbParamCont", "grbParamFisc"})
        SetChildEnabledNovo(p.W(name), free);
    SetChildEnabledNovo(p.W("Panel2"), Contador() == 0);
    // 10. editing is done on the Formulário page
    if (p.InView("tshDadosDepreciacao") && isEditing(p.dtsBem->State()))
        p.Pages()->SetActivePage(p.Page("tshFormulario"));
    // Menu items changed above; their check marks follow as the menu's change signal would.
    UpdateMenuChecks();
}

void ControlEnabling::SyncPageMenuItems()
{
    for (const PageItem &item : kPageItems)
        p.Action(item.menu)->setEnabled(p.Page(item.page)->isEnabled());
}

void ControlEnabling::UpdateMenuChecks()
{
    for (const PageItem &item : kPageItems)
        p.Action(item.menu)->setChecked(p.InView(item.page));
    p.Action("mnuImpostoBem")->setChecked(p.CiapInView("tshImpostoBem"));
    p.Action("mnuParcela")->setChecked(p.CiapInView("tshParcela"));
}

void ControlEnabling::campos()
{
    const qvl::TMessages &msg = *p.msg;
    auto *deprecia = p.Get<qvl::TCustomEdit>("dbeDeprecia");
    ConvertDepreciaText(*deprecia, msg);
    auto side = [&](qvl::TCustomEdit *flagEdit, const char *months, std::initializer_list<const char *> values) {
        const bool yes = ShowsYes(flagEdit->text(), msg);
        p.W(months)->setEnabled(false);
        for (const char *name : values)
            p.W(name)->setEnabled(yes);
    };
    auto *depreciaFisc = p.Get<qvl::TCustomEdit>("dbeDepreciaFisc");
    side(deprecia, "dbeQtMesDepbem", {"dbeVrAquiBem", "dbdDtIniDeprBem", "dbeVrIniDep", "dbeVrJaDep"});
    side(depreciaFisc, "dbeQtMesDepreGrBemFisc",
         {"dbeVrAquiBemFisc", "dbeDTiniDepFisc", "dbeVrIniDepFisc", "dbeVrJaDepFisc"});

    const QString sim = msg.Msg(QStringLiteral("SIM"));
    const QString cont = deprecia->text() == sim ? QStringLiteral("clInfoBk") : QStringLiteral("clBtnFace");
    const QString fisc = depreciaFisc->text() == sim ? QStringLiteral("clInfoBk") : QStringLiteral("clBtnFace");
    p.Get<qvl::TCustomEdit>("dbdDtIniDeprBem")->setColor(cont);
    p.Get<qvl::TCustomEdit>("dbeDTiniDepFisc")->setColor(fisc);
    for (const char *name : {"dbeVrIniDepFisc", "dbeVrJaDepFisc", "dbeVrAquiBemFisc"})
        p.Get<qvl::TCustomEdit>(name)->setColor(fisc);
    for (const char *name : {"dbeVrAquiBem", "dbeVrIniDep", "dbeVrJaDep"})
        p.Get<qvl::TCustomEdit>(name)->setColor(cont);
}

void ControlEnabling::dtsPadraoStateChange()
{
    HabilitaBotao();
    qvl::TDataSet *ds = p.dtsPadrao->DataSet();
    if (ds && ds == p.details->cdsRateio) {
        if (qvl::TField *f = ds->FindField(QStringLiteral("VRRATEBEM")))
            f->SetDisplayFormat(isEditing(ds->State()) ? QString() : QStringLiteral("#,##0.00%"));
    }
    if (ds && ds == p.details->cdsImpostoBem && isEditing(ds->State())) {
        auto *combo = p.Get<qvl::TDBComboBox>("dbcIdIdenfiBem");
        if (combo->currentText().isEmpty()) {
            p.cdsGRBEMPIS->SetData(qvl::Consiste::CheckResultServ(
                p.netBem->call(QStringLiteral("GetGrbPis"), p.Company(), fieldText(p.cdsBem, "CDGRUPOBEM")), true, 0));
            const QString code = fieldText(p.cdsGRBEMPIS, "IDIDENTIFBEM").trimmed();
            static const QStringList known{"01", "02", "03", "04", "05", "06", "99"};
            if (known.contains(code))
                combo->SelectCode(code);
        }
    }
}

} // namespace qpx
