#pragma once
#include "rpc/MethodRegistry.h"
#include <QByteArray>
#include <QString>

namespace qpx::methods {

// The photographs and the observation of an asset: GetFotoBem, GetImagemFotoBem, prxFotoBem,
// SetFotoBem, Atualiza_Ajuste, Inclui_Obs and Manut_Foto.
void registerPhotoMethods(rpc::MethodRegistry &registry);

// The largest picture SetFotoBem stores, in bytes (qpx-server serve --max-foto KIB). Set
// before serving starts; read by every worker.
void setPhotoLimit(qint64 bytes);
qint64 photoLimit();
constexpr qint64 DefaultPhotoLimit = 8 * 1024 * 1024;

// Empty when bytes are a JPEG, PNG or BMP picture of at most limit bytes that decodes whole
// within the pixel bounds; otherwise the Portuguese reason.
QString checkPicture(const QByteArray &bytes, qint64 limit);

} // namespace qpx::methods
