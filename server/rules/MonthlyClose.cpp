/*
 * Works out one month of a depreciation book and splits amounts so that the parts add up.
 * bookMonth reads a BookState and returns a BookMonth without changing its input; afterMonth
 * carries that result into the state for the next month, so months have to be run in order.
 * Amounts are added and compared in whole cents (qint64) and go back to doubles in the results.
 * Nothing is kept between calls: the caller holds the state.
 */
#include "rules/MonthlyClose.h"
#include "rules/Installments.h"
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace qpx::rules {

namespace {

qint64 cents(double value)
{
    // Scaling leaves binary noise (0.29 × 100 is 28.999… in a double), so the product is rounded
    // to the nearest whole cent, here 29, and not cut.
    return std::llround(roundMoney(value) * 100.0);
}

double money(qint64 c)
{
    return double(c) / 100.0;
}

QDate firstOf(const QDate &d)
{
    return QDate(d.year(), d.month(), 1);
}

double roundMonths(double months)
{
    return std::round(months * 100.0) / 100.0;
}

// The book's life in months: the accounting life, or 1200 ÷ the fiscal rate (not whole when
// an incentive is in the rate).
double lifeOf(Book book, const BookState &s)
{
    if (book == Book::Accounting)
        return s.lifeMonths;
    return s.annualRate > 0 ? 1200.0 / s.annualRate : 0.0;
}

double monthsLeftOf(Book book, const BookState &s, double monthsDone, qint64 remaining)
{
    if (remaining <= 0)
        return 0;
    // The stored life in months is preferred for the fiscal book too, while bookMonth ends that
    // book by 1200 ÷ rate. The figure is only reported; it does not decide which quota is the
    // last.
    const double life = s.lifeMonths > 0 ? s.lifeMonths : lifeOf(book, s);
    return std::max(0.0, roundMonths(life - monthsDone));
}

} // namespace

BookMonth bookMonth(Book book, const BookState &s, const QDate &monthAny, const QDate &writeOff, bool suspended)
{
    const QDate month = firstOf(monthAny);
    const qint64 value = cents(s.value);
    qint64 done = cents(s.done);
    BookMonth m;
    m.monthsDone = s.monthsDone;
    // Reads done and m by reference: an exit before the quota step reports the totals as they came
    // in, the final one reports them with the quota added.
    auto finish = [&](BookStatus status) {
        m.status = status;
        m.accumulated = money(done);
        m.remaining = money(std::max<qint64>(0, value - done));
        m.monthsLeft = monthsLeftOf(book, s, m.monthsDone, value - done);
        return m;
    };
    auto fail = [&](const QString &why) {
        m.error = why;
        return finish(BookStatus::Error);
    };
    const QString which = book == Book::Accounting ? QStringLiteral("contábil") : QStringLiteral("fiscal");
    if (!s.depreciates)
        return finish(BookStatus::NotDepreciating);
    if (!s.start.isValid())
        return fail(QStringLiteral("Data inicial de depreciação (%1) não informada.").arg(which));
    if (month < firstOf(s.start))
        return finish(BookStatus::NotStarted);
    if (writeOff.isValid() && firstOf(writeOff) < month)
        return finish(BookStatus::WrittenOff);
    // Has to come before the Ended check, or a book with value 0 and nothing done would pass done
    // >= value and look finished.
    if (value <= 0)
        return fail(QStringLiteral("Valor inicial para depreciação (%1) deve ser maior que 0 (zero).").arg(which));
    const double life = lifeOf(book, s);
    // Written as !(life > 0) so that a NaN life is refused as well.
    if (!(life > 0) || !std::isfinite(life))
        return fail(book == Book::Accounting
                        ? QStringLiteral("Vida útil contábil do bem igual a 0 (zero): sem quota de depreciação.")
                        : QStringLiteral("Taxa anual fiscal do bem igual a 0 (zero): sem quota de depreciação."));
    if (done < 0)
        return fail(QStringLiteral("Valor já depreciado (%1) negativo.").arg(which));
    // Tested before the suspension, so a finished book answers Ended even in a suspended month.
    if (done >= value)
        return finish(BookStatus::Ended);
    if (suspended)
        return finish(BookStatus::Suspended);
    const qint64 left = value - done;
    const double monthsLeft = life - s.monthsDone;
    // A reduced book spreads what is left over the months left: 525.00 over 21 months gives 25.00.
    // With one month or less to go it takes everything, which also keeps the divisor above 1.
    const qint64 normal = s.reduced                  ? (monthsLeft > 1 ? cents(money(left) / monthsLeft) : left)
                          : book == Book::Accounting ? cents(s.value / s.lifeMonths)
                                                     : cents(s.value * s.annualRate / 1200.0);
    if (normal <= 0)
        return fail(QStringLiteral("Quota mensal de depreciação (%1) menor que R$ 0,01.").arg(which));
    // The 0.005 absorbs the rounding of months to two decimals. Value 1000.00 over 36 months gives
    // 27.78 a month; after 35 months 972.30 is done, so the last quota is 27.70. A fiscal life can
    // be fractional: at rate 35 it is 34.29 months, and the 35th quota closes the book.
    const bool last = s.monthsDone + 1 >= life - 0.005 || left <= normal;
    const qint64 quota = last ? left : normal;
    done += quota;
    m.quota = money(quota);
    m.monthsDone = roundMonths(s.monthsDone + 1);
    return finish(BookStatus::Quota);
}

BookState afterMonth(const BookState &state, const BookMonth &month)
{
    BookState next = state;
    next.done = month.accumulated;
    next.monthsDone = month.monthsDone;
    return next;
}

bool monthSuspended(const QVector<Period> &periods, const QDate &monthAny)
{
    const QDate first = firstOf(monthAny);
    const QDate last = first.addMonths(1).addDays(-1);
    // Two ranges overlap when each starts no later than the other ends, so a period from 31 March
    // to 1 May suspends March, April and May.
    return std::any_of(periods.begin(), periods.end(),
                       [&](const Period &p) { return p.first <= last && p.last >= first; });
}

QVector<double> splitByPercent(double amount, const QVector<double> &percents)
{
    if (percents.isEmpty())
        return {roundMoney(amount)};
    const qint64 total = cents(amount);
    QVector<qint64> parts;
    parts.reserve(percents.size());
    qint64 sum = 0;
    int largest = 0;
    for (int i = 0; i < percents.size(); ++i) {
        parts.append(cents(amount * percents[i] / 100.0));
        sum += parts[i];
        if (percents[i] > percents[largest])
            largest = i;
    }
    // The whole difference goes to the largest share: 10.00 in three equal parts of 33.3333% gives
    // 3.34, 3.33, 3.33. Percentages 30 and 20 of 100.00 give 80.00 and 20.00, which is why the
    // caller has to check their total.
    parts[largest] += total - sum;
    QVector<double> out;
    out.reserve(parts.size());
    for (qint64 p : parts)
        out.append(money(p));
    return out;
}

QVector<double> appropriateCiap(const QVector<double> &installments, double coefficient, double *totalOut)
{
    QVector<qint64> values;
    values.reserve(installments.size());
    qint64 sum = 0;
    int largest = 0;
    for (int i = 0; i < installments.size(); ++i) {
        values.append(std::max<qint64>(0, cents(installments[i])));
        sum += values[i];
        if (values[i] > values[largest])
            largest = i;
    }
    QVector<double> out(installments.size(), 0.0);
    // Prevents a division by zero below, and an empty list leaves here before parts[largest] is
    // touched.
    if (sum <= 0) {
        if (totalOut)
            *totalOut = 0;
        return out;
    }
    const qint64 total = cents(money(sum) * coefficient);
    qint64 given = 0;
    QVector<qint64> parts(values.size());
    for (int i = 0; i < values.size(); ++i) {
        // Negative installments already count as 0 here. Three of 10.00 at coefficient 0.3333 give
        // a total of 10.00 and 3.33 each; the first then gets the odd cent.
        parts[i] = cents(money(total) * double(values[i]) / double(sum));
        given += parts[i];
    }
    parts[largest] += total - given;
    for (int i = 0; i < parts.size(); ++i)
        out[i] = money(parts[i]);
    if (totalOut)
        *totalOut = money(total);
    return out;
}

double creditOfQuota(double credit, double value, double quota, bool lastQuota, double appropriated)
{
    if (!(value > 0) || !(credit > 0) || !(quota > 0))
        return 0;
    if (lastQuota)
        return money(std::max<qint64>(0, cents(credit) - cents(appropriated)));
    // Capped at the credit still unused, so rounding up month after month cannot pass it. Credit
    // 92.50 on a value of 1000.00 with quota 27.78 gives 2.57 a month; after 35 months 89.95 is
    // used and the last quota earns 2.55.
    return money(std::min(cents(credit * quota / value), std::max<qint64>(0, cents(credit) - cents(appropriated))));
}

QDate parseCompetence(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{2})/(\\d{4})$"));
    const auto match = form.match(text.trimmed());
    if (!match.hasMatch())
        return {};
    const int month = match.captured(1).toInt();
    const int year = match.captured(2).toInt();
    // The pattern checks only the digits, so "13/2024" gets this far and is refused here.
    if (month < 1 || month > 12 || year < 1900 || year > 2999)
        return {};
    return QDate(year, month, 1);
}

} // namespace qpx::rules
