/*
 * Shows the user's message boxes, a row-choosing dialog and file dialogs with Qt, and registers
 * itself as the production interaction service while static objects are initialised. Lookup and
 * pick list share one dialog class: the data set feeds a table model, typed text moves the grid's
 * current row, and the caller reads the answer once the dialog has closed. A lookup answers by
 * moving the data set to the current row; a pick list answers with the joined keys of the marked
 * rows. The dialog caches its search texts and takes row numbers as record positions, so the data
 * set must stay open and unchanged while it shows.
 */
#include "dialogs/QtInteraction.h"
#include "core/TextSearch.h"
#include "qvl/core/Abort.h"
#include "qvl/data/DataSet.h"
#include "qvl/ui/TDataSetModel.h"
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QToolTip>
#include <QTranslator>
#include <QVBoxLayout>
#include <algorithm>

namespace qvl {

namespace {

// Custom leaves the switch and shares the last return with a value outside the enumeration, so a
// title always comes back. With no default label, a compiler that checks switches can point out a
// newly added MsgType.
QString boxTitle(MsgType type)
{
    switch (type) {
    case MsgType::Warning:
        return QStringLiteral("Aviso");
    case MsgType::Error:
        return QStringLiteral("Erro");
    case MsgType::Information:
        return QStringLiteral("Informação");
    case MsgType::Confirmation:
        return QStringLiteral("Confirmação");
    case MsgType::Custom:
        break;
    }
    return QStringLiteral("Mensagem");
}

QMessageBox::Icon boxIcon(MsgType type)
{
    switch (type) {
    case MsgType::Warning:
        return QMessageBox::Warning;
    case MsgType::Error:
        return QMessageBox::Critical;
    case MsgType::Information:
        return QMessageBox::Information;
    case MsgType::Confirmation:
        return QMessageBox::Question;
    case MsgType::Custom:
        break;
    }
    return QMessageBox::NoIcon;
}

// Grid over a data set with incremental search; with checkable set, a check mark per row
// (the pick list). The search looks first in the column the text is typed for: the one the
// user chose by its title or the data set names (searchField), else the name column for text
// with letters and the columns in order for a code or a number; then in every other column,
// first for a beginning, then anywhere in the text. The label names the column that matched;
// when nothing matches no row stays chosen, so Enter picks nothing.
class RowDialog : public QDialog {
public:
    // Builds the widgets, then works out the search columns, then selects the starting row. The
    // order matters: textColumn reads cells and so needs the model filled, and showSearchColumn
    // needs the label to exist.
    RowDialog(QWidget *parent, TDataSet &ds, const QString &caption, bool checkable)
        : QDialog(parent), m_model(this), m_checkable(checkable)
    {
        m_model.setNumberedRows(true);
        m_model.setCheckable(checkable);
        m_model.setDataSet(&ds);
        setObjectName(checkable ? QStringLiteral("dlgPesquisaLista") : QStringLiteral("dlgPesquisa"));
        setWindowTitle(caption);
        resize(640, 420);
        auto *layout = new QVBoxLayout(this);
        auto *searchRow = new QHBoxLayout;
        m_searchLabel = new QLabel(QStringLiteral("Pesquisar:"), this);
        m_searchLabel->setObjectName(QStringLiteral("lblPesquisa"));
        searchRow->addWidget(m_searchLabel);
        m_search = new QLineEdit(this);
        m_search->setObjectName(QStringLiteral("edtPesquisa"));
        searchRow->addWidget(m_search);
        m_result = new QLabel(this);
        m_result->setObjectName(QStringLiteral("lblResultado"));
        QPalette warn = m_result->palette();
        warn.setColor(QPalette::WindowText, QColor(0xa0, 0, 0));
        m_result->setPalette(warn);
        searchRow->addWidget(m_result);
        layout->addLayout(searchRow);

        m_grid = new QTableView(this);
        m_grid->setObjectName(QStringLiteral("grdPesquisa"));
        m_grid->setModel(&m_model);
        m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
        m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_grid->horizontalHeader()->setStretchLastSection(true);
        m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
        layout->addWidget(m_grid);

        auto *buttons = new QDialogButtonBox(this);
        if (checkable) {
            auto *all = buttons->addButton(QStringLiteral("Marcar todos"), QDialogButtonBox::ResetRole);
            auto *none = buttons->addButton(QStringLiteral("Desmarcar todos"), QDialogButtonBox::ResetRole);
            connect(all, &QPushButton::clicked, this, [this] { m_model.setAllChecked(true); });
            connect(none, &QPushButton::clicked, this, [this] { m_model.setAllChecked(false); });
        }
        auto *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
        ok->setObjectName(QStringLiteral("btnOK"));
        ok->setDefault(true); // Enter in the search box chooses
        auto *cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("btnCancelar"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);

        connect(m_search, &QLineEdit::textChanged, this, &RowDialog::searchFor);
        // A clicked title fixes the first search column for the rest of the dialog and runs the
        // typed text again. The label is set here as well because searchFor leaves it alone when
        // nothing matches.
        connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
            m_chosenColumn = column;
            showSearchColumn(column);
            searchFor(m_search->text());
        });
        if (!checkable)
            connect(m_grid, &QTableView::doubleClicked, this, &QDialog::accept);
        else
            connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex &i) { toggle(i.row()); });
        // Both filters go to this dialog, and eventFilter tells the two widgets apart by comparing
        // pointers.
        m_search->installEventFilter(this);
        m_grid->installEventFilter(this);

        // The columns are the visible fields in order.
        const QString searchField = ds.property("searchField").toString();
        // Counts visible fields only, so that it equals the grid's column number. With a hidden
        // field first and two visible ones after it, the last is field 2 but column 1.
        int column = 0;
        for (const auto &f : ds.Fields()) {
            if (!f->Visible())
                continue;
            // A searchField that names a hidden or unknown field never gets here, so
            // m_chosenColumn stays -1 and the search falls back to the name column.
            if (!searchField.isEmpty() && f->FieldName().compare(searchField, Qt::CaseInsensitive) == 0)
                m_chosenColumn = column;
            // The first visible field beginning with NM or DS wins; the test for a negative value
            // keeps later ones from replacing it.
            if (m_nameColumn < 0 && (f->FieldName().startsWith(QLatin1String("NM"), Qt::CaseInsensitive) ||
                                     f->FieldName().startsWith(QLatin1String("DS"), Qt::CaseInsensitive)))
                m_nameColumn = column;
            ++column;
        }
        if (m_nameColumn < 0)
            m_nameColumn = textColumn();
        showSearchColumn(m_chosenColumn >= 0 ? m_chosenColumn : m_nameColumn);

        // Each column as wide as its title and what it shows, within reason; the last one
        // takes what is left.
        m_grid->horizontalHeader()->setResizeContentsPrecision(200);
        m_grid->resizeColumnsToContents();
        // Caps each column at 360 pixels so that one long text cannot push the others out of view.
        for (int c = 0; c < m_model.columnCount(); ++c)
            m_grid->setColumnWidth(c, qMin(m_grid->columnWidth(c), 360));

        // RecNo counts from 1 and grid rows from 0: record 5 gives row 4, and a RecNo of 0 or less
        // gives row 0.
        m_start = qMax(ds.RecNo() - 1, 0);
        if (m_model.rowCount() > 0) {
            m_grid->selectRow(m_start);
            m_grid->scrollTo(m_model.index(m_start, qMax(m_chosenColumn, 0)));
        }
        m_search->setFocus();
    }

    // Reads the current index, not the selection, so a search that finds nothing must clear both.
    int currentRow() const
    {
        const QModelIndex i = m_grid->currentIndex();
        return i.isValid() ? i.row() : -1;
    }
    TDataSetModel &model() { return m_model; }

protected:
    // Lets the user type and move through the rows without leaving the search box: up, down and
    // page keys typed there are sent on to the grid, and returning true keeps the line edit from
    // handling them too. Space toggles a mark only when the grid has the focus; in the search box
    // it remains part of the text.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QDialog::eventFilter(watched, event);
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_search && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up ||
                                    key->key() == Qt::Key_PageDown || key->key() == Qt::Key_PageUp)) {
            QCoreApplication::sendEvent(m_grid, event);
            return true;
        }
        if (watched == m_grid && key->key() == Qt::Key_Space && m_model.rowCount() > 0) {
            toggle(currentRow());
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }

    // Reached from the OK button, from Enter and, when picking a single row, from a double click.
    // A pick list may close without a current row because its answer is the marks.
    void accept() override
    {
        if (!m_checkable && currentRow() < 0)
            return; // nothing matched what was typed: nothing to pick
        QDialog::accept();
    }

private:
    static bool hasLetters(const QString &text)
    {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
    }
    // A column of names when the data set names none: the first whose texts hold letters and
    // words (codes such as "PAT-001" hold no space); -1 when there is none.
    int textColumn() const
    {
        // Looks at no more than the first 50 rows of each column, which bounds the cost on a large
        // data set. "Mesa grande" qualifies its column; "PAT-001" fails for want of a space and
        // "12 34" for want of letters.
        const int rows = qMin(m_model.rowCount(), 50);
        for (int column = 0; column < m_model.columnCount(); ++column)
            for (int row = 0; row < rows; ++row) {
                // Trimmed first, so that padding at the end of a code does not count as a space
                // between words.
                const QString text = m_model.index(row, column).data().toString().trimmed();
                if (hasLetters(text) && text.contains(QLatin1Char(' ')))
                    return column;
            }
        return -1;
    }
    void showSearchColumn(int column)
    {
        m_searchLabel->setText(column < 0
                                   ? QStringLiteral("Pesquisar:")
                                   : QStringLiteral("Pesquisar (%1):")
                                         .arg(m_model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()));
    }
    // First row whose text in column begins with (or, anywhere, holds) the typed text,
    // without case or accents; -1 when none.
    int find(int column, const QString &text, bool anywhere) const
    {
        // The typed text goes through the same SearchKey and trimming as the cells; the comparison
        // relies on both sides being treated alike.
        const QString wanted = SearchKey(text.trimmed());
        const QStringList &cells = keysOf(column);
        for (int row = 0; row < cells.size(); ++row)
            if (anywhere ? cells[row].contains(wanted) : cells[row].startsWith(wanted))
                return row;
        return -1;
    }
    // The column's texts as searched, made once per dialog (the rows do not change under it).
    const QStringList &keysOf(int column) const
    {
        // Creates an empty entry on first use, and an empty list while the model has rows means
        // the texts are still to be read. The returned reference should be used before another
        // column is asked for, since adding an entry can move the hash's contents.
        QStringList &cells = m_keys[column];
        if (cells.isEmpty() && m_model.rowCount() > 0) {
            cells.reserve(m_model.rowCount());
            for (int row = 0; row < m_model.rowCount(); ++row)
                cells << SearchKey(m_model.index(row, column).data().toString().trimmed());
        }
        return cells;
    }
    // Runs on every change of the text. With three columns, name column 1 and none chosen, "mesa"
    // tries columns 1, 0, 2 and "12" tries 0, 1, 2; if the user has chosen column 2, both try 2,
    // 0, 1.
    void searchFor(const QString &text)
    {
        // Blank text counts as no search: the label, the message and the starting row go back to
        // how the dialog opened.
        if (text.trimmed().isEmpty()) {
            m_result->clear();
            showSearchColumn(m_chosenColumn >= 0 ? m_chosenColumn : m_nameColumn);
            if (m_model.rowCount() > 0)
                m_grid->selectRow(m_start);
            return;
        }
        int first = m_chosenColumn;
        if (first < 0 && hasLetters(text))
            first = m_nameColumn;
        QList<int> columns;
        if (first >= 0)
            columns << first;
        for (int column = 0; column < m_model.columnCount(); ++column)
            if (column != first)
                columns << column;
        // The kind of match is the outer loop, so a text beginning with the typed letters in the
        // last column beats one that merely contains them in the preferred column.
        for (bool anywhere : {false, true})
            for (int column : columns) {
                const int row = find(column, text, anywhere);
                if (row < 0)
                    continue;
                m_result->clear();
                showSearchColumn(column);
                m_grid->selectRow(row);
                // Puts the current cell in the column that matched; currentRow, and through it
                // accept and lookup, depend on this index.
                m_grid->setCurrentIndex(m_model.index(row, column));
                m_grid->scrollTo(m_model.index(row, column));
                return;
            }
        m_grid->clearSelection();
        // Clearing the selection alone would leave the old current index, and Enter would then
        // pick a row that does not match.
        m_grid->setCurrentIndex(QModelIndex());
        m_result->setText(QStringLiteral("Nenhum registro encontrado."));
    }
    void toggle(int row)
    {
        // The row is -1 when Space is pressed after a search that found nothing.
        if (row >= 0)
            m_model.setChecked(row, !m_model.isChecked(row));
    }

    TDataSetModel m_model;
    QLabel *m_searchLabel = nullptr;
    QLabel *m_result = nullptr;
    QLineEdit *m_search = nullptr;
    QTableView *m_grid = nullptr;
    bool m_checkable = false;
    int m_chosenColumn = -1; // by its title or the data set's searchField
    int m_nameColumn = -1;
    int m_start = 0; // the row current when the dialog opened
    // Search texts by column number, filled on demand from const methods, hence mutable.
    mutable QHash<int, QStringList> m_keys;
};

bool hasRows(TDataSet &ds)
{
    // Active is tested first, so a closed data set is not asked whether it is empty.
    return ds.Active() && !ds.IsEmpty();
}

// A pick list may come with its marks: rows whose IDMARCADO is "S" start checked.
void preCheck(TDataSet &ds, TDataSetModel &model)
{
    // Without this field the marks stay as the model has them.
    const TField *mark = ds.FindField(QStringLiteral("IDMARCADO"));
    if (!mark)
        return;
    // Reads by field index rather than grid column, so the field needs no column of its own. Case
    // and outer spaces are ignored, and a value other than "S", null included, unchecks the row.
    for (int row = 0; row < model.rowCount(); ++row)
        model.setChecked(row, ds.RowValue(row, mark->Index()).toString().trimmed().toUpper() == QLatin1String("S"));
}

} // namespace

namespace {
// The service is created on the first call, so registering the function's address does not depend
// on the order in which static objects are built.
IInteraction &production()
{
    static QtInteraction service;
    return service;
}
// Registered when the library loads, before any event can ask for it.
[[maybe_unused]] const bool g_registered = (SetProductionInteraction(&production), true);
} // namespace

// mrNone means no preferred answer, so the button set keeps its own default.
int QtInteraction::message(QWidget *parent, const QString &text, MsgType type, int buttons)
{
    return question(parent, text, type, buttons, mrNone);
}

// Each button carries its result code in the qvlResult property, which is read back from the
// clicked button; the value returned by exec is not used because these buttons are custom ones.
int QtInteraction::question(QWidget *parent, const QString &text, MsgType type, int buttons, int defaultResult)
{
    QMessageBox box(boxIcon(type), boxTitle(type), text, QMessageBox::NoButton, parent);
    auto add = [&box](const QString &caption, QMessageBox::ButtonRole role, int result) {
        QPushButton *b = box.addButton(caption, role);
        b->setProperty("qvlResult", result);
        return b;
    };
    switch (buttons) {
    case mbOKCancel:
        box.setDefaultButton(add(QStringLiteral("OK"), QMessageBox::AcceptRole, mrOk));
        box.setEscapeButton(add(QStringLiteral("Cancelar"), QMessageBox::RejectRole, mrCancel));
        break;
    case mbYesNo:
        box.setDefaultButton(add(QStringLiteral("Sim"), QMessageBox::YesRole, mrYes));
        box.setEscapeButton(add(QStringLiteral("Não"), QMessageBox::NoRole, mrNo));
        break;
    case mbYesNoCancel:
        box.setDefaultButton(add(QStringLiteral("Sim"), QMessageBox::YesRole, mrYes));
        add(QStringLiteral("Não"), QMessageBox::NoRole, mrNo);
        box.setEscapeButton(add(QStringLiteral("Cancelar"), QMessageBox::RejectRole, mrCancel));
        break;
    default: {
        QPushButton *ok = add(QStringLiteral("OK"), QMessageBox::AcceptRole, mrOk);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
    }
    }
    // Moves the default only when a button carries that code: mbYesNo with mrNo puts it on "Não",
    // while mrCancel there changes nothing. The escape button stays the same.
    if (defaultResult != mrNone)
        for (QAbstractButton *b : box.buttons())
            if (b->property("qvlResult").toInt() == defaultResult)
                box.setDefaultButton(qobject_cast<QPushButton *>(b));
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    // Covers a box that ended without a button. Every set but mbOK then gives mrCancel, mbYesNo
    // included, so a caller should not expect only mrYes or mrNo.
    if (!clicked)
        return buttons == mbOK ? int(mrOk) : int(mrCancel);
    return clicked->property("qvlResult").toInt();
}

// Returns true only after moving source to the chosen record. With a closed or empty data set it
// returns false without showing a dialog.
bool QtInteraction::lookup(QWidget *parent, TDataSet &source, const QString &title)
{
    if (!hasRows(source))
        return false;
    RowDialog dialog(parent, source, TitleCaption(title), false);
    if (dialog.exec() != QDialog::Accepted || dialog.currentRow() < 0)
        return false;
    // Back from a row counted from 0 to a record counted from 1: row 4 becomes record 5.
    source.SetRecNo(dialog.currentRow() + 1);
    return true;
}

// Gives the keys of the marked rows in row order, joined by "_": with keys 3, 7 and 9 and the
// first and last marked, "3_9". An empty result alone does not mean the user gave up; no rows, or
// OK with nothing marked, also gives one, with cancelled false.
QString QtInteraction::pickList(QWidget *parent, TDataSet &source, const QString &keyField, const QString &title,
                                bool *cancelled)
{
    if (cancelled)
        *cancelled = false;
    if (!hasRows(source))
        return {};
    const int key = source.FieldByName(keyField)->Index();
    RowDialog dialog(parent, source, TitleCaption(title), true);
    // Must follow the dialog's construction, which attaches the rows to the model, and come before
    // exec so that the marks show from the start.
    preCheck(source, dialog.model());
    if (dialog.exec() != QDialog::Accepted) {
        if (cancelled)
            *cancelled = true;
        return {};
    }
    QStringList keys;
    for (int row = 0; row < dialog.model().rowCount(); ++row)
        if (dialog.model().isChecked(row))
            keys << source.RowValue(row, key).toString();
    return keys.join(QLatin1Char('_'));
}

// Returns an empty string when the user cancels.
QString QtInteraction::openFile(QWidget *parent, const QString &title, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

void QtInteraction::notice(QWidget *anchor, const QString &text)
{
    if (!anchor)
        return;
    // The point is the anchor's lower left corner, turned into screen coordinates as showText
    // expects; the balloon lasts at most 4000 milliseconds.
    QToolTip::showText(anchor->mapToGlobal(QPoint(0, anchor->height())), text, anchor, QRect(), 4000);
}

// Needs the application object, which owns the translator. The static pointer is set only on
// success, so repeated calls install it once and a failed load can be tried again.
bool InstallQtTranslations()
{
    static QTranslator *installed = nullptr;
    if (installed)
        return true;
    auto *translator = new QTranslator(qApp);
    if (!translator->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Otherwise each failed attempt would leave a translator attached to the application until
        // it ends.
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

// The suggested name goes in Qt's directory argument, which also accepts a file name to preselect.
// An empty result means the user cancelled.
QString QtInteraction::saveFile(QWidget *parent, const QString &title, const QString &filter,
                                const QString &suggestedName, QString *selectedFilter)
{
    ModalLoopScope loop;
    return QFileDialog::getSaveFileName(parent, title, suggestedName, filter, selectedFilter);
}

int QtInteraction::execModal(QDialog *dialog)
{
    if (!dialog)
        return int(mrCancel);
    // Lives until exec has returned, so it spans the dialog's whole event loop. The dialog is not
    // deleted here.
    ModalLoopScope loop;
    return dialog->exec();
}

} // namespace qvl
