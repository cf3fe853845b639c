/*
 * Checks TMessages from loading to display: "key|text" lines are parsed from a string or a file,
 * looked up by key, and shown through the interaction service. The tests feed it the same kTable,
 * whose lines each bring in a parsing rule or an ordinary entry. ShowMsg joins both halves, since
 * it resolves the key first and then returns the button that was answered.
 */
#include "qvl/services/Messages.h"
#include "support/ScriptedInteraction.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qvl;

namespace {
const char *kTable = "EMP_INV|Empresa inválida.\n"
                     "TPAprop_Inf|Informe o tipo de apropriação.\r\n"
                     "emp_inv|Segunda definição ignorada.\n"
                     "\n"
                     "linha sem separador\n"
                     "ESCOLHE_NOME|Deseja copiar a descrição do produto para o nome do bem? \n"
                     "TITULO|Grupo|Nenhum grupo cadastrado.\n";
}

TEST(Messages, LookupRules)
{
    TMessages msg;
    msg.LoadFromText(QString::fromUtf8(kTable));
    struct Case {
        const char *key;
        const char *text;
    };
    const Case cases[] = {
        {"EMP_INV", "Empresa inválida."},                  // first definition wins
        {"Emp_Inv", "Empresa inválida."},                  // any letter case
        {"TPAPROP_INF", "Informe o tipo de apropriação."}, // mixed-case key, CRLF line
        {"tpaprop_inf", "Informe o tipo de apropriação."},
        {"ESCOLHE_NOME", "Deseja copiar a descrição do produto para o nome do bem? "}, // trailing blank kept
        {"TITULO", "Grupo|Nenhum grupo cadastrado."},                                  // only the first "|" separates
        {"NAO_EXISTE", "NAO_EXISTE"},                                                  // missing key yields the key
    };
    for (const Case &c : cases)
        EXPECT_EQ(msg.Msg(QString::fromUtf8(c.key)), QString::fromUtf8(c.text)) << c.key;
    // Seven lines leave four messages: the repeated "emp_inv", the empty line and the line without
    // a separator do not count.
    EXPECT_EQ(msg.Count(), 4);
}

TEST(Messages, LoadsFromAFileAndRefusesAMissingOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tela.msg");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kTable);
    // Closing flushes the buffered bytes; the loader opens the file by its path and could
    // otherwise find it incomplete.
    f.close();
    TMessages msg;
    msg.LoadFromResource(path);
    EXPECT_EQ(msg.Msg("emp_inv"), "Empresa inválida.");
    // A missing file throws, unlike a missing key, which just yields itself.
    EXPECT_THROW(msg.LoadFromResource(dir.filePath("nada.msg")), std::runtime_error);
}

TEST(Messages, ShowMsgAsksThroughTheServiceAndReturnsTheButton)
{
    ScriptedInteraction ui;
    TMessages msg;
    msg.LoadFromText(QString::fromUtf8(kTable));
    // Answers are queued beforehand and used in order, so the first ShowMsg gets mrYes and the
    // second mrNo. The two spellings of the key reach the same text, trailing blank included.
    ui.answerMessage(mrYes);
    ui.answerMessage(mrNo);
    EXPECT_EQ(msg.ShowMsg("escolhe_nome", MsgType::Confirmation, mbYesNo, 0), mrYes);
    EXPECT_EQ(msg.ShowMsg("ESCOLHE_NOME", MsgType::Confirmation, mbYesNo, 0), mrNo);
    ASSERT_EQ(ui.messages().size(), 2);
    EXPECT_EQ(ui.messages()[0].text, "Deseja copiar a descrição do produto para o nome do bem? ");
    EXPECT_EQ(ui.messages()[0].type, MsgType::Confirmation);
    EXPECT_EQ(ui.messages()[0].buttons, mbYesNo);
}
