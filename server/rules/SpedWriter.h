#pragma once
#include <QByteArray>
#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

// The common form of the tax-book text files: one register a line, "|REG|field|…|", lines
// ending in CR LF, ISO-8859-1. Field texts are made safe here, so the layouts never see a
// pipe, a line break or a character the encoding lacks.

namespace qpx::rules::sped {

// A text field: pipes become "/", line breaks and other control characters spaces, runs of
// spaces one; a character outside Latin-1 takes its nearest Latin-1 form (typographic quotes
// and dashes their plain ones, letters of other scripts without their accents), "?" when it
// has none. Cut to maxLength characters when given.
QString text(const QString &value, int maxLength = 0);
// A number with a decimal comma, no thousands separator and the layout's decimals, rounded
// half away from zero ("-0,00" never appears).
QString number(double value, int decimals);
QString integer(qint64 value);
QString date(const QDate &d);  // ddMMyyyy; "" when invalid
QString month(const QDate &d); // MMyyyy

// Lines in the order added, with the count of each register and of all lines.
class Writer {
public:
    void add(const QString &reg, const QStringList &fields);
    int lines() const { return m_lines; }
    int count(const QString &reg) const { return m_counts.value(reg); }
    // Lines added since mark (for a block's closing count).
    int linesSince(int mark) const { return m_lines - mark; }
    const QMap<QString, int> &counts() const { return m_counts; }
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    QMap<QString, int> m_counts;
    int m_lines = 0;
};

} // namespace qpx::rules::sped
