#pragma once
#include "qvl/Global.h"
#include <QPageLayout>
#include <QString>
#include <functional>

class QPrinter;
class QWidget;

namespace qvl {

// How a report reaches paper: a print preview first, from which the user prints (the
// preview's print button) or saves a PDF ("Salvar PDF…", mnuSalvarPdf in its tool bar).
// The preview is a QPrintPreviewDialog named dlgVisualizar, run through the interaction
// service (tests answer it). render(printer) draws the whole report on the printer it is
// given (the preview's, the real printer's or a PDF's) and returns an empty text when done,
// else the message (a cancelled run returns ReportCancelled()). Long reports show a
// cancellable progress window (TReportProgress).
struct QVL_EXPORT ReportJob {
    QString title;      // the preview's window title and the PDF's title
    QPageLayout layout; // page size, orientation and margins
    QString pdfName;    // suggested file name for the PDF
    std::function<QString(QPrinter *)> render;
};

QVL_EXPORT const QString &ReportCancelled();
// Shows the preview; its print and PDF commands report their failures themselves.
QVL_EXPORT void PreviewReport(QWidget *parent, const ReportJob &job);
// Draws the report into a PDF at path: written beside it and renamed when complete, so a
// failure or a cancel leaves no file (an existing one untouched). Empty on success.
QVL_EXPORT QString ReportToPdf(const ReportJob &job, const QString &path);
// Asks for the file (interaction service) and writes the PDF; true when written.
QVL_EXPORT bool SaveReportAsPdf(QWidget *parent, const ReportJob &job);

// A progress window for long report work, shown after a moment, named dlgProgresso;
// Step() keeps the screen responsive and answers false once "Cancelar" was pressed.
class QVL_EXPORT TReportProgress {
public:
    TReportProgress(QWidget *parent, const QString &text);
    ~TReportProgress();
    TReportProgress(const TReportProgress &) = delete;
    TReportProgress &operator=(const TReportProgress &) = delete;
    bool Step(int done, int total);
    // For a TReportWriter: pages done of pages (0 pages while counting).
    std::function<bool(int, int)> PageProgress();

private:
    struct State;
    State *d;
};

} // namespace qvl
