#pragma once
#include "qvl/Global.h"
#include <QString>

namespace qvl::Consiste {

// Shows text as an error through the interaction service; with abort, then throws the
// silent abort (EAbort) so the event in progress ends.
QVL_EXPORT void MensErro(const QString &text, bool abort = true);

} // namespace qvl::Consiste
