#pragma once
#include "qvl/Global.h"
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPainter;

namespace qvl {

// Writes a report page by page on any paged device (QPrinter, QPdfWriter, the print
// preview's printer): a header on every page (title, the lines left and right of it), a
// footer with "Página N de M", and a body made of rows of a table (its column titles repeated
// on every page), section headings, label/value pairs, pictures and space. Lengths are in
// millimetres; the page is the device's printable area.
//
// Run() calls the body twice: first to count the pages (nothing is drawn, so the body may skip
// building its texts while Counting()), then to draw them. The body must lay out the same both
// times. Nothing is kept between pages: memory stays that of the page being drawn, whatever
// the number of pages. Cell texts longer than their column are cut with "…" and never run into
// the next column. Not thread-safe; one Run at a time.
class QVL_EXPORT TReportWriter {
public:
    struct Column {
        QString title;
        double width = 20; // mm
        Qt::Alignment align = Qt::AlignLeft;
    };
    enum class RowStyle {
        Detail,       // plain
        GroupHeading, // bold, the first cell over the whole width, kept with the next row
        Subtotal,     // bold, a rule above; a cell's text takes the empty cells after it
        Total         // bold, a double rule above
    };

    explicit TReportWriter(QPagedPaintDevice *device);
    ~TReportWriter();
    TReportWriter(const TReportWriter &) = delete;
    TReportWriter &operator=(const TReportWriter &) = delete;

    void SetTitle(const QString &title);
    void SetHeaderLines(const QStringList &left, const QStringList &right = {});
    void SetFooterText(const QString &text); // at the footer's left
    void SetFontSize(double points);         // of the body (default 8)
    // The table that the rows go into; its titles head every page from the next row on.
    // Empty: rows with no table header.
    void SetColumns(const QVector<Column> &columns);

    // Lays out and draws. progress(pages done, pages) is called after each page drawn and
    // during the count with pages 0; false cancels. False when cancelled or when the device
    // could not be drawn on (Error()).
    bool Run(const std::function<void(TReportWriter &)> &body, const std::function<bool(int, int)> &progress = {});
    bool Cancelled() const;
    QString Error() const;
    int PageCount() const; // after Run

    // The body's steps.
    bool Counting() const; // the first pass: nothing is drawn
    void Row(const QStringList &cells, RowStyle style = RowStyle::Detail);
    void Heading(const QString &text);
    // Label/value pairs, `perLine` to a line, each label bold; long values are cut with "…".
    void Fields(const QVector<QPair<QString, QString>> &pairs, int perLine = 2);
    // A picture scaled to fit the box, kept in proportion; a null image draws "Sem foto".
    void Picture(const QImage &image, double maxWidth, double maxHeight);
    // Text wrapped over the body's width (at most one page of it: the rest is cut with "…").
    void Paragraph(const QString &text);
    void Space(double mm);
    void NewPage();
    // True when h millimetres still fit on the page.
    bool Fits(double h) const;
    double BodyWidth() const; // mm

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace qvl
