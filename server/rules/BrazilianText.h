#pragma once
#include <QDate>
#include <QString>

namespace qpx::rules {

// Numbers and dates that reach the server as a screen's display text, always read in the
// Brazilian form whatever the server machine's locale: "1.234,56", "1234,5", "1234";
// "31/01/2025", "31/01/2025 10:30:00". Both answer false for empty text and for anything else
// (a stray letter, a misplaced thousands dot, a day that does not exist).
bool parseBrazilianNumber(const QString &text, double *out);
bool parseBrazilianDate(const QString &text, QDate *out);

} // namespace qpx::rules
