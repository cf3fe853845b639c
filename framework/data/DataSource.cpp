/*
 * Stands between one data set and the controls bound to it. Signals from the data set are passed
 * on as the source's own signals and then to its handlers. In the other direction, controls
 * register writers with AddEditor, and the data set's UpdateRecord calls them to collect text not
 * yet stored. Edit lets a control start editing when the data set allows it.
 */
#include "qvl/data/DataSource.h"
#include "qvl/data/ClientDataSet.h"

namespace qvl {

TDataSource::TDataSource(QObject *parent) : QObject(parent) {}

void TDataSource::SetDataSet(TDataSet *ds)
{
    if (ds == m_dataSet)
        return;
    for (auto *c : {&m_c1, &m_c2, &m_c3, &m_c4, &m_c5})
        QObject::disconnect(*c);
    // Leaves the old data set's list too, so its UpdateRecord no longer reaches these editors.
    if (m_dataSet)
        m_dataSet->m_sources.removeAll(QPointer<TDataSource>(this));
    m_dataSet = ds;
    if (ds) {
        ds->m_sources.removeAll(QPointer<TDataSource>()); // sources destroyed meanwhile
        ds->m_sources.append(this);
        m_c1 = connect(ds, &TDataSet::stateChanged, this, [this] { notifyStateChange(); });
        m_c2 = connect(ds, &TDataSet::dataChanged, this, [this](const TField *f) { notifyDataChange(f); });
        m_c3 = connect(ds, &TDataSet::recordChanged, this, [this] { notifyDataChange(nullptr); });
        m_c4 = connect(ds, &TDataSet::layoutChanged, this, [this] { notifyDataChange(nullptr); });
        // A data set destroyed under us: controls unbind, but no handler runs, since the
        // screen owning both is usually being torn down.
        m_c5 = connect(ds, &QObject::destroyed, this, [this] {
            // Cleared before the signals, so slots that ask State() get Inactive.
            m_dataSet = nullptr;
            emit dataSetChanged();
            emit stateChanged();
        });
    }
    emit dataSetChanged();
    notifyStateChange();
    notifyDataChange(nullptr);
}

void TDataSource::AddEditor(QObject *owner, std::function<void()> updateRecord)
{
    // An owner has one writer at most: registering again replaces the earlier one and moves it to
    // the end.
    RemoveEditor(owner);
    m_editors.push_back({owner, std::move(updateRecord)});
}

void TDataSource::RemoveEditor(QObject *owner)
{
    std::erase_if(m_editors, [owner](const Editor &e) { return !e.owner || e.owner == owner; });
}

void TDataSource::UpdateRecord()
{
    std::erase_if(m_editors, [](const Editor &e) { return !e.owner; });
    const auto editors = m_editors; // a writer may register or remove another
    // The owner is tested again on each turn, because an earlier writer may have destroyed it.
    for (const Editor &e : editors)
        if (e.owner && e.updateRecord)
            e.updateRecord();
}

DataSetState TDataSource::State() const
{
    return m_dataSet ? m_dataSet->State() : DataSetState::Inactive;
}

bool TDataSource::Edit(bool insertWhenEmpty)
{
    // Null for a data set that is not a TClientDataSet, which then cannot be put into editing from
    // here.
    auto *cds = qobject_cast<TClientDataSet *>(m_dataSet.data());
    if (!m_dataSet || !m_dataSet->Active())
        return false;
    const DataSetState s = m_dataSet->State();
    // An edit already under way is accepted before the read-only and auto-edit tests, which only
    // govern starting one.
    if (s == DataSetState::Edit || s == DataSetState::Insert)
        return true;
    if (!cds || cds->ReadOnly() || !m_autoEdit)
        return false;
    if (cds->IsEmpty()) {
        if (!insertWhenEmpty)
            return false;
        cds->Insert();
    } else {
        cds->Edit();
    }
    // The state is read again because event handlers run during Insert or Edit and may have ended
    // it.
    const DataSetState now = cds->State();
    return now == DataSetState::Edit || now == DataSetState::Insert;
}

void TDataSource::notifyStateChange()
{
    emit stateChanged();
    if (OnStateChange)
        OnStateChange(*this);
}

void TDataSource::notifyDataChange(const TField *field)
{
    // Slots run before the handler, so bound controls are notified first; a null field stands for
    // the whole record.
    emit dataChanged(field);
    if (OnDataChange)
        OnDataChange(*this, field);
}

} // namespace qvl
