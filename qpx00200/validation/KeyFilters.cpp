/*
 * Filters single keystrokes in place: an unwanted key is overwritten with the null character, and
 * an accepted one is left untouched.
 */
#include "validation/KeyFilters.h"

#include <QLocale>

namespace qpx {

void DigitsOnly(QChar &key)
{
    const ushort c = key.unicode();
    if ((c >= '0' && c <= '9') || c == 8 || c == 9 || c == 13 || (c >= 37 && c <= 40))
        return;
    key = QChar(0);
}

void DigitsAndBackspace(QChar &key)
{
    const ushort c = key.unicode();
    if ((c >= '0' && c <= '9') || c == 8)
        return;
    key = QChar(0);
}

void QuantityKey(QChar &key, bool sourceOpen, bool months)
{
    if (sourceOpen && (key == QLatin1Char('e') || key == QLatin1Char('E')))
        key = QChar(0);
    else if (key == QLatin1Char('+') || key == QLatin1Char('-') || (months && key == QLatin1Char(',')))
        key = QChar(0);
}

void Vd_Caracter(QChar &key, const QString &text, bool sourceOpen)
{
    QuantityKey(key, sourceOpen, false);
    // Amounts are typed as the fields read them: in the Brazilian form.
    const QString separator = QLocale(QLocale::Portuguese, QLocale::Brazil).decimalPoint();
    // With "12,5" already typed, a second comma is discarded, while the first comma in "12"
    // passes. A key that QuantityKey has already discarded is not examined again.
    if (!key.isNull() && QString(key) == separator && text.contains(separator))
        key = QChar(0);
}

} // namespace qpx
