#pragma once
#include <QChar>
#include <QString>

namespace qpx {

// Keystroke filters of the asset screen's edits. A discarded key becomes the null character.

// Only "0" to "9" and the control codes 8, 9, 13 and 37 to 40 pass.
void DigitsOnly(QChar &key);
// Only the digits and backspace (8) pass.
void DigitsAndBackspace(QChar &key);
// Quantities: "e"/"E" are discarded while the data source is open; "+" and "-" always, and
// "," too for a number of months (whole months only).
void QuantityKey(QChar &key, bool sourceOpen, bool months);
// Amounts (Vd_Caracter): as quantities, and the decimal comma (the fields read amounts in
// the Brazilian form) when text
// already holds one.
void Vd_Caracter(QChar &key, const QString &text, bool sourceOpen);

} // namespace qpx
