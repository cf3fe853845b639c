/*
 * Shows a data set as a table view whose current row follows the data set's record, and moves the
 * record when the user changes row. The two directions meet in syncFromDataSet (data set to view)
 * and currentChanged with moveDataSetTo (view to data set); m_syncing keeps one from setting off
 * the other. Cells are painted and edited through TGridDelegate, which reports each new editor to
 * the grid so that m_editor and m_editorIndex tell where typed text belongs. That text has to
 * reach the field before the record is posted or left, so the moving and leaving paths close the
 * editor first.
 */
#include "qvl/ui/TDBGrid.h"
#include "qvl/core/Abort.h"
#include "qvl/core/Interaction.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/ui/TBtnPesquisa.h"
#include "ui/FocusScope.h"
#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <algorithm>

namespace qvl {

namespace {
struct OptionName {
    TGridOption option;
    const char *name;
};
// Names used by optionsText and setOptions; optionsText lists the set options in the order of this
// table. An option missing here could be neither read nor written as text.
const OptionName kOptions[] = {
    {dgEditing, "dgEditing"},
    {dgTitles, "dgTitles"},
    {dgIndicator, "dgIndicator"},
    {dgColumnResize, "dgColumnResize"},
    {dgColLines, "dgColLines"},
    {dgRowLines, "dgRowLines"},
    {dgTabs, "dgTabs"},
    {dgRowSelect, "dgRowSelect"},
    {dgAlwaysShowSelection, "dgAlwaysShowSelection"},
    {dgConfirmDelete, "dgConfirmDelete"},
    {dgCancelOnExit, "dgCancelOnExit"},
    {dgMultiSelect, "dgMultiSelect"},
};

bool isEditing(TDataSet *ds)
{
    // Insert counts as editing too; a null data set does not.
    return ds && (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert);
}

// A command of an enclosing screen bound to the key (enabled or not): the key is that
// command's, whose enabling the grid must not get round.
bool screenCommandOwns(const QWidget *grid, const QKeySequence &key)
{
    for (const QWidget *w = grid->parentWidget(); w; w = w->parentWidget()) {
        // An action with Qt::WidgetShortcut answers only while its own widget has the focus, so it
        // cannot claim a key pressed in the grid. The walk ends at the window, after that window's
        // own actions were checked.
        for (const QAction *a : w->actions())
            if (a->shortcutContext() != Qt::WidgetShortcut && a->shortcuts().contains(key))
                return true;
        if (w->isWindow())
            break;
    }
    return false;
}
} // namespace

// Paints cells through the grid's hook and gives the in-place editor its edit button.
class TGridDelegate : public QStyledItemDelegate {
public:
    // The grid is the delegate's parent because a view does not take ownership of its delegate;
    // this way it is deleted with the grid.
    explicit TGridDelegate(TDBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &idx) const override
    {
        TGridDrawState st;
        st.selected = opt.state & QStyle::State_Selected;
        st.focused = m_grid->hasFocus() && idx == m_grid->currentIndex();
        // Save and restore keep a pen, brush or font set while drawing one cell from carrying over
        // into the next.
        p->save();
        // With default drawing on, the cell is drawn first and the handler paints over it. With it
        // off, the handler draws the whole cell, unless there is no handler, when the default is
        // used anyway.
        if (m_grid->defaultDrawing() || !m_grid->OnDrawColumnCell)
            m_grid->DefaultDrawColumnCell(*p, opt.rect, idx.column(), idx.row(), st);
        if (m_grid->OnDrawColumnCell) {
            try {
                m_grid->OnDrawColumnCell(*p, opt.rect, m_grid->model()->columns()[idx.column()],
                                         m_grid->model()->columnField(idx.column()), idx.row(), st);
            } catch (...) {
                // Painting must go on; a broken handler only loses its own drawing.
            }
        }
        p->restore();
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &idx) const override
    {
        auto *ed = new QLineEdit(parent);
        ed->setFrame(false);
        const TColumn &col = m_grid->model()->columns()[idx.column()];
        if (col.ellipsis) {
            QAction *act = ed->addAction(m_grid->style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                         QLineEdit::TrailingPosition);
            act->setText(QStringLiteral("..."));
            QObject::connect(act, &QAction::triggered, m_grid,
                             [g = m_grid] { TControl::fireHandler(g->OnEditButtonClick); });
        }
        // String fields limit the typing to their size; for other types, or a size of 0, the line
        // edit's own limit stays.
        if (TField *f = m_grid->model()->columnField(idx.column());
            f && f->DataType() == FieldType::String && f->Size() > 0)
            ed->setMaxLength(f->Size());
        // Registers the editor while the view is still opening it, so that code running right
        // after edit(), such as SetEditorText, already finds m_editor set.
        m_grid->editorCreated(ed, idx);
        return ed;
    }

    void setEditorData(QWidget *editor, const QModelIndex &idx) const override
    {
        static_cast<QLineEdit *>(editor)->setText(idx.data(Qt::EditRole).toString());
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &idx) const override
    {
        model->setData(idx, static_cast<QLineEdit *>(editor)->text(), Qt::EditRole);
    }

private:
    TDBGrid *m_grid;
};

TDBGrid::TDBGrid(QWidget *parent) : QTableView(parent), TControl(this), m_model(new TDataSetModel(this))
{
    setModel(m_model);
    setItemDelegate(new TGridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { RunEvent([this, column] { SortByColumn(column); }); });
    setTextElideMode(Qt::ElideRight);
    setWordWrap(false);
    // Runs after each model reset. The widths depend on the columns and their fields, and the
    // reset has cleared the view's current index, so both are set up again here.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (!m_sorting && m_sortColumn >= 0) {
            // New rows in their own order: the title no longer claims a sort.
            m_sortColumn = -1;
            horizontalHeader()->setSortIndicatorShown(false);
        }
        applyColumnWidths();
        syncFromDataSet();
    });
    // A change in the row headers is taken as a cue that the record may have moved;
    // syncFromDataSet does nothing when the row is already right.
    connect(m_model, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation o) {
        if (o == Qt::Vertical)
            syncFromDataSet();
    });
    new FocusScope(
        this, [this] { fire(OnEnter); },
        [this] {
            RunEvent([this] {
                // The editor's text is written before Modified() is read. Otherwise an inserted
                // record whose only input is still in the open editor would count as untouched and
                // be cancelled by dgCancelOnExit.
                closeEditorWriting();
                TDataSet *ds = m_model->dataSet();
                auto *cds = qobject_cast<TClientDataSet *>(ds);
                if ((m_options & dgCancelOnExit) && cds && cds->State() == DataSetState::Insert && !cds->Modified())
                    cds->Cancel();
            });
            fire(OnExit);
        });
    // SetOptions also runs applyOptions, which uses m_model and both headers, so it comes after
    // they are set up. It also settles the selection mode and the edit triggers.
    SetOptions(TGridOptions(dgTitles) | dgColumnResize | dgColLines | dgRowLines | dgTabs | dgConfirmDelete |
               dgCancelOnExit | dgEditing | dgIndicator);
}

TDataSource *TDBGrid::dataSource() const
{
    return m_model->dataSource();
}

// The old source is let go completely, both its signals and the editor callback, before the new
// one is attached; otherwise it would go on calling into this grid. Null is accepted and leaves
// the grid without a source.
void TDBGrid::setDataSource(TDataSource *ds)
{
    if (auto *old = m_model->dataSource()) {
        disconnect(old, nullptr, this, nullptr);
        old->RemoveEditor(this);
    }
    m_model->setDataSource(ds);
    // Gives the source a way to have the open cell's text written into the field without closing
    // the editor.
    if (ds)
        ds->AddEditor(this, [this] { updateRecord(); });
    if (ds) {
        // A null field stands for more than a single field's change, so the current row is checked
        // again; a change of one field cannot move the record.
        connect(ds, &TDataSource::dataChanged, this, [this](const TField *f) {
            if (!f)
                syncFromDataSet();
        });
        // A post or cancel ends the cell's edit: its text has been written or dropped, and
        // what the cell shows now is the field's.
        connect(ds, &TDataSource::stateChanged, this, [this] {
            if (m_editor && !isEditing(m_model->dataSet()))
                closeEditor(m_editor, QAbstractItemDelegate::NoHint);
        });
    }
    syncFromDataSet();
}

void TDBGrid::SetOptions(TGridOptions o)
{
    m_options = o;
    applyOptions();
}

QString TDBGrid::optionsText() const
{
    QStringList names;
    for (const auto &o : kOptions)
        if (m_options & o.option)
            names << QString::fromLatin1(o.name);
    return names.join(u',');
}

// Accepts names separated by commas, bars or blanks, in any case, and replaces the whole set.
// Unknown names are skipped: "dgTitles | dgtabs, foo" leaves just dgTitles and dgTabs on.
void TDBGrid::setOptions(const QString &commaList)
{
    TGridOptions o;
    for (const QString &n : commaList.split(QRegularExpression(QStringLiteral("[,|\\s]+")), Qt::SkipEmptyParts))
        for (const auto &opt : kOptions)
            if (n.compare(QLatin1String(opt.name), Qt::CaseInsensitive) == 0)
                o |= opt.option;
    SetOptions(o);
}

void TDBGrid::applyOptions()
{
    horizontalHeader()->setVisible(m_options & dgTitles);
    verticalHeader()->setVisible(m_options & dgIndicator);
    verticalHeader()->setFixedWidth(m_options & dgIndicator ? 14 : 0);
    horizontalHeader()->setSectionResizeMode((m_options & dgColumnResize) ? QHeaderView::Interactive
                                                                          : QHeaderView::Fixed);
    // The view has one switch for both directions of lines, so either option alone turns on the
    // whole grid.
    setShowGrid(m_options & (dgColLines | dgRowLines));
    setTabKeyNavigation(m_options & dgTabs);
    setSelectionBehavior((m_options & dgRowSelect) ? SelectRows : SelectItems);
    setSelectionMode((m_options & dgMultiSelect) ? ExtendedSelection : SingleSelection);
    // Row selection rules out cell editing, even with dgEditing set. The edit triggers below
    // follow the model's answer, so the two cannot disagree.
    m_model->setEditable((m_options & dgEditing) && !(m_options & dgRowSelect));
    setEditTriggers(m_model->editable() ? (AnyKeyPressed | EditKeyPressed | DoubleClicked) : NoEditTriggers);
    // Gives the selection the same colours without the focus as with it, by copying the active
    // highlight into the inactive colour group.
    if (m_options & dgAlwaysShowSelection) {
        QPalette p = palette();
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
        setPalette(p);
    }
}

void TDBGrid::SetColumns(const QVector<TColumn> &columns)
{
    m_model->setColumns(columns);
}

const QVector<TColumn> &TDBGrid::Columns() const
{
    return m_model->columns();
}

// Gives a writable reference into the model's own column list. The index must be valid, and a
// width changed this way shows only when applyColumnWidths next runs.
TColumn &TDBGrid::Column(int i)
{
    return const_cast<QVector<TColumn> &>(m_model->columns())[i];
}

QStringList TDBGrid::columnList() const
{
    QStringList out;
    for (const TColumn &c : Columns()) {
        QStringList flags;
        if (c.ellipsis)
            flags << QStringLiteral("ellipsis");
        if (c.readOnly)
            flags << QStringLiteral("readonly");
        // One entry per column in the form field|title|width|flags, for example
        // "NOME|Nome|120|ellipsis,readonly"; without flags the last part is empty.
        out << QStringList{c.fieldName, c.title, QString::number(c.width), flags.join(u',')}.join(u'|');
    }
    return out;
}

void TDBGrid::setColumnList(const QStringList &texts)
{
    QVector<TColumn> cols;
    for (const QString &t : texts)
        if (!t.trimmed().isEmpty())
            cols << TColumn::parse(t);
    SetColumns(cols);
}

int TDBGrid::ColumnByField(const QString &fieldName) const
{
    const auto &cols = Columns();
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Sets each column's width: a positive width is taken as it is, in pixels; otherwise it is worked
// out from the field and the title.
void TDBGrid::applyColumnWidths()
{
    const auto &cols = Columns();
    const int charW = fontMetrics().horizontalAdvance(u'0');
    for (int i = 0; i < cols.size(); ++i) {
        int w = cols[i].width;
        if (w <= 0) {
            TField *f = m_model->columnField(i);
            // Characters to make room for: the field's display width if it has one, else the size
            // of a string field or 14 for other types; 10 when the column has no field.
            int chars =
                f ? (f->DisplayWidth() > 0 ? f->DisplayWidth() : (f->DataType() == FieldType::String ? f->Size() : 14))
                  : 10;
            const int title = m_model->headerData(i, Qt::Horizontal).toString().size();
            // The wider of content and title counts, within 30 to 300 pixels. With digits 7 pixels
            // wide, a size of 20 gives 20 * 7 + 8 = 148, a size of 2 under a two-letter title
            // gives 22 and becomes 30, and a size of 50 gives 358 and becomes 300.
            w = std::clamp(std::max(chars, title) * charW + 8, 30, 300);
        }
        setColumnWidth(i, w);
    }
    // The old base belongs to the widths just replaced; -1 makes stretchColumn take the new width
    // as its base.
    m_stretchBase = -1;
    stretchColumn();
}

void TDBGrid::SetStretchField(const QString &fieldName)
{
    m_stretchField = fieldName;
    m_stretchBase = -1;
    stretchColumn();
}

void TDBGrid::stretchColumn()
{
    const int column = m_stretchField.isEmpty() ? -1 : ColumnByField(m_stretchField);
    if (column < 0)
        return;
    // The base is the width before any stretching. It is read once and kept, since columnWidth
    // later returns the stretched width and the column could then never shrink with the window.
    if (m_stretchBase < 0)
        m_stretchBase = columnWidth(column);
    int others = 0;
    for (int i = 0; i < horizontalHeader()->count(); ++i)
        if (i != column && !isColumnHidden(i))
            others += columnWidth(i);
    // Fills the room the other visible columns leave, but never goes below the base. With a base
    // of 120 and others of 300, a viewport of 500 gives 200 and one of 350 gives 120, with the
    // view scrolling sideways.
    setColumnWidth(column, std::max(m_stretchBase, viewport()->width() - others));
}

void TDBGrid::resizeEvent(QResizeEvent *e)
{
    QTableView::resizeEvent(e);
    stretchColumn();
}

// Sorts only while browsing, so a record in edit is never reordered. The first call for a column
// sorts ascending, the next descending, then ascending again; another column starts ascending. On
// false the title's indicator and the remembered sort stay as they were.
bool TDBGrid::SortByColumn(int column)
{
    TField *f = m_model->columnField(column);
    TDataSet *ds = m_model->dataSet();
    if (!f || !ds || ds->State() != DataSetState::Browse)
        return false;
    const bool descending = column == m_sortColumn && !m_sortDescending;
    // Marks a model reset during SortBy as the grid's own sort; without the flag the modelReset
    // handler would forget the sort column that the next click has to compare with.
    m_sorting = true;
    const bool sorted = ds->SortBy(f->FieldName(), descending);
    m_sorting = false;
    if (!sorted)
        return false;
    m_sortColumn = column;
    m_sortDescending = descending;
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    return true;
}

// Without a current cell, the last column used, or 0, stands in; -1 comes back only when there are
// no columns either.
int TDBGrid::SelectedIndex() const
{
    return currentIndex().isValid() ? currentIndex().column() : (Columns().isEmpty() ? -1 : std::max(m_lastColumn, 0));
}

void TDBGrid::SetSelectedIndex(int column)
{
    if (column < 0 || column >= Columns().size())
        return;
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    // An empty grid has no cell to make current, so the column is remembered and syncFromDataSet
    // uses it once there are rows.
    if (m_model->rowCount() > 0)
        setCurrentIndex(m_model->index(row, column));
    else
        m_lastColumn = column;
}

TField *TDBGrid::SelectedField() const
{
    const int c = SelectedIndex();
    return c >= 0 ? m_model->columnField(c) : nullptr;
}

bool TDBGrid::EditorMode() const
{
    return m_editor != nullptr;
}

// The text being typed while an editor is open, otherwise the edit text of the selected column's
// field in the data set's current record.
QString TDBGrid::EditorText() const
{
    if (m_editor)
        return m_editor->text();
    TField *f = SelectedField();
    return f ? f->Text() : QString();
}

void TDBGrid::SetEditorText(const QString &s)
{
    // Opens the editor through edit(), so its checks apply: if the cell is read-only or the data
    // set cannot go into edit, m_editor stays null and the text is not set.
    if (!m_editor && currentIndex().isValid())
        edit(currentIndex(), EditKeyPressed, nullptr);
    if (m_editor)
        m_editor->setText(s);
}

void TDBGrid::DefaultDrawColumnCell(QPainter &p, const QRect &rect, int column, int row, TGridDrawState state)
{
    const QPalette &pal = palette();
    const QPalette::ColorGroup g =
        isEnabled() ? (hasFocus() ? QPalette::Active : QPalette::Inactive) : QPalette::Disabled;
    p.fillRect(rect, pal.color(g, state.selected ? QPalette::Highlight : QPalette::Base));
    p.setPen(pal.color(g, state.selected ? QPalette::HighlightedText : QPalette::Text));
    const QModelIndex idx = m_model->index(row, column);
    const QString text = idx.data(Qt::DisplayRole).toString();
    const auto align = Qt::Alignment(idx.data(Qt::TextAlignmentRole).toInt());
    const QRect r = rect.adjusted(2, 2, -2, 0);
    p.drawText(r, int(align & Qt::AlignHorizontal_Mask) | Qt::AlignTop,
               p.fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
}

QVariant TDBGrid::CellValue(int row, const QString &fieldName) const
{
    return m_model->rowValue(row, fieldName);
}
QString TDBGrid::CellText(int row, const QString &fieldName) const
{
    return m_model->rowText(row, fieldName);
}

QVector<int> TDBGrid::SelectedRows() const
{
    QVector<int> rows;
    // With whole rows selected the selection holds an index for each cell, so a row already listed
    // is skipped. Without any selection the current row counts as selected.
    if (selectionModel())
        for (const QModelIndex &i : selectionModel()->selectedIndexes())
            if (!rows.contains(i.row()))
                rows.append(i.row());
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty() && currentIndex().isValid())
        rows.append(currentIndex().row());
    return rows;
}

void TDBGrid::syncFromDataSet()
{
    TDataSet *ds = m_model->dataSet();
    if (m_syncing || !ds || !selectionModel())
        return;
    // RecNo counts from 1 and view rows from 0: record 1 is row 0. An inactive data set, or a
    // record the model has no row for, leaves the view as it is.
    const int row = ds->Active() ? ds->RecNo() - 1 : -1;
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    if (currentIndex().isValid() && currentIndex().row() == row)
        return;
    // Keeps the column across the move: the current one, else the last one used. It is cut to the
    // columns there are, so a remembered 5 with three columns becomes 2; without columns it is -1
    // and nothing is selected.
    int col = currentIndex().isValid() ? currentIndex().column() : std::max(m_lastColumn, 0);
    col = std::min(col, m_model->columnCount() - 1);
    if (col < 0)
        return;
    // Setting the index calls currentChanged, which returns early while this flag is set;
    // otherwise it would try to move the data set again and fire the column events.
    m_syncing = true;
    const auto flags = QItemSelectionModel::ClearAndSelect |
                       ((m_options & dgRowSelect) ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate);
    selectionModel()->setCurrentIndex(m_model->index(row, col), flags);
    scrollTo(m_model->index(row, col));
    m_syncing = false;
}

// Returns true when the data set is on the row or there is nothing to move, and false when
// writing, posting or moving failed. The order matters: the editor's text goes into the field, the
// record is posted, and only then does the data set move, so a failure in the first two leaves it
// on the old record.
bool TDBGrid::moveDataSetTo(int row)
{
    TDataSet *ds = m_model->dataSet();
    if (!ds || !ds->Active() || ds->RecNo() - 1 == row)
        return true;
    return RunEvent([&] {
        closeEditorWriting();
        // Leaving an edited row stores it, as the data set would be left in edit otherwise.
        if (isEditing(ds))
            if (auto *cds = qobject_cast<TClientDataSet *>(ds))
                cds->Post();
        ds->SetRecNo(row + 1);
    });
}

void TDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_syncing || !current.isValid())
        return;
    if (!previous.isValid() || current.row() != previous.row()) {
        // Posting and moving make the data set send notices that end in syncFromDataSet; the flag
        // keeps them from moving the current index while the view is still handling this change.
        m_syncing = true;
        const bool moved = moveDataSetTo(current.row());
        m_syncing = false;
        if (!moved) {
            // Refused (a failed check): back to the record the data set is on.
            QMetaObject::invokeMethod(
                this, [this] { syncFromDataSet(); }, Qt::QueuedConnection);
            return;
        }
    }
    // After a reset there is no previous index; the remembered column stands in, so coming back to
    // the same column fires neither OnColExit nor OnColEnter.
    const int oldCol = previous.isValid() ? previous.column() : m_lastColumn;
    if (current.column() != oldCol) {
        if (oldCol >= 0)
            fire(OnColExit);
        m_lastColumn = current.column();
        fire(OnColEnter);
    }
}

// Puts a browsing client data set into edit if its source has AutoEdit and it is not read-only. A
// data set already in edit or insert is accepted at once.
bool TDBGrid::beginEditing()
{
    TDataSet *ds = m_model->dataSet();
    if (isEditing(ds))
        return true;
    auto *cds = qobject_cast<TClientDataSet *>(ds);
    TDataSource *src = m_model->dataSource();
    if (!cds || cds->ReadOnly() || !src || !src->AutoEdit() || ds->State() != DataSetState::Browse)
        return false;
    bool ok = false;
    RunEvent([&] { ok = src->Edit(true); });
    // The state is checked as well as the result, as a handler run by Edit may have ended the edit
    // again.
    return ok && isEditing(ds);
}

bool TDBGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // The view also calls edit() with these triggers for plain clicks and moves; they go straight
    // to the base class so that they do not put the data set into edit.
    if (trigger == NoEditTriggers || trigger == CurrentChanged || trigger == SelectedClicked)
        return QTableView::edit(index, trigger, event);
    if (!index.isValid() || !(m_model->flags(index) & Qt::ItemIsEditable))
        return false;
    // Fields hold the values of the data set's current record, so an editor on any other row would
    // write into the wrong record.
    if (m_model->dataSet() && index.row() != m_model->dataSet()->RecNo() - 1)
        return false;
    if (!beginEditing())
        return false;
    return QTableView::edit(index, trigger, event);
}

void TDBGrid::editorCreated(QLineEdit *editor, const QModelIndex &index)
{
    m_editor = editor;
    m_editorIndex = index;
    editor->installEventFilter(this);
}

void TDBGrid::forgetEditor(QWidget *editor)
{
    // The editor being closed may be an earlier one; a newer editor already registered must not be
    // forgotten with it.
    if (!editor || editor != m_editor)
        return;
    m_editor = nullptr;
    m_editorIndex = QPersistentModelIndex();
}

void TDBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Forgotten first: the move to the next cell (Tab) runs the column handlers, and a new
    // editor may open there before this one is deleted.
    forgetEditor(editor);
    QTableView::closeEditor(editor, hint);
}

void TDBGrid::reset()
{
    // New rows drop the editor without closing it (a pending text was written before the
    // data set moved). The focus it had stays in the grid instead of passing to the next
    // control; that focus move must not write the editor into the new rows.
    if (m_editor) {
        QLineEdit *editor = m_editor;
        forgetEditor(editor);
        if (editor->hasFocus()) {
            // The delegate answers an editor's loss of focus by asking the view to commit and
            // close it. With its signals blocked, the setFocus below causes neither.
            const QSignalBlocker quiet(itemDelegate());
            setFocus(Qt::OtherFocusReason);
        }
    }
    QTableView::reset();
}

void TDBGrid::closeEditorWriting()
{
    if (!m_editor)
        return;
    // A local copy, because writing the text can run handlers that close the editor and set
    // m_editor to null.
    QWidget *ed = m_editor;
    commitData(ed);
    closeEditor(ed, QAbstractItemDelegate::NoHint);
}

// Writes the open editor's text into the field and leaves the editor open. It does so only while
// the data set is in edit and still on the editor's row, and only for a changed text, so that
// set-text handlers do not run for nothing.
void TDBGrid::updateRecord()
{
    TDataSet *ds = m_model->dataSet();
    if (!m_editor || !m_editorIndex.isValid() || !isEditing(ds) || m_editorIndex.row() != ds->RecNo() - 1)
        return;
    if (TField *f = m_model->columnField(m_editorIndex.column()); f && f->Text() != m_editor->text())
        f->SetText(m_editor->text());
}

bool TDBGrid::eventFilter(QObject *o, QEvent *e)
{
    // Keys typed in the cell editor go through the same key filter as keys typed in the grid. A
    // discarded key stops here; a replaced character is sent to the editor as a new event, with
    // m_keyFiltered set so that it is not filtered a second time.
    if (o == m_editor && e->type() == QEvent::KeyPress && !m_keyFiltered) {
        auto *ke = static_cast<QKeyEvent *>(e);
        QChar replaced;
        if (!filterKey(ke, &replaced))
            return true;
        if (auto copy = withChar(ke, replaced)) {
            m_keyFiltered = true;
            QCoreApplication::sendEvent(m_editor, copy.get());
            m_keyFiltered = false;
            return true;
        }
    }
    return QTableView::eventFilter(o, e);
}

void TDBGrid::keyPressEvent(QKeyEvent *e)
{
    std::unique_ptr<QKeyEvent> copy;
    // Null when the filter discarded the key; otherwise the original event or a copy with the
    // replaced character, which "copy" keeps alive until the end of this method.
    QKeyEvent *ke = filteredKey(e, copy);
    if (!ke)
        return;
    TDataSet *ds = m_model->dataSet();
    auto *cds = qobject_cast<TClientDataSet *>(ds);
    if ((ke->modifiers() & Qt::ControlModifier) && (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)) {
        const int c = SelectedIndex();
        if (c >= 0 && Columns()[c].ellipsis)
            fire(OnEditButtonClick);
        e->accept();
        return;
    }
    if (ke->key() == TBtnPesquisa::LookupKey && ke->modifiers() == Qt::NoModifier) {
        // A coded cell opens its lookup, as F2 does in a coded edit.
        const int c = SelectedIndex();
        if (c >= 0 && Columns()[c].ellipsis) {
            fire(OnEditButtonClick);
            e->accept();
            return;
        }
    }
    // An enabled command's shortcut normally takes the key before the grid sees it, so a key that
    // arrives here despite such a command usually means the command is disabled, and the grid must
    // not delete in its place. The key is accepted whether or not a record was deleted.
    if ((ke->modifiers() & Qt::ControlModifier) && ke->key() == Qt::Key_Delete) {
        if (cds && !cds->ReadOnly() && (m_options & dgEditing) && !cds->IsEmpty() &&
            !screenCommandOwns(this, QKeySequence(Qt::CTRL | Qt::Key_Delete)))
            RunEvent([&] {
                if ((m_options & dgConfirmDelete) && !ConfirmaExclusao(window()))
                    return;
                cds->Delete();
            });
        e->accept();
        return;
    }
    // With a cell editor open, Escape goes to the editor and closes just that; pressed in the grid
    // itself, it cancels the changes of the whole record.
    if (ke->key() == Qt::Key_Escape && cds && isEditing(cds)) {
        RunEvent([&] { cds->Cancel(); });
        e->accept();
        return;
    }
    // A printable key can open an editor in the base class, which then passes the same key on to
    // it. The flag keeps eventFilter from filtering that key twice.
    m_keyFiltered = true;
    QTableView::keyPressEvent(ke);
    m_keyFiltered = false;
    // The base class may have worked on a copy, so its verdict is carried back to the original
    // event, which decides whether the key goes on to the parent.
    e->setAccepted(ke->isAccepted());
}

void TDBGrid::focusInEvent(QFocusEvent *e)
{
    QTableView::focusInEvent(e);
    syncFromDataSet();
}

void TDBGrid::focusOutEvent(QFocusEvent *e)
{
    QTableView::focusOutEvent(e);
}

void TDBGrid::mousePressEvent(QMouseEvent *e)
{
    // The base class goes first, so the clicked cell is already current and the data set moved
    // when OnCellClick runs. A click on the empty area beside or below the cells fires nothing.
    QTableView::mousePressEvent(e);
    if (indexAt(e->position().toPoint()).isValid())
        fire(OnCellClick);
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent *e)
{
    QTableView::mouseDoubleClickEvent(e);
    fire(OnDblClick);
}

namespace {
std::vector<TDBGrid::ContextMenuProvider> &contextMenuProviders()
{
    // Created on first use, so a provider can be registered during static initialisation in
    // whatever order the files are initialised. The list is shared by all grids.
    static std::vector<TDBGrid::ContextMenuProvider> providers;
    return providers;
}
} // namespace

void TDBGrid::AddContextMenuProvider(ContextMenuProvider provider)
{
    contextMenuProviders().push_back(std::move(provider));
}

// Builds a new menu on each call, with the providers adding to it in the order they were
// registered; null when there are none. The caller shows it and disposes of it; failing that, it
// is deleted with the grid.
QMenu *TDBGrid::CreateContextMenu()
{
    if (contextMenuProviders().empty())
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuGrade"));
    for (const ContextMenuProvider &provider : contextMenuProviders())
        provider(*this, *menu);
    return menu;
}

void TDBGrid::contextMenuEvent(QContextMenuEvent *e)
{
    QMenu *menu = CreateContextMenu();
    if (!menu) {
        QTableView::contextMenuEvent(e);
        return;
    }
    // popup() returns at once while the menu stays open, so the menu deletes itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Opened by the keyboard, the menu appears under the current cell, since the mouse may be
    // anywhere.
    const QPoint at = e->reason() == QContextMenuEvent::Mouse
                          ? e->globalPos()
                          : viewport()->mapToGlobal(visualRect(currentIndex()).bottomLeft());
    menu->popup(at);
    e->accept();
}

} // namespace qvl
