// The tax-book files' layouts without a database: the text and number forms, block G's
// registers and arithmetic, block F's credits, and what each file refuses to be made without.
#include "rules/BlockF.h"
#include "rules/BlockG.h"
#include <QDate>
#include <gtest/gtest.h>

using namespace qpx::rules::sped;

namespace {

// Splits a finished file back into its lines for comparison. Decoding as Latin-1 maps each byte to
// one character, so accents can be compared as text. The checks are EXPECT because gtest's ASSERT
// macros need a void function.
QStringList linesOf(const QByteArray &file)
{
    EXPECT_TRUE(file.endsWith("\r\n"));
    QStringList lines = QString::fromLatin1(file).split(QStringLiteral("\r\n"));
    // The final CRLF leaves an empty string after the split, so two lines come back as three
    // parts. Without this the lists would not match the expected ones.
    lines.removeLast();
    for (const QString &l : lines)
        EXPECT_FALSE(l.contains(QLatin1Char('\n')) || l.contains(QLatin1Char('\r'))) << l.toStdString();
    return lines;
}

// Fields of each register in the layouts, REG included.
int fieldsOf(const QString &reg)
{
    static const QHash<QString, int> n{{"0150", 13}, {"0190", 3},  {"0200", 13}, {"0300", 7},  {"0305", 4}, {"0600", 4},
                                       {"G001", 2},  {"G110", 10}, {"G125", 10}, {"G130", 9},  {"G140", 9}, {"G990", 2},
                                       {"F001", 2},  {"F010", 2},  {"F120", 18}, {"F130", 21}, {"F990", 2}};
    // An unknown register gives -1, which can never equal a count taken from a line that starts
    // with a bar, so a new register fails until it is added to the table.
    return n.value(reg, -1);
}

// ASSERT in here leaves only this helper, and the calling test goes on. The width of 0500 is a
// parameter because the two files write it differently: 7 fields with block G, 9 with block F.
void expectFieldCounts(const QStringList &lines, int accountFields)
{
    for (const QString &l : lines) {
        ASSERT_TRUE(l.startsWith('|') && l.endsWith('|')) << l.toStdString();
        const QString reg = l.section('|', 1, 1);
        const int expected = reg == QLatin1String("0500") ? accountFields : fieldsOf(reg);
        // A line with n fields has n + 1 bars: |G001|0| has three bars and two fields, REG
        // included. This holds only while field texts carry no bar of their own, which text() sees
        // to by writing a slash.
        EXPECT_EQ(l.count('|') - 1, expected) << l.toStdString();
    }
}

TEST(SpedText, FieldTextsHoldNoSeparatorAndOnlyLatin1)
{
    // A letter outside Latin-1 falls back to its base letter when it decomposes (ń to n) and to a
    // question mark when it does not (Ł). The emoji is two UTF-16 units but must give one question
    // mark.
    const struct {
        const char *in; // UTF-8
        const char *out;
    } cases[] = {
        {"Prensa | hidráulica", "Prensa / hidráulica"},
        {"linha 1\r\nlinha 2\tfim", "linha 1 linha 2 fim"},
        {"  espaços   demais  ", "espaços demais"},
        {"“aspas” ‘simples’ – traço — longo…", "\"aspas\" 'simples' - traço - longo..."},
        {"Gdańsk Łódź Ærø Straße", "Gdansk ?ódz Ærø Straße"},
        {"Ωμέγα 東京 😀", "????? ?? ?"},
        {"ﬁbra ①", "fibra 1"},
        {"sem\u200Bquebra\u00A0dura", "semquebra dura"},
    };
    for (const auto &c : cases) {
        const QString got = text(QString::fromUtf8(c.in));
        EXPECT_EQ(got, QString::fromUtf8(c.out)) << c.in;
        for (const QChar ch : got)
            EXPECT_LE(ch.unicode(), 0xFF) << c.in;
    }
    // The limit applies after spaces are collapsed: "abcdefgh ij" cut at 9 ends in a space, which
    // is dropped too, leaving 8 characters.
    EXPECT_EQ(text(QStringLiteral("abcdefgh  ij"), 9), QStringLiteral("abcdefgh"));
}

TEST(SpedText, NumbersAndDates)
{
    // 1.005 is stored slightly below its decimal value, so rounding the raw binary value would
    // give 1,00; the expected 1,01 needs rounding as the decimal reads. A negative that rounds to
    // zero must lose its sign, and thousands are not separated.
    const struct {
        double value;
        int decimals;
        const char *out;
    } cases[] = {{1234.565, 2, "1234,57"},
                 {1.005, 2, "1,01"},
                 {-0.001, 2, "0,00"},
                 {-12.5, 2, "-12,50"},
                 {0.833333333, 8, "0,83333333"},
                 {1.65, 4, "1,6500"},
                 {1234567.891, 2, "1234567,89"},
                 {2, 5, "2,00000"}};
    for (const auto &c : cases)
        EXPECT_EQ(number(c.value, c.decimals), QLatin1String(c.out)) << c.value;
    EXPECT_EQ(date(QDate(2025, 3, 8)), QStringLiteral("08032025"));
    EXPECT_EQ(month(QDate(2025, 2, 20)), QStringLiteral("022025"));
    // An invalid date becomes an empty field, not an error.
    EXPECT_EQ(date(QDate()), QString());
}

TEST(SpedWriterTest, LinesAreCrLfAndLatin1Bytes)
{
    Writer w;
    w.add(QStringLiteral("0190"), {text(QStringLiteral("UN")), text(QStringLiteral("Unidade métrica"))});
    w.add(QStringLiteral("G001"), {QStringLiteral("0")});
    // The é must be the single byte E9, where UTF-8 would have two. The hex escape ends at the t,
    // which is not a hex digit.
    const QByteArray expected = QByteArray("|0190|UN|Unidade m\xE9trica|\r\n|G001|0|\r\n");
    EXPECT_EQ(w.bytes(), expected);
    EXPECT_EQ(w.lines(), 2);
    EXPECT_EQ(w.count(QStringLiteral("0190")), 1);
}

// ---------------------------------------------------------------- block G

CiapAsset ciap(const char *code, const char *name, int installment, double value, double icms)
{
    // Builds an asset with the account, cost centre and life that missingForBlockG asks for, so a
    // test only has to change what it is about. The whole ICMS goes into icmsOwn unless the caller
    // splits it.
    CiapAsset a;
    a.code = QLatin1String(code);
    a.name = QString::fromUtf8(name);
    a.account = QStringLiteral("12301001");
    a.costCentre = QStringLiteral("0001");
    a.lifeMonths = 120;
    a.totalInstallments = 48;
    a.inMonth = true;
    a.installment = installment;
    a.installmentValue = value;
    a.icmsOwn = icms;
    return a;
}

CiapMonth ciapMonth()
{
    // One month with an asset for each path through block G. It passes missingForBlockG as it
    // stands, and the missing-data test depends on that, on the asset order and on the codes.
    CiapMonth m;
    m.month = QDate(2025, 4, 1);
    m.hasOutputs = true;
    m.taxedOutputs = 75000;
    m.totalOutputs = 90000;
    CiapAsset entry = ciap("0000000001", "Prensa", 1, 33.33, 1599.84);
    // The three parts still add up to the 1599.84 passed above (1400 + 100 + 99.84), and 48
    // installments of 33.33 make the same sum.
    entry.icmsOwn = 1400;
    entry.icmsSt = 100;
    entry.icmsFreight = 99.84;
    // An acquisition date inside the month makes this an IM entry with G130 and G140 from the
    // invoice fields below, and keeps it out of the opening balance.
    entry.acquired = QDate(2025, 4, 10);
    entry.hasInvoice = true;
    entry.participant = QStringLiteral("F1");
    entry.model = QStringLiteral("55");
    entry.series = QStringLiteral("1");
    entry.invoiceNumber = QStringLiteral("123");
    entry.issued = QDate(2025, 4, 8);
    entry.itemNumber = 2;
    entry.itemCode = QStringLiteral("PR01");
    entry.quantity = 1;
    entry.unit = QStringLiteral("UN");
    CiapAsset sold = ciap("0000000002", "Torno", 16, 20, 960);
    // The installment value stays 20, but G125 must show 0,00 and the G110 sum must leave it out.
    sold.appropriable = false;
    sold.exitKind = QStringLiteral("AT");
    sold.exitDate = QDate(2025, 4, 15);
    // Installment 48 of 48 gives a second G125 line, BA, dated on the last day of the month.
    CiapAsset last = ciap("0000000003", "Fresa", 48, 50.01, 2400);
    CiapAsset component = ciap("0000000004", "Motor", 7, 10, 480);
    component.principalCode = QStringLiteral("0000000009");
    component.costCentre.clear(); // a component has no 0305
    CiapAsset principal = ciap("0000000009", "Linha", 0, 0, 0);
    // Listed only because the component points to it: it gets 0300 and 0305 but no G125.
    principal.inMonth = false;
    m.assets = {entry, sold, last, component, principal};
    m.participants = {
        {.code = "F1", .name = "Fornecedor", .cnpj = "12345678000199", .municipality = "3550308", .street = "Rua A"}};
    m.units = {{"UN", "Unidade"}};
    m.items = {{.code = "PR01", .description = "Prensa", .unit = "UN"}};
    m.accounts = {{.code = "12301001", .name = "Máquinas"}};
    m.costCentres = {{.code = "0001", .name = "Produção"}};
    return m;
}

TEST(BlockGTest, MonthWithEntryExitEndAndComponent)
{
    const CiapMonth m = ciapMonth();
    ASSERT_EQ(missingForBlockG(m), QStringList());
    CiapTotals t;
    QMap<QString, int> counts;
    const QStringList lines = linesOf(writeBlockG(m, &t, &counts));
    // G990 counts the block's own lines, itself included, and not the 0-registers before it: G001,
    // G110, six G125, G130, G140 and G990 make 11.
    const QStringList expected = {
        "|0150|F1|Fornecedor|01058|12345678000199|||3550308||Rua A||||",
        "|0190|UN|Unidade|",
        "|0200|PR01|Prensa|||UN|08|||||||",
        "|0300|0000000001|1|Prensa||12301001|48|",
        "|0305|0001|Prensa|120|",
        "|0300|0000000002|1|Torno||12301001|48|",
        "|0305|0001|Torno|120|",
        "|0300|0000000003|1|Fresa||12301001|48|",
        "|0305|0001|Fresa|120|",
        "|0300|0000000004|2|Motor|0000000009|12301001|48|",
        "|0300|0000000009|1|Linha||12301001|48|",
        "|0305|0001|Linha|120|",
        "|0500|01042025|01|A|1|12301001|Máquinas|",
        "|0600|01042025|0001|Produção|",
        "|G001|0|",
        // opening balance: the three assets entered before April (960 + 2400 + 480); installments
        // that may be appropriated: 33,33 + 50,01 + 10 (the sold one passes none);
        // 93,34 × 0,83333333 = 77,7833…
        "|G110|01042025|30042025|3840,00|93,34|75000,00|90000,00|0,83333333|77,78|0,00|",
        "|G125|0000000001|10042025|IM|1400,00|100,00|99,84|0,00|1|33,33|",
        "|G130|1|F1|55|1|123||08042025||",
        "|G140|2|PR01|1,00000|UN|1400,00|100,00|99,84|0,00|",
        "|G125|0000000002|01042025|SI|960,00|0,00|0,00|0,00|16|0,00|",
        "|G125|0000000002|15042025|AT|||||||",
        "|G125|0000000003|01042025|SI|2400,00|0,00|0,00|0,00|48|50,01|",
        "|G125|0000000003|30042025|BA|||||||",
        "|G125|0000000004|01042025|SI|480,00|0,00|0,00|0,00|7|10,00|",
        "|G990|11|",
    };
    EXPECT_EQ(lines, expected);
    expectFieldCounts(lines, 7);
    EXPECT_DOUBLE_EQ(t.openingIcms, 3840);
    EXPECT_DOUBLE_EQ(t.installments, 93.34);
    // The total holds the share rounded to 8 decimals, as written in G110. The plain quotient
    // 75000 / 90000 differs by about 3e-9, far more than EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(t.outputShare, 0.83333333);
    EXPECT_DOUBLE_EQ(t.appropriated, 77.78);
    // One line each for the entry and the component, two each for the sold asset and the one that
    // ends.
    EXPECT_EQ(t.g125, 6);
    EXPECT_EQ(counts.value("G125"), 6);
    EXPECT_EQ(counts.value("0300"), 5);
    EXPECT_EQ(counts.value("0305"), 4);
}

TEST(BlockGTest, MonthWithoutCreditsIsAnEmptyBlock)
{
    CiapMonth m;
    m.month = QDate(2025, 4, 1);
    EXPECT_EQ(missingForBlockG(m), QStringList()); // no outputs needed without credits
    CiapTotals t;
    // With no assets G001 carries 1 instead of 0, and G110 is left out.
    EXPECT_EQ(writeBlockG(m, &t), QByteArray("|G001|1|\r\n|G990|2|\r\n"));
    EXPECT_EQ(t.g125, 0);
}

TEST(BlockGTest, MissingDataIsListedPerAssetAndSupplier)
{
    CiapMonth m = ciapMonth();
    m.assets[0].hasInvoice = false;
    m.assets[1].account.clear();
    // Two gaps in one asset are joined into a single message. The component's empty cost centre,
    // already in the fixture, must not be reported.
    m.assets[1].costCentre.clear();
    m.assets[2].lifeMonths = 0;
    m.participants[0].municipality.clear();
    // Order matters in this comparison: suppliers come first, then the assets in their own order.
    EXPECT_EQ(missingForBlockG(m),
              QStringList({"Fornecedor F1 (Fornecedor): falta município.",
                           "Bem 0000000001 (Prensa): falta nota fiscal de entrada.",
                           "Bem 0000000002 (Torno): falta conta contábil do bem (tipo de conta de custo), centro de "
                           "custo.",
                           "Bem 0000000003 (Fresa): falta vida útil em meses."}));
    // Starts again from the complete month, so the absent outputs are the only gap left.
    m = ciapMonth();
    m.hasOutputs = false;
    EXPECT_EQ(missingForBlockG(m), QStringList({"Informe os totais de saídas (tributadas e totais) da competência "
                                                "04/2025 no coeficiente do CIAP."}));
}

// ---------------------------------------------------------------- block F

TEST(BlockFTest, AcquisitionInstallmentsRunFromTheMonthOfAcquisition)
{
    // The number is the count of months since acquisition plus one, whatever the day: March 2021
    // to February 2025 is 47 months, so 48. Outside the run set by the code, or with an unknown
    // code or invalid date, it is 0.
    const struct {
        QDate acquired;
        const char *code;
        QDate month;
        int installment;
    } cases[] = {
        {QDate(2025, 2, 20), "02", QDate(2025, 2, 1), 1},
        {QDate(2025, 2, 20), "02", QDate(2026, 1, 1), 12},
        {QDate(2025, 2, 20), "02", QDate(2026, 2, 1), 0},
        {QDate(2025, 2, 20), "02", QDate(2025, 1, 1), 0},
        {QDate(2025, 2, 20), "01", QDate(2025, 2, 1), 1},
        {QDate(2025, 2, 20), "01", QDate(2025, 3, 1), 0},
        {QDate(2021, 3, 1), "04", QDate(2025, 2, 1), 48},
        {QDate(2025, 2, 20), "99", QDate(2025, 2, 1), 0},
        {QDate(), "02", QDate(2025, 2, 1), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(acquisitionInstallment(c.acquired, QLatin1String(c.code), c.month), c.installment)
            << c.acquired.toString().toStdString() << " " << c.code << " " << c.month.toString().toStdString();
}

CreditAsset credit(const char *code, const char *nature, const char *name)
{
    // Leaves cost, charge and acquisition fields unset; the caller fills in either a monthly
    // charge (F120) or an acquisition with its installments (F130).
    CreditAsset a;
    a.code = QLatin1String(code);
    a.name = QString::fromUtf8(name);
    a.nature = QLatin1String(nature);
    a.ident = QStringLiteral("04");
    a.origin = QStringLiteral("0");
    a.use = QStringLiteral("01");
    a.account = QStringLiteral("12301001");
    a.costCentre = QStringLiteral("0001");
    return a;
}

TEST(BlockFTest, ChargesAndAcquisitionCreditsWithTheCompanyRates)
{
    CreditMonth m;
    m.month = QDate(2026, 1, 1);
    // Punctuation is accepted here, and F010 must carry the 14 digits alone.
    m.cnpj = QStringLiteral("12.345.678/0001-90");
    m.rates = {.pis = 1.65, .cofins = 7.6, .cstPis = "51", .cstCofins = "53"};
    CreditAsset charge = credit("0000000001", "09", "Prensa");
    charge.cost = 2400;
    // 480 / 2400 = 0.2, so 20,00 of the 100,00 charge is excluded and the credit base is 80,00.
    charge.nonCredit = 480; // a fifth gives no credit
    charge.charge = 100;
    CreditAsset last = credit("0000000002", "10", "Notebook | 15\"");
    // F130 writes this as 9 and F120 writes 01 as 1: the leading zero is dropped.
    last.use = QStringLiteral("09");
    last.origin = QStringLiteral("1");
    last.cost = 1000;
    last.acquired = QDate(2025, 2, 20);
    last.installmentsCode = QStringLiteral("02"); // the 12th of 12 in January 2026
    m.assets = {charge, last};
    m.accounts = {{.code = "12301001", .name = "Máquinas"}};
    m.costCentres = {{.code = "0001", .name = "Produção"}};
    ASSERT_EQ(missingForBlockF(m), QStringList());
    CreditTotals t;
    const QStringList lines = linesOf(writeBlockF(m, &t));
    const QStringList expected = {
        "|0500|01012026|01|A|1|12301001|Máquinas|||",
        "|0600|01012026|0001|Produção|",
        "|F001|0|",
        "|F010|12345678000190|",
        // 80,00 of base: PIS 1,32, COFINS 6,08
        "|F120|09|04|0|1|100,00|20,00|51|80,00|1,6500|1,32|53|80,00|7,6000|6,08|12301001|0001|Prensa|",
        // 1.000,00 in 12: eleven of 83,33 and the last 83,37; PIS 1,3756…, COFINS 6,3361…
        "|F130|10|04|1|9|022025|1000,00|0,00|1000,00|2|51|83,37|1,6500|1,38|53|83,37|7,6000|6,34|12301001|0001|"
        "Notebook / 15\"|",
        "|F990|5|",
    };
    EXPECT_EQ(lines, expected);
    expectFieldCounts(lines, 9);
    EXPECT_EQ(t.f120, 1);
    EXPECT_EQ(t.f130, 1);
    // This totals the full charge, not the 80,00 that gives credit.
    EXPECT_DOUBLE_EQ(t.charges, 100);
    EXPECT_DOUBLE_EQ(t.pis120, 1.32);
    EXPECT_DOUBLE_EQ(t.cofins130, 6.34);
    EXPECT_DOUBLE_EQ(t.acquisitionBase, 83.37);
}

TEST(BlockFTest, EmptyMonthAndMissingData)
{
    CreditMonth m;
    m.month = QDate(2025, 3, 1);
    // The totals pointer may be null. F010 is left out of an empty block, so the unset CNPJ does
    // not matter here.
    EXPECT_EQ(writeBlockF(m, nullptr), QByteArray("|F001|1|\r\n|F990|2|\r\n"));
    CreditAsset a = credit("0000000001", "10", "Prensa");
    a.ident.clear();
    a.costCentre.clear();
    // A code that is filled in but not recognised is reported in the same way as an absent one.
    a.installmentsCode = QStringLiteral("07");
    m.assets = {a};
    m.cnpj = QStringLiteral("123");
    EXPECT_EQ(missingForBlockF(m),
              QStringList({"CNPJ da empresa não informado ou inválido.",
                           "Bem 0000000001 (Prensa): falta identificação do bem (PIS/COFINS), centro de custo, "
                           "número de parcelas do crédito (PIS/COFINS)."}));
}

} // namespace
