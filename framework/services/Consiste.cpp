/*
 * Wraps server answers and gives screens small helpers for codes, rounding, masks and grids.
 * CheckResultServ sorts an answer into plain value or error, and the CheckedResult it returns
 * throws when asked for a packet it does not hold, so a load from a failed answer stops there.
 * RoundDec works on decimal text instead of binary arithmetic. The helpers keep no state between
 * calls.
 */
#include "qvl/services/Consiste.h"
#include "qvl/data/DataSet.h"
#include "qvl/data/DataSource.h" // TDBGrid.h needs it complete
#include "qvl/net/ServerError.h"
#include "qvl/ui/TDBGrid.h"
#include <charconv>
#include <cmath>
#include <string>

namespace qvl {

bool CheckedResult::isPacket() const
{
    return m_value.metaType() == QMetaType::fromType<DataPacket>();
}

DataPacket CheckedResult::packet() const
{
    if (!isPacket())
        throw EDatabaseError(QStringLiteral("A resposta do servidor não trouxe os dados esperados."));
    return m_value.value<DataPacket>();
}

namespace Consiste {

QString Ajusta(const QString &code, int width)
{
    const QString trimmed = code.trimmed();
    // Without the empty test, a blank code of width 3 would be padded to "000" and look like a
    // real code.
    if (trimmed.isEmpty() || trimmed.size() >= width)
        return trimmed;
    return trimmed.rightJustified(width, QLatin1Char('0'));
}

CheckedResult CheckResultServ(const QVariant &answer, bool raise, int)
{
    if (!IsServerError(answer))
        return CheckedResult(answer);
    const ServerError error = ToServerError(answer);
    MensErro(error.message.isEmpty() ? QStringLiteral("Erro no servidor de aplicação.") : error.message, raise);
    // Reached only without raise, since MensErro otherwise aborts; the caller must then test
    // failed().
    return CheckedResult(answer, true);
}

namespace {
// Adds one unit to the last digit of a run of decimal digits; returns false on carry-out.
bool incrementDigits(std::string &digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it == '.')
            continue;
        if (*it != '9') {
            ++*it;
            return true;
        }
        *it = '0';
    }
    // All digits were 9 and are now 0, so the caller has to put a 1 in front.
    return false;
}
} // namespace

double RoundDec(double value, int digits)
{
    if (!std::isfinite(value) || digits < 0)
        return value;
    char buf[512];
    // The sign is dropped so that rounding up always moves away from zero; the return restores it.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
    if (res.ec != std::errc())
        return value;
    std::string text(buf, res.ptr);
    const auto dot = text.find('.');
    // Too few decimals to round: 2.5 with digits 2 comes back unchanged.
    if (dot == std::string::npos || text.size() - dot - 1 <= size_t(digits))
        return value;
    // Only the first dropped digit decides: 2.675 with digits 2 looks at the 5, and "2.67" becomes
    // "2.68".
    const bool up = text[dot + 1 + digits] >= '5';
    std::string kept = text.substr(0, digits > 0 ? dot + 1 + digits : dot);
    // 9.996 with digits 2 keeps "9.99", which wraps to "0.00" and becomes "10.00".
    if (up && !incrementDigits(kept))
        kept.insert(kept.begin(), '1');
    double magnitude = 0; // from_chars: independent of the C locale, unlike strtod
    std::from_chars(kept.data(), kept.data() + kept.size(), magnitude);
    return value < 0 ? -magnitude : magnitude;
}

QString PictPess(const QString &personType)
{
    const QString type = personType.trimmed().toUpper();
    if (type == QLatin1String("F"))
        return QStringLiteral("999.999.999-99;0; ");
    if (type == QLatin1String("J"))
        return QStringLiteral("99.999.999/9999-99;0; ");
    return {};
}

bool EmptyString(const QString &text)
{
    return text.trimmed().isEmpty();
}

QString AllTrim(const QString &text)
{
    return text.trimmed();
}

QString DateMask()
{
    return QStringLiteral("!99/99/9999;1;_");
}

QString GridText(const TDBGrid &grid)
{
    return grid.EditorText();
}
// The pointer form accepts a null grid and answers with empty text.
QString GridText(const TDBGrid *grid)
{
    return grid ? grid->EditorText() : QString();
}
int IndiceCol(const TDBGrid &grid, const QString &fieldName)
{
    return grid.ColumnByField(fieldName);
}
int IndiceCol(const TDBGrid *grid, const QString &fieldName)
{
    return grid ? grid->ColumnByField(fieldName) : -1;
}

} // namespace Consiste
} // namespace qvl
