#pragma once
#include "qvl/Global.h"
#include <QString>

namespace qvl {

class TDataSet;
class TDataSource;

namespace Tabvalid {

// Options of ValidEx.
enum ValidOption {
    voObrigatorio = 0x1, // an empty code fails (with raise and a text: MensErro(text))
    voPicture = 0x2,     // the literals of the picture (Quorvel::DBPict(kind)) are removed
                         // from the code before the lookup
};

// Table validator: reopens the validation query held by source (a TADOIBQuery; its first
// parameter takes the code) and returns its row count: 0 not registered, 1 found, more
// ambiguous; the caller decides from the count. With raise and a non-empty text, a count of
// 0 shows text through MensErro and aborts. An empty code without voObrigatorio returns 0
// without a lookup. A source that is not a query throws EDatabaseError.
QVL_EXPORT int ValidEx(TDataSet *source, int pictureKind, const QString &code, int options, const QString &text,
                       bool raise);
QVL_EXPORT int ValidEx(TDataSource *source, int pictureKind, const QString &code, int options, const QString &text,
                       bool raise);

} // namespace Tabvalid
} // namespace qvl
