/*
 * Builds the page of an asset's suspension periods and carries each edit to the server. Install
 * defines the fields of the list, hangs the handlers on the data set and the grid, and returns the
 * record with the page's loader and button rules. From then on the data set's events drive the
 * work: entering edit or insert remembers the stored values, BeforePost validates and asks the
 * server about conflicts, and AfterPost or AfterDelete sends the changes. The remembered values
 * are what beforePost compares the dates with, so the edit and insert handlers must stay in place.
 */
#include "details/Suspensao.h"
#include "ui_ManutBemPages.h"

#include "shared/DetailSets.h"
#include "shared/ScreenParts.h"

#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/services/Consiste.h"
#include "qvl/ui/TDBGrid.h"
#include "qvl/ui/TDBMemo.h"
#include "qvl/ui/TLabel.h"

namespace qpx {

Suspensao::Suspensao(ScreenParts &parts) : DetailRegister(parts, "cdsSuspensao", "dtsSuspensao")
{
    // Grid and memo share one source, so the memo shows and edits the reason of the grid's current
    // row; the reason field itself is hidden as a column.
    p.ui->dbgSuspensao->setDataSource(m_source);
    p.ui->dbMMotivoSusp->setDataSource(m_source);
}

qvl::TClientDataSet *Suspensao::cds() const
{
    return m_list;
}

// Serves both the edited list and cdsVdSuspensao, which keeps the layout of the two sets the same.
void Suspensao::defineFields(qvl::TClientDataSet &ds)
{
    using qvl::FieldType;
    ds.AddField(QStringLiteral("CDEMPRESA"), FieldType::String, 2);
    ds.AddField(QStringLiteral("CDBEMATIVO"), FieldType::String, 10);
    ds.AddField(QStringLiteral("DTINISUSPATIVO"), FieldType::DateTime)->SetDisplayLabel(QStringLiteral("Data Inicial"));
    ds.AddField(QStringLiteral("DTFINSUSPATIVO"), FieldType::DateTime)->SetDisplayLabel(QStringLiteral("Data Final"));
    ds.AddField(QStringLiteral("DSMOTISUSPATIVO"), FieldType::String, ReasonLimit)->SetVisible(false);
}

DetailPage Suspensao::Install()
{
    qvl::TClientDataSet *ds = cds();
    defineFields(*ds);
    ds->CreateDataSet();
    // Holds only the server's answer to the conflict question; beforePost reads nothing from it
    // but whether it is empty.
    cdsVdSuspensao = new qvl::TClientDataSet(p.screen);
    cdsVdSuspensao->setObjectName(QStringLiteral("cdsVdSuspensao"));
    defineFields(*cdsVdSuspensao);

    for (const char *name : {"DTINISUSPATIVO", "DTFINSUSPATIVO"})
        ds->FieldByName(QString::fromLatin1(name))->OnSetText = [this](qvl::TField &f, const QString &typed) {
            enterDate(f, typed, nullptr);
        };
    ds->BeforePost = [this](qvl::TDataSet &) { beforePost(); };
    ds->AfterPost = [this](qvl::TDataSet &) { sendChanges(cds(), wire::method::SetSuspensao, {}, true); };
    ds->AfterDelete = [this](qvl::TDataSet &) { sendChanges(cds(), wire::method::SetSuspensao, {}, true); };
    // Must run when the edit begins: once a date has been typed, the row no longer shows what it
    // held before.
    ds->AfterEdit = [this](qvl::TDataSet &d) { rememberStored(d); };
    ds->AfterInsert = [this](qvl::TDataSet &d) { rememberStored(d); };

    Ui::ManutBemPages &ui = *p.ui;
    m_source->OnStateChange = [this](qvl::TDataSource &) { showCounter(); };
    ui.dbMMotivoSusp->setMaxLength(ReasonLimit);
    ui.dbMMotivoSusp->OnChange = [this] {
        p.ui->lblCaracterRestante->setText(QString::number(ReasonLimit - p.ui->dbMMotivoSusp->toPlainText().size()));
    };
    ui.dbgSuspensao->OnColEnter = [this] { dbgSuspensaoColEnter(); };
    ui.dbgSuspensao->OnEnter = [this] { dbgSuspensaoColEnter(); };
    // Lets through digits, backspace (8) and tab (9); any other key is turned into the null
    // character. The separators of a date therefore come from the edit mask, not from the
    // keyboard.
    ui.dbgSuspensao->OnKeyPress = [](QChar &key) {
        if (!key.isDigit() && key != QChar(8) && key != QChar(9))
            key = QChar(0);
    };
    showCounter();

    using R = EnableRule;
    return {.tab = p.ui->tshSuspensao,
            .data = cds(),
            .load = [this] { getSuspensao(); },
            .enabling = {.insert = R::when(nB | nW),
                         .alter = R::when(nB | nR | nW),
                         .del = R::when(nB | nR | nW),
                         .search = R::when(nB | nR | nOwnPage),
                         .refresh = R::when(nB | nR),
                         .postCancel = R::when(nE)},
            .follows = DetailPage::Follows::PageInViewFirst};
}

void Suspensao::getSuspensao()
{
    load(cds(), qvl::saPanel, wire::method::getSuspensao, company(), asset());
}

// Outside an edit the two labels are hidden and their text is left alone. While editing, a reason
// of 120 characters gives 4000 - 120 = 3880.
void Suspensao::showCounter()
{
    const bool shown = editing(cds());
    Ui::ManutBemPages &ui = *p.ui;
    if (shown)
        ui.lblCaracterRestante->setText(QString::number(ReasonLimit - ui.dbMMotivoSusp->toPlainText().size()));
    ui.lblCaracteres->setVisible(shown);
    ui.lblCaracterRestante->setVisible(shown);
}

void Suspensao::dbgSuspensaoColEnter()
{
    for (const char *name : {"DTINISUSPATIVO", "DTFINSUSPATIVO"})
        cds()->FieldByName(QString::fromLatin1(name))->SetEditMask(qvl::Consiste::DateMask());
    qvl::TDBGrid *grid = p.ui->dbgSuspensao;
    grid->SetOptions(grid->Options() | qvl::dgEditing);
}

// The comparison comes last because it needs both dates filled. It looks at the day alone and
// wants a later one: 10/03 to 10/03 fails whatever the hours, 10/03 to 11/03 passes.
void Suspensao::vdSuspensao()
{
    qvl::TDBGrid *grid = p.ui->dbgSuspensao;
    const qvl::TField *start = cds()->FieldByName(QStringLiteral("DTINISUSPATIVO"));
    const qvl::TField *end = cds()->FieldByName(QStringLiteral("DTFINSUSPATIVO"));
    if (start->IsNull())
        failAt(grid, "DTINISUSPATIVO", "DTINI");
    if (end->IsNull())
        failAt(grid, "DTFINSUSPATIVO", "DTFIN");
    if (end->AsDateTime().date() <= start->AsDateTime().date())
        failAt(grid, "DTFINSUSPATIVO", "DTMAIOR");
}

void Suspensao::beforePost()
{
    vdSuspensao();
    qvl::TClientDataSet *ds = cds();
    // The keys are written before the server is asked, since the call below takes them from the
    // row; a new row gets its asset and company here.
    ds->FieldByName(QStringLiteral("CDBEMATIVO"))->SetAsString(asset());
    ds->FieldByName(QStringLiteral("CDEMPRESA"))->SetAsString(company());
    const QDateTime start = ds->FieldByName(QStringLiteral("DTINISUSPATIVO"))->AsDateTime();
    const QDateTime end = ds->FieldByName(QStringLiteral("DTFINSUSPATIVO"))->AsDateTime();
    load(cdsVdSuspensao, 0, wire::method::VdSuspensao, text(ds, "CDBEMATIVO"), text(ds, "CDEMPRESA"), start, end);
    // The server is asked on each post, but its answer counts only for a new row or a changed
    // date. Correcting just the reason of a stored period is thus never stopped by a conflict.
    const bool datesChanged = ds->State() == qvl::DataSetState::Insert ||
                              text(ds, "DTINISUSPATIVO") != storedText("DTINISUSPATIVO") ||
                              text(ds, "DTFINSUSPATIVO") != storedText("DTFINSUSPATIVO");
    if (datesChanged && !cdsVdSuspensao->IsEmpty())
        failAt(p.ui->dbgSuspensao, "DTINISUSPATIVO", "SUSP_J_CAD");
}

} // namespace qpx
