#pragma once
#include <QAbstractTableModel>
#include <QVector>

namespace qvl {

class TDataSet;

// Read-only table over a data set's visible fields for the framework's own dialogs, with an
// optional check mark column (the pick list). The data set must outlive the model and keep
// its rows while the dialog is open.
class DataSetTableModel : public QAbstractTableModel {
public:
    DataSetTableModel(TDataSet &dataSet, bool checkable, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    int fieldIndex(int column) const { return m_columns.value(column, -1); }
    bool isChecked(int row) const { return m_checked.value(row); }
    void setChecked(int row, bool on);
    void setAllChecked(bool on);
    // First row whose text in column starts with prefix (case-insensitive); -1 when none.
    int findPrefix(int column, const QString &prefix) const;

private:
    TDataSet &m_ds;
    bool m_checkable;
    QVector<int> m_columns;   // column → field index
    QVector<bool> m_checked;
};

} // namespace qvl
