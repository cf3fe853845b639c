#include "movements/MovementTexts.h"
#include <QLocale>
#include <cmath>

namespace qpx {

QString MovementTextsPath()
{
    return QStringLiteral(":/qpx00200/movements/Movements.msg");
}

namespace {

const QLocale &brazil()
{
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}

} // namespace

double ParseAmount(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    *ok = true;
    if (t.isEmpty())
        return 0;
    double v = brazil().toDouble(t, ok);
    // A point as the decimal separator, as a number pad may give it.
    if (!*ok && !t.contains(QLatin1Char(',')))
        v = QLocale::c().toDouble(t, ok);
    if (!*ok || !std::isfinite(v)) {
        *ok = false;
        return 0;
    }
    return v;
}

QString AmountText(double value, int decimals)
{
    return brazil().toString(value, 'f', decimals);
}

} // namespace qpx
