#pragma once
#include "qvl/Global.h"
#include "qvl/data/DataSource.h"
#include <QObject>
#include <QPointer>
#include <functional>

namespace qvl {

class TDataSource;
class TField;

// Connection of one control to a data source and (optionally) one field. Tells the control
// when to reload (recordChanged) and when the data set's state changed.
class QVL_EXPORT TFieldDataLink : public QObject {
    Q_OBJECT
public:
    explicit TFieldDataLink(QObject *parent = nullptr);

    TDataSource *dataSource() const { return m_source; }
    void setDataSource(TDataSource *ds);
    QString fieldName() const { return m_fieldName; }
    void setFieldName(const QString &name);

    TDataSet *dataSet() const; // nullptr when no source or no data set
    TField *field() const;     // nullptr unless the data set is open and has the field
    bool active() const;       // data set open
    bool editing() const;      // data set in edit or insert
    // Puts the data set into edit for typing: true when it is (or now is) editable.
    // Honours the source's AutoEdit; may throw (a BeforeEdit handler's abort).
    bool edit(bool insertWhenEmpty = false);
    // Before the control changes its value (a key, a click, a paste): true when it is unbound
    // (a plain control) or the data set is (now) editing; false when the field is missing or
    // the data set may not be edited. The edit() runs inside the event boundary: an abort or
    // error there refuses the change and is not thrown.
    bool prepareChange(bool insertWhenEmpty = false);
    // How the control writes its pending text; the source runs it when its data set posts.
    void setUpdateRecord(std::function<void()> fn) { m_updateRecord = std::move(fn); }

signals:
    void recordChanged(); // reload the shown value
    void stateChanged();

private:
    void attach();
    QPointer<TDataSource> m_source;
    std::function<void()> m_updateRecord;
    QString m_fieldName;
    QMetaObject::Connection m_c[3];
};

} // namespace qvl
