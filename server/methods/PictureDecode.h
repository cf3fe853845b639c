#pragma once
#include <QByteArray>

namespace qpx::methods {

// Whole-picture checks for what SetFotoBem stores: each decodes every row of the picture (one
// row in memory at a time, the decoder's own allocations bounded by DecoderMemoryLimit) and
// answers false when the data end early, do not match their headers or are corrupt, so that
// no workstation is handed a picture it cannot show. Call them only after the header's
// dimensions have been checked against the pixel bounds. Thread-safe.
constexpr long DecoderMemoryLimit = 256L * 1024 * 1024;

bool jpegDecodes(const QByteArray &bytes);
bool pngDecodes(const QByteArray &bytes);
bool bmpDecodes(const QByteArray &bytes);

} // namespace qpx::methods
