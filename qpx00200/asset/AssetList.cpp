#include "asset/AssetList.h"

#include "asset/ControlEnabling.h"
#include "asset/ScreenParts.h"
#include "details/DetailSets.h"
#include "module/Exports.h"
#include "validation/DepreciationDisplay.h"

#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/db/ADOIBQuery.h"
#include "qvl/net/NetConnection.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Messages.h"
#include "qvl/services/Quorvel.h"
#include "qvl/services/Showavi.h"
#include "qvl/ui/TCheckBox.h"
#include "qvl/ui/TCustomEdit.h"
#include "qvl/ui/TDBDateEditPlus.h"
#include "qvl/ui/TDBGrid.h"
#include "qvl/ui/TDateEditPlus.h"
#include "qvl/ui/TGauge.h"
#include "qvl/ui/TMaskEdit.h"
#include "qvl/ui/TPageControl.h"
#include "qvl/ui/TTabSheet.h"
#include "ui_ManutBemPages.h"

#include <cmath>

namespace qpx {
namespace {

QString text(const qvl::TDataSet *ds, const char *name)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return {};
    const qvl::TField *f = ds->FindField(QString::fromLatin1(name));
    return f ? f->AsString() : QString();
}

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
    return start.addDays(qint64(std::trunc(months / 12.0 * 365.0)));
}

double shownNumber(const qvl::TCustomEdit *edit)
{
    QString t = edit->text().trimmed();
    t.remove(QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t.toDouble();
}

QDate dateOf(const qvl::TDataSet *ds, const char *name)
{
    if (isEmptyField(ds, name))
        return {};
    return ds->FindField(QString::fromLatin1(name))->AsDateTime().date();
}

} // namespace

AssetFilter AssetFilter::Defaults()
{
    AssetFilter f;
    const QString all = QStringLiteral("T");
    f.stCdBemA = f.stCdFilial = f.stGrupoBem = f.stCentCusto = f.stDataT = f.stSituacao = f.stStatusLocal = all;
    return f;
}

QStringList AssetFilter::toList() const
{
    return {stCdBemA, stCdFilial, stGrupoBem, stCentCusto, stDtIni, stDtFin,
            stDataT, stSituacao, stFornecedor, stNotaFiscal, stStatusLocal};
}

AssetFilter AssetFilter::fromList(const QStringList &v)
{
    auto at = [&](int i) { return i < v.size() ? v.at(i) : QString(); };
    AssetFilter f;
    f.stCdBemA = at(0); f.stCdFilial = at(1); f.stGrupoBem = at(2); f.stCentCusto = at(3);
    f.stDtIni = at(4); f.stDtFin = at(5); f.stDataT = at(6); f.stSituacao = at(7);
    f.stFornecedor = at(8); f.stNotaFiscal = at(9); f.stStatusLocal = at(10);
    return f;
}

QString SqlPesqEmpresa()
{
    return QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA ORDER BY CDEMPRESA");
}

QString SqlVd_Empresa()
{
    return QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA WHERE CDEMPRESA = :P_CDEMPRESA");
}

AssetList::AssetList(ScreenParts &parts, ControlEnabling &enabling) : p(parts), e(enabling)
{
    auto makeQuery = [&](const char *name, const QString &sql) {
        auto *q = new qvl::TADOIBQuery(p.form);
        q->setObjectName(QString::fromLatin1(name));
        q->SQL = sql;
        q->AddField(QStringLiteral("CDEMPRESA"), qvl::FieldType::String, 2)->SetDisplayLabel(QStringLiteral("Código"));
        q->AddField(QStringLiteral("NMEMPRESA"), qvl::FieldType::String, 40)->SetDisplayLabel(QStringLiteral("Nome"));
        return q;
    };
    qryPesqEmpresa = makeQuery("qryPesqEmpresa", SqlPesqEmpresa());
    qryVd_Empresa = makeQuery("qryVd_Empresa", SqlVd_Empresa());
    dtsPesqEmpresa = new qvl::TDataSource(p.form);
    dtsPesqEmpresa->setObjectName(QStringLiteral("dtsPesqEmpresa"));
    dtsPesqEmpresa->SetDataSet(qryPesqEmpresa);
    m_filter = AssetFilter::Defaults();
}

AssetList::~AssetList() = default;

void AssetList::FormCreate()
{
    p.cdsBem->FieldByName(QStringLiteral("CDARVPROD"))->SetEditMask(qvl::Quorvel::DBPict(0));
    if (qvl::TField *f = p.details->cdsCtblBemAtivo->FindField(QStringLiteral("CDCONTCTBLBEM")))
        f->SetEditMask(qvl::Quorvel::DBPict(2));
    p.Pages()->SetActivePage(p.Page("tshPadrao"));
    p.Get<qvl::TPageControl>("pgcCiap")->SetActivePage(p.Page("tshImpostoBem"));
    m_filter = AssetFilter::Defaults();
}

void AssetList::FormActivate()
{
    sbtVerificarClick();
    StMudaObs = QStringLiteral("N");
    stMudaFoto = QStringLiteral("N");
}

void AssetList::attachPadrao(qvl::TDataSet *ds)
{
    if (p.dtsPadrao->DataSet() != ds)
        p.dtsPadrao->SetDataSet(ds);
}

void AssetList::Atualiza_Bem(const AssetFilter &filter, bool showGrid)
{
    m_filter = filter;
    qvl::BusyGuard busy(p.form, qvl::saPanel);
    const bool remember = p.cdsBem->Active() && !p.cdsBem->IsEmpty();
    const QString current = remember ? p.cdsBem->FieldByName(QStringLiteral("CDBEMATIVO"))->AsString() : QString();

    AssetFilter &f = m_filter;
    qvl::ShowAviStep(QStringLiteral("Consultando os bens no servidor"));
    const QVariant answer = p.netBem->call(
        QStringLiteral("GetBem"), p.Company(), qvl::rpc::Ref(f.stCdBemA), qvl::rpc::Ref(f.stCdFilial),
        qvl::rpc::Ref(f.stGrupoBem), qvl::rpc::Ref(f.stCentCusto), qvl::rpc::Ref(f.stDtIni),
        qvl::rpc::Ref(f.stDtFin), qvl::rpc::Ref(f.stDataT), qvl::rpc::Ref(f.stSituacao),
        qvl::rpc::Ref(f.stFornecedor), qvl::rpc::Ref(f.stNotaFiscal), qvl::rpc::Ref(f.stStatusLocal));
    qvl::ShowAviStep(QStringLiteral("Carregando a lista de bens"));
    p.cdsBem->SetData(qvl::Consiste::CheckResultServ(answer, true, 0));
    m_listCompany = p.Company();

    if (!current.isEmpty())
        p.cdsBem->Locate(QStringLiteral("CDBEMATIVO"), current, true);

    p.Get<qvl::TCustomEdit>("edtDtUltManut")->setText(text(p.cdsBem, "DTULTATU"));
    p.Get<qvl::TCustomEdit>("edtNmUltManut")->setText(text(p.cdsBem, "NMMANUTENCAO"));

    const QString pict = text(p.cdsBem, "CDPICTBEM");
    if (!pict.isEmpty())
        p.Get<qvl::TMaskEdit>("medCdClassificaBem")->setEditMask(pict + QStringLiteral(";0; "));
    const QString personType = text(p.cdsBem, "IDTPIJURFORN");
    if (!personType.isEmpty())
        p.cdsBem->FieldByName(QStringLiteral("NRINSJURFORN"))->SetEditMask(qvl::Consiste::PictPess(personType));

    if (showGrid)
        p.Pages()->SetActivePage(p.Page("tshPadrao"));
}

void AssetList::reloadDetailInView()
{
    DetailSets &d = *p.details;
    if (p.InView("tshEspecBemAtivo"))
        DetailSets::run(d.Atualiza_EspecBem);
    else if (p.InView("tshRateio"))
        DetailSets::run(d.getRateioBem);
    else if (p.InView("tshCtblBemAtivo"))
        DetailSets::run(d.Atualiza_CtblBem);
    else if (p.InView("tshCiap"))
        DetailSets::run(p.CiapInView("tshParcela") ? d.AtualizaParcela : d.AtualizaImposto);
    else if (p.InView("tshSuspensao"))
        DetailSets::run(d.getSuspensao);
}

void AssetList::sbtVerificarClick()
{
    qvl::TDataSet *ds = p.dtsPadrao->DataSet();
    if (!ds || ds->State() != qvl::DataSetState::Browse)
        return;
    if (ds == p.cdsBem)
        Atualiza_Bem(m_filter, false);
    reloadDetailInView();
    if (ds == p.details->cdsFotoBem) {
        DetailSets::run(p.details->CarregaFoto);
        Atualiza_Bem(m_filter, false);
    }
    e.HabilitaBotao();
}

void AssetList::showUsado()
{
    ShowUsado(text(p.cdsBem, "IDNOVOUSABEM"), *p.Get<qvl::TCheckBox>("bdeIdNovoUsaBem"),
              *p.Get<qvl::TCustomEdit>("dbeQtMesUsoBem"));
}

void AssetList::forecastOnScroll()
{
    const qvl::TMessages &msg = *p.msg;
    auto *prev = p.Get<qvl::TDateEditPlus>("depPrevUltDepre");
    if (!text(p.cdsBem, "IDDEPRECIAGRBEM").isEmpty()) {
        const QDate start = p.Get<qvl::TDBDateEditPlus>("dbdDtIniDeprBem")->GetDate();
        const bool yes = p.Get<qvl::TCustomEdit>("dbeDeprecia")->text() == msg.Msg(QStringLiteral("SIM"));
        prev->SetDate(start.isValid() && yes
                          ? addMonthsAsDays(start, shownNumber(p.Get<qvl::TCustomEdit>("dbeQtMesFaltaDBem")))
                          : QDate());
    }
    auto *prevFisc = p.Get<qvl::TDateEditPlus>("depPrevUltDepreFisc");
    if (!text(p.cdsBem, "IDDEPRECIAFISC").isEmpty()) {
        const QDate start = p.Get<qvl::TDBDateEditPlus>("dbeDTiniDepFisc")->GetDate();
        const bool yes = text(p.cdsBem, "IDDEPRECIAFISC") == QLatin1String("S");
        prevFisc->SetDate(start.isValid() && yes
                              ? addMonthsAsDays(start, shownNumber(p.Get<qvl::TCustomEdit>("dbeQtMesFaltaDBemFisc")))
                              : QDate());
    }
    TruncQtMes(*p.cdsBem, *p.Get<qvl::TGauge>("gauDeprecia"), *p.Get<qvl::TGauge>("gauTeste"));
}

void AssetList::forecastOnPageChange()
{
    const qvl::TMessages &msg = *p.msg;
    const QDate start = p.Get<qvl::TDBDateEditPlus>("dbdDtIniDeprBem")->GetDate();
    if (start.isValid() && !p.Get<qvl::TCustomEdit>("dbeQtMesDepbem")->text().trimmed().isEmpty())
        p.Get<qvl::TDateEditPlus>("depPrevUltDepre")
            ->SetDate(addMonthsAsDays(start, p.cdsBem->FieldByName(QStringLiteral("QTMESDEPBEM"))->AsFloat()));
    if (!text(p.cdsBem, "IDDEPRECIAGRBEM").isEmpty()) {
        const bool yes = p.Get<qvl::TCustomEdit>("dbeDeprecia")->text() == msg.Msg(QStringLiteral("SIM"));
        const QDate d = dateOf(p.cdsBem, "DTINIDEPRECBEM");
        p.Get<qvl::TDateEditPlus>("depDtIniDep")->SetDate(yes && d.isValid() ? d : QDate());
    }
    const QDate startFisc = p.Get<qvl::TDBDateEditPlus>("dbeDTiniDepFisc")->GetDate();
    if (startFisc.isValid() && !p.Get<qvl::TCustomEdit>("dbeQtMesDepreGrBemFisc")->text().trimmed().isEmpty())
        p.Get<qvl::TDateEditPlus>("depPrevUltDepreFisc")
            ->SetDate(addMonthsAsDays(startFisc, p.cdsBem->FieldByName(QStringLiteral("QTMESDEPBEMFISC"))->AsFloat()));
    if (!text(p.cdsBem, "IDDEPRECIAFISC").isEmpty()) {
        const bool yes = text(p.cdsBem, "IDDEPRECIAFISC") == QLatin1String("S");
        const QDate d = dateOf(p.cdsBem, "DTINIDEPRECFIS");
        p.Get<qvl::TDateEditPlus>("depDtIniDepFisc")->SetDate(yes && d.isValid() ? d : QDate());
    }
    TruncQtMes(*p.cdsBem, *p.Get<qvl::TGauge>("gauDeprecia"), *p.Get<qvl::TGauge>("gauTeste"));
}

void AssetList::cdsBemAfterScroll()
{
    DetailSets &d = *p.details;
    // 1.
    if (p.InView("tshSuspensao"))
        DetailSets::run(d.getSuspensao);
    if (p.InView("tshRateio"))
        DetailSets::run(d.getRateioBem);
    // 2.
    if (isEmptyField(p.cdsBem, "QTMESDEPBEMFISC"))
        p.Get<qvl::TCustomEdit>("dbeQtMesDepreGrBemFisc")->setText(QStringLiteral("0"));
    // 3.
    if (!p.InView("tshPadrao")) {
        if (p.InView("tshDadosDepreciacao") || p.InView("tshFormulario"))
            forecastOnScroll();
        DetailSets::run(d.CarregaFoto);
        if (p.InView("tshFormulario")) {
            e.OperationCount();
            showUsado();
        }
        if (p.InView("tshDadosComplementares"))
            SetChildEnabledNovo(p.W("grbLocalFisica"), e.ContadorText() == QLatin1String("0"));
        showUnboundDisplays();
        if (!p.InView("tshSuspensao"))   // the suspensions were reloaded above
            reloadDetailInView();
    }
    // 4.
    const struct { const char *field, *edit; } zeros[] = {
        {"QTMESJADEPBEMFI", "dbeQtMesJaDepBemFisc"}, {"QTMESFALTDBEMFIS", "dbeQtMesFaltaDBemFisc"},
        {"VRULTDEPBEMFIS", "dbeVrUltDepBemFisc"},    {"VRFALTDEPBEMFIS", "dbeVrFaltaDepBemFisc"},
        {"VRJADEPBEMFISC", "dbeVrJaDepBemFisc"}};
    for (const auto &z : zeros)
        if (isEmptyField(p.cdsBem, z.field))
            p.Get<qvl::TCustomEdit>(z.edit)->setText(QStringLiteral("0"));
    // 5.
    const QString colour = p.Get<qvl::TCustomEdit>("dbeDTiniDepFisc")->color();
    for (const char *name : {"dbeVrIniDepFisc", "dbeVrJaDepFisc", "dbeVrAquiBemFisc"})
        p.Get<qvl::TCustomEdit>(name)->setColor(colour);
    // 6.
    e.HabilitaBotao();
    e.campos();
}

void AssetList::showUnboundDisplays()
{
    Vd_VidaUt(text(p.cdsBem, "QTMESUSOBEM"), p.ui->edtAnoUsoBem, *p.msg);
    p.ui->medCdClassificaBem->setText(text(p.cdsBem, "CDARVCLASSIFBEM"));
    p.ui->edtDtUltManut->setText(text(p.cdsBem, "DTULTATU"));
    p.ui->edtNmUltManut->setText(text(p.cdsBem, "NMMANUTENCAO"));
}

void AssetList::pgcPadraoChange()
{
    DetailSets &d = *p.details;
    if (p.InView("tshRateio"))
        DetailSets::run(d.getRateioBem);
    if (p.InView("tshPadrao")) {
        attachPadrao(p.cdsBem);
    } else {
        // The asset may have changed while the grid was in view: what no field shows
        // follows the current asset on every page.
        showUnboundDisplays();
        if (p.InView("tshDadosDepreciacao") || p.InView("tshFormulario"))
            forecastOnPageChange();
        if (p.InView("tshFormulario")) {
            e.OperationCount();
            showUsado();
        }
        if (p.InView("tshSuspensao")) {
            attachPadrao(d.cdsSuspensao);
            DetailSets::run(d.getSuspensao);
        } else if (p.InView("tshRateio")) {
            attachPadrao(d.cdsRateio);
            DetailSets::run(d.getRateioBem);
        } else if (p.InView("tshEspecBemAtivo")) {
            attachPadrao(d.cdsEspecBemAtivo);
            DetailSets::run(d.Atualiza_EspecBem);
        } else if (p.InView("tshCtblBemAtivo")) {
            attachPadrao(d.cdsCtblBemAtivo);
            DetailSets::run(d.Atualiza_CtblBem);
        } else if (p.InView("tshCiap")) {
            pgcCiapChange();
        } else if (p.InView("tshObservacaoFoto")) {
            attachPadrao(d.cdsFotoBem);
            DetailSets::run(d.CarregaFoto);
        } else if (p.InView("tshDadosDepreciacao")) {
            Atualiza_Bem(m_filter, false);
        } else if (p.InView("tshFormulario") || p.InView("tshDadosComplementares")) {
            attachPadrao(p.cdsBem);
        }
        p.Action("mnuCarregaEspecGrupo")->setEnabled(p.W("sbtCarregaEspecGrupo")->isEnabled());
        p.Action("mnuCarregaCtblGrupo")->setEnabled(p.W("sbtCarregaCtblGrupo")->isEnabled());
    }
    const bool grid = p.InView("tshPadrao");
    p.W("sbtPesquisar")->setEnabled(grid);
    p.W("sbtFiltro")->setEnabled(grid);
    e.HabilitaBotao();
    e.UpdateMenuChecks();
}

void AssetList::pgcCiapChange()
{
    DetailSets &d = *p.details;
    if (p.CiapInView("tshParcela")) {
        attachPadrao(d.cdsParcela);
        DetailSets::run(d.AtualizaParcela);
    } else {
        attachPadrao(d.cdsImpostoBem);
        DetailSets::run(d.AtualizaImposto);
    }
    e.UpdateMenuChecks();
}

void AssetList::CheckRateio()
{
    if (p.InView("tshRateio"))
        DetailSets::run(p.details->VerificaTotalRateio);
}

void AssetList::pgcPadraoChanging(bool &allow)
{
    try {
        CheckRateio();
    } catch (...) {
        allow = false;
        throw;
    }
}

void AssetList::pgcPadraoEnter()
{
    if (boTeste)
        p.W("medEmpresa")->setFocus();
}

void AssetList::panEmpresaEnter()
{
    boTeste = true;
    p.Pages()->SetActivePage(p.Page("tshPadrao"));
    p.Get<qvl::TPageControl>("pgcCiap")->SetActivePage(p.Page("tshImpostoBem"));
    p.dtsPadrao->SetDataSet(nullptr);
    p.cdsBem->Close();
    p.details->cdsEspecBemAtivo->Close();
    p.details->cdsCtblBemAtivo->Close();
    for (const char *name : {"sbtCarregaEspecGrupo", "sbtCarregaCtblGrupo", "sbtIncluir", "sbtAlterar", "sbtExcluir",
                             "sbtPesquisar", "sbtVerificar", "sbtGravar", "sbtCancelar", "sbtFiltro", "sbtCadAuto",
                             "sbtSuspAut"})
        p.W(name)->setEnabled(false);
    for (const char *name : {"mnuCarregaEspecGrupo", "mnuCarregaCtblGrupo", "mnuCadAuto"})
        p.Action(name)->setEnabled(false);
    p.form->SyncMenuItems();
    for (int i = 0; i < p.Pages()->count(); ++i)
        p.Pages()->widget(i)->setEnabled(p.Pages()->widget(i) == p.Page("tshPadrao"));
    e.SyncPageMenuItems();
}

void AssetList::ValidaEmpresa()
{
    auto *med = p.Get<qvl::TCustomEdit>("medEmpresa");
    try {
        if (med->text().trimmed().isEmpty())
            qvl::Consiste::MensErro(p.msg->Msg(QStringLiteral("EMP_N_CAD")), true);
        med->setText(qvl::Consiste::Ajusta(med->text(), 2));
        qryVd_Empresa->Close();
        qryVd_Empresa->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(med->text());
        qryVd_Empresa->Open();
        if (qryVd_Empresa->IsEmpty())
            qvl::Consiste::MensErro(p.msg->Msg(QStringLiteral("EMP_INV")), true);
        p.Get<qvl::TCustomEdit>("edtNmEmpresa")->setText(text(qryVd_Empresa, "NMEMPRESA"));
    } catch (...) {
        med->setFocus();
        throw;
    }
}

void AssetList::panEmpresaExit()
{
    ValidaEmpresa();
    attachPadrao(p.cdsBem);
    criaFiltroCadastroBem();
}

void AssetList::medEmpresaChange()
{
    p.Get<qvl::TCustomEdit>("edtNmEmpresa")->clear();
    // Another company typed over a loaded list: the list goes at once, as on entering the
    // panel; leaving the panel then opens the filter.
    if (p.cdsBem->Active() && isAnotherCompanyOf(p.Company()))
        panEmpresaEnter();
}

bool AssetList::isAnotherCompanyOf(const QString &typed) const
{
    return qvl::Consiste::Ajusta(typed, 2) != m_listCompany;
}

void AssetList::btpEmpresaBeforePesq()
{
    qryPesqEmpresa->Close();
    qryPesqEmpresa->Open();
}

void AssetList::btpEmpresaAfterPesq()
{
    const QString chosen = text(qryPesqEmpresa, "CDEMPRESA");
    const bool leadToFilter = !p.cdsBem->Active() || isAnotherCompanyOf(chosen);
    p.Get<qvl::TCustomEdit>("medEmpresa")->setText(chosen);
    p.Get<qvl::TCustomEdit>("edtNmEmpresa")->setText(text(qryPesqEmpresa, "NMEMPRESA"));
    // The lookup button takes no focus, so the panel is neither entered nor left: a chosen
    // company goes the way of a typed one, the old list closed and the filter opened.
    if (leadToFilter) {
        panEmpresaEnter();
        panEmpresaExit();
    }
}

} // namespace qpx
