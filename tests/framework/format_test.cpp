/*
 * Checks the conversions between values and their Brazilian text forms: numbers, dates and edit
 * masks. Most checks are tables of input and expected result, run by a loop that names the failing
 * row. The fixture first sets English and plain C locales, so a function that took its separators
 * or month names from the machine would fail.
 */
#include "qvl/data/Format.h"
#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>

using namespace qvl;

namespace {

// Formats must not follow the machine: run them under an English locale.
struct FormatTest : ::testing::Test {
    // Filled when the fixture is built, before SetUp() changes the default, so it holds the locale
    // to restore.
    QLocale saved;
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The C library keeps a locale of its own, apart from Qt's.
        std::setlocale(LC_ALL, "C");
    }
    void TearDown() override { QLocale::setDefault(saved); }
};

TEST_F(FormatTest, FormatFloatTable)
{
    // Formats are written with a comma for thousands and a point for decimals; the result has them
    // the other way round. A second section after the semicolon serves negative values and
    // replaces the minus, so -5 gives (5,00).
    struct Case {
        const char *format;
        double value;
        const char *text;
    } cases[] = {
        {"#,##0.00", 1234567.891, "1.234.567,89"},
        {"#,##0.00", 0.005, "0,01"}, // half away from zero
        {"#,##0.00", -0.005, "-0,01"},
        {"#,##0.00", 2.675, "2,68"},  // on 15 digits, not the binary 2.67499…
        {"#,##0.00", -0.001, "0,00"}, // no minus on a zero result
        {"#,##0.00", 999.995, "1.000,00"},
        {"#,##0.00000", 1234.5, "1.234,50000"},
        {"#0", 59.5, "60"},
        {"#0", 0, "0"},
        {"#0", -12.4, "-12"},
        {"#,##0.00%", 12.5, "12,50%"},
        {"0.##", 1.5, "1,5"},
        {"000", 7, "007"},
        {"#,##0.00;(#,##0.00)", -5, "(5,00)"},
        {"R$ #,##0.00", 10, "R$ 10,00"},
        {"", 1234.5, "1234,5"},
        {"", 0.1 + 0.2, "0,3"},
        {"", 1e20, "1E20"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatFloat(c.format, c.value).toStdString(), c.text) << c.format << " " << c.value;
}

TEST_F(FormatTest, ParseFloatTable)
{
    // A lone point is read by what follows: three digits make it a thousands mark, so 1.234 is
    // 1234, while 1.5 stays one and a half. Groups of another length before a comma are refused,
    // as in 1.23,4.
    struct Case {
        const char *text;
        bool ok;
        double value;
    } cases[] = {
        {"1.234,56", true, 1234.56},
        {"1234,56", true, 1234.56},
        {"-0,5", true, -0.5},
        {" 12 ", true, 12},
        {"1.234", true, 1234},
        {"1.5", true, 1.5},
        {",5", true, 0.5},
        {"12,5%", true, 12.5},
        {"1.234.567,8", true, 1234567.8},
        {"1E3", true, 1000},
        {"", false, 0},
        {"abc", false, 0},
        {"1,2,3", false, 0},
        {"12.34.5", false, 0},
        {"1.23,4", false, 0},
        {"-", false, 0},
    };
    for (const Case &c : cases) {
        // Starts as the opposite of what is expected, so a parser that leaves it untouched fails.
        bool ok = !c.ok;
        double v = parseFloat(c.text, &ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

TEST_F(FormatTest, DatesTextAndNumbers)
{
    // The day comes first: 1/2/2024 is the first of February.
    struct Case {
        const char *text;
        bool ok;
        QDate date;
    } cases[] = {
        {"31/01/2024", true, {2024, 1, 31}},
        {"1/2/2024", true, {2024, 2, 1}},
        {"31/12/24", true, {2024, 12, 31}},
        {"01/01/73", true, {2073, 1, 1}}, // window: 1974..2073
        {"01/01/74", true, {1974, 1, 1}},
        {"31012024", true, {2024, 1, 31}},
        {"29/02/2023", false, {}},
        {"32/01/2024", false, {}},
        {"", false, {}},
        {"ab/cd/efgh", false, {}},
    };
    for (const Case &c : cases) {
        bool ok = !c.ok;
        // The fixed year 2024 anchors the window for two-digit years, from 50 years back to 49
        // ahead, so the test does not age.
        QDateTime dt = parseDateTime(c.text, &ok, 2024);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(dt.date(), c.date) << c.text;
        }
    }
    bool ok = false;
    EXPECT_EQ(parseDateTime("05/06/2024 13:45", &ok, 2024), QDateTime(QDate(2024, 6, 5), QTime(13, 45)));
    EXPECT_TRUE(ok);

    // Six o'clock is a quarter of a day, which gives the .25 below.
    const QDateTime dt(QDate(2024, 3, 5), QTime(6, 0));
    EXPECT_EQ(dateTimeToStr(dt), "05/03/2024 06:00:00");
    // At midnight the time is left out.
    EXPECT_EQ(dateTimeToStr(QDateTime(QDate(2024, 3, 5), QTime(0, 0))), "05/03/2024");
    EXPECT_EQ(formatDateTime("dd/mm/yyyy hh:nn", dt), "05/03/2024 06:00");
    EXPECT_EQ(formatDateTime("d \"de\" mmmm \"de\" yyyy", dt), QString::fromUtf8("5 de março de 2024"));
    // After hours mm means minutes, though in a date it is the month.
    EXPECT_EQ(formatDateTime("hh:mm", dt), "06:00");
    EXPECT_DOUBLE_EQ(dateTimeToNumber(dt), 45356.25);
    EXPECT_EQ(dateTimeFromNumber(45356.25), dt);
    EXPECT_DOUBLE_EQ(dateTimeToNumber(QDateTime()), 0);
    // Day 0 is a real date, so a null date turned into a number does not come back as null.
    EXPECT_EQ(dateTimeFromNumber(0).date(), QDate(1899, 12, 30));
}

TEST_F(FormatTest, EditMaskTable)
{
    // The mask's second part decides what is stored: with 0 the literals are dropped, with 1 they
    // are kept. Optional and required digits are 9 and 0 in the mask but 0 and 9 in Qt's, so the
    // two swap in the qt column.
    struct Case {
        const char *mask;
        const char *value;
        const char *shown;
        const char *qt;
        const char *typed;
        const char *stored;
    } cases[] = {
        {"999.999.999-99;0; ", "12345678901", "123.456.789-01", "000.000.000-00; ", "123.456.789-01", "12345678901"},
        {"99.999.999/9999-99;0;_", "12345678000199", "12.345.678/0001-99", "00.000.000/0000-00;_", "12.345.678/0001-99",
         "12345678000199"},
        {"99;0; ", "1", "1 ", "00; ", "1 ", "1"},
        {"!99/99/00;1;_", "31/12/24", "31/12/24", "00/00/99;_", "31/12/24", "31/12/24"},
        {">LL-0000;1;_", "ab-1234", "AB-1234", ">AA-9999;_", "ab-1234", "AB-1234"},
        {"\\A999;0;_", "12", "A12 ", "\\A000;_", "A12_", "12"},
        {"99.99;0;_", "", "  .  ", "00.00;_", "__.__", ""},
    };
    for (const Case &c : cases) {
        EditMask m(c.mask);
        EXPECT_EQ(m.apply(c.value).toStdString(), c.shown) << c.mask;
        EXPECT_EQ(formatMaskText(c.mask, c.value).toStdString(), c.shown) << c.mask;
        EXPECT_EQ(m.qtInputMask().toStdString(), c.qt) << c.mask;
        EXPECT_EQ(m.valueFromText(c.typed).toStdString(), c.stored) << c.mask;
    }
    // Required digits this time, so one blank left makes the text incomplete; the slots are 3 + 3
    // + 3 + 2 = 11, without the literals.
    EditMask cpf("000.000.000-00;0;_");
    EXPECT_TRUE(cpf.isComplete("123.456.789-01"));
    EXPECT_FALSE(cpf.isComplete("123.456.789-0_"));
    EXPECT_FALSE(cpf.keepLiterals());
    EXPECT_EQ(cpf.slotCount(), 11);
}

} // namespace
