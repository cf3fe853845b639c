#pragma once
#include "qvl/Global.h"
#include <QString>
#include <QVector>
#include <functional>

class QWidget;

namespace qvl {

class TDataSetModel;
class TDBGrid;

enum class ExportFormat { Csv, Xlsx };

// Export of what a grid shows: every column in view, in its order, with its caption as the
// header row, one line per row of the data set.
//
// CSV: UTF-8 with a byte-order mark, ';' between fields, CR LF between lines, numbers with a
// decimal comma and no grouping, with the decimals of the field's display format; dates
// dd/mm/yyyy (and the time when it is not midnight); text as displayed (masks, text handlers),
// quoted when it holds ';', '"', a line break or edge blanks — what a pt-BR spreadsheet opens
// as it stands. Text that begins with '=', '+', '-', '@', a tab or a carriage return goes out as
// "'=…" (quoted, a leading apostrophe), so that a spreadsheet shows it instead of running it.
// XLSX (libxlsxwriter, rows streamed to disk): numbers as numbers with the display format's
// decimals and grouping ("#,##0.00" money keeps two decimals), dates as date cells shown
// dd/mm/yyyy, text as string cells (never formulas, whatever they begin with); the header row frozen and bold.
//
// The file is written beside the target under a temporary name and renamed over it only when
// complete: a failure leaves no file and an existing one untouched. Blob columns are left out.
struct QVL_EXPORT ExportOptions {
    ExportFormat format = ExportFormat::Csv;
    QString sheetName;         // XLSX; "Dados" when empty (cut to the 31 characters allowed)
    QVector<int> skipColumns;  // model columns left out (hidden in the view)
    QVector<int> columnWidths; // pixels per model column, for the XLSX widths (optional)
    // Called every few thousand rows with (rows done, rows in all); false cancels (no file).
    std::function<bool(int, int)> progress;
};

// Writes model to path. Empty on success, otherwise the message to show (Portuguese).
QVL_EXPORT QString ExportModel(TDataSetModel &model, const QString &path, const ExportOptions &options);
// The same for what the grid shows (its hidden columns left out, its widths kept).
QVL_EXPORT QString ExportGridTo(TDBGrid &grid, const QString &path, ExportFormat format);

// The interactive command: asks for the file through the interaction service (the filter of
// `preferred` first), writes it under the busy indicator and reports the outcome. An empty
// grid, or one whose record is being edited, is refused with a message; a cancelled dialog
// does nothing. True when a file was written.
QVL_EXPORT bool ExportGrid(TDBGrid &grid, QWidget *parent = nullptr, ExportFormat preferred = ExportFormat::Xlsx);

// Adds the two exports (mnuExportarXlsx, mnuExportarCsv) to the context menu of every grid;
// once is enough, again does nothing. The base screens install it.
QVL_EXPORT void InstallGridExportMenu();

} // namespace qvl
