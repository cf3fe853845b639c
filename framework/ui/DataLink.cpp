/*
 * Links a control to a data source and to one field found by name. Source signals come in through
 * attach() and go out as stateChanged and recordChanged, the cue to reload. In the other
 * direction, prepareChange() brings the data set into edit before a change, and the callback
 * registered with the source writes pending text. TFieldControl owns no data itself: its accessors
 * forward to one such link.
 */
#include "ui/DataLink.h"
#include "qvl/core/Abort.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/ui/Control.h"
#include <QWidget>

namespace qvl {

TFieldDataLink::TFieldDataLink(QObject *parent) : QObject(parent) {}

void TFieldDataLink::setDataSource(TDataSource *ds)
{
    if (ds == m_source)
        return;
    // The connections and the editor entry belong to the old source, so they go before m_source is
    // replaced. The QPointer is already null if that source was destroyed.
    for (auto &c : m_c)
        disconnect(c);
    if (m_source)
        m_source->RemoveEditor(this);
    m_source = ds;
    if (m_source)
        m_source->AddEditor(this, [this] {
            if (m_updateRecord)
                m_updateRecord();
        });
    attach();
    // Sent for a null source too, so the control also hears that its source was taken away.
    emit stateChanged();
    emit recordChanged();
}

void TFieldDataLink::attach()
{
    if (!m_source)
        return;
    m_c[0] = connect(m_source, &TDataSource::dataSetChanged, this, [this] {
        emit stateChanged();
        emit recordChanged();
    });
    m_c[1] = connect(m_source, &TDataSource::stateChanged, this, [this] {
        emit stateChanged();
        // Open, close, cancel and post change what the field shows.
        emit recordChanged();
    });
    m_c[2] = connect(m_source, &TDataSource::dataChanged, this, [this](const TField *f) {
        // A null field means the change is not limited to one field, so the link reports it
        // whatever field it is bound to.
        if (!f || f == field())
            emit recordChanged();
    });
}

void TFieldDataLink::setFieldName(const QString &name)
{
    if (name == m_fieldName)
        return;
    m_fieldName = name;
    emit recordChanged();
}

TDataSet *TFieldDataLink::dataSet() const
{
    return m_source ? m_source->DataSet() : nullptr;
}

TField *TFieldDataLink::field() const
{
    TDataSet *ds = dataSet();
    if (!ds || !ds->Active() || m_fieldName.isEmpty())
        return nullptr;
    // Looked up on each call, so the result follows a change of source, data set or field name
    // with no cached pointer to refresh.
    return ds->FindField(m_fieldName);
}

bool TFieldDataLink::active() const
{
    TDataSet *ds = dataSet();
    return ds && ds->Active();
}

bool TFieldDataLink::editing() const
{
    TDataSet *ds = dataSet();
    return ds && (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert);
}

bool TFieldDataLink::edit(bool insertWhenEmpty)
{
    if (editing())
        return true;
    TDataSet *ds = dataSet();
    // A non-null ds implies that m_source is set, so AutoEdit() needs no further test.
    if (!ds || ds->State() != DataSetState::Browse || !m_source->AutoEdit())
        return false;
    auto *cds = qobject_cast<TClientDataSet *>(ds);
    if (!cds || cds->ReadOnly())
        return false;
    // The state is read again after Edit(), so true means that the data set really is in edit or
    // insert.
    return m_source->Edit(insertWhenEmpty) && editing();
}

bool TFieldDataLink::prepareChange(bool insertWhenEmpty)
{
    if (!m_source)
        return true;
    if (!field())
        return false;
    if (editing())
        return true;
    // When edit() throws, the assignment is skipped and ok stays false, which refuses the change.
    bool ok = false;
    RunEvent([&] { ok = edit(insertWhenEmpty); });
    return ok && editing();
}

TFieldControl::TFieldControl(QWidget *self) : m_link(new TFieldDataLink(self)), m_widget(self)
{
    // The virtual call is made when the callback runs, not during construction, so it reaches the
    // derived control's override.
    m_link->setUpdateRecord([this] { updateRecord(); });
}

TDataSource *TFieldControl::dataSource() const
{
    return m_link->dataSource();
}
void TFieldControl::setDataSource(TDataSource *ds)
{
    m_link->setDataSource(ds);
}
QString TFieldControl::dataField() const
{
    return m_link->fieldName();
}
void TFieldControl::setDataField(const QString &name)
{
    m_link->setFieldName(name);
}
TField *TFieldControl::Field() const
{
    return m_link->field();
}

void TFieldControl::storeProgramChange()
{
    // editing() looks only at the data set; Field() is tested as well because the name may match
    // no field even while the data set is being edited.
    if (!m_widget->hasFocus() && m_link->editing() && Field())
        RunEvent([this] { updateRecord(); });
}

} // namespace qvl
