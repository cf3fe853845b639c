/*
 * Converts dates between stored values, wire text and milliseconds. wireDateText() and
 * parseWireDate() work with QVariant and QDateTime, while parseWireDateMsecs() and
 * appendWireDateMsecs() use integer arithmetic on a wall-clock count from 1970-01-01T00:00:00,
 * with no time zone involved. daysFromCivil() and the arithmetic in appendWireDateMsecs() are
 * inverses and must change together.
 */
#include "wire/DateText.h"
#include <cstdio>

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
    // "2024-05-06 07:08:09.250" becomes "2024-05-06T07:08:09", "2024-05-06 07:08" gains ":00", and
    // a bare date gets midnight.
    QString out = s.left(10);
    if (s.size() >= 19 && (s[10] == 'T' || s[10] == ' ') && isDigits(s, 11, 2) && s[13] == ':' && isDigits(s, 14, 2) &&
        s[16] == ':' && isDigits(s, 17, 2)) {
        out += QLatin1Char('T');
        out += QStringView(s).mid(11, 8);
    } else if (s.size() >= 16 && (s[10] == 'T' || s[10] == ' ') && isDigits(s, 11, 2) && s[13] == ':' &&
               isDigits(s, 14, 2)) {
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
        // left(10) alone would accept a date followed by other text; the length test below refuses
        // it.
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

// Counts years from March, which puts the leap day last, in eras of 400 years or 146097 days.
// 719468 is the count from 0000-03-01 to 1970-01-01, so 1970-01-01 gives era 4, 584388 + 135080 -
// 719468 = 0.
static qint64 daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return qint64(era) * 146097 + doe - 719468;
}

static bool digitsAt(std::string_view s, size_t at, size_t n, int *out)
{
    if (s.size() < at + n)
        return false;
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    *out = v;
    return true;
}

bool parseWireDateMsecs(std::string_view s, qint64 *ms)
{
    int y, mo, d, h = 0, mi = 0, se = 0, msec = 0;
    // The order of tests matters: the length is known to be at least 10 before any separator is
    // indexed.
    if (!digitsAt(s, 0, 4, &y) || s.size() < 10 || s[4] != '-' || !digitsAt(s, 5, 2, &mo) || s[7] != '-' ||
        !digitsAt(s, 8, 2, &d))
        return false;
    static const int mdays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked first because it indexes mdays.
    if (mo < 1 || mo > 12 || d < 1 || d > mdays[mo - 1])
        return false;
    // February 29 passes for 2000 and 2024 but not for 1900.
    if (mo == 2 && d == 29 && !(y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)))
        return false;
    size_t i = 10;
    if (i < s.size() && (s[i] == 'T' || s[i] == ' ')) {
        if (!digitsAt(s, i + 1, 2, &h) || s.size() < i + 6 || s[i + 3] != ':' || !digitsAt(s, i + 4, 2, &mi))
            return false;
        i += 6;
        if (i < s.size() && s[i] == ':') {
            if (!digitsAt(s, i + 1, 2, &se))
                return false;
            i += 3;
            if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
                ++i;
                // ".25" gives 200 + 50 = 250. After three digits scale is 0, so further digits are
                // read but add nothing.
                int scale = 100;
                while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                    msec += (s[i] - '0') * scale;
                    scale /= 10;
                    ++i;
                }
            }
        }
        if (h > 23 || mi > 59 || se > 59)
            return false;
    }
    if (i < s.size()) {
        if (s[i] == 'Z' && i + 1 == s.size())
            i = s.size();
        else if ((s[i] == '+' || s[i] == '-') && (s.size() == i + 6 || s.size() == i + 5 || s.size() == i + 3))
            i = s.size();
        else
            return false;
    }
    *ms = daysFromCivil(y, mo, d) * 86400000 + ((h * 60 + mi) * 60 + se) * qint64(1000) + msec;
    return true;
}

void appendWireDateMsecs(QByteArray &out, qint64 ms)
{
    // Civil date by arithmetic: building a QDateTime per cell would consult the time zone.
    qint64 days = ms >= 0 ? ms / 86400000 : -((-ms + 86400000 - 1) / 86400000);
    // days is rounded down, not toward zero, so rest is never negative: ms = -1 gives day -1 and
    // rest 86399999, which is 1969-12-31T23:59:59.999.
    int rest = int(ms - days * 86400000);
    qint64 z = days + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days gathered so far, so that dividing by 365 gives the year within the
    // era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month 0 is March, so 10 and 11 are January and February, which belong to the next calendar
    // year; hence the extra 1 in y.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const qint64 y = qint64(yoe) + era * 400 + (m <= 2);
    char buf[40];
    int n = std::snprintf(buf, sizeof buf, "\"%04lld-%02u-%02uT%02d:%02d:%02d", static_cast<long long>(y), m, d,
                          rest / 3600000, rest / 60000 % 60, rest / 1000 % 60);
    // The fraction is written only when it is not zero, so whole seconds keep the short form.
    if (rest % 1000)
        n += std::snprintf(buf + n, sizeof buf - size_t(n), ".%03d", rest % 1000);
    buf[n++] = '"';
    out.append(buf, n);
}

} // namespace qpx::wire
