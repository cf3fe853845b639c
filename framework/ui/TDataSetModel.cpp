/*
 * Presents a data set as a Qt table model. The data set comes directly or through a data source,
 * and attach connects its signals: layout changes reset the model through rebuild, while data
 * changes repaint just the current row where possible. rebuild fills m_shown and m_fieldIndex in
 * parallel, and cell access goes from column to field through them. m_rows is the row count the
 * views were last told, so it is compared with the data set's count before a partial update.
 */
#include "qvl/ui/TDataSetModel.h"
#include "qvl/core/Abort.h"
#include "qvl/data/DataSource.h"

namespace qvl {

// Reads "field|title|width|flags": "NAME|Customer|120|ellipsis,readonly" gives a 120 wide,
// read-only column. Missing parts read as empty, a missing or non-numeric width becomes 0, and
// unknown flags are ignored.
TColumn TColumn::parse(const QString &text)
{
    const QStringList parts = text.split(u'|');
    TColumn c;
    c.fieldName = parts.value(0).trimmed();
    c.title = parts.value(1);
    c.width = parts.value(2).trimmed().toInt();
    for (const QString &flag : parts.value(3).split(u',', Qt::SkipEmptyParts)) {
        const QString f = flag.trimmed().toLower();
        if (f == u"ellipsis")
            c.ellipsis = true;
        else if (f == u"readonly")
            c.readOnly = true;
        else if (f == u"hidden")
            c.visible = false;
    }
    return c;
}

TDataSetModel::TDataSetModel(QObject *parent) : QAbstractTableModel(parent) {}

TDataSet *TDataSetModel::dataSet() const
{
    return m_dataSet;
}

void TDataSetModel::setDataSource(TDataSource *ds)
{
    for (const auto &c : m_conns)
        disconnect(c);
    m_conns.clear();
    m_source = ds;
    // When the source gets another data set, the whole connection is set up again. This comes
    // before attach, which only adds to m_conns, so callers must have cleared the list.
    if (ds)
        m_conns << connect(ds, &TDataSource::dataSetChanged, this, [this] { setDataSource(m_source); });
    attach(ds ? ds->DataSet() : nullptr);
}

void TDataSetModel::setDataSet(TDataSet *ds)
{
    for (const auto &c : m_conns)
        disconnect(c);
    m_conns.clear();
    // With no source left, the destruction of the data set ends in an empty model instead of
    // asking a source again.
    m_source = nullptr;
    attach(ds);
}

void TDataSetModel::attach(TDataSet *ds)
{
    m_dataSet = ds;
    if (m_dataSet) {
        m_conns << connect(m_dataSet, &TDataSet::layoutChanged, this, &TDataSetModel::rebuild);
        // A reset makes views lose their selection and current cell, so it is kept for real
        // differences, such as 5 rows shown and 6 now reported. An active data set shown with no
        // rows is also rebuilt. Otherwise the current row and the row markers are repainted.
        m_conns << connect(m_dataSet, &TDataSet::stateChanged, this, [this] {
            if (!m_dataSet || m_dataSet->RecordCount() != m_rows || m_shown.size() != columnCount() ||
                (m_rows == 0) != !m_dataSet->Active())
                rebuild();
            else
                onDataChanged(nullptr);
        });
        m_conns << connect(m_dataSet, &TDataSet::dataChanged, this, &TDataSetModel::onDataChanged);
        // The source, if there is one, is asked for its data set again; otherwise the model goes
        // empty.
        m_conns << connect(m_dataSet, &QObject::destroyed, this, [this] {
            if (m_source)
                setDataSource(m_source);
            else
                setDataSet(nullptr);
        });
    }
    rebuild();
}

void TDataSetModel::setColumns(const QVector<TColumn> &columns)
{
    m_given = columns;
    rebuild();
}

// Given columns win over the data set's visible fields. A given column whose field is not found
// keeps its place with field index -1, giving an empty column under its header.
void TDataSetModel::rebuild()
{
    beginResetModel();
    m_shown.clear();
    m_fieldIndex.clear();
    TDataSet *ds = m_dataSet;
    if (!m_given.isEmpty()) {
        for (const TColumn &c : m_given)
            if (c.visible)
                m_shown << c;
    } else if (ds) {
        for (const auto &f : ds->Fields())
            if (f->Visible()) {
                TColumn c;
                c.fieldName = f->FieldName();
                m_shown << c;
            }
    }
    for (const TColumn &c : m_shown) {
        TField *f = ds ? ds->FindField(c.fieldName) : nullptr;
        m_fieldIndex << (f ? f->Index() : -1);
    }
    m_rows = ds && ds->Active() ? ds->RecordCount() : 0;
    // Check marks belong to row positions: they survive a rebuild with the same row count and are
    // all cleared when it differs.
    if (m_checkable && m_checked.size() != m_rows)
        m_checked.fill(false, m_rows);
    endResetModel();
}

// A null field means the whole current row; otherwise only the first column showing that field is
// repainted, and nothing happens when none does.
void TDataSetModel::onDataChanged(const TField *field)
{
    if (!m_dataSet || m_rows == 0)
        return;
    if (m_dataSet->RecordCount() != m_rows) {
        rebuild();
        return;
    }
    // RecNo counts from 1 and rows from 0, so record 3 is row 2.
    const int row = m_dataSet->RecNo() - 1;
    if (row < 0 || row >= m_rows)
        return;
    int first = 0, last = columnCount() - 1;
    if (field) {
        const int col = m_fieldIndex.indexOf(field->Index());
        if (col < 0)
            return;
        first = last = col;
    }
    if (last >= first)
        emit dataChanged(index(row, first), index(row, last));
    // The marker may have moved from another row, which is not known here, so all row headers are
    // refreshed.
    emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
}

TField *TDataSetModel::columnField(int column) const
{
    // The index dates from the last rebuild, hence the check against the present field count.
    const int fi = m_fieldIndex.value(column, -1);
    if (!m_dataSet || fi < 0 || fi >= m_dataSet->FieldCount())
        return nullptr;
    return m_dataSet->Fields()[size_t(fi)].get();
}

int TDataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TDataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant TDataSetModel::data(const QModelIndex &idx, int role) const
{
    if (!idx.isValid() || !m_dataSet || idx.row() >= m_rows || idx.column() >= m_shown.size())
        return {};
    const int fi = m_fieldIndex[idx.column()];
    if (fi < 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_dataSet->RowDisplayText(idx.row(), fi);
    case Qt::EditRole:
        // The current row gives the field's edit text, the same text setData compares with; other
        // rows can only give their stored value.
        if (idx.row() == m_dataSet->RecNo() - 1)
            return columnField(idx.column())->Text();
        return m_dataSet->RowValue(idx.row(), fi);
    case Qt::TextAlignmentRole:
        return columnField(idx.column())->DataType() == FieldType::Float ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                                         : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::CheckStateRole:
        if (m_checkable && idx.column() == 0)
            return m_checked.value(idx.row()) ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Horizontal) {
        if (section < 0 || section >= m_shown.size())
            return {};
        const TColumn &c = m_shown[section];
        if (!c.title.isEmpty())
            return c.title;
        // Without a title the field's label is used, and the plain field name when there is no
        // such field.
        TField *f = columnField(section);
        return f ? f->DisplayLabel() : c.fieldName;
    }
    if (m_numberedRows)
        return section + 1;
    // Only the current record's row carries a marker, which tells inserting, editing and browsing
    // apart.
    if (!m_dataSet || section != m_dataSet->RecNo() - 1)
        return QString();
    switch (m_dataSet->State()) {
    case DataSetState::Insert:
        return QStringLiteral("*");
    case DataSetState::Edit:
        return QStringLiteral("I");
    default:
        return QStringLiteral("▶");
    }
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex &idx) const
{
    if (!idx.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_editable && idx.column() < m_shown.size() && !m_shown[idx.column()].readOnly && columnField(idx.column()))
        f |= Qt::ItemIsEditable;
    if (m_checkable && idx.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TDataSetModel::setData(const QModelIndex &idx, const QVariant &value, int role)
{
    if (role == Qt::CheckStateRole) {
        if (!m_checkable || !idx.isValid() || idx.column() != 0)
            return false;
        setChecked(idx.row(), value.toInt() == Qt::Checked);
        return true;
    }
    // Field text can be written only to the current record, so a view must move the data set to
    // the row and put it into edit or insert first.
    if (role != Qt::EditRole || !idx.isValid() || !m_dataSet || idx.row() != m_dataSet->RecNo() - 1)
        return false;
    TField *f = columnField(idx.column());
    if (!f)
        return false;
    const DataSetState st = m_dataSet->State();
    if (st != DataSetState::Edit && st != DataSetState::Insert)
        return false;
    // An editor closed without changes hands back the same text; it counts as success without
    // touching the field.
    if (f->Text() == value.toString())
        return true;
    // False when the event boundary reports that setting the text failed.
    return RunEvent([&] { f->SetText(value.toString()); });
}

// Looks the field up by name, so it also reads fields that no column shows; an unknown field or a
// row out of range gives an invalid value.
QVariant TDataSetModel::rowValue(int row, const QString &fieldName) const
{
    TField *f = m_dataSet ? m_dataSet->FindField(fieldName) : nullptr;
    return f && row >= 0 && row < m_rows ? m_dataSet->RowValue(row, f->Index()) : QVariant();
}

QString TDataSetModel::rowText(int row, const QString &fieldName) const
{
    TField *f = m_dataSet ? m_dataSet->FindField(fieldName) : nullptr;
    return f && row >= 0 && row < m_rows ? m_dataSet->RowDisplayText(row, f->Index()) : QString();
}

void TDataSetModel::setCheckable(bool on)
{
    beginResetModel();
    m_checkable = on;
    // Switching either way drops earlier marks; off leaves the list empty.
    m_checked.fill(false, on ? m_rows : 0);
    endResetModel();
}

void TDataSetModel::setChecked(int row, bool on)
{
    // An unchanged mark emits nothing, and without columns there is no cell to report.
    if (!m_checkable || row < 0 || row >= m_checked.size() || m_checked[row] == on || columnCount() == 0)
        return;
    m_checked[row] = on;
    emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
}

void TDataSetModel::setAllChecked(bool on)
{
    if (!m_checkable || m_checked.isEmpty() || columnCount() == 0)
        return;
    m_checked.fill(on);
    // One signal covers the whole first column instead of one per row.
    emit dataChanged(index(0, 0), index(int(m_checked.size()) - 1, 0), {Qt::CheckStateRole});
}

// Returns the first row whose display text starts with the prefix, ignoring case and outer blanks:
// "an" finds " Andes". -1 means no match or a column without a field.
int TDataSetModel::findPrefix(int column, const QString &prefix) const
{
    if (!m_dataSet || column < 0 || column >= m_fieldIndex.size() || m_fieldIndex[column] < 0)
        return -1;
    const QString wanted = prefix.trimmed();
    for (int row = 0; row < m_rows; ++row)
        if (m_dataSet->RowDisplayText(row, m_fieldIndex[column]).trimmed().startsWith(wanted, Qt::CaseInsensitive))
            return row;
    return -1;
}

} // namespace qvl
