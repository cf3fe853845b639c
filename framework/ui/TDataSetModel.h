#pragma once
#include "qvl/Global.h"
#include "qvl/data/DataSource.h"
#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>

namespace qvl {

class TDataSet;
class TDataSource;
class TField;

// A grid column: which field it shows and how.
struct QVL_EXPORT TColumn {
    QString fieldName;
    QString title; // empty = the field's DisplayLabel
    int width = 0; // pixels; 0 = from the field's display width / size
    bool visible = true;
    bool ellipsis = false; // edit button (OnEditButtonClick)
    bool readOnly = false;
    // Parses "FIELD|Title|width|flags" (flags: comma list of ellipsis, readonly, hidden);
    // only FIELD is required: "NMBEMATIVO", "CDBEMATIVO||113", "CDGRUPO|Grupo|53|ellipsis".
    static TColumn parse(const QString &text);
};

// The one table model over a data set: the grids show it through a data source, the
// framework's lookup and pick-list dialogs over a bare data set. It copies nothing: every cell
// is read from the data set when the view asks (display text of the row), so large data sets
// cost only what is shown. The current record of an editing data set shows its edit buffer.
// Columns are the given ones, or every visible field when none are given. Editing a cell
// writes through the field's SetText on the current record (the view makes the row current
// first). Checkable, the first column carries a check mark per row (the pick list); the
// marks are the model's own and are dropped when the rows change.
class QVL_EXPORT TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetModel(QObject *parent = nullptr);

    void setDataSource(TDataSource *ds);
    TDataSource *dataSource() const { return m_source; }
    // A data set shown without a data source; it must outlive the model or be destroyed
    // before it (the model then shows nothing).
    void setDataSet(TDataSet *ds);
    TDataSet *dataSet() const;
    void setColumns(const QVector<TColumn> &columns); // empty = all visible fields
    const QVector<TColumn> &columns() const { return m_shown; }
    TField *columnField(int column) const; // nullptr when absent / closed

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    void setEditable(bool on) { m_editable = on; }
    bool editable() const { return m_editable; }
    // The vertical header numbers the rows (1, 2, …) instead of marking the current record.
    void setNumberedRows(bool on) { m_numberedRows = on; }

    void setCheckable(bool on);
    bool isChecked(int row) const { return m_checked.value(row); }
    void setChecked(int row, bool on);
    void setAllChecked(bool on);
    // First row whose display text in column starts with prefix (trimmed, any case); -1 when none.
    int findPrefix(int column, const QString &prefix) const;
    // Value / display text of a field on any row (0-based, view order).
    QVariant rowValue(int row, const QString &fieldName) const;
    QString rowText(int row, const QString &fieldName) const;

private:
    void attach(TDataSet *ds);
    void rebuild(); // data set, fields or rows changed
    void onDataChanged(const TField *field);
    QPointer<TDataSource> m_source;
    QPointer<TDataSet> m_dataSet;
    QVector<TColumn> m_given, m_shown;
    QVector<int> m_fieldIndex; // per shown column, -1 when the field is absent
    int m_rows = 0;
    bool m_editable = false;
    bool m_numberedRows = false;
    bool m_checkable = false;
    QVector<bool> m_checked; // per row, when checkable
    QList<QMetaObject::Connection> m_conns;
};

} // namespace qvl
