#pragma once
#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QDialog;

// Reading produced files back the way a user's tools would: poppler-utils for PDFs, zbar for
// the QR codes on a rendered page, unzip for the parts of an XLSX. Each fails the test (and
// answers empty) when its tool is missing or fails.
namespace readback {

QString PdfText(const QString &pdf);     // pdftotext -layout
int PdfPages(const QString &pdf);        // pdfinfo's "Pages:"
int PdfImageCount(const QString &pdf);   // the images pdfimages lists
QString PdfPageSize(const QString &pdf); // pdfinfo's "Page size:" of the first page
// Every QR code found on each page rendered at dpi, page by page, in zbar's reading order.
QList<QStringList> PdfQrCodes(const QString &pdf, int dpi = 300);
QByteArray ZipEntry(const QString &zip, const QString &entry);
// Where a word is printed on a page (1-based), in millimetres from the page's top left
// (pdftotext -bbox); an empty rectangle when it is not there.
QRectF PdfWordBox(const QString &pdf, const QString &word, int page = 1);

// A worksheet of an XLSX: each cell by reference ("B2") with its type, its number format's code
// (through styles.xml) and its text (the number as written, or the string).
struct XlsxCell {
    QString type;   // "" number, "inlineStr", "s" shared string, "str", "b"
    QString format; // "General" when the cell has no number format
    QString text;
    bool bold = false;
};
struct XlsxSheet {
    QMap<QString, XlsxCell> cells;
    QString frozenPane; // the pane's topLeftCell when frozen
    int rows = 0;       // last row used
};
XlsxSheet ReadXlsx(const QString &xlsx);

// For a print preview (QPrintPreviewDialog) handed to the interaction service: renders it as
// the user would see it, records its page count in *pages, and then prints what it shows into
// the PDF at path, through the preview's own print path. Answers Accepted.
int PrintPreviewToPdf(QDialog *dialog, const QString &pdf, int *pages = nullptr);

} // namespace readback
