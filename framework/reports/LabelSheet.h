#pragma once
#include "qvl/Global.h"
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector>
#include <functional>

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace qvl {

// A sheet of labels: rows × columns of one size, in millimetres from the sheet's corner.
// A thermal printer's roll is a sheet of one label whose page is the label itself.
struct QVL_EXPORT TLabelLayout {
    QString name; // what the user picks, "A4 — 3 × 7 etiquetas de 63,5 × 38,1 mm"
    QSizeF page;  // mm
    int rows = 1, columns = 1;
    QSizeF label;  // mm
    QPointF first; // top-left corner of the first label, mm
    QSizeF pitch;  // from one label's corner to the next one's, across and down, mm

    int PerSheet() const { return rows * columns; }
    // Position 0 is the top-left label; positions go along the rows.
    QRectF LabelRect(int position) const; // mm
    // The common layouts: A4 sheets and a single-label thermal roll.
    static QVector<TLabelLayout> Standard();
};

// Prints count labels from position start (0-based) of the first sheet on, then on as many
// sheets as they take; draw(painter, rect in device pixels, label index) paints one label.
// The device prints whole pages (QPrinter full page, the sheet's size): see PrepareLabelPrinter.
// Empty on success, else the message to show; progress(labels done, labels) false cancels.
QVL_EXPORT QString PrintLabels(QPagedPaintDevice *device, const TLabelLayout &layout, int count, int start,
                               const std::function<void(QPainter &, const QRectF &, int)> &draw,
                               const std::function<bool(int, int)> &progress = {});
// The page of the printer becomes the layout's sheet, with no margins of its own.
QVL_EXPORT void PrepareLabelPrinter(QPrinter &printer, const TLabelLayout &layout);

} // namespace qvl
