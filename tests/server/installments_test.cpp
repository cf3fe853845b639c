// The installment rules and the Brazilian display-text readers, against schedules computed by
// hand from the tax rules (no database).
#include "rules/BrazilianText.h"
#include "rules/Installments.h"
#include <QHash>
#include <gtest/gtest.h>
#include <numeric>

using namespace qpx::rules;

namespace {

// Adds up the `value` of each installment, not `appropriated`, so it checks how the credit was
// split, whatever the coefficients. Summing 48 doubles can leave a tiny error, which is why its
// callers compare with EXPECT_NEAR.
double total(const QVector<Installment> &plan)
{
    return std::accumulate(plan.begin(), plan.end(), 0.0, [](double s, const Installment &p) { return s + p.value; });
}

// The acquisition date is fixed at 10 February 2025, so a plan starts at competence 02/2025. The
// coefficient function and the write-off date stay at their defaults; a test that needs them sets
// them on the result.
CreditInput credit(const char *tax, double value, const char *type = "", const char *parcels = "", double life = 0)
{
    CreditInput in;
    in.taxCode = QString::fromLatin1(tax);
    in.credit = value;
    in.acquisition = QDate(2025, 2, 10);
    in.appropriationType = QString::fromLatin1(type);
    in.installmentsCode = QString::fromLatin1(parcels);
    in.accountingLifeMonths = life;
    return in;
}

} // namespace

TEST(Installments, IcmsTakes48FractionsTimesTheMonthsCoefficient)
{
    CreditInput in = credit("01", 1000.00);
    // Months absent from the table fall back to 1.0 in the function below, so from the third
    // installment (04/2025) on the appropriated amount equals the fraction itself.
    const QHash<QString, double> coef{{"02/2025", 0.85}, {"03/2025", 0.9}};
    // Captures `coef` by reference: `in` may only be planned while `coef` is alive, as it is for
    // both calls in this test.
    in.icmsCoefficient = [&](const QDate &m) { return coef.value(competenceText(m), 1.0); };
    QVector<Installment> plan;
    QString error;
    ASSERT_TRUE(planInstallments(in, &plan, &error)) << error.toStdString();
    ASSERT_EQ(plan.size(), 48);
    // 1000 / 48 = 20.8333…: 47 × 20.83 = 979.01, the last takes 20.99.
    EXPECT_EQ(plan[0].numberText(), "00001");
    EXPECT_EQ(plan[0].competence(), "02/2025");
    EXPECT_DOUBLE_EQ(plan[0].value, 20.83);
    EXPECT_DOUBLE_EQ(plan[0].coefficient, 0.85);
    EXPECT_DOUBLE_EQ(plan[0].appropriated, 17.71); // 17.7055
    EXPECT_DOUBLE_EQ(plan[1].appropriated, 18.75); // 20.83 × 0.9 = 18.747
    EXPECT_DOUBLE_EQ(plan[2].appropriated, 20.83);
    EXPECT_EQ(plan[47].numberText(), "00048");
    // 47 months after 02/2025, as the first fraction falls in the month of acquisition.
    EXPECT_EQ(plan[47].competence(), "01/2029");
    EXPECT_DOUBLE_EQ(plan[47].value, 20.99);
    EXPECT_NEAR(total(plan), 1000.00, 1e-9);

    // Written off in April 2025: nothing is appropriated from that month on.
    in.writeOff = QDate(2025, 4, 15);
    // The same vector is passed again and must be refilled, not appended to: otherwise plan[47]
    // would still hold the 20.99 appropriated by the first plan.
    ASSERT_TRUE(planInstallments(in, &plan, &error));
    EXPECT_DOUBLE_EQ(plan[1].appropriated, 18.75);
    // The write-off is on the 15th, yet the whole of April gets coefficient 0; March, the month
    // before, keeps its 18.75.
    EXPECT_DOUBLE_EQ(plan[2].coefficient, 0.0);
    EXPECT_DOUBLE_EQ(plan[2].appropriated, 0.0);
    EXPECT_DOUBLE_EQ(plan[47].appropriated, 0.0);
    EXPECT_NEAR(total(plan), 1000.00, 1e-9) << "the fractions still add up to the credit";
}

TEST(Installments, PisCofinsFollowTheAppropriationType)
{
    // `first` and `last` are fraction values and `lastCompetence` lies count - 1 months after
    // 02/2025: 67 installments end 66 months later, in 08/2030. When the rounded fraction is too
    // high the last one shrinks: 760 / 60 gives 12.67, 59 × 12.67 = 747.53, and 12.47 is left.
    const struct {
        const char *name;
        CreditInput in;
        int count;
        double first, last;
        const char *lastCompetence;
    } cases[] = {
        {"type 10, 12 months", credit("50", 165.00, "10", "02"), 12, 13.75, 13.75, "01/2026"},
        {"type 10, 24 months", credit("50", 100.00, "10", "03"), 24, 4.17, 4.09, "01/2027"},   // 23 × 4.17 = 95.91
        {"type 10, 48 months", credit("60", 760.00, "10", "04"), 48, 15.83, 15.99, "01/2029"}, // 47 × 15.83 = 744.01
        {"type 10, in full", credit("60", 760.00, "10", "01"), 1, 760.00, 760.00, "02/2025"},
        {"type 09, life of 60 months", credit("60", 760.00, "09", "", 60), 60, 12.67, 12.47, "01/2030"},
        {"type 11, life rounded up", credit("50", 90.00, "11", "", 66.67), 67, 1.34, 1.56,
         "08/2030"}, // 66 × 1.34 = 88.44
        {"type 99", credit("50", 165.00, "99", "02"), 0, 0, 0, ""},
        {"no type", credit("60", 165.00), 0, 0, 0, ""},
        {"a tax without a rule", credit("02", 50.00, "10", "02"), 0, 0, 0, ""},
    };
    for (const auto &c : cases) {
        QVector<Installment> plan;
        QString error;
        // Type 99, a missing type and a tax without a rule must return true with an empty plan:
        // having nothing to spread is not an error.
        ASSERT_TRUE(planInstallments(c.in, &plan, &error)) << c.name << ": " << error.toStdString();
        ASSERT_EQ(plan.size(), c.count) << c.name;
        // first() and last() may not be called on an empty vector.
        if (c.count == 0)
            continue;
        EXPECT_DOUBLE_EQ(plan.first().value, c.first) << c.name;
        EXPECT_DOUBLE_EQ(plan.last().value, c.last) << c.name;
        EXPECT_EQ(plan.first().competence(), "02/2025") << c.name;
        EXPECT_EQ(plan.last().competence(), c.lastCompetence) << c.name;
        // No coefficient function is set in these cases, so the coefficient is 1 and the whole
        // fraction is appropriated.
        EXPECT_DOUBLE_EQ(plan.last().coefficient, 1.0) << c.name;
        EXPECT_DOUBLE_EQ(plan.last().appropriated, plan.last().value) << c.name;
        EXPECT_NEAR(total(plan), c.in.credit, 1e-9) << c.name;
    }
}

TEST(Installments, InputThatCannotBePlannedIsRefused)
{
    CreditInput noDate = credit("01", 100);
    noDate.acquisition = QDate();
    // A credit of 0.004 is above zero but rounds to 0.00, so the check has to look at the rounded
    // amount. Type 12 is refused, unlike type 99 or no type in the test above, which give an empty
    // plan.
    const struct {
        const char *name;
        CreditInput in;
        const char *message;
    } cases[] = {
        {"no acquisition date", noDate, "Data de aquisição"},
        {"zero credit", credit("01", 0.0), "maior que 0"},
        {"credit that rounds to zero", credit("50", 0.004, "10", "01"), "maior que 0"},
        {"type 10 without installments", credit("50", 10, "10", ""), "Nr. de Parcelas devem ser informadas."},
        {"type 09 without a life", credit("50", 10, "09", "", 0), "vida útil"},
        {"unknown type", credit("50", 10, "12", "01"), "Tipo de Apropriação \"12\" inválido."},
    };
    for (const auto &c : cases) {
        QVector<Installment> plan;
        QString error;
        EXPECT_FALSE(planInstallments(c.in, &plan, &error)) << c.name;
        // Only a telling part of the message is compared, so the wording around it may change; the
        // accents need fromUtf8.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << c.name << ": " << error.toStdString();
    }
}

TEST(Installments, MoneyRoundsHalfAwayFromZeroAndMonthsCloseByTheLastClosedMonth)
{
    // 1.005 and 2.675 have no exact binary form and are stored slightly below the half cent, so
    // simply scaling by 100 and rounding can lose a cent. The rounding must make up for that
    // without lifting 0.004999 to 0.01.
    EXPECT_DOUBLE_EQ(roundMoney(1.005), 1.01);
    EXPECT_DOUBLE_EQ(roundMoney(2.675), 2.68);
    EXPECT_DOUBLE_EQ(roundMoney(-1.005), -1.01);
    EXPECT_DOUBLE_EQ(roundMoney(0.004999), 0.0);

    const QDate closed(2025, 3, 31);
    EXPECT_TRUE(isClosedMonth(QDate(2025, 3, 1), closed));
    // Closing covers the earlier months too: with the last closed date in March 2025, December
    // 2024 is closed.
    EXPECT_TRUE(isClosedMonth(QDate(2024, 12, 1), QDate(2025, 3, 2)));
    EXPECT_FALSE(isClosedMonth(QDate(2025, 4, 1), closed));
    EXPECT_FALSE(isClosedMonth(QDate(2020, 1, 1), QDate())) << "a company that closed nothing";

    EXPECT_EQ(competenceMonth("04/2025"), QDate(2025, 4, 1));
    // A competence is two digits, a slash and four digits, with a month that exists; anything else
    // gives an invalid date.
    for (const char *bad : {"", "4/2025", "13/2025", "04-2025", "ab/2025", "04/20255"})
        EXPECT_FALSE(competenceMonth(bad).isValid()) << bad;
}

TEST(BrazilianText, NumbersAndDatesAreReadInTheBrazilianFormOnly)
{
    // The point only separates thousands, in groups of three, and may be left out; the comma is
    // the decimal mark. So "1.23,4" is refused for its short group and "1234.56" for using the
    // point as decimal mark. Spaces are accepted around the number, not inside it.
    const struct {
        const char *text;
        bool ok;
        double value;
    } numbers[] = {
        {"1.234,56", true, 1234.56},
        {"1234,56", true, 1234.56},
        {"1234", true, 1234},
        {"12.345.678,90000", true, 12345678.9},
        {" 0,5 ", true, 0.5},
        {"-3,25", true, -3.25},
        {"1,234.56", false, 0},
        {"1234.56", false, 0},
        {"12,34,5", false, 0},
        {"1.23,4", false, 0},
        {"", false, 0},
        {"abc", false, 0},
        {"1 234,56", false, 0},
        {"1e5", false, 0},
    };
    for (const auto &c : numbers) {
        // No case expects -1, so a reader that returned true without storing a number would fail
        // the comparison.
        double v = -1;
        EXPECT_EQ(parseBrazilianNumber(QString::fromLatin1(c.text), &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    // An empty date stands for text that must be refused. "1/2/2025" is 1 February, day first,
    // which is also why "01/31/2025" fails; a time after the date is dropped, and 29 February
    // needs a leap year.
    const struct {
        const char *text;
        QDate date;
    } dates[] = {
        {"31/01/2025", QDate(2025, 1, 31)},
        {"1/2/2025", QDate(2025, 2, 1)},
        {"29/02/2024 10:30:00", QDate(2024, 2, 29)},
        {"29/02/2025", {}},
        {"2025-01-31", {}},
        {"01/31/2025", {}},
        {"31/01/25", {}},
        {"", {}},
        {"ontem", {}},
    };
    for (const auto &c : dates) {
        QDate d;
        EXPECT_EQ(parseBrazilianDate(QString::fromLatin1(c.text), &d), c.date.isValid()) << c.text;
        if (c.date.isValid()) {
            EXPECT_EQ(d, c.date) << c.text;
        }
    }
}
