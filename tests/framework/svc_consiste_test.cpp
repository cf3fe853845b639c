/*
 * Pins the helper functions of Consiste: padding codes, rounding decimals, choosing masks,
 * trimming text, raising error messages and checking a server's reply. The first tests compare
 * plain input with output, two of them through tables of cases. The last two keep a
 * ScriptedInteraction alive for their whole scope, so the messages raised are recorded there and
 * can be compared by text, type and count.
 */
#include "qvl/core/Abort.h"
#include "qvl/data/DataSet.h"
#include "qvl/data/RowStore.h"
#include "qvl/net/ServerError.h"
#include "qvl/services/Consiste.h"
#include "support/ScriptedInteraction.h"
#include <gtest/gtest.h>

using namespace qvl;

TEST(Consiste, AjustaPadsToTheRegisterWidth)
{
    struct Case {
        const char *code;
        int width;
        const char *expected;
    };
    // Blanks around the code go before the padding, so " 7 " at width 4 gives "0007". A code at or
    // over the width comes back whole ("123" at 2), and an empty or blank one stays empty instead
    // of turning into zeros.
    const Case cases[] = {
        {"1", 2, "01"}, {" 7 ", 4, "0007"}, {"12", 2, "12"}, {"123", 2, "123"},
        {"A", 2, "0A"}, {"", 4, ""},        {"   ", 6, ""},  {"12345", 10, "0000012345"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Consiste::Ajusta(QString::fromUtf8(c.code), c.width), QString::fromUtf8(c.expected))
            << c.code << " / " << c.width;
}

TEST(Consiste, RoundDecRoundsHalfAwayFromZeroOnTheDecimalValue)
{
    struct Case {
        double value;
        int digits;
        double expected;
    };
    // 2.675 and 1.005 have no exact binary form and are stored just below the tie, so rounding the
    // stored value would give 2.67 and 1.0. The expected results follow the decimal as written.
    const Case cases[] = {
        {0.125, 2, 0.13},
        {2.675, 2, 2.68},
        {1.005, 2, 1.01},
        {-0.125, 2, -0.13},
        {-2.675, 2, -2.68},
        {0.124999, 2, 0.12},
        {0.05, 1, 0.1},
        {0.95, 1, 1.0},
        {9.995, 2, 10.0},
        {99.5, 0, 100.0},
        {1.2, 2, 1.2},
        {0.0, 2, 0.0},
        {1234567.895, 2, 1234567.9},
        {-0.004, 2, 0.0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(Consiste::RoundDec(c.value, c.digits), c.expected) << c.value << " @" << c.digits;
}

TEST(Consiste, PictPessGivesTheMaskOfThePersonType)
{
    EXPECT_EQ(Consiste::PictPess("F"), "999.999.999-99;0; ");
    EXPECT_EQ(Consiste::PictPess(" j "), "99.999.999/9999-99;0; ");
    EXPECT_EQ(Consiste::PictPess("X"), "");
    EXPECT_EQ(Consiste::PictPess(""), "");
}

TEST(Consiste, TextHelpers)
{
    EXPECT_TRUE(Consiste::EmptyString("   "));
    EXPECT_FALSE(Consiste::EmptyString(" a "));
    EXPECT_EQ(Consiste::AllTrim("  a b  "), "a b");
    EXPECT_EQ(Consiste::DateMask(), "!99/99/9999;1;_");
}

TEST(Consiste, MensErroShowsAnErrorAndAbortsOnlyWhenAsked)
{
    ScriptedInteraction ui;
    EXPECT_THROW(Consiste::MensErro("Empresa inválida.", true), EAbort);
    EXPECT_NO_THROW(Consiste::MensErro("Só avisa.", false));
    ASSERT_EQ(ui.messages().size(), 2);
    EXPECT_EQ(ui.messages()[0].text, "Empresa inválida.");
    EXPECT_EQ(ui.messages()[0].type, MsgType::Error);
    EXPECT_EQ(ui.messages()[1].text, "Só avisa.");
}

TEST(Consiste, CheckResultServReportsAServerErrorAndPassesAnythingElse)
{
    ScriptedInteraction ui;
    const QVariant error = MakeServerError(-32000, "Bem não encontrado.");
    EXPECT_THROW(Consiste::CheckResultServ(error, true, 0), EAbort);
    // With the flag false the message is still shown, but the failure travels in the result and
    // throws only when the packet is read. That is why the same text is recorded twice.
    const CheckedResult quiet = Consiste::CheckResultServ(error, false, 0);
    EXPECT_TRUE(quiet.failed());
    EXPECT_THROW((void)quiet.packet(), EDatabaseError);
    EXPECT_EQ(ui.messageTexts(), QStringList({"Bem não encontrado.", "Bem não encontrado."}));

    DataPacket packet;
    packet.fields = {FieldDef{"CDEMPRESA", FieldType::String, 2}};
    packet.rows = std::make_shared<RowStore>(packet.fields);
    const CheckedResult ok = Consiste::CheckResultServ(QVariant::fromValue(packet), true, 0);
    EXPECT_FALSE(ok.failed());
    EXPECT_EQ(DataPacket(ok).fields.size(), 1);
    // A plain value passes the check and can be read as text; asking it for a packet throws
    // without adding a message.
    EXPECT_EQ(Consiste::CheckResultServ(QString("42"), true, 0).toString(), "42");
    EXPECT_THROW((void)Consiste::CheckResultServ(QString("42"), true, 0).packet(), EDatabaseError);
    EXPECT_EQ(ui.messages().size(), 2);
}
