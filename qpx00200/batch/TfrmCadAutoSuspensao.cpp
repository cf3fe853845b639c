/*
 * Registers a suspension period for many assets in one server call. The user narrows the batch by
 * group, branch and asset, each as all or as a marked list; the pick handlers keep the marks in
 * members, which listOrAll turns into parameters for later queries and for the confirm.
 * sbtConfirmaClick checks the choice, sends it, loads the answer into cdsBensLote, reports it and
 * refreshes the asset screen. Company and connection are borrowed from the asset screen, so
 * picking and confirming need it open.
 */
#include "batch/TfrmCadAutoSuspensao.h"
#include "ui_TfrmCadAutoSuspensao.h"

#include "batch/AssetScreenLink.h"
#include "batch/BatchOutcome.h"
#include "shared/ModuleVariables.h"

#include "qvl/core/Showavi.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/db/ADOIBQuery.h"
#include "qvl/net/NetConnection.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Messages.h"
#include "qvl/services/Pesquisa.h"
#include "qvl/ui/TBtnPesquisa.h"
#include "qvl/ui/TDBMemo.h"
#include "qvl/ui/TDateEditPlus.h"
#include "qvl/ui/TRadioButton.h"

using qvl::Consiste::CheckResultServ;
using qvl::Consiste::MensErro;

namespace {

const QString kTodos = QStringLiteral("T");

// Adds a string field to any data set. An empty label leaves the field's own caption in place, and
// a hidden field can still be read by code.
qvl::TField *declare(qvl::TDataSet *ds, const char *name, int size, const QString &label = {}, bool visible = true)
{
    qvl::TField *f = ds->AddField(QString::fromLatin1(name), qvl::FieldType::String, size);
    if (!label.isEmpty())
        f->SetDisplayLabel(label);
    f->SetVisible(visible);
    return f;
}

} // namespace

TfrmCadAutoSuspensao::TfrmCadAutoSuspensao(QWidget *parent)
    : qvl::TfrmRotiGeral(parent), ui(std::make_unique<Ui::TfrmCadAutoSuspensao>())
{
    setObjectName(QStringLiteral("frmCadAutoSuspensao"));
    setWindowTitle(QStringLiteral("Cadastramento Automático - Suspensão"));
    SetCodTela(QStringLiteral("QPX00203"));
    boStCriado = true;

    auto *content = new QWidget(this);
    ui->setupUi(content);
    SetContent(content);
    // This screen's keys first; the table also carries the PIS/COFINS screen's texts.
    msgPadrao->LoadFromResource(QStringLiteral(":/qpx00203/TfrmCadAutoSuspensao.msg"));
    msgPadrao->LoadFromResource(QStringLiteral(":/qpx00202/TfrmCadAutomatico.msg"));

    declareData();
    connectEvents();
    // The current month: a period that a first Confirmar accepts.
    const QDate today = QDate::currentDate();
    ui->depInicial->SetDate(QDate(today.year(), today.month(), 1));
    // The last day comes from the calendar, 29 in February 2024, so the end date lies after the
    // start as refuseIncompleteChoice demands.
    ui->depFinal->SetDate(QDate(today.year(), today.month(), today.daysInMonth()));
}

TfrmCadAutoSuspensao::~TfrmCadAutoSuspensao()
{
    if (frmCadAutoSuspensao == this)
        frmCadAutoSuspensao = nullptr;
}

void TfrmCadAutoSuspensao::declareData()
{
    // The name selects everything else: qryFilial runs as qpx00203/qryFilial and takes its text
    // from qryFilial.sql and, with withIb, from qryFilial_ib.sql too. Renaming a query therefore
    // means renaming its resources and its server entry.
    auto query = [this](const char *name, bool withIb) {
        auto *q = qvl::TADOIBQuery::FromCatalog(this, QString::fromLatin1(name),
                                                QStringLiteral("qpx00203/") + QLatin1String(name), // run by the server
                                                QStringLiteral(":/qpx00203/sql/%1.sql").arg(QLatin1String(name)));
        if (withIb)
            q->SQL_IB =
                qvl::TADOIBQuery::ResourceText(QStringLiteral(":/qpx00203/sql/%1_ib.sql").arg(QLatin1String(name)));
        return q;
    };
    qryPesqGrupoBem = query("qryPesqGrupoBem", false);
    declare(qryPesqGrupoBem, "CHAVE", 8, {}, false);
    declare(qryPesqGrupoBem, "CDGRUPOBEM", 6, QStringLiteral("Código"));
    declare(qryPesqGrupoBem, "NMGRUPOBEM", 50, QStringLiteral("Nome"));
    qryFilial = query("qryFilial", true);
    declare(qryFilial, "IDMARCADO", 1, {}, false);
    declare(qryFilial, "CDFILIAL", 4, QStringLiteral("Código"));
    declare(qryFilial, "NMFILIAL", 200, QStringLiteral("Nome"));
    // Both queries share one column layout. The loop goes over the addresses of the members
    // because it also assigns the new query to each.
    for (qvl::TADOIBQuery **q : {&qryBem, &qryBemListados}) {
        *q = query(q == &qryBem ? "qryBem" : "qryBemListados", true);
        declare(*q, "IDMARCADO", 1, {}, false);
        declare(*q, "CDPATRIBEMATIVO", 30, QStringLiteral("Código do Patrimônio"));
        declare(*q, "NMBEMATIVO", 40, QStringLiteral("Nome"));
        // Hidden from the user, who sees the patrimony code, yet this is the key column
        // btpBemClick gives to the pick list.
        declare(*q, "CDBEMATIVO", 10, {}, false);
    }

    cdsSuspensao = new qvl::TClientDataSet(this);
    cdsSuspensao->setObjectName(QStringLiteral("cdsSuspensao"));
    declare(cdsSuspensao, "CDEMPRESA", 2);
    declare(cdsSuspensao, "CDBEMATIVO", 10);
    cdsSuspensao->AddField(QStringLiteral("DTINISUSPATIVO"), qvl::FieldType::DateTime)
        ->SetDisplayLabel(QStringLiteral("Data Inicial"));
    cdsSuspensao->AddField(QStringLiteral("DTFINSUSPATIVO"), qvl::FieldType::DateTime)
        ->SetDisplayLabel(QStringLiteral("Data Final"));
    declare(cdsSuspensao, "DSMOTISUSPATIVO", 4000);

    cdsBensLote = new qvl::TClientDataSet(this);
    cdsBensLote->setObjectName(QStringLiteral("cdsBensLote"));
    // Must be done before an answer is loaded, since CountOutcome finds its fields by name.
    qpx::DeclareOutcomeFields(cdsBensLote);
}

void TfrmCadAutoSuspensao::connectEvents()
{
    const struct {
        qvl::TRadioButton *todos, *lista;
        qvl::TBtnPesquisa *button;
    } pairs[] = {{ui->rbtGrupoBtodos, ui->rbtGrupoBLista, ui->btpGrupo},
                 {ui->rbtTodosFil, ui->rbtListaFil, ui->BtnPesqFilial},
                 {ui->rbtBemTodos, ui->rbtBemLista, ui->btpBem}};
    for (const auto &pair : pairs) {
        // Either radio's click enables the pick button exactly when "Lista" is selected; the
        // lists themselves stay as they are.
        const auto p = pair;
        // The handler holds its own copy of the three pointers, because the pairs array is gone by
        // the time a radio button is clicked.
        auto follow = [p] { p.button->setEnabled(p.lista->isChecked()); };
        p.todos->OnClick = follow;
        p.lista->OnClick = follow;
    }
    ui->btpGrupo->OnClick = [this] { btpGrupoClick(); };
    ui->BtnPesqFilial->OnClick = [this] { BtnPesqFilialClick(); };
    ui->btpBem->OnClick = [this] { btpBemClick(); };
    // Checks the date as soon as the user leaves the edit; refuseIncompleteChoice repeats the
    // check at confirm.
    ui->depInicial->OnExit = [this] { ui->depInicial->CheckValidDate(); };
    ui->depFinal->OnExit = [this] { ui->depFinal->CheckValidDate(); };
}

// Gives "T" when all is selected, and also when "Lista" is selected with nothing marked. The
// branch pick needs this, since its first opening must offer every branch. Where it would silently
// widen the choice to everything, the callers refuse the empty list beforehand.
QString TfrmCadAutoSuspensao::listOrAll(const qvl::TRadioButton *todos, const QString &list) const
{
    return todos->isChecked() || list.isEmpty() ? kTodos : list;
}

// --- Picks ---------------------------------------------------------------------------------

void TfrmCadAutoSuspensao::btpGrupoClick()
{
    {
        // The inner block ends the busy state before the pick list opens and waits for the user.
        qvl::BusyGuard busy(this, qvl::saCursor);
        qryPesqGrupoBem->Close();
        // Read again at each pick, so a company changed on the asset screen takes effect. With
        // that screen closed the event aborts here, before the query is opened.
        qryPesqGrupoBem->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(qpx::AssetScreenCompany());
        qryPesqGrupoBem->Open();
    }
    // The list passed last is the one that listOrAll and refuseIncompleteChoice read later.
    qvl::Pesquisa::PesquisaLista(qryPesqGrupoBem, QStringLiteral("CDGRUPOBEM"),
                                 QStringLiteral("Grupo de Bem|") + msgPadrao->Msg(QStringLiteral("GRUPO_N_CAD")), false,
                                 stListaGrupo);
}

void TfrmCadAutoSuspensao::BtnPesqFilialClick()
{
    // The first pick offers every branch; a later one only the branches already marked.
    {
        qvl::BusyGuard busy(this, qvl::saCursor);
        qryFilial->Close();
        qryFilial->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(qpx::AssetScreenCompany());
        qryFilial->ParamByName(QStringLiteral("P_CDFILIAL")).SetAsString(listOrAll(ui->rbtTodosFil, stListaFil));
        qryFilial->Open();
    }
    qvl::Pesquisa::PesquisaLista(qryFilial, QStringLiteral("CDFILIAL"),
                                 msgPadrao->Msg(QStringLiteral("FIL")) + QLatin1Char('|') +
                                     msgPadrao->Msg(QStringLiteral("FIL_N_CAD")),
                                 false, stListaFil);
}

void TfrmCadAutoSuspensao::btpBemClick()
{
    // An empty group list would reach the query as "T" and offer the assets of every group, so it
    // is refused before the query runs. The branch list below is refused for the same reason.
    if (ui->rbtGrupoBLista->isChecked() && stListaGrupo.isEmpty()) {
        ui->rbtGrupoBLista->setFocus();
        MensErro(msgPadrao->Msg(QStringLiteral("GRUPO_BEM_INF")), true);
    }
    if (ui->rbtListaFil->isChecked() && stListaFil.isEmpty()) {
        ui->rbtListaFil->setFocus();
        MensErro(msgPadrao->Msg(QStringLiteral("FIL_INF")), true);
    }
    {
        qvl::BusyGuard busy(this, qvl::saCursor);
        qryBem->Close();
        qryBem->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(qpx::AssetScreenCompany());
        // Marks left from an earlier "Lista" do not count once all is selected again, because
        // listOrAll looks at the radio button first.
        qryBem->ParamByName(QStringLiteral("P_CDGRUPOS")).SetAsString(listOrAll(ui->rbtGrupoBtodos, stListaGrupo));
        qryBem->ParamByName(QStringLiteral("P_CDFILIAL")).SetAsString(listOrAll(ui->rbtTodosFil, stListaFil));
        qryBem->Open();
    }
    qvl::Pesquisa::PesquisaLista(qryBem, QStringLiteral("CDBEMATIVO"),
                                 msgPadrao->Msg(QStringLiteral("BEM")) + QLatin1Char('|') +
                                     msgPadrao->Msg(QStringLiteral("BEM_N_CAD")),
                                 false, stListaBem);
}

// --- Confirm -------------------------------------------------------------------------------

void TfrmCadAutoSuspensao::refuseIncompleteChoice()
{
    // The conditions are all evaluated here, before any message. The loop then reports the first
    // one that holds, in this order, and the abort in MensErro keeps the rest from showing.
    const struct {
        bool missing;
        QWidget *focus;
        const char *key;
    } checks[] = {
        {ui->rbtGrupoBLista->isChecked() && stListaGrupo.isEmpty(), ui->rbtGrupoBLista, "GRUPO_BEM_INF"},
        {ui->rbtListaFil->isChecked() && stListaFil.isEmpty(), ui->rbtListaFil, "FIL_INF"},
        {ui->rbtBemLista->isChecked() && stListaBem.isEmpty(), ui->rbtBemLista, "BEM_INF"},
        {ui->depInicial->IsEmpty(), ui->depInicial, "DATA_INI_INF"},
        {ui->depFinal->IsEmpty(), ui->depFinal, "DATA_FIN_INF"},
    };
    for (const auto &c : checks)
        if (c.missing) {
            // Focus moves first, because MensErro does not return.
            c.focus->setFocus();
            MensErro(msgPadrao->Msg(QString::fromLatin1(c.key)), true);
        }
    // Reached only when both dates are filled in, so these checks and the comparison below never
    // meet an empty edit.
    ui->depInicial->CheckValidDate();
    ui->depFinal->CheckValidDate();
    // Equal dates are refused too: from the 10th to the 10th fails, from the 10th to the 11th
    // passes.
    if (ui->depFinal->GetDate() <= ui->depInicial->GetDate()) {
        ui->depFinal->setFocus();
        MensErro(msgPadrao->Msg(QStringLiteral("DATA_FIN_MAIOR")), true);
    }
}

void TfrmCadAutoSuspensao::sbtConfirmaClick()
{
    // Every confirm starts from an empty set of new records.
    if (cdsSuspensao->Active())
        cdsSuspensao->EmptyDataSet();
    else
        cdsSuspensao->CreateDataSet();
    // Comes before the server call, so a refused choice registers nothing and leaves the previous
    // answer in cdsBensLote untouched.
    refuseIncompleteChoice();
    {
        // The block closes the progress panel before the report is shown.
        qvl::BusyGuard busy(this, qvl::saPanel);
        qvl::ShowAviStep(QStringLiteral("Registrando a suspensão dos bens selecionados..."));
        // The marked assets count only under "Lista"; otherwise "T" is sent, even if stListaBem
        // still holds earlier marks. Under "Lista" it cannot be empty here, as the check above has
        // stopped that case.
        const bool byList = ui->rbtBemLista->isChecked();
        cdsBensLote->SetData(CheckResultServ(
            qpx::AssetScreenConnection().callWaiting(
                qpx::wire::method::SetSuspensaoLote, qpx::AssetScreenCompany(),
                listOrAll(ui->rbtGrupoBtodos, stListaGrupo), listOrAll(ui->rbtTodosFil, stListaFil),
                byList ? stListaBem : kTodos, ui->depInicial->GetDate(), ui->depFinal->GetDate(), ui->Mmotivo->Text()),
            true, 0));
    }
    // A call that succeeds may still change nothing. With 0 changed and 4 kept, the report opens
    // with the text that no suspension was registered, followed by "0 bens alterados e 4 mantidos
    // sem alteração."
    const qpx::OutcomeCounts counts = qpx::CountOutcome(cdsBensLote);
    qpx::ReportOutcome(counts.changed > 0 ? msgPadrao->Msg(QStringLiteral("Susp_ok"))
                                          : QStringLiteral("Nenhuma suspensão foi registrada."),
                       cdsBensLote);
    // Runs whatever the counts were, and does nothing if the asset screen has been closed
    // meanwhile.
    qpx::RefreshAssetScreen();
    Confirma();
}

void TfrmCadAutoSuspensao::sbtCancelClick()
{
    // Set before the base handler, so anything that handler triggers already sees "N".
    StUpdt = QStringLiteral("N");
    qvl::TfrmRotiGeral::sbtCancelClick();
}

void TfrmCadAutoSuspensao::FormClose()
{
    // Every opening starts with nothing marked.
    stListaGrupo.clear();
    // Switching a radio button back to all does not empty its list, so the marks have to be
    // dropped here.
    stListaFil.clear();
    stListaBem.clear();
    // The comparison protects the pointer of a newer screen. The destructor repeats it for a
    // screen destroyed without being closed.
    if (frmCadAutoSuspensao == this)
        frmCadAutoSuspensao = nullptr;
}
