/*
 * Gives the detail registers their common steps for reading the current asset, loading lists,
 * checking entries and sending changes. Failures go through fail or the server result check, which
 * abort the running event, so code after such a call can rely on its success. Two values are kept
 * between events: the row as it stood when its edit began and the grid column last entered. Both
 * are only as fresh as the handlers that call rememberStored and enterColumn.
 */
#include "details/DetailRegister.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "shared/DetailSets.h"
#include "shared/ScreenParts.h"

#include "qvl/core/Abort.h"
#include "qvl/core/Quorvel.h"
#include "qvl/data/DataSet.h"
#include "qvl/services/Messages.h"
#include "qvl/ui/TCustomEdit.h"
#include "qvl/ui/TDBGrid.h"
#include "qvl/ui/TDateEditPlus.h"
#include "qvl/ui/TSpeedButton.h"

#include <memory>

namespace qpx {

// The source is built on m_list, so the class must go on declaring m_list before m_source.
DetailRegister::DetailRegister(ScreenParts &parts, const char *listName, const char *sourceName)
    : p(parts), m_list(DetailSets::NewSet(parts.screen, listName)),
      m_source(DetailSets::NewSource(parts.screen, sourceName, m_list))
{}

QString DetailRegister::company() const
{
    return p.Company();
}
QString DetailRegister::asset() const
{
    return text(p.cdsBem, "CDBEMATIVO");
}
QString DetailRegister::assetGroup() const
{
    return text(p.cdsBem, "CDGRUPOBEM");
}
QString DetailRegister::operador()
{
    return qvl::Quorvel::Operador();
}

QString DetailRegister::msg(const char *key) const
{
    return p.msg->Msg(QString::fromLatin1(key));
}

QString DetailRegister::title(const char *caption, const char *empty) const
{
    return msg(caption) + QLatin1Char('|') + msg(empty);
}

void DetailRegister::fail(const char *key) const
{
    qvl::Consiste::MensErro(msg(key), true);
    qvl::Abort(); // not reached: MensErro with True aborts
}

void DetailRegister::focusColumn(qvl::TDBGrid *grid, const char *field)
{
    // An unknown field gives a negative column: the selection then stays put, but a visible grid
    // still takes the focus.
    const int column = grid->ColumnByField(QString::fromLatin1(field));
    if (column >= 0 && grid->SelectedIndex() != column)
        grid->SetSelectedIndex(column);
    if (grid->isVisible())
        grid->setFocus(Qt::OtherFocusReason);
}

void DetailRegister::failAt(qvl::TDBGrid *grid, const char *field, const char *key) const
{
    focusColumn(grid, field);
    fail(key);
}

void DetailRegister::sendChanges(qvl::TClientDataSet *ds, const wire::Method &method, const QString &cacheTable,
                                 bool onlyPending)
{
    // Without onlyPending the call goes out even when the change set is empty.
    if (onlyPending && ds->ChangeCount() == 0)
        return;
    qvl::BusyGuard busy(p.screen, qvl::saPanel);
    qvl::Consiste::CheckResultServ(p.netBem->call(method, ds->Delta()), true, 0);
    if (!cacheTable.isEmpty())
        qvl::Quorvel::AtualizaLocalCache({cacheTable});
    if (ds->LogChanges())
        ds->MergeChangeLog();
}

void DetailRegister::startEdit(qvl::TClientDataSet *ds)
{
    if (ds->State() != qvl::DataSetState::Browse)
        return;
    if (ds->IsEmpty())
        ds->Insert();
    else
        ds->Edit();
}

bool DetailRegister::editing(const qvl::TDataSet *ds)
{
    return ds && (ds->State() == qvl::DataSetState::Edit || ds->State() == qvl::DataSetState::Insert);
}

qvl::TField *field(const qvl::TDataSet *ds, const char *name)
{
    return ds->FieldByName(QString::fromLatin1(name));
}

bool selected(const qvl::TDBGrid *grid, const char *name)
{
    const qvl::TField *f = grid->SelectedField();
    return f && f->FieldName() == QLatin1String(name);
}

void DetailRegister::declareFields(qvl::TClientDataSet *ds, std::initializer_list<DeclaredField> fields)
{
    for (const DeclaredField &f : fields) {
        // A size of 0 is declared as 20, whatever the field's type.
        qvl::TField *added = ds->AddField(QString::fromLatin1(f.name), f.type, f.size ? f.size : 20);
        if (f.label)
            added->SetDisplayLabel(QString::fromUtf8(f.label));
        added->SetVisible(f.shown);
    }
}

qvl::TClientDataSet *DetailRegister::lookupSet(const char *name, std::initializer_list<LookupColumn> columns,
                                               bool hideUnlabelled) const
{
    auto *set = new qvl::TClientDataSet(p.screen);
    set->setObjectName(QString::fromLatin1(name));
    for (const LookupColumn &column : columns) {
        // With hideUnlabelled false, a column without a label stays visible and gets no display
        // label here.
        qvl::TField *f = set->AddField(QString::fromLatin1(column.name), qvl::FieldType::String, column.size);
        if (column.label)
            f->SetDisplayLabel(QString::fromUtf8(column.label));
        else if (hideUnlabelled)
            f->SetVisible(false);
    }
    return set;
}

QString DetailRegister::text(const qvl::TDataSet *ds, const char *field)
{
    // A first row being inserted may still leave the set counted as empty, so an edit in progress
    // lets its values be read. A field the set lacks also yields an empty text.
    if (!ds || !ds->Active() || (ds->IsEmpty() && !editing(ds)))
        return {};
    const qvl::TField *f = ds->FindField(QString::fromLatin1(field));
    return f ? f->AsString().trimmed() : QString();
}

void DetailRegister::rememberStored(const qvl::TDataSet &ds)
{
    // Clearing comes before the state test so that a new row can't inherit the values of the row
    // edited before it. Texts are trimmed as in text(), which lets the two be compared directly,
    // and null counts as empty.
    m_stored.clear();
    if (ds.State() != qvl::DataSetState::Edit)
        return;
    for (const auto &f : ds.Fields())
        m_stored.insert(f->FieldName(), f->IsNull() ? QString() : f->AsString().trimmed());
}

void DetailRegister::enterDate(qvl::TField &field, const QString &typed, const char *emptyKey) const
{
    // The edit has no parent, so the smart pointer frees it on every way out, an abort included.
    // Typed "05/03/2024" reaches it as "05032024".
    auto edit = std::make_unique<qvl::TDateEditPlus>();
    QString digits = typed;
    digits.remove(QLatin1Char('/'));
    edit->setText(digits);
    if (edit->IsEmpty()) {
        // The field is cleared before the message, so it is already empty when fail aborts.
        field.Clear();
        if (emptyKey)
            fail(emptyKey);
        return;
    }
    edit->CheckValidDate();
    // The date is stored with the time at the start of the day.
    field.SetAsDateTime(edit->GetDate().startOfDay());
}

void DetailRegister::enterColumn(const qvl::TDBGrid *grid)
{
    // With no column selected the name is empty, and inColumn then matches no real field.
    const qvl::TField *f = grid->SelectedField();
    m_column = f ? f->FieldName() : QString();
}

void DetailRegister::refresh() const
{
    p.screen->sbtVerificarClick();
}

} // namespace qpx
