/*
 * Encodes bytes with libqrencode and paints the result as black squares on a white one. Both
 * public functions go through the same encode(), so the module count reported for some data is
 * that of the code drawn for it.
 */
#include "qvl/reports/QrCode.h"
#include <QPainter>
#include <QPainterPath>
#include <memory>
#include <qrencode.h>

namespace qvl {

namespace {
struct QrFree {
    void operator()(QRcode *c) const { QRcode_free(c); }
};
using QrPtr = std::unique_ptr<QRcode, QrFree>;

QrPtr encode(const QByteArray &data)
{
    if (data.isEmpty())
        return nullptr;
    // Version 0 lets the library pick the smallest symbol that holds the data; it returns null
    // when the data is too long.
    return QrPtr(QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char *>(data.constData()), 0,
                                   QR_ECLEVEL_M));
}
constexpr int kQuiet = 2; // modules of white around the code
} // namespace

int QrCodeModules(const QByteArray &data)
{
    const QrPtr code = encode(data);
    return code ? code->width : 0;
}

bool DrawQrCode(QPainter &painter, const QRectF &rect, const QByteArray &data)
{
    const QrPtr code = encode(data);
    if (!code)
        return false;
    const int n = code->width;
    const double side = std::min(rect.width(), rect.height());
    // A code of 21 modules takes 25 with its margins: in a 100 px square each module is 4 px and
    // the code starts 8 px in.
    const double module = side / (n + 2 * kQuiet);
    const QPointF origin(rect.center().x() - side / 2 + kQuiet * module,
                         rect.center().y() - side / 2 + kQuiet * module);
    painter.save();
    painter.fillRect(QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side), Qt::white);
    // One path of all dark modules, filled once: no hairline gaps between neighbours.
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // Only the lowest bit of each byte tells dark from light, hence the mask.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (code->data[y * n + x] & 1)
                path.addRect(QRectF(origin.x() + x * module, origin.y() + y * module, module, module));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPath(path);
    painter.restore();
    return true;
}

} // namespace qvl
