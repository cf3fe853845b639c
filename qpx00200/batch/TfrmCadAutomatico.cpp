/*
 * Runs a batch change over a range of assets. Leaving an edit checks its code with the server and
 * fills in the name. Confirmar repeats these checks in sequence, turns the four indicator combos
 * into codes held in shared variables, sends everything in one CadastAuto call and reports the
 * summary code that comes back. The combos hold message texts, so codeOf has to map a text back to
 * its key. A refusal by MensErro does not return, so each check can rely on the ones before it
 * having passed.
 */
#include "batch/TfrmCadAutomatico.h"
#include "ui_TfrmCadAutomatico.h"

#include "batch/AssetScreenLink.h"
#include "batch/BatchOutcome.h"
#include "shared/ModuleVariables.h"

#include "qvl/core/Showavi.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/db/ADOIBQuery.h"
#include "qvl/net/NetConnection.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Messages.h"
#include "qvl/services/Pesquisa.h"
#include "qvl/ui/TBtnPesquisa.h"
#include "qvl/ui/TDBComboBox.h"
#include "qvl/ui/TEdit.h"

#include <QFile>

using qvl::Consiste::CheckResultServ;
using qvl::Consiste::MensErro;

namespace {

// Returns the new field so that a caller can go on setting it up. With an empty label the field
// keeps its default display label, which is enough for hidden fields and for data sets that are
// only read by name.
qvl::TField *declare(qvl::TDataSet *ds, const char *name, int size, const QString &label = {}, bool visible = true)
{
    qvl::TField *f = ds->AddField(QString::fromLatin1(name), qvl::FieldType::String, size);
    if (!label.isEmpty())
        f->SetDisplayLabel(label);
    f->SetVisible(visible);
    return f;
}

// The flag values written to V_PisCof, stmodifCadAuto and StUpdt.
const QString Sim = QStringLiteral("S");
const QString Nao = QStringLiteral("N");

} // namespace

// The first two characters of each key are the code sent to the server, so "10_IDTP" stands for
// "10". A new key must keep that shape, because codeOf cuts the code out with left(2), and it
// needs a text in the message resource.
QStringList TfrmCadAutomatico::TipoKeys()
{
    return {"09_IDTP", "10_IDTP", "11_IDTP", "99_IDTP"};
}
QStringList TfrmCadAutomatico::IdentKeys()
{
    return {"01_IDIDEN", "02_IDIDEN", "03_IDIDEN", "04_IDIDEN", "05_IDIDEN", "06_IDIDEN", "99_IDIDEN"};
}
QStringList TfrmCadAutomatico::IndicKeys()
{
    return {"01_IDINDI", "02_IDINDI", "03_IDINDI", "09_IDINDI"};
}
QStringList TfrmCadAutomatico::ParcKeys()
{
    return {"01_IDNRPAR", "02_IDNRPAR", "03_IDNRPAR", "04_IDNRPAR"};
}

TfrmCadAutomatico::TfrmCadAutomatico(QWidget *parent)
    : qvl::TfrmRotiGeral(parent), ui(std::make_unique<Ui::TfrmCadAutomatico>())
{
    setObjectName(QStringLiteral("frmCadAutomatico"));
    setWindowTitle(QStringLiteral("Cadastramento Automático"));
    SetCodTela(QStringLiteral("QPX00202"));
    boStCriado = true;

    auto *content = new QWidget(this);
    ui->setupUi(content);
    SetContent(content);
    // Must come before fillCombos, which takes the combo items from these messages.
    msgPadrao->LoadFromResource(QStringLiteral(":/qpx00202/TfrmCadAutomatico.msg"));

    // The order matters: connectEvents copies the query and source pointers made by declareData
    // into its handlers, so they must exist by then. The combos are filled while no OnChange is
    // attached, so filling them cannot run dbcTpAprpPIS_CoChange.
    declareData();
    fillCombos();
    connectEvents();
}

TfrmCadAutomatico::~TfrmCadAutomatico()
{
    // FormClose may have cleared the pointer already and a newer screen may have taken it. The
    // comparison leaves that newer screen's pointer alone.
    if (frmCadAutomatico == this)
        frmCadAutomatico = nullptr;
}

void TfrmCadAutomatico::declareData()
{
    auto dataSet = [this](const char *name) {
        auto *cds = new qvl::TClientDataSet(this);
        cds->setObjectName(QString::fromLatin1(name));
        return cds;
    };
    cdsPesqBem = dataSet("cdsPesqBem");
    declare(cdsPesqBem, "CDPATRIBEMATIVO", 30, QStringLiteral("Cod.Patrimonio"));
    declare(cdsPesqBem, "NMBEMATIVO", 50, QStringLiteral("Nome"));
    // Holds the answer of vdBem and is read by field name only, so its fields need no captions.
    cdsVd_BemCadAuto = dataSet("cdsVd_BemCadAuto");
    declare(cdsVd_BemCadAuto, "CDPATRIBEMATIVO", 30);
    declare(cdsVd_BemCadAuto, "NMBEMATIVO", 50);
    cdsResultado = dataSet("cdsResultado");
    // The summary code is hidden because it is meant for showResult, not for the list of assets.
    declare(cdsResultado, "CDERRO", 50, {}, false);
    qpx::DeclareOutcomeFields(cdsResultado); // the range's assets with what each took or kept

    auto query = [this](const char *name) {
        // One name serves three purposes: "qryPesqRegime" is the object name, gives the catalogue
        // entry "qpx00202/qryPesqRegime" and the resource ":/qpx00202/sql/qryPesqRegime.sql".
        // Renaming a query here means renaming the other two with it.
        return qvl::TADOIBQuery::FromCatalog(this, QString::fromLatin1(name),
                                             QStringLiteral("qpx00202/") + QLatin1String(name), // run by the server
                                             QStringLiteral(":/qpx00202/sql/%1.sql").arg(QLatin1String(name)));
    };
    auto source = [this](const char *name, qvl::TDataSet *ds) {
        auto *dts = new qvl::TDataSource(this);
        dts->setObjectName(QString::fromLatin1(name));
        dts->SetDataSet(ds);
        return dts;
    };
    // The lookup lists show code and name; the other columns travel hidden.
    qryPesqGrupoBem = query("qryPesqGrupoBem");
    declare(qryPesqGrupoBem, "CHAVE", 8, {}, false);
    declare(qryPesqGrupoBem, "CDGRUPOBEM", 6, QStringLiteral("Código"));
    declare(qryPesqGrupoBem, "NMGRUPOBEM", 50, QStringLiteral("Nome"));
    qryPesqTpDeprec = query("qryPesqTpDeprec");
    declare(qryPesqTpDeprec, "CHAVE", 8, {}, false);
    declare(qryPesqTpDeprec, "CDTIPODEPREC", 6, QStringLiteral("Codigo"));
    declare(qryPesqTpDeprec, "NMTIPODEPREC", 50, QStringLiteral("Nome"));
    qryPesqRegime = query("qryPesqRegime");
    declare(qryPesqRegime, "CHAVE", 8, {}, false);
    declare(qryPesqRegime, "CDREGIMEBEM", 6, QStringLiteral("Código"));
    declare(qryPesqRegime, "NMREGIMEBEM", 50, QStringLiteral("Nome"));
    dtsPesqGrupoBem = source("dtsPesqGrupoBem", qryPesqGrupoBem);
    dtsPesqTpDeprec = source("dtsPesqTpDeprec", qryPesqTpDeprec);
    dtsPesqRegime = source("dtsPesqRegime", qryPesqRegime);

    // These three check a typed code in vdCode. They declare no fields here, as nothing displays
    // them and vdCode reads the result by name after opening.
    qryVd_GrupoBem = query("qryVd_GrupoBem");
    qryVd_TipoDeprec = query("qryVd_TipoDeprec");
    qryVd_RegimeBem = query("qryVd_RegimeBem");
}

void TfrmCadAutomatico::fillCombos()
{
    // With blank set, an empty text becomes item 0, and setDependent relies on finding it there.
    // The type combo is filled without one, so its list offers no way back to an empty choice.
    auto fill = [this](qvl::TDBComboBox *combo, const QStringList &keys, bool blank) {
        QStringList texts;
        if (blank)
            texts << QString();
        for (const QString &k : keys)
            texts << msgPadrao->Msg(k);
        combo->SetItems(texts);
        combo->setCurrentIndex(-1); // nothing chosen yet
    };
    fill(ui->dbcTpAprpPIS_Co, TipoKeys(), false);
    fill(ui->dbcIdIdenfiBem, IdentKeys(), true);
    fill(ui->dbcIndcUtil, IndicKeys(), true);
    fill(ui->dbcNumParc, ParcKeys(), true);
}

void TfrmCadAutomatico::connectEvents()
{
    ui->btpBemInic->OnClick = [this] { rangePick(ui->edtCdBemInic, ui->edtNmBemInic); };
    ui->btpBemFin->OnClick = [this] { rangePick(ui->edtCdBemFin, ui->edtNmBemFin); };
    ui->edtCdBemInic->OnExit = [this] { VdBemIni(); };
    ui->edtCdBemFin->OnExit = [this] { VdBemFin(); };

    // Changing a code clears the name beside it, so a name never stays next to a code it does not
    // belong to. For the same reason the methods that fill a pair write the code first and the
    // name second; the other way round, the change of code could wipe the name just set.
    const struct {
        qvl::TEdit *code, *name;
    } pairs[] = {{ui->edtCdBemInic, ui->edtNmBemInic},
                 {ui->edtCdBemFin, ui->edtNmBemFin},
                 {ui->edtCdGrBem, ui->edtNmGrBem},
                 {ui->edtCdTpDepr, ui->edtNmTpDepr},
                 {ui->edtCdRegime, ui->edtNmRegime}};
    for (const auto &pair : pairs) {
        // The pointer is copied out because the pairs array is gone when the handler runs.
        qvl::TEdit *name = pair.name;
        pair.code->OnChange = [name] { name->clear(); };
    }

    const struct {
        qvl::TBtnPesquisa *button;
        qvl::TDataSource *list;
        qvl::TADOIBQuery *query;
        qvl::TEdit *code, *name;
        const char *codeField, *nameField, *title;
    } lookups[] = {
        {ui->btpGrBem, dtsPesqGrupoBem, qryPesqGrupoBem, ui->edtCdGrBem, ui->edtNmGrBem, "CDGRUPOBEM", "NMGRUPOBEM",
         "Grupo de Bem|Não há Grupo de Bem Cadastrado."},
        {ui->btpTpDepr, dtsPesqTpDeprec, qryPesqTpDeprec, ui->edtCdTpDepr, ui->edtNmTpDepr, "CDTIPODEPREC",
         "NMTIPODEPREC", "Tipo de Depreciação|Não há Tipo de Depreciação Cadastrado."},
        {ui->btpRegime, dtsPesqRegime, qryPesqRegime, ui->edtCdRegime, ui->edtNmRegime, "CDREGIMEBEM", "NMREGIMEBEM",
         "Regime de Propriedade|Não há Regime Cadastrado."},
    };
    for (const auto &l : lookups) {
        // The handlers capture this copy by value. A reference to the loop element would dangle
        // once connectEvents returns and its table is destroyed.
        const auto lookup = l;
        l.button->setDataSource(l.list);
        l.button->SetAssociate(l.code);
        // The text has two parts split by a bar. The button gets the whole of it as title, and
        // section(…, 1) takes what follows the bar, such as "Não há Regime Cadastrado.", as the
        // message for an empty list.
        const QString title = QString::fromUtf8(l.title);
        l.button->setTitle(title);
        l.button->setEmptyError(title.section(QLatin1Char('|'), 1));
        l.button->OnBeforePesq = [lookup] {
            qvl::BusyGuard busy(lookup.button->window(), qvl::saCursor);
            // The query is closed and opened again at each search, so the list follows the company
            // now on the asset screen and not the one of an earlier search.
            lookup.query->Close();
            lookup.query->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(qpx::AssetScreenCompany());
            lookup.query->Open();
        };
        l.button->OnAfterPesq = [lookup] {
            lookup.code->setText(lookup.query->FieldByName(QString::fromLatin1(lookup.codeField))->AsString());
            lookup.name->setText(lookup.query->FieldByName(QString::fromLatin1(lookup.nameField))->AsString());
        };
    }
    ui->edtCdGrBem->OnExit = [this] { VdGrupoBem(); };
    ui->edtCdTpDepr->OnExit = [this] { VdTipoDeprec(); };
    ui->edtCdRegime->OnExit = [this] { VdRegime(); };
    ui->dbcTpAprpPIS_Co->OnChange = [this] { dbcTpAprpPIS_CoChange(); };
}

// --- Range ---------------------------------------------------------------------------------

void TfrmCadAutomatico::rangePick(qvl::TEdit *code, qvl::TEdit *name)
{
    {
        // The inner block ends the busy cursor before the selection dialog opens; otherwise the
        // user would choose under a wait cursor.
        qvl::BusyGuard busy(this, qvl::saCursor);
        cdsPesqBem->SetData(CheckResultServ(
            qpx::AssetScreenConnection().call(qpx::wire::method::FiltrSeqCadAuto, qpx::AssetScreenCompany()), true, 0));
    }
    const QString title =
        msgPadrao->Msg(QStringLiteral("BEM")) + QLatin1Char('|') + msgPadrao->Msg(QStringLiteral("BEM_N_CAD"));
    // Without a selection both edits keep what they had.
    if (!qvl::Pesquisa::Pesquisar(cdsPesqBem, title))
        return;
    code->setText(cdsPesqBem->FieldByName(QStringLiteral("CDPATRIBEMATIVO"))->AsString());
    name->setText(cdsPesqBem->FieldByName(QStringLiteral("NMBEMATIVO"))->AsString());
}

void TfrmCadAutomatico::vdBem(qvl::TEdit *code, qvl::TEdit *name, const char *emptyKey)
{
    // A range end is mandatory, so a blank one is refused here, whereas vdCode lets a blank code
    // pass. The focus is set before MensErro because nothing after that call runs.
    if (code->text().trimmed().isEmpty()) {
        code->setFocus();
        MensErro(msgPadrao->Msg(QString::fromLatin1(emptyKey)), true);
    }
    {
        qvl::BusyGuard busy(this, qvl::saCursor);
        cdsVd_BemCadAuto->SetData(
            CheckResultServ(qpx::AssetScreenConnection().call(qpx::wire::method::Vd_BemCadAuto,
                                                              qpx::AssetScreenCompany(), code->text()),
                            true, 0));
    }
    // No record means that the company has no asset with this code. Past this test the first
    // record can be read.
    if (cdsVd_BemCadAuto->IsEmpty()) {
        code->setFocus();
        MensErro(msgPadrao->Msg(QStringLiteral("BEM_N_CAD")), true);
    }
    // The edit takes the code as the server returned it, and the range comparison in
    // sbtConfirmaClick then works on that text.
    code->setText(cdsVd_BemCadAuto->FieldByName(QStringLiteral("CDPATRIBEMATIVO"))->AsString());
    name->setText(cdsVd_BemCadAuto->FieldByName(QStringLiteral("NMBEMATIVO"))->AsString());
}

void TfrmCadAutomatico::VdBemIni()
{
    vdBem(ui->edtCdBemInic, ui->edtNmBemInic, "SEQINI_N_INF");
}
void TfrmCadAutomatico::VdBemFin()
{
    vdBem(ui->edtCdBemFin, ui->edtNmBemFin, "SEQFIN_N_INF");
}

// --- Codes ---------------------------------------------------------------------------------

void TfrmCadAutomatico::vdCode(qvl::TEdit *code, qvl::TEdit *name, qvl::TADOIBQuery *query, const char *param,
                               const char *codeField, const char *nameField, const char *unknownKey)
{
    if (code->text().trimmed().isEmpty())
        return;
    // The adjusted code is written back before the query runs, so on a refusal the user sees the
    // value that was looked up.
    const QString adjusted = qvl::Consiste::Ajusta(code->text(), 6);
    code->setText(adjusted);
    {
        qvl::BusyGuard busy(this, qvl::saCursor);
        // Closed first so that the new parameters take effect on opening; the same query serves
        // each later check of this edit.
        query->Close();
        query->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(qpx::AssetScreenCompany());
        query->ParamByName(QString::fromLatin1(param)).SetAsString(adjusted);
        query->Open();
    }
    if (query->IsEmpty()) {
        code->setFocus();
        MensErro(msgPadrao->Msg(QString::fromLatin1(unknownKey)), true);
    }
    code->setText(query->FieldByName(QString::fromLatin1(codeField))->AsString());
    name->setText(query->FieldByName(QString::fromLatin1(nameField))->AsString());
}

void TfrmCadAutomatico::VdGrupoBem()
{
    vdCode(ui->edtCdGrBem, ui->edtNmGrBem, qryVd_GrupoBem, "P_CDGRUPOBEM", "CDGRUPOBEM", "NMGRUPOBEM", "GRBEM_N_CAD");
}
void TfrmCadAutomatico::VdTipoDeprec()
{
    vdCode(ui->edtCdTpDepr, ui->edtNmTpDepr, qryVd_TipoDeprec, "P_CDTIPODEPREC", "CDTIPODEPREC", "NMTIPODEPREC",
           "TPDEPR_N_CAD");
}
void TfrmCadAutomatico::VdRegime()
{
    vdCode(ui->edtCdRegime, ui->edtNmRegime, qryVd_RegimeBem, "P_CDREGIMEBEM", "CDREGIMEBEM", "NMREGIMEBEM",
           "REGIME_N_CAD");
}

// --- PIS/COFINS ----------------------------------------------------------------------------

void TfrmCadAutomatico::setDependent(qvl::TDBComboBox *combo, bool enabled)
{
    // Enabling leaves the current choice as it is. Disabling also selects item 0, which is blank
    // only in combos filled with the blank item, so the type combo must not be passed here.
    combo->setEnabled(enabled);
    combo->setColor(enabled ? QStringLiteral("clWindow") : QStringLiteral("clBtnFace"));
    if (!enabled)
        combo->setCurrentIndex(0); // the blank item
}

// The type decides which other indicators apply. "10" opens all three, "09" and "11" open
// identification and use but blank the instalments, and "99" blanks and closes all three. With no
// type chosen, only the instalments are closed.
void TfrmCadAutomatico::dbcTpAprpPIS_CoChange()
{
    const QString type = codeOf(ui->dbcTpAprpPIS_Co, TipoKeys());
    const bool none = type == QLatin1String("99");
    setDependent(ui->dbcIdIdenfiBem, !none);
    setDependent(ui->dbcIndcUtil, !none);
    setDependent(ui->dbcNumParc, type == QLatin1String("10"));
}

// Finds the code by comparing the shown text with each key's message: the text of "03_IDINDI"
// gives "03". Nothing chosen, the blank item and an unmatched text all give an empty code. Texts
// within one combo must differ, as the first match wins.
QString TfrmCadAutomatico::codeOf(qvl::TDBComboBox *combo, const QStringList &keys) const
{
    const QString text = combo->currentText();
    if (text.isEmpty())
        return {};
    for (const QString &k : keys)
        if (msgPadrao->Msg(k) == text)
            return k.left(2);
    return {};
}

// Ends in one of three ways: a complete set is stored with V_PisCof "S", an entirely empty set
// clears the codes with "N", and anything in between is refused at the first gap.
void TfrmCadAutomatico::Vd_PisCof()
{
    const QString t = ui->dbcTpAprpPIS_Co->currentText(), i = ui->dbcIdIdenfiBem->currentText(),
                  u = ui->dbcIndcUtil->currentText(), n = ui->dbcNumParc->currentText();
    const QString type = codeOf(ui->dbcTpAprpPIS_Co, TipoKeys());
    const bool t99 = type == QLatin1String("99");
    const bool noInstallments = t99 || type == QLatin1String("09") || type == QLatin1String("11");
    // What counts as complete depends on the type: "99" needs nothing else, "09" and "11" also
    // need identification and use, and "10" needs all four. An empty type is never complete.
    const bool complete =
        !t.isEmpty() && (!i.isEmpty() || t99) && (!u.isEmpty() || t99) && (!n.isEmpty() || noInstallments);
    if (complete) {
        // A combo left blank stores an empty code, so type "99" gives "99" and three empty
        // strings.
        V_IDTPAPROP = type;
        V_IDIDENTBEM = codeOf(ui->dbcIdIdenfiBem, IdentKeys());
        V_IDINDICUTL = codeOf(ui->dbcIndcUtil, IndicKeys());
        V_IDNRPARC = codeOf(ui->dbcNumParc, ParcKeys());
        V_PisCof = Sim;
        return;
    }
    // The variables are shared and may still hold the codes of an earlier confirmation. Clearing
    // them keeps those from being sent with this one.
    if (t.isEmpty() && i.isEmpty() && u.isEmpty() && n.isEmpty()) {
        V_IDTPAPROP.clear();
        V_IDIDENTBEM.clear();
        V_IDINDICUTL.clear();
        V_IDNRPARC.clear();
        V_PisCof = Nao;
        return;
    }
    const struct {
        bool gap;
        qvl::TDBComboBox *combo;
        const char *key;
    } gaps[] = {
        {t.isEmpty(), ui->dbcTpAprpPIS_Co, "TPAprop_Inf"},
        {i.isEmpty(), ui->dbcIdIdenfiBem, "IdentfBemInf_Inf"},
        {u.isEmpty(), ui->dbcIndcUtil, "IndcUtl_Inf"},
        {n.isEmpty(), ui->dbcNumParc, "NrParc_Inf"},
    };
    // Only partly filled sets get here, so at least one gap exists. The instalment gap is never
    // reported for "09" or "11": if such a set is incomplete, identification or use is missing and
    // is refused first.
    for (const auto &g : gaps)
        if (g.gap) {
            g.combo->setFocus();
            MensErro(msgPadrao->Msg(QString::fromLatin1(g.key)), true);
        }
}

// --- Confirm -------------------------------------------------------------------------------

void TfrmCadAutomatico::sbtConfirmaClick()
{
    // The exit checks are repeated because an edit can change without its exit having run, for
    // example through a pick button. The first refusal ends the event, so nothing is sent unless
    // all of them pass.
    VdBemIni();
    VdBemFin();
    VdGrupoBem();
    VdTipoDeprec();
    VdRegime();
    Vd_PisCof();
    // Character codes, as the server compares them: "10" comes before "9".
    if (ui->edtCdBemFin->text() < ui->edtCdBemInic->text()) {
        // Only a last code below the first is refused. Equal codes pass and make a range of one
        // asset.
        ui->edtCdBemFin->setFocus();
        MensErro(msgPadrao->Msg(QStringLiteral("SEQFIN_<_SEQINI")), true);
    }
    // At least one change must be asked for. V_PisCof is current here because Vd_PisCof has just
    // set it; a code edit is empty when the user wants no new value for it.
    if (ui->edtCdGrBem->text().isEmpty() && ui->edtCdTpDepr->text().isEmpty() && ui->edtCdRegime->text().isEmpty() &&
        V_PisCof == Nao) {
        ui->edtCdGrBem->setFocus();
        MensErro(msgPadrao->Msg(QStringLiteral("N_MOD_MARC")), true);
    }
    {
        // A large range takes a while: the window keeps painting under the panel meanwhile.
        qvl::BusyGuard busy(this, qvl::saPanel);
        qvl::ShowAviStep(QStringLiteral("Alterando os bens do intervalo..."));
        // Edits and indicators left empty travel as empty strings. The test above guarantees that
        // at least one of them carries a value.
        const QVariant answer = qpx::AssetScreenConnection().callWaiting(
            qpx::wire::method::CadastAuto, ui->edtCdGrBem->text(), ui->edtCdTpDepr->text(), ui->edtCdRegime->text(),
            qpx::AssetScreenCompany(), ui->edtCdBemInic->text(), ui->edtCdBemFin->text(), qvl::rpc::Ref(V_IDTPAPROP),
            qvl::rpc::Ref(V_IDIDENTBEM), qvl::rpc::Ref(V_IDINDICUTL), qvl::rpc::Ref(V_IDNRPARC));
        cdsResultado->SetData(CheckResultServ(answer, true, 0));
    }
    // The panel's block has ended, so the message does not appear beneath it. An answer without
    // records gives an empty code, which matches no outcome and shows nothing.
    showResult(cdsResultado->IsEmpty() ? QString() : cdsResultado->FieldByName(QStringLiteral("CDERRO"))->AsString());
    Confirma();
}

void TfrmCadAutomatico::showResult(const QString &code)
{
    // refreshNow reloads the asset screen at once, and modified leaves a mark in stmodifCadAuto.
    // "01" only refreshes, "02" does both and "03" only marks. The mark is set to "S" here and is
    // not reset by the other outcomes.
    const struct {
        const char *code, *key;
        bool refreshNow, modified;
    } outcomes[] = {
        {"01", "Cadastr_OK", true, false},
        {"02", "Bens_Depr", true, true},
        {"03", "N_BEM_MOD", false, true},
    };
    for (const auto &o : outcomes) {
        if (code != QLatin1String(o.code))
            continue;
        // The keyed message, the counts, and the assets on request.
        qpx::ReportOutcome(msgPadrao->Msg(QString::fromLatin1(o.key)), cdsResultado);
        if (o.refreshNow)
            qpx::RefreshAssetScreen();
        if (o.modified)
            stmodifCadAuto = Sim;
        return;
    }
}

void TfrmCadAutomatico::sbtCancelClick()
{
    // Set before the base handler runs, since that handler may close the screen.
    StUpdt = Nao;
    qvl::TfrmRotiGeral::sbtCancelClick();
}

void TfrmCadAutomatico::FormClose()
{
    // The next opening builds a new, empty screen.
    if (frmCadAutomatico == this)
        frmCadAutomatico = nullptr;
}
