#include "batch/TfrmFiltroCadastroBem.h"
#include "asset/TfrmManutBem.h"
#include "qvl/core/Abort.h"
#include "qvl/core/Showavi.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/data/Format.h"
#include "qvl/db/ADOIBQuery.h"
#include "qvl/net/NetConnection.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Messages.h"
#include "qvl/services/Pesquisa.h"
#include "qvl/ui/TBtnPesquisa.h"
#include "qvl/ui/TCheckBox.h"
#include "qvl/ui/TDateEditPlus.h"
#include "qvl/ui/TGroupBox.h"
#include "qvl/ui/TMaskEdit.h"
#include "qvl/ui/TRadioButton.h"
#include "shared/ModuleVariables.h"
#include <QFile>

using qvl::FieldType;
using qvl::Consiste::CheckResultServ;
using qvl::Consiste::EmptyString;
using qvl::Consiste::MensErro;
using qvl::Consiste::PictPess;

namespace {

// Stands in the same variables as the picked lists, so a variable holds either this or the user's
// selection.
const QString kTodos = QStringLiteral("T");

// An empty label or a width of 0 leaves the field's default in place. The field is returned so
// that a handler can be attached in the same statement, as the supplier's registration does.
qvl::TField *declare(qvl::TDataSet *ds, const QString &name, int size, const QString &label = {}, int width = 0,
                     bool visible = true)
{
    qvl::TField *f = ds->AddField(name, FieldType::String, size);
    if (!label.isEmpty())
        f->SetDisplayLabel(label);
    if (width > 0)
        f->SetDisplayWidth(width);
    f->SetVisible(visible);
    return f;
}

// The pick lists' mark column: the dialog reads it, the user never sees it.
void declareMark(qvl::TDataSet *ds)
{
    declare(ds, QStringLiteral("IDMARCADO"), 1, {}, 0, false);
}

// Short-date text of a date edit; an empty edit gives an empty text.
QString shortDate(const qvl::TDateEditPlus *edit)
{
    const QDate d = edit->GetDate();
    return d.isNull() ? QString() : d.toString(QStringLiteral("dd/MM/yyyy"));
}

// "T" when both or neither box is ticked, else the code of the ticked one.
QString eitherOrAll(bool first, bool second, const QString &firstOnly, const QString &secondOnly)
{
    if (first == second)
        return kTodos;
    return first ? firstOnly : secondOnly;
}

} // namespace

TfrmFiltroCadastroBem::TfrmFiltroCadastroBem(QWidget *parent) : qvl::TfrmFiltroPadrao(parent)
{
    setObjectName(QStringLiteral("frmFiltroCadastroBem"));
    setWindowTitle(QStringLiteral("Filtro de Cadastro de Bem"));
    SetCodTela(QStringLiteral("QPX00201"));

    auto *content = new QWidget(this);
    Ui::TfrmFiltroCadastroBem::setupUi(content);
    SetContent(content);
    // Loaded before any event can run, as every caption and refusal on this screen is looked up in
    // it by key.
    msgPadrao->LoadFromResource(QStringLiteral(":/qpx00201/TfrmFiltroCadastroBem.msg"));

    // The fields come first because connectEvents hands dtsPesqFornec to the supplier button.
    declareFields();
    connectEvents();
}

TfrmFiltroCadastroBem::~TfrmFiltroCadastroBem()
{
    if (frmFiltroCadastroBem == this)
        frmFiltroCadastroBem = nullptr;
}

void TfrmFiltroCadastroBem::declareFields()
{
    auto query = [this](const char *name, const QString &sqlFile) {
        auto *q =
            qvl::TADOIBQuery::FromCatalog(this, QString::fromLatin1(name),
                                          QStringLiteral("qpx00201/") + QString::fromLatin1(name), // run by the server
                                          QStringLiteral(":/qpx00201/sql/") + sqlFile);
        // Each query gets the mark column here, so the calls below declare only their own fields.
        // The client data sets shown as pick lists have to add it themselves.
        declareMark(q);
        return q;
    };
    qryBem = query("qryBem", QStringLiteral("qryBem.sql"));
    declare(qryBem, QStringLiteral("CDPATRIBEMATIVO"), 20, QStringLiteral("Código do Patrimônio"));
    declare(qryBem, QStringLiteral("NMBEMATIVO"), 250, QStringLiteral("Nome"), 40);
    // Hidden from the user but needed: btpBemClick collects this code, not the patrimony code
    // shown in the list.
    declare(qryBem, QStringLiteral("CDBEMATIVO"), 10, {}, 0, false);

    qryGrupoBem = query("qryGrupoBem", QStringLiteral("qryGrupoBem.sql"));
    declare(qryGrupoBem, QStringLiteral("CDGRUPOBEM"), 6, QStringLiteral("Código"));
    declare(qryGrupoBem, QStringLiteral("NMGRUPOBEM"), 50, QStringLiteral("Nome"), 40);

    qryFilial = query("qryFilial", QStringLiteral("qryFilial.sql"));
    declare(qryFilial, QStringLiteral("CDFILIAL"), 4, QStringLiteral("Código"));
    declare(qryFilial, QStringLiteral("NMFILIAL"), 30, QStringLiteral("Nome"), 40);

    auto dataSet = [this](const char *name) {
        auto *cds = new qvl::TClientDataSet(this);
        cds->setObjectName(QString::fromLatin1(name));
        return cds;
    };
    cdsCentCusto = dataSet("cdsCentCusto");
    declareMark(cdsCentCusto);
    declare(cdsCentCusto, QStringLiteral("CDCENTCUST"), 4, QStringLiteral("Código"), 4);
    declare(cdsCentCusto, QStringLiteral("NMCENTCUST"), 40, QStringLiteral("Nome"), 40);

    // A client data set in spite of its prefix: btpPesqNFClick fills it with the server's answer,
    // and it has no query text of its own.
    qryPesqNF = dataSet("qryPesqNF");
    declareMark(qryPesqNF);
    declare(qryPesqNF, QStringLiteral("NRLANCTONF"), 10, QStringLiteral("Nr.Lançamento"), 10);
    declare(qryPesqNF, QStringLiteral("NRNOTAFISC"), 20, QStringLiteral("Nota Fiscal"), 20);
    declare(qryPesqNF, QStringLiteral("VRNOTAFISC"), 20, QStringLiteral("Valor"), 20);
    declare(qryPesqNF, QStringLiteral("DTEMISSAO"), 15, QStringLiteral("Emissão"), 15);
    declare(qryPesqNF, QStringLiteral("CDFILIRECE"), 8, QStringLiteral("Filial"), 8);
    declare(qryPesqNF, QStringLiteral("DTENTRSAID"), 8, {}, 8, false);

    cdsPesqFornec = dataSet("cdsPesqFornec");
    // Not shown, but it must be in the data set, because the display handler of the registration
    // reads it to choose the mask.
    declare(cdsPesqFornec, QStringLiteral("IDTPIJURFORN"), 1, {}, 0, false);
    // The handler changes only what the list displays. The stored value stays unmasked, and
    // btpPesqFornecAfterPesq reads that one.
    declare(cdsPesqFornec, QStringLiteral("NRINSJURFORN"), 25, QStringLiteral("Inscrição"), 25)->OnGetText =
        [this](qvl::TField &f, QString &text, bool display) { cdsPesqFornecNRINSJURFORNGetText(f, text, display); };
    declare(cdsPesqFornec, QStringLiteral("NMRAZSOCFORN"), 50, QStringLiteral("Razão Social"), 50);
    declare(cdsPesqFornec, QStringLiteral("CDFORNECED"), 21, {}, 0, false);
    declare(cdsPesqFornec, QStringLiteral("NMFANTFORN"), 50, QStringLiteral("Nome Fantasia"), 50);
    dtsPesqFornec = new qvl::TDataSource(this);
    dtsPesqFornec->setObjectName(QStringLiteral("dtsPesqFornec"));
    dtsPesqFornec->SetDataSet(cdsPesqFornec);

    // Holds the supplier found by vd_fornec. btpPesqNFClick reads the supplier code from it
    // afterwards, so its content must outlast the check.
    cdsVdFornec = dataSet("cdsVdFornec");
    declare(cdsVdFornec, QStringLiteral("IDTPIJURFORN"), 1);
    declare(cdsVdFornec, QStringLiteral("NRINSJURFORN"), 20);
    declare(cdsVdFornec, QStringLiteral("NMRAZSOCFORN"), 40);
    declare(cdsVdFornec, QStringLiteral("CDFORNECED"), 21);
    declare(cdsVdFornec, QStringLiteral("NMFANTFORN"), 40);
}

// Ties the two radios of each group to their pick button and to the shared variable they control.
// FormActivate pairs this list by position with its own array, so a group added or moved here must
// be added or moved there too.
QList<TfrmFiltroCadastroBem::ListGroup> TfrmFiltroCadastroBem::listGroups() const
{
    return {{rbtBemTodos, rbtBemLista, btpBem, &stCdBemA},
            {rbtGrupoBtodos, rbtGrupoBLista, btpGrupo, &stGrupoBem},
            {rbtFilialTodos, rbtFilialLista, btpFilial, &stCdFilial},
            {rbtCentCustoTodos, rbtCentCusto, btpCentCusto, &stCentCusto},
            {rbtNfTodos, rbtNFLista, btpPesqNF, &stNotaFiscal}};
}

void TfrmFiltroCadastroBem::connectEvents()
{
    // A radio acts when it becomes selected, by a click or by the restoring at opening;
    // clicking the one already selected keeps the list picked so far.
    for (const ListGroup &g : listGroups()) {
        // The group is captured by value, as the list being walked is temporary. A switch changes
        // both radios of a group, and the isChecked test lets only the newly selected one act.
        g.todos->OnChange = [this, g] {
            if (g.todos->isChecked())
                todosClick(g);
        };
        g.lista->OnChange = [this, g] {
            if (g.lista->isChecked())
                listaClick(g);
        };
    }
    btpBem->OnClick = [this] { btpBemClick(); };
    btpGrupo->OnClick = [this] { btpGrupoClick(); };
    btpFilial->OnClick = [this] { btpFilialClick(); };
    btpCentCusto->OnClick = [this] { btpCentCustoClick(); };
    btpPesqNF->OnClick = [this] { btpPesqNFClick(); };

    btpPesqFornec->setDataSource(dtsPesqFornec);
    btpPesqFornec->SetAssociate(medCdFornec);
    // The list is fetched just before the dialog opens, and the chosen supplier is copied to the
    // edits after it closes.
    btpPesqFornec->OnBeforePesq = [this] { btpPesqFornecBeforePesq(); };
    btpPesqFornec->OnAfterPesq = [this] { btpPesqFornecAfterPesq(); };
    medCdFornec->OnChange = [this] { medCdFornecChange(); };
    medCdFornec->OnExit = [this] { vd_fornec(); };
    // An invalid date is reported on leaving the edit. How the two dates relate is checked only on
    // confirming, in Vd_data, because the user may still be about to fill in the other one.
    dteIni->OnExit = [this] { dteIni->CheckValidDate(); };
    dteFin->OnExit = [this] { dteFin->CheckValidDate(); };
}

void TfrmFiltroCadastroBem::todosClick(const ListGroup &g)
{
    g.button->setEnabled(false);
    *g.value = kTodos;
}

void TfrmFiltroCadastroBem::listaClick(const ListGroup &g)
{
    // The variable starts empty, and that is how refuseEmptyLists notices a group set to its list
    // without anything picked.
    g.value->clear();
    g.button->setEnabled(true);
}

void TfrmFiltroCadastroBem::selectTodos(const ListGroup &g, bool todos)
{
    // Only a change of selection runs the radio's action (see connectEvents).
    (todos ? g.todos : g.lista)->setChecked(true);
}

// --- Opening -------------------------------------------------------------------------------

void TfrmFiltroCadastroBem::FormCreate()
{
    boTeste = true;
    // Starts from a blank filter and then sets only what differs. Fields not named below, such as
    // DtFin and Situacao, keep the value TFiltro gives them.
    Filtro = TFiltro();
    Filtro.NotaFiscal = Filtro.CdBemA = Filtro.GrupoBem = Filtro.CentCusto = Filtro.CdFilial = Filtro.DtIni =
        Filtro.Fornecedor = kTodos;
    // With Ativo ticked and Baixado not, a first Confirmar works out the situation code "0".
    Filtro.BemTodos = Filtro.GrupoTodos = Filtro.FilialTodos = Filtro.CentCustoTodos = Filtro.Ativo = Filtro.NfTodos =
        true;
    Filtro.Baixado = false;
    dteIni->SetDate(QDate());
    dteFin->SetDate(QDate());
}

void TfrmFiltroCadastroBem::FormActivate()
{
    // Takes over what FormCreate or the last confirmation left in Filtro.
    stNotaFiscal = Filtro.NotaFiscal;
    stCdBemA = Filtro.CdBemA;
    stGrupoBem = Filtro.GrupoBem;
    stCentCusto = Filtro.CentCusto;
    stCdFilial = Filtro.CdFilial;
    stDtIni = Filtro.DtIni;
    stDtFin = Filtro.DtFin;
    stDataT = Filtro.DataT;
    stSituacao = Filtro.Situacao;
    stFornecedor = Filtro.Fornecedor;

    const QList<ListGroup> groups = listGroups();
    // Same order as listGroups: asset, group, branch, cost centre, invoice. The loop below matches
    // the two by index.
    const bool todos[] = {Filtro.BemTodos, Filtro.GrupoTodos, Filtro.FilialTodos, Filtro.CentCustoTodos,
                          Filtro.NfTodos};
    for (int i = 0; i < groups.size(); ++i)
        selectTodos(groups[i], todos[i]);

    chkAtivo->setChecked(Filtro.Ativo);
    chkBaixado->setChecked(Filtro.Baixado);
    // A general mask to begin with; it also replaces one left by an earlier supplier. vd_fornec
    // sets the mask that fits the supplier it finds.
    medCdFornec->setEditMask(PictPess(QStringLiteral("I")));
}

// --- Pick lists ----------------------------------------------------------------------------

QString TfrmFiltroCadastroBem::pickTitle(const QString &captionKey, const QString &emptyKey) const
{
    // The part before the bar is the caption of the dialog, the part after it the message for an
    // empty list.
    return msgPadrao->Msg(captionKey) + QLatin1Char('|') + msgPadrao->Msg(emptyKey);
}

// list refers to the caller's shared variable, not to a copy, so the dialog works directly on the
// selection that Confirmar will use.
void TfrmFiltroCadastroBem::pickFromQuery(qvl::TADOIBQuery *query, bool withCompany, const QString &keyField,
                                          const QString &captionKey, const QString &emptyKey, QString &list)
{
    {
        qvl::BusyGuard busy(this, qvl::saCursor);
        query->Close();
        // Only queries with a P_CDEMPRESA parameter may ask for this. It calls empresa(), which
        // refuses when the asset screen is not open.
        if (withCompany)
            query->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(empresa());
        query->Open();
    }
    // Outside the block above, so that the busy cursor is gone while the user marks rows.
    qvl::Pesquisa::PesquisaLista(query, keyField, pickTitle(captionKey, emptyKey), false, list);
}

void TfrmFiltroCadastroBem::btpBemClick()
{
    pickFromQuery(qryBem, true, QStringLiteral("CDBEMATIVO"), QStringLiteral("BEM"), QStringLiteral("BEM_N_CAD"),
                  stCdBemA);
}

void TfrmFiltroCadastroBem::btpGrupoClick()
{
    pickFromQuery(qryGrupoBem, true, QStringLiteral("CDGRUPOBEM"), QStringLiteral("Grupo"),
                  QStringLiteral("GRUPO_N_CAD"), stGrupoBem);
}

void TfrmFiltroCadastroBem::btpFilialClick()
{
    // The branch query is run without a company, so this list can be opened without reading
    // anything from the asset screen.
    pickFromQuery(qryFilial, false, QStringLiteral("CDFILIAL"), QStringLiteral("FILIAL"),
                  QStringLiteral("FILIAL_N_CAD"), stCdFilial);
}

void TfrmFiltroCadastroBem::btpCentCustoClick()
{
    {
        qvl::BusyGuard busy(this, qvl::saCursor);
        // The cost centres are requested for the branches chosen so far: stCdFilial is "T" when
        // all branches are selected, otherwise the picked list.
        cdsCentCusto->SetData(
            CheckResultServ(netBem().call(qpx::wire::method::getCentCusto, qvl::rpc::Ref(stCdFilial)), true, 0));
    }
    qvl::Pesquisa::PesquisaLista(cdsCentCusto, QStringLiteral("CDCENTCUST"),
                                 pickTitle(QStringLiteral("CENTCUST"), QStringLiteral("CENTCUSTO_N_CAD")), false,
                                 stCentCusto);
}

void TfrmFiltroCadastroBem::btpPesqNFClick()
{
    // Invoices are listed for one supplier, so one must be entered. The test is needed here
    // because vd_fornec returns quietly on an empty edit, and the code read below could then
    // belong to a supplier checked earlier.
    if (EmptyString(medCdFornec->Text()))
        MensErro(msgPadrao->Msg(QStringLiteral("FOR_N_INF")), true);
    // The registration may have been typed after the last check (a pick button takes no
    // focus, so the edit's exit has not run): check it now, so the invoices listed are
    // those of the supplier the screen shows.
    vd_fornec();
    {
        qvl::BusyGuard busy(this, qvl::saCursor);
        // Read from the answer of the check just made, not from stFornecedor, which may hold "T".
        const QString fornecedor = cdsVdFornec->FieldByName(QStringLiteral("CDFORNECED"))->AsString();
        qryPesqNF->SetData(
            CheckResultServ(netBem().call(qpx::wire::method::pesqNFFilt, empresa(), fornecedor), true, 0));
    }
    qvl::Pesquisa::PesquisaLista(qryPesqNF, QStringLiteral("NRLANCTONF"),
                                 pickTitle(QStringLiteral("NF"), QStringLiteral("NF_N_CAD")), false, stNotaFiscal);
}

// --- Supplier ------------------------------------------------------------------------------

void TfrmFiltroCadastroBem::btpPesqFornecBeforePesq()
{
    qvl::BusyGuard busy(this, qvl::saCursor);
    cdsPesqFornec->SetData(CheckResultServ(netBem().call(qpx::wire::method::GetFornecedor), true, 0));
}

void TfrmFiltroCadastroBem::btpPesqFornecAfterPesq()
{
    // The registration goes in first: its change handler clears the name, so a name written before
    // it could be lost.
    medCdFornec->setText(cdsPesqFornec->FieldByName(QStringLiteral("NRINSJURFORN"))->AsString());
    medNmFornec->setText(cdsPesqFornec->FieldByName(QStringLiteral("NMRAZSOCFORN"))->AsString());
    stFornecedor = cdsPesqFornec->FieldByName(QStringLiteral("CDFORNECED"))->AsString();
}

void TfrmFiltroCadastroBem::medCdFornecChange()
{
    // Until the new registration is checked, the old name would describe the wrong supplier. Only
    // the name is cleared; stFornecedor is settled by vd_fornec or on confirming.
    medNmFornec->clear();
}

void TfrmFiltroCadastroBem::cdsPesqFornecNRINSJURFORNGetText(qvl::TField &field, QString &text, bool)
{
    // The raw value is the starting point, and it is also what the list shows when no mask
    // applies. An empty value returns early, so that no bare mask characters appear.
    text = field.AsString();
    if (text.isEmpty())
        return;
    // The mask is chosen for each row from that row's own IDTPIJURFORN, since one list can hold
    // different kinds of registration.
    const QString mask = PictPess(cdsPesqFornec->FieldByName(QStringLiteral("IDTPIJURFORN"))->AsString());
    if (!mask.isEmpty())
        text = qvl::formatMaskText(mask, text);
}

void TfrmFiltroCadastroBem::vd_fornec()
{
    // An empty edit is valid and means no restriction by supplier. sbtConfirmaClick turns it into
    // "T".
    if (EmptyString(medCdFornec->Text()))
        return;
    {
        qvl::BusyGuard busy(this, qvl::saCursor);
        cdsVdFornec->SetData(
            CheckResultServ(netBem().call(qpx::wire::method::GetVdFornecedor, medCdFornec->Text()), true, 0));
    }
    const QString fornecedor = cdsVdFornec->FieldByName(QStringLiteral("CDFORNECED"))->AsString();
    // The edit keeps the unknown registration and gets the focus, so the user can correct it.
    // stFornecedor is not touched in this case.
    if (fornecedor.isEmpty()) {
        medCdFornec->setFocus();
        MensErro(msgPadrao->Msg(QStringLiteral("for_n_cad")), true);
    }
    // The mask is set before the name because a new mask may alter the edit's text, and a change
    // of that text clears the name.
    medCdFornec->setEditMask(PictPess(cdsVdFornec->FieldByName(QStringLiteral("IDTPIJURFORN"))->AsString()));
    medNmFornec->setText(cdsVdFornec->FieldByName(QStringLiteral("NMRAZSOCFORN"))->AsString());
    // Assigned last, so the shared variable receives only a code that the server has confirmed.
    stFornecedor = fornecedor;
}

// --- Confirm -------------------------------------------------------------------------------

void TfrmFiltroCadastroBem::Vd_data()
{
    dteIni->CheckValidDate();
    dteFin->CheckValidDate();
    // The dates go together: both empty means no date restriction, and one without the other is
    // refused with the focus on the missing one.
    const bool semInicio = dteIni->IsEmpty(), semFim = dteFin->IsEmpty();
    if (semInicio && !semFim) {
        dteIni->setFocus();
        MensErro(msgPadrao->Msg(QStringLiteral("DATAINI_N_INF")), true);
    } else if (semFim && !semInicio) {
        dteFin->setFocus();
        MensErro(msgPadrao->Msg(QStringLiteral("DATAFIN_N_INF")), true);
    }
    // Equal dates pass and select a single day, so 10/03/2020 to 10/03/2020 is valid while
    // 11/03/2020 to 10/03/2020 is refused.
    if (!semInicio && !semFim && dteIni->GetDate() > dteFin->GetDate()) {
        dteFin->setFocus();
        MensErro(msgPadrao->Msg(QStringLiteral("DATA_MAIOR")), true);
    }
}

void TfrmFiltroCadastroBem::refuseEmptyLists()
{
    const struct {
        const QString &value;
        qvl::TRadioButton *lista;
        const char *key;
    } checks[] = {{stCdBemA, rbtBemLista, "BEM_N_INF"},
                  {stGrupoBem, rbtGrupoBLista, "GRUPOB_N_INF"},
                  {stCdFilial, rbtFilialLista, "FILIAL_N_INF"},
                  {stCentCusto, rbtCentCusto, "CENTCUSTO_N_INF"},
                  {stNotaFiscal, rbtNFLista, "NF_N_INF"}};
    for (const auto &c : checks) {
        if (!c.value.isEmpty())
            continue;
        c.lista->setFocus();
        MensErro(msgPadrao->Msg(QString::fromLatin1(c.key)), true);
    }
}

void TfrmFiltroCadastroBem::rememberFilter()
{
    Filtro.NotaFiscal = stNotaFiscal;
    Filtro.CdBemA = stCdBemA;
    Filtro.GrupoBem = stGrupoBem;
    Filtro.CentCusto = stCentCusto;
    Filtro.CdFilial = stCdFilial;
    Filtro.DtIni = stDtIni;
    Filtro.DtFin = stDtFin;
    Filtro.DataT = stDataT;
    Filtro.Situacao = stSituacao;
    Filtro.Fornecedor = stFornecedor;
    // The radio states are kept beside the texts so that FormActivate can select the right side of
    // each group without interpreting the text.
    Filtro.BemTodos = rbtBemTodos->isChecked();
    Filtro.GrupoTodos = rbtGrupoBtodos->isChecked();
    Filtro.FilialTodos = rbtFilialTodos->isChecked();
    Filtro.CentCustoTodos = rbtCentCustoTodos->isChecked();
    Filtro.NfTodos = rbtNfTodos->isChecked();
    Filtro.Ativo = chkAtivo->isChecked();
    Filtro.Baixado = chkBaixado->isChecked();
}

void TfrmFiltroCadastroBem::sbtConfirmaClick()
{
    // Checked again because the registration may have changed since the edit was last left. It
    // comes first so that stFornecedor is current for the steps below.
    vd_fornec();
    boTeste = false;
    Vd_data();
    // Only "available" unticked with "leased" ticked gives "S", the reverse gives "N", and both or
    // neither gives "T".
    stStatusLocal = eitherOrAll(chkAtivoLocado->isChecked(), chkAtivoDisponivel->isChecked(), QStringLiteral("S"),
                                QStringLiteral("N"));
    // vd_fornec leaves stFornecedor alone for an empty edit, so a supplier chosen earlier has to
    // be replaced with "T" here.
    const bool semFornecedor = EmptyString(medCdFornec->Text());
    if (semFornecedor)
        stFornecedor = kTodos;
    // Testing the first date is enough, as Vd_data has just made sure that both are filled or both
    // are empty. With dates given the flag is empty, not "T".
    stDataT = dteIni->IsEmpty() ? kTodos : QString();
    // Active alone gives "0", written off alone gives "1", and both or neither gives "T".
    stSituacao = eitherOrAll(chkAtivo->isChecked(), chkBaixado->isChecked(), QStringLiteral("0"), QStringLiteral("1"));
    // Replaces the "T" that FormCreate puts into the start date. Without dates both texts are
    // empty, and stDataT carries the "T".
    stDtIni = shortDate(dteIni);
    stDtFin = shortDate(dteFin);
    if (stFornecedor.isEmpty())
        stFornecedor = kTodos;
    // Must precede rememberFilter: a refusal ends the event here, and Filtro keeps the last filter
    // that passed.
    refuseEmptyLists();
    rememberFilter();
    // The arguments are a long row of strings, so two of them swapped would still compile; check
    // the order against Atualiza_Bem when changing it. With the asset screen closed, the filter is
    // still remembered and the screen still confirms.
    if (frmManutBem)
        frmManutBem->Atualiza_Bem(stCdBemA, stCdFilial, stGrupoBem, stCentCusto, stDtIni, stDtFin, stDataT, stSituacao,
                                  stFornecedor, stNotaFiscal, stStatusLocal, true);
    Confirma();
}

// --- Saved options -------------------------------------------------------------------------

namespace {
// The saved names, in the order they are written.
struct SavedOption {
    const char *name;
    QString *value;
};
// One table drives both saving and loading, so the two cannot drift apart. The names are the keys
// of the stored options, including the spelling "stdtFin"; renaming one would leave values saved
// under the old name unread.
const SavedOption kSavedOptions[] = {
    {"stCdBemA", &stCdBemA},     {"stCdFilial", &stCdFilial},   {"stNotaFiscal", &stNotaFiscal},
    {"stGrupoBem", &stGrupoBem}, {"stCentCusto", &stCentCusto}, {"stDtIni", &stDtIni},
    {"stdtFin", &stDtFin},       {"stDataT", &stDataT},         {"stFornecedor", &stFornecedor},
};
} // namespace

void TfrmFiltroCadastroBem::btfSaveOpcClick()
{
    // Emptied first so that nothing from an earlier save or load remains. The values must be in
    // Opcoes before the base handler takes over.
    Opcoes.Clear();
    for (const SavedOption &o : kSavedOptions)
        Opcoes.SetValues(QString::fromLatin1(o.name), *o.value);
    qvl::TfrmFiltroPadrao::btfSaveOpcClick();
}

void TfrmFiltroCadastroBem::btfLoadOpcClick()
{
    // The reverse of saving: the base handler has to fill Opcoes before the values can be copied
    // into the shared variables.
    qvl::TfrmFiltroPadrao::btfLoadOpcClick();
    for (const SavedOption &o : kSavedOptions)
        *o.value = Opcoes.Values(QString::fromLatin1(o.name));
}

// --- The asset screen ----------------------------------------------------------------------

QString TfrmFiltroCadastroBem::empresa() const
{
    // MensErro ends the event, so the pointer is used below only while the asset screen exists.
    if (!frmManutBem)
        MensErro(QStringLiteral("A tela de cadastro de bem não está aberta."), true);
    // Read from the asset screen at each call, so a change of company there applies to the next
    // list opened here.
    return frmManutBem->medEmpresa->Text();
}

qvl::TNetConnection &TfrmFiltroCadastroBem::netBem() const
{
    if (!frmManutBem)
        MensErro(QStringLiteral("A tela de cadastro de bem não está aberta."), true);
    // The connection belongs to the asset screen. Callers use the reference for one call and
    // should not keep it, as it is valid only while that screen exists.
    return *frmManutBem->netBem;
}
