#pragma once
#include "qvl/ui/Control.h"
#include "qvl/ui/TDataSetModel.h"
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>

class QLineEdit;
class QMenu;

namespace qvl {

enum TGridOption {
    dgEditing = 0x1,
    dgTitles = 0x2,
    dgIndicator = 0x4,
    dgColumnResize = 0x8,
    dgColLines = 0x10,
    dgRowLines = 0x20,
    dgTabs = 0x40,
    dgRowSelect = 0x80,
    dgAlwaysShowSelection = 0x100,
    dgConfirmDelete = 0x200,
    dgCancelOnExit = 0x400,
    dgMultiSelect = 0x800 // Ctrl and Shift with a click or the arrows mark several rows
};
Q_DECLARE_FLAGS(TGridOptions, TGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridOptions)

struct TGridDrawState {
    bool selected = false; // the cell is (in) the current selection
    bool focused = false;  // the grid has the focus and this is the current cell
};

// Grid over a data source (TDataSetModel). The current row follows the data set's current
// record and moving in the grid moves the record (AfterScroll runs inside the event
// boundary). Options (C++ SetOptions, or the .ui property `options` as a comma list of the
// names: "dgTitles,dgColumnResize,dgColLines,dgRowLines,dgTabs,dgRowSelect"). Columns in a
// .ui: property `columnList`, one TColumn::parse text per entry.
// With dgEditing typing in a cell starts the in-place editor (AutoEdit puts a browsing data
// set into edit); the editor's text goes into the field (SetText) when the cell is left, the
// row changes or the grid loses the focus; a post or cancel of the data set, or new rows,
// close the editor. dgCancelOnExit cancels an untouched insert when
// the grid loses the focus. Ctrl+Delete deletes the record (confirmed with dgConfirmDelete),
// Insert inserts, Esc cancels, Down past the last row appends (all with dgEditing); where an
// enclosing screen binds Ctrl+Delete to a command of its own, the key is that command's
// alone (a disabled command deletes nothing). F2 (TBtnPesquisa::LookupKey) or Ctrl+Enter in
// an ellipsis column runs OnEditButtonClick, the column's lookup.
// A click on a column title sorts the rows by that column (again: the other way round)
// while the data set is browsing; the current record stays current. The stretch field's
// column takes the width the other columns leave free (never less than its own width).
class QVL_EXPORT TDBGrid : public QTableView, public TControl, public IDataAware {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_PROPERTY(QString options READ optionsText WRITE setOptions)
    Q_PROPERTY(QStringList columnList READ columnList WRITE setColumnList)
    Q_PROPERTY(bool defaultDrawing READ defaultDrawing WRITE setDefaultDrawing)
public:
    explicit TDBGrid(QWidget *parent = nullptr);

    TDataSource *dataSource() const override;
    void setDataSource(TDataSource *ds) override;
    // Writes the open editor's text into the field of the cell it edits (not of the cell the
    // cursor may have moved to since).
    void updateRecord() override;
    void reset() override;
    TDataSetModel *model() const { return m_model; }

    TGridOptions Options() const { return m_options; }
    void SetOptions(TGridOptions o);
    QString optionsText() const;
    void setOptions(const QString &commaList);

    void SetColumns(const QVector<TColumn> &columns);
    const QVector<TColumn> &Columns() const;
    TColumn &Column(int i); // change, then call SetColumns(Columns()) to apply
    QStringList columnList() const;
    void setColumnList(const QStringList &texts);
    int ColumnByField(const QString &fieldName) const; // -1 when no column shows it
    void SetStretchField(const QString &fieldName);
    QString StretchField() const { return m_stretchField; }
    // Sorts by the column as a title click does; false when the data set cannot sort now.
    bool SortByColumn(int column);

    int SelectedIndex() const; // current column (0-based), -1 when none
    void SetSelectedIndex(int column);
    TField *SelectedField() const;
    // The in-place editor: whether it is open and the text being typed in it (what
    // Consiste.GridText reads); EditorText is the current cell's text when no editor is open.
    bool EditorMode() const;
    QString EditorText() const;
    void SetEditorText(const QString &s); // replaces the text being typed (opens the editor)

    bool defaultDrawing() const { return m_defaultDrawing; }
    void setDefaultDrawing(bool on) { m_defaultDrawing = on; }
    // The framework's drawing of a cell (background, text at 2,2): for handlers that only
    // change a few cells.
    void DefaultDrawColumnCell(QPainter &p, const QRect &rect, int column, int row, TGridDrawState state);
    QVariant CellValue(int row, const QString &fieldName) const;
    QString CellText(int row, const QString &fieldName) const;
    // The marked rows (0-based, in row order); the current row alone when none is marked.
    QVector<int> SelectedRows() const;

    // Painting of one cell; row is the data set row being drawn (0-based). When set it paints
    // the whole cell (after the default drawing if defaultDrawing is on).
    std::function<void(QPainter &p, const QRect &rect, const TColumn &column, TField *field, int row,
                       TGridDrawState state)>
        OnDrawColumnCell;
    std::function<void()> OnColEnter, OnColExit, OnEditButtonClick, OnCellClick, OnDblClick;

    // The context menu (right click, the menu key, Shift+F10): the items that the layers
    // above register for every grid (the export, for one). CreateContextMenu builds it,
    // owned by the caller; nullptr when nothing is registered.
    using ContextMenuProvider = std::function<void(TDBGrid &, QMenu &)>;
    static void AddContextMenuProvider(ContextMenuProvider provider);
    QMenu *CreateContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class TGridDelegate;
    void syncFromDataSet();
    void applyOptions();
    void applyColumnWidths();
    void stretchColumn();
    bool moveDataSetTo(int row);
    void closeEditorWriting();
    bool beginEditing();
    void editorCreated(QLineEdit *editor, const QModelIndex &index);
    // A closed editor waits for its deletion; from the close on it edits nothing.
    void forgetEditor(QWidget *editor);
    TDataSetModel *m_model;
    TGridOptions m_options;
    bool m_defaultDrawing = true;
    bool m_syncing = false;
    int m_lastColumn = -1;
    QPointer<QLineEdit> m_editor;        // the open cell editor
    QPersistentModelIndex m_editorIndex; // the cell it edits
    bool m_keyFiltered = false;          // the key went through OnKeyPress already
    QString m_stretchField;
    int m_stretchBase = -1; // the stretch column's own width
    int m_sortColumn = -1;
    bool m_sorting = false;
    bool m_sortDescending = false;
};

} // namespace qvl
