/*
 * Adds month rows up into totals per group or cost centre, words situation codes and converts
 * months to and from text. Both kinds of total go through totalsBy, which is told by member
 * pointers which field to key on and which one holds the name. The functions share no state and
 * can be called in any order. A text that is no month gives an invalid date, not an error.
 */
#include "close/CloseFigures.h"
#include "qvl/services/Consiste.h"
#include <QMap>
#include <QRegularExpression>

namespace qpx::close {
namespace {

QVector<Total> totalsBy(const QVector<AssetMonth> &rows, QString AssetMonth::*key, QString AssetMonth::*name)
{
    QMap<QString, Total> by;
    for (const AssetMonth &r : rows) {
        // operator[] inserts an empty Total for a new key, so assets == 0 marks the group's first
        // row, the one that sets code and name.
        Total &t = by[r.*key];
        if (t.assets == 0) {
            t.code = r.*key;
            t.name = name ? r.*name : QString();
        }
        ++t.assets;
        t.quotaCont += r.quotaCont;
        t.quotaFisc += r.quotaFisc;
    }
    QVector<Total> out;
    for (Total t : by) {
        // Sums of cents in binary drift: the total shown is the cents the quotas add up to.
        t.quotaCont = qvl::Consiste::RoundDec(t.quotaCont, 2);
        t.quotaFisc = qvl::Consiste::RoundDec(t.quotaFisc, 2);
        out.append(t);
    }
    return out;
}

} // namespace

QVector<Total> TotalsByGroup(const QVector<AssetMonth> &rows)
{
    return totalsBy(rows, &AssetMonth::group, &AssetMonth::groupName);
}

QVector<Total> TotalsByCentre(const QVector<AssetMonth> &rows)
{
    return totalsBy(rows, &AssetMonth::centre, nullptr);
}

QString SituationText(const QString &code)
{
    static const struct {
        const char *code, *text;
    } words[] = {
        {.code = "D", .text = "Depreciado"},   {.code = "S", .text = "Suspenso"},
        {.code = "E", .text = "Encerrado"},    {.code = "B", .text = "Baixado"},
        {.code = "I", .text = "Não iniciado"}, {.code = "N", .text = "Não deprecia"},
        {.code = "X", .text = "Erro"},         {.code = "R", .text = "Calculado"},
    };
    for (const auto &w : words)
        if (code == QLatin1String(w.code))
            return QString::fromUtf8(w.text);
    return code;
}

QDate ParseCompetence(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{2})/(\\d{4})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const int month = m.captured(1).toInt(), year = m.captured(2).toInt();
    // The pattern only fixes the digits: "13/2024" matches it and is refused here, while "02/2024"
    // gives 1 February 2024.
    if (month < 1 || month > 12 || year < 1900)
        return {};
    return QDate(year, month, 1);
}

QString CompetenceText(const QDate &month)
{
    return month.isValid() ? month.toString(QStringLiteral("MM/yyyy")) : QString();
}

} // namespace qpx::close
