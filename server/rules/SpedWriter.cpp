/*
 * Builds the lines of a pipe-delimited Latin-1 text file in memory. The free functions turn values
 * into field strings, and Writer::add joins them into a line, appends its bytes and updates the
 * counts. add does no escaping, so free text has to go through text() first, or a pipe in it would
 * shift the fields after it.
 */
#include "rules/SpedWriter.h"
#include "rules/Installments.h"
#include <QHash>
#include <cmath>

namespace qpx::rules::sped {

namespace {

// Punctuation outside Latin-1 that has a plain form people read as the same.
QString plainForm(char32_t c)
{
    switch (c) {
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201B:
    case 0x2032:
        return QStringLiteral("'");
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x201F:
    case 0x2033:
        return QStringLiteral("\"");
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0x2212:
        return QStringLiteral("-");
    case 0x2026:
        return QStringLiteral("...");
    case 0x2022:
    case 0x2023:
        return QStringLiteral("*");
    case 0x20AC:
        return QStringLiteral("EUR");
    case 0x0152:
        return QStringLiteral("OE");
    case 0x0153:
        return QStringLiteral("oe");
    case 0x2122:
        return QStringLiteral("TM");
    default:
        break;
    }
    if (c == 0x2000 || (c >= 0x2002 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000)
        return QStringLiteral(" ");
    if ((c >= 0x200B && c <= 0x200F) || c == 0xFEFF || (c >= 0x2060 && c <= 0x2064))
        return QString(); // invisible
    // A letter with marks: its base letter, when that is Latin-1.
    const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
    QString out;
    // Compatibility decomposition splits a character into base and marks: "ş" becomes "s", the
    // ligature "ﬁ" becomes "fi". One remaining character above 0xFF, such as "ł", which has no
    // decomposition, turns the whole result into "?".
    for (const QChar ch : decomposed) {
        if (ch.category() == QChar::Mark_NonSpacing || ch.category() == QChar::Mark_SpacingCombining ||
            ch.category() == QChar::Mark_Enclosing)
            continue;
        if (ch.unicode() > 0xFF)
            return QStringLiteral("?");
        out += ch;
    }
    return out.isEmpty() ? QStringLiteral("?") : out;
}

} // namespace

QString text(const QString &value, int maxLength)
{
    QString out;
    out.reserve(value.size());
    bool space = false;
    // A space is only remembered, and written when a visible character follows. That merges runs
    // and drops leading and trailing spaces, including those made from control characters: " A |
    // B" plus a line break gives "A / B".
    auto put = [&](const QString &s) {
        for (const QChar ch : s) {
            if (ch == QLatin1Char(' ')) {
                space = !out.isEmpty();
                continue;
            }
            if (space)
                out += QLatin1Char(' ');
            space = false;
            out += ch;
        }
    };
    // Walks code points, not QChars, so a character stored as a surrogate pair is replaced once,
    // not twice.
    for (const char32_t c : value.toUcs4()) {
        if (c == U'|')
            put(QStringLiteral("/"));
        else if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029)
            put(QStringLiteral(" "));
        else if (c == 0xA0)
            put(QStringLiteral(" "));
        else if (c <= 0xFF)
            put(QString(QChar(char16_t(c))));
        else
            put(plainForm(c));
    }
    if (maxLength > 0 && out.size() > maxLength)
        out = out.left(maxLength).trimmed();
    return out;
}

QString number(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    double r = std::round(value * scale) / scale; // std::round: half away from zero
    // Amounts with two decimals use the same rounding as the rest of the rules, so the file agrees
    // with the computed values.
    if (decimals == 2)
        r = roundMoney(value);
    // Negative zero compares equal to 0, so this assignment drops its sign.
    if (r == 0)
        r = 0; // no "-0"
    QString s = QString::number(r, 'f', decimals);
    // Catches a text that is a minus sign followed only by zeros: "-0.00" has three zeros plus the
    // point, four characters after the sign. It counts the point as one character, whichever
    // separator is used.
    if (s.startsWith(QLatin1Char('-')) && s.mid(1).count(QLatin1Char('0')) + (decimals > 0 ? 1 : 0) == s.size() - 1)
        s.remove(0, 1);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

QString integer(qint64 value)
{
    return QString::number(value);
}

QString date(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("ddMMyyyy")) : QString();
}

QString month(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("MMyyyy")) : QString();
}

void Writer::add(const QString &reg, const QStringList &fields)
{
    QString line = QLatin1Char('|') + reg + QLatin1Char('|');
    for (const QString &f : fields)
        line += f + QLatin1Char('|');
    m_bytes += line.toLatin1(); // every field went through text() or is a number
    m_bytes += "\r\n";
    // operator[] starts a register not seen before at 0, so its first line makes the count 1.
    m_counts[reg] += 1;
    ++m_lines;
}

} // namespace qpx::rules::sped
