#pragma once
#include "qvl/data/DataSet.h"

namespace qvl {

// In-memory table loaded from a data packet, edited locally, its changes handed back as a
// change set (Delta). Edits go to an edit buffer until Post; Cancel drops them.
class QVL_EXPORT TClientDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit TClientDataSet(QObject *parent = nullptr);

    // Loads a packet. With persistent fields declared, every one of them must be in the
    // packet (by name, any order; extra packet columns are ignored): otherwise throws
    // EDatabaseError naming the missing field and leaves the data set as it was.
    // Opens the data set (Browse), clears the change log, goes to the first row (AfterScroll).
    void SetData(const DataPacket &packet);
    DataPacket Data() const; // current rows as a packet
    // Takes the values of the current row from the packet's row with the same keyField value,
    // as the server now holds them: for a row whose changes were sent and merged, so that the
    // list need not be loaded again. Browse state only; nothing is logged, the row stays
    // current and the controls show the new values. False (nothing changed) when the packet
    // has no such row; throws EDatabaseError when it lacks a declared field.
    bool RefreshRecord(const DataPacket &packet, const QString &keyField);
    // Builds an empty, open data set from the declared fields (screens' own tables).
    void CreateDataSet();
    void EmptyDataSet();

    // Editing
    void Append(); // = Insert at the end
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool r) { m_readOnly = r; }
    bool Modified() const; // a field was written since Edit/Insert (after OnNewRecord)

    // Change log, one entry per changed row: an inserted row that is then edited stays one
    // insert, an inserted row that is deleted leaves no trace, a row updated many times is
    // one update with the values of the last merge as old values. Posting a row without
    // any changed value logs nothing. With LogChanges off, changes are applied as merged.
    int ChangeCount() const;
    ChangeSet Delta() const;
    void MergeChangeLog(); // accept the changes: the log is emptied, the rows stay
    void CancelUpdates();  // undo every logged change
    bool LogChanges() const { return m_logChanges; }
    void SetLogChanges(bool on) { m_logChanges = on; }

    // Any value written to a field (also in the edit buffer), for OnChange-style handlers.
    std::function<void(TClientDataSet &, TField &)> OnFieldChange;

protected:
    QVariant fieldValue(int fieldIndex) const override;
    void setFieldValue(int fieldIndex, const QVariant &v) override;
    void checkBrowseMode() override;
    void onClosed() override;

private:
    void insertRow(bool atEnd);
    void dropInsertedRow();
    void ensureBase();
    void logInsert(int phys);
    void logUpdate(int phys, const QVariantList &old);
    void logDelete(int phys);

    struct Impl;
    std::shared_ptr<Impl> d;
    bool m_readOnly = false;
    bool m_logChanges = true;
};

} // namespace qvl
