/*
 * Writes the rows of a grid's data set to a CSV or XLSX file. ExportGrid talks to the user and
 * settles path and format, ExportGridTo turns the grid's view into options, and ExportModel plans
 * the columns once and hands the same plan to one of the two writers. Errors travel back as a
 * QString that is empty on success, so a writer must return a non-empty text on every path that
 * leaves no file. Both writers build a temporary file and replace the target as their last step.
 */
#include "qvl/export/GridExport.h"
#include "qvl/core/Abort.h"
#include "qvl/core/Interaction.h"
#include "qvl/core/Showavi.h"
#include "qvl/data/DataSet.h"
#include "qvl/data/Field.h"
#include "qvl/data/Format.h"
#include "qvl/ui/TDBGrid.h"
#include "qvl/ui/TDataSetModel.h"
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <xlsxwriter.h>

namespace qvl {

namespace {

// ExportGrid compares the filter the dialog hands back with kCsvFilter to learn the format, so the
// dialog must be given these same strings.
const QString kXlsxFilter = QStringLiteral("Planilha do Excel (*.xlsx)");
const QString kCsvFilter = QStringLiteral("Texto separado por ponto e vírgula (*.csv)");
// Rows between two progress calls. With 4500 rows the callback runs at 2000 and 4000; with fewer
// than 2000 it does not run.
constexpr int kProgressStep = 2000;

// How one column goes out, decided once from its field.
struct OutColumn {
    int fieldIndex = -1;
    QString caption;
    // Text is the fallback: a field that is neither Float nor DateTime, or that has a text
    // handler, goes out as its display text.
    enum Kind { Text, Number, Date } kind = Text;
    QString csvFormat;  // Number: the display format without grouping or literals ("0.00")
    QString xlsxFormat; // Number: Excel's number format ("#,##0.00")
    double width = 0;   // XLSX characters; 0 = default
};

// The decimals and grouping of a display format in the suite's notation, as the two target
// formats write them. '%' stays a literal, as the framework shows it (the value is not x100).
void numberFormats(const QString &display, OutColumn &c)
{
    // Without a display format the CSV writer falls back to floatToStr, which it recognises by the
    // empty csvFormat, and Excel gets its own General format.
    if (display.isEmpty()) {
        c.csvFormat.clear();
        c.xlsxFormat = QStringLiteral("General");
        return;
    }
    // Only the first section, the one for positive values, is read: "0.00;(0.00)" gives the same
    // result as "0.00".
    QString section = display.section(u';', 0, 0);
    bool grouping = false, percent = false, inDecimals = false;
    QString decimals;
    QChar quote;
    // Example: "#,##0.00" sets grouping at the comma, ignores the digits before the point and
    // collects "00" after it, giving csvFormat "0.00" and xlsxFormat "#,##0.00". Characters that
    // match no branch, such as an unquoted currency sign, are dropped.
    for (const QChar ch : section) {
        // Quoted text is skipped whole, so a point, comma or '%' inside a literal does not count
        // as formatting. Only the same quote character that opened the literal ends it.
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
            continue;
        }
        if (ch == u'"' || ch == u'\'')
            quote = ch;
        else if (ch == u'.')
            inDecimals = true;
        else if (ch == u',' && !inDecimals)
            grouping = true;
        else if (ch == u'%')
            percent = true;
        else if (inDecimals && (ch == u'0' || ch == u'#'))
            decimals += ch;
    }
    c.csvFormat = decimals.isEmpty() ? QStringLiteral("0") : QStringLiteral("0.") + decimals;
    // The percent sign is written in quotes because a bare '%' makes Excel multiply the value by
    // 100: "0.0%" becomes 0.0"%", and 12.5 shows as 12.5%.
    c.xlsxFormat = (grouping ? QStringLiteral("#,##0") : QStringLiteral("0")) +
                   (decimals.isEmpty() ? QString() : QStringLiteral(".") + decimals) +
                   (percent ? QStringLiteral("\"%\"") : QString());
}

// Two kinds of index meet here: c is the model column, which skipColumns and columnWidths use,
// while fieldIndex is the field's place in the data set, which the writers pass to RowValue and
// RowDisplayText. The result keeps the model's column order, and an empty result means there is
// nothing to export.
QVector<OutColumn> plan(TDataSetModel &model, const ExportOptions &options)
{
    QVector<OutColumn> out;
    for (int c = 0; c < model.columnCount(); ++c) {
        TField *f = model.columnField(c);
        if (!f || f->DataType() == FieldType::Blob || options.skipColumns.contains(c))
            continue;
        OutColumn o;
        o.fieldIndex = f->Index();
        o.caption = model.headerData(c, Qt::Horizontal).toString();
        // A text handler decides what the user reads: that text goes out as it is.
        if (!f->OnGetText && f->DataType() == FieldType::Float) {
            o.kind = OutColumn::Number;
            numberFormats(f->DisplayFormat(), o);
        } else if (!f->OnGetText && f->DataType() == FieldType::DateTime) {
            o.kind = OutColumn::Date;
        }
        // columnWidths may be shorter than the column list or hold zeros; such columns keep width
        // 0. Otherwise pixels become characters, so 140 pixels give 20.
        if (c < options.columnWidths.size() && options.columnWidths[c] > 0)
            o.width = options.columnWidths[c] / 7.0;
        out << o;
    }
    return out;
}

// Names the path the user chose, not the temporary one. Both texts go into a single arg() call, so
// a "%2" inside the path is not taken for a placeholder.
QString cannotWrite(const QString &path, const QString &why)
{
    return QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(QDir::toNativeSeparators(path), why);
}

// Returned like an error text, since an empty string would tell the caller that the file was
// written.
const QString kCancelled = QStringLiteral("Exportação cancelada; nenhum arquivo foi gravado.");

// Characters XML 1.0 cannot carry: a stray control character in a text would spoil the sheet.
QString xmlSafe(QString s)
{
    for (QChar &ch : s)
        if (ch.unicode() < 0x20 && ch != u'\t' && ch != u'\n' && ch != u'\r')
            ch = u' ';
    if (s.size() > 32767) // a cell's limit
        s.truncate(32767);
    return s;
}

// A spreadsheet runs a cell that begins with one of these as a formula (a tab or carriage
// return before one is skipped by some of them).
bool formulaLead(const QString &s)
{
    if (s.isEmpty())
        return false;
    const QChar c = s.front();
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

// Examples: a;b becomes "a;b", =A1 becomes "'=A1", and an empty text stays empty and unquoted.
QString csvField(const QString &text)
{
    // Text that would run as a formula gets the usual leading apostrophe, inside quotes.
    const bool formula = formulaLead(text);
    const QString s = formula ? u'\'' + text : text;
    const bool quote = formula || s.contains(u';') || s.contains(u'"') || s.contains(u'\n') || s.contains(u'\r') ||
                       (!s.isEmpty() && (s.front().isSpace() || s.back().isSpace()));
    if (!quote)
        return s;
    // Inner quotes are doubled before the outer pair is added; the other way round the enclosing
    // quotes would be doubled too.
    QString q = s;
    q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

QString writeCsv(TDataSet &ds, int rows, const QVector<OutColumn> &cols, const QString &path,
                 const ExportOptions &options)
{
    QSaveFile file(path); // beside the target, renamed over it by commit()
    if (!file.open(QIODevice::WriteOnly))
        return cannotWrite(path, file.errorString());
    QString line;
    auto flushLine = [&](QByteArray &buffer) {
        line += QStringLiteral("\r\n");
        buffer += line.toUtf8();
        line.clear();
    };
    // The byte-order mark must be the first bytes of the file; it tells a spreadsheet that the
    // text is UTF-8.
    QByteArray buffer("\xEF\xBB\xBF");
    for (int i = 0; i < cols.size(); ++i) {
        if (i)
            line += u';';
        line += csvField(cols[i].caption);
    }
    flushLine(buffer);
    for (int row = 0; row < rows; ++row) {
        for (int i = 0; i < cols.size(); ++i) {
            const OutColumn &c = cols[i];
            // The separator is written before the value is looked at, so a null value leaves an
            // empty field and the later columns stay in place.
            if (i)
                line += u';';
            if (c.kind == OutColumn::Text) {
                line += csvField(ds.RowDisplayText(row, c.fieldIndex));
                continue;
            }
            const QVariant v = ds.RowValue(row, c.fieldIndex);
            if (v.isNull())
                continue;
            // Numbers and dates do not pass through csvField, so a negative number keeps its plain
            // minus sign and gets no apostrophe.
            if (c.kind == OutColumn::Number)
                line += c.csvFormat.isEmpty() ? floatToStr(v.toDouble()) : formatFloat(c.csvFormat, v.toDouble());
            else
                line += dateTimeToStr(v.toDateTime());
        }
        flushLine(buffer);
        // The buffer goes to disk whenever it passes 1 MiB, which keeps memory use level however
        // many rows there are.
        if (buffer.size() > (1 << 20)) {
            if (file.write(buffer) != buffer.size())
                return cannotWrite(path, file.errorString()); // QSaveFile drops the temporary file
            buffer.clear();
        }
        if (options.progress && (row + 1) % kProgressStep == 0 && !options.progress(row + 1, rows))
            return kCancelled;
    }
    // The rest of the buffer must be written before commit(), which is what replaces the target.
    // Any return before this point leaves an existing file as it was.
    if (file.write(buffer) != buffer.size() || !file.commit())
        return cannotWrite(path, file.errorString());
    return {};
}

// Owns the libxlsxwriter book and the formats made from it. The formats belong to the book, so
// their pointers must not be used once it is closed.
class Workbook {
public:
    explicit Workbook(const QByteArray &path)
    {
        lxw_workbook_options opts{};
        opts.constant_memory = LXW_TRUE; // rows go to disk as written: memory does not grow with them
        m_book = workbook_new_opt(path.constData(), &opts);
    }
    ~Workbook()
    {
        if (m_book)
            workbook_close(m_book); // an abandoned book is still freed
    }
    lxw_workbook *book() const { return m_book; }
    lxw_error close()
    {
        // workbook_close frees the book even when it reports an error, so the pointer is cleared
        // to keep the destructor from closing it a second time.
        lxw_error e = workbook_close(m_book);
        m_book = nullptr;
        return e;
    }
    lxw_format *format(const QString &numFormat, bool bold = false)
    {
        // Columns with the same number format share one format object. The "|b" suffix keeps a
        // bold format apart from the plain one with the same number format.
        const QString key = numFormat + (bold ? QStringLiteral("|b") : QString());
        auto it = m_formats.find(key);
        if (it != m_formats.end())
            return it->second;
        lxw_format *f = workbook_add_format(m_book);
        if (!numFormat.isEmpty())
            format_set_num_format(f, numFormat.toUtf8().constData());
        if (bold)
            format_set_bold(f);
        m_formats.emplace(key, f);
        return f;
    }

private:
    lxw_workbook *m_book = nullptr;
    std::map<QString, lxw_format *> m_formats;
};

// Excel refuses these characters and names over 31 characters. "Vendas/Maio" becomes "Vendas
// Maio"; a title made only of such characters is blank after trimming and falls back to "Dados".
QString sheetName(const QString &wanted)
{
    QString s = wanted.isEmpty() ? QStringLiteral("Dados") : wanted;
    for (const QChar bad : {u'[', u']', u':', u'*', u'?', u'/', u'\\'})
        s.replace(bad, u' ');
    s = s.trimmed().left(31);
    return s.isEmpty() ? QStringLiteral("Dados") : s;
}

QString writeXlsx(TDataSet &ds, int rows, const QVector<OutColumn> &cols, const QString &path,
                  const ExportOptions &options)
{
    const QFileInfo target(path);
    // libxlsxwriter writes the whole file at close: into a name of our own beside the target.
    QTemporaryFile tmp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    // Opening creates the file and fixes its unique name; it is closed at once because the library
    // opens it again by that name.
    if (!tmp.open())
        return cannotWrite(path, tmp.errorString());
    tmp.close();
    const QByteArray tmpName = QFile::encodeName(tmp.fileName());
    // Must be declared after tmp. On an early return wb is destroyed first and its close still
    // writes to the temporary name; then tmp removes that file.
    Workbook wb(tmpName);
    if (!wb.book())
        return cannotWrite(path, QStringLiteral("memória insuficiente"));
    lxw_worksheet *ws = workbook_add_worksheet(wb.book(), sheetName(options.sheetName).toUtf8().constData());
    if (!ws)
        return cannotWrite(path, QStringLiteral("nome de planilha inválido"));
    lxw_format *bold = wb.format(QString(), true);
    lxw_format *date = wb.format(QStringLiteral("dd/mm/yyyy"));
    lxw_format *dateTime = wb.format(QStringLiteral("dd/mm/yyyy hh:mm:ss"));
    QVector<lxw_format *> numberFormat(cols.size(), nullptr);
    for (int i = 0; i < cols.size(); ++i) {
        if (cols[i].kind == OutColumn::Number)
            numberFormat[i] = wb.format(cols[i].xlsxFormat);
        // The grid's width comes first, then 12 characters for a date column; any other column is
        // left at the library's default.
        const double width = cols[i].width > 0 ? cols[i].width : (cols[i].kind == OutColumn::Date ? 12 : 0);
        if (width > 0)
            worksheet_set_column(ws, lxw_col_t(i), lxw_col_t(i), width, nullptr);
    }
    worksheet_freeze_panes(ws, 1, 0);
    for (int i = 0; i < cols.size(); ++i)
        worksheet_write_string(ws, 0, lxw_col_t(i), xmlSafe(cols[i].caption).toUtf8().constData(), bold);
    // With constant_memory a row is flushed as soon as a later one is begun, so cells must be
    // written in row order, header first.
    for (int row = 0; row < rows; ++row) {
        const lxw_row_t r = lxw_row_t(row + 1);
        for (int i = 0; i < cols.size(); ++i) {
            const OutColumn &c = cols[i];
            const lxw_col_t col = lxw_col_t(i);
            if (c.kind == OutColumn::Text) {
                const QString text = ds.RowDisplayText(row, c.fieldIndex);
                if (!text.isEmpty())
                    worksheet_write_string(ws, r, col, xmlSafe(text).toUtf8().constData(), nullptr);
                continue;
            }
            const QVariant v = ds.RowValue(row, c.fieldIndex);
            if (v.isNull())
                continue;
            if (c.kind == OutColumn::Number) {
                worksheet_write_number(ws, r, col, v.toDouble(), numberFormat[i]);
            } else {
                const QDateTime dt = v.toDateTime();
                // An invalid date leaves the cell empty. A value at midnight shows the date alone,
                // while 14:30 on the same day shows the time as well.
                if (dt.isValid())
                    worksheet_write_number(ws, r, col, dateTimeToNumber(dt),
                                           dt.time() == QTime(0, 0) ? date : dateTime);
            }
        }
        if (options.progress && (row + 1) % kProgressStep == 0 && !options.progress(row + 1, rows))
            return kCancelled; // the temporary file goes with tmp
    }
    // Closed here rather than by the destructor, because the file is only written now and its
    // error must be known before the target is replaced.
    const lxw_error e = wb.close();
    if (e != LXW_NO_ERROR)
        return cannotWrite(path, QString::fromUtf8(lxw_strerror(e)));
    // Both names are in the same directory, so this is a rename within one file system and not a
    // copy.
    if (std::rename(tmpName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return cannotWrite(path, QString::fromLocal8Bit(std::strerror(errno)));
    tmp.setAutoRemove(false); // it has become the target
    return {};
}

// Proposes the window title as a file name in the home directory, with characters that file
// systems reject turned into spaces. A missing or blank title gives "exportacao".
QString suggestedName(const TDBGrid &grid, ExportFormat format)
{
    QString base = grid.window() ? grid.window()->windowTitle() : QString();
    for (const QChar bad : {u'/', u'\\', u':', u'*', u'?', u'"', u'<', u'>', u'|'})
        base.replace(bad, u' ');
    base = base.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("exportacao");
    return QDir::home().filePath(base +
                                 (format == ExportFormat::Csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx")));
}

} // namespace

void InstallGridExportMenu()
{
    // Registered when first asked, not when the library loads: a copy of the library loaded
    // and unloaded by mistake must leave nothing of its code behind in the grids' list.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    TDBGrid::AddContextMenuProvider([](TDBGrid &grid, QMenu &menu) {
        QPointer<TDBGrid> g(&grid);
        auto add = [&](const QString &name, const QString &text, ExportFormat format) {
            QAction *a = menu.addAction(text);
            a->setObjectName(name);
            // The slot runs after this provider has returned, so it captures the guarded pointer
            // and the format by value; a reference to the locals would dangle.
            QObject::connect(a, &QAction::triggered, &grid, [g, format] {
                if (g)
                    RunEvent([&] { ExportGrid(*g, g->window(), format); });
            });
        };
        add(QStringLiteral("mnuExportarXlsx"), QStringLiteral("Exportar para planilha (XLSX)…"), ExportFormat::Xlsx);
        add(QStringLiteral("mnuExportarCsv"), QStringLiteral("Exportar para texto (CSV)…"), ExportFormat::Csv);
    });
}

// Unlike ExportGrid, this accepts an active data set without rows and writes a file holding just
// the header. Model row numbers are used directly as data set row numbers.
QString ExportModel(TDataSetModel &model, const QString &path, const ExportOptions &options)
{
    TDataSet *ds = model.dataSet();
    if (!ds || !ds->Active())
        return QStringLiteral("Não há registros para exportar.");
    const QVector<OutColumn> cols = plan(model, options);
    if (cols.isEmpty())
        return QStringLiteral("A grade não mostra nenhuma coluna que possa ser exportada.");
    const int rows = model.rowCount();
    return options.format == ExportFormat::Csv ? writeCsv(*ds, rows, cols, path, options)
                                               : writeXlsx(*ds, rows, cols, path, options);
}

QString ExportGridTo(TDBGrid &grid, const QString &path, ExportFormat format)
{
    ExportOptions options;
    options.format = format;
    options.sheetName = grid.window() ? grid.window()->windowTitle() : QString();
    // A width is added for hidden columns too, so that the position in columnWidths stays equal to
    // the model column. No progress callback is set, so an export started from a grid cannot be
    // cancelled midway.
    for (int c = 0; c < grid.model()->columnCount(); ++c) {
        if (grid.isColumnHidden(c))
            options.skipColumns << c;
        options.columnWidths << grid.columnWidth(c);
    }
    return ExportModel(*grid.model(), path, options);
}

bool ExportGrid(TDBGrid &grid, QWidget *parent, ExportFormat preferred)
{
    TDataSet *ds = grid.model()->dataSet();
    if (!ds || !ds->Active() || grid.model()->rowCount() == 0) {
        Interaction().message(parent, QStringLiteral("Não há registros para exportar."), MsgType::Information, mbOK);
        return false;
    }
    if (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert) {
        Interaction().message(parent, QStringLiteral("Grave ou cancele o registro em edição antes de exportar."),
                              MsgType::Warning, mbOK);
        return false;
    }
    // Goes in as the filter selected at first and comes back as the one the user picked.
    QString filter = preferred == ExportFormat::Csv ? kCsvFilter : kXlsxFilter;
    const QString filters = preferred == ExportFormat::Csv ? kCsvFilter + QStringLiteral(";;") + kXlsxFilter
                                                           : kXlsxFilter + QStringLiteral(";;") + kCsvFilter;
    QString path = Interaction().saveFile(parent, QStringLiteral("Exportar a grade"), filters,
                                          suggestedName(grid, preferred), &filter);
    if (path.isEmpty())
        return false;
    ExportFormat format = filter == kCsvFilter ? ExportFormat::Csv : ExportFormat::Xlsx;
    // A known suffix typed by the user wins over the filter, in any letter case: "lista.CSV" is
    // written as CSV even under the Excel filter. With another suffix or none the filter decides
    // and its extension is appended, so "lista.txt" becomes "lista.txt.csv" under the CSV filter.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"csv")
        format = ExportFormat::Csv;
    else if (suffix == u"xlsx")
        format = ExportFormat::Xlsx;
    else
        path += format == ExportFormat::Csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
    QString error;
    {
        // The inner block ends the busy guard before any result message is shown.
        BusyGuard busy(parent ? parent : grid.window(), saPanel);
        ShowAviStep(QStringLiteral("Exportando %1 registro(s)…").arg(grid.model()->rowCount()));
        error = ExportGridTo(grid, path, format);
    }
    if (!error.isEmpty()) {
        Interaction().message(parent, error, MsgType::Error, mbOK);
        return false;
    }
    // The count is filled in before the path, so a '%' in the file name cannot be mistaken for a
    // placeholder.
    Interaction().message(parent,
                          QStringLiteral("Exportação concluída: %1 registro(s) em \"%2\".")
                              .arg(grid.model()->rowCount())
                              .arg(QDir::toNativeSeparators(path)),
                          MsgType::Information, mbOK);
    return true;
}

} // namespace qvl
