/*
 * Splits the text into lines and those at their first bar, filling a hash keyed by upper-case
 * names.
 */
#include "wire/MessageTable.h"
#include <QStringList>

namespace qpx::wire {

QHash<QString, QString> parseMessageTable(const QString &text)
{
    QHash<QString, QString> texts;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        if (bar <= 0)
            continue;
        const QString key = line.left(bar).trimmed().toUpper();
        if (key.isEmpty() || texts.contains(key))
            continue;
        // Later bars belong to the text: "A|b|c" stores "b|c" under "A".
        texts.insert(key, line.mid(bar + 1));
    }
    return texts;
}

} // namespace qpx::wire
