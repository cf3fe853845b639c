#pragma once
#include <QString>

namespace qvl {

// A text as the keyboard searches of lists compare it: without case and without accents, so
// that "vei" finds "Veículos" and "e" finds "Édito".
QString SearchKey(const QString &text);

} // namespace qvl
