/*
 * Implements editing over a row store. While a row is being edited or inserted, field writes go to
 * a buffer that Post copies into the store and Cancel discards. Post and Delete record changes in
 * a log keyed by physical row, together with the view order from before the first logged change.
 * Delta turns that log into a change set, MergeChangeLog forgets it, and CancelUpdates uses the
 * old values and saved order to roll the rows back. Logging must come before the store is changed,
 * because the log functions read the row and the order as they still stand.
 */
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/RowStore.h"
#include <algorithm>
#include <unordered_map>

namespace qvl {

struct TClientDataSet::Impl {
    QVariantList buffer; // edit buffer while editing or inserting
    bool modified = false;
    // Taken just before the blank row goes in; -1 when there was no current row.
    int insertPrev = -1; // current row before Insert/Append, for Cancel

    // Change log by physical row; `old` is the row as it was at the last merge.
    struct Entry {
        // Insert entries leave `old` empty, since the row did not exist at the last merge.
        ChangeSet::Op op;
        QVariantList old;
        quint64 seq;
    };
    std::unordered_map<int, Entry> log;
    // Numbers log entries in order of first change. It need not restart when the log is cleared,
    // because Delta uses the numbers just to sort.
    quint64 seq = 0;
    // View order at the last merge, so CancelUpdates can bring deleted rows back in place.
    bool hasBase = false;
    // Physical row numbers in view order; meaningful only while hasBase is true.
    std::vector<int> baseOrder;

    void clearLog()
    {
        log.clear();
        hasBase = false;
        baseOrder.clear();
    }
};

namespace {
bool editing(DataSetState s)
{
    return s == DataSetState::Edit || s == DataSetState::Insert;
}
EDatabaseError readOnlyError()
{
    return EDatabaseError(QStringLiteral("Não é possível modificar um conjunto de dados somente leitura."));
}
} // namespace

TClientDataSet::TClientDataSet(QObject *parent) : TDataSet(parent), d(std::make_shared<Impl>()) {}

// ---- loading ----

void TClientDataSet::SetData(const DataPacket &packet)
{
    loadPacket(packet);
}

DataPacket TClientDataSet::Data() const
{
    DataPacket p;
    for (const auto &f : m_fields)
        p.fields << f->Def();
    // A closed data set yields the field list with null rows, so isValid() is false for that
    // packet.
    if (m_store && Active())
        p.rows = m_store->compacted();
    return p;
}

bool TClientDataSet::RefreshRecord(const DataPacket &packet, const QString &keyField)
{
    checkActive();
    if (m_state != DataSetState::Browse || m_current < 0)
        throw EDatabaseError(QStringLiteral("Registro não pode ser atualizado fora da consulta."));
    if (!packet.isValid())
        throw EDatabaseError(QStringLiteral("Pacote de dados inválido."));
    FieldDefs defs;
    QVector<int> src;
    int key = -1;
    // Maps each declared field to its packet column by name. Both lists grow in field order, so
    // after select() column c of the packet rows corresponds to field c here.
    for (const auto &f : m_fields) {
        int found = -1;
        for (int i = 0; i < packet.fields.size() && found < 0; ++i)
            if (packet.fields[i].name.compare(f->FieldName(), Qt::CaseInsensitive) == 0)
                found = i;
        if (found < 0)
            throw EDatabaseError(QStringLiteral("Campo '%1' não encontrado no pacote de dados.").arg(f->FieldName()));
        // The key's index is its position among the data set's fields, not its column in the
        // packet.
        if (f->FieldName().compare(keyField, Qt::CaseInsensitive) == 0)
            key = int(src.size());
        src << found;
        defs << f->Def();
    }
    if (key < 0)
        throw EDatabaseError(QStringLiteral("Campo '%1' não encontrado no conjunto de dados.").arg(keyField));
    const std::shared_ptr<RowStore> rows = packet.rows->select(defs, src);
    // Keys are compared as strings; the first packet row that matches supplies the values.
    const QString current = m_store->stringValue(m_current, key);
    for (int r = 0; r < rows->rowCount(); ++r) {
        if (rows->stringValue(r, key) != current)
            continue;
        const int phys = m_store->physicalRow(m_current);
        for (int c = 0; c < int(defs.size()); ++c) {
            const QVariant v = rows->value(r, c);
            // Writes straight to the store, past the edit buffer and the log, and touches just the
            // values that differ.
            if (m_store->physValue(phys, c) != v)
                m_store->setPhysValue(phys, c, v);
        }
        notifyData(nullptr);
        return true;
    }
    return false;
}

void TClientDataSet::CreateDataSet()
{
    if (m_fields.empty())
        throw EDatabaseError(QStringLiteral("Nenhum campo definido para o conjunto de dados."));
    FieldDefs defs;
    for (const auto &f : m_fields)
        defs << f->Def();
    openStore(std::make_shared<RowStore>(defs));
}

void TClientDataSet::EmptyDataSet()
{
    checkActive();
    d->buffer.clear();
    d->clearLog();
    FieldDefs defs;
    for (const auto &f : m_fields)
        defs << f->Def();
    // The cursor is cleared before the rows are swapped, so it does not point into the new, empty
    // store.
    m_current = -1;
    resetStore(std::make_shared<RowStore>(defs));
    m_bof = m_eof = true;
    setState(DataSetState::Browse);
    notifyRecord();
}

void TClientDataSet::onClosed()
{
    // Log entries and the base order hold physical row numbers of the store being closed, so they
    // must not survive into the next one.
    d->buffer.clear();
    d->modified = false;
    d->clearLog();
}

// ---- edit buffer ----

QVariant TClientDataSet::fieldValue(int fieldIndex) const
{
    // The buffer stands in for the current row only. When a grid reads another row through m_peek,
    // the value comes from the store, so pending edits do not show up in other rows.
    if (editing(m_state) && (m_peek < 0 || m_peek == m_current) && fieldIndex < d->buffer.size())
        return d->buffer[fieldIndex];
    return TDataSet::fieldValue(fieldIndex);
}

void TClientDataSet::setFieldValue(int fieldIndex, const QVariant &v)
{
    if (!editing(m_state))
        throw EDatabaseError(QStringLiteral("Registro não está em edição."));
    // The value is in the buffer before anything is notified, so controls and the OnChange
    // handlers already read the new one. Writing an equal value also counts as a modification.
    d->buffer[fieldIndex] = v;
    d->modified = true;
    TField &f = *m_fields[size_t(fieldIndex)];
    notifyData(&f);
    if (f.OnChange)
        f.OnChange(f);
    if (OnFieldChange)
        OnFieldChange(*this, f);
}

bool TClientDataSet::Modified() const
{
    return editing(m_state) && d->modified;
}

void TClientDataSet::checkBrowseMode()
{
    if (!editing(m_state))
        return;
    // Must run before d->modified is tested: text still pending in a control sets that flag when
    // it is written. If a handler ends the edit meanwhile, Post and Cancel both return at once.
    UpdateRecord();
    if (d->modified)
        Post();
    else
        Cancel();
}

// ---- editing ----

void TClientDataSet::Append()
{
    insertRow(true);
}

void TClientDataSet::Insert()
{
    insertRow(false);
}

void TClientDataSet::insertRow(bool atEnd)
{
    checkActive();
    checkBrowseMode();
    if (m_readOnly)
        throw readOnlyError();
    fire(BeforeInsert);
    fire(BeforeScroll);
    // With 5 rows and row 2 current, Insert uses position 2 and Append position 5; with no current
    // row both use the end.
    const int pos = atEnd || m_current < 0 ? RecordCount() : m_current;
    d->insertPrev = m_current;
    m_store->insertRow(pos);
    m_current = pos;
    m_bof = m_eof = false;
    d->buffer = QVariantList(FieldCount());
    d->modified = false;
    setState(DataSetState::Insert);
    notifyLayout();
    notifyRecord();
    try {
        // If the handler throws, the blank row is taken out again and the data set returns to
        // Browse before the exception goes on. Cancel's events are not fired on this path.
        fire(OnNewRecord);
    } catch (...) {
        dropInsertedRow();
        throw;
    }
    d->modified = false; // defaults set by OnNewRecord alone do not make the row worth keeping
    fire(AfterInsert);
    fire(AfterScroll);
}

// Shared by Cancel and a failed OnNewRecord; expects m_current to be the blank row. The log needs
// no cleaning, because an insert is logged only at Post.
void TClientDataSet::dropInsertedRow()
{
    m_store->removeRow(m_current);
    const int n = RecordCount();
    // Returns to the row that was current before the insert: after appending from row 2 of 5, the
    // count is 5 again and the cursor goes back to 2.
    m_current = n == 0 ? -1 : std::clamp(d->insertPrev, 0, n - 1);
    if (n == 0)
        m_bof = m_eof = true;
    d->buffer.clear();
    d->modified = false;
    setState(DataSetState::Browse);
    notifyLayout();
    notifyRecord();
}

void TClientDataSet::Edit()
{
    checkActive();
    if (editing(m_state))
        return;
    if (m_readOnly)
        throw readOnlyError();
    if (RecordCount() == 0) {
        Insert();
        return;
    }
    fire(BeforeEdit);
    // The buffer starts as a full copy of the row, so Post can compare it with the stored values
    // column by column.
    d->buffer = m_store->rowValues(m_current);
    d->modified = false;
    setState(DataSetState::Edit);
    notifyData(nullptr);
    fire(AfterEdit);
}

void TClientDataSet::Post()
{
    if (!editing(m_state))
        return;
    UpdateRecord();
    if (!editing(m_state))
        return; // a writer's handler may have cancelled
    fire(BeforePost);
    // The physical number identifies the row in the log, since its view position can shift as
    // other rows are inserted or deleted.
    const int phys = m_store->physicalRow(m_current);
    const QVariantList old = m_store->physRowValues(phys);
    const bool inserting = m_state == DataSetState::Insert;
    // A new row is logged even when it is left blank; an edited row only when some value really
    // differs. The log call precedes the writes, so the base is taken from the unchanged store.
    if (inserting || old != d->buffer) {
        if (inserting)
            logInsert(phys);
        else
            logUpdate(phys, old);
        for (int i = 0; i < FieldCount(); ++i)
            if (old[i] != d->buffer[i])
                m_store->setPhysValue(phys, i, d->buffer[i]);
    }
    d->buffer.clear();
    d->modified = false;
    setState(DataSetState::Browse);
    notifyData(nullptr);
    fire(AfterPost);
}

void TClientDataSet::Cancel()
{
    if (!editing(m_state))
        return;
    fire(BeforeCancel);
    const bool inserting = m_state == DataSetState::Insert;
    if (inserting) {
        fire(BeforeScroll);
        dropInsertedRow();
    } else {
        // The store was never touched during the edit, so dropping the buffer is enough to restore
        // the old values.
        d->buffer.clear();
        d->modified = false;
        setState(DataSetState::Browse);
        notifyData(nullptr);
    }
    fire(AfterCancel);
    if (inserting)
        fire(AfterScroll);
}

void TClientDataSet::Delete()
{
    checkActive();
    if (m_state == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (RecordCount() == 0)
        throw EDatabaseError(QStringLiteral("Operação não permitida em um conjunto de dados vazio."));
    if (m_readOnly)
        throw readOnlyError();
    fire(BeforeDelete);
    fire(BeforeScroll);
    // Logged before removal, while the view still maps m_current to this row and the base order
    // can still include it.
    logDelete(m_store->physicalRow(m_current));
    m_store->removeRow(m_current);
    d->buffer.clear();
    d->modified = false;
    const int n = RecordCount();
    // The cursor keeps its position, so the following row becomes current. Deleting row 4 of 5
    // leaves 4 rows and moves it to 3.
    m_current = n == 0 ? -1 : std::min(m_current, n - 1);
    m_bof = m_eof = n == 0;
    setState(DataSetState::Browse);
    notifyLayout();
    notifyRecord();
    fire(AfterDelete);
    fire(AfterScroll);
}

// ---- change log ----

void TClientDataSet::ensureBase()
{
    if (d->hasBase)
        return;
    d->baseOrder = m_store->order();
    // Called from Post of a new row, the view already contains that row. It is removed from the
    // base, or CancelUpdates would keep it.
    if (m_state == DataSetState::Insert) {
        int phys = m_store->physicalRow(m_current);
        d->baseOrder.erase(std::find(d->baseOrder.begin(), d->baseOrder.end(), phys));
    }
    d->hasBase = true;
}

void TClientDataSet::logInsert(int phys)
{
    if (!m_logChanges) {
        // Unlogged rows belong to the merged state: CancelUpdates must keep them.
        if (!d->hasBase)
            return;
        auto at = d->baseOrder.begin();
        // Looks upwards for the nearest row the base knows and inserts after it, or at the front
        // if none is found. With view A, X, new and base A, B, where X is a logged insert, the
        // base becomes A, new, B.
        for (int r = m_current - 1; r >= 0; --r) {
            auto it = std::find(d->baseOrder.begin(), d->baseOrder.end(), m_store->physicalRow(r));
            if (it != d->baseOrder.end()) {
                at = it + 1;
                break;
            }
        }
        d->baseOrder.insert(at, phys);
        return;
    }
    ensureBase();
    d->log[phys] = {ChangeSet::Op::Insert, {}, d->seq++};
}

void TClientDataSet::logUpdate(int phys, const QVariantList &old)
{
    if (!m_logChanges)
        return;
    ensureBase();
    if (d->log.count(phys))
        return; // an insert stays an insert; an update keeps its first old row
    d->log[phys] = {ChangeSet::Op::Update, old, d->seq++};
}

void TClientDataSet::logDelete(int phys)
{
    auto it = d->log.find(phys);
    if (!m_logChanges) {
        // With logging off the deletion counts as merged, so both the row's entry and its place in
        // the base go; CancelUpdates will not bring it back.
        if (it != d->log.end())
            d->log.erase(it);
        if (d->hasBase) {
            auto b = std::find(d->baseOrder.begin(), d->baseOrder.end(), phys);
            if (b != d->baseOrder.end())
                d->baseOrder.erase(b);
        }
        return;
    }
    ensureBase();
    if (it == d->log.end()) {
        d->log[phys] = {ChangeSet::Op::Delete, m_store->physRowValues(phys), d->seq++};
    } else if (it->second.op == ChangeSet::Op::Insert) {
        d->log.erase(it); // inserted and deleted: the server never hears of it
    } else {
        // The old values stay those of the last merge: a field changed from 10 to 12 before the
        // delete is reported with 10.
        it->second.op = ChangeSet::Op::Delete;
    }
}

int TClientDataSet::ChangeCount() const
{
    return int(d->log.size());
}

ChangeSet TClientDataSet::Delta() const
{
    ChangeSet cs;
    for (const auto &f : m_fields)
        cs.fields << f->Def();
    // The map has no useful order, so entries are sorted by sequence number. A row changed several
    // times keeps the place of its first change.
    std::vector<std::pair<quint64, int>> bySeq;
    for (const auto &[phys, e] : d->log)
        bySeq.emplace_back(e.seq, phys);
    std::sort(bySeq.begin(), bySeq.end());
    for (const auto &[seq, phys] : bySeq) {
        const Impl::Entry &e = d->log.at(phys);
        ChangeSet::Change c{e.op, {}, {}};
        if (e.op != ChangeSet::Op::Insert)
            c.oldValues = e.old;
        // New values are read from the store now, so several posts to one row give its latest
        // posted state; an edit still in the buffer is not included.
        if (e.op != ChangeSet::Op::Delete)
            c.newValues = m_store->physRowValues(phys);
        cs.changes << c;
    }
    return cs;
}

void TClientDataSet::MergeChangeLog()
{
    d->clearLog();
}

void TClientDataSet::CancelUpdates()
{
    if (!Active())
        return;
    // Ends a pending edit or insert first, so no blank row or buffer is left when the order is
    // replaced.
    Cancel();
    if (d->log.empty())
        return;
    for (const auto &[phys, e] : d->log)
        if (e.op != ChangeSet::Op::Insert)
            m_store->setPhysRowValues(phys, e.old);
    // Restoring the order brings deleted rows back and drops logged inserts, which the base does
    // not contain.
    if (d->hasBase)
        m_store->setOrder(d->baseOrder);
    d->clearLog();
    const int n = RecordCount();
    // The cursor is kept by position, not by record, so another row may become current; position 6
    // with 4 rows left becomes 3.
    m_current = n == 0 ? -1 : std::clamp(m_current, 0, n - 1);
    m_bof = m_eof = n == 0;
    notifyLayout();
    notifyRecord();
}

} // namespace qvl
