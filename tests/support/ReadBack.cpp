/*
 * Runs command-line tools on a produced PDF or XLSX and turns their output into values a test can
 * compare. The functions that need a tool go through run(), which starts one process, waits for it
 * and reports trouble as a test failure. ReadXlsx() parses the styles before the sheet, because a
 * cell refers to its style by position. PrintPreviewToPdf() starts no tool: it drives a Qt dialog
 * in process, and the other functions can then read its PDF.
 */
#include "support/ReadBack.h"
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace readback {

namespace {
// Waits up to 10 s for the start and 120 s for the end. After a failed exit the output is still
// returned, so callers must cope with empty or partial text. failOnError = false silences the exit
// check but not a failed start.
QByteArray run(const QString &program, const QStringList &args, bool failOnError = true)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << program.toStdString() << " could not be started (poppler-utils, zbar-tools, unzip)";
        return {};
    }
    p.waitForFinished(120000);
    if (failOnError && (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0))
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString()
                      << " failed: " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// Picks one "key: value" line; the multiline option lets ^ and $ match at line ends, so "Pages:
// 3" gives "3" for the key Pages. A missing key gives an empty string. The key enters the pattern
// unescaped, so it must hold no regex characters.
QString pdfInfo(const QString &pdf, const QString &key)
{
    const QString out = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf}));
    const QRegularExpression re(QStringLiteral("^%1:\\s*(.*)$").arg(key), QRegularExpression::MultilineOption);
    return re.match(out).captured(1).trimmed();
}
} // namespace

QString PdfText(const QString &pdf)
{
    return QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
}

int PdfPages(const QString &pdf)
{
    // An empty answer converts to 0, so a failed pdfinfo reads as no pages.
    return pdfInfo(pdf, QStringLiteral("Pages")).toInt();
}

int PdfImageCount(const QString &pdf)
{
    const QStringList lines = QString::fromUtf8(run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}))
                                  .split(u'\n', Qt::SkipEmptyParts);
    // Five lines of output mean three images; no output at all would give -2, which max() turns
    // into 0.
    return std::max(0, int(lines.size()) - 2); // two lines of heading
}

QString PdfPageSize(const QString &pdf)
{
    return pdfInfo(pdf, QStringLiteral("Page size"));
}

QList<QStringList> PdfQrCodes(const QString &pdf, int dpi)
{
    QTemporaryDir dir;
    // pdftoppm writes one PNG per page and pads the page numbers to equal width, so sorting by
    // name below keeps page order.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf,
                                     dir.filePath(QStringLiteral("page"))});
    QList<QStringList> pages;
    QStringList files = QDir(dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    for (const QString &f : files) {
        // zbarimg answers 4 when a page has no code: not a failure of the tool.
        const QString out = QString::fromUtf8(
            run(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), dir.filePath(f)}, false));
        // A page without a code adds an empty list, so index i stays page i + 1.
        pages << out.split(u'\n', Qt::SkipEmptyParts);
    }
    return pages;
}

QRectF PdfWordBox(const QString &pdf, const QString &word, int page)
{
    const QString html = QString::fromUtf8(
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                          QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")}));
    // The word is escaped so that a dot or bracket in it is matched literally. It must equal a
    // whole word as pdftotext splits them, and the first match on the page wins.
    const QRegularExpression re(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">%1</word>")
            .arg(QRegularExpression::escape(word)));
    const auto m = re.match(html);
    if (!m.hasMatch())
        return {};
    // pdftotext gives points, 72 to the inch: an xMin of 144 becomes 50.8 mm.
    const double mm = 25.4 / 72;
    return QRectF(QPointF(m.captured(1).toDouble() * mm, m.captured(2).toDouble() * mm),
                  QPointF(m.captured(3).toDouble() * mm, m.captured(4).toDouble() * mm));
}

QByteArray ZipEntry(const QString &zip, const QString &entry)
{
    return run(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, entry});
}

XlsxSheet ReadXlsx(const QString &xlsx)
{
    // styles: number formats by id, then each cell format's number format and boldness
    QMap<int, QString> formats{{0, QStringLiteral("General")}, {14, QStringLiteral("mm-dd-yy")}};
    // xfFormat and xfFont run in parallel, one entry for each xf in cellXfs, and a cell's s
    // attribute indexes both. xfFont in turn holds an index into fontBold.
    QVector<int> xfFormat;
    QVector<int> xfFont;
    QVector<bool> fontBold;
    {
        QXmlStreamReader r(ZipEntry(xlsx, QStringLiteral("xl/styles.xml")));
        QString section;
        bool inFont = false;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement()) {
                const QString n = r.name().toString();
                if (n == u"numFmt")
                    formats[r.attributes().value("numFmtId").toInt()] = r.attributes().value("formatCode").toString();
                else if (n == u"cellXfs" || n == u"cellStyleXfs" || n == u"fonts")
                    section = n;
                else if (n == u"font" && section == u"fonts") {
                    // A font outside the fonts section must not add an entry, or the fontId
                    // indexes would shift.
                    inFont = true;
                    fontBold << false;
                } else if (n == u"b" && inFont)
                    fontBold.last() = true;
                else if (n == u"xf" && section == u"cellXfs") {
                    xfFormat << r.attributes().value("numFmtId").toInt();
                    xfFont << r.attributes().value("fontId").toInt();
                }
            } else if (r.isEndElement()) {
                if (r.name() == u"font")
                    inFont = false;
                else if (r.name() == u"cellXfs" || r.name() == u"fonts")
                    section.clear();
            }
        }
    }
    XlsxSheet sheet;
    QXmlStreamReader r(ZipEntry(xlsx, QStringLiteral("xl/worksheets/sheet1.xml")));
    QString ref;
    XlsxCell cell;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QString n = r.name().toString();
            if (n == u"pane" && r.attributes().value("state") == u"frozen")
                sheet.frozenPane = r.attributes().value("topLeftCell").toString();
            else if (n == u"row")
                sheet.rows = std::max(sheet.rows, r.attributes().value("r").toInt());
            else if (n == u"c") {
                ref = r.attributes().value("r").toString();
                cell = XlsxCell{};
                cell.type = r.attributes().value("t").toString();
                // A cell without s gets 0, the first cell format. A format id with no known code
                // is named by its number: id 10 gives "builtin 10".
                const int s = r.attributes().value("s").toInt();
                const int fmt = xfFormat.value(s, 0);
                cell.format = formats.value(fmt, QStringLiteral("builtin %1").arg(fmt));
                cell.bold = fontBold.value(xfFont.value(s, 0), false);
            } else if ((n == u"v" || n == u"t") && !ref.isEmpty()) {
                // Appended, because an inline string may be split into several t runs.
                // readElementText() stops at the end tag of v or t, so the end of the cell is
                // still seen below.
                cell.text += r.readElementText();
            }
        } else if (r.isEndElement() && r.name() == u"c") {
            // Stored at the end tag, when the text is complete; clearing ref makes the branch
            // above ignore a v or t outside a cell.
            sheet.cells[ref] = cell;
            ref.clear();
        }
    }
    return sheet;
}

int PrintPreviewToPdf(QDialog *dialog, const QString &pdf, int *pages)
{
    auto *preview = qobject_cast<QPrintPreviewDialog *>(dialog);
    if (!preview) {
        ADD_FAILURE() << "the modal is not a print preview: " << (dialog ? dialog->objectName().toStdString() : "");
        return QDialog::Rejected;
    }
    auto *widget = preview->findChild<QPrintPreviewWidget *>();
    if (!widget) {
        ADD_FAILURE() << "the print preview has no preview widget";
        return QDialog::Rejected;
    }
    // The preview is generated here, so the page count must be read afterwards.
    widget->updatePreview(); // what the user would see
    if (pages)
        *pages = widget->pageCount();
    QPrinter *printer = preview->printer();
    // As the print dialog does: the page chosen for the job stays when the output changes.
    const QPageLayout layout = printer->pageLayout();
    const bool fullPage = printer->fullPage();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPageLayout(layout);
    printer->setFullPage(fullPage);
    printer->setOutputFileName(pdf);
    widget->print(); // the preview's own print: the same drawing, onto the printer
    return QDialog::Accepted;
}

} // namespace readback
