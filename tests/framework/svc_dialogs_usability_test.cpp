// The production dialogs as a clerk meets them: "Não" is the Enter answer of a question that
// destroys something, and the lookup searches the column the data set names.
#include "dialogs/QtInteraction.h"
#include "qvl/data/ClientDataSet.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qvl;

namespace {

// Queues act for the dialog that the next call will open. That call blocks until the dialog
// closes, so the order cannot be swapped; while no modal widget is active, the lambda queues
// itself again.
void whenModal(std::function<void(QWidget *)> act)
{
    QTimer::singleShot(0, [act] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w) {
            whenModal(act);
            return;
        }
        act(w);
    });
}

TEST(QtInteractionUsability, DeleteConfirmationAnswersNaoToEnter)
{
    whenModal([](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Não"));
        // The key goes to the box and not to a button, so it is the default button that answers,
        // and ConfirmaExclusao yields false.
        QTest::keyClick(box, Qt::Key_Return);
    });
    QtInteraction production;
    // ConfirmaExclusao takes no interaction argument and uses the installed one. The previous one
    // is put back because production is a local object and must not stay installed after the test.
    IInteraction *before = SetInteraction(&production);
    EXPECT_FALSE(ConfirmaExclusao(nullptr));
    SetInteraction(before);
}

TEST(QtInteractionUsability, LookupSearchesTheNamedFieldFirst)
{
    TClientDataSet cds;
    cds.AddField(QStringLiteral("CODIGO"), FieldType::String, 4);
    cds.AddField(QStringLiteral("NOME"), FieldType::String, 20);
    cds.CreateDataSet();
    for (auto [code, name] : {std::pair{"0001", "Torno"}, std::pair{"0002", "Prensa"}, std::pair{"0003", "Fresa"}}) {
        cds.Append();
        cds.FieldByName(QStringLiteral("CODIGO"))->SetAsString(QString::fromLatin1(code));
        cds.FieldByName(QStringLiteral("NOME"))->SetAsString(QString::fromLatin1(name));
        cds.Post();
    }
    // With this property the search starts on NOME without a click on the header. "pre" finds
    // "Prensa", so the cursor moves from the last row appended, "0003", to "0002"; no CODIGO holds
    // that text.
    cds.setProperty("searchField", QStringLiteral("NOME"));
    whenModal([](QWidget *w) {
        auto *search = w->findChild<QLineEdit *>(QStringLiteral("edtPesquisa"));
        ASSERT_NE(search, nullptr);
        QTest::keyClicks(search, QStringLiteral("pre"));
        QTest::keyClick(search, Qt::Key_Return);
    });
    QtInteraction production;
    EXPECT_TRUE(production.lookup(nullptr, cds, QStringLiteral("Bens|Não há bens")));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("CODIGO"))->AsString(), QStringLiteral("0002"));
}

// A supplier list as the lookups show it: the CNPJ first, the name, then the code.
void fillSuppliers(TClientDataSet &cds)
{
    cds.AddField(QStringLiteral("NRINSJURFORN"), FieldType::String, 18);
    cds.AddField(QStringLiteral("NMFANTFORN"), FieldType::String, 40);
    cds.AddField(QStringLiteral("CDFORNECED"), FieldType::String, 6);
    cds.CreateDataSet();
    const char *rows[][3] = {{"11.222.333/0001-81", "Aço Forte Ltda", "F00001"},
                             {"22.333.444/0001-90", "Auto Peças Movimento", "F00002"},
                             {"33.444.555/0001-12", "Movimax Transportes", "F00003"},
                             {"44.555.666/0001-05", "Ótica Central", "F00004"}};
    for (const auto &r : rows) {
        cds.Append();
        for (int i = 0; i < 3; ++i)
            cds.Fields()[i]->SetAsString(QString::fromUtf8(r[i]));
        cds.Post();
    }
    cds.First();
}

// The search goes to the column the text is typed for (the name for words, the columns in
// order for a number), then to any column, first at the start of a text, then inside it; the
// label names the column that matched; with no match nothing stays chosen and Enter keeps
// the dialog open until it is cancelled.
TEST(QtInteractionUsability, LookupSearchesTheColumnTheTextIsTypedFor)
{
    const struct {
        const char *typed;
        const char *chosen; // CDFORNECED picked by Enter; nullptr: nothing matches
        const char *label;
    } cases[] = {
        {"Movi", "F00003", "Pesquisar (NMFANTFORN):"},
        {"movimento", "F00002", "Pesquisar (NMFANTFORN):"}, // inside a name, any case
        {"otica", "F00004", "Pesquisar (NMFANTFORN):"},     // without accents
        {"22.3", "F00002", "Pesquisar (NRINSJURFORN):"},
        {"F00004", "F00004", "Pesquisar (CDFORNECED):"},
        {"Xingu", nullptr, "Pesquisar (NMFANTFORN):"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        TClientDataSet cds;
        fillSuppliers(cds);
        QString label, result;
        whenModal([&](QWidget *w) {
            auto *search = w->findChild<QLineEdit *>(QStringLiteral("edtPesquisa"));
            ASSERT_NE(search, nullptr);
            EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("lblPesquisa"))->text(), "Pesquisar (NMFANTFORN):")
                << "the name is searched first";
            QTest::keyClicks(search, QString::fromUtf8(c.typed));
            label = w->findChild<QLabel *>(QStringLiteral("lblPesquisa"))->text();
            result = w->findChild<QLabel *>(QStringLiteral("lblResultado"))->text();
            QTest::keyClick(search, Qt::Key_Return);
            if (w->isVisible()) // nothing to pick: the user cancels
                w->findChild<QPushButton *>(QStringLiteral("btnCancelar"))->click();
        });
        QtInteraction production;
        const bool picked = production.lookup(nullptr, cds, QStringLiteral("Fornecedor|Não há fornecedores"));
        EXPECT_EQ(label, QString::fromLatin1(c.label));
        EXPECT_EQ(picked, c.chosen != nullptr);
        EXPECT_EQ(cds.FieldByName(QStringLiteral("CDFORNECED"))->AsString(),
                  QString::fromLatin1(c.chosen ? c.chosen : "F00001"));
        EXPECT_EQ(result, c.chosen ? QString() : QStringLiteral("Nenhum registro encontrado."));
    }
}

} // namespace
