/*
 * Places equal labels on a sheet by position and paints them one by one through the caller's
 * callback. Layouts stay in millimetres; PrintLabels turns each rectangle into device pixels just
 * before drawing it. A QPrinter goes through PrepareLabelPrinter before PrintLabels starts
 * painting, so that pixel 0,0 is the corner of the paper.
 */
#include "qvl/reports/LabelSheet.h"
#include <QPainter>
#include <QPrinter>

namespace qvl {

QRectF TLabelLayout::LabelRect(int position) const
{
    // With 3 columns, position 4 is row 1, column 1; in the first standard layout its corner is
    // 7.2 + 66.0 = 73.2 mm across and 15.15 + 38.1 = 53.25 mm down.
    const int row = position / columns, col = position % columns;
    return QRectF(first.x() + col * pitch.width(), first.y() + row * pitch.height(), label.width(), label.height());
}

QVector<TLabelLayout> TLabelLayout::Standard()
{
    const QSizeF a4(210, 297);
    return {
        {.name = QStringLiteral("A4 — 3 × 7 etiquetas de 63,5 × 38,1 mm"),
         .page = a4,
         .rows = 7,
         .columns = 3,
         .label = {63.5, 38.1},
         .first = {7.2, 15.15},
         .pitch = {66.0, 38.1}},
        {.name = QStringLiteral("A4 — 2 × 7 etiquetas de 99,1 × 38,1 mm"),
         .page = a4,
         .rows = 7,
         .columns = 2,
         .label = {99.1, 38.1},
         .first = {4.65, 15.15},
         .pitch = {101.6, 38.1}},
        {.name = QStringLiteral("A4 — 3 × 8 etiquetas de 70 × 37 mm"),
         .page = a4,
         .rows = 8,
         .columns = 3,
         .label = {70, 37},
         .first = {0, 0.5},
         .pitch = {70, 37}},
        {.name = QStringLiteral("A4 — 4 × 10 etiquetas de 48,5 × 25,4 mm"),
         .page = a4,
         .rows = 10,
         .columns = 4,
         .label = {48.5, 25.4},
         .first = {8, 21.5},
         .pitch = {48.5, 25.4}},
        {.name = QStringLiteral("Térmica — 1 etiqueta de 60 × 40 mm por vez"),
         .page = {60, 40},
         .rows = 1,
         .columns = 1,
         .label = {60, 40},
         .first = {0, 0},
         .pitch = {60, 40}},
    };
}

void PrepareLabelPrinter(QPrinter &printer, const TLabelLayout &layout)
{
    printer.setFullPage(true);
    // A size other than A4 is asked for with ExactMatch, so Qt does not swap it for a standard
    // size close to it.
    const QPageSize size = layout.page == QSizeF(210, 297)
                               ? QPageSize(QPageSize::A4)
                               : QPageSize(layout.page, QPageSize::Millimeter, layout.name, QPageSize::ExactMatch);
    printer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

QString PrintLabels(QPagedPaintDevice *device, const TLabelLayout &layout, int count, int start,
                    const std::function<void(QPainter &, const QRectF &, int)> &draw,
                    const std::function<bool(int, int)> &progress)
{
    // These checks come before painter.begin(), so a refused call starts no job. start counts from
    // 0, the message from 1: with 21 labels a sheet, 0 to 20 is accepted and the text says 1 to
    // 21.
    if (count <= 0)
        return QStringLiteral("Nenhuma etiqueta a imprimir.");
    if (layout.PerSheet() <= 0)
        return QStringLiteral("Modelo de etiqueta inválido.");
    if (start < 0 || start >= layout.PerSheet())
        return QStringLiteral("A posição inicial deve estar entre 1 e %1.").arg(layout.PerSheet());
    QPainter painter;
    if (!painter.begin(device))
        return QStringLiteral("Não foi possível iniciar a impressão: a impressora ou o arquivo recusou o trabalho.");
    const double dpmm = device->logicalDpiX() / 25.4;
    int position = start;
    for (int i = 0; i < count; ++i) {
        // The break comes before a label, not after one, so a run that exactly fills a sheet adds
        // no blank page. From start 19 with 21 to a sheet, three labels take positions 19 and 20,
        // then 0 on the next.
        if (position == layout.PerSheet()) {
            device->newPage();
            position = 0;
        }
        const QRectF mm = layout.LabelRect(position++);
        const QRectF px(mm.x() * dpmm, mm.y() * dpmm, mm.width() * dpmm, mm.height() * dpmm);
        painter.save();
        painter.setClipRect(px); // a label never spills onto its neighbour
        draw(painter, px, i);
        painter.restore();
        if (progress && !progress(i + 1, count)) {
            painter.end();
            return QStringLiteral("Impressão cancelada.");
        }
    }
    if (!painter.end())
        return QStringLiteral("A impressão não pôde ser concluída.");
    return {};
}

} // namespace qvl
