#pragma once
#include "qvl/data/DataSet.h"
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

namespace qvl {

// Links data-aware controls to a data set. Switching DataSet re-binds every control and
// raises OnStateChange (the state of the new data set, or Inactive when none).
class QVL_EXPORT TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject *parent = nullptr);

    TDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet *ds);
    DataSetState State() const; // Inactive when no data set
    bool AutoEdit() const { return m_autoEdit; }
    void SetAutoEdit(bool on) { m_autoEdit = on; }
    // Puts a browsing client data set into edit (AutoEdit), or insert when it is empty and
    // insertWhenEmpty is set. Returns true when it is (already) editing; false when there
    // is no active client data set, it is read-only, AutoEdit is off, or it is empty and
    // insertWhenEmpty is not set. Exceptions of the data set's events pass through.
    bool Edit(bool insertWhenEmpty = false);

    // Fired at every state change of the data set and whenever another data set (or none)
    // is attached.
    std::function<void(TDataSource &)> OnStateChange;
    std::function<void(TDataSource &, const TField *)> OnDataChange; // field null = record moved/reloaded

    // Data-aware controls register how they write their pending text; an entry goes with
    // its owner (removed explicitly or when the owner is destroyed). One entry per owner.
    void AddEditor(QObject *owner, std::function<void()> updateRecord);
    void RemoveEditor(QObject *owner);
    // Runs every registered writer (TDataSet::UpdateRecord calls it); exceptions pass through.
    void UpdateRecord();

signals:
    void dataSetChanged(); // another data set (or none) was attached
    void stateChanged();
    void dataChanged(const qvl::TField *field);

private:
    void notifyStateChange();
    void notifyDataChange(const TField *field);

    struct Editor {
        QPointer<QObject> owner;
        std::function<void()> updateRecord;
    };
    std::vector<Editor> m_editors;
    QPointer<TDataSet> m_dataSet;
    bool m_autoEdit = true;
    QMetaObject::Connection m_c1, m_c2, m_c3, m_c4, m_c5;
};

} // namespace qvl
