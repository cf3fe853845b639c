/*
 * Plans the monthly installments of a tax credit and holds the money and month helpers this needs.
 * planInstallments picks the number of installments by tax, splits the credit in whole cents and
 * gives each month its coefficient and appropriated amount. Working in integer cents is what lets
 * the parts add up to the credit exactly; amounts return to double only at the end. Months are
 * compared by their first day throughout.
 */
#include "rules/Installments.h"
#include "texts/ModuleTexts.h"
#include <cmath>

namespace qpx::rules {

namespace {

const QString Icms = QStringLiteral("01");
const QString Pis = QStringLiteral("50");
const QString Cofins = QStringLiteral("60");
constexpr int CiapMonths = 48;
constexpr int LongestLifeMonths = 1200; // 100 years: beyond it the life is a typing error

// Multiplying can land just under the whole number, as 19.99 × 100 gives 1998.999…; llround makes
// it 1999 where a cast would lose a cent.
qint64 toCents(double value)
{
    return std::llround(roundMoney(value) * 100.0);
}

QDate firstOfMonth(const QDate &d)
{
    return QDate(d.year(), d.month(), 1);
}

// n fractions of total cents, each rounded half away from zero; the last takes the rest.
QVector<qint64> split(qint64 total, int n)
{
    // Adding n before dividing by 2n rounds total ÷ n in integers. For 100.00 in 12: (20000 + 12)
    // ÷ 24 = 833, eleven parts of 8.33, and the last is 10000 − 9163 = 837, or 8.37.
    const qint64 each = (2 * total + n) / (2 * qint64(n)); // total > 0
    QVector<qint64> parts(n, each);
    parts[n - 1] = total - each * (n - 1);
    return parts;
}

bool fail(QString *error, const QString &text)
{
    *error = text;
    return false;
}

// A result of 0 has two meanings: with error left empty the type simply has no installments, with
// a text in it the input was refused. The caller must look at the text first.
int pisCofinsInstallments(const CreditInput &in, QString *error)
{
    const QString type = in.appropriationType.trimmed();
    if (type.isEmpty() || type == QLatin1String("99"))
        return 0;
    if (type == QLatin1String("10")) {
        const int n = installmentsOfCode(in.installmentsCode.trimmed());
        if (n == 0)
            *error = texts::asset("NrParc_Inf");
        return n;
    }
    if (type == QLatin1String("09") || type == QLatin1String("11")) {
        const double life = in.accountingLifeMonths;
        // Written as a negation so that a NaN life is refused too; life <= 0 would let it pass.
        if (!(life > 0) || life > LongestLifeMonths) {
            *error = QStringLiteral("Bem não possui vida útil contábil (Qtde. Meses Depreciação): "
                                    "as parcelas do crédito não podem ser geradas.");
            return 0;
        }
        // A part of a month counts as a whole one, 60.5 giving 61; the small subtraction keeps 60
        // with floating residue from becoming 61.
        return int(std::ceil(life - 1e-9));
    }
    *error = QStringLiteral("Tipo de Apropriação \"%1\" inválido.").arg(type.left(2));
    return 0;
}

} // namespace

// Works on the absolute value and puts the sign back, since floor alone would treat negatives
// differently: −2.345 becomes −2.35, mirroring 2.345.
double roundMoney(double value)
{
    // The nudge keeps a value such as 1.005, stored as 1.00499999…, rounding up as written.
    const double cents = std::fabs(value) * 100.0;
    const double r = std::floor(cents + 0.5 + 1e-7) / 100.0;
    return value < 0 ? -r : r;
}

QString competenceText(const QDate &date)
{
    return QStringLiteral("%1/%2").arg(date.month(), 2, 10, QLatin1Char('0')).arg(date.year(), 4, 10, QLatin1Char('0'));
}

QDate competenceMonth(const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() != 7 || t[2] != QLatin1Char('/'))
        return {};
    bool okMonth = false, okYear = false;
    const int month = t.left(2).toInt(&okMonth);
    const int year = t.mid(3).toInt(&okYear);
    if (!okMonth || !okYear || month < 1 || month > 12 || year < 1900)
        return {};
    return QDate(year, month, 1);
}

// Only the months count: with a last closing on 10/03/2025, 31/03/2025 is closed and 01/04/2025 is
// open. Without a valid closing date nothing is closed.
bool isClosedMonth(const QDate &month, const QDate &lastClosed)
{
    return lastClosed.isValid() && month.isValid() && firstOfMonth(month) <= firstOfMonth(lastClosed);
}

int installmentsOfCode(const QString &code)
{
    if (code == QLatin1String("01"))
        return 1;
    if (code == QLatin1String("02"))
        return 12;
    if (code == QLatin1String("03"))
        return 24;
    if (code == QLatin1String("04"))
        return 48;
    return 0;
}

QString Installment::numberText() const
{
    return QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0'));
}

// The list is cleared first, so a refusal leaves it empty. True with an empty list is a normal
// answer, for a tax without a rule or a type without installments.
bool planInstallments(const CreditInput &in, QVector<Installment> *out, QString *error)
{
    out->clear();
    const QString tax = in.taxCode.trimmed();
    const bool icms = tax == Icms;
    if (!icms && tax != Pis && tax != Cofins)
        return true;
    if (!in.acquisition.isValid())
        return fail(error,
                    QStringLiteral("Data de aquisição do bem deve ser informada para gerar as parcelas do crédito."));
    // Tested after rounding, so a credit of 0.004 is refused as well; split relies on a total
    // above zero.
    const qint64 total = toCents(in.credit);
    if (total <= 0)
        return fail(error, texts::taxCredits("VR_MAIOR"));

    int n = CiapMonths;
    if (!icms) {
        QString why;
        n = pisCofinsInstallments(in, &why);
        if (!why.isEmpty())
            return fail(error, why);
        if (n == 0)
            return true;
    }
    // Starting from day 1 keeps addMonths from shortening dates, as 31 January plus one month
    // would become 28 February.
    const QDate first = firstOfMonth(in.acquisition);
    const QDate stop = in.writeOff.isValid() ? firstOfMonth(in.writeOff) : QDate();
    const QVector<qint64> parts = split(total, n);
    out->reserve(n);
    for (int i = 0; i < n; ++i) {
        Installment p;
        p.number = i + 1;
        p.month = first.addMonths(i);
        p.value = double(parts[i]) / 100.0;
        if (icms) {
            // The write-off month itself already gets 0. Bought in January and written off on 10
            // March, an asset keeps its coefficient for January and February; the later rows stay
            // in the plan with their value but appropriate nothing.
            p.coefficient = stop.isValid() && p.month >= stop ? 0.0
                            : in.icmsCoefficient              ? in.icmsCoefficient(p.month)
                                                              : 1.0;
        }
        p.appropriated = roundMoney(p.value * p.coefficient);
        out->append(p);
    }
    return true;
}

} // namespace qpx::rules
