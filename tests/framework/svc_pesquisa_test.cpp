/*
 * Exercises the single-row lookup and the multi-key pick list of Pesquisa over an in-memory data
 * set, with ScriptedInteraction answering in place of the dialogs. A step loads rows, queues an
 * answer and calls the search; the outcome shows in the return value, the current row or the list
 * argument. The last test turns to ScriptedInteraction itself and expects its misuse to be
 * reported as a test failure.
 */
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/data/RowStore.h"
#include "qvl/services/Pesquisa.h"
#include "support/ScriptedInteraction.h"
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace qvl;

namespace {
DataPacket groups(int n)
{
    DataPacket p;
    p.fields = {FieldDef{"CDGRUPOBEM", FieldType::String, 6}, FieldDef{"NMGRUPOBEM", FieldType::String, 40}};
    p.rows = std::make_shared<RowStore>(p.fields);
    for (int i = 1; i <= n; ++i) {
        const int row = p.rows->appendRow();
        // Pads to six digits with zeros, so 2 becomes "000002". With n = 0 the packet has its
        // fields but no rows, which is the empty list of the tests.
        p.rows->setValue(row, 0, QString("%1").arg(i, 6, 10, QChar('0')));
        p.rows->setValue(row, 1, QString("Grupo %1").arg(i));
    }
    return p;
}
// The text after "|" is the message for an empty list; the interaction still receives the whole
// string as title.
const QString kTitle = "Grupo de Bem|Não há grupos cadastrados.";
} // namespace

TEST(Pesquisa, LookupChoosesTheRowAndReportsAnEmptyList)
{
    ScriptedInteraction ui;
    TClientDataSet cds;
    TDataSource dts;
    dts.SetDataSet(&cds);

    cds.SetData(groups(0));
    EXPECT_FALSE(Pesquisa::Pesquisar(&dts, kTitle, false, true));
    EXPECT_EQ(ui.messageTexts(), QStringList({"Não há grupos cadastrados."}));
    EXPECT_TRUE(ui.lookups().isEmpty());
    // The last argument false keeps the empty list silent, so the count stays at 1.
    EXPECT_FALSE(Pesquisa::Pesquisar(&dts, kTitle, false, false));
    EXPECT_EQ(ui.messages().size(), 1);

    cds.SetData(groups(3));
    ui.chooseRow("CDGRUPOBEM", "000002");
    EXPECT_TRUE(Pesquisa::Pesquisar(&dts, kTitle, false, true));
    EXPECT_EQ(cds.FieldByName("NMGRUPOBEM")->AsString(), "Grupo 2");
    ASSERT_EQ(ui.lookups().size(), 1);
    EXPECT_EQ(ui.lookups()[0].title, kTitle);
    EXPECT_EQ(ui.lookups()[0].rowCount, 3);

    ui.cancelLookup();
    EXPECT_FALSE(Pesquisa::Pesquisar(&cds, kTitle, false, true));

    cds.SetData(groups(1));
    EXPECT_TRUE(Pesquisa::Pesquisar(&cds, kTitle, true, true)); // single row: no dialog
    // The two lookups are the chosen and the cancelled one; the single row was accepted without a
    // third.
    EXPECT_EQ(ui.lookups().size(), 2);
    EXPECT_THROW(Pesquisa::Pesquisar(static_cast<TDataSet *>(nullptr), kTitle), EDatabaseError);
}

TEST(Pesquisa, PickListJoinsTheMarkedKeysInListOrder)
{
    ScriptedInteraction ui;
    TClientDataSet cds;
    cds.SetData(groups(4));
    QString list = "T";
    ui.pickKeys({"000004", "000001"});
    EXPECT_TRUE(Pesquisa::PesquisaLista(&cds, "CDGRUPOBEM", kTitle, false, list));
    EXPECT_EQ(list, "000001_000004");

    // Confirming with nothing marked succeeds and empties the list, whereas a cancel or an empty
    // data set returns false and leaves the caller's list as it was.
    ui.pickKeys({});
    EXPECT_TRUE(Pesquisa::PesquisaLista(&cds, "CDGRUPOBEM", kTitle, false, list));
    EXPECT_EQ(list, "");

    list = "000002";
    ui.cancelPick();
    EXPECT_FALSE(Pesquisa::PesquisaLista(&cds, "CDGRUPOBEM", kTitle, false, list));
    EXPECT_EQ(list, "000002");

    cds.SetData(groups(0));
    EXPECT_FALSE(Pesquisa::PesquisaLista(&cds, "CDGRUPOBEM", kTitle, false, list));
    EXPECT_EQ(list, "000002");
    EXPECT_EQ(ui.lastMessage(), "Não há grupos cadastrados.");
}

TEST(ScriptedInteractionTest, AnUnexpectedModalFailsTheTestAndGetsTheSafeAnswer)
{
    // The statements below run out of this scope: they reach the data set through a static.
    static TClientDataSet *cds = nullptr;
    TClientDataSet local;
    local.SetData(groups(2));
    cds = &local;
    // The macro demands exactly one failure containing the given text. The inner EXPECT must
    // therefore hold, as a wrong answer would add a second failure.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedInteraction ui;
            EXPECT_FALSE(Pesquisa::Pesquisar(cds, kTitle));
        },
        "unexpected lookup");
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedInteraction ui;
            EXPECT_EQ(ui.message(nullptr, "Excluir?", MsgType::Confirmation, mbYesNo), mrNo);
        },
        "unexpected confirmation message");
    // Nothing in this block asks a question, so the failure comes when ui is destroyed with its
    // answer still queued.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedInteraction ui;
            ui.answerMessage(mrYes);
        },
        "never asked for");
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedInteraction ui;
            QString list;
            ui.pickKeys({"999999"});
            Pesquisa::PesquisaLista(cds, "CDGRUPOBEM", kTitle, false, list);
        },
        "does not offer 999999");
}
