/*
 * Lays out a paged report by running the caller's body twice: a counting pass that only moves y
 * and counts pages, then a drawing pass that can print the total in each footer. Row, Heading,
 * Fields, Picture and Paragraph work out a height, call ensure() to get room, draw if this is the
 * drawing pass, and move y on. The body must make the same layout calls in both passes, or the
 * total will not match the pages drawn.
 */
#include "qvl/reports/ReportWriter.h"
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <cmath>
#include <map>

namespace qvl {

namespace {
struct CancelRun {};         // unwinds the body when the user cancels
constexpr double kPad = 0.8; // mm between a cell's text and its edges
} // namespace

struct TReportWriter::State {
    QPagedPaintDevice *device;
    // Set only during the drawing pass and null otherwise, so painting code has to test drawing
    // first.
    QPainter *painter = nullptr;
    bool drawing = false, cancelled = false;
    QString error;
    std::function<bool(int, int)> progress;
    int page = 0, total = 0;
    double y = 0; // px, from the printable area's top
    // The column titles wait for the next item that needs room, so a page that gets no rows does
    // not show titles alone.
    bool tableHeaderDue = false;

    QString title, footer;
    QStringList left, right;
    QVector<Column> columns;
    double fontSize = 8;

    // Fonts, their metrics, the heights of the page's parts and the column edges are the same on
    // every page: they are made once (again after a setter changes them), not at every row.
    struct Face {
        QFont font;
        QFontMetricsF metrics;
    };
    // Keyed by hundredths of a point and weight: 8.5 bold is {850, true}. A std::map keeps its
    // elements in place as others are added, so the references face() hands out hold until
    // invalidate().
    mutable std::map<std::pair<int, bool>, Face> faces;
    mutable double cachedRow = -1, cachedSmall = -1, cachedHeader = -1;
    mutable QVector<QPair<double, double>> cachedSpans;
    mutable bool spansValid = false;
    void invalidate()
    {
        faces.clear();
        cachedRow = cachedSmall = cachedHeader = -1;
        spansValid = false;
    }

    // The vertical resolution serves both directions; at 600 dpi, 25.4 mm is 600 px.
    double px(double mm) const { return mm * device->logicalDpiY() / 25.4; }
    double width() const { return device->width(); }
    double height() const { return device->height(); }
    const Face &face(double points, bool bold = false) const
    {
        const std::pair<int, bool> key{int(std::lround(points * 100)), bold};
        auto it = faces.find(key);
        if (it == faces.end()) {
            QFont f(QStringLiteral("DejaVu Sans"));
            f.setStyleHint(QFont::SansSerif);
            f.setPointSizeF(points);
            f.setBold(bold);
            it = faces.emplace(key, Face{f, QFontMetricsF(f, device)}).first;
        }
        return it->second;
    }
    const QFont &font(double points, bool bold = false) const { return face(points, bold).font; }
    // Looks the font up again by size and weight alone, so it suits only fonts that came from
    // face().
    const QFontMetricsF &metrics(const QFont &f) const { return face(f.pointSizeF(), f.bold()).metrics; }
    double rowHeight() const
    {
        if (cachedRow < 0)
            cachedRow = metrics(font(fontSize)).height() * 1.35;
        return cachedRow;
    }
    double smallHeight() const
    {
        if (cachedSmall < 0)
            cachedSmall = metrics(font(fontSize - 0.5)).height() * 1.2;
        return cachedSmall;
    }
    // Room for the title, the longer of the two line lists and 2 mm for the rule: 3 lines on the
    // left and 1 on the right take 3 small lines.
    double headerHeight() const
    {
        if (cachedHeader < 0) {
            const double titleH = metrics(font(fontSize + 5, true)).height() * 1.3;
            cachedHeader = titleH + std::max(left.size(), right.size()) * smallHeight() + px(2);
        }
        return cachedHeader;
    }
    double footerTop() const { return height() - smallHeight() - px(1.5); }
    // Column edges in px, scaled down when the widths add up to more than the page.
    const QVector<QPair<double, double>> &columnSpans() const
    {
        if (spansValid)
            return cachedSpans;
        double sum = 0;
        for (const Column &c : columns)
            sum += px(c.width);
        // Widths of 100 and 150 mm on a 200 mm page give a scale of 0.8, hence 80 and 120 mm.
        // Narrower tables are not stretched.
        const double scale = sum > width() ? width() / sum : 1.0;
        cachedSpans.clear();
        double x = 0;
        for (const Column &c : columns) {
            cachedSpans.append({x, px(c.width) * scale});
            x += px(c.width) * scale;
        }
        spansValid = true;
        return cachedSpans;
    }

    void text(const QRectF &r, const QString &s, const QFont &f, Qt::Alignment a)
    {
        const QRectF inner = r.adjusted(px(kPad), 0, -px(kPad), 0);
        // An upper bound: every character is counted at the widest glyph's width. 10 characters at
        // 12 px need at most 120 px, so in a 150 px cell the text goes out whole without being
        // measured.
        const QFontMetricsF &m = metrics(f);
        // Most cells are far narrower than their column: no need to measure them for eliding.
        const bool fits = s.size() * m.maxWidth() <= inner.width();
        if (painter->font() != f)
            painter->setFont(f);
        painter->drawText(inner, int(a | Qt::AlignVCenter) | Qt::TextSingleLine,
                          fits ? s : m.elidedText(s, Qt::ElideRight, inner.width()));
    }

    void startPage()
    {
        ++page;
        y = headerHeight();
        // y and page move in both passes; only the painting is skipped while counting. The first
        // page is already open once the painter begins, so newPage() is called from the second on.
        if (drawing) {
            if (page > 1)
                device->newPage();
            drawHeader();
            drawFooter();
        }
        tableHeaderDue = !columns.isEmpty();
    }
    // Reports progress as pages done of total, or 0 of 0 while counting. A false answer throws
    // CancelRun through the caller's body up to Run(), so a body must not swallow unknown
    // exceptions with catch (...).
    void endPage()
    {
        if (progress && !progress(drawing ? page : 0, drawing ? total : 0))
            throw CancelRun{};
    }
    // Makes room for h px, breaking the page if needed, and draws column titles that are due. With
    // 30 px rows and titles due, a row needs 60 px free. Since y may change here, callers read it
    // only afterwards.
    void ensure(double h)
    {
        if (tableHeaderDue)
            h += rowHeight();
        // The second condition stops an item taller than the page from leaving an empty page
        // behind it: at the top of a page it is placed as it is. The half pixel absorbs rounding.
        if (y + h > footerTop() && y > headerHeight() + 0.5) {
            endPage();
            startPage();
        }
        if (tableHeaderDue)
            drawTableHeader();
    }
    void drawHeader()
    {
        QPainter &p = *painter;
        p.setPen(Qt::black);
        const QFont titleFont = font(fontSize + 5, true);
        const double titleH = metrics(titleFont).height() * 1.3;
        text(QRectF(0, 0, width(), titleH), title, titleFont, Qt::AlignLeft);
        const QFont small = font(fontSize - 0.5);
        const double h = smallHeight();
        for (int i = 0; i < left.size(); ++i)
            text(QRectF(0, titleH + i * h, width() * 0.7, h), left[i], small, Qt::AlignLeft);
        for (int i = 0; i < right.size(); ++i)
            text(QRectF(width() * 0.7, titleH + i * h, width() * 0.3, h), right[i], small, Qt::AlignRight);
        const double ruleY = headerHeight() - px(1);
        p.drawLine(QPointF(0, ruleY), QPointF(width(), ruleY));
    }
    void drawFooter()
    {
        const double top = footerTop();
        painter->drawLine(QPointF(0, top + px(0.5)), QPointF(width(), top + px(0.5)));
        const QFont small = font(fontSize - 0.5);
        const QRectF r(0, top + px(1), width(), smallHeight());
        text(r, footer, small, Qt::AlignLeft);
        text(r, QStringLiteral("Página %1 de %2").arg(page).arg(total), small, Qt::AlignRight);
    }
    void drawTableHeader()
    {
        // The flag is cleared and y moved in the counting pass too, or the two passes would break
        // pages at different rows.
        tableHeaderDue = false;
        const double h = rowHeight();
        if (drawing) {
            const auto &spans = columnSpans();
            painter->fillRect(QRectF(0, y, width(), h), QColor(230, 230, 230));
            const QFont bold = font(fontSize, true);
            for (int i = 0; i < columns.size(); ++i)
                text(QRectF(spans[i].first, y, spans[i].second, h), columns[i].title, bold, columns[i].align);
        }
        y += h;
    }
};

TReportWriter::TReportWriter(QPagedPaintDevice *device) : d(std::make_unique<State>())
{
    // The device is borrowed, not owned: it must outlive the writer, which also measures its fonts
    // against it.
    d->device = device;
}

// Defaulted here because the unique_ptr needs the complete State to destroy it.
TReportWriter::~TReportWriter() = default;

void TReportWriter::SetTitle(const QString &title)
{
    // No cache to drop: the title takes one line whatever its text, so the header keeps its
    // height.
    d->title = title;
}
void TReportWriter::SetHeaderLines(const QStringList &left, const QStringList &right)
{
    d->left = left;
    d->right = right;
    d->invalidate();
}
void TReportWriter::SetFooterText(const QString &text)
{
    d->footer = text;
}
void TReportWriter::SetFontSize(double points)
{
    // The floor of 5 points also keeps the small font, half a point less, well above zero.
    d->fontSize = std::max(5.0, points);
    d->invalidate();
}
void TReportWriter::SetColumns(const QVector<Column> &columns)
{
    d->columns = columns;
    d->spansValid = false;
    // Inside a running body the new titles come with the next row; before Run() there is no page
    // yet, and startPage() sets the flag.
    d->tableHeaderDue = !columns.isEmpty() && d->page > 0;
}

bool TReportWriter::Run(const std::function<void(TReportWriter &)> &body, const std::function<bool(int, int)> &progress)
{
    d->progress = progress;
    d->cancelled = false;
    d->error.clear();
    // The body may call SetColumns() as it goes, so both passes start from the columns set before
    // Run(). Other settings are not put back: a font size changed in the body carries over into
    // the drawing pass.
    const QVector<Column> columns = d->columns;
    auto pass = [&](bool drawing) {
        d->drawing = drawing;
        d->page = 0;
        d->columns = columns;
        d->spansValid = false;
        d->startPage();
        body(*this);
        d->endPage();
    };
    // Counting needs no painter, so a cancel here leaves the device untouched.
    try {
        pass(false);
    } catch (const CancelRun &) {
        d->cancelled = true;
        return false;
    }
    d->total = d->page;
    QPainter painter;
    if (!painter.begin(d->device)) {
        d->error =
            QStringLiteral("Não foi possível iniciar a impressão: a impressora ou o arquivo recusou o trabalho.");
        return false;
    }
    // d->painter points to a local of this method; the guard clears it on every way out, including
    // an exception from the body that is not caught here.
    struct Detach {
        State *s;
        ~Detach() { s->painter = nullptr; }
    } detach{d.get()};
    d->painter = &painter;
    try {
        pass(true);
    } catch (const CancelRun &) {
        d->cancelled = true;
        painter.end();
        return false;
    }
    if (!painter.end()) {
        d->error = QStringLiteral("A impressão não pôde ser concluída.");
        return false;
    }
    return true;
}

bool TReportWriter::Cancelled() const
{
    return d->cancelled;
}
QString TReportWriter::Error() const
{
    return d->error;
}
// The count from the last completed counting pass; during the first one it is still 0.
int TReportWriter::PageCount() const
{
    return d->total;
}
// Lets a body skip costly work that does not affect layout. It is also true before the first
// Run().
bool TReportWriter::Counting() const
{
    return !d->drawing;
}
double TReportWriter::BodyWidth() const
{
    return d->width() * 25.4 / d->device->logicalDpiY();
}
// Tells whether h mm fit above the footer without breaking the page; column titles still due are
// not included.
bool TReportWriter::Fits(double h) const
{
    return d->y + d->px(h) <= d->footerTop();
}

void TReportWriter::Row(const QStringList &cells, RowStyle style)
{
    const double h = d->rowHeight();
    // A group's heading never stays alone at the foot of a page.
    d->ensure(style == RowStyle::GroupHeading ? 2 * h : h);
    if (d->drawing) {
        QPainter &p = *d->painter;
        const bool bold = style != RowStyle::Detail;
        const QFont &f = d->font(d->fontSize, bold);
        if (style == RowStyle::Subtotal || style == RowStyle::Total) {
            p.drawLine(QPointF(0, d->y), QPointF(d->width(), d->y));
            if (style == RowStyle::Total)
                p.drawLine(QPointF(0, d->y + d->px(0.4)), QPointF(d->width(), d->y + d->px(0.4)));
        }
        if (style == RowStyle::GroupHeading || d->columns.isEmpty()) {
            d->text(QRectF(0, d->y, d->width(), h), cells.join(QStringLiteral("  ")), f, Qt::AlignLeft);
        } else {
            const auto &spans = d->columnSpans();
            const bool sum = style == RowStyle::Subtotal || style == RowStyle::Total;
            // Cells beyond the last column are dropped, and missing ones leave their columns
            // blank.
            for (int i = 0; i < d->columns.size() && i < cells.size(); ++i) {
                if (cells[i].isEmpty())
                    continue;
                // A total's caption takes the empty columns after it.
                double width = spans[i].second;
                // With widths 40, 20 and 30 mm, the cells "Total", "" and "12,50" give the caption
                // 60 mm. It stops at the first cell with text, so the amount keeps its own column.
                for (int j = i + 1; sum && j < d->columns.size() && j < cells.size() && cells[j].isEmpty(); ++j)
                    width += spans[j].second;
                d->text(QRectF(spans[i].first, d->y, width, h), cells[i], f, d->columns[i].align);
            }
        }
    }
    d->y += h;
}

void TReportWriter::Heading(const QString &text)
{
    const QFont f = d->font(d->fontSize + 1.5, true);
    const double h = d->metrics(f).height() * 1.5;
    d->tableHeaderDue = false; // a heading starts a new part: its own table (if any) follows
    // Asks for one more row than the heading uses, so that it does not end a page with nothing
    // under it.
    d->ensure(h + d->rowHeight());
    if (d->drawing) {
        d->text(QRectF(0, d->y, d->width(), h), text, f, Qt::AlignLeft);
        d->painter->drawLine(QPointF(0, d->y + h - d->px(0.5)), QPointF(d->width(), d->y + h - d->px(0.5)));
    }
    d->y += h;
}

void TReportWriter::Fields(const QVector<QPair<QString, QString>> &pairs, int perLine)
{
    // Zero or less would divide by zero below and keep the loop from advancing.
    perLine = std::max(1, perLine);
    const double h = d->rowHeight();
    const double cellW = d->width() / perLine;
    const QFont bold = d->font(d->fontSize, true), plain = d->font(d->fontSize);
    // Five pairs at two to a line make lines of 2, 2 and 1; the last pair keeps its half-width
    // cell.
    for (int i = 0; i < pairs.size(); i += perLine) {
        d->ensure(h);
        if (d->drawing)
            for (int j = 0; j < perLine && i + j < pairs.size(); ++j) {
                const double x = j * cellW;
                // A label takes at most 55% of its cell, so a long one is elided instead of
                // pushing the value out.
                const QString label = pairs[i + j].first + QStringLiteral(":");
                // A little room over the label's advance: eliding to the exact width may cut it.
                const double labelW =
                    std::min(cellW * 0.55, d->metrics(bold).horizontalAdvance(label) + d->px(2 * kPad + 0.3));
                d->text(QRectF(x, d->y, labelW, h), label, bold, Qt::AlignLeft);
                d->text(QRectF(x + labelW, d->y, cellW - labelW, h), pairs[i + j].second, plain, Qt::AlignLeft);
            }
        d->y += h;
    }
}

void TReportWriter::Picture(const QImage &image, double maxWidth, double maxHeight)
{
    QSizeF box(d->px(maxWidth), d->px(maxHeight));
    QSizeF size = box;
    // A 400 × 300 image in a 50 × 50 mm box becomes 50 × 37.5 mm, while a null image keeps the
    // whole box. The body must therefore pass an image of the same proportions in both passes,
    // even when Counting() is true.
    if (!image.isNull())
        size = QSizeF(image.size()).scaled(box, Qt::KeepAspectRatio);
    d->tableHeaderDue = false;
    d->ensure(size.height() + d->px(1));
    if (d->drawing) {
        const QRectF r(0, d->y, size.width(), size.height());
        if (image.isNull()) {
            d->painter->drawRect(r);
            d->text(r, QStringLiteral("Sem foto"), d->font(d->fontSize), Qt::AlignHCenter);
        } else {
            d->painter->drawImage(r, image);
        }
    }
    d->y += size.height() + d->px(1);
}

void TReportWriter::Paragraph(const QString &text)
{
    const QFont f = d->font(d->fontSize);
    const QRectF inner(d->px(kPad), 0, d->width() - 2 * d->px(kPad), d->footerTop() - d->headerHeight());
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    const double needed = d->metrics(f).boundingRect(inner, flags, text).height();
    // A paragraph is not split between pages: its height is capped at one page's body, and a
    // longer text is cut below.
    const double h = std::min(needed, inner.height()) + d->px(1);
    d->tableHeaderDue = false;
    d->ensure(h);
    if (d->drawing) {
        QString shown = text;
        if (needed > inner.height()) {
            // Cut at the last line that fits, so nothing is drawn over the footer.
            const double line = d->metrics(f).lineSpacing();
            // One line fewer than fits, because word wrapping leaves unused ends that the elided
            // length does not count. A 200 px body with 18 px lines holds 11, so the text is cut
            // to 10 line widths.
            const int lines = std::max(1, int(inner.height() / line) - 1);
            shown = d->metrics(f).elidedText(text, Qt::ElideRight, inner.width() * lines);
        }
        d->painter->setFont(f);
        d->painter->drawText(QRectF(inner.left(), d->y, inner.width(), h), flags, shown);
    }
    d->y += h;
}

// Does not break the page itself: if y passes the footer, the next item's ensure() does, and the
// space is not carried over.
void TReportWriter::Space(double mm)
{
    d->y += d->px(mm);
}

void TReportWriter::NewPage()
{
    // Ending the page reports progress, so a cancel can unwind from here. Two calls in a row leave
    // a page with only its header and footer.
    d->endPage();
    d->startPage();
}

} // namespace qvl
