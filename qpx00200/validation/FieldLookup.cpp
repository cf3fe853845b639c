/*
 * Checks the asset's typed codes against their registers and drives the edits and pick lists
 * around them. Wire hangs a field's definition on its controls: typing clears what depended on the
 * old code, leaving the edit runs Validate, and a chosen row is copied into cdsBem after
 * StartEditing. Validate normalises the code, looks it up, and only then shows the name and copies
 * columns. The lookups share m_checked, which remembers under which set of codes a field last
 * passed, so a save can skip it; EditBegan must reset it for each new edit.
 */
#include "validation/FieldLookup.h"

#include "shared/ScreenParts.h"

#include "qvl/core/Abort.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/db/ADOIBQuery.h"
#include "qvl/screens/TfrmPadraoGrid.h"
#include "qvl/services/Consiste.h"
#include "qvl/services/Messages.h"
#include "qvl/ui/TBtnPesquisa.h"
#include "qvl/ui/TDBEdit.h"
#include "qvl/ui/TPageControl.h"
#include "qvl/ui/TTabSheet.h"

#include <QFile>

// Stays outside the namespaces because Q_INIT_RESOURCE declares a function that has to resolve at
// global scope. LookupQuery calls it before naming a ":/" path, so the SQL texts are registered by
// then.
static void initValidationResources()
{
    Q_INIT_RESOURCE(validation);
}

namespace qpx {
namespace {

qvl::TDBEdit *boundEdit(const QLineEdit *edit)
{
    // The cast drops const only because callers hold the edit as const. A plain edit, or one
    // without a source, data set or field name, answers nullptr and is treated as unbound.
    auto *db = qobject_cast<qvl::TDBEdit *>(const_cast<QLineEdit *>(edit));
    if (!db || !db->dataSource() || !db->dataSource()->DataSet() || db->dataField().isEmpty())
        return nullptr;
    return db;
}

bool editing(const qvl::TDataSet *ds)
{
    return ds && (ds->State() == qvl::DataSetState::Edit || ds->State() == qvl::DataSetState::Insert);
}

} // namespace

qvl::TADOIBQuery *LookupQuery(QWidget *parent, const char *name)
{
    initValidationResources();
    // The server runs the text by this name; the text here names the parameters.
    return qvl::TADOIBQuery::FromCatalog(parent, QString::fromLatin1(name),
                                         QStringLiteral("qpx00200/") + QLatin1String(name),
                                         QStringLiteral(":/qpx00200/validation/sql/%1.sql").arg(QLatin1String(name)));
}

qvl::TDataSource *SourceOf(qvl::TDataSet *list)
{
    auto *ds = new qvl::TDataSource(list);
    // The first three characters of the list's name are replaced: a list named "qryGrupo" gets a
    // source named "dtsGrupo".
    ds->setObjectName(QStringLiteral("dts") + list->objectName().mid(3));
    ds->SetDataSet(list);
    return ds;
}

QString ColumnText(const qvl::TDataSet &row, const char *column)
{
    if (!row.Active() || row.IsEmpty())
        return {};
    // FindField lets a column that the row lacks read as empty text, the same as a closed data
    // set.
    const qvl::TField *f = row.FindField(QString::fromLatin1(column));
    return f ? f->AsString().trimmed() : QString();
}

LookupValidator::LookupValidator(ScreenParts &parts) : p(parts) {}

bool LookupValidator::Editing() const
{
    return editing(p.cdsBem);
}

bool LookupValidator::Inserting() const
{
    return p.cdsBem->State() == qvl::DataSetState::Insert;
}

QString LookupValidator::CodeOf(const QLineEdit *edit)
{
    if (qvl::TDBEdit *db = boundEdit(edit)) {
        // While the user is typing in a focused edit of a record being edited, the field may still
        // hold the earlier code, so the edit's own text is read below. In the other cases the
        // field is the source.
        if (!db->hasFocus() || !editing(db->dataSource()->DataSet()))
            if (const qvl::TField *f = db->Field())
                return f->AsString().trimmed();
    }
    if (auto *c = qobject_cast<const qvl::TCustomEdit *>(edit))
        return c->Text().trimmed();
    return edit->text().trimmed();
}

void LookupValidator::Put(QLineEdit *edit, const QString &text)
{
    if (qvl::TDBEdit *db = boundEdit(edit)) {
        if (editing(db->dataSource()->DataSet())) {
            db->Field()->SetAsString(text);
            return;
        }
    }
    edit->setText(text);
}

void LookupValidator::Set(const char *field, const QVariant &value) const
{
    p.cdsBem->FieldByName(QString::fromLatin1(field))->SetValue(value);
}

void LookupValidator::SetText(const char *field, const QString &text) const
{
    p.cdsBem->FieldByName(QString::fromLatin1(field))->SetText(text);
}

QString LookupValidator::Text(const char *field) const
{
    return ColumnText(*p.cdsBem, field);
}

void LookupValidator::FieldError(qvl::TTabSheet *page, QWidget *control, const QString &text) const
{
    // The page is switched before the focus is set, so that the control is on the visible page;
    // both come before the message, since MensErro leaves by an exception.
    if (page && p.screen->pgcPadrao->currentWidget() != page)
        p.screen->pgcPadrao->SetActivePage(page);
    if (control && control->isEnabled())
        control->setFocus(Qt::OtherFocusReason);
    qvl::Consiste::MensErro(text, true);
    qvl::Abort(); // MensErro with abort never returns
}

void LookupValidator::FieldErrorKey(qvl::TTabSheet *page, QWidget *control, const QString &key) const
{
    FieldError(page, control, p.msg->Msg(key));
}

bool LookupValidator::Validate(const CodedField &f, bool required)
{
    // Outside an edit nothing is looked up and false is returned, unless the field is marked
    // anyState.
    if (!f.anyState && !Editing())
        return false;
    try {
        QString code = CodeOf(f.code);
        if (code.isEmpty()) {
            // A required field without an emptyKey passes as empty, with false and no message.
            if (required && !f.emptyKey.isEmpty())
                FieldErrorKey(f.page, f.code, f.emptyKey);
            return false;
        }
        if (f.width > 0) {
            code = qvl::Consiste::Ajusta(code, f.width);
            // The record is written only when the normalised code differs from the stored one. The
            // flag is up just during that write, so that a change handler marked
            // quietWhileNormalising keeps the name and dependants; the catch lowers it again if
            // the write throws.
            if (f.field && Editing() && Text(f.field) != code) {
                m_normalising = true;
                try {
                    Set(f.field, code);
                } catch (...) {
                    m_normalising = false;
                    throw;
                }
                m_normalising = false;
            } else if (!f.field || !Editing())
                f.code->setText(code);
        }
        // The earlier check counts only while every coded field still reads as it did then,
        // because a lookup may depend on another code. Returning here leaves the query unopened,
        // which is why fields whose row is read later are not marked by EditBegan.
        if (m_saving && m_checked.value(&f) == codesNow())
            return true;
        // The old mark goes before the lookup, so a check that fails leaves the field unchecked.
        m_checked.remove(&f);
        const qvl::TDataSet *row = nullptr;
        if (f.fetch) {
            row = f.fetch(code);
        } else {
            f.query->Close();
            f.bind(*f.query, code);
            f.query->Open();
            row = f.query;
        }
        if (row->IsEmpty())
            FieldError(f.page, f.code, f.notFoundText ? f.notFoundText() : p.msg->Msg(f.notFoundKey));
        // The refusal runs before the name and the record are touched; a row it rejects leaves
        // both as they were.
        if (f.check)
            f.check(*row);
        if (f.name && f.nameColumn)
            Put(f.name, ColumnText(*row, f.nameColumn));
        if (f.copy && Editing())
            f.copy(*row);
        // The codes are taken after copy, which may itself have changed some of them; taken
        // earlier, the mark would not match at the save.
        if (Editing())
            m_checked.insert(&f, codesNow());
        return true;
    } catch (...) {
        // Errors from bind, fetch, check or copy also land here, so they too show the page and
        // return the focus before being passed on.
        if (f.page && p.screen->pgcPadrao->currentWidget() != f.page)
            p.screen->pgcPadrao->SetActivePage(f.page);
        if (f.code->isEnabled() && f.code->isVisible())
            f.code->setFocus(Qt::OtherFocusReason);
        throw;
    }
}

void LookupValidator::SetCodedFields(QVector<const CodedField *> all, QVector<const CodedField *> rowsReadLater)
{
    m_coded = std::move(all);
    m_rowsReadLater = QSet<const CodedField *>(rowsReadLater.cbegin(), rowsReadLater.cend());
}

QVector<PendingRead> LookupValidator::PendingLookups() const
{
    QVector<PendingRead> out;
    if (!Editing())
        return out;
    const QString codes = codesNow();
    for (const CodedField *f : m_coded) {
        // Only a query with a catalogue name can be sent ahead; fields that use fetch are left to
        // their own check.
        if (!m_rowsReadLater.contains(f) || !f->query || f->query->CatalogName.isEmpty())
            continue;
        QString code = CodeOf(f->code);
        // Skips exactly what Validate would not look up: an empty code, or one already checked
        // under the same codes.
        if (code.isEmpty() || (m_saving && m_checked.value(f) == codes))
            continue;
        // Adjusted as in Validate, so that both bind the same code and the held answer fits the
        // later open.
        if (f->width > 0)
            code = qvl::Consiste::Ajusta(code, f->width);
        // Only the parameters: the query keeps the rows of its last check until it opens again.
        f->bind(*f->query, code);
        qvl::TADOIBQuery *query = f->query;
        out.append({query->CatalogCall(), [query](const QVariant &answer) { query->HoldAnswer(answer); }});
    }
    return out;
}

void LookupValidator::DropPendingLookups() const
{
    for (const CodedField *f : m_coded)
        if (f->query)
            f->query->DropHeldAnswer();
}

void LookupValidator::EditBegan()
{
    // Marks of the previous edit must not carry over. An insert, or a closed or empty data set,
    // then starts with none.
    m_checked.clear();
    if (p.cdsBem->State() == qvl::DataSetState::Insert || !p.cdsBem->Active() || p.cdsBem->IsEmpty())
        return;
    const QString codes = codesNow();
    for (const CodedField *f : m_coded)
        if (!m_rowsReadLater.contains(f) && !CodeOf(f->code).isEmpty())
            m_checked.insert(f, codes);
}

QString LookupValidator::codesNow() const
{
    QString out;
    // The separator keeps neighbouring codes apart: "1" and "23" would otherwise read the same as
    // "12" and "3".
    for (const CodedField *f : m_coded)
        out += CodeOf(f->code) + QChar(0x1f);
    return out;
}

void LookupValidator::StartEditing() const
{
    if (Editing())
        return;
    if (!p.cdsBem->Active() || p.cdsBem->IsEmpty())
        p.cdsBem->Insert();
    else
        p.cdsBem->Edit();
}

void LookupValidator::Wire(const CodedField &f)
{
    // The handlers keep this address and read the definition at each event, so later changes to it
    // take effect.
    const CodedField *field = &f;
    auto *code = qobject_cast<qvl::TCustomEdit *>(f.code);
    code->OnChange = [this, field] {
        if (!Editing() || (field->quietWhileNormalising && Normalising()))
            return;
        if (field->clearsOnlyWhenNamed && field->name->text().trimmed().isEmpty())
            return;
        // Without dependants the name edit is what gets cleared, so such a field needs one. With
        // dependants only the listed record fields are emptied, and the name must be among them to
        // go blank.
        if (field->dependants.isEmpty())
            Put(field->name, QString());
        for (const char *dependant : field->dependants)
            Set(dependant, QVariant());
        if (field->changed)
            field->changed();
    };
    if (f.exit)
        code->OnExit = f.exit;
    else
        code->OnExit = [this, field] {
            // Checked as not required, so an empty code can be left without a message.
            if (Editing() && !(field->exitOnlyUnnamed && !field->name->text().trimmed().isEmpty()))
                Validate(*field, false);
        };
    if (!f.button)
        return;
    if (f.pickList)
        f.button->setDataSource(SourceOf(f.pickList));
    auto fill = [this, field] {
        // The company is set before fillPick, which may add further parameters; the query opens
        // after both.
        if (field->pickByCompany)
            field->pick->ParamByName(QStringLiteral("P_CDEMPRESA")).SetAsString(p.Company());
        if (field->fillPick)
            field->fillPick();
    };
    auto chosen = [this, field](const qvl::TDataSet &row) {
        for (const CodedField::Picked &c : field->picked) {
            // An entry with only a field reads the column of the same name, while one with an edit
            // needs its column given.
            const QString value = ColumnText(row, c.column ? c.column : c.field);
            if (c.edit)
                Put(c.edit, value);
            else if (c.asText)
                SetText(c.field, value);
            else
                Set(c.field, value);
        }
        if (field->afterPick)
            field->afterPick();
    };
    WireButton(f.button, f.pick, fill, chosen, f.pickColumns);
}

void ShapeColumns(qvl::TDataSet &list, const LookupValidator::Columns &columns)
{
    if (columns.isEmpty())
        return;
    // Everything is hidden first, then the named columns are shown; a name the list lacks is
    // passed over. An empty set of columns leaves the list as it is.
    for (const auto &field : list.Fields())
        field->SetVisible(false);
    for (const auto &[name, label] : columns)
        if (qvl::TField *field = list.FindField(QString::fromLatin1(name))) {
            field->SetVisible(true);
            field->SetDisplayLabel(QString::fromUtf8(label));
        }
}

void LookupValidator::WireButton(qvl::TBtnPesquisa *button, qvl::TADOIBQuery *pick, const std::function<void()> &fill,
                                 const std::function<void(const qvl::TDataSet &row)> &chosen, const Columns &columns)
{
    qvl::TDataSet *list = pick;
    if (pick)
        button->setDataSource(SourceOf(pick));
    // Runs at each opening of the list: fill sets the parameters, the reopening reads fresh rows
    // with them, and the columns are shaped last. Without a pick query the button's own list is
    // asked for at that moment.
    button->OnBeforePesq = [button, pick, fill, columns] {
        if (fill)
            fill();
        if (pick) {
            pick->Close();
            pick->Open();
        }
        if (qvl::TDataSet *shown = pick ? pick : button->listDataSet())
            ShapeColumns(*shown, columns);
    };
    button->OnAfterPesq = [this, button, list, chosen] {
        // The record has to be in edit or insert before chosen writes into it, as Put would
        // otherwise change only the edit.
        StartEditing();
        qvl::TDataSet *row = list ? list : button->listDataSet();
        if (row && chosen)
            chosen(*row);
    };
}

} // namespace qpx
