/*
 * Turns numbers, dates and masked strings into Brazilian text and back, without consulting the
 * machine's locale. A number picture is split into sections, parsed into a Picture and filled with
 * digits rounded as decimal text; dates are written token by token. The parsers report failure
 * through *ok and return 0 or an invalid date, so callers must test the flag. EditMask compiles
 * its spec once into a list of items, which its other methods walk in step with the text.
 */
#include "qvl/data/Format.h"
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace qvl {

namespace {

// Output uses these marks, while pictures are written the other way round: in "#,##0.00" the comma
// asks for grouping and the dot starts the decimals, giving "1.234,50".
const QChar kDecimal = u',';
const QChar kThousands = u'.';

const char *const kMonths[] = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                               "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
const char *const kDays[] = {"segunda-feira", "terça-feira", "quarta-feira", "quinta-feira",
                             "sexta-feira",   "sábado",      "domingo"};

// Splits a picture into sections at ';' outside quotes.
QStringList splitSections(const QString &format)
{
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    out << cur;
    return out;
}

// One parsed section. Decimals up to decMin are always written, and trailing zeros beyond them are
// dropped; intMin pads the integer part with leading zeros. "#,##0.0#" gives intMin 1, decMin 1,
// decMax 2 and grouping.
struct Picture {
    QString prefix, suffix;
    int intMin = 0, decMin = 0, decMax = 0;
    bool grouping = false;
    bool hasDigits = false;
};

Picture parsePicture(const QString &sec)
{
    Picture p;
    bool inNumber = false, afterPoint = false, numberDone = false;
    QChar quote;
    QString pendingLiteral; // literal seen after the number started (may be suffix)
    for (QChar c : sec) {
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
                continue;
            }
            (inNumber || numberDone ? pendingLiteral : p.prefix) += c;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            continue;
        }
        bool placeholder = c == u'0' || c == u'#' || c == u'.' || c == u',';
        if (placeholder && !numberDone) {
            // A placeholder after a literal ends the number, and the rest of the section is
            // literal: "0-00" writes 5 as "5-00".
            if (!pendingLiteral.isEmpty()) {
                numberDone = true;
            }
        }
        if (placeholder && !numberDone) {
            inNumber = true;
            p.hasDigits = true;
            if (c == u'.')
                afterPoint = true;
            else if (c == u',') {
                if (!afterPoint)
                    p.grouping = true;
            } else if (afterPoint) {
                ++p.decMax;
                if (c == u'0')
                    p.decMin = p.decMax;
            } else if (c == u'0')
                ++p.intMin;
            continue;
        }
        (inNumber ? pendingLiteral : p.prefix) += c;
    }
    // A percent sign ends up here as plain text, with no scaling: 12.5 under "0.00%" is "12,50%".
    p.suffix = pendingLiteral;
    return p;
}

// |value| rounded half away from zero to `decimals` places, on 15 significant digits.
void roundedDigits(double value, int decimals, std::string *intPart, std::string *decPart)
{
    // to_chars, unlike printf, ignores the C locale that QApplication takes from the machine.
    char buf[48];
    // Rounding works on 15 digits of text because a binary value often lies just beside its
    // decimal form. For 1234.565 and two decimals the digits are 123456500000000 with exponent 3,
    // so intLen is 4, the 5 at index 6 decides, and the result is "1234" and "57".
    auto r = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value), std::chars_format::scientific, 14);
    *r.ptr = '\0';
    std::string digits;
    const char *p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits += *p;
    int exp = *p == 'e' ? std::atoi(p + 1) : 0;
    int intLen = exp + 1;
    // Below 1 the leading zeros are put back: 0.005 has exponent -3, so two zeros go in front and
    // the digits start "005".
    if (intLen <= 0) {
        digits.insert(0, size_t(-intLen), '0');
        intLen = 0;
    }
    size_t need = size_t(intLen + decimals + 1);
    if (digits.size() < need)
        digits.resize(need, '0');
    bool up = digits[size_t(intLen + decimals)] >= '5';
    digits.resize(size_t(intLen + decimals));
    if (up) {
        int i = int(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[size_t(i)] == '9')
                digits[size_t(i)] = '0';
            else {
                ++digits[size_t(i)];
                break;
            }
        }
        // The carry ran through every digit: 999.995 to two decimals turns "99999" into "00000"
        // and needs a new 1 in front, giving "1000" and "00". With no digits kept, 0.5 to zero
        // decimals gets its 1 here too.
        if (i < 0) {
            digits.insert(0, 1, '1');
            ++intLen;
        }
    }
    *intPart = digits.substr(0, size_t(intLen));
    *decPart = digits.substr(size_t(intLen));
    // A zero integer part comes back empty, so the picture alone decides whether a 0 shows: "0.0"
    // writes 0.5 as "0,5" and "#.0" writes ",5".
    size_t nz = intPart->find_first_not_of('0');
    intPart->erase(0, nz == std::string::npos ? intPart->size() : nz);
}

QString group(const QString &digits)
{
    QString out;
    int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += kThousands;
        out += digits[i];
    }
    return out;
}

QString formatSection(const Picture &p, double value, bool withSign)
{
    if (!p.hasDigits)
        return p.prefix + p.suffix;
    std::string ip, dp;
    roundedDigits(value, p.decMax, &ip, &dp);
    while (int(dp.size()) > p.decMin && dp.back() == '0')
        dp.pop_back();
    QString ints = QString::fromLatin1(ip.data(), qsizetype(ip.size()));
    // Padding comes before grouping so that the added zeros are grouped too: 5 under "0,000" gives
    // "0.005".
    while (ints.size() < p.intMin)
        ints.prepend(u'0');
    if (p.grouping)
        ints = group(ints);
    QString out = ints;
    if (!dp.empty())
        out += kDecimal + QString::fromLatin1(dp.data(), qsizetype(dp.size()));
    // A value that rounds to zero loses its sign, so -0.001 under "0.00" is "0,00" and not
    // "-0,00".
    bool zero = ip.empty() && dp.find_first_not_of('0') == std::string::npos;
    QString sign = withSign && value < 0 && !zero ? QStringLiteral("-") : QString();
    return sign + p.prefix + out + p.suffix;
}

bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// "1.234.567" → "1234567" when every group after the first has three digits.
bool ungroup(QStringView s, QString *out)
{
    const auto parts = s.split(kThousands);
    if (parts.size() == 1) {
        *out = s.toString();
        return s.isEmpty() || allDigits(s);
    }
    // "1234.567" fails here because the first group has more than three digits, which leaves
    // parseFloat to read the dot as a decimal point.
    if (parts[0].isEmpty() || parts[0].size() > 3 || !allDigits(parts[0]))
        return false;
    out->clear();
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0 && (parts[i].size() != 3 || !allDigits(parts[i])))
            return false;
        *out += parts[i];
    }
    return true;
}

QString two(int n)
{
    return QString::number(n).rightJustified(2, u'0');
}

} // namespace

// Fifteen significant digits hide binary noise, so 0.1 + 0.2 gives "0,3".
QString floatToStr(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    char buf[48];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    QString s = QString::fromLatin1(buf, r.ptr - buf);
    int e = s.indexOf(u'e');
    if (e >= 0) {
        // Reading the exponent as an integer drops its plus sign and leading zeros: "1e+20"
        // becomes "1E20" and "1e-05" becomes "1E-5".
        int exp = s.mid(e + 1).toInt();
        s = s.left(e) + u'E' + QString::number(exp);
    }
    s.replace(u'.', kDecimal);
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

QString formatFloat(const QString &format, double value)
{
    if (format.isEmpty())
        return floatToStr(value);
    if (!std::isfinite(value))
        return floatToStr(value);
    const QStringList secs = splitSections(format);
    // Section two brings its own sign marks, so "0;(0)" writes -5 as "(5)". A missing or empty
    // section falls back to the first, where the minus is added.
    if (value < 0 && secs.size() >= 2 && !secs[1].isEmpty())
        return formatSection(parsePicture(secs[1]), value, false);
    if (value == 0 && secs.size() >= 3 && !secs[2].isEmpty())
        return formatSection(parsePicture(secs[2]), value, false);
    return formatSection(parsePicture(secs[0]), value, true);
}

double parseFloat(const QString &text, bool *ok)
{
    *ok = false;
    QString s = text.trimmed();
    // The percent sign is dropped without dividing, matching how pictures print it: "12,5%" reads
    // as 12.5.
    if (s.endsWith(u'%'))
        s = s.chopped(1).trimmed();
    if (s.isEmpty())
        return 0;
    QString sign;
    if (s[0] == u'-' || s[0] == u'+') {
        sign = s[0];
        s = s.mid(1);
    }
    QString exponent;
    int e = s.indexOf(u'e', 0, Qt::CaseInsensitive);
    if (e >= 0) {
        exponent = s.mid(e + 1);
        s = s.left(e);
        QStringView ev(exponent);
        if (ev.startsWith(u'-') || ev.startsWith(u'+'))
            ev = ev.mid(1);
        if (!allDigits(ev))
            return 0;
    }
    QString intPart, decPart;
    int comma = s.indexOf(kDecimal);
    // With a comma present, dots may only group the integer part: "1.234,56" is 1234.56 and
    // "1.23,4" is refused.
    if (comma >= 0) {
        if (s.indexOf(kDecimal, comma + 1) >= 0)
            return 0;
        decPart = s.mid(comma + 1);
        if (!decPart.isEmpty() && !allDigits(decPart))
            return 0;
        if (!ungroup(QStringView(s).left(comma), &intPart))
            return 0;
    } else if (!ungroup(s, &intPart)) {
        // A lone dot that is no thousands group is a decimal point ("1.5").
        int dot = s.indexOf(kThousands);
        // Grouping was tried first, so "1.234" means 1234, while "1.5" and "1234.567" get here and
        // are read as decimals.
        if (dot < 0 || s.indexOf(kThousands, dot + 1) >= 0)
            return 0;
        intPart = s.left(dot);
        decPart = s.mid(dot + 1);
        if ((!intPart.isEmpty() && !allDigits(intPart)) || !allDigits(decPart))
            return 0;
    }
    if (intPart.isEmpty() && decPart.isEmpty())
        return 0;
    // from_chars takes no leading plus and wants a dot as the decimal mark, so the number is
    // rebuilt in that form.
    std::string c = (sign == u'-' ? "-" : "") + (intPart.isEmpty() ? std::string("0") : intPart.toStdString());
    if (!decPart.isEmpty())
        c += "." + decPart.toStdString();
    if (!exponent.isEmpty())
        c += "e" + exponent.toStdString();
    double v = 0;
    auto r = std::from_chars(c.data(), c.data() + c.size(), v);
    // A number out of range, such as "1e999", fails here instead of turning into infinity.
    if (r.ec != std::errc() || r.ptr != c.data() + c.size())
        return 0;
    *ok = true;
    return v;
}

// An invalid date gives 0, the same number as 1899-12-30 at midnight, so check validity first
// where that matters. 1900-01-01 18:00 is 2.75, and 1899-12-29 06:00 is -1.25.
double dateTimeToNumber(const QDateTime &dt)
{
    if (!dt.isValid())
        return 0;
    static const qint64 base = QDate(1899, 12, 30).toJulianDay();
    double days = double(dt.date().toJulianDay() - base);
    double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the base date the fraction keeps its sign apart, as the suite's date numbers do.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime dateTimeFromNumber(double days)
{
    static const QDate base(1899, 12, 30);
    // trunc rather than floor undoes that layout: -1.25 splits into day -1 and a quarter of a day,
    // which is 06:00.
    double whole = std::trunc(days);
    double frac = std::fabs(days - whole);
    qint64 ms = qint64(std::llround(frac * 86400000.0));
    // Rounding to milliseconds can reach a full day, which QTime cannot hold; 2.999999999999
    // becomes day 3 at midnight.
    if (ms >= 86400000) {
        ms -= 86400000;
        whole += days >= 0 ? 1 : -1;
    }
    return QDateTime(base.addDays(qint64(whole)), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QString dateTimeToStr(const QDateTime &dt)
{
    if (!dt.isValid())
        return {};
    QString s = two(dt.date().day()) + u'/' + two(dt.date().month()) + u'/' +
                QString::number(dt.date().year()).rightJustified(4, u'0');
    QTime t = dt.time();
    // Midnight counts as having no time, so a pure date prints without one.
    if (t.msecsSinceStartOfDay() != 0)
        s += u' ' + two(t.hour()) + u':' + two(t.minute()) + u':' + two(t.second());
    return s;
}

QString formatDateTime(const QString &format, const QDateTime &dt)
{
    if (!dt.isValid())
        return {};
    if (format.isEmpty())
        return dateTimeToStr(dt);
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString out;
    // Tells the two meanings of m apart: in "dd/mm hh:mm" the first is the month and the second,
    // after an hour, the minutes. Spaces, colons and quoted text leave the flag as it is; other
    // tokens without an hour reset it.
    bool lastWasHour = false;
    int i = 0;
    const int n = int(format.size());
    while (i < n) {
        QChar c = format[i];
        if (c == u'"' || c == u'\'') {
            int j = format.indexOf(c, i + 1);
            if (j < 0)
                j = n;
            out += format.mid(i + 1, j - i - 1);
            i = j + 1;
            continue;
        }
        QChar lc = c.toLower();
        int run = 1;
        while (i + run < n && format[i + run].toLower() == lc)
            ++run;
        bool hour = false;
        switch (lc.unicode()) {
        // Names are decoded from UTF-8 before being cut, so "sáb" keeps three letters; a cut by
        // bytes would lose one.
        case 'd':
            if (run == 1)
                out += QString::number(d.day());
            else if (run == 2)
                out += two(d.day());
            else if (run == 3)
                out += QString::fromUtf8(kDays[d.dayOfWeek() - 1]).left(3);
            else
                out += QString::fromUtf8(kDays[d.dayOfWeek() - 1]);
            break;
        case 'm':
            if (lastWasHour && run <= 2)
                out += run == 1 ? QString::number(t.minute()) : two(t.minute());
            else if (run == 1)
                out += QString::number(d.month());
            else if (run == 2)
                out += two(d.month());
            else if (run == 3)
                out += QString::fromUtf8(kMonths[d.month() - 1]).left(3);
            else
                out += QString::fromUtf8(kMonths[d.month() - 1]);
            break;
        case 'y':
            out += run <= 2 ? two(d.year() % 100) : QString::number(d.year()).rightJustified(4, u'0');
            break;
        case 'h':
            out += run == 1 ? QString::number(t.hour()) : two(t.hour());
            hour = true;
            break;
        case 'n':
            out += run == 1 ? QString::number(t.minute()) : two(t.minute());
            break;
        case 's':
            out += run == 1 ? QString::number(t.second()) : two(t.second());
            break;
        case 'z':
            out += run >= 3 ? QString::number(t.msec()).rightJustified(3, u'0') : QString::number(t.msec());
            break;
        case 'c':
            out += dateTimeToStr(dt);
            break;
        default:
            out += QString(run, c);
            break;
        }
        if (lc != u' ' && lc != u':')
            lastWasHour = hour;
        i += run;
    }
    return out;
}

int expandTwoDigitYear(int yy, int currentYear)
{
    if (currentYear <= 0)
        currentYear = QDate::currentDate().year();
    // The window runs from 50 years back to 49 ahead. With 2024 the base is 1974: 74 gives 1974,
    // while 73 first gives 1973 and moves on to 2073.
    int centuryBase = currentYear - 50;
    int year = yy + centuryBase / 100 * 100;
    if (year < centuryBase)
        year += 100;
    return year;
}

// Reads the day first, as "5/3", "05/03/24", "05032024" or "050324", with an optional hh:mm or
// hh:mm:ss after a space. With 2024 as currentYear, all four give 5 March 2024.
QDateTime parseDateTime(const QString &text, bool *ok, int currentYear)
{
    *ok = false;
    const QString s = text.trimmed();
    if (s.isEmpty())
        return {};
    int sp = s.indexOf(u' ');
    QString datePart = sp < 0 ? s : s.left(sp);
    QString timePart = sp < 0 ? QString() : s.mid(sp + 1).trimmed();
    QStringList dmy;
    if (datePart.contains(u'/')) {
        dmy = datePart.split(u'/');
        if (dmy.size() == 2)
            dmy << QString::number(currentYear > 0 ? currentYear : QDate::currentDate().year());
    } else if (allDigits(datePart) && (datePart.size() == 8 || datePart.size() == 6)) {
        dmy = {datePart.left(2), datePart.mid(2, 2), datePart.mid(4)};
    }
    if (dmy.size() != 3)
        return {};
    // Digits only and at most four, so signs and empty parts are refused and the toInt calls below
    // cannot fail.
    for (const QString &p : dmy)
        if (!allDigits(p) || p.size() > 4)
            return {};
    int year = dmy[2].toInt();
    if (dmy[2].size() <= 2)
        year = expandTwoDigitYear(year, currentYear);
    QDate d(year, dmy[1].toInt(), dmy[0].toInt());
    if (!d.isValid())
        return {};
    QTime t(0, 0);
    if (!timePart.isEmpty()) {
        QStringList hms = timePart.split(u':');
        if (hms.size() < 2 || hms.size() > 3)
            return {};
        for (const QString &p : hms)
            if (!allDigits(p) || p.size() > 2)
                return {};
        t = QTime(hms[0].toInt(), hms[1].toInt(), hms.size() > 2 ? hms[2].toInt() : 0);
        if (!t.isValid())
            return {};
    }
    *ok = true;
    return QDateTime(d, t);
}

// ---- Edit masks ----

EditMask::EditMask(const QString &spec)
{
    // The last two unescaped ';' separate keep-literals and blank.
    QVector<int> semis;
    for (int i = 0; i < spec.size(); ++i) {
        if (spec[i] == u'\\') {
            ++i;
            continue;
        }
        if (spec[i] == u';')
            semis << i;
    }
    QString picture = spec;
    if (semis.size() >= 2) {
        // Earlier semicolons stay in the picture. "000-00;0;_" gives the picture "000-00",
        // literals left out of the value, and '_' as the blank; a flag other than 0 keeps the
        // literals.
        int a = semis[semis.size() - 2], b = semis.last();
        picture = spec.left(a);
        m_keep = spec.mid(a + 1, b - a - 1).trimmed() != u"0";
        QString bl = spec.mid(b + 1);
        if (!bl.isEmpty())
            m_blank = bl[0];
    } else if (semis.size() == 1) {
        picture = spec.left(semis[0]);
        m_keep = spec.mid(semis[0] + 1).trimmed() != u"0";
    }
    // Each item records the case mode in force where it stands, so later passes can treat items
    // one by one. After '>' the mode is upper case until '<' or "<>".
    Case mode = Case::None;
    for (int i = 0; i < picture.size(); ++i) {
        QChar c = picture[i];
        Slot slot = Slot::Literal;
        switch (c.unicode()) {
        case '\\':
            if (i + 1 < picture.size())
                m_items.append({Slot::Literal, picture[++i], mode});
            continue;
        case '!':
            continue;
        case '>':
            mode = Case::Upper;
            continue;
        case '<':
            if (i + 1 < picture.size() && picture[i + 1] == u'>') {
                mode = Case::None;
                ++i;
            } else
                mode = Case::Lower;
            continue;
        case '_':
            m_items.append({Slot::Literal, QChar(u' '), mode});
            continue;
        case '0':
            slot = Slot::Digit;
            break;
        case '9':
            slot = Slot::DigitOpt;
            break;
        case '#':
            slot = Slot::DigitSign;
            break;
        case 'L':
            slot = Slot::Letter;
            break;
        case 'l':
            slot = Slot::LetterOpt;
            break;
        case 'A':
            slot = Slot::AlNum;
            break;
        case 'a':
            slot = Slot::AlNumOpt;
            break;
        case 'C':
            slot = Slot::Any;
            break;
        case 'c':
            slot = Slot::AnyOpt;
            break;
        default:
            break;
        }
        m_items.append({slot, slot == Slot::Literal ? c : QChar(), mode});
    }
}

int EditMask::slotCount() const
{
    int n = 0;
    for (const Item &it : m_items)
        n += it.slot != Slot::Literal;
    return n;
}

static QChar applyCase(QChar c, EditMask::Case m)
{
    return m == EditMask::Case::Upper ? c.toUpper() : m == EditMask::Case::Lower ? c.toLower() : c;
}

// Literals come from the mask, so with kept literals both "12/34" and "1234" under "00/00" give
// "12/34". A short value leaves spaces in its slots, and characters beyond the last slot are
// dropped.
QString EditMask::apply(const QString &value) const
{
    if (isEmpty())
        return value;
    QString out;
    int j = 0;
    for (const Item &it : m_items) {
        if (it.slot == Slot::Literal) {
            // Skips the value's own literal; otherwise the next slot would take it as data.
            if (m_keep && j < value.size() && value[j] == it.ch)
                ++j;
            out += it.ch;
        } else {
            out += j < value.size() ? applyCase(value[j++], it.caseMode) : QChar(u' ');
        }
    }
    return out;
}

// Expects text laid out as the mask, one character per item, since position alone tells literals
// from input. With blank '_' and mask "00/00", "1_/3_" gives "1 3" when literals are dropped and
// "1 /3" when they are kept.
QString EditMask::valueFromText(const QString &text) const
{
    if (isEmpty())
        return text;
    QString out;
    bool any = false;
    for (int i = 0; i < text.size(); ++i) {
        bool literal = i < m_items.size() && m_items[i].slot == Slot::Literal;
        QChar c = text[i];
        if (literal) {
            if (m_keep)
                out += c;
            continue;
        }
        if (c == m_blank || c == u' ') {
            // A gap becomes a space so that later characters keep their slots when apply lays the
            // value out again.
            out += u' ';
            continue;
        }
        any = true;
        out += i < m_items.size() ? applyCase(c, m_items[i].caseMode) : c;
    }
    // Literals alone are no input: an untouched mask gives a null string even when literals are
    // kept.
    if (!any)
        return {};
    while (out.endsWith(u' '))
        out.chop(1);
    return out;
}

// Only required slots can fail; optional slots and literals pass whatever they hold. Text shorter
// than the mask counts as spaces.
bool EditMask::isComplete(const QString &text) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        const Item &it = m_items[i];
        QChar c = i < text.size() ? text[i] : QChar(u' ');
        bool empty = c == m_blank || c == u' ';
        switch (it.slot) {
        case Slot::Digit:
            if (!c.isDigit())
                return false;
            break;
        case Slot::Letter:
            if (!c.isLetter())
                return false;
            break;
        case Slot::AlNum:
            if (!c.isLetterOrNumber())
                return false;
            break;
        case Slot::Any:
            if (empty)
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

QString EditMask::qtInputMask() const
{
    if (isEmpty())
        return {};
    // Literals that Qt's mask language also uses must be escaped, or a literal 'A' would become an
    // input slot.
    static const QString reserved = QStringLiteral("AaNnXx90Dd#HhBb><!\\;[]{}");
    QString out;
    Case mode = Case::None;
    for (const Item &it : m_items) {
        // A case mark is written just when the mode changes: ">LLL-0000" with blank '_' becomes
        // ">AAA-9999;_".
        if (it.caseMode != mode) {
            out += it.caseMode == Case::Upper ? u'>' : it.caseMode == Case::Lower ? u'<' : u'!';
            mode = it.caseMode;
        }
        switch (it.slot) {
        case Slot::Literal:
            if (reserved.contains(it.ch))
                out += u'\\';
            out += it.ch;
            break;
        // The two digit codes swap meaning: Qt requires a digit for 9 and leaves it optional for
        // 0, the reverse of this mask.
        case Slot::Digit:
            out += u'9';
            break;
        case Slot::DigitOpt:
            out += u'0';
            break;
        case Slot::DigitSign:
            out += u'#';
            break;
        case Slot::Letter:
            out += u'A';
            break;
        case Slot::LetterOpt:
            out += u'a';
            break;
        case Slot::AlNum:
            out += u'N';
            break;
        case Slot::AlNumOpt:
            out += u'n';
            break;
        case Slot::Any:
            out += u'X';
            break;
        case Slot::AnyOpt:
            out += u'x';
            break;
        }
    }
    out += u';';
    out += m_blank;
    return out;
}

QString formatMaskText(const QString &mask, const QString &value)
{
    return EditMask(mask).apply(value);
}

} // namespace qvl
