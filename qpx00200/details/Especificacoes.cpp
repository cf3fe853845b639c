/*
 * Edits the specification rows of one asset in a grid where a single visible column, VALOR, stands
 * for three stored ones: text, number and date. The kind of the row's specification decides which
 * of the three VALOR reads, writes and masks. Choosing or typing another specification therefore
 * clears the three values, and the new kind must be in the row before a value can be entered.
 * Install declares the fields, hooks the handlers and only then creates the set. A post is checked
 * in beforePost, sent to the server and followed by a refresh, while a deletion is sent without
 * one.
 */
#include "details/Especificacoes.h"
#include "ui_ManutBemPages.h"

#include "shared/DetailSets.h"
#include "shared/ScreenParts.h"

#include "qvl/core/Showavi.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/data/Format.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Pesquisa.h"
#include "qvl/ui/TDBGrid.h"
#include "qvl/ui/TSpeedButton.h"
#include "ui_TfrmManutBem.h"

#include <QPainter>

namespace qpx {

namespace {

// Codes held in IDESPECIFICABEM. The grid shows them as the messages DATA, VALOR and TEXTO, and
// KindCode turns those texts back into codes.
const QString KindDate = QStringLiteral("01");
const QString KindNumber = QStringLiteral("02");
const QString KindText = QStringLiteral("03");
// Compared with the text already in the cell, before the new key: at 9 characters a tenth is still
// accepted, at 10 the next key is dropped.
constexpr int NumberTextLimit = 9;

const char *const Code = "CDESPECIFICABEM";
const char *const Kind = "IDESPECIFICABEM";
const char *const Valor = "VALOR";

// Clears the three stored values together, so that a value entered for one specification is not
// left behind under another of a different kind.
void clearValues(qvl::TDataSet *ds)
{
    for (const char *name : {"DSESPECBEMATIVO", "VRESPECBEMATIVO", "DTESPECBEMATIVO"})
        field(ds, name)->Clear();
}

} // namespace

Especificacoes::Especificacoes(ScreenParts &parts) : DetailRegister(parts, "cdsEspecBemAtivo", "dtsEspecBemAtivo")
{
    p.ui->dbgEspecBemAtivo->setDataSource(m_source);
}

qvl::TClientDataSet *Especificacoes::cds() const
{
    return m_list;
}

// The reverse of kindGetText: the shown label is compared with the three message texts and the
// first match gives the code. A text that is none of them gives an empty string, which the caller
// takes as "leave the kind alone".
QString Especificacoes::KindCode(const QString &shown, const QString &data, const QString &valor, const QString &texto)
{
    if (shown == data)
        return KindDate;
    if (shown == valor)
        return KindNumber;
    if (shown == texto)
        return KindText;
    return {};
}

// Must run before Install hooks the VALOR and IDESPECIFICABEM handlers, because those are attached
// to the fields declared here.
void Especificacoes::defineFields()
{
    using qvl::FieldType;
    qvl::TClientDataSet *ds = cds();
    // The columns marked as shown are the code, the kind and VALOR. The three stored values stay
    // out of sight and reach the user through VALOR.
    declareFields(
        ds,
        {
            {.name = "CDEMPRESA", .type = FieldType::String, .size = 2},
            {.name = "CDBEMATIVO", .type = FieldType::String, .size = 10},
            {.name = "CDESPECIFICABEM", .type = FieldType::String, .size = 6, .label = "Especificação", .shown = true},
            {.name = "CDOPERATUESPBE", .type = FieldType::String, .size = 12},
            {.name = "DTULTATU", .type = FieldType::DateTime},
            {.name = "CDOPERINCESPBE", .type = FieldType::String, .size = 12},
            {.name = "DTINCESPBE", .type = FieldType::DateTime},
            {.name = "NMESPECIFICABEM", .type = FieldType::String, .size = 50},
            {.name = "IDESPECIFICABEM", .type = FieldType::String, .size = 2, .label = "Tipo", .shown = true},
            {.name = "DSESPECBEMATIVO", .type = FieldType::String, .size = 250},
            {.name = "DTESPECBEMATIVO", .type = FieldType::DateTime},
            {.name = "VRESPECBEMATIVO", .type = FieldType::String, .size = 9},
            {.name = "VALOR", .type = FieldType::String, .size = 50, .label = "Valor", .shown = true},
        });
    field(ds, "VALOR")->SetDisplayWidth(50);
    field(ds, "DTESPECBEMATIVO")->SetEditMask(QStringLiteral("!99/99/00;1;_"));
    field(ds, "VRESPECBEMATIVO")->SetEditMask(QStringLiteral("###0,00"));

    // Feeds the search dialog opened from the code column, through dtsPesqEspecific.
    cdsPesqEspecificacao = lookupSet("cdsPesqEspecificacao",
                                     {{.name = "CDEMPRESA", .size = 2},
                                      {.name = "CDESPECIFICABEM", .size = 10, .label = "Código"},
                                      {.name = "NMESPECIFICABEM", .size = 50, .label = "Nome"},
                                      {.name = "IDESPECIFICABEM", .size = 2}},
                                     true);
    // Takes the server's answer to a code check. Vd_EspecBemAtivo reads its verdict from the row
    // count and copies name and kind from its row.
    cdsVdEspecificacao = lookupSet("cdsVdEspecificacao",
                                   {{.name = "CDESPECIFICABEM", .size = 6, .label = ""},
                                    {.name = "NMESPECIFICABEM", .size = 50, .label = ""},
                                    {.name = "IDESPECIFICABEM", .size = 2, .label = ""}},
                                   true);
    // Only its emptiness is used here: CarregaEspecGrupo asks it whether the group has anything to
    // load.
    cdsEspecBemAtivoGrupo = lookupSet("cdsEspecBemAtivoGrupo",
                                      {{.name = "CDEMPRESA", .size = 2},
                                       {.name = "CDGRUPOBEM", .size = 6},
                                       {.name = "CDESPECIFICABEM", .size = 6, .label = "Código"},
                                       {.name = "NMESPECIFICABEM", .size = 50, .label = "Nome"},
                                       {.name = "IDESPECIFICABEM", .size = 2}},
                                      true);
    dtsPesqEspecific = new qvl::TDataSource(p.screen);
    dtsPesqEspecific->setObjectName(QStringLiteral("dtsPesqEspecific"));
    dtsPesqEspecific->SetDataSet(cdsPesqEspecificacao);
}

DetailPage Especificacoes::Install()
{
    defineFields();
    qvl::TClientDataSet *ds = cds();
    // VALOR's text is worked out from the kind and the matching stored column at each display, and
    // typed text is passed on to that column. Nothing here writes to VALOR itself.
    field(ds, Valor)->OnGetText = [this](qvl::TField &f, QString &t, bool) { valorGetText(f, t); };
    field(ds, Valor)->OnSetText = [this](qvl::TField &, const QString &typed) { valorSetText(typed); };
    field(ds, Kind)->OnGetText = [this](qvl::TField &f, QString &t, bool) { kindGetText(f, t); };
    field(ds, Kind)->OnSetText = [this](qvl::TField &f, const QString &typed) {
        const QString code = KindCode(typed, msg("DATA"), msg("VALOR"), msg("TEXTO"));
        // A text that matches no label is ignored and the former kind stays.
        if (!code.isEmpty())
            f.SetAsString(code);
    };
    ds->CreateDataSet();
    ds->BeforePost = [this](qvl::TDataSet &) { beforePost(); };
    // The changes go out before the refresh, since reloading first would replace the rows that
    // still hold them.
    ds->AfterPost = [this](qvl::TDataSet &) {
        sendChanges(cds(), wire::method::SetEspecBemAtivo, QStringLiteral("ESPECBEMATIVO"), true);
        refresh();
    };
    ds->AfterDelete = [this](qvl::TDataSet &) {
        sendChanges(cds(), wire::method::SetEspecBemAtivo, QStringLiteral("ESPECBEMATIVO"), false);
    };
    // Remembers the row as it was when editing began. Vd_EspecBemAtivo compares the code with that
    // copy to tell a changed specification from an untouched one.
    ds->AfterEdit = [this](qvl::TDataSet &d) { rememberStored(d); };
    ds->AfterInsert = [this](qvl::TDataSet &d) { rememberStored(d); };
    // Rows of different kinds share the VALOR column, so its mask has to be set again whenever the
    // current row changes.
    ds->AfterScroll = [this](qvl::TDataSet &) { setValorMask(); };
    m_source->OnStateChange = [this](qvl::TDataSource &) {
        if (text(cds(), Kind) == KindDate)
            setValorMask();
    };

    qvl::TDBGrid *grid = p.ui->dbgEspecBemAtivo;
    grid->OnEditButtonClick = [this] { editButtonClick(); };
    grid->OnEnter = [this] { colEnter(); };
    grid->OnColEnter = [this] { colEnter(); };
    grid->OnColExit = [this] { colExit(); };
    grid->OnKeyDown = [this](int &key, Qt::KeyboardModifiers) { keyDown(key); };
    grid->OnKeyPress = [this](QChar &key) { keyPress(key); };
    // The handler below paints the cells itself: first the normal drawing, then, in the code
    // column, the specification's name over the code.
    grid->setDefaultDrawing(false);
    grid->OnDrawColumnCell = [this, grid](QPainter &painter, const QRect &rect, const qvl::TColumn &column,
                                          qvl::TField *, int row, qvl::TGridDrawState state) {
        grid->DefaultDrawColumnCell(painter, rect, grid->ColumnByField(column.fieldName), row, state);
        // A row without a code, such as a fresh insert, keeps the plain drawing.
        if (column.fieldName != QLatin1String(Code) || grid->CellText(row, column.fieldName).isEmpty())
            return;
        // In browse state with the grid's editor on, a selected cell without the focus is also
        // left as the default drawing made it.
        if (cds()->State() == qvl::DataSetState::Browse && grid->EditorMode() && state.selected && !state.focused)
            return;
        // The default drawing has already put the code in the cell. Filling the background again
        // removes it before the name is written.
        painter.fillRect(rect, grid->palette().color(state.selected ? QPalette::Highlight : QPalette::Base));
        painter.setPen(grid->palette().color(state.selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(rect.adjusted(2, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop,
                         grid->CellText(row, QStringLiteral("NMESPECIFICABEM")));
    };

    p.own->sbtCarregaEspecGrupo->OnClick = [this] { CarregaEspecGrupo(false); };
    using R = EnableRule;
    // The group's specifications are also loaded after a new asset, in silent mode, so an asset
    // whose group has none raises no message there.
    return {.tab = p.ui->tshEspecBemAtivo,
            .data = cds(),
            .load = [this] { Atualiza_EspecBem(); },
            .enabling = {.insert = R::when(nB | nW),
                         .alter = R::when(nB | nR | nW),
                         .del = R::when(nB | nR | nW),
                         .search = R::when(nB | nR | nG),
                         .refresh = R::when(nB | nR),
                         .postCancel = R::when(nE),
                         .filtro = R::keep(),
                         .carregaEspec = R::when(nB | nW)},
            .afterNewAsset = [this] { CarregaEspecGrupo(true); },
            .closesWithCompany = true};
}

void Especificacoes::Atualiza_EspecBem()
{
    load(cds(), qvl::saCursor, wire::method::GetEspecBemAtivo, company(), asset());
}

// The stored code is trimmed before it is compared. A blank or unknown code shows as an empty
// cell.
void Especificacoes::kindGetText(qvl::TField &f, QString &t)
{
    const QString code = f.AsString().trimmed();
    t = code == KindDate     ? msg("DATA")
        : code == KindNumber ? msg("VALOR")
        : code == KindText   ? msg("TEXTO")
                             : QString();
}

// Reads the row through the field's own set and picks the stored column by kind. A date of 5 March
// 2024 shows as 05/03/2024, a null date as empty, and a row without a known kind shows nothing.
void Especificacoes::valorGetText(qvl::TField &f, QString &t)
{
    const qvl::TDataSet *ds = f.DataSet();
    const QString kind = field(ds, Kind)->AsString().trimmed();
    if (kind == KindText)
        t = field(ds, "DSESPECBEMATIVO")->AsString();
    else if (kind == KindNumber)
        t = field(ds, "VRESPECBEMATIVO")->AsString().trimmed();
    else if (kind == KindDate)
        t = field(ds, "DTESPECBEMATIVO")->IsNull()
                ? QString()
                : field(ds, "DTESPECBEMATIVO")->AsDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
    else
        t.clear();
}

// Stores the typed text in the column of the row's kind and clears the other two, so a row holds
// one value at most. Without a known kind the text is dropped.
void Especificacoes::valorSetText(const QString &typed)
{
    qvl::TClientDataSet *ds = cds();
    const QString kind = text(ds, Kind);
    if (kind == KindText) {
        field(ds, "DSESPECBEMATIVO")->SetAsString(typed);
        field(ds, "VRESPECBEMATIVO")->Clear();
        field(ds, "DTESPECBEMATIVO")->Clear();
    } else if (kind == KindNumber) {
        // An emptied number is cleared before the message is raised, so the former number does not
        // come back as if it had been kept.
        if (typed.trimmed().isEmpty()) {
            field(ds, "VRESPECBEMATIVO")->Clear();
            fail("VALOR_INF");
        }
        bool ok = false;
        const double value = qvl::parseFloat(typed.trimmed(), &ok);
        // Text that is not a number is refused before anything is written, which leaves the three
        // stored values as they were.
        if (!ok)
            throw qvl::EDatabaseError(QStringLiteral("'%1' não é um valor numérico válido.").arg(typed.trimmed()));
        field(ds, "VRESPECBEMATIVO")->SetAsString(qvl::floatToStr(value));
        field(ds, "DSESPECBEMATIVO")->Clear();
        field(ds, "DTESPECBEMATIVO")->Clear();
    } else if (kind == KindDate) {
        enterDate(*field(ds, "DTESPECBEMATIVO"), typed, "VALOR_INF");
        field(ds, "DSESPECBEMATIVO")->Clear();
        field(ds, "VRESPECBEMATIVO")->Clear();
    }
}

// Dates get the date mask, numbers and texts none. With no known kind the mask stays as it is,
// which does no harm because keyPress refuses value typing on a row without a code.
void Especificacoes::setValorMask()
{
    const QString kind = text(cds(), Kind);
    qvl::TField *valor = field(cds(), Valor);
    if (kind == KindDate)
        valor->SetEditMask(qvl::Consiste::DateMask());
    else if (kind == KindNumber || kind == KindText)
        valor->SetEditMask(QString());
}

// Checks the code with the server and fills in name and kind. With required set, an empty code is
// an error, as on posting. Without it an empty code is accepted, so the user can leave the column.
void Especificacoes::Vd_EspecBemAtivo(bool required)
{
    qvl::TClientDataSet *ds = cds();
    qvl::TDBGrid *grid = p.ui->dbgEspecBemAtivo;
    if (text(ds, Code).isEmpty()) {
        if (required)
            failAt(grid, Code, "ESPEC_INF");
        return;
    }
    // The adjusted code is written back first, so the server check, the comparison with the stored
    // code and the row itself use the same form.
    const QString code = qvl::Consiste::Ajusta(text(ds, Code), 6);
    field(ds, Code)->SetAsString(code);
    load(cdsVdEspecificacao, 0, wire::method::GetVD_Especificacao, company(), code, asset());
    if (ds->State() == qvl::DataSetState::Edit && code == storedText(Code))
        return; // an unchanged code is not checked again
    // Exactly one row is accepted. No row and several rows are refused, each with its own message,
    // and the code column is given as the place of the error.
    const int n = cdsVdEspecificacao->RecordCount();
    if (n == 0)
        failAt(grid, Code, "ESPECBEM_N_CAD");
    if (n > 1)
        failAt(grid, Code, "ESPECBEM_CAD");
    // The kind copied here is what VALOR depends on. keyPress cleared it when typing in the code
    // column began, so a value can be entered only after this step.
    for (const char *name : {"CDESPECIFICABEM", "NMESPECIFICABEM", "IDESPECIFICABEM"})
        field(ds, name)->SetAsString(text(cdsVdEspecificacao, name));
}

// The code is checked first because that may fill in the kind. Then a value is required, and last
// come the key and the operator, so a refused row is not stamped.
void Especificacoes::beforePost()
{
    Vd_EspecBemAtivo(true);
    qvl::TClientDataSet *ds = cds();
    // Tests the stored columns rather than VALOR, which only presents them. One filled column is
    // enough.
    if (text(ds, "DSESPECBEMATIVO").isEmpty() && text(ds, "VRESPECBEMATIVO").isEmpty() &&
        field(ds, "DTESPECBEMATIVO")->IsNull())
        failAt(p.ui->dbgEspecBemAtivo, Valor, "VALOR_INF");
    // The key and the inserting operator are set on new rows only. The updating operator, below,
    // is set at each post.
    if (ds->State() == qvl::DataSetState::Insert) {
        field(ds, "CDOPERINCESPBE")->SetAsString(operador());
        field(ds, "CDEMPRESA")->SetAsString(company());
        field(ds, "CDBEMATIVO")->SetAsString(asset());
    }
    field(ds, "CDOPERATUESPBE")->SetAsString(operador());
}

void Especificacoes::editButtonClick()
{
    if (!selected(p.ui->dbgEspecBemAtivo, Code))
        return;
    load(cdsPesqEspecificacao, qvl::saPanel, wire::method::GetEspecificacao, company(), asset());
    // Cancelling the search leaves the row untouched, as editing starts only after a choice.
    if (!qvl::Pesquisa::Pesquisar(dtsPesqEspecific, title("ESPEC", "ESPEC_N_CAD"), false, true))
        return;
    qvl::TClientDataSet *ds = cds();
    startEdit(ds);
    for (const char *name : {"CDESPECIFICABEM", "NMESPECIFICABEM", "IDESPECIFICABEM"})
        field(ds, name)->SetAsString(text(cdsPesqEspecificacao, name));
    // The chosen specification may be of another kind, so the old values go and the mask follows
    // the kind just written.
    clearValues(ds);
    setValorMask();
}

// The kind comes from the specification and is not typed. Editing is switched off for the whole
// grid while that column is selected, so it has to be switched on again on entering another.
void Especificacoes::colEnter()
{
    qvl::TDBGrid *grid = p.ui->dbgEspecBemAtivo;
    enterColumn(grid);
    if (selected(grid, Kind))
        grid->SetOptions(grid->Options() & ~qvl::TGridOptions(qvl::dgEditing));
    else
        grid->SetOptions(grid->Options() | qvl::dgEditing);
    if (selected(grid, Valor))
        setValorMask();
}

void Especificacoes::colExit()
{
    if (editing(cds()) && inColumn(Code)) {
        // Moves the cell's text into the record first. Otherwise the check would read the code
        // from before the typing.
        p.ui->dbgEspecBemAtivo->updateRecord();
        Vd_EspecBemAtivo(false);
    }
}

void Especificacoes::keyDown(int &key)
{
    if (!selected(p.ui->dbgEspecBemAtivo, Code))
        return;
    // Digits and backspace arrive as characters (keyPress); every other key but Tab and the
    // arrows is dropped.
    const bool typing = (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Backspace;
    if (!typing && key != Qt::Key_Tab && key != Qt::Key_Backtab && key != Qt::Key_Left && key != Qt::Key_Right &&
        key != Qt::Key_Up && key != Qt::Key_Down)
        key = 0;
}

// Filters the characters by column and kind. Setting the key to 0 drops it.
void Especificacoes::keyPress(QChar &key)
{
    qvl::TDBGrid *grid = p.ui->dbgEspecBemAtivo;
    qvl::TClientDataSet *ds = cds();
    const bool backspace = key == QChar(8), tab = key == QChar(9);
    if (selected(grid, Code)) {
        if (!key.isDigit() && !backspace && !tab) {
            key = QChar(0);
            return;
        }
        // A digit or backspace in the code means another specification, so the kind and values of
        // the old one go at once. Tab only leaves the cell and changes nothing.
        if (!tab) {
            startEdit(ds);
            field(ds, Kind)->Clear();
            clearValues(ds);
        }
        return;
    }
    if (!selected(grid, Valor))
        return;
    // Without a code there is no kind to interpret a value by, so typing is refused.
    if (text(ds, Code).isEmpty()) {
        key = QChar(0);
        return;
    }
    const QString kind = text(ds, Kind);
    if (kind == KindDate) {
        if (!key.isDigit() && key != QLatin1Char('/') && !backspace && !tab)
            key = QChar(0);
    } else if (kind == KindNumber) {
        // Only one separator may be present: with "12,5" in the cell a second comma is dropped.
        // Text values, which match neither branch, are not filtered.
        const QString typed = qvl::Consiste::GridText(grid);
        if (!key.isDigit() && key != QLatin1Char(',') && !backspace && !tab)
            key = QChar(0);
        else if (key == QLatin1Char(',') && (typed.contains(QLatin1Char('.')) || typed.contains(QLatin1Char(','))))
            key = QChar(0);
        else if (!backspace && typed.size() > NumberTextLimit)
            key = QChar(0);
    }
}

// Asks first whether the group has specifications, then has the server store them for the asset.
// The rows on screen change only through the refresh at the end, which silent mode leaves out.
void Especificacoes::CarregaEspecGrupo(bool silent)
{
    const QString group = assetGroup();
    load(cdsEspecBemAtivoGrupo, 0, wire::method::GetEspecBemAtivoGrupo, company(), group, asset());
    if (cdsEspecBemAtivoGrupo->IsEmpty()) {
        if (silent)
            return;
        // The focus is placed before the message is raised, because raising it ends the method.
        focusColumn(p.ui->dbgEspecBemAtivo, Code);
        fail("ESPECGRUPO_N_CAD");
    }
    qvl::Consiste::CheckResultServ(
        p.netBem->call(wire::method::SetEspecBemAtivoGrupo, company(), asset(), group, operador(), operador()), true,
        0);
    if (!silent)
        refresh();
}

} // namespace qpx
