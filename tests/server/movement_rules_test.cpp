// The arithmetic of write-offs without a server: the tax books' kind of exit, the share of a
// partial write-off, and the quotas of a book it reduced.
#include "rules/Movements.h"
#include <gtest/gtest.h>

using namespace qpx::rules;

TEST(MovementRules, EachReasonHasItsKindOfExit)
{
    const struct {
        const char *reason, *kind;
    } cases[] = {{"VE", "AT"}, {"TE", "AT"}, {"SU", "PE"}, {"RF", "PE"}, {"OU", "OT"}, {"XX", ""}, {"", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(exitKindOfReason(QString::fromLatin1(c.reason)), QString::fromLatin1(c.kind)) << c.reason;
}

TEST(MovementRules, APartialShareComesFromTheQuantityLeftOrThePercentage)
{
    PartialShare s;
    QString error;
    ASSERT_TRUE(partialShare(1, 0, 3, &s, &error)) << error.toStdString();
    EXPECT_DOUBLE_EQ(s.share, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(s.quantityLeft, 2);
    ASSERT_TRUE(partialShare(0, 12.5, 3, &s, &error)) << error.toStdString();
    EXPECT_DOUBLE_EQ(s.share, 0.125);
    EXPECT_DOUBLE_EQ(s.quantityLeft, 3) << "a share of the value leaves the quantity";
    for (const auto &[quantity, percent, left] :
         {std::tuple{3.0, 0.0, 3.0}, std::tuple{4.0, 0.0, 3.0}, std::tuple{0.0, 100.0, 3.0}, std::tuple{0.0, 0.0, 3.0},
          std::tuple{1.0, 0.0, 0.0}, std::tuple{1.0, 5.0, 3.0}})
        EXPECT_FALSE(partialShare(quantity, percent, left, &s, &error)) << quantity << " " << percent << " " << left;
}

// Registered with more done than the straight line would give: after a partial write-off the
// quota is what remains over the months that remain, not the value over the life.
TEST(MovementRules, AReducedBookSpreadsWhatRemainsOverTheMonthsThatRemain)
{
    BookState s{.depreciates = true,
                .start = QDate(2025, 1, 1),
                .value = 12000,
                .lifeMonths = 120,
                .done = 6000,
                .monthsDone = 20};
    EXPECT_DOUBLE_EQ(bookMonth(Book::Accounting, s, QDate(2025, 3, 1), QDate(), false).quota, 100);
    EXPECT_DOUBLE_EQ(reduceBook(s, 0.25), 1500);
    EXPECT_DOUBLE_EQ(s.value, 9000);
    EXPECT_DOUBLE_EQ(s.done, 4500);
    // (9.000,00 − 4.500,00) ÷ 100 months.
    EXPECT_DOUBLE_EQ(bookMonth(Book::Accounting, s, QDate(2025, 3, 1), QDate(), false).quota, 45);

    // Run as the close runs it: the write-off of April reduces May on.
    BookState fresh{.depreciates = true, .start = QDate(2025, 3, 1), .value = 1200, .lifeMonths = 12};
    const BookState after =
        projectBook(Book::Accounting, fresh, QDate(2025, 3, 1), QDate(2025, 6, 1), {}, {{QDate(2025, 4, 20), 0.5}});
    // 100 + 100, halved to 100 done of 600, then 50 + 50.
    EXPECT_DOUBLE_EQ(after.done, 200);
    EXPECT_DOUBLE_EQ(after.value, 600);
    EXPECT_DOUBLE_EQ(after.monthsDone, 4);
}
