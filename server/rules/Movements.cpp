/*
 * Does the arithmetic of asset write-offs on top of the monthly close. partialShare turns a
 * quantity or a percentage into a share between 0 and 1; reduceBook applies such a share to a
 * book, and writeOffFigures gives the amounts that leave the register. projectBook replays a book
 * by feeding each month's result into the next through bookMonth and afterMonth, with partial
 * write-offs applied between months. Nothing is stored here.
 */
#include "rules/Movements.h"
#include "rules/Installments.h"
#include <cmath>

namespace qpx::rules {

QString exitKindOfReason(const QString &reason)
{
    static const struct {
        const char *reason, *kind;
    } kinds[] = {{"VE", "AT"}, {"TE", "AT"}, {"SU", "PE"}, {"RF", "PE"}, {"OU", "OT"}};
    for (const auto &k : kinds)
        if (reason == QLatin1String(k.reason))
            return QLatin1String(k.kind);
    return {};
}

namespace {

QString quantityText(double q)
{
    // Whole quantities show no decimals, others two: 3 gives "3", 2.5 gives "2,50".
    return QString::number(q, 'f', q == std::floor(q) ? 0 : 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

bool partialShare(double quantity, double percent, double quantityLeft, PartialShare *out, QString *error)
{
    if (!std::isfinite(quantity) || !std::isfinite(percent) || quantity < 0 || percent < 0) {
        *error = QStringLiteral("Quantidade e percentual da baixa parcial não podem ser negativos.");
        return false;
    }
    if (quantity > 0 && percent > 0) {
        *error = QStringLiteral("Informe a quantidade ou o percentual da baixa parcial, não os dois.");
        return false;
    }
    if (quantity > 0) {
        // Also guards the division below: past this check quantityLeft is above quantity, hence
        // above 0. Writing off 3 of 12 gives share 0.25 with 9 left.
        if (quantity >= quantityLeft) {
            *error = quantity > quantityLeft
                         ? QStringLiteral("Quantidade baixada (%1) maior que a quantidade atual do bem (%2).")
                               .arg(quantityText(quantity), quantityText(std::max(0.0, quantityLeft)))
                         : QStringLiteral("A quantidade baixada é toda a quantidade atual do bem: use a baixa total.");
            return false;
        }
        *out = {quantity / quantityLeft, quantity, quantityLeft - quantity};
        return true;
    }
    if (!(percent > 0) || percent >= 100) {
        *error = percent <= 0 ? QStringLiteral("Informe a quantidade ou o percentual da baixa parcial.")
                              : QStringLiteral("Percentual da baixa parcial deve ser maior que 0 e menor que 100.");
        return false;
    }
    *out = {percent / 100.0, 0, quantityLeft};
    return true;
}

double reduceBook(BookState &book, double share)
{
    const double valueOut = roundMoney(book.value * share);
    const double doneOut = roundMoney(book.done * share);
    book.value = roundMoney(book.value - valueOut);
    book.done = roundMoney(book.done - doneOut);
    // bookMonth now divides the remaining amount by the remaining months, as life and months done
    // stay unchanged. Value 1000.00 with 300.00 done and share 0.25 becomes 750.00 with 225.00
    // done, and 75.00 is returned.
    book.reduced = true;
    return doneOut;
}

BookState projectBook(Book book, BookState state, const QDate &from, const QDate &through,
                      const QVector<Period> &suspensions, const QVector<DatedShare> &partials)
{
    if (!from.isValid() || !through.isValid())
        return state;
    const QDate last(through.year(), through.month(), 1);
    for (QDate month(from.year(), from.month(), 1); month <= last; month = month.addMonths(1)) {
        const QDate before = month.addMonths(-1);
        // Looks one month back, so a partial dated in the month before from is applied on the
        // first pass, and one dated in the through month is not applied at all.
        for (const DatedShare &p : partials)
            if (p.date.year() == before.year() && p.date.month() == before.month())
                reduceBook(state, p.share);
        // The invalid QDate means no total write-off. Months without a quota return the same
        // totals, so the state passes through them unchanged.
        state = afterMonth(state, bookMonth(book, state, month, QDate(), monthSuspended(suspensions, month)));
    }
    return state;
}

WriteOffFigures writeOffFigures(double share, double costLeft, double accumulated, double accumulatedFiscal,
                                double sale)
{
    WriteOffFigures f;
    const bool whole = share >= 1;
    f.cost = whole ? roundMoney(costLeft) : roundMoney(costLeft * share);
    f.accumulated = whole ? roundMoney(accumulated) : roundMoney(accumulated * share);
    f.accumulatedFiscal = whole ? roundMoney(accumulatedFiscal) : roundMoney(accumulatedFiscal * share);
    // Uses the rounded figures, so the result agrees to the cent with the cost and accumulated
    // returned. Cost 1000.00, accumulated 300.00, share 0.25 and sale 200.00 give 200 − (250 − 75)
    // = 25.00.
    f.result = roundMoney(sale - (f.cost - f.accumulated));
    return f;
}

} // namespace qpx::rules
