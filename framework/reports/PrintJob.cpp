/*
 * Takes a report from its render callback to a preview window or a PDF file, and shows a
 * cancellable window during long work. Preview and PDF each give job.render a printer that already
 * has the job's layout, so the report is drawn anew for each target. Results travel as text: empty
 * is success, the ReportCancelled() text is a quiet stop, and other text is shown as an error.
 */
#include "qvl/reports/PrintJob.h"
#include "qvl/core/Abort.h"
#include "qvl/core/Interaction.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTemporaryFile>
#include <QToolBar>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qvl {

const QString &ReportCancelled()
{
    static const QString text = QStringLiteral("Impressão cancelada.");
    return text;
}

namespace {
void report(QWidget *parent, const QString &error)
{
    if (!error.isEmpty() && error != ReportCancelled())
        Interaction().message(parent, error, MsgType::Error, mbOK);
}
} // namespace

void PreviewReport(QWidget *parent, const ReportJob &job)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(job.layout);
    printer.setDocName(job.title);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("dlgVisualizar"));
    dialog.setWindowTitle(job.title);
    // Qt emits paintRequested whenever it needs the pages generated, so render may run several
    // times and must give the same report each time. The lambdas hold job by reference; it has to
    // live until the dialog is done.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter *target) { report(&dialog, job.render(target)); });
    if (QToolBar *bar = dialog.findChild<QToolBar *>()) {
        bar->addSeparator();
        QAction *pdf = bar->addAction(QStringLiteral("Salvar PDF…"));
        pdf->setObjectName(QStringLiteral("mnuSalvarPdf"));
        pdf->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
        pdf->setToolTip(QStringLiteral("Salvar como PDF (Ctrl+Shift+S)"));
        QObject::connect(pdf, &QAction::triggered, &dialog, [&] { RunEvent([&] { SaveReportAsPdf(&dialog, job); }); });
    }
    Interaction().execModal(&dialog);
}

QString ReportToPdf(const ReportJob &job, const QString &path)
{
    const QFileInfo target(path);
    const QString cannot = QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2");
    // The temporary file sits in the target's own directory because a rename cannot cross file
    // systems. "/tmp/r.pdf" is first written as "/tmp/.r.pdf." plus six characters that make the
    // name unique.
    QTemporaryFile tmp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!tmp.open())
        return cannot.arg(QDir::toNativeSeparators(path), tmp.errorString());
    // Opening created the file and fixed its name; closing it lets the printer write there by
    // name, while tmp still deletes it on an early return.
    tmp.close();
    QString error;
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(tmp.fileName());
        printer.setPageLayout(job.layout);
        printer.setDocName(job.title);
        printer.setCreator(QStringLiteral("QPX"));
        error = job.render(&printer);
    } // the printer closes its file here
    if (!error.isEmpty())
        return error; // the temporary file goes with tmp
    if (std::rename(QFile::encodeName(tmp.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return cannot.arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno)));
    // After the rename nothing is left under the temporary name, so tmp must no longer remove it.
    tmp.setAutoRemove(false);
    return {};
}

bool SaveReportAsPdf(QWidget *parent, const ReportJob &job)
{
    QString filter = QStringLiteral("Documento PDF (*.pdf)");
    QString path =
        Interaction().saveFile(parent, QStringLiteral("Salvar como PDF"), filter,
                               QDir::home().filePath(job.pdfName.isEmpty() ? job.title : job.pdfName), &filter);
    if (path.isEmpty())
        return false;
    // The comparison ignores case: "conta.PDF" stays as it is, "conta.v2" becomes "conta.v2.pdf".
    if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".pdf");
    const QString error = ReportToPdf(job, path);
    report(parent, error);
    return error.isEmpty();
}

struct TReportProgress::State {
    QProgressDialog dialog;
    QElapsedTimer sincePump;
    State(QWidget *parent) : dialog(parent) {}
};

TReportProgress::TReportProgress(QWidget *parent, const QString &text) : d(new State(parent))
{
    d->dialog.setObjectName(QStringLiteral("dlgProgresso"));
    d->dialog.setWindowTitle(QStringLiteral("Aguarde"));
    d->dialog.setLabelText(text);
    d->dialog.setCancelButtonText(QStringLiteral("Cancelar"));
    d->dialog.setWindowModality(Qt::WindowModal);
    d->dialog.setMinimumDuration(400);
    // Without these two settings, reaching the maximum would reset and hide the window while the
    // work may still go on. The range 0 to 0 set below shows a busy bar until a total is known.
    d->dialog.setAutoClose(false);
    d->dialog.setAutoReset(false);
    d->dialog.setRange(0, 0);
    d->dialog.setValue(0);
    d->sincePump.start();
}

TReportProgress::~TReportProgress()
{
    delete d;
}

bool TReportProgress::Step(int done, int total)
{
    // The screen is repainted and "Cancelar" read a few times a second, not at every page.
    if (d->sincePump.elapsed() >= 50 || done == total) {
        if (d->dialog.maximum() != std::max(total, 0))
            d->dialog.setRange(0, std::max(total, 0));
        // While the total is 0 the value stays 0, whatever done says.
        d->dialog.setValue(std::clamp(done, 0, std::max(total, 0)));
        QApplication::processEvents();
        d->sincePump.restart();
    }
    return !d->dialog.wasCanceled();
}

std::function<bool(int, int)> TReportProgress::PageProgress()
{
    // The function returned holds this object's address, so the TReportProgress must outlive its
    // use.
    return [this](int done, int total) { return Step(done, total); };
}

} // namespace qvl
