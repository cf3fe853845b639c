/*
 * Lets the user pick, check and store an asset's account types, ledger accounts and standard
 * histories in a grid. Install has to run first, since the lookup pointers stay null until
 * defineFields fills them. Typing passes through colEnter, keyPress and colExit, which checks the
 * code of the column being left but lets it be empty. beforePost repeats the three checks with the
 * codes required, and afterPostOrDelete then sends the change to the server. CarregaCtblGrupo does
 * not go through the row at all: the server stores the group's accounts and the list is reloaded.
 */
#include "details/ParametrizacaoContabil.h"
#include "ui_ManutBemPages.h"

#include "shared/DetailSets.h"
#include "shared/ScreenParts.h"

#include "qvl/core/Quorvel.h"
#include "qvl/core/Showavi.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/db/ADOIBQuery.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Pesquisa.h"
#include "qvl/services/Tabvalid.h"
#include "qvl/ui/TCustomEdit.h"
#include "qvl/ui/TDBGrid.h"
#include "qvl/ui/TSpeedButton.h"
#include "ui_TfrmManutBem.h"

#include <QFile>

namespace qpx {

namespace {

// These names serve both as dataset fields and as grid columns, so they must match the names
// declared in defineFields.
const char *const Type = "CDTIPOCONTABEM";
const char *const Account = "CDCONTCTBLBEM";
const char *const History = "CDHISTPADR";
// Picture number of the account, used for the search mask and for the check in Vd_ContCtbl.
constexpr int AccountPicture = 2;

// Turns 1.1.02 into 1102; other characters stay, so it does not validate the account.
QString withoutDots(QString account)
{
    account.remove(QLatin1Char('.'));
    return account;
}

} // namespace

ParametrizacaoContabil::ParametrizacaoContabil(ScreenParts &parts)
    : DetailRegister(parts, "cdsCtblBemAtivo", "dtsCtblBemAtivo")
{
    p.ui->dbgCtblBemAtivo->setDataSource(m_source);
}

qvl::TClientDataSet *ParametrizacaoContabil::cds() const
{
    return m_list;
}

// Has to run before CreateDataSet, which builds the list from the fields declared by then. The
// lookup sets, queries and sources created here are reached by the other methods through the
// member pointers.
void ParametrizacaoContabil::defineFields()
{
    using qvl::FieldType;
    qvl::TClientDataSet *ds = cds();
    // The sizes of CDTIPOCONTABEM (6) and CDHISTPADR (4) are also the lengths that Vd_TipoConta
    // and Vd_HistPadr pass to Ajusta, so they must be changed together.
    declareFields(
        ds,
        {
            {.name = "CDEMPRESA", .type = FieldType::String, .size = 2},
            {.name = "CDBEMATIVO", .type = FieldType::String, .size = 10},
            {.name = "CDTIPOCONTABEM", .type = FieldType::String, .size = 6, .label = "Código", .shown = true},
            {.name = "CDHISTPADR", .type = FieldType::String, .size = 4, .label = "Histórico padrão", .shown = true},
            {.name = "DSHISTPADR",
             .type = FieldType::String,
             .size = 60,
             .label = "Descrição do histórico padrão",
             .shown = true},
            {.name = "CDCONTCTBLBEM", .type = FieldType::String, .size = 20, .label = "Conta Contábil", .shown = true},
            {.name = "CDOPEATUCTBLBEM", .type = FieldType::String, .size = 12},
            {.name = "DTULTATU", .type = FieldType::DateTime, .size = 20},
            {.name = "CDOPEINCCTBLBEM", .type = FieldType::String, .size = 12},
            {.name = "DTINCLUCTBLBEM", .type = FieldType::DateTime, .size = 20},
            {.name = "NMCONTCTBL",
             .type = FieldType::String,
             .size = 40,
             .label = "Nome Conta Contábil",
             .shown = true},
            {.name = "NMTIPOCONTABEM",
             .type = FieldType::String,
             .size = 50,
             .label = "Tipo de Conta do Bem",
             .shown = true},
        });

    // The cdsPesq sets feed the search dialogs and so carry labels. The cdsVd sets receive the
    // answer of a code check, which keeps a check from replacing the rows of a search.
    cdsPesqTipoContaBem = lookupSet("cdsPesqTipoContaBem",
                                    {{.name = "CDTIPOCONTABEM", .size = 6, .label = "Código"},
                                     {.name = "NMTIPOCONTABEM", .size = 50, .label = "Nome"}},
                                    false);
    cdsPesqContCtbl = lookupSet("cdsPesqContCtbl",
                                {{.name = "CDCONTCTBL", .size = 20, .label = "Código"},
                                 {.name = "CDCONTREDU", .size = 20, .label = "Código Reduzido"},
                                 {.name = "NMCONTCTBL", .size = 40, .label = "Nome"}},
                                false);
    cdsVd_TipoConta = lookupSet("cdsVd_TipoConta",
                                {{.name = "CDTIPOCONTABEM", .size = 6}, {.name = "NMTIPOCONTABEM", .size = 50}}, false);
    cdsVd_ContCtbl = lookupSet(
        "cdsVd_ContCtbl",
        {{.name = "CDCONTCTBL", .size = 20}, {.name = "CDCONTREDU", .size = 20}, {.name = "NMCONTCTBL", .size = 40}},
        false);
    cdsCtblGrupoBem = lookupSet("cdsCtblGrupoBem",
                                {{.name = "CDEMPRESA", .size = 2},
                                 {.name = "CDGRUPOBEM", .size = 6},
                                 {.name = "CDTIPOCONTABEM", .size = 6},
                                 {.name = "CDCONTCTBLGRBEM", .size = 20}},
                                false);

    // The texts are the module's .sql files; the server runs them from its catalogue.
    auto query = [this](const char *name) {
        // One name gives the object, the catalogue key and the resource: qryContCtbl becomes
        // qpx00200/qryContCtbl and :/qpx00200/details/sql/qryContCtbl.sql. Renaming a query
        // therefore means renaming its file and its catalogue entry too.
        return qvl::TADOIBQuery::FromCatalog(p.screen, QString::fromLatin1(name),
                                             QStringLiteral("qpx00200/") + QLatin1String(name),
                                             QStringLiteral(":/qpx00200/details/sql/%1.sql").arg(QLatin1String(name)));
    };
    // Serves both the search dialog and the check of a typed code; openHistPadr sets which of the
    // two it answers.
    qryPesqHistPadr = query("qryPesqHistPadr");
    qryPesqHistPadr->AddField(QStringLiteral("CDHISTPADR"), FieldType::String, 4)
        ->SetDisplayLabel(QStringLiteral("Histórico padrão"));
    qryPesqHistPadr->AddField(QStringLiteral("DSHISTPADR"), FieldType::String, 60)
        ->SetDisplayLabel(QStringLiteral("Descrição"));
    // Not opened by this class: it reaches Tabvalid::ValidEx through dtsContCtbl when an account
    // is checked.
    qryContCtbl = query("qryContCtbl");
    qryContCtbl->AddField(QStringLiteral("CDCONTCTBL"), FieldType::String, 20);

    auto source = [this](const char *name, qvl::TDataSet *ds) {
        auto *dts = new qvl::TDataSource(p.screen);
        dts->setObjectName(QString::fromLatin1(name));
        dts->SetDataSet(ds);
        return dts;
    };
    dtsPesqTipoContaBem = source("dtsPesqTipoContaBem", cdsPesqTipoContaBem);
    dtsPesqContCtbl = source("dtsPesqContCtbl", cdsPesqContCtbl);
    dtsHistPadr = source("dtsHistPadr", qryPesqHistPadr);
    dtsContCtbl = source("dtsContCtbl", qryContCtbl);
}

// The order counts: fields, then CreateDataSet, then the handlers, and last the page record, whose
// callbacks the screen runs later.
DetailPage ParametrizacaoContabil::Install()
{
    defineFields();
    qvl::TClientDataSet *ds = cds();
    ds->CreateDataSet();
    ds->BeforePost = [this](qvl::TDataSet &) { beforePost(); };
    // Post and delete share one handler because both end by sending the list's changes; only a
    // post has checks before it.
    ds->AfterPost = [this](qvl::TDataSet &) { afterPostOrDelete(); };
    ds->AfterDelete = [this](qvl::TDataSet &) { afterPostOrDelete(); };
    // The checks compare the typed code with storedText to tell a changed code from an untouched
    // one, so the row's values have to be noted as soon as an edit or insert starts.
    ds->AfterEdit = [this](qvl::TDataSet &d) { rememberStored(d); };
    ds->AfterInsert = [this](qvl::TDataSet &d) { rememberStored(d); };

    qvl::TDBGrid *grid = p.ui->dbgCtblBemAtivo;
    grid->OnEditButtonClick = [this] { editButtonClick(); };
    // Entering the grid runs the column handler too, so the editing option suits the current
    // column from the moment the grid has the focus.
    grid->OnEnter = [this] { colEnter(); };
    grid->OnColEnter = [this] { colEnter(); };
    grid->OnColExit = [this] { colExit(); };
    grid->OnKeyPress = [this](QChar &key) { keyPress(key); };

    // Not silent: an empty group is reported to the user, and the list is reloaded after the load.
    p.own->sbtCarregaCtblGrupo->OnClick = [this] { CarregaCtblGrupo(false); };
    using R = EnableRule;
    return {.tab = p.ui->tshCtblBemAtivo,
            .data = cds(),
            .load = [this] { Atualiza_CtblBem(); },
            .enabling = {.insert = R::when(nB | nW),
                         .alter = R::when(nB | nR | nW),
                         .del = R::when(nB | nR | nW),
                         .search = R::when(nB | nR | nG),
                         .refresh = R::when(nB | nR),
                         .postCancel = R::when(nE),
                         .filtro = R::keep(),
                         .carregaCtbl = R::when(nB | nW)},
            // The account's picture is the session's: known once the screen has connected.
            .onCreate =
                [this] {
                    // Keep this number equal to AccountPicture, or the grid would show accounts
                    // with another mask than the search and the check use.
                    if (qvl::TField *f = cds()->FindField(QStringLiteral("CDCONTCTBLBEM")))
                        f->SetEditMask(qvl::Quorvel::DBPict(2));
                },
            .afterNewAsset = [this] { CarregaCtblGrupo(true); },
            .closesWithCompany = true};
}

void ParametrizacaoContabil::Atualiza_CtblBem()
{
    load(cds(), qvl::saPanel, wire::method::GetCtblBemAtivo, company(), asset());
}

// With all set, P_TCDHISTPADR is T and the search dialog gets its list; Vd_HistPadr instead passes
// the one code it wants to find.
void ParametrizacaoContabil::openHistPadr(const QString &code, bool all)
{
    // Closing first makes Open run the query again with the new parameters instead of leaving the
    // earlier result in place.
    qryPesqHistPadr->Close();
    qryPesqHistPadr->ParamByName(QStringLiteral("P_TCDHISTPADR")).SetAsString(all ? QStringLiteral("T") : QString());
    qryPesqHistPadr->ParamByName(QStringLiteral("P_CDHISTPADR")).SetAsString(code);
    qryPesqHistPadr->Open();
}

// Each branch fetches the choices, shows the search dialog and copies the chosen code with its
// description into the row. The row goes into edit only after a choice is confirmed, so a
// cancelled dialog leaves it untouched.
void ParametrizacaoContabil::editButtonClick()
{
    qvl::TDBGrid *grid = p.ui->dbgCtblBemAtivo;
    qvl::TClientDataSet *ds = cds();
    if (selected(grid, Type)) {
        {
            // The inner block ends the busy indicator before the dialog opens; otherwise it would
            // stay up while the user is choosing.
            qvl::BusyGuard busy(p.screen, qvl::saPanel);
            cdsPesqTipoContaBem->SetData(qvl::Consiste::CheckResultServ(
                p.netBem->call(wire::method::GetPesqTipoContaBem, company(), asset()), true, 0));
        }
        if (!qvl::Pesquisa::Pesquisar(dtsPesqTipoContaBem, title("TIPOCONTA", "TIPOCONTA_N_CAD"), false, true))
            return;
        startEdit(ds);
        field(ds, Type)->SetAsString(text(cdsPesqTipoContaBem, "CDTIPOCONTABEM"));
        field(ds, "NMTIPOCONTABEM")->SetAsString(text(cdsPesqTipoContaBem, "NMTIPOCONTABEM"));
    } else if (selected(grid, Account)) {
        // Set at each search and not in defineFields, because the picture is known only once the
        // screen has connected.
        field(cdsPesqContCtbl, "CDCONTCTBL")->SetEditMask(qvl::Quorvel::DBPict(AccountPicture));
        {
            qvl::BusyGuard busy(p.screen->window(), qvl::saPanel);
            cdsPesqContCtbl->SetData(qvl::Consiste::CheckResultServ(
                p.netBem->call(wire::method::GetPesqContCtbl, company(), asset()), true, 0));
        }
        if (!qvl::Pesquisa::Pesquisar(dtsPesqContCtbl, title("CONTCTBL", "CONTCTBL_N_CAD"), false, true))
            return;
        startEdit(ds);
        field(ds, Account)->SetAsString(text(cdsPesqContCtbl, "CDCONTCTBL"));
        field(ds, "NMCONTCTBL")->SetAsString(text(cdsPesqContCtbl, "NMCONTCTBL"));
    } else if (selected(grid, History)) {
        openHistPadr(QString(), true);
        if (!qvl::Pesquisa::Pesquisar(dtsHistPadr, msg("HISTPADR"), false, true))
            return;
        startEdit(ds);
        field(ds, History)->SetAsString(text(qryPesqHistPadr, "CDHISTPADR"));
        field(ds, "DSHISTPADR")->SetAsString(text(qryPesqHistPadr, "DSHISTPADR"));
    }
}

// Asks the server for the rows that match the code and takes the name from the first. A new row
// needs exactly one match: none fails with TIPOCTBL_N_CAD, two with TIPOCTBL_CAD. An empty code
// fails only when required.
void ParametrizacaoContabil::Vd_TipoConta(bool required)
{
    qvl::TClientDataSet *ds = cds();
    qvl::TDBGrid *grid = p.ui->dbgCtblBemAtivo;
    if (text(ds, Type).isEmpty()) {
        if (required)
            failAt(grid, Type, "TIPOCTBL_INF");
        return;
    }
    try {
        // The adjusted code, not the typed text, is what the server is asked for and what is
        // compared with storedText.
        const QString code = qvl::Consiste::Ajusta(text(ds, Type), 6);
        field(ds, Type)->SetAsString(code);
        load(cdsVd_TipoConta, 0, wire::method::GetVd_TipoConta, company(), code, asset());
        const int n = cdsVd_TipoConta->RecordCount();
        if (ds->State() == qvl::DataSetState::Edit) {
            // An edit that keeps the stored code passes whatever the count, so the other columns
            // can still be changed when that type is no longer registered.
            if (code != storedText(Type)) {
                if (n < 1)
                    failAt(grid, Type, "TIPOCTBL_N_CAD");
                if (n > 1)
                    failAt(grid, Type, "TIPOCTBL_CAD");
            }
        } else if (n <= 0) {
            failAt(grid, Type, "TIPOCTBL_N_CAD");
        } else if (n >= 2) {
            failAt(grid, Type, "TIPOCTBL_CAD");
        }
        // A count of 0 can reach this point for an unchanged code in an edit; the name is then
        // left as it is.
        if (n > 0) {
            cdsVd_TipoConta->First();
            field(ds, Type)->SetAsString(text(cdsVd_TipoConta, "CDTIPOCONTABEM"));
            field(ds, "NMTIPOCONTABEM")->SetAsString(text(cdsVd_TipoConta, "NMTIPOCONTABEM"));
        }
    } catch (...) {
        // Failures of the server call land here too, so the user is brought back to the code in
        // these cases as well. The rethrow is needed to stop a post that is under way.
        focusColumn(grid, Type);
        throw;
    }
}

// Follows the same count rules as Vd_TipoConta, but the account is not adjusted to a length and
// must also fit the accounting picture.
void ParametrizacaoContabil::Vd_ContCtbl(bool required)
{
    qvl::TClientDataSet *ds = cds();
    qvl::TDBGrid *grid = p.ui->dbgCtblBemAtivo;
    if (text(ds, Account).isEmpty()) {
        if (required)
            failAt(grid, Account, "CTBL_INF");
        return;
    }
    try {
        const QString account = text(ds, Account);
        // The argument order differs from GetVd_TipoConta: here the account comes before the
        // company.
        load(cdsVd_ContCtbl, 0, wire::method::GetVd_ContCtbl, account, company(), asset());
        const int n = cdsVd_ContCtbl->RecordCount();
        const bool edited = ds->State() == qvl::DataSetState::Edit;
        const bool changed = account != storedText(Account);
        // A new or changed account is tested against the picture before the counts are looked at,
        // so a malformed account is reported as such and not as unregistered. If 1102 is stored
        // and only the history changes, neither this test nor the count test applies.
        if (!edited || changed)
            qvl::Tabvalid::ValidEx(dtsContCtbl, AccountPicture, account, qvl::Tabvalid::voPicture, QString(), true);
        if (edited) {
            if (changed && n < 1)
                failAt(grid, Account, "CTBL_N_CAD");
            if (changed && n > 1)
                failAt(grid, Account, "CTBL_CAD");
        } else if (n <= 0) {
            failAt(grid, Account, "CTBL_N_CAD");
        } else if (n >= 2) {
            failAt(grid, Account, "CTBL_CAD");
        }
        if (n > 0) {
            cdsVd_ContCtbl->First();
            // The account is written back as the server returned it, so the row holds the
            // registered form.
            field(ds, Account)->SetAsString(text(cdsVd_ContCtbl, "CDCONTCTBL"));
            field(ds, "NMCONTCTBL")->SetAsString(text(cdsVd_ContCtbl, "NMCONTCTBL"));
        }
    } catch (...) {
        focusColumn(grid, Account);
        throw;
    }
}

// Unlike the other two checks, this one looks the code up even when it has not changed. With a
// code present the row must be in edit or insert, because the description is written without
// testing the state; colExit and beforePost both meet this.
void ParametrizacaoContabil::Vd_HistPadr(bool required)
{
    qvl::TClientDataSet *ds = cds();
    // A field can be written only while the row is being edited, hence the test before the
    // adjusted code is put back.
    if (editing(ds))
        field(ds, History)->SetAsString(qvl::Consiste::Ajusta(text(ds, History), 4));
    const QString code = text(ds, History);
    if (required && code.isEmpty())
        failAt(p.ui->dbgCtblBemAtivo, History, "CDHISTPADR_INF");
    if (code.isEmpty())
        return;
    openHistPadr(code, false);
    if (qryPesqHistPadr->IsEmpty())
        fail("CDHISTPADR_INV");
    field(ds, "DSHISTPADR")->SetAsString(text(qryPesqHistPadr, "DSHISTPADR"));
}

// The first check that fails throws, which abandons the post before anything is stamped on the
// row.
void ParametrizacaoContabil::beforePost()
{
    Vd_TipoConta(true);
    Vd_ContCtbl(true);
    Vd_HistPadr(true);
    qvl::TClientDataSet *ds = cds();
    // The key and the including operator are set once, on insertion; later edits change only the
    // updating operator below.
    if (ds->State() == qvl::DataSetState::Insert) {
        field(ds, "CDEMPRESA")->SetAsString(company());
        field(ds, "CDBEMATIVO")->SetAsString(asset());
        field(ds, "CDOPEINCCTBLBEM")->SetAsString(operador());
    }
    field(ds, "CDOPEATUCTBLBEM")->SetAsString(operador());
}

// Runs once the list already holds the change, so a failure on the server is reported after the
// local post or delete.
void ParametrizacaoContabil::afterPostOrDelete()
{
    sendChanges(cds(), wire::method::SetCtblBemAtivo, QString(), true);
}

// Only the three code columns accept typing; the description columns are filled by the searches
// and checks.
void ParametrizacaoContabil::colEnter()
{
    qvl::TDBGrid *grid = p.ui->dbgCtblBemAtivo;
    enterColumn(grid);
    const bool code = selected(grid, Type) || selected(grid, Account) || selected(grid, History);
    if (code)
        grid->SetOptions(grid->Options() | qvl::dgEditing);
    else
        grid->SetOptions(grid->Options() & ~qvl::TGridOptions(qvl::dgEditing));
    const qvl::DataSetState st = cds()->State();
    // Gives the history column its search button when it is entered on a new or browsed row. Once
    // the button is there, the inner test skips the work.
    if (selected(grid, History) && (st == qvl::DataSetState::Insert || st == qvl::DataSetState::Browse)) {
        const int c = grid->ColumnByField(QString::fromLatin1(History));
        if (c >= 0 && !grid->Columns()[c].ellipsis) {
            grid->Column(c).ellipsis = true;
            grid->SetColumns(grid->Columns());
        }
    }
}

// Checks the column being left with required false, so a code may stay empty for now and is
// demanded only by beforePost.
void ParametrizacaoContabil::colExit()
{
    qvl::TClientDataSet *ds = cds();
    if (!editing(ds))
        return;
    qvl::TDBGrid *grid = p.ui->dbgCtblBemAtivo;
    if (inColumn(Type)) {
        // The typed text may still be in the cell's editor; it has to reach the row first, as the
        // check reads the field and not the grid.
        grid->updateRecord();
        Vd_TipoConta(false);
    } else if (inColumn(Account)) {
        if (selected(grid, Account)) // still in the cell (a post): its typed text first
            field(ds, Account)->SetAsString(qvl::Consiste::GridText(grid));
        // Dots must go before the check, so that 1.1.02 is compared and looked up as 1102, the
        // form in which accounts are stored.
        field(ds, Account)->SetAsString(withoutDots(text(ds, Account)));
        Vd_ContCtbl(false);
    } else if (inColumn(History)) {
        grid->updateRecord();
        Vd_HistPadr(false);
    }
}

// Drops a key by setting it to 0. An accepted key starts the edit and clears the description, so
// that an old name does not stand beside a new code until the check fills it in again.
void ParametrizacaoContabil::keyPress(QChar &key)
{
    qvl::TDBGrid *grid = p.ui->dbgCtblBemAtivo;
    qvl::TClientDataSet *ds = cds();
    const bool backspace = key == QChar(8);
    const char *nameField = selected(grid, Type) ? "NMTIPOCONTABEM" : selected(grid, History) ? "DSHISTPADR" : nullptr;
    if (nameField) {
        // Ctrl+C and Ctrl+V arrive as control characters, not digits, and are dropped here; only
        // the account column lets them through.
        if (!key.isDigit() && !backspace) {
            key = QChar(0);
            return;
        }
        startEdit(ds);
        field(ds, nameField)->Clear();
        return;
    }
    if (!selected(grid, Account))
        return;
    const bool copyPaste = key == QChar(3) || key == QChar(22); // Ctrl+C, Ctrl+V
    if (!key.isDigit() && !backspace && !copyPaste) {
        key = QChar(0);
        return;
    }
    if (copyPaste)
        grid->setFocus(Qt::OtherFocusReason);
    startEdit(ds);
    field(ds, "NMCONTCTBL")->Clear();
}

// Silent mode accepts a group without accounts and skips the reload. It does not relax the result
// check on the store, which is the same in both modes.
void ParametrizacaoContabil::CarregaCtblGrupo(bool silent)
{
    const QString group = assetGroup();
    // The rows fetched here only show whether the group has accounts; the store below sends the
    // group code, not these rows.
    load(cdsCtblGrupoBem, 0, wire::method::GetCtblGrupoBem, company(), group, asset());
    if (cdsCtblGrupoBem->IsEmpty()) {
        if (silent)
            return;
        p.ui->dbgCtblBemAtivo->setFocus(Qt::OtherFocusReason);
        fail("CTBLGRUPO_N_CAD");
    }
    qvl::Consiste::CheckResultServ(
        p.netBem->call(wire::method::SetCtblBemAtivoGrupo, company(), asset(), group, operador(), operador()), true, 0);
    if (!silent)
        refresh();
}

} // namespace qpx
