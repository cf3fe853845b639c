#include "wire/DateText.h"

namespace qpx::wire {

static bool isDigits(const QString &s, int from, int n)
{
    for (int i = from; i < from + n; ++i)
        if (i >= s.size() || !s[i].isDigit())
            return false;
    return true;
}

QString wireDateText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QLatin1String(WireDateFormat));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1String("T00:00:00");
    default:
        break;
    }
    // Text as SQLite keeps it: cut and reshape without a full parse (this runs per cell).
    const QString s = value.toString();
    if (s.size() < 10 || !isDigits(s, 0, 4) || s[4] != '-' || !isDigits(s, 5, 2) || s[7] != '-' || !isDigits(s, 8, 2))
        return {};
    QString out = s.left(10);
    if (s.size() >= 19 && (s[10] == 'T' || s[10] == ' ') && isDigits(s, 11, 2) && s[13] == ':'
        && isDigits(s, 14, 2) && s[16] == ':' && isDigits(s, 17, 2)) {
        out += QLatin1Char('T');
        out += QStringView(s).mid(11, 8);
    } else if (s.size() >= 16 && (s[10] == 'T' || s[10] == ' ') && isDigits(s, 11, 2) && s[13] == ':' && isDigits(s, 14, 2)) {
        out += QLatin1Char('T');
        out += QStringView(s).mid(11, 5);
        out += QLatin1String(":00");
    } else {
        out += QLatin1String("T00:00:00");
    }
    return out;
}

QDateTime parseWireDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t.left(10), Qt::ISODate);
        if (t.size() == 10 && d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    if (!dt.isValid())
        return {};
    // Dates travel as local wall-clock time; a zone suffix is honoured and dropped.
    if (dt.timeSpec() != Qt::LocalTime)
        dt = dt.toLocalTime();
    return dt;
}

} // namespace qpx::wire
