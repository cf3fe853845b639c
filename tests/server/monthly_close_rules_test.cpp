// The month of a depreciation book and the splits of the close, without a database: the
// worked examples of the register's rules to the cent, the shift and incentive rates as the
// rate method gives them, and the rounding of the apportionment and of the CIAP month.
#include "methods/AssetEditingMethods.h"
#include "rules/MonthlyClose.h"
#include <QDate>
#include <gtest/gtest.h>
#include <numeric>

using namespace qpx;
using rules::Book;
using rules::BookState;
using rules::BookStatus;

namespace {

// What one month is expected to give: the status as the character behind BookStatus, and the quota
// already rounded to the cent.
struct Month {
    int year, month;
    char status;
    double quota;
};

// One asset's book followed over some months. The state is the one before the first month listed,
// and accumulatedAtEnd is the state's done after the last.
struct ScheduleCase {
    const char *name;
    Book book;
    BookState state;
    QDate writeOff;
    QVector<rules::Period> suspensions;
    QVector<Month> months; // consecutive, from the first
    double accumulatedAtEnd;
};

BookState accounting(double value, double life, QDate start, double done = 0, double monthsDone = 0)
{
    // Designated initializers must keep the order in which BookState declares its fields. The
    // annual rate is not set here, as the accounting cases are driven by the life in months.
    return {.depreciates = true,
            .start = start,
            .value = value,
            .lifeMonths = life,
            .done = done,
            .monthsDone = monthsDone};
}
BookState fiscal(double value, double rate, QDate start)
{
    // The life follows from the rate: 15 % a year gives 1200 / 15 = 80 months, and 13 % gives
    // 92.3, which is no whole number of months.
    return {.depreciates = true, .start = start, .value = value, .lifeMonths = 1200 / rate, .annualRate = rate};
}
double fiscalRate(double life, double coefficient, double incentive, double usedMonths = -1)
{
    // Takes the rate from the server's own bookRate, so the fiscal cases also fail when the rule
    // for shifts or incentive changes. For 120 months, coefficient 2 and incentive 10 it gives 30.
    return methods::bookRate(life, usedMonths, coefficient, incentive, true).rate;
}

class MonthlyCloseSchedule : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(MonthlyCloseSchedule, GivesTheQuotasOfEachMonth)
{
    const ScheduleCase &c = GetParam();
    BookState state = c.state;
    // The state is carried from month to month through afterMonth, so a wrong quota early in the
    // list also shows in the months after it and in the final sum.
    for (const Month &m : c.months) {
        const QDate month(m.year, m.month, 1);
        // Suspensions reach the book as a yes or no for the whole month, while the write-off goes
        // in as a date that bookMonth itself compares with the month.
        const auto r = rules::bookMonth(c.book, state, month, c.writeOff, rules::monthSuspended(c.suspensions, month));
        EXPECT_EQ(char(r.status), m.status) << month.toString("MM/yyyy").toStdString() << " " << r.error.toStdString();
        // Nearly exact equality, so an unrounded 333.333 would fail against 333.33.
        EXPECT_DOUBLE_EQ(r.quota, m.quota) << month.toString("MM/yyyy").toStdString();
        // The accumulated amount may not pass the value; the 1e-9 only absorbs the noise of adding
        // doubles.
        EXPECT_LE(r.accumulated, state.value + 1e-9);
        state = rules::afterMonth(state, r);
    }
    EXPECT_DOUBLE_EQ(state.done, c.accumulatedAtEnd);
}

const QDate March(2025, 3, 1);

// A case's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores. In the first case February is 'I', before the start, and November still gets its
// quota although the write-off falls on the 15th; 'B' begins in December. With 950 already done of
// 1000 over 10 months the usual quota would be 100, but 50 is all that is left, and the next month
// is 'E'. A life, value or start date that is missing gives 'X' with no quota.
INSTANTIATE_TEST_SUITE_P(
    Rules, MonthlyCloseSchedule,
    ::testing::Values(
        // Start 10/03, suspended July and August, written off 15/11: seven quotas of 100,00.
        ScheduleCase{"SuspensionAndWriteOff",
                     Book::Accounting,
                     accounting(12000, 120, QDate(2025, 3, 10)),
                     QDate(2025, 11, 15),
                     {{QDate(2025, 7, 1), QDate(2025, 8, 31)}},
                     {{2025, 2, 'I', 0},
                      {2025, 3, 'D', 100},
                      {2025, 4, 'D', 100},
                      {2025, 5, 'D', 100},
                      {2025, 6, 'D', 100},
                      {2025, 7, 'S', 0},
                      {2025, 8, 'S', 0},
                      {2025, 9, 'D', 100},
                      {2025, 10, 'D', 100},
                      {2025, 11, 'D', 100},
                      {2025, 12, 'B', 0}},
                     700},
        ScheduleCase{"LastQuotaTakesTheRemainder",
                     Book::Accounting,
                     accounting(1000, 3, March),
                     {},
                     {},
                     {{2025, 3, 'D', 333.33}, {2025, 4, 'D', 333.33}, {2025, 5, 'D', 333.34}, {2025, 6, 'E', 0}},
                     1000},
        // 200,00 over 3 rounds up (66,67): the last month gives back the cent.
        ScheduleCase{"LastQuotaTakesLessWhenRoundedUp",
                     Book::Accounting,
                     accounting(200, 3, March),
                     {},
                     {},
                     {{2025, 3, 'D', 66.67}, {2025, 4, 'D', 66.67}, {2025, 5, 'D', 66.66}, {2025, 6, 'E', 0}},
                     200},
        // A suspension touching one day of a month takes the whole month.
        ScheduleCase{"SuspensionOfOneDay",
                     Book::Accounting,
                     accounting(1000, 3, March),
                     {},
                     {{QDate(2025, 3, 31), QDate(2025, 4, 1)}},
                     {{2025, 3, 'S', 0},
                      {2025, 4, 'S', 0},
                      {2025, 5, 'D', 333.33},
                      {2025, 6, 'D', 333.33},
                      {2025, 7, 'D', 333.34}},
                     1000},
        // Used: 120 months new, 72 used → 60 months; 12.000,00 → 200,00.
        ScheduleCase{"UsedAsset",
                     Book::Accounting,
                     accounting(12000, methods::bookRate(120, 72, 1, 0, true).life, March),
                     {},
                     {},
                     {{2025, 3, 'D', 200}, {2025, 4, 'D', 200}},
                     400},
        // What registration already depreciated counts: 950 of 1.000 in 9,5 months.
        ScheduleCase{"AlreadyDepreciatedAtRegistration",
                     Book::Accounting,
                     accounting(1000, 10, QDate(2024, 1, 1), 950, 9.5),
                     {},
                     {},
                     {{2025, 3, 'D', 50}, {2025, 4, 'E', 0}},
                     1000},
        // Two shifts: 10 % × 1,5 = 15 % a year: 12.000,00 × 15 ÷ 1200 = 150,00.
        ScheduleCase{"TwoShifts",
                     Book::Fiscal,
                     fiscal(12000, fiscalRate(120, 1.5, 0), March),
                     {},
                     {},
                     {{2025, 3, 'D', 150}, {2025, 4, 'D', 150}},
                     300},
        // Three shifts and a 10 % incentive: 10 × 2 + 10 = 30 % a year: 300,00.
        ScheduleCase{"ThreeShiftsWithIncentive",
                     Book::Fiscal,
                     fiscal(12000, fiscalRate(120, 2.0, 10), March),
                     {},
                     {},
                     {{2025, 3, 'D', 300}},
                     300},
        ScheduleCase{"NotDepreciating",
                     Book::Fiscal,
                     BookState{.depreciates = false, .start = March, .value = 1000, .annualRate = 10},
                     {},
                     {},
                     {{2025, 3, 'N', 0}},
                     0},
        ScheduleCase{"LifeOfZero", Book::Accounting, accounting(1000, 0, March), {}, {}, {{2025, 3, 'X', 0}}, 0},
        ScheduleCase{"ValueOfZero", Book::Accounting, accounting(0, 10, March), {}, {}, {{2025, 3, 'X', 0}}, 0},
        ScheduleCase{"NoStartDate", Book::Accounting, accounting(1000, 10, QDate()), {}, {}, {{2025, 3, 'X', 0}}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// 13 % a year: 92 quotas of 65,00 and a last one of 20,00, never past the value.
TEST(MonthlyCloseRules, RateWithoutWholeLifeEndsAtTheValue)
{
    // 6000 × 13 / 1200 = 65 a month. After 92 months 5980 is done, so the 93rd quota is the 20
    // that remains.
    BookState s = fiscal(6000, 13, QDate(2017, 8, 1));
    QVector<double> quotas;
    // The limit of 200 quotas ends the loop even if the book never reaches its end; the size check
    // below then fails instead of the test hanging.
    for (QDate m(2017, 8, 1); quotas.size() < 200; m = m.addMonths(1)) {
        const auto r = rules::bookMonth(Book::Fiscal, s, m, {}, false);
        if (r.status != BookStatus::Quota)
            break;
        quotas.append(r.quota);
        s = rules::afterMonth(s, r);
    }
    // Checked before quotas[91] is read, which needs at least 92 entries.
    ASSERT_EQ(quotas.size(), 93);
    EXPECT_DOUBLE_EQ(quotas.first(), 65);
    EXPECT_DOUBLE_EQ(quotas[91], 65);
    EXPECT_DOUBLE_EQ(quotas.last(), 20);
    EXPECT_DOUBLE_EQ(s.done, 6000);
}

TEST(MonthlyCloseRules, ApportionmentPartsAddUpToTheQuota)
{
    // In the first case each share rounds to 33.33, which makes 99.99, and the third, being the
    // largest, becomes 33.34. In the third case both halves of 333.33 round from 166.665 to
    // 166.67, a cent too much, and the first drops to 166.66. Without percentages the whole amount
    // comes back as a single part.
    struct Case {
        double amount;
        QVector<double> percents, parts;
    } cases[] = {
        {100, {33.333, 33.333, 33.334}, {33.33, 33.33, 33.34}}, // the largest share takes the cent
        {0.05, {60, 40}, {0.03, 0.02}},
        {333.33, {50, 50}, {166.66, 166.67}}, // two halves round up: the first gives the cent back
        {10, {}, {10}},
    };
    for (const Case &c : cases) {
        const QVector<double> parts = rules::splitByPercent(c.amount, c.percents);
        ASSERT_EQ(parts.size(), c.parts.size());
        for (int i = 0; i < parts.size(); ++i)
            EXPECT_DOUBLE_EQ(parts[i], c.parts[i]) << c.amount << " part " << i;
        // The parts are whole cents, but their sum as doubles may miss the amount by a tiny
        // fraction, hence the tolerance.
        EXPECT_NEAR(std::accumulate(parts.begin(), parts.end(), 0.0), c.amount, 1e-9);
    }
}

TEST(MonthlyCloseRules, CiapMonthAddsUpToTheFilesTotal)
{
    double total = 0;
    // 183,83 × 0,8765 = 161,13; the largest installment takes the cent the shares leave.
    QVector<double> parts = rules::appropriateCiap({100.00, 50.50, 33.33}, 0.8765, &total);
    // The total is rounded from the sum of the installments, not added up from the rounded shares:
    // those are 87.65, 44.26 and 29.21, which make 161.12. The missing cent goes to the 100.00,
    // giving 87.66.
    EXPECT_DOUBLE_EQ(total, 161.13);
    EXPECT_EQ(parts, (QVector<double>{87.66, 44.26, 29.21}));
    parts = rules::appropriateCiap({100.00, 50.50}, 1.0, &total);
    EXPECT_EQ(parts, (QVector<double>{100.00, 50.50}));
    parts = rules::appropriateCiap({}, 0.9, &total);
    EXPECT_TRUE(parts.isEmpty());
    // The variable was used by the calls above, so the zero also shows that an empty month writes
    // the total.
    EXPECT_DOUBLE_EQ(total, 0);
}

TEST(MonthlyCloseRules, CreditOnChargesAddsUpToTheCredit)
{
    // 200,00 of credit over a value of 1.000,00 depreciated in 333,33 + 333,33 + 333,34:
    // 66,67 twice (66,666 rounds up), the last month what is left.
    const double quotas[] = {333.33, 333.33, 333.34};
    double sum = 0;
    QVector<double> parts;
    for (int i = 0; i < 3; ++i) {
        // The last two arguments say whether this is the final quota and how much credit was given
        // before it. The third part is therefore 200 − 133.34 = 66.66, not a share of its own
        // quota.
        parts.append(rules::creditOfQuota(200, 1000, quotas[i], i == 2, sum));
        sum += parts.last();
    }
    EXPECT_EQ(parts, (QVector<double>{66.67, 66.67, 66.66}));
    EXPECT_DOUBLE_EQ(sum, 200);
    EXPECT_DOUBLE_EQ(rules::creditOfQuota(200, 1000, 0, false, 0), 0) << "no quota, no credit";
    // The share alone would be 66.67, but 180 of the 200 is already given, so it is cut to 20.
    EXPECT_DOUBLE_EQ(rules::creditOfQuota(200, 1000, 333.33, false, 180), 20) << "never past the credit";
}

TEST(MonthlyCloseRules, CompetenceIsAMonthOfTheFormMMYYYY)
{
    EXPECT_EQ(rules::parseCompetence(" 03/2025 "), QDate(2025, 3, 1));
    // Two digits for the month, a slash and four for the year are all required, the month has to
    // be 1 to 12, and the year 1899 is refused although its form is right.
    for (const char *bad : {"13/2025", "00/2025", "3/2025", "03-2025", "03/25", "032025", "", "ab/cdef", "03/1899"})
        EXPECT_FALSE(rules::parseCompetence(QString::fromLatin1(bad)).isValid()) << bad;
}

} // namespace
