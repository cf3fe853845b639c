/*
 * Writes one month's PIS and COFINS credits on assets as SPED text: the accounts and cost centres
 * first, then block F from F001 to F990. An asset of nature "10" becomes an F130, credited on its
 * cost in installments; one of another nature becomes an F120, credited on the month's charge.
 * writeBlockF rounds each amount before it derives the next from it, and adds up the same rounded
 * amounts for the totals. missingForBlockF is a separate pass that lists the fields still blank,
 * for the operator to read.
 */
#include "rules/BlockF.h"
#include "rules/Installments.h"
#include "texts/ModuleTexts.h"
#include <QRegularExpression>
#include <cmath>

namespace qpx::rules::sped {

namespace {

const QString Empty;

QString money(double v)
{
    return number(v, 2);
}
QString rate(double v)
{
    return number(v, 4);
}

// Codes 1 to 4 go out as one digit, so "02" gives "2"; anything else, text that is not a number
// included, gives "9".
QString partsCode(const QString &installmentsCode)
{
    const int n = installmentsCode.toInt();
    return n >= 1 && n <= 4 ? QString::number(n) : QStringLiteral("9");
}

// The register keeps the use as two digits (01, 02, 03, 09); the layout as one.
QString useCode(const QString &use)
{
    bool ok = false;
    const int n = use.trimmed().toInt(&ok);
    return ok ? QString::number(n) : text(use, 1);
}

// Days are ignored: 31 January to 1 February is one month. Negative when to falls in an earlier
// month than from.
int monthsBetween(const QDate &from, const QDate &to)
{
    return (to.year() - from.year()) * 12 + to.month() - from.month();
}

// The month's part of base in n installments, the last taking what the others left.
double installmentOf(double base, int n, int k)
{
    // The last installment absorbs the rounding, so that the n parts add up to base: 1000.00 in 12
    // gives eleven of 83.33 and a last one of 83.37. n must be at least 1.
    const double each = roundMoney(base / n);
    return k < n ? each : roundMoney(base - each * (n - 1));
}

} // namespace

// The number, from 1, of the installment that falls in month, the month of acquisition being the
// first. Acquired on 20 November 2023, February 2024 is installment 4 when there are 12, and 0
// when there are only 3. Also 0 for an invalid date, a code without a count, or a month before the
// acquisition.
int acquisitionInstallment(const QDate &acquired, const QString &installmentsCode, const QDate &month)
{
    const int n = installmentsOfCode(installmentsCode);
    if (!acquired.isValid() || n <= 0)
        return 0;
    const int k = monthsBetween(acquired, month) + 1;
    return k >= 1 && k <= n ? k : 0;
}

QStringList missingForBlockF(const CreditMonth &data)
{
    QStringList missing;
    // Punctuation is dropped before counting, so a formatted CNPJ passes. Only the length is
    // tested, not the check digits, and only when there are assets, since F010 is not written
    // without them.
    const QString digits = QString(data.cnpj).remove(QRegularExpression(QStringLiteral("\\D")));
    if (!data.assets.isEmpty() && digits.size() != 14)
        missing << texts::taxFiles("CNPJ_INVALIDO");
    for (const CreditAsset &a : data.assets) {
        QStringList lacks;
        if (a.ident.trimmed().isEmpty())
            lacks << texts::taxFiles("F_IDENTBEM");
        if (a.use.trimmed().isEmpty())
            lacks << texts::taxFiles("F_UTILBEM");
        if (a.account.trimmed().isEmpty())
            lacks << texts::taxFiles("F_CONTA");
        if (a.costCentre.trimmed().isEmpty())
            lacks << texts::taxFiles("F_CENTCUST");
        // Only nature "10" is split into installments, so the others need no count.
        if (a.nature == QLatin1String("10") && installmentsOfCode(a.installmentsCode) <= 0)
            lacks << texts::taxFiles("F_NRPARC");
        if (!lacks.isEmpty())
            missing << texts::taxFiles("FALTA_BEM").arg(a.code, text(a.name, 40), lacks.join(QStringLiteral(", ")));
    }
    return missing;
}

// Without assets the block is just F001 with "1" and F990 with a count of 2. totals and counts may
// each be null when the caller does not want them.
QByteArray writeBlockF(const CreditMonth &data, CreditTotals *totals, QMap<QString, int> *counts)
{
    Writer out;
    CreditTotals t;
    const bool any = !data.assets.isEmpty();
    if (any) {
        for (const Account &c : data.accounts)
            out.add(QStringLiteral("0500"),
                    {date(c.changed.isValid() ? c.changed : data.month), text(c.nature, 2), text(c.kind, 1),
                     integer(c.level), text(c.code, 255), text(c.name, 60), Empty, Empty});
        for (const CostCentre &c : data.costCentres)
            writeCostCentre(out, c, data.month);
    }
    // Taken after the 0500 and cost centre lines, which must stay out of the count in F990.
    const int blockStart = out.lines();
    out.add(QStringLiteral("F001"), {any ? QStringLiteral("0") : QStringLiteral("1")});
    if (any) {
        out.add(QStringLiteral("F010"), {QString(data.cnpj).remove(QRegularExpression(QStringLiteral("\\D")))});
        const PisCofinsRates &r = data.rates;
        // Rates are percentages: a base of 1000.00 at 1.65 gives 16.50.
        auto credit = [&](double base) { return roundMoney(base * r.pis / 100.0); };
        auto creditCofins = [&](double base) { return roundMoney(base * r.cofins / 100.0); };
        for (const CreditAsset &a : data.assets) {
            if (a.nature != QLatin1String("10")) {
                const double charge = roundMoney(a.charge);
                // The charge loses the same share that has no credit in the cost: with a cost of
                // 1000.00, 250.00 of it without credit, a charge of 50.00 gives 12.50 here and a
                // base of 37.50. The cap at 1 keeps the base from going negative, and a cost of
                // zero skips the division.
                const double none = a.cost > 0 ? roundMoney(charge * std::min(1.0, a.nonCredit / a.cost)) : 0;
                const double base = roundMoney(charge - none);
                const double pis = credit(base), cofins = creditCofins(base);
                out.add(QStringLiteral("F120"),
                        {a.nature, text(a.ident, 2), text(a.origin, 1), useCode(a.use), money(charge), money(none),
                         text(r.cstPis, 2), money(base), rate(r.pis), money(pis), text(r.cstCofins, 2), money(base),
                         rate(r.cofins), money(cofins), text(a.account, 255), text(a.costCentre, 255),
                         text(a.name, 60)});
                ++t.f120;
                t.charges += charge;
                t.pis120 += pis;
                t.cofins120 += cofins;
            } else {
                const int n = installmentsOfCode(a.installmentsCode);
                const int k = acquisitionInstallment(a.acquired, a.installmentsCode, data.month);
                const double value = roundMoney(a.cost);
                // Capped at the cost, so the credit base never falls below zero.
                const double none = roundMoney(std::min(a.nonCredit, a.cost));
                const double creditBase = roundMoney(value - none);
                // creditBase is the whole acquisition's and goes out once as such; the month's PIS
                // and COFINS are worked out on this installment alone.
                const double base = installmentOf(creditBase, n, k);
                const double pis = credit(base), cofins = creditCofins(base);
                out.add(QStringLiteral("F130"), {a.nature,
                                                 text(a.ident, 2),
                                                 text(a.origin, 1),
                                                 useCode(a.use),
                                                 month(a.acquired),
                                                 money(value),
                                                 money(none),
                                                 money(creditBase),
                                                 partsCode(a.installmentsCode),
                                                 text(r.cstPis, 2),
                                                 money(base),
                                                 rate(r.pis),
                                                 money(pis),
                                                 text(r.cstCofins, 2),
                                                 money(base),
                                                 rate(r.cofins),
                                                 money(cofins),
                                                 text(a.account, 255),
                                                 text(a.costCentre, 255),
                                                 text(a.name, 60)});
                ++t.f130;
                t.acquisitionBase += base;
                t.pis130 += pis;
                t.cofins130 += cofins;
            }
        }
    }
    // The 1 added is the F990 line itself, not yet written when its count is taken.
    out.add(QStringLiteral("F990"), {integer(out.linesSince(blockStart) + 1)});
    // Adding doubles leaves tiny binary remainders even when each term was rounded, so the sums
    // are rounded once more.
    t.charges = roundMoney(t.charges);
    t.pis120 = roundMoney(t.pis120);
    t.cofins120 = roundMoney(t.cofins120);
    t.acquisitionBase = roundMoney(t.acquisitionBase);
    t.pis130 = roundMoney(t.pis130);
    t.cofins130 = roundMoney(t.cofins130);
    if (totals)
        *totals = t;
    if (counts)
        *counts = out.counts();
    return out.bytes();
}

} // namespace qpx::rules::sped
