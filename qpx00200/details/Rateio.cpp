/*
 * Keeps the percent shares of an asset by branch and cost centre, edited in a grid and sent to the
 * server as change sets. Codes are checked when the focus leaves their column, the row before it
 * is stored, and the total after a post and on leaving the page. The total may stand below 100
 * while the user works, but the check on leaving asks for 100 unless the list is empty. The
 * handlers share the total last loaded or sent, the last branch seen and the edited row's stored
 * values. Install must run first, as it creates the lookup sets and connects the events.
 */
#include "details/Rateio.h"
#include "ui_ManutBemPages.h"

#include "shared/DetailSets.h"
#include "shared/ScreenParts.h"

#include "qvl/core/Abort.h"
#include "qvl/core/Showavi.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/data/Format.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Pesquisa.h"
#include "qvl/ui/TDBGrid.h"

#include <QApplication>
#include <QPainter>
#include <QScopeGuard>

namespace qpx {

namespace {

const QString PercentFormat = QStringLiteral("#,##0.00%");

const char *const Branch = "CDFILICCUST";
const char *const Centre = "CDCENTCUSBEM";
const char *const Percent = "VRRATEBEM";

} // namespace

Rateio::Rateio(ScreenParts &parts) : DetailRegister(parts, "cdsRateio", "dtsRateio")
{
    p.ui->dbgRateio->setDataSource(m_source);
}

qvl::TClientDataSet *Rateio::cds() const
{
    return m_list;
}

DetailPage Rateio::Install()
{
    using qvl::FieldType;
    qvl::TClientDataSet *ds = cds();
    ds->AddField(QStringLiteral("CDBEMATIVO"), FieldType::String, 10)->SetVisible(false);
    qvl::TField *branch = ds->AddField(QStringLiteral("CDFILICCUST"), FieldType::String, 4);
    branch->SetDisplayLabel(QStringLiteral("Filial"));
    branch->SetDisplayWidth(45);
    ds->AddField(QStringLiteral("CDEMPRESA"), FieldType::String, 2)->SetVisible(false);
    qvl::TField *centre = ds->AddField(QStringLiteral("CDCENTCUSBEM"), FieldType::String, 4);
    centre->SetDisplayLabel(QStringLiteral("Centro de Custo"));
    centre->SetDisplayWidth(45);
    qvl::TField *nmFilial = ds->AddField(QStringLiteral("NMFILIAL"), FieldType::String, 30);
    nmFilial->SetDisplayLabel(QStringLiteral("Filial"));
    nmFilial->SetVisible(false);
    qvl::TField *nmCentro = ds->AddField(QStringLiteral("NMCENTCUST"), FieldType::String, 40);
    nmCentro->SetDisplayLabel(QStringLiteral("Centro De Custo"));
    nmCentro->SetVisible(false);
    qvl::TField *percent = ds->AddField(QStringLiteral("VRRATEBEM"), FieldType::Float);
    percent->SetDisplayLabel(QStringLiteral("Valor Do Rateio"));
    percent->SetDisplayFormat(PercentFormat);
    percent->OnSetText = [this](qvl::TField &f, const QString &typed) { setPercentText(f, typed); };
    // Another branch takes the cost centre with it; the register's form of the same code
    // (the code brought to its width) is no change.
    branch->OnChange = [this](qvl::TField &f) { branchChanged(f); };
    // Opened before the data set events are attached further down, so this empty opening does not
    // run the AfterOpen handler.
    ds->CreateDataSet();

    auto lookupSet = [this](const char *name, const char *code, const char *nameField) {
        auto *set = new qvl::TClientDataSet(p.screen);
        set->setObjectName(QString::fromLatin1(name));
        set->AddField(QString::fromLatin1(code), FieldType::String, 10)->SetDisplayLabel(QStringLiteral("Código"));
        set->AddField(QString::fromLatin1(nameField), FieldType::String, 45)->SetDisplayLabel(QStringLiteral("Nome"));
        return set;
    };
    cdsVdFilialRat = lookupSet("cdsVdFilialRat", "CDFILIAL", "NMFILIAL");
    cdsVdCentCustRat = lookupSet("cdsVdCentCustRat", "CDCENTCUST", "NMCENTCUST");
    auto source = [this](const char *name, qvl::TDataSet *set) {
        auto *dts = new qvl::TDataSource(p.screen);
        dts->setObjectName(QString::fromLatin1(name));
        dts->SetDataSet(set);
        return dts;
    };
    dtsVdFilialRat = source("dtsVdFilialRat", cdsVdFilialRat);
    dtsCentCustRat = source("dtsCentCustRat", cdsVdCentCustRat);
    cdsVdRateio = new qvl::TClientDataSet(p.screen);
    cdsVdRateio->setObjectName(QStringLiteral("cdsVdRateio"));
    cdsVdRateio->AddField(QStringLiteral("CDEMPRESA"), FieldType::String, 2);
    cdsVdRateio->AddField(QStringLiteral("CDBEMATIVO"), FieldType::String, 10);
    cdsVdRateio->AddField(QStringLiteral("CDFILICCUST"), FieldType::String, 4);
    cdsVdRateio->AddField(QStringLiteral("CDCENTCUSBEM"), FieldType::String, 4);
    cdsVdRateio->AddField(QStringLiteral("VRRATEBEM"), FieldType::Float);

    ds->BeforePost = [this](qvl::TDataSet &) { beforePost(); };
    ds->AfterPost = [this](qvl::TDataSet &) { afterPost(); };
    ds->AfterDelete = [this](qvl::TDataSet &) { sendUnlessLowered({}); };
    ds->AfterOpen = [this](qvl::TDataSet &) { m_storedTotal = listTotal(); };
    ds->AfterEdit = [this](qvl::TDataSet &d) {
        // Must see the row before the user changes it: beforePost compares branch and centre with
        // these values to tell whether the row has moved to another pair.
        rememberStored(d);
        m_branch = text(&d, Branch);
    };
    ds->AfterInsert = [this](qvl::TDataSet &d) {
        rememberStored(d);
        // A new row has no earlier branch; without the clearing, the branch of the row edited
        // before would be taken as its own.
        m_branch.clear();
    };

    qvl::TDBGrid *grid = p.ui->dbgRateio;
    grid->OnEditButtonClick = [this] { editButtonClick(); };
    grid->OnColEnter = [this] { colEnter(); };
    grid->OnEnter = [this] { colEnter(); };
    grid->OnColExit = [this] { colExit(); };
    grid->OnExit = [this] { colExit(); };
    // No keyboard insert, delete, post or cancel: those go through the screen's commands.
    grid->OnKeyDown = [](int &key, Qt::KeyboardModifiers) {
        if (key != Qt::Key_Tab && key != Qt::Key_Backtab && key != Qt::Key_Alt && key != Qt::Key_Left &&
            key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down &&
            !(key >= Qt::Key_0 && key <= Qt::Key_9) && key != Qt::Key_Comma && key != Qt::Key_Backspace)
            key = 0;
    };
    // Characters follow the same rule as keys: digits and the comma, plus the control codes 8
    // (backspace) and 9 (tab). Anything else becomes 0, so codes typed in this grid are numeric.
    grid->OnKeyPress = [](QChar &key) {
        if (!key.isDigit() && key != QLatin1Char(',') && key != QChar(8) && key != QChar(9))
            key = QChar(0);
    };
    // The handler below draws each cell itself: the standard drawing first, then, for the branch
    // and cost centre columns, the name from the hidden field NMFILIAL or NMCENTCUST over the
    // code. colEnter relies on the name field being what the user sees.
    grid->setDefaultDrawing(false);
    grid->OnDrawColumnCell = [this, grid](QPainter &painter, const QRect &rect, const qvl::TColumn &column,
                                          qvl::TField *, int row, qvl::TGridDrawState state) {
        const int index = grid->ColumnByField(column.fieldName);
        grid->DefaultDrawColumnCell(painter, rect, index, row, state);
        const char *nameField = column.fieldName == QLatin1String(Branch)   ? "NMFILIAL"
                                : column.fieldName == QLatin1String(Centre) ? "NMCENTCUST"
                                                                            : nullptr;
        if (!nameField || grid->CellText(row, column.fieldName).isEmpty())
            return;
        const bool codeShown =
            cds()->State() == qvl::DataSetState::Browse && grid->EditorMode() && state.selected && !state.focused;
        if (codeShown)
            return;
        // The fill wipes out the code already drawn; without it the name would be written across
        // it.
        painter.fillRect(rect, grid->palette().color(state.selected ? QPalette::Highlight : QPalette::Base));
        painter.setPen(grid->palette().color(state.selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(rect.adjusted(2, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop,
                         grid->CellText(row, QString::fromLatin1(nameField)));
    };

    // A click on the tool bar hands the focus from the grid to the window frame, which gives it
    // straight back: that is no leaving of the page. The last focus change seen here ended inside
    // the pages while the one being handled goes to the frame.
    // The connection ends with this register (its own context object), not with the screen.
    m_focusWatch = std::make_unique<QObject>();
    QObject::connect(qApp, &QApplication::focusChanged, m_focusWatch.get(), [this](QWidget *, QWidget *now) {
        m_focusInPages = now && p.screen->pgcPadrao->isAncestorOf(now);
    });
    using R = EnableRule;
    return {.tab = p.ui->tshRateio,
            .data = cds(),
            .load = [this] { getRateioBem(company(), asset()); },
            .beforeLeave =
                [this] {
                    // The check is skipped just when the focus now rests on a widget that contains
                    // the page control and the last recorded focus was inside the pages. Otherwise
                    // vd_valor runs in full and refuses a total below 100 too.
                    const QWidget *now = QApplication::focusWidget();
                    const QWidget *pages = p.screen->pgcPadrao;
                    if (m_focusInPages && now && now != pages && now->isAncestorOf(pages))
                        return;
                    vd_valor(true);
                },
            .enabling = {.insert = R::when(nB | nW),
                         .alter = R::when(nB | nR | nW),
                         .del = R::when(nB | nR | nW),
                         .search = R::when(nB | nR | nOwnPage),
                         .refresh = R::when(nB | nR),
                         .postCancel = R::when(nE)},
            .stateChange =
                [this] {
                    // The percent sign goes while a row is edited, since the grid's key filter
                    // would not let the user type it back.
                    if (qvl::TField *f = cds()->FindField(QStringLiteral("VRRATEBEM")))
                        f->SetDisplayFormat(editing(cds()) ? QString() : QStringLiteral("#,##0.00%"));
                },
            .follows = DetailPage::Follows::PageInViewFirst};
}

// Unlike getRateioBem, this lets a failure through to the caller. Loading again also throws away
// changes not yet sent, which vd_valor makes use of.
void Rateio::atualiza_rateio()
{
    load(cds(), qvl::saCursor, wire::method::GetRateio, company(), asset());
}

void Rateio::getRateioBem(const QString &company, const QString &asset)
{
    // The failure has been reported by the result check; the caller goes on.
    try {
        load(cds(), qvl::saPanel, wire::method::GetRateio, company, asset);
    } catch (const qvl::EAbort &) {
    } catch (const qvl::EDatabaseError &e) {
        qvl::Consiste::MensErro(e.message(), false);
    }
}

// Another branch takes the cost centre with it; the same code at its register's width (or
// the register's form of it) is no change.
void Rateio::branchChanged(qvl::TField &branch)
{
    const QString now = branch.AsString().trimmed();
    // When the user types 12 and colExit then writes that code at its full width, both adjust to
    // the same text and the centre stays. Typing 13 gives a different text, so the centre and its
    // name are cleared.
    const bool other = qvl::Consiste::Ajusta(now, 4) != qvl::Consiste::Ajusta(m_branch, 4);
    m_branch = now;
    if (other && !field(cds(), Centre)->IsNull()) {
        field(cds(), Centre)->Clear();
        field(cds(), "NMCENTCUST")->Clear();
    }
}

// Blank text makes the percent null, which vd_rateio later reports as missing. The range includes
// both ends: 100 passes, 101 raises an error, and 0 is accepted here but refused by vd_rateio
// before the row is stored.
void Rateio::setPercentText(qvl::TField &f, const QString &typed)
{
    if (typed.trimmed().isEmpty()) {
        f.Clear();
        return;
    }
    bool ok = false;
    const double value = qvl::parseFloat(typed.trimmed(), &ok);
    if (!ok)
        f.SetAsString(typed); // the framework's conversion error
    if (value < 0 || value > 100)
        throw qvl::EDatabaseError(
            QStringLiteral("%1 não é um valor válido. O valor deve estar entre 0 e 100.").arg(typed.trimmed()));
    f.SetAsFloat(value);
}

// Opens the search window for the selected column. Where colExit passes a typed code to the
// server, T is passed here, and the window offers the rows that come back. The row goes into edit
// after a choice is made, so closing the window without choosing leaves it untouched.
void Rateio::editButtonClick()
{
    qvl::TDBGrid *grid = p.ui->dbgRateio;
    qvl::TClientDataSet *ds = cds();
    if (selected(grid, Branch)) {
        load(cdsVdFilialRat, qvl::saPanel, wire::method::VdFilialRat, company(), QStringLiteral("T"));
        if (!qvl::Pesquisa::Pesquisar(dtsVdFilialRat, title("FILIAL", "FILI_N_CAD"), false, true))
            return;
        startEdit(ds);
        field(ds, "NMFILIAL")->SetAsString(text(cdsVdFilialRat, "NMFILIAL"));
        // Setting the code fires branchChanged, so choosing another branch clears the cost centre
        // just as typing one does.
        field(ds, Branch)->SetAsString(text(cdsVdFilialRat, "CDFILIAL"));
    } else if (selected(grid, Centre)) {
        if (text(ds, Branch).isEmpty())
            failAt(grid, Branch, "FILIAL_INF");
        load(cdsVdCentCustRat, qvl::saPanel, wire::method::VdCentCustRat, QStringLiteral("T"), text(ds, Branch));
        if (!qvl::Pesquisa::Pesquisar(dtsCentCustRat, title("CENTCUST", "N_CAD_CENT"), false, true))
            return;
        startEdit(ds);
        field(ds, "NMCENTCUST")->SetAsString(text(cdsVdCentCustRat, "NMCENTCUST"));
        field(ds, Centre)->SetAsString(text(cdsVdCentCustRat, "CDCENTCUST"));
    }
}

// The grid paints the name fields in place of the codes, so on entry the code is copied into the
// name field to show what is being typed over. Branch 0012 shows as 0012 until colExit looks it up
// and writes the name back.
void Rateio::colEnter()
{
    qvl::TDBGrid *grid = p.ui->dbgRateio;
    enterColumn(grid);
    qvl::TClientDataSet *ds = cds();
    const bool rowEdited = editing(ds);
    if (rowEdited && selected(grid, Percent))
        field(ds, Percent)->SetDisplayFormat(QString());
    grid->SetOptions(grid->Options() | qvl::dgEditing);
    if (rowEdited && selected(grid, Branch))
        field(ds, "NMFILIAL")->SetAsString(text(ds, Branch));
    if (rowEdited && selected(grid, Centre))
        field(ds, "NMCENTCUST")->SetAsString(text(ds, Centre));
}

// Checks the column being left: the code is adjusted to width 4, looked up, and replaced by the
// register's own form together with its name. An empty answer means the code was not found.
// beforePost calls this as well, because a post can come while the focus is still in the column.
void Rateio::colExit()
{
    qvl::TClientDataSet *ds = cds();
    if (!editing(ds))
        return;
    qvl::TDBGrid *grid = p.ui->dbgRateio;
    // The text still being typed is what the checks must see.
    grid->updateRecord();
    if (inColumn(Percent))
        field(ds, Percent)->SetDisplayFormat(PercentFormat);
    if (inColumn(Branch) && !text(ds, Branch).isEmpty()) {
        field(ds, Branch)->SetAsString(qvl::Consiste::Ajusta(text(ds, Branch), 4));
        load(cdsVdFilialRat, qvl::saPanel, wire::method::VdFilialRat, company(), text(ds, Branch));
        if (text(cdsVdFilialRat, "CDFILIAL").isEmpty())
            failAt(grid, Branch, "FILIAL_INV");
        field(ds, Branch)->SetAsString(text(cdsVdFilialRat, "CDFILIAL"));
        field(ds, "NMFILIAL")->SetAsString(text(cdsVdFilialRat, "NMFILIAL"));
    }
    if (inColumn(Centre) && !text(ds, Centre).isEmpty()) {
        if (text(ds, Branch).isEmpty()) {
            // The focus move and the clearing come before fail, because fail raises and nothing
            // after it would run.
            focusColumn(grid, Branch);
            field(ds, Centre)->Clear();
            fail("FILIAL_INF");
        }
        field(ds, Centre)->SetAsString(qvl::Consiste::Ajusta(text(ds, Centre), 4));
        load(cdsVdCentCustRat, qvl::saPanel, wire::method::VdCentCustRat, text(ds, Centre), text(ds, Branch));
        if (text(cdsVdCentCustRat, "CDCENTCUST").isEmpty())
            failAt(grid, Centre, "CENTCUST_N_CAD");
        field(ds, Centre)->SetAsString(text(cdsVdCentCustRat, "CDCENTCUST"));
        field(ds, "NMCENTCUST")->SetAsString(text(cdsVdCentCustRat, "NMCENTCUST"));
    }
}

// Stops at the first column that does not pass. Null and zero are told apart: a percent left blank
// gives VRRAT_INF, a typed 0 gives VALOR_ZERO.
void Rateio::vd_rateio()
{
    qvl::TDBGrid *grid = p.ui->dbgRateio;
    qvl::TClientDataSet *ds = cds();
    if (text(ds, Branch).isEmpty())
        failAt(grid, Branch, "FILIAL_INF");
    if (text(ds, Centre).isEmpty())
        failAt(grid, Centre, "CENTCUST_INF");
    if (field(ds, Percent)->IsNull())
        failAt(grid, Percent, "VRRAT_INF");
    if (!(field(ds, Percent)->AsFloat() > 0))
        failAt(grid, Percent, "VALOR_ZERO");
}

void Rateio::beforePost()
{
    vd_rateio();
    qvl::TClientDataSet *ds = cds();
    field(ds, "CDBEMATIVO")->SetAsString(asset());
    field(ds, "CDEMPRESA")->SetAsString(company());
    load(cdsVdRateio, 0, wire::method::VdRateio, asset(), company(), text(ds, Branch), text(ds, Centre));
    colExit();
    // An edit that keeps its branch and centre would find itself on the server, so the duplicate
    // check is meant for new rows and changed pairs.
    const bool moved = ds->State() == qvl::DataSetState::Insert || text(ds, Branch) != storedText(Branch) ||
                       text(ds, Centre) != storedText(Centre);
    // Say the server holds 0001/0010 with 60 and 0002/0020 with 40. Deleting the first row brings
    // the total to 40, so the delete waits unsent. When the same pair is inserted again with 60,
    // the server still reports it, but takenAway finds it among the held changes and the row is
    // accepted. A pair found on another row of the list is refused in either case.
    if (moved && ((!cdsVdRateio->IsEmpty() && !takenAway(text(ds, Branch), text(ds, Centre))) ||
                  onOtherRow(text(ds, Branch), text(ds, Centre))))
        failAt(p.ui->dbgRateio, Branch, "RATEIO_J_CAD");
    // A row that would take the total past 100 % is refused before it is stored: it stays
    // being edited, visibly unsent, until it is lowered or cancelled.
    if (listTotal() > 100)
        failAt(p.ui->dbgRateio, Percent, "RAT_MAIOR");
}

void Rateio::afterPost()
{
    // Passing false lets a total below 100 stand, which is normal while rows are still being
    // added.
    vd_valor(false);
    sendUnlessLowered(QStringLiteral("RATEIOBEM"));
}

// Tells whether unsent changes have freed this pair: a deleted row that had it, or an updated row
// that had it and now has another. Inserted rows are passed over, since the server does not hold
// them yet.
bool Rateio::takenAway(const QString &branch, const QString &centre) const
{
    const qvl::ChangeSet held = cds()->Delta();
    const int b = held.indexOf(QString::fromLatin1(Branch)), c = held.indexOf(QString::fromLatin1(Centre));
    auto is = [&](const QVariantList &row) {
        return row.size() > std::max(b, c) && row[b].toString().trimmed() == branch &&
               row[c].toString().trimmed() == centre;
    };
    for (const qvl::ChangeSet::Change &change : held.changes)
        if (change.op != qvl::ChangeSet::Op::Insert && is(change.oldValues) &&
            !(change.op == qvl::ChangeSet::Op::Update && is(change.newValues)))
            return true;
    return false;
}

bool Rateio::onOtherRow(const QString &branch, const QString &centre) const
{
    qvl::TClientDataSet *ds = cds();
    const int b = field(ds, Branch)->Index(), c = field(ds, Centre)->Index();
    // RecNo counts from 1 and rows from 0: with RecNo 3, row 2 is the current one and is left out
    // of the comparison.
    for (int row = 0; row < ds->RecordCount(); ++row)
        if (row != ds->RecNo() - 1 && ds->RowValue(row, b).toString().trimmed() == branch &&
            ds->RowValue(row, c).toString().trimmed() == centre)
            return true;
    return false;
}

// Adds the percents without moving the current record, so it can run in the middle of a post. For
// a row being edited the value comes from the field, which holds what was typed.
double Rateio::listTotal() const
{
    qvl::TClientDataSet *ds = cds();
    if (!ds->Active())
        return 0;
    const qvl::TField *percent = field(ds, Percent);
    const int current = editing(ds) ? ds->RecNo() - 1 : -1;
    double sum = 0;
    for (int row = 0; row < ds->RecordCount(); ++row)
        sum += row == current ? percent->AsFloat() : ds->RowValue(row, percent->Index()).toDouble();
    // Rounding removes binary drift: 33.33 + 33.33 + 33.34 has to compare as 100, or the tests for
    // above and below 100 could misjudge it.
    return qvl::Consiste::RoundDec(sum, 2);
}

void Rateio::sendUnlessLowered(const QString &cacheTable)
{
    qvl::TClientDataSet *ds = cds();
    if (ds->ChangeCount() == 0)
        return;
    // Rows or percent taken away below 100 % wait for the edits that bring the total back: they
    // reach the server as one change set, or the reload on leaving the page drops them.
    const double total = listTotal();
    // With 100 stored, lowering a row from 60 to 40 gives 80 and waits; raising the other row from
    // 40 to 60 gives 100 and both go together. A list built up from 0 is sent at each post, since
    // 30 and then 80 are not below the stored total. Deleting the last row is sent too, as the
    // list is then empty.
    if (!ds->IsEmpty() && total < 100 && total < m_storedTotal)
        return;
    sendChanges(ds, wire::method::SetRateio, cacheTable, true);
    m_storedTotal = total;
}

void Rateio::vd_valor(bool complete)
{
    qvl::TClientDataSet *ds = cds();
    // Its own focus move back to the grid must not run it again (the page control's exit).
    if (m_checking || !ds->Active() || ds->IsEmpty())
        return;
    m_checking = true;
    // Resets the mark even when fail raises; otherwise one refused total would switch this check
    // off from then on.
    const auto done = qScopeGuard([this] { m_checking = false; });
    double sum = 0;
    ds->First();
    while (!ds->Eof()) {
        sum += field(ds, Percent)->AsFloat();
        ds->Next();
    }
    sum = qvl::Consiste::RoundDec(sum, 2);
    // The check also runs while the focus leaves the page: the focus comes back to the grid
    // once that move has ended, not in the middle of it.
    qvl::TDBGrid *grid = p.ui->dbgRateio;
    auto focusPercent = [grid] {
        QMetaObject::invokeMethod(
            grid, [grid] { focusColumn(grid, Percent); }, Qt::QueuedConnection);
    };
    if (sum > 100) {
        focusPercent();
        fail("RAT_MAIOR");
    }
    if (complete && sum < 100) {
        focusPercent();
        // Drops the changes sendUnlessLowered was holding back: a list lowered to 80 shows the
        // server's rows again. It has to come before fail, which raises.
        atualiza_rateio();
        fail("RAT_MENOR");
    }
}

} // namespace qpx
