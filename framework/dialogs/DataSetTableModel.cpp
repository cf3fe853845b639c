/*
 * Shows a data set's visible fields as table columns and keeps the check marks itself, outside the
 * data set. The constructor fixes both the column-to-field map and the number of rows, so a model
 * built before the data set is opened stays empty. Cell text is fetched from the data set by row
 * number on demand, which is why its rows must not change meanwhile.
 */
#include "DataSetTableModel.h"
#include "qvl/data/DataSet.h"

namespace qvl {

DataSetTableModel::DataSetTableModel(TDataSet &dataSet, bool checkable, QObject *parent)
    : QAbstractTableModel(parent), m_ds(dataSet), m_checkable(checkable)
{
    // Hidden fields are skipped: with fields 0, 1, 2 and field 0 hidden, m_columns is {1, 2} and
    // column 0 shows field 1.
    for (const auto &f : m_ds.Fields())
        if (f->Visible())
            m_columns.push_back(f->Index());
    m_checked.fill(false, m_ds.Active() ? m_ds.RecordCount() : 0);
}

int DataSetTableModel::rowCount(const QModelIndex &parent) const
{
    // The marks define the row count, so m_checked.at(row) is valid for every row a view can ask
    // for.
    return parent.isValid() ? 0 : int(m_checked.size());
}

int DataSetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return m_ds.RowDisplayText(index.row(), m_columns.at(index.column()));
    if (role == Qt::CheckStateRole && m_checkable && index.column() == 0)
        return m_checked.at(index.row()) ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool DataSetTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_checkable || role != Qt::CheckStateRole || index.column() != 0)
        return false;
    // Any state but Checked, a partial check included, clears the mark.
    setChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return m_ds.Fields().at(m_columns.at(section))->DisplayLabel();
}

Qt::ItemFlags DataSetTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_checkable && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void DataSetTableModel::setChecked(int row, bool on)
{
    // Rows out of range and unchanged marks are ignored, so views are not told of changes that did
    // not happen.
    if (row < 0 || row >= m_checked.size() || m_checked[row] == on)
        return;
    m_checked[row] = on;
    emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
}

void DataSetTableModel::setAllChecked(bool on)
{
    m_checked.fill(on);
    if (!m_checked.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_checked.size()) - 1, 0), {Qt::CheckStateRole});
}

// Compares the displayed text, with outer spaces removed on both sides. An empty prefix matches
// the first row.
int DataSetTableModel::findPrefix(int column, const QString &prefix) const
{
    if (column < 0 || column >= m_columns.size())
        return -1;
    for (int row = 0; row < m_checked.size(); ++row)
        if (m_ds.RowDisplayText(row, m_columns[column]).trimmed().startsWith(prefix.trimmed(), Qt::CaseInsensitive))
            return row;
    return -1;
}

} // namespace qvl
