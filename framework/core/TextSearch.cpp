/*
 * Builds a comparison key by decomposing the text, dropping the combining accents and case-folding
 * the characters that remain.
 */
#include "core/TextSearch.h"

namespace qvl {

QString SearchKey(const QString &text)
{
    QString out;
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    out.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c.toCaseFolded();
    return out;
}

} // namespace qvl
