/*
 * Checks the codes typed on an asset's form against queries or server calls, and copies the rows
 * found into the asset's record. A table of field descriptions says how a code is bound, looked
 * up, copied, chosen from a list and reported when wrong, and the validator works from that table.
 * The Vd_ routines run one description each or carry out a check of their own, while the wiring
 * ties them to the edits and buttons. The last validated group and regime rows stay in their
 * queries, and later flag decisions read them. Some lookups depend on an earlier code, so branch
 * precedes cost centre and manufacturer precedes model.
 */
#include "validation/AssetLookups.h"
#include "ui_ManutBemPages.h"
#include "validation/AssetLookupsFields.h"

#include "shared/ScreenParts.h"

#include "qvl/core/Quorvel.h"
#include "qvl/core/Showavi.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/db/ADOIBQuery.h"
#include "qvl/net/NetConnection.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Messages.h"
#include "qvl/ui/TBtnPesquisa.h"
#include "qvl/ui/TCheckBox.h"
#include "qvl/ui/TDBDateEditPlus.h"
#include "qvl/ui/TDBEdit.h"
#include "qvl/ui/TEdit.h"
#include "qvl/ui/TMaskEdit.h"
#include "qvl/ui/TTabSheet.h"

namespace qpx {

using lookup::bind;
using lookup::bindCompany;
using lookup::sameText;
using qvl::TADOIBQuery;
using qvl::TDataSet;

AssetLookups::AssetLookups(ScreenParts &parts) : p(parts), v(parts), f(std::make_unique<Fields>())
{
    // The data sets must exist before the fields are described: the sector and responsible
    // descriptions copy the pointers cdsPesqSetor and cdsPesqResponsavel into pickList, and would
    // otherwise keep whatever those pointers held earlier.
    defineDataSets();
    defineFields();
    // The group's and the regime's rows are read after their check (GroupFlag, RegimeFlag).
    v.SetCodedFields({&f->fornecedor, &f->unidade, &f->grupo, &f->tipo, &f->regime, &f->filial, &f->centro, &f->setor,
                      &f->responsavel, &f->classificacao, &f->conservacao, &f->fabricante, &f->modelo},
                     {&f->grupo, &f->regime});
}

// The unique_ptr deletes Fields here, so the full definition from AssetLookupsFields.h has to be
// visible at this point.
AssetLookups::~AssetLookups() = default;

void AssetLookups::defineDataSets()
{
    // Every data set built here is given the screen on construction and is not deleted by this
    // class, so the raw pointers are usable only while the screen lives.
    auto make = [this](const char *name) {
        auto *ds = new qvl::TClientDataSet(p.screen);
        ds->setObjectName(QString::fromLatin1(name));
        return ds;
    };
    using T = qvl::FieldType;
    cdsSerieNF = make("cdsSerieNF");
    cdsSerieNF->AddField(QStringLiteral("CDSERIEENTR"), T::String, 5);
    cdsSerieNF->AddField(QStringLiteral("NRNOTAFISC"), T::String, 20);
    cdsSerieNF->AddField(QStringLiteral("DTENTRSAID"), T::DateTime);
    cdsSerieNF->AddField(QStringLiteral("VRNOTAFISC"), T::Float);
    cdsSerieNF->AddField(QStringLiteral("DESCRICAO"), T::String, 17);
    cdsSerieNF->AddField(QStringLiteral("CDPRODUTO"), T::String, 10);
    cdsSerieNF->AddField(QStringLiteral("CDARVPROD"), T::String, 20);
    cdsSerieNF->AddField(QStringLiteral("NMPRODUTO"), T::String, 50);
    cdsSerieNF->AddField(QStringLiteral("NRLANCTONF"), T::String, 10);
    cdsSerieNF->AddField(QStringLiteral("CDEMPRESA"), T::String, 2);

    // Nearly the same layout as cdsSerieNF, but it carries the branch in CDFILIAL where the other
    // has the series in CDSERIEENTR. Code that handles both sets cannot count on either column
    // being present.
    cdsNFEntrada = make("cdsNFEntrada");
    cdsNFEntrada->AddField(QStringLiteral("NRNOTAFISC"), T::String, 20);
    cdsNFEntrada->AddField(QStringLiteral("DTENTRSAID"), T::DateTime);
    cdsNFEntrada->AddField(QStringLiteral("VRNOTAFISC"), T::Float);
    cdsNFEntrada->AddField(QStringLiteral("DESCRICAO"), T::String, 17);
    cdsNFEntrada->AddField(QStringLiteral("CDPRODUTO"), T::String, 10);
    cdsNFEntrada->AddField(QStringLiteral("CDARVPROD"), T::String, 20);
    cdsNFEntrada->AddField(QStringLiteral("NMPRODUTO"), T::String, 50);
    cdsNFEntrada->AddField(QStringLiteral("CDFILIAL"), T::String, 4);
    cdsNFEntrada->AddField(QStringLiteral("NRLANCTONF"), T::String, 10);
    cdsNFEntrada->AddField(QStringLiteral("CDEMPRESA"), T::String, 2);

    cdsPesqSerieNF = make("cdsPesqSerieNF");
    cdsPesqSerieNF->AddField(QStringLiteral("CDSERIEENTR"), T::String, 5)->SetDisplayLabel(QStringLiteral("Série"));

    cdsPesqNFEntrada = make("cdsPesqNFEntrada");
    cdsPesqNFEntrada->AddField(QStringLiteral("NRNOTAFISC"), T::String, 20)
        ->SetDisplayLabel(QStringLiteral("Número da Nota"));
    // The date and the value are text of up to 20 characters in this list, while cdsNFEntrada
    // holds them as DateTime and Float. Whatever fills the list has to convert them to text first.
    cdsPesqNFEntrada->AddField(QStringLiteral("DTENTRSAID"), T::String, 20)
        ->SetDisplayLabel(QStringLiteral("Data de Entrada"));
    cdsPesqNFEntrada->AddField(QStringLiteral("VRNOTAFISC"), T::String, 20)->SetDisplayLabel(QStringLiteral("Valor"));
    // Hidden columns are not for the user to see but travel with the chosen row, so code can still
    // read them from it.
    cdsPesqNFEntrada->AddField(QStringLiteral("DESCRICAO"), T::String, 17)->SetVisible(false);
    cdsPesqNFEntrada->AddField(QStringLiteral("NRLANCTONF"), T::String, 10)->SetVisible(false);

    cdsPesqsProd = make("cdsPesqsProd");
    cdsPesqsProd->AddField(QStringLiteral("CDARVPROD"), T::String, 20)->SetDisplayLabel(QStringLiteral("Código"));
    cdsPesqsProd->AddField(QStringLiteral("NMPRODUTO"), T::String, 50)->SetDisplayLabel(QStringLiteral("Nome"));
    cdsPesqsProd->AddField(QStringLiteral("CDPRODUTO"), T::String, 10)->SetVisible(false);
    cdsPesqsProd->AddField(QStringLiteral("CDNVPRODUTO"), T::String, 1)->SetVisible(false);

    cdsBemPrin = make("cdsBemPrin");
    cdsBemPrin->AddField(QStringLiteral("CDPATRIBEMPRIN"), T::String, 30)
        ->SetDisplayLabel(QStringLiteral("Código do Patrimônio"));
    cdsBemPrin->AddField(QStringLiteral("CDBEMPRIN"), T::String, 10)->SetDisplayLabel(QStringLiteral("Código"));
    // Kept out of the list the user sees, yet needed: after a choice, the handler of btnAgregado
    // reads this column to fill CDBEMPRINCIPAL. Removing the field would leave that handler
    // without a number to store.
    cdsBemPrin->FieldByName(QStringLiteral("CDBEMPRIN"))->SetVisible(false);
    cdsBemPrin->AddField(QStringLiteral("NMBEMPRIN"), T::String, 50)->SetDisplayLabel(QStringLiteral("Nome"));

    // The pairs hold the addresses of the member pointers, so the assignment in the loop sets the
    // members themselves. Each layout is made twice, once for the validated row and once for the
    // choice list, so that filling the list does not overwrite the row last validated.
    for (const auto &[ds, name] : {std::pair{&cdsSetor, "cdsSetor"}, std::pair{&cdsPesqSetor, "cdsPesqSetor"}}) {
        *ds = make(name);
        (*ds)->AddField(QStringLiteral("CDSETOR"), T::String, 4);
        (*ds)->AddField(QStringLiteral("NMSETOR"), T::String, 30);
        (*ds)->AddField(QStringLiteral("SGSETOR"), T::String, 10);
        (*ds)->AddField(QStringLiteral("OPERRESPSETOR"), T::String, 55);
    }
    for (const auto &[ds, name] :
         {std::pair{&cdsResponsavel, "cdsResponsavel"}, std::pair{&cdsPesqResponsavel, "cdsPesqResponsavel"}}) {
        *ds = make(name);
        (*ds)->AddField(QStringLiteral("CDOPERADOR"), T::String, 12);
        (*ds)->AddField(QStringLiteral("NMOPERADOR"), T::String, 40);
    }

    // Keeps the server's last answer about a principal asset. Vd_BemPrin uses it again while
    // company and number stay the same.
    cdsVd_BemPrin = make("cdsVd_BemPrin");
    cdsVd_BemPrin->AddField(QStringLiteral("CDPATRIBEMPRIN"), T::String, 30);
    cdsVd_BemPrin->AddField(QStringLiteral("NMBEMPRIN"), T::String, 50);
    cdsVd_BemPrin->AddField(QStringLiteral("CDBEMPRIN"), T::String, 10);
}

void AssetLookups::defineFields()
{
    Ui::ManutBemPages &ui = *p.ui;
    Fields &q = *f;
    QWidget *owner = p.screen;
// The macro uses its argument both as the member to assign and, through #name, as the text given
// to LookupQuery. Renaming a member in Fields therefore changes the name its query is created
// with.
#define QPX_QUERY(name) q.name = LookupQuery(owner, #name)
    QPX_QUERY(qryVd_Fornecedor);
    QPX_QUERY(qryPesqFornecedor);
    QPX_QUERY(qryVd_Unidade);
    QPX_QUERY(qryPesqUnidade);
    QPX_QUERY(qryPesqGrupoBem);
    QPX_QUERY(qryVd_GrupoBem);
    QPX_QUERY(qryPesqTpDeprec);
    QPX_QUERY(qryVd_TpDeprec);
    QPX_QUERY(qryPesqRegime);
    QPX_QUERY(qryVd_Regime);
    QPX_QUERY(qryPesqFilial);
    QPX_QUERY(qryVd_Filial);
    QPX_QUERY(qryPesqCentCust);
    QPX_QUERY(qryVd_PesqCentCust);
    QPX_QUERY(qryPesqClassificaBem);
    QPX_QUERY(qryVd_ClassifBem);
    QPX_QUERY(qryPesqEstConserv);
    QPX_QUERY(qryVd_EstConserv);
    QPX_QUERY(qryPesqFabric);
    QPX_QUERY(qryVd_Fabric);
    QPX_QUERY(qryPesqModelo);
    QPX_QUERY(qryVd_Modelo);
    QPX_QUERY(qryCodPatrimonio);
#undef QPX_QUERY
    // The callbacks below are stored and run long after this function has returned, so they
    // capture this or the pointer parts by value. Capturing the local references ui or q by
    // reference would tie them to a stack frame that is gone.
    ScreenParts *parts = &p;
    qvl::TTabSheet *form = ui.tshFormulario, *compl_ = ui.tshDadosComplementares;
    // Takes the code only to match the signature of the other binders and ignores it. It reads the
    // company at each call, so a company changed later is picked up.
    auto company = [parts](TADOIBQuery &query, const QString &) { bindCompany(query, parts->Company()); };

    // The typed text is bound to P_NRINSJURFORN, the same identifier that goes into the record as
    // NRINSJURFORN. The internal CDFORNECED is not typed at all: it comes from the row found.
    q.fornecedor = {
        .code = ui.dbeFornecedor,
        .name = ui.dbeNmFantForn,
        .page = form,
        .notFoundKey = QStringLiteral("FORN_INV"),
        .anyState = true,
        .query = q.qryVd_Fornecedor,
        .bind = [](TADOIBQuery &query, const QString &code) { bind(query, "P_NRINSJURFORN", code); },
        .nameColumn = "NMFANTFORN",
        .check =
            [this, form](const TDataSet &row) {
                if (ColumnText(row, "IDSITUCADA") == QLatin1String("I"))
                    v.FieldErrorKey(form, p.ui->dbeFornecedor, QStringLiteral("FORN_I"));
            },
        .copy =
            [this](const TDataSet &row) {
                // EditStarted gives the same member the record's supplier, so it holds either the
                // value the edit began with or the last one a lookup accepted.
                m_acceptedSupplier = ColumnText(row, "NRINSJURFORN");
                v.Set("CDFORNECED", ColumnText(row, "CDFORNECED"));
                v.Set("NRINSJURFORN", ColumnText(row, "NRINSJURFORN"));
            },
    };

    // In the picked list, an entry with a field writes to the record and an entry with an edit
    // writes to the control. A column is named only when it differs from the field or when there
    // is no field, so SGUNIDADE goes to the record while DSUNIDADE goes straight to its edit.
    q.unidade = {
        .code = ui.dbeSgUnidade,
        .name = ui.dbeDsUnidade,
        .page = form,
        .emptyKey = QStringLiteral("UNID_N_CAD"),
        .notFoundKey = QStringLiteral("UNID_INV"),
        .query = q.qryVd_Unidade,
        .bind = [](TADOIBQuery &query, const QString &code) { bind(query, "P_SGUNIDADE", code); },
        .nameColumn = "DSUNIDADE",
        .button = ui.btnUnidade,
        .pick = q.qryPesqUnidade,
        .pickColumns = {{"SGUNIDADE", "Unidade"}, {"DSUNIDADE", "Descrição"}},
        .picked = {{.field = "SGUNIDADE"}, {.column = "DSUNIDADE", .edit = ui.dbeDsUnidade}},
    };

    q.grupo = {
        .code = ui.dbeCdGrupoBem,
        .name = ui.dbeNmGrupoBem,
        .page = form,
        .field = "CDGRUPOBEM",
        .width = 6,
        .emptyKey = QStringLiteral("GBEM_N_CAD"),
        .notFoundKey = QStringLiteral("GBEM_INV"),
        .query = q.qryVd_GrupoBem,
        .bind =
            [company](TADOIBQuery &query, const QString &code) {
                // Group codes are looked up within a company, so both parameters are set on every
                // lookup. With only the code bound, the query would keep the company of an earlier
                // run.
                company(query, code);
                bind(query, "P_CDGRUPOBEM", code);
            },
        .nameColumn = "NMGRUPOBEM",
        .copy =
            [this](const TDataSet &row) {
                // The group's months become the asset's own defaults. QTMESDEPREFISC feeds two
                // record fields, QTMESDEPBEMFISC and the field of its own name, and the picked
                // list repeats the same mapping; a change to one belongs in the other too.
                v.SetText("QTMESDEPBEM", ColumnText(row, "QTMESDEPREGRBEM"));
                v.SetText("QTMESDEPBEMFISC", ColumnText(row, "QTMESDEPREFISC"));
                v.SetText("QTMESDEPREFISC", ColumnText(row, "QTMESDEPREFISC"));
                v.Set("IDDEPRECIAGRBEM", ColumnText(row, "IDDEPRECIAGRBEM"));
                // With a regime code filled in, the fiscal flag is S only if group and regime both
                // say S: group S with regime N gives N. With no regime code the group's own flag
                // is taken as it is. The regime's part is read from its validated row and not from
                // the record, where the value may already have been combined with the group's.
                const bool fiscalGroup = ColumnText(row, "IDDEPRECIAFISC") == QLatin1String("S");
                if (!LookupValidator::CodeOf(p.ui->dbeCdRegimeBem).isEmpty())
                    v.Set("IDDEPRECIAFISC", fiscalGroup && RegimeFlag("IDDEPREGBEMFIS") == QLatin1String("S")
                                                ? QStringLiteral("S")
                                                : QStringLiteral("N"));
                else
                    v.Set("IDDEPRECIAFISC", ColumnText(row, "IDDEPRECIAFISC"));
                RefreshDepreciaDisplays();
            },
        .quietWhileNormalising = true,
        // A new group discards the classification and the used state.
        .changed =
            [this] {
                UntickUsado();
                p.ui->medCdClassificaBem->clear();
                LookupValidator::Put(p.ui->dbeNmClassificaBem, QString());
            },
        .exit = [this] { groupExit(); },
        .button = ui.btnGrupoBem,
        .pick = q.qryPesqGrupoBem,
        .pickByCompany = true,
        .pickColumns = {{"CDGRUPOBEM", "Código"}, {"NMGRUPOBEM", "Nome"}},
        .picked = {{.field = "CDGRUPOBEM"},
                   {.field = "NMGRUPOBEM"},
                   {.field = "QTMESDEPBEM", .column = "QTMESDEPREGRBEM", .asText = true},
                   {.field = "QTMESDEPBEMFISC", .column = "QTMESDEPREFISC", .asText = true},
                   {.field = "QTMESDEPREFISC", .asText = true},
                   {.field = "IDDEPRECIAFISC"},
                   {.field = "IDDEPRECIAGRBEM"}},
    };

    q.tipo = {
        .code = ui.dbeCdTipoDeprec,
        .name = ui.dbeNmTipoDeprec,
        .page = form,
        .field = "CDTIPODEPREC",
        .width = 6,
        .emptyKey = QStringLiteral("TPDEPR_N_CAD"),
        .notFoundKey = QStringLiteral("TPDEPR_INV"),
        .query = q.qryVd_TpDeprec,
        .bind =
            [company](TADOIBQuery &query, const QString &code) {
                company(query, code);
                bind(query, "P_CDTIPODEPREC", code);
            },
        .nameColumn = "NMTIPODEPREC",
        .copy =
            [this](const TDataSet &row) {
                // Row and record use the same names for these four rates and coefficients, so one
                // name serves for both reading and writing. A column named differently in the
                // record could not join this loop.
                for (const char *column : {"VRTXINCFISTPFIS", "NRCOETIPODEPFIS", "VRTXINCFISTPDEP", "NRCOETIPODEP"})
                    v.SetText(column, ColumnText(row, column));
            },
        .quietWhileNormalising = true,
        .changed = [this] { UntickUsado(); },
        .exit =
            [this] {
                // Validation comes first because it copies the rates into the record, and
                // CalcTpDep is called only after that. The callback is optional, hence the test
                // before the call.
                Vd_TpDeprec(false);
                if (v.Editing() && CalcTpDep)
                    CalcTpDep();
                enableValuesWhenInserting();
            },
        .button = ui.btnTipoDepreciacao,
        .pick = q.qryPesqTpDeprec,
        .pickByCompany = true,
        .pickColumns = {{"CDTIPODEPREC", "Codigo"}, {"NMTIPODEPREC", "Nome"}},
        .picked = {{.field = "CDTIPODEPREC"},
                   {.field = "NMTIPODEPREC"},
                   {.field = "VRTXINCFISTPDEP", .asText = true},
                   {.field = "NRCOETIPODEP", .asText = true},
                   {.field = "VRTXINCFISTPFIS", .asText = true},
                   {.field = "NRCOETIPODEPFIS", .asText = true}},
        .afterPick =
            [this] {
                // A choice from the list writes the rates through the picked entries and not
                // through the exit handler, so the calculation has to be started here as well.
                if (CalcTpDep)
                    CalcTpDep();
            },
    };

    q.regime = {
        .code = ui.dbeCdRegimeBem,
        .name = ui.dbeNmRegimeBem,
        .page = form,
        .field = "CDREGIMEBEM",
        .width = 6,
        .emptyKey = QStringLiteral("REG_N_CAD"),
        .notFoundKey = QStringLiteral("REG_INF"),
        .query = q.qryVd_Regime,
        .bind =
            [company](TADOIBQuery &query, const QString &code) {
                company(query, code);
                bind(query, "P_CDREGIMEBEM", code);
            },
        .nameColumn = "NMREGIMEBEM",
        .copy =
            [this](const TDataSet &row) {
                // IDDEPREGBEM is copied unchanged, but IDDEPREGBEMFIS is combined with the group's
                // fiscal flag: regime S and group N store N. The group's flag comes from the row
                // last validated for the group, so a group should be validated before its regime
                // for this result to reflect it.
                v.Set("IDDEPREGBEM", ColumnText(row, "IDDEPREGBEM"));
                const bool both = ColumnText(row, "IDDEPREGBEMFIS") == QLatin1String("S") &&
                                  GroupFlag("IDDEPRECIAFISC") == QLatin1String("S");
                v.Set("IDDEPREGBEMFIS", both ? QStringLiteral("S") : QStringLiteral("N"));
                RefreshDepreciaDisplays();
            },
        .notFoundText =
            [this] {
                // The accounting indicator no longer means anything without a regime.
                p.ui->dbeDeprecia->Field()->DataSet()->FieldByName(QStringLiteral("IDDEPREGBEM"))->Clear();
                // Run after the clearing so that the edits whose text depends on that indicator
                // are drawn again before the message is returned.
                RefreshDepreciaDisplays();
                return p.msg->Msg(QStringLiteral("REG_INF"));
            },
        .quietWhileNormalising = true,
        .changed = [this] { UntickUsado(); },
        .exit =
            [this] {
                // Outside editing the code is still checked, but nothing is recalculated. While
                // editing, Campos runs before CalcTpDep, the same order groupExit keeps, and both
                // are optional callbacks.
                Vd_Regime(false);
                if (!v.Editing())
                    return;
                if (Campos)
                    Campos();
                if (CalcTpDep)
                    CalcTpDep();
                enableValuesWhenInserting();
            },
        .button = ui.BtnRegime,
        .pick = q.qryPesqRegime,
        .pickByCompany = true,
        .pickColumns = {{"CDREGIMEBEM", "Código"}, {"NMREGIMEBEM", "Nome"}},
        .picked = {{.field = "IDDEPREGBEMFIS"}, {.field = "CDREGIMEBEM"}, {.field = "NMREGIMEBEM"}},
    };

    // The cost centre's code and name are listed as dependants because a cost centre is looked up
    // under its branch: a code valid in one branch says nothing about another.
    q.filial = {
        .code = ui.dbeCdFilial,
        .name = ui.dbeNmFilial,
        .page = compl_,
        .field = "CDFILIAL",
        .width = 4,
        .emptyKey = QStringLiteral("FILIAL_INF"),
        .notFoundKey = QStringLiteral("FILIAL_INV"),
        .query = q.qryVd_Filial,
        .bind =
            [company](TADOIBQuery &query, const QString &code) {
                company(query, code);
                bind(query, "P_CDFILIAL", code);
            },
        .nameColumn = "NMFILIAL",
        .dependants = {"NMFILIAL", "CDCENTCUST", "NMCENTCUST"},
        .quietWhileNormalising = true,
        .button = ui.btnFilial,
        .pick = q.qryPesqFilial,
        .pickByCompany = true,
        .pickColumns = {{"CDFILIAL", "Código"}, {"NMFILIAL", "Nome"}},
        .picked = {{.field = "CDFILIAL"}, {.column = "NMFILIAL", .edit = ui.dbeNmFilial}},
    };

    q.centro = {
        .code = ui.dbeCdCentCust,
        .name = ui.dbeNmCentCust,
        .page = compl_,
        .field = "CDCENTCUST",
        .width = 4,
        .emptyKey = QStringLiteral("CENTCUST_INF"),
        .notFoundKey = QStringLiteral("CENTCUST_INV"),
        .query = q.qryVd_PesqCentCust,
        .bind =
            [parts](TADOIBQuery &query, const QString &code) {
                // The cost centre is sought by its own code plus the branch in the edit, brought
                // to four characters as the branch's own width demands. The company is not a
                // parameter of this query.
                bind(query, "P_CDCENTCUST", code);
                bind(query, "P_CDFILIAL", qvl::Consiste::Ajusta(LookupValidator::CodeOf(parts->ui->dbeCdFilial), 4));
            },
        .nameColumn = "NMCENTCUST",
        .button = ui.btnCentroCusto,
        .pick = q.qryPesqCentCust,
        .fillPick =
            [this] {
                // The list of cost centres is limited to one branch, so a missing branch is
                // reported before the query gets its parameter. The message is raised with no
                // page, unlike the field's own errors, which name theirs.
                const QString branch = LookupValidator::CodeOf(p.ui->dbeCdFilial);
                if (branch.isEmpty())
                    v.FieldErrorKey(nullptr, p.ui->dbeCdFilial, QStringLiteral("FILIAL_INF"));
                bind(*f->qryPesqCentCust, "P_CDFILIAL", qvl::Consiste::Ajusta(branch, 4));
            },
        .pickColumns = {{"CDCENTCUST", "Código"}, {"NMCENTCUST", "Nome"}},
        .picked = {{.field = "CDCENTCUST"}, {.column = "NMCENTCUST", .edit = ui.dbeNmCentCust}},
    };

    // Sectors and responsible people name operators: the server reads them, not the catalogue.
    q.setor = {
        .code = ui.dbeCdSetor,
        .name = ui.dbeNmSetor,
        .page = compl_,
        .field = "CDSETOR",
        .width = 4,
        .notFoundKey = QStringLiteral("SETOR_INV"),
        .nameColumn = "NMSETOR",
        .fetch = [this](const QString &code) -> const TDataSet * {
            // The server looks for the sector inside the cost centre on screen, so the centre has
            // to be right before this runs; Vd_Setor sees to that. The row returned lives in
            // cdsSetor and is replaced by the next fetch.
            const QString centre = qvl::Consiste::Ajusta(LookupValidator::CodeOf(p.ui->dbeCdCentCust), 4);
            cdsSetor->SetData(
                qvl::Consiste::CheckResultServ(p.netBem->call(wire::method::GetSetor, centre, code), true, 0));
            return cdsSetor;
        },
        .copy =
            [this](const TDataSet &row) { LookupValidator::Put(p.ui->dbeRespSetor, ColumnText(row, "OPERRESPSETOR")); },
        .dependants = {"NMSETOR", "OPERRESPSETOR"},
        .exit = [this] { Vd_Setor(false); },
        .button = ui.btnSetor,
        .pickList = cdsPesqSetor,
        .fillPick =
            [this] {
                // A valid cost centre is required before the list is requested, since the call is
                // limited to it. The list goes into cdsPesqSetor, and T is sent in the place where
                // the validating call sends the code.
                Vd_CentroCusto(true);
                cdsPesqSetor->SetData(qvl::Consiste::CheckResultServ(
                    p.netBem->call(wire::method::GetSetor,
                                   qvl::Consiste::Ajusta(LookupValidator::CodeOf(p.ui->dbeCdCentCust), 4),
                                   QStringLiteral("T")),
                    true, 0));
            },
        .pickColumns = {{"CDSETOR", "Código"}, {"NMSETOR", "Nome"}, {"SGSETOR", "Sigla"}},
        .picked = {{.field = "CDSETOR"}, {.field = "NMSETOR"}, {.field = "OPERRESPSETOR"}},
    };

    q.responsavel = {
        .code = ui.dbeCdOperador,
        .name = ui.dbeNmOperador,
        .page = compl_,
        .field = "CDOPERADOR",
        .width = 12,
        .notFoundKey = QStringLiteral("OP_N_CAD"),
        .anyState = true,
        .nameColumn = "NMOPERADOR",
        .fetch = [this](const QString &code) -> const TDataSet * {
            // The returned pointer is the shared cdsResponsavel, so a caller must take what it
            // needs before the next fetch replaces the rows.
            cdsResponsavel->SetData(
                qvl::Consiste::CheckResultServ(p.netBem->call(wire::method::GetResponsavel, code), true, 0));
            return cdsResponsavel;
        },
        .exitOnlyUnnamed = true,
        .button = ui.btnResponsavel,
        .pickList = cdsPesqResponsavel,
        .fillPick =
            [this] {
                cdsPesqResponsavel->SetData(qvl::Consiste::CheckResultServ(
                    p.netBem->call(wire::method::GetResponsavel, QStringLiteral("T")), true, 0));
            },
        .pickColumns = {{"CDOPERADOR", "Código"}, {"NMOPERADOR", "Nome"}},
        .picked = {{.field = "CDOPERADOR"}, {.column = "NMOPERADOR", .edit = ui.dbeNmOperador}},
    };

    // The user types CDARVCLASSIFBEM, but the record is linked through CDCLASSIFICABEM. No record
    // field is given for the edit; the copy step stores the internal code from the row found, and
    // the picked list fills both the edit and that field.
    q.classificacao = {
        .code = ui.medCdClassificaBem,
        .name = ui.dbeNmClassificaBem,
        .page = compl_,
        .notFoundKey = QStringLiteral("CLASS_N_CAD"),
        .anyState = true,
        .query = q.qryVd_ClassifBem,
        .bind =
            [company, parts](TADOIBQuery &query, const QString &code) {
                // A classification belongs to a group within a company, so three values identify
                // it. The group is taken from its edit and brought to six characters, the width
                // given in the group's own description.
                company(query, code);
                bind(query, "P_CDGRUPOBEM",
                     qvl::Consiste::Ajusta(LookupValidator::CodeOf(parts->ui->dbeCdGrupoBem), 6));
                bind(query, "P_CDARVCLASSIFBEM", code);
            },
        .nameColumn = "NMCLASSIFICABEM",
        .copy = [this](const TDataSet &row) { v.Set("CDCLASSIFICABEM", ColumnText(row, "CDCLASSIFICABEM")); },
        .exit =
            [this] {
                // For a new asset with a classification typed, the group is demanded first,
                // because the lookup binds the group's code. In the other editing case the
                // classification is checked directly, and an empty edit then makes
                // Vd_ClassificaBem null the stored code.
                if (v.Inserting() && !LookupValidator::CodeOf(p.ui->medCdClassificaBem).isEmpty()) {
                    Vd_GrupoBem(true);
                    Vd_ClassificaBem(false);
                } else if (v.Editing()) {
                    Vd_ClassificaBem(false);
                }
            },
        .button = ui.btnClassificacao,
        .pick = q.qryPesqClassificaBem,
        .fillPick =
            [this] {
                // The list shows the classifications of one group, so the group is validated as
                // required first. Company and group are then bound by hand, as pickByCompany is
                // not set for this field.
                Vd_GrupoBem(true);
                bindCompany(*f->qryPesqClassificaBem, p.Company());
                bind(*f->qryPesqClassificaBem, "P_CDGRUPOBEM",
                     qvl::Consiste::Ajusta(LookupValidator::CodeOf(p.ui->dbeCdGrupoBem), 6));
            },
        .pickColumns = {{"CDARVCLASSIFBEM", "Código"}, {"NMCLASSIFICABEM", "Nome"}},
        .picked = {{.column = "CDARVCLASSIFBEM", .edit = ui.medCdClassificaBem},
                   {.column = "NMCLASSIFICABEM", .edit = ui.dbeNmClassificaBem},
                   {.field = "CDCLASSIFICABEM"}},
    };

    q.conservacao = {
        .code = ui.dbeCdEstConserva,
        .name = ui.dbeNmEstConserva,
        .page = compl_,
        .field = "CDESTCONSERVA",
        .width = 6,
        .notFoundKey = QStringLiteral("EST_N_CAD"),
        .anyState = true,
        .query = q.qryVd_EstConserv,
        .bind =
            [company](TADOIBQuery &query, const QString &code) {
                company(query, code);
                bind(query, "P_CDESTCONSERVA", code);
            },
        .nameColumn = "NMESTCONSERVA",
        .exitOnlyUnnamed = true,
        .button = ui.btnConservacao,
        .pick = q.qryPesqEstConserv,
        .pickByCompany = true,
        .pickColumns = {{"CDESTCONSERVA", "Código"}, {"NMESTCONSERVA", "Nome"}},
        .picked = {{.field = "CDESTCONSERVA"}, {.column = "NMESTCONSERVA", .edit = ui.dbeNmEstConserva}},
    };

    // Model code and name depend on the manufacturer, because models are looked up under it. The
    // manufacturer itself is sought by code alone, with no company parameter.
    q.fabricante = {
        .code = ui.dbeCdFabric,
        .name = ui.dbeNmFabric,
        .page = compl_,
        .field = "CDFABRIC",
        .width = 10,
        .emptyKey = QStringLiteral("FABRIC_INF"),
        .notFoundKey = QStringLiteral("FABRIC_N_CAD"),
        .anyState = true,
        .query = q.qryVd_Fabric,
        .bind = [](TADOIBQuery &query, const QString &code) { bind(query, "P_CDFABRIC", code); },
        .nameColumn = "NMFABRIC",
        .dependants = {"NMFABRIC", "CDMODELO", "NMMODELO"},
        .quietWhileNormalising = true,
        .clearsOnlyWhenNamed = true,
        .button = ui.btpPesqFabricante,
        .pick = q.qryPesqFabric,
        .pickColumns = {{"CDFABRIC", "Código"}, {"NMFABRIC", "Nome"}},
        .picked = {{.field = "CDFABRIC"}, {.column = "NMFABRIC", .edit = ui.dbeNmFabric}},
    };

    q.modelo = {
        .code = ui.dbeCdModelo,
        .name = ui.dbeNmModelo,
        .page = compl_,
        .field = "CDMODELO",
        .width = 10,
        .notFoundKey = QStringLiteral("MODELO_N_CAD"),
        .anyState = true,
        .query = q.qryVd_Modelo,
        .bind =
            [parts](TADOIBQuery &query, const QString &code) {
                // The same model code may be looked up under different manufacturers, so the
                // manufacturer's code is bound too, brought to the ten characters that its
                // description gives as width.
                bind(query, "P_CDFABRIC", qvl::Consiste::Ajusta(LookupValidator::CodeOf(parts->ui->dbeCdFabric), 10));
                bind(query, "P_CDMODELO", code);
            },
        .nameColumn = "NMMODELO",
        .notFoundText =
            [this] {
                // The message text contains the mark %s, which is replaced with the manufacturer's
                // name on screen, so the user sees under which manufacturer the model was not
                // found.
                return p.msg->Msg(QStringLiteral("MODELO_N_CAD"))
                    .replace(QLatin1String("%s"), p.ui->dbeNmFabric->text());
            },
        .exit =
            [this] {
                if (!v.Editing())
                    return;
                // The manufacturer is demanded only when a model was typed; leaving an empty model
                // edit does not force one. It comes before Vd_Modelo because the model query binds
                // the manufacturer's code.
                if (!LookupValidator::CodeOf(p.ui->dbeCdModelo).isEmpty())
                    Vd_Fabric(true);
                Vd_Modelo(false);
            },
        .button = ui.btpPesqModelo,
        .pick = q.qryPesqModelo,
        .fillPick =
            [this] {
                Vd_Fabric(true);
                // The list takes the manufacturer from the record, whereas the validating query
                // takes it from the edit. The required check just above comes first so that a
                // missing or wrong manufacturer is dealt with before the list is limited by it.
                bind(*f->qryPesqModelo, "P_CDFABRIC", v.Text("CDFABRIC"));
            },
        .pickColumns = {{"CDMODELO", "Código"}, {"NMMODELO", "Nome"}},
        .picked = {{.field = "CDMODELO"}, {.column = "NMMODELO", .edit = ui.dbeNmModelo}},
    };
}

QString AssetLookups::GroupFlag(const char *column) const
{
    // Reads the row held by the validating query, not the record and not the choice list, which
    // uses a query of its own. The answer is that of the last group lookup, even if the edit has
    // been retyped since.
    return ColumnText(*f->qryVd_GrupoBem, column);
}
QString AssetLookups::RegimeFlag(const char *column) const
{
    // Works like GroupFlag, on the regime's validating query. The group's copy step relies on it
    // for the regime's uncombined fiscal flag.
    return ColumnText(*f->qryVd_Regime, column);
}

void AssetLookups::RefreshDepreciaDisplays()
{
    // A flag's text depends on another flag: writing the value again makes its edit show it.
    if (!v.Editing())
        return;
    for (const char *name : {"IDDEPRECIAGRBEM", "IDDEPRECIAFISC"}) {
        qvl::TField *flag = p.cdsBem->FieldByName(QString::fromLatin1(name));
        const QVariant value = flag->Value();
        // A different value is written first so that putting the old one back is a real change: S
        // goes to null and back to S, and null goes to N and back to null. The record ends with
        // the value it started with.
        flag->SetValue(value.isNull() ? QVariant(QStringLiteral("N")) : QVariant());
        flag->SetValue(value);
    }
}

// Called when the group, depreciation type or regime changes. It unticks the used state and greys
// out and disables the months-of-use edit, but does not itself erase the months in it.
void AssetLookups::UntickUsado()
{
    p.ui->bdeIdNovoUsaBem->SetChecked(false);
    p.ui->dbeQtMesUsoBem->setColor(QStringLiteral("clBtnFace"));
    p.ui->dbeQtMesUsoBem->setEnabled(false);
}

// Captures what later checks compare against, so it has to run while the record still holds its
// original values. Without it, Vd_CodPatrimonio would compare with the code of an asset edited
// earlier.
void AssetLookups::EditStarted()
{
    m_oldPatrimony = v.Text("CDPATRIBEMATIVO");
    m_acceptedSupplier = v.Text("NRINSJURFORN");
    // The classification edit is not bound: it must show this record's code, whatever page
    // the asset was chosen on, or the save would take another asset's classification.
    p.ui->medCdClassificaBem->setText(p.cdsBem->State() == qvl::DataSetState::Insert ? QString()
                                                                                     : v.Text("CDARVCLASSIFBEM"));
    // What was remembered of an invoice lookup belongs to the previous edit and is dropped here,
    // before the validator is told that a new one has begun.
    m_invoiceLooked = false;
    m_invoiceBranch.clear();
    v.EditBegan();
}

void AssetLookups::enableValuesWhenInserting()
{
    if (!v.Inserting())
        return;
    // The casts give both edits one common pointer type, which the braced list needs in order to
    // be deduced. This routine only opens the two edits; it never closes them again.
    for (qvl::TCustomEdit *edit : {static_cast<qvl::TCustomEdit *>(p.ui->dbeVrAquiBem),
                                   static_cast<qvl::TCustomEdit *>(p.ui->dbeVrAquiBemFisc)}) {
        edit->setEnabled(true);
        edit->setColor(QStringLiteral("clInfoBk"));
    }
}

// ---------------------------------------------------------------- the routines

void AssetLookups::Vd_Unidade(bool required)
{
    // The routines that pass required through belong to fields with a message for an empty code
    // (emptyKey). Those for sector, responsible, classification, conservation and model have no
    // such message and pass false whatever their caller asks.
    v.Validate(f->unidade, required);
}

void AssetLookups::Vd_GrupoBem(bool required)
{
    v.Validate(f->grupo, required);
}

void AssetLookups::Vd_TpDeprec(bool required)
{
    v.Validate(f->tipo, required);
}

void AssetLookups::Vd_Regime(bool required)
{
    v.Validate(f->regime, required);
}

void AssetLookups::Vd_Filial(bool required)
{
    v.Validate(f->filial, required);
}

void AssetLookups::Vd_CentroCusto(bool required)
{
    v.Validate(f->centro, required);
}

void AssetLookups::Vd_Setor(bool)
{
    // An empty sector is accepted silently, and nothing is looked up outside editing. The
    // parameter is unnamed because the result does not depend on it.
    if (!v.Editing() || LookupValidator::CodeOf(p.ui->dbeCdSetor).isEmpty())
        return;
    v.Set("CDSETOR", qvl::Consiste::Ajusta(LookupValidator::CodeOf(p.ui->dbeCdSetor), 4));
    // The sector is fetched with the cost centre's code, so an absent or wrong centre must come to
    // light first; otherwise the error would be blamed on the sector.
    Vd_CentroCusto(true);
    v.Validate(f->setor, false);
}

void AssetLookups::Vd_Responsavel()
{
    v.Validate(f->responsavel, false);
}

void AssetLookups::Vd_ClassificaBem(bool keep)
{
    if (LookupValidator::CodeOf(p.ui->medCdClassificaBem).isEmpty()) {
        // With an empty edit, keep decides the stored code's fate: false nulls CDCLASSIFICABEM
        // while editing, true leaves it alone. With a code typed, keep has no effect.
        if (!keep && v.Editing())
            v.Set("CDCLASSIFICABEM", QVariant());
        return;
    }
    v.Validate(f->classificacao, false);
}

void AssetLookups::Vd_EstConserva()
{
    v.Validate(f->conservacao, false);
}

void AssetLookups::Vd_Fabric(bool required)
{
    v.Validate(f->fabricante, required);
}

void AssetLookups::Vd_Modelo(bool)
{
    v.Validate(f->modelo, false);
}

void AssetLookups::Vd_BemPrin(bool)
{
    // No principal asset is a valid answer, so an empty edit ends the check without a message and
    // without touching the record.
    QString number = LookupValidator::CodeOf(p.ui->dbeCdBemPrin);
    if (number.isEmpty())
        return;
    qvl::TTabSheet *page = p.ui->tshDadosComplementares;
    try {
        // Asset numbers are ten digits: a short form is brought to them.
        number = qvl::Consiste::Ajusta(number, 10);
        // The same principal again (every enabling shows its name, a save checks it twice):
        // the answer held is used; the server checks it again when the asset is saved.
        const QString key = p.Company() + QLatin1Char('|') + number;
        // The held answer counts only if company and number both match, the set is open and it has
        // a row. A number that was not found is therefore asked again each time, so an asset
        // registered in the meantime is discovered.
        if (key != m_principalLooked || !cdsVd_BemPrin->Active() || cdsVd_BemPrin->IsEmpty()) {
            // The key is emptied before the call and set only after the data has arrived. If the
            // call throws, the next check goes to the server again and does not pair the old key
            // with doubtful data.
            m_principalLooked.clear();
            qvl::BusyGuard busy(p.screen, qvl::saPanel);
            cdsVd_BemPrin->SetData(qvl::Consiste::CheckResultServ(
                p.netBem->call(wire::method::GetVd_BemPrin, p.Company(), number), true, 0));
            m_principalLooked = key;
        }
        if (cdsVd_BemPrin->IsEmpty())
            v.FieldErrorKey(page, p.ui->dbeCdBemPrin, QStringLiteral("BEMPRIN_N_CAD"));
        // An asset cannot be its own principal. The comparison uses the patrimony codes, since the
        // typed number is the internal one.
        if (ColumnText(*cdsVd_BemPrin, "CDPATRIBEMPRIN") == v.Text("CDPATRIBEMATIVO"))
            v.FieldErrorKey(page, p.ui->dbeCdBemPrin, QStringLiteral("BEMPRIN_N_AGREGADO"));
        // Writes only when the number differs, so checking an unchanged asset again does not mark
        // the record as modified. It compares the ten-character form, so a short entry is replaced
        // by the full one.
        if (v.Editing() && v.Text("CDBEMPRINCIPAL") != number)
            v.Set("CDBEMPRINCIPAL", number);
        // Written after the number because a change in the number's edit empties this name.
        p.ui->dbeNmBemPrin->setText(ColumnText(*cdsVd_BemPrin, "NMBEMPRIN"));
    } catch (...) {
        // Focus returns to the edit only when it is enabled and the record is being edited. The
        // exception is passed on so that a save or exit in progress stops.
        if (p.ui->dbeCdBemPrin->isEnabled() && v.Editing())
            p.ui->dbeCdBemPrin->setFocus(Qt::OtherFocusReason);
        throw;
    }
}

void AssetLookups::Vd_CodPatrimonio()
{
    auto *edit = p.ui->dbeCdPatriBem;
    try {
        const QString code = LookupValidator::CodeOf(edit);
        if (code.isEmpty())
            v.FieldErrorKey(p.ui->tshFormulario, edit, QStringLiteral("CDPATRI_N_INF"));
        // An existing asset that keeps its code would be found by the query itself and reported as
        // a duplicate, so an unchanged code skips the search. A new asset is always searched.
        if (!v.Inserting() && code == m_oldPatrimony)
            return;
        TADOIBQuery *q = f->qryCodPatrimonio;
        // Closed before the parameters change, so that the open that follows runs with the new
        // code and company and not on an earlier result.
        q->Close();
        bind(*q, "P_CDPATRIBEMATIVO", code);
        bindCompany(*q, p.Company());
        q->Open();
        // Any row means the code is already taken in this company; which asset holds it does not
        // matter here.
        if (!q->IsEmpty())
            v.FieldErrorKey(p.ui->tshFormulario, edit, QStringLiteral("CDPATRI_CAD"));
    } catch (...) {
        if (edit->isEnabled() && edit->isVisible())
            edit->setFocus(Qt::OtherFocusReason);
        throw;
    }
}

// ---------------------------------------------------------------- wiring

void AssetLookups::Wire()
{
    wireAcquisition();
    wireClassification();
    wireLocation();
    wireKeyFilters();
}

void AssetLookups::groupExit()
{
    // The row is read below only if the group was found and the record is being edited. Validate
    // fills qryVd_GrupoBem, so it has to come before the reference to that row is used.
    const bool found = v.Validate(f->grupo, false);
    if (!v.Editing() || !found)
        return;
    const TDataSet &group = *f->qryVd_GrupoBem;
    v.SetText("QTMESDEPBEM", ColumnText(group, "QTMESDEPREGRBEM"));
    v.SetText("QTMESDEPREGRBEM", ColumnText(group, "QTMESDEPREGRBEM"));
    v.SetText("QTMESDEPBEMFISC", ColumnText(group, "QTMESDEPREFISC"));
    v.Set("IDDEPRECIAFISC", ColumnText(group, "IDDEPRECIAFISC"));
    RefreshDepreciaDisplays();
    // Both callbacks run after the months and flags are in the record, so that whatever they read
    // there is the new group's data.
    if (Campos)
        Campos();
    if (CalcTpDep)
        CalcTpDep();
    enableValuesWhenInserting();
}

// Meant to run once per screen: the classification button's handler is wrapped around the one
// already present, so a second run could wrap it again.
void AssetLookups::wireClassification()
{
    Ui::ManutBemPages &ui = *p.ui;
    Fields &q = *f;

    v.Wire(q.grupo);
    v.Wire(q.tipo);
    v.Wire(q.regime);

    // Classification: its edit is not bound, so typing in it begins a change.
    v.Wire(q.classificacao);
    // The old name is emptied at the first key, since it no longer describes the code being typed.
    // The key itself is not altered, and in other states the handler does nothing.
    ui.medCdClassificaBem->OnKeyPress = [this](QChar &) {
        if (p.cdsBem->State() == qvl::DataSetState::Browse) {
            v.StartEditing();
            LookupValidator::Put(p.ui->dbeNmClassificaBem, QString());
        }
    };
    auto *pick = q.qryPesqClassificaBem;
    // The handler already on the button is kept and called first, so v.Wire for the classification
    // must come before this line. Assigning without that call would lose the preparation of the
    // list.
    auto classBefore = ui.btnClassificacao->OnBeforePesq;
    ui.btnClassificacao->OnBeforePesq = [this, classBefore, pick] {
        classBefore();
        const QString pict = v.Text("CDPICTBEM");
        // The mask follows the record's picture, so codes in the list look as they do for this
        // asset: a picture 99.99 gives 99.99;0; with a blank at the end. With no picture or no
        // such column the list is left as it is.
        if (qvl::TField *tree = pick->FindField(QStringLiteral("CDARVCLASSIFBEM")); tree && !pict.isEmpty())
            tree->SetEditMask(pict + QStringLiteral(";0; "));
    };

    v.Wire(q.conservacao);
    // Manufacturer → model.
    v.Wire(q.fabricante);
    v.Wire(q.modelo);

    // Principal asset ("Agregado a").
    ui.dbeCdBemPrin->OnChange = [this] {
        // The name belongs to the previous number, so it goes as soon as the number changes;
        // Vd_BemPrin fills it again on exit.
        if (v.Editing())
            p.ui->dbeNmBemPrin->clear();
    };
    ui.dbeCdBemPrin->OnExit = [this] {
        if (v.Editing())
            Vd_BemPrin(false);
    };
    ui.btnAgregado->setDataSource(SourceOf(cdsBemPrin));
    // The list is fetched again at each opening, because it depends on the company and on the
    // asset being shown, whose own code is sent along.
    ui.btnAgregado->OnBeforePesq = [this] {
        qvl::BusyGuard busy(p.screen, qvl::saPanel);
        cdsBemPrin->SetData(qvl::Consiste::CheckResultServ(
            p.netBem->call(wire::method::getBemPrin, p.Company(), v.Text("CDPATRIBEMATIVO")), true, 0));
    };
    ui.btnAgregado->OnAfterPesq = [this] {
        // The button may be used while only browsing, so editing is started before the field is
        // written. The name comes last, as the change of number would empty it.
        v.StartEditing();
        v.Set("CDBEMPRINCIPAL", ColumnText(*cdsBemPrin, "CDBEMPRIN"));
        p.ui->dbeNmBemPrin->setText(ColumnText(*cdsBemPrin, "NMBEMPRIN"));
    };

    // Abbreviated name.
    ui.dbeNmAbreBem->OnExit = [this] {
        // Proposes an abbreviation only when the user left it blank and the full name is filled.
        // It takes the first 15 characters, so Mesa de reunião grande becomes Mesa de reunião; an
        // abbreviation already typed is never replaced.
        if (v.Editing() && !v.Text("NMBEMATIVO").isEmpty() && p.ui->dbeNmAbreBem->text().trimmed().isEmpty())
            v.Set("NMABREVBEMATIVO", p.cdsBem->FieldByName(QStringLiteral("NMBEMATIVO"))->AsString().left(15));
    };
}

// The loop goes over pointers so that Wire receives the descriptions held in Fields and not
// temporary copies that end with the loop.
void AssetLookups::wireLocation()
{
    // Branch → cost centre → sector, and the responsible operator.
    for (const CodedField *field : {&f->filial, &f->centro, &f->setor, &f->responsavel})
        v.Wire(*field);
}

} // namespace qpx
