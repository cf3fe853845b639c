/*
 * Reads Brazilian display text in two steps: a regular expression fixes the shape, then the
 * captured parts are converted. The output is written only on success, so a caller's earlier value
 * survives a refusal.
 */
#include "rules/BrazilianText.h"
#include <QRegularExpression>

namespace qpx::rules {

bool parseBrazilianNumber(const QString &text, double *out)
{
    // Thousands dots only in groups of three, at most one decimal comma.
    static const QRegularExpression form(QStringLiteral("^([+-]?)(\\d{1,3}(?:\\.\\d{3})+|\\d+)(?:,(\\d+))?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    // "1.234,56" becomes "1234" here, then "1234.56" below; "12.34" never gets this far, as a dot
    // needs three digits after it.
    QString plain = m.captured(2).remove(QLatin1Char('.'));
    if (m.hasCaptured(3) && !m.captured(3).isEmpty())
        plain += QLatin1Char('.') + m.captured(3);
    bool ok = false;
    const double v = plain.toDouble(&ok); // QString::toDouble is locale-free ("C")
    if (!ok)
        return false;
    *out = m.captured(1) == QLatin1String("-") ? -v : v;
    return true;
}

bool parseBrazilianDate(const QString &text, QDate *out)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})(?:\\s+\\d{1,2}:\\d{2}(?::\\d{2})?)?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    // The pattern lets 31/02/2025 through; QDate finds it invalid. A time part is matched but
    // dropped.
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid())
        return false;
    *out = d;
    return true;
}

} // namespace qpx::rules
