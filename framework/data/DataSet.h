#pragma once
#include "qvl/data/DataPacket.h"
#include "qvl/data/Field.h"
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace qvl {

// Thrown for misuse of a data set (writing a field while browsing, unknown field, refused
// packet…).
// The text is Portuguese and is shown to the user by the event boundary.
class QVL_EXPORT EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const QString &msg) : std::runtime_error(msg.toStdString()), m_msg(msg) {}
    QString message() const { return m_msg; }

private:
    QString m_msg;
};

enum class DataSetState { Inactive, Browse, Edit, Insert };

class TDataSet;
class TDataSource;
using DataSetEvent = std::function<void(TDataSet &)>;

// Order of events (as the suite's data sets raise them). A step that throws stops the
// operation there; the data set stays as the step found it.
//   Open / SetData:  [BeforeClose, AfterClose when open] BeforeOpen, state Browse, AfterOpen,
//                    AfterScroll (first row, also when empty)
//   Close:           BeforeClose, edits dropped, state Inactive, AfterClose
//   First/Next/Prior/Last/MoveBy/RecNo: pending edit posted (if modified) or cancelled,
//                    BeforeScroll, move, AfterScroll (also when the cursor could not move)
//   Locate:          pending edit posted/cancelled; when found: BeforeScroll, move, AfterScroll
//   Insert/Append:   pending edit posted/cancelled, BeforeInsert, BeforeScroll, blank row,
//                    state Insert, OnNewRecord (a throw here cancels the insert), AfterInsert,
//                    AfterScroll
//   Edit:            BeforeEdit, state Edit, AfterEdit (on an empty data set: Insert)
//   Post:            UpdateRecord (controls write their pending text), BeforePost, row
//                    stored and logged, state Browse, AfterPost (no-op while browsing)
//   Cancel:          BeforeCancel, [BeforeScroll if inserting], edits dropped, state Browse,
//                    AfterCancel, [AfterScroll if inserting]    (no-op while browsing)
//   Delete:          (while inserting = Cancel) BeforeDelete, BeforeScroll, row removed and
//                    logged, state Browse, AfterDelete, AfterScroll
// Before a pending edit is posted or cancelled by a move, UpdateRecord runs as for Post.
// OnStateChange runs and stateChanged is emitted at each change of State() (the event also
// while controls are disabled); field writes emit dataChanged(field).
// Base of every data set: fields, a current row, navigation, the states and events.
// A plain TDataSet is read-only (queries); TClientDataSet adds editing and the change log.
// Not thread safe: lives on the UI thread.
class QVL_EXPORT TDataSet : public QObject {
    Q_OBJECT
public:
    explicit TDataSet(QObject *parent = nullptr);
    ~TDataSet() override;

    // Persistent fields are declared before the data set is opened; when none are
    // declared, the fields come from the packet / query (dynamic fields).
    TField *AddField(const QString &name, FieldType type, int size = 20);
    const std::vector<std::unique_ptr<TField>> &Fields() const { return m_fields; }
    int FieldCount() const { return int(m_fields.size()); }
    TField *FindField(const QString &name) const;   // case-insensitive; nullptr when absent
    TField *FieldByName(const QString &name) const; // throws EDatabaseError when absent
    bool HasPersistentFields() const { return m_persistent; }

    DataSetState State() const { return m_state; }
    bool Active() const { return m_state != DataSetState::Inactive; }
    virtual void Open();
    virtual void Close();

    // Navigation
    void First();
    void Next();
    void Prior();
    void Last();
    void MoveBy(int distance);
    bool Eof() const; // after Next past the last row, or empty
    bool Bof() const;
    bool EOF_() const { return Eof(); }
    int RecordCount() const;
    int RecNo() const; // 1-based; 0 when empty
    void SetRecNo(int recNo);
    bool IsEmpty() const { return RecordCount() == 0; }
    // Locate: a row whose field equals value (caseInsensitive for strings); becomes current.
    bool Locate(const QString &fieldName, const QVariant &value, bool caseInsensitive = false);

    // Puts the rows in the order of a field's values (strings without regard to case, nulls
    // first; equal values keep their order). The current record stays current (no scroll
    // events); only while browsing. False when the field is unknown or the data set is not
    // browsing.
    bool SortBy(const QString &fieldName, bool descending = false);

    // Read-only access to any row, for grids (row is 0-based, in view order).
    QVariant RowValue(int row, int fieldIndex) const;
    QString RowDisplayText(int row, int fieldIndex); // display text of that row's value

    // Disables / enables the controls' refresh during batch work (counted).
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // Events (std::function members, named as the suite names them).
    DataSetEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    DataSetEvent BeforeInsert, AfterInsert, OnNewRecord;
    DataSetEvent BeforeEdit, AfterEdit;
    DataSetEvent BeforePost, AfterPost;
    DataSetEvent BeforeCancel, AfterCancel;
    DataSetEvent BeforeDelete, AfterDelete;
    DataSetEvent BeforeScroll, AfterScroll;
    DataSetEvent OnStateChange;

    // While editing: every control bound to the data set (through any data source) writes
    // the text typed into it but not yet stored. Post and moves do it first, so a save from
    // code sees what the user typed. Exceptions of a refused value pass through.
    void UpdateRecord();

    // Storage behind the data set (view order → values). For codecs and models.
    const RowStore *Store() const;

signals:
    // For data sources and models; not for screen logic (use the events).
    void stateChanged();                        // any change of State()
    void dataChanged(const qvl::TField *field); // current record's values changed (field or null = all)
    void recordChanged();                       // current row moved
    void layoutChanged();                       // rows were loaded, added or removed

protected:
    // Hooks for subclasses (TClientDataSet, queries).
    void setState(DataSetState s);
    // Loads a packet as Open does: checks the persistent fields (throws before anything
    // changes), closes, then BeforeOpen, Browse, AfterOpen, AfterScroll on the first row.
    void loadPacket(const DataPacket &packet);
    void openStore(std::shared_ptr<RowStore> store);  // same, with a store in field order
    void resetStore(std::shared_ptr<RowStore> store); // swaps the rows, no events
    RowStore *mutableStore();
    int currentRow() const { return m_current; } // 0-based view row, -1 when none
    // Before/AfterScroll around the move; the Bof/Eof flags are set before AfterScroll.
    void setCurrentRow(int row, bool bof = false, bool eof = false);
    friend class TField;
    virtual QVariant fieldValue(int fieldIndex) const; // current record or edit buffer
    virtual void setFieldValue(int fieldIndex, const QVariant &v);
    // Editing data sets post or cancel a pending edit before the cursor moves.
    virtual void checkBrowseMode() {}
    virtual void onClosed() {} // after the rows were dropped
    void checkActive() const;
    void clearFields();
    int peekRow() const { return m_peek >= 0 ? m_peek : m_current; }
    // Signals to controls, held back while controls are disabled.
    void notifyState();
    void notifyData(const TField *field);
    void notifyRecord();
    void notifyLayout();
    void fire(const DataSetEvent &e)
    {
        if (e)
            e(*this);
    }
    bool editingState() const { return m_state == DataSetState::Edit || m_state == DataSetState::Insert; }

    std::vector<std::unique_ptr<TField>> m_fields;
    bool m_persistent = false;
    DataSetState m_state = DataSetState::Inactive;
    std::shared_ptr<RowStore> m_store;
    int m_current = -1;
    int m_peek = -1; // row shown to field reads for RowDisplayText/RowValue
    bool m_eof = true, m_bof = true;
    int m_disableCount = 0;
    bool m_pendingState = false, m_pendingData = false;

private:
    friend class TDataSource;
    QList<QPointer<TDataSource>> m_sources; // attached sources, for UpdateRecord
};

} // namespace qvl
