// The production dialogs as a clerk meets them: "Não" is the Enter answer of a question that
// destroys something, and the lookup searches the column the data set names.
#include "dialogs/QtInteraction.h"
#include "qvl/data/ClientDataSet.h"
#include <QApplication>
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

} // namespace
