#pragma once
#include <QString>

namespace qpx {

// The movement screens' message table (shared with the server's refusals).
QString MovementTextsPath();

// An amount as typed in pt-BR ("1.234,56", "1234.5", "" for 0); ok false when it is no number.
double ParseAmount(const QString &text, bool *ok);
// An amount as shown: grouped thousands, decimal comma.
QString AmountText(double value, int decimals);

} // namespace qpx
