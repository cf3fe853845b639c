#pragma once
#include "qvl/Global.h"
#include <QByteArray>
#include <QRectF>

class QPainter;

namespace qvl {

// A QR code (libqrencode, error correction M) of data drawn as square modules, black on white,
// centred in the largest square that fits rect, with a quiet zone of two modules inside it.
// False (nothing drawn) when the data cannot be encoded.
QVL_EXPORT bool DrawQrCode(QPainter &painter, const QRectF &rect, const QByteArray &data);
// The number of modules a side of data's code (0 when it cannot be encoded).
QVL_EXPORT int QrCodeModules(const QByteArray &data);

} // namespace qvl
