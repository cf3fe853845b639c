// The register listing and the grid export at scale: N assets (default 10,000 and 100,000)
// in a data set with the listing's fields, every column filled; for each size the time and
// the peak memory above the loaded data of (a) the listing written to PDF (two passes: pages
// counted, then drawn) and (b) the export of the same rows to CSV and to XLSX.
//   build/bin/bench_reports [N ...]
#include "ProcStatus.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/export/GridExport.h"
#include "qvl/reports/PrintJob.h"
#include "qvl/ui/TDataSetModel.h"
#include "reports/AssetListing.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Each value is worked out from the row number alone, so a size gives the same rows on every run.
// The set is left on its first row with its controls enabled again, ready for the listing and the
// exports.
void fill(qvl::TClientDataSet &cds, int n)
{
    const char *text[] = {"CDPATRIBEMATIVO", "NMBEMATIVO", "CDGRUPOBEM", "NMGRUPOBEM",
                          "CDFILIAL",        "NMFILIAL",   "CDCENTCUST", "NMCENTCUST"};
    // Widths paired by position with the names above: the second entry gives NMBEMATIVO its 50
    // characters. A name added to one array needs its width in the other, and the loop's bound of
    // 8 raised.
    const int sizes[] = {20, 50, 6, 50, 4, 30, 4, 30};
    for (int i = 0; i < 8; ++i)
        cds.AddField(QString::fromLatin1(text[i]), qvl::FieldType::String, sizes[i]);
    cds.AddField(QStringLiteral("DTAQUIBEMATIVO"), qvl::FieldType::DateTime);
    for (const char *money :
         {"VRAQUIBEMATIVO", "VRJADEPBEMATIVO", "VRFALTADEPBEM", "VRJADEPBEMFISC", "VRFALTDEPBEMFIS"})
        cds.AddField(QString::fromLatin1(money), qvl::FieldType::Float)->SetDisplayFormat(QStringLiteral("#,##0.00"));
    // The fields are all added before the set is created, and the rows come after it.
    cds.CreateDataSet();
    cds.SetLogChanges(false);
    cds.DisableControls();
    for (int i = 0; i < n; ++i) {
        cds.Append();
        // Runs from 1000.00 to 14316.52 (996 × 13.37 above the base) and starts again every 997
        // rows, so the money columns hold varied amounts of a bounded width.
        const double cost = 1000 + (i % 997) * 13.37;
        // Padded to seven digits: row 42 becomes PAT-0000042, so the codes have one length and
        // sort in row order up to ten million rows.
        cds.FieldByName("CDPATRIBEMATIVO")->SetAsString(QStringLiteral("PAT-%1").arg(i, 7, 10, QLatin1Char('0')));
        cds.FieldByName("NMBEMATIVO")->SetAsString(QStringLiteral("Máquina de produção número %1 da linha").arg(i));
        cds.FieldByName("CDGRUPOBEM")->SetAsString(QStringLiteral("%1").arg(i % 12, 6, 10, QLatin1Char('0')));
        cds.FieldByName("NMGRUPOBEM")->SetAsString(QStringLiteral("Grupo %1").arg(i % 12));
        cds.FieldByName("CDFILIAL")->SetAsString(QStringLiteral("000%1").arg(i % 3));
        cds.FieldByName("NMFILIAL")->SetAsString(QStringLiteral("Filial %1").arg(i % 3));
        // Two digits after the fixed 01 give 0100 to 0149, which just fills the field's four
        // characters.
        cds.FieldByName("CDCENTCUST")->SetAsString(QStringLiteral("01%1").arg(i % 50, 2, 10, QLatin1Char('0')));
        cds.FieldByName("NMCENTCUST")->SetAsString(QStringLiteral("Centro %1").arg(i % 50));
        // An invalid QTime makes QDateTime take the start of the day, so the column holds whole
        // dates, spread over 3000 days.
        cds.FieldByName("DTAQUIBEMATIVO")->SetAsDateTime(QDateTime(QDate(2015, 1, 1).addDays(i % 3000), QTime()));
        cds.FieldByName("VRAQUIBEMATIVO")->SetAsFloat(cost);
        // The next four amounts are two splits of the cost: for 1000.00 they are 300 and 700, then
        // 400 and 600.
        cds.FieldByName("VRJADEPBEMATIVO")->SetAsFloat(cost * 0.3);
        cds.FieldByName("VRFALTADEPBEM")->SetAsFloat(cost * 0.7);
        cds.FieldByName("VRJADEPBEMFISC")->SetAsFloat(cost * 0.4);
        cds.FieldByName("VRFALTDEPBEMFIS")->SetAsFloat(cost * 0.6);
        cds.Post();
    }
    cds.EnableControls();
    cds.First();
}

// Peak resident memory from now on: the kernel's high-water mark reset to the current size.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Made just before the work to be measured and printed just after it. What is already resident at
// construction, the loaded rows included, becomes the base that the peak is counted from.
struct Measure {
    QElapsedTimer t;
    qint64 baseKb;
    Measure()
    {
        resetPeak();
        baseKb = bench::statusKb("VmRSS:");
        // Started last, so that the reads and the write under /proc stay out of the measured time.
        t.start();
    }
    void print(const char *what, const QString &file, const QString &extra = {})
    {
        // Taken before the status file and the file size are read, for the same reason.
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const qint64 peak = bench::statusKb("VmHWM:");
        // The peak is in units of 1024 kB and the file in millions of bytes: a rise of 51200 kB
        // prints as 50.0.
        std::printf("  %-16s %9.0f ms   peak above the data %7.1f MB   file %7.1f MB %s\n", what, ms,
                    double(peak - baseKb) / 1024.0, double(QFileInfo(file).size()) / 1e6, qPrintable(extra));
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen while QApplication is constructed, so the variable has to be
    // set before that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QString::fromLatin1(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {10000, 100000};
    QTemporaryDir dir;
    for (int n : sizes) {
        // A new set for each size, freed at the end of the pass, so one size's rows are not held
        // while the next is loaded.
        qvl::TClientDataSet cds;
        fill(cds, n);
        std::printf("%d assets (data loaded: %.1f MB resident)\n", n, double(bench::statusKb("VmRSS:")) / 1024.0);
        {
            Measure m;
            qpx::ListingHeader header{.company = QStringLiteral("01"),
                                      .companyName = QStringLiteral("Empresa de Teste"),
                                      .cnpj = QStringLiteral("11222333000181"),
                                      .filter = QStringLiteral("Filtro: todos os bens"),
                                      .operatorCode = QStringLiteral("BENCH"),
                                      .printedAt = QDateTime::currentDateTime()};
            int pages = 0;
            qvl::ReportJob job{.title = QStringLiteral("Relação de Bens"),
                               .layout = qpx::ListingPageLayout(),
                               .pdfName = {},
                               .render = [&](QPrinter *printer) {
                                   // The progress callback is the source of the page count: it
                                   // keeps the largest total it is given. The lambdas capture by
                                   // reference, so cds, header and pages must outlive the job.
                                   return qpx::RenderAssetListing(printer, cds, header, [&](int done, int total) {
                                       pages = std::max(pages, total);
                                       (void)done;
                                       return true;
                                   });
                               }};
            const QString pdf = dir.filePath(QStringLiteral("lista.pdf"));
            const QString error = qvl::ReportToPdf(job, pdf);
            if (!error.isEmpty())
                std::printf("  listing failed: %s\n", qPrintable(error));
            m.print("listing to PDF", pdf, QStringLiteral("(%1 pages)").arg(pages));
        }
        qvl::TDataSetModel model;
        model.setDataSet(&cds);
        // Both formats go through the same model over the same rows. Measure is built inside the
        // loop, so the peak of the CSV export does not count towards the XLSX one.
        for (auto [format, name, label] : {std::tuple{qvl::ExportFormat::Csv, "lista.csv", "export to CSV"},
                                           std::tuple{qvl::ExportFormat::Xlsx, "lista.xlsx", "export to XLSX"}}) {
            Measure m;
            qvl::ExportOptions options;
            options.format = format;
            const QString file = dir.filePath(QString::fromLatin1(name));
            const QString error = qvl::ExportModel(model, file, options);
            if (!error.isEmpty())
                std::printf("  export failed: %s\n", qPrintable(error));
            m.print(label, file);
        }
    }
    return 0;
}
