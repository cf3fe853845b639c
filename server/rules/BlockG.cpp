/*
 * Turns one month of CIAP data, already read, into the lines of the tax book: the block 0
 * registers first, then block G. missingForBlockG is meant to run before writeBlockG, which writes
 * what it is given and checks no gaps itself. Because G110 stands before the G125 rows and carries
 * their sums, writeBlockG goes through the assets once to add up and again to write. The Writer
 * keeps the lines and the counts per register, from which the closing line and the caller's counts
 * are taken.
 */
#include "rules/BlockG.h"
#include "rules/Installments.h"
#include "texts/ModuleTexts.h"
#include <QSet>
#include <cmath>

namespace qpx::rules::sped {

namespace {

// Holds the place of a register field that has no value: fields are known by position, so one may
// not simply be left out.
const QString Empty;

QString money(double v)
{
    return number(v, 2);
}

// The length comes from the month itself, so February 2024 ends on the 29th and February 2025 on
// the 28th.
QDate lastDay(const QDate &month)
{
    return QDate(month.year(), month.month(), month.daysInMonth());
}

} // namespace

// Unlike the helpers above, it is outside the unnamed namespace and so can be linked from other
// sources. A cost centre without a valid change date gets the first day of the file's period.
void writeCostCentre(Writer &out, const CostCentre &c, const QDate &fileStart)
{
    out.add(QStringLiteral("0600"),
            {date(c.changed.isValid() ? c.changed : fileStart), text(c.code, 60), text(c.name, 60)});
}

// Gathers every gap instead of stopping at the first, so the user can complete the data in one go.
// Each participant or asset gives at most one line, with its lacking fields joined by commas.
QStringList missingForBlockG(const CiapMonth &data)
{
    QStringList missing;
    // The outputs are the divisor of the month's share, so they matter only when there are assets;
    // a month without assets passes with no outputs at all.
    if (!data.assets.isEmpty() && !data.hasOutputs)
        missing << texts::taxFiles("SEM_SAIDAS").arg(competenceText(data.month));
    else if (!data.assets.isEmpty() && data.totalOutputs <= 0)
        missing << texts::taxFiles("SAIDAS_ZERO").arg(competenceText(data.month));
    QSet<QString> participantsOk;
    for (const Participant &p : data.participants) {
        QStringList lacks;
        // Municipality and CNPJ/CPF are asked only of participants with this country code; the
        // street is asked of all.
        if (p.country == QLatin1String("01058") && p.municipality.trimmed().isEmpty())
            lacks << texts::taxFiles("F_MUNICIPIO");
        if (p.street.trimmed().isEmpty())
            lacks << texts::taxFiles("F_ENDERECO");
        if (p.cnpj.isEmpty() && p.cpf.isEmpty() && p.country == QLatin1String("01058"))
            lacks << texts::taxFiles("F_CNPJCPF");
        if (!lacks.isEmpty())
            missing
                << texts::taxFiles("FALTA_FORNECEDOR").arg(p.code, text(p.name, 40), lacks.join(QStringLiteral(", ")));
    }
    for (const CiapAsset &a : data.assets) {
        QStringList lacks;
        if (a.account.trimmed().isEmpty())
            lacks << texts::taxFiles("F_CONTA");
        // Cost centre and useful life go into register 0305, which writeBlockG writes only for
        // assets without a principal, so a component is not asked for them.
        if (a.principalCode.isEmpty() && a.costCentre.trimmed().isEmpty())
            lacks << texts::taxFiles("F_CENTCUST");
        if (a.principalCode.isEmpty() && a.lifeMonths <= 0)
            lacks << texts::taxFiles("F_VIDAUTIL");
        // The invoice is needed only with the first installment, when G130 and G140 are written. A
        // missing invoice is named alone; the item code is asked for once there is an invoice.
        if (a.inMonth && a.installment == 1 && !a.hasInvoice)
            lacks << texts::taxFiles("F_NOTA");
        if (a.inMonth && a.installment == 1 && a.hasInvoice && a.itemCode.isEmpty())
            lacks << texts::taxFiles("F_PRODUTO");
        if (!lacks.isEmpty())
            missing << texts::taxFiles("FALTA_BEM").arg(a.code, text(a.name, 40), lacks.join(QStringLiteral(", ")));
    }
    return missing;
}

QByteArray writeBlockG(const CiapMonth &data, CiapTotals *totals, QMap<QString, int> *counts)
{
    Writer out;
    const QDate first = data.month;
    const QDate last = lastDay(data.month);
    CiapTotals t;
    bool any = false;
    // An asset may be listed just because a component names it. If none has inMonth set, the file
    // has no block 0 registers and no G110, only G001 with "1" and G990.
    for (const CiapAsset &a : data.assets)
        any = any || a.inMonth;

    if (any) {
        for (const Participant &p : data.participants)
            out.add(QStringLiteral("0150"),
                    {text(p.code, 60), text(p.name, 100), text(p.country, 5), text(p.cnpj, 14), text(p.cpf, 11),
                     text(p.stateRegistration, 14), text(p.municipality, 7), Empty, text(p.street, 60),
                     text(p.number, 10), text(p.complement, 60), text(p.district, 60)});
        for (const Unit &u : data.units)
            out.add(QStringLiteral("0190"), {text(u.code, 6), text(u.description.isEmpty() ? u.code : u.description)});
        for (const Item &i : data.items)
            out.add(QStringLiteral("0200"), {text(i.code, 60), text(i.description), Empty, Empty, text(i.unit, 6),
                                             text(i.kind, 2), text(i.ncm, 8), Empty, Empty, Empty, Empty, Empty});
        // Takes every asset, even those with inMonth false, because the 0300 of a component refers
        // to its principal by code.
        for (const CiapAsset &a : data.assets) {
            const bool component = !a.principalCode.isEmpty();
            out.add(QStringLiteral("0300"),
                    {text(a.code, 60), component ? QStringLiteral("2") : QStringLiteral("1"), text(a.name),
                     text(a.principalCode, 60), text(a.account, 255), integer(a.totalInstallments)});
            if (!component)
                out.add(QStringLiteral("0305"),
                        {text(a.costCentre, 60), text(a.function.trimmed().isEmpty() ? a.name : a.function),
                         integer(a.lifeMonths)});
        }
        for (const Account &c : data.accounts)
            out.add(QStringLiteral("0500"), {date(c.changed.isValid() ? c.changed : first), text(c.nature, 2),
                                             text(c.kind, 1), integer(c.level), text(c.code, 255), text(c.name, 60)});
        for (const CostCentre &c : data.costCentres)
            writeCostCentre(out, c, first);
    }

    // Taken before G001 is added, so that G990 counts the lines of block G and not those of block
    // 0.
    const int blockStart = out.lines();
    out.add(QStringLiteral("G001"), {any ? QStringLiteral("0") : QStringLiteral("1")});
    if (any) {
        for (const CiapAsset &a : data.assets) {
            if (!a.inMonth)
                continue;
            // The first installment marks an asset that enters this month, so its ICMS is no part
            // of the opening balance. Each amount is rounded before it is added, to make the total
            // a sum of cent values.
            if (a.installment != 1)
                t.openingIcms +=
                    roundMoney(a.icmsOwn) + roundMoney(a.icmsSt) + roundMoney(a.icmsFreight) + roundMoney(a.icmsDifal);
            if (a.appropriable)
                t.installments += roundMoney(a.installmentValue);
        }
        // Adding doubles leaves binary residue even when each term is in cents; rounding the sums
        // removes it before they are multiplied and compared.
        t.openingIcms = roundMoney(t.openingIcms);
        t.installments = roundMoney(t.installments);
        t.taxedOutputs = roundMoney(data.taxedOutputs);
        t.totalOutputs = roundMoney(data.totalOutputs);
        // The share is rounded to the 8 decimals written in G110 and then used in that form, so
        // the product can be checked from the file. Taxed 2000.00 of 3000.00 gives 0.66666667, and
        // installments of 100.00 appropriate 66.67. A zero total gives share 0 instead of a
        // division by zero.
        t.outputShare = t.totalOutputs > 0 ? std::round(t.taxedOutputs / t.totalOutputs * 1e8) / 1e8 : 0;
        t.appropriated = roundMoney(t.installments * t.outputShare);
        out.add(QStringLiteral("G110"),
                {date(first), date(last), money(t.openingIcms), money(t.installments), money(t.taxedOutputs),
                 money(t.totalOutputs), number(t.outputShare, 8), money(t.appropriated), money(t.otherCredits)});
        for (const CiapAsset &a : data.assets) {
            if (!a.inMonth)
                continue;
            const bool entry = a.installment == 1;
            out.add(QStringLiteral("G125"),
                    {text(a.code, 60), date(entry && a.acquired >= first && a.acquired <= last ? a.acquired : first),
                     entry ? QStringLiteral("IM") : QStringLiteral("SI"), money(a.icmsOwn), money(a.icmsSt),
                     money(a.icmsFreight), money(a.icmsDifal), integer(a.installment),
                     money(a.appropriable ? a.installmentValue : 0)});
            ++t.g125;
            if (entry) {
                // G130 and G140 belong to the G125 just written, so they must follow it before any
                // other G125. hasInvoice is not looked at here: that an entry has its invoice
                // rests on missingForBlockG.
                out.add(QStringLiteral("G130"),
                        {QStringLiteral("1"), text(a.participant, 60), text(a.model, 2), text(a.series, 3),
                         text(a.invoiceNumber, 9), text(a.accessKey, 44), date(a.issued), Empty});
                out.add(QStringLiteral("G140"),
                        {integer(a.itemNumber), text(a.itemCode, 60), number(a.quantity, 5), text(a.unit, 6),
                         money(a.icmsOwn), money(a.icmsSt), money(a.icmsFreight), money(a.icmsDifal)});
            }
            // An exit or the end of the appropriation: no installment of its own.
            if (!a.exitKind.isEmpty()) {
                out.add(QStringLiteral("G125"),
                        {text(a.code, 60), date(a.exitDate), a.exitKind, Empty, Empty, Empty, Empty, Empty, Empty});
                ++t.g125;
            } else if (a.totalInstallments > 0 && a.installment == a.totalInstallments) {
                // Reached only without an exit, so an asset written off in its last month gets the
                // exit row and no "BA". Installment 48 of 48 ends here; the test above zero keeps
                // an asset with 0 of 0 out.
                out.add(QStringLiteral("G125"),
                        {text(a.code, 60), date(last), QStringLiteral("BA"), Empty, Empty, Empty, Empty, Empty, Empty});
                ++t.g125;
            }
        }
    }
    // The added 1 is G990 itself, not yet in the writer when the count is made: an empty month
    // gives 2.
    out.add(QStringLiteral("G990"), {integer(out.linesSince(blockStart) + 1)});
    if (totals)
        *totals = t;
    if (counts)
        *counts = out.counts();
    return out.bytes();
}

} // namespace qpx::rules::sped
