// The asset screen's Histórico: the current asset's changes, newest first, each field by its
// caption on the screen, filtered by field and period.
#include "AssetScreenFixture.h"
#include "history/TfrmHistoricoBem.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>

namespace qpx::test {

// Adds nothing to AssetScreen; the separate name only groups these tests as their own suite with
// the same set-up and helpers.
class AssetHistoryScreen : public AssetScreen {};

TEST_F(AssetHistoryScreen, ListsTheCurrentAssetsChangesNewestFirstAndFilters)
{
    // 901 and 902 belong to asset 0000000001 and 903 to 0000000002, so a list that ignored DSCHAVE
    // would show three rows instead of two. The numbers start above 900 so that the DELETE at the
    // end finds exactly these rows.
    exec("INSERT INTO HISTALTERACAO (NRHISTALTERACAO, DTHISTALTERACAO, CDOPERADOR, DSESTACAO, IDEVENTO, NMTABELA,"
         " CDEMPRESA, DSCHAVE, NMCAMPO, DSVALORANT, DSVALORNOVO, HASHREGISTRO) VALUES"
         " (901, '2025-01-10T09:00:00', 'TESTE', '127.0.0.1', 'A', 'BEMATIVO', '01', '01|0000000001', 'NMBEMATIVO',"
         " 'Mesa', 'Mesa nova', 'h1'),"
         " (902, '2025-02-15T10:00:00', 'TESTE', '127.0.0.1', 'A', 'BEMATIVO', '01', '01|0000000001',"
         " 'CDPATRIBEMATIVO', 'P1', 'P2', 'h2'),"
         " (903, '2025-03-01T11:00:00', 'TESTE', '127.0.0.1', 'A', 'BEMATIVO', '01', '01|0000000002', 'NMBEMATIVO',"
         " 'Outro', 'Outro bem', 'h3')");
    ASSERT_NO_FATAL_FAILURE(openCompany(QStringLiteral("01")));
    ASSERT_NO_FATAL_FAILURE(goToAsset("0000000001"));
    auto *action = find<QAction>("actHistorico");
    ASSERT_TRUE(action->isEnabled());
    // Captions come from the dataset's fields, so the test follows a renamed label instead of
    // repeating its text.
    const QString nameCaption = cdsBem()->FieldByName("NMBEMATIVO")->DisplayLabel();
    const QString codeCaption = cdsBem()->FieldByName("CDPATRIBEMATIVO")->DisplayLabel();

    ScriptedInteraction ui;
    bool shown = false;
    // The dialog is modal, so the checks must be registered before trigger() and run while it is
    // open.
    ui.answerModal([&](QDialog *d) {
        auto *dialog = qobject_cast<TfrmHistoricoBem *>(d);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return int(QDialog::Rejected);
        // Without this flag the test would pass even if the dialog never opened, since none of the
        // checks in here would run.
        shown = true;
        auto *grid = dialog->findChild<qvl::TDBGrid *>(QStringLiteral("dbgHistorico"));
        EXPECT_EQ(dialog->ShownCount(), 2);
        // Row 0 is 902 of 15 February and row 1 is 901 of 10 January.
        EXPECT_EQ(grid->CellText(0, "CAMPO"), codeCaption);
        EXPECT_EQ(grid->CellText(0, "ALTERACAO"), QStringLiteral("P1 → P2"));
        EXPECT_EQ(grid->CellText(1, "ALTERACAO"), QStringLiteral("Mesa → Mesa nova"));
        EXPECT_TRUE(grid->CellText(1, "OPERADOR").startsWith(QStringLiteral("TESTE")));
        auto *field = dialog->findChild<QComboBox *>(QStringLiteral("cbxCampo"));
        field->setCurrentIndex(field->findText(nameCaption));
        EXPECT_EQ(dialog->ShownCount(), 1);
        EXPECT_EQ(grid->CellText(0, "CAMPO"), nameCaption);
        // Index 0 lifts the field filter, so the period is tried alone: from 1 February, 901 drops
        // out and 902 stays.
        field->setCurrentIndex(0);
        dialog->findChild<QDateEdit *>(QStringLiteral("dtpInicio"))->setDate(QDate(2025, 2, 1));
        EXPECT_EQ(dialog->ShownCount(), 1);
        EXPECT_EQ(grid->CellText(0, "CAMPO"), codeCaption);
        // With the start still at 1 February, the period ends on the 10th, before 902 of the 15th,
        // and nothing is left.
        dialog->findChild<QDateEdit *>(QStringLiteral("dtpFim"))->setDate(QDate(2025, 2, 10));
        EXPECT_EQ(dialog->ShownCount(), 0);
        return int(QDialog::Rejected);
    });
    action->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    exec("DELETE FROM HISTALTERACAO WHERE NRHISTALTERACAO > 900");
}

} // namespace qpx::test
