/*
 * Keeps a cursor over a store of rows and tells controls and event handlers when either changes.
 * Rows come in through loadPacket or openStore, which install the store and the cursor before
 * Browse is announced, and Close lets them go. Navigation first settles a pending edit through
 * checkBrowseMode, then hands the target row to setCurrentRow, which updates the Bof/Eof flags and
 * raises the scroll events. Signals to controls pass through the notify methods, which hold them
 * back while controls are disabled; event handlers run at once regardless. Field reads end in
 * fieldValue, which takes the peeked row when one is set.
 */
#include "qvl/data/DataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/data/RowStore.h"

namespace qvl {

namespace {
// Restores a member on scope exit (peeking at another row for a grid).
struct PeekGuard {
    int &slot;
    int saved;
    PeekGuard(int &s, int v) : slot(s), saved(s) { slot = v; }
    // Puts back the earlier value rather than -1, so a peek nested in another returns to the outer
    // row, also when a read throws.
    ~PeekGuard() { slot = saved; }
};
} // namespace

TDataSet::TDataSet(QObject *parent) : QObject(parent) {}

TDataSet::~TDataSet() = default;

TField *TDataSet::AddField(const QString &name, FieldType type, int size)
{
    if (Active())
        throw EDatabaseError(QStringLiteral("Não é possível incluir campos em um conjunto de dados aberto."));
    if (FindField(name))
        throw EDatabaseError(QStringLiteral("Campo '%1' duplicado.").arg(name));
    // The first declared field discards the dynamic fields left by an earlier load; TField
    // pointers taken from them end here.
    if (!m_persistent)
        clearFields();
    m_persistent = true;
    // Only strings carry a size: 0 or a negative size becomes 20, and other types get 0.
    FieldDef def{name.toUpper(), type, type == FieldType::String ? (size > 0 ? size : 20) : 0};
    m_fields.push_back(std::make_unique<TField>(this, def, FieldCount()));
    return m_fields.back().get();
}

TField *TDataSet::FindField(const QString &name) const
{
    for (const auto &f : m_fields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &name) const
{
    if (TField *f = FindField(name))
        return f;
    throw EDatabaseError(QStringLiteral("Campo '%1' não encontrado.").arg(name));
}

void TDataSet::clearFields()
{
    m_fields.clear();
    m_persistent = false;
}

void TDataSet::checkActive() const
{
    if (!Active())
        throw EDatabaseError(QStringLiteral("Operação não permitida: o conjunto de dados está fechado."));
}

const RowStore *TDataSet::Store() const
{
    return m_store.get();
}

RowStore *TDataSet::mutableStore()
{
    return m_store.get();
}

void TDataSet::resetStore(std::shared_ptr<RowStore> store)
{
    m_store = std::move(store);
    int n = m_store ? m_store->rowCount() : 0;
    // Keeps the cursor on a valid row: at row 5 with 3 rows left it goes to 2, and with no rows to
    // -1. A cursor of -1 moves to row 0 once there are rows. Bof and Eof are left as they were.
    m_current = n > 0 ? std::clamp(m_current, 0, n - 1) : -1;
    notifyLayout();
}

// ---- notifications ----

void TDataSet::notifyState()
{
    if (ControlsDisabled()) {
        m_pendingState = true;
        return;
    }
    emit stateChanged();
}

void TDataSet::notifyData(const TField *field)
{
    if (ControlsDisabled()) {
        // The field is not remembered, so EnableControls later refreshes the whole record instead
        // of one field.
        m_pendingData = true;
        return;
    }
    emit dataChanged(field);
}

void TDataSet::notifyRecord()
{
    if (ControlsDisabled()) {
        m_pendingData = true;
        return;
    }
    emit recordChanged();
}

void TDataSet::notifyLayout()
{
    if (ControlsDisabled()) {
        m_pendingData = true;
        return;
    }
    emit layoutChanged();
}

void TDataSet::DisableControls()
{
    ++m_disableCount;
}

void TDataSet::EnableControls()
{
    // A surplus call is ignored, which keeps the count from going negative and upsetting later
    // pairs.
    if (m_disableCount == 0)
        return;
    if (--m_disableCount > 0)
        return;
    if (m_pendingState) {
        // Cleared before emitting, so a slot that disables controls again can record new pending
        // work without it being wiped here.
        m_pendingState = false;
        emit stateChanged();
    }
    if (m_pendingData) {
        m_pendingData = false;
        emit layoutChanged();
        emit recordChanged();
    }
}

void TDataSet::setState(DataSetState s)
{
    if (m_state == s)
        return;
    // Stored before anyone is told, so slots and handlers already read the new state.
    m_state = s;
    notifyState();
    fire(OnStateChange);
}

void TDataSet::UpdateRecord()
{
    if (!editingState())
        return;
    const auto sources = m_sources; // a writer may rebind a control
    for (const QPointer<TDataSource> &src : sources)
        if (src && src->DataSet() == this)
            src->UpdateRecord();
}

// ---- open / close ----

void TDataSet::loadPacket(const DataPacket &packet)
{
    if (!packet.isValid())
        throw EDatabaseError(QStringLiteral("Pacote de dados inválido."));
    std::shared_ptr<RowStore> store;
    FieldDefs defs;
    if (m_persistent) {
        // Packet column for each declared field, in field order. Fields CODE, NAME with packet
        // columns NAME, CODE, NOTE give 1, 0; NOTE is not selected.
        QVector<int> src;
        for (const auto &f : m_fields) {
            int found = -1;
            for (int i = 0; i < packet.fields.size(); ++i)
                if (packet.fields[i].name.compare(f->FieldName(), Qt::CaseInsensitive) == 0) {
                    found = i;
                    break;
                }
            if (found < 0)
                throw EDatabaseError(
                    QStringLiteral("Campo '%1' não encontrado no pacote de dados.").arg(f->FieldName()));
            src << found;
            defs << f->Def();
        }
        store = packet.rows->select(defs, src);
    } else {
        // Copies the store because packet copies share their rows; edits or sorting here must not
        // reach them.
        store = std::make_shared<RowStore>(*packet.rows);
    }
    // Closing comes after the field checks, so a refused packet leaves the open data set
    // untouched, and before the fields are rebuilt, so close handlers still see the old ones.
    if (Active())
        Close();
    if (!m_persistent) {
        m_fields.clear();
        for (int i = 0; i < packet.fields.size(); ++i)
            m_fields.push_back(std::make_unique<TField>(this, packet.fields[i], i));
    }
    openStore(std::move(store));
}

void TDataSet::openStore(std::shared_ptr<RowStore> store)
{
    if (Active())
        Close();
    fire(BeforeOpen);
    m_store = std::move(store);
    m_current = m_store->rowCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = m_current < 0;
    setState(DataSetState::Browse);
    notifyLayout();
    notifyRecord();
    fire(AfterOpen);
    fire(AfterScroll);
}

void TDataSet::Open()
{
    if (Active())
        return;
    // Close releases the store, so reopening needs rows supplied again first.
    if (!m_store)
        throw EDatabaseError(QStringLiteral("Conjunto de dados sem dados: carregue um pacote antes de abrir."));
    openStore(m_store);
}

void TDataSet::Close()
{
    if (!Active())
        return;
    fire(BeforeClose);
    m_store.reset();
    m_current = -1;
    m_bof = m_eof = true;
    // Runs while State() still has its old value; the change to Inactive is announced only after
    // the subclass has dropped its own data.
    onClosed();
    setState(DataSetState::Inactive);
    notifyLayout();
    notifyRecord();
    fire(AfterClose);
}

bool TDataSet::SortBy(const QString &fieldName, bool descending)
{
    const TField *f = FindField(fieldName);
    if (!f || m_state != DataSetState::Browse || !m_store)
        return false;
    if (m_store.use_count() > 1)
        m_store = std::make_shared<RowStore>(*m_store); // the rows of another data set keep their order
    const int col = f->Index();
    // The sort moves view positions only, so the physical row number is what identifies the
    // current record afterwards.
    const int currentPhys = m_current >= 0 ? m_store->physicalRow(m_current) : -1;
    std::vector<int> order = m_store->order();
    // One key per row, computed once: 100,000 rows sort in well under a second.
    const RowStore &store = *m_store;
    const int physRows = store.physicalRowCount();
    // Flags and keys are indexed by physical row, hence sized by the physical count, which the
    // view order need not cover in full.
    std::vector<char> isNull(size_t(physRows), 0);
    std::vector<QString> textKey;
    std::vector<double> numberKey;
    const bool text = f->DataType() == FieldType::String || f->DataType() == FieldType::Blob;
    (text ? textKey.resize(size_t(physRows)) : numberKey.resize(size_t(physRows)));
    for (int phys : order) {
        if (store.column(col).isNull(phys)) {
            isNull[size_t(phys)] = 1;
            continue;
        }
        const QVariant v = store.physValue(phys, col);
        if (text)
            textKey[size_t(phys)] = v.toString().toCaseFolded();
        else if (f->DataType() == FieldType::DateTime)
            numberKey[size_t(phys)] = double(RowStore::toMsecs(v.toDateTime()));
        else
            numberKey[size_t(phys)] = v.toDouble();
    }
    auto less = [&](int a, int b) {
        // A null comes before a value, and two nulls are equal, as a strict ordering requires.
        if (isNull[size_t(a)] || isNull[size_t(b)])
            return isNull[size_t(a)] && !isNull[size_t(b)];
        return text ? textKey[size_t(a)] < textKey[size_t(b)] : numberKey[size_t(a)] < numberKey[size_t(b)];
    };
    if (descending)
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return less(b, a); });
    else
        std::stable_sort(order.begin(), order.end(), less);
    m_store->setOrder(std::move(order));
    if (currentPhys >= 0) {
        const std::vector<int> &now = m_store->order();
        m_current = int(std::find(now.begin(), now.end(), currentPhys) - now.begin());
    }
    notifyLayout();
    notifyRecord();
    return true;
}

// ---- navigation ----

int TDataSet::RecordCount() const
{
    return m_store && Active() ? m_store->rowCount() : 0;
}

int TDataSet::RecNo() const
{
    return m_current + 1;
}

bool TDataSet::Eof() const
{
    return !Active() || m_eof || RecordCount() == 0;
}

bool TDataSet::Bof() const
{
    return !Active() || m_bof || RecordCount() == 0;
}

void TDataSet::setCurrentRow(int row, bool bof, bool eof)
{
    fire(BeforeScroll);
    bool moved = row != m_current;
    m_current = row;
    const bool empty = RecordCount() == 0;
    m_bof = bof || empty;
    m_eof = eof || empty;
    // A move that stays on the same row still raises both scroll events but does not make controls
    // reload.
    if (moved)
        notifyRecord();
    fire(AfterScroll);
}

void TDataSet::First()
{
    checkActive();
    checkBrowseMode();
    // The count is read after checkBrowseMode, since settling a pending edit can add or remove a
    // row.
    setCurrentRow(RecordCount() > 0 ? 0 : -1, true, false);
}

void TDataSet::Last()
{
    checkActive();
    checkBrowseMode();
    setCurrentRow(RecordCount() - 1, false, true);
}

void TDataSet::Next()
{
    MoveBy(1);
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

void TDataSet::MoveBy(int distance)
{
    checkActive();
    checkBrowseMode();
    const int n = RecordCount();
    int target = m_current;
    bool move = (distance > 0 && !Eof()) || (distance < 0 && !Bof());
    bool hitEdge = false;
    if (move) {
        target = m_current + distance;
        // Eof is set only by trying to pass the last row. With 5 rows at row 3, MoveBy(1) lands on
        // 4 with Eof false; another MoveBy(1) aims at 5, is clamped to 4 and sets Eof.
        hitEdge = target < 0 || target >= n;
        target = std::clamp(target, 0, n - 1);
    }
    if (move)
        setCurrentRow(n > 0 ? target : -1, distance < 0 && hitEdge, distance > 0 && hitEdge);
    else
        setCurrentRow(m_current, m_bof, m_eof);
}

void TDataSet::SetRecNo(int recNo)
{
    checkActive();
    checkBrowseMode();
    const int n = RecordCount();
    if (n == 0)
        return;
    // Out-of-range numbers go to the nearest row: of 5 records, 0 gives the first and 99 the last.
    // Both edge flags are cleared, even on those rows.
    setCurrentRow(std::clamp(recNo - 1, 0, n - 1));
}

bool TDataSet::Locate(const QString &fieldName, const QVariant &value, bool caseInsensitive)
{
    checkActive();
    // Looked up before checkBrowseMode, so an unknown field name throws with the pending edit
    // still open.
    TField *f = FieldByName(fieldName);
    checkBrowseMode();
    int row = m_store->find(f->Index(), value, caseInsensitive);
    if (row < 0)
        return false;
    setCurrentRow(row);
    return true;
}

// ---- values ----

QVariant TDataSet::fieldValue(int fieldIndex) const
{
    int row = peekRow();
    if (!m_store || !Active() || row < 0 || row >= m_store->rowCount())
        return {};
    return m_store->value(row, fieldIndex);
}

void TDataSet::setFieldValue(int, const QVariant &)
{
    // The base class refuses writes in any state; editing subclasses override this.
    throw EDatabaseError(QStringLiteral("Registro não está em edição."));
}

QVariant TDataSet::RowValue(int row, int fieldIndex) const
{
    // Reading another row changes only m_peek, hence the cast in a const method; the cursor stays
    // put and no event is raised. A negative row reads the current record, as peekRow ignores it.
    PeekGuard g(const_cast<TDataSet *>(this)->m_peek, row);
    return fieldValue(fieldIndex);
}

QString TDataSet::RowDisplayText(int row, int fieldIndex)
{
    PeekGuard g(m_peek, row);
    return m_fields[size_t(fieldIndex)]->DisplayText();
}

} // namespace qvl
