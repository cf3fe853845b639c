// The rules of a count that need no database: a read's code as the labels print it, where an
// asset counts as found where expected, and the scope and reads as workstations send them.
#include "rules/Inventory.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace qpx::rules;

TEST(InventoryRules, TheCodeIsWhatTheLabelHoldsWhateverTheScannerAdds)
{
    const struct {
        const char *read, *code;
    } cases[] = {
        {"PAT0001", "PAT0001"},
        {"  PAT0001\r\n", "PAT0001"},   // suffix CR LF, leading spaces
        {"\tPAT0001\t", "PAT0001"},     // tab as suffix
        {"\x02PAT0001\x03", "PAT0001"}, // STX/ETX framing
        {"]Q1PAT0001", "PAT0001"},      // AIM identifier of a QR code
        {"]C0 PAT0001", "PAT0001"},     // of Code 128, then a space
        {"]E0789123", "789123"},        // of EAN
        {"*PAT0001*", "PAT0001"},       // Code 39 start and stop
        {"PAT 00 01", "PAT0001"},       // typed with spaces
        {"PAT\xc2\xa0"
         "0001",
         "PAT0001"},              // a no-break space
        {"pat0001", "pat0001"},   // case kept
        {"PAT*0001", "PAT*0001"}, // an inner star is the code's
        {"]", "]"},               // too short for an identifier
        {"\r\n", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(normaliseInventoryCode(QString::fromUtf8(c.read)), QString::fromUtf8(c.code)) << c.read;
}

TEST(InventoryRules, FoundWhereExpectedComparesTheSectorOnlyWhenStated)
{
    const InventoryLocation registered{"0001", "0002", "0003"};
    const struct {
        InventoryLocation found;
        bool ok;
    } cases[] = {
        {{"0001", "0002", "0003"}, true},  {{"0001", "0002", ""}, true},      {{"0001", "0002", "0004"}, false},
        {{"0001", "0005", "0003"}, false}, {{"0009", "0002", "0003"}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(foundWhereExpected(registered, c.found), c.ok)
            << c.found.branch.toStdString() << '/' << c.found.costCentre.toStdString() << '/'
            << c.found.sector.toStdString();
    EXPECT_FALSE(foundWhereExpected({"0001", "", ""}, {"0001", "0002", ""})); // registered without a cost centre
}

TEST(InventoryRules, TheScopeIsAnObjectOfCodeListsOrNothing)
{
    InventoryScope scope;
    QString error;
    ASSERT_TRUE(parseInventoryScope(
        QJsonDocument::fromJson(R"({"filiais":[" 0001","0002","0001"],"setores":[]})").object(), &scope, &error))
        << error.toStdString();
    EXPECT_EQ(scope.branches, QStringList({"0001", "0002"}));
    EXPECT_TRUE(scope.costCentres.isEmpty());
    EXPECT_TRUE(scope.sectors.isEmpty());
    EXPECT_TRUE(parseInventoryScope(QJsonValue::Null, &scope, &error));
    for (const char *bad : {R"({"filiais":"0001"})", R"({"centros":[1]})", R"({"centros":["00001"]})",
                            R"({"centros":[""]})", R"({"outro":[]})"})
        EXPECT_FALSE(parseInventoryScope(QJsonDocument::fromJson(bad).object(), &scope, &error)) << bad;
    EXPECT_FALSE(parseInventoryScope(QJsonValue(QStringLiteral("0001")), &scope, &error));
}

TEST(InventoryRules, AReadNeedsItsIdItsCodeAndWhereItWasMade)
{
    const InventoryRead good{.readId = "r1", .code = "PAT1", .where = {"0001", "0001", ""}};
    EXPECT_TRUE(inventoryReadError("WS1", good).isEmpty());
    auto with = [&](auto change) {
        InventoryRead r = good;
        change(r);
        return inventoryReadError("WS1", r);
    };
    EXPECT_FALSE(with([](InventoryRead &r) { r.readId.clear(); }).isEmpty());
    EXPECT_FALSE(with([](InventoryRead &r) { r.readId = QString(65, 'x'); }).isEmpty());
    EXPECT_FALSE(with([](InventoryRead &r) { r.code = " \r\n"; }).isEmpty());
    EXPECT_FALSE(with([](InventoryRead &r) { r.code = QString(201, '1'); }).isEmpty());
    EXPECT_FALSE(with([](InventoryRead &r) { r.where.branch.clear(); }).isEmpty());
    EXPECT_FALSE(with([](InventoryRead &r) { r.where.costCentre.clear(); }).isEmpty());
    EXPECT_FALSE(with([](InventoryRead &r) { r.where.sector = "00001"; }).isEmpty());
    EXPECT_FALSE(inventoryReadError("", good).isEmpty());
    EXPECT_FALSE(inventoryReadError(QString(41, 'w'), good).isEmpty());

    InventoryRead parsed;
    QString error;
    ASSERT_TRUE(parseInventoryRead(
        QJsonDocument::fromJson(R"({"readId":" r9 ","code":"PAT1","branch":"0001","costCentre":"0002"})").object(),
        &parsed, &error));
    EXPECT_EQ(parsed.readId, "r9");
    EXPECT_EQ(parsed.where.costCentre, "0002");
    EXPECT_TRUE(parsed.where.sector.isEmpty());
    EXPECT_FALSE(parseInventoryRead(QJsonDocument::fromJson(R"({"readId":1})").object(), &parsed, &error));
    EXPECT_FALSE(parseInventoryRead(QJsonValue(QStringLiteral("PAT1")), &parsed, &error));
}
