// The interaction interface sits in the bottom layer; the Qt dialogs above it register
// themselves as the production service when the library loads.
#include "dialogs/QtInteraction.h"
#include "qvl/core/Interaction.h"
#include <gtest/gtest.h>

using namespace qvl;

namespace {

// Answers with fixed values and shows no window, so a reply of mrYes can only have come through
// this object.
struct Answering : IInteraction {
    int message(QWidget *, const QString &, MsgType, int) override { return mrYes; }
    bool lookup(QWidget *, TDataSet &, const QString &) override { return false; }
    QString pickList(QWidget *, TDataSet &, const QString &, const QString &, bool *) override { return {}; }
    QString openFile(QWidget *, const QString &, const QString &) override { return {}; }
    int execModal(QDialog *) override { return mrCancel; }
};

TEST(InteractionService, ProductionIsTheQtDialogsUntilAnotherIsInstalled)
{
    // Passing nullptr uninstalls whatever was set and brings the Qt dialogs back; the previous
    // object is returned and kept to be restored at the end.
    IInteraction *before = SetInteraction(nullptr);
    EXPECT_NE(dynamic_cast<QtInteraction *>(&Interaction()), nullptr);

    Answering scripted;
    SetInteraction(&scripted);
    EXPECT_EQ(&Interaction(), &scripted);
    EXPECT_EQ(Interaction().message(nullptr, "?", MsgType::Confirmation, mbYesNo), mrYes);

    // The swap must come before scripted goes out of scope, because the service hands out that
    // very object and not a copy.
    EXPECT_EQ(SetInteraction(before), &scripted);
}

TEST(InteractionService, TitleSplitsIntoCaptionAndEmptyListText)
{
    EXPECT_EQ(TitleCaption("Grupos|Nenhum grupo cadastrado"), "Grupos");
    EXPECT_EQ(TitleEmptyText("Grupos|Nenhum grupo cadastrado"), "Nenhum grupo cadastrado");
    // Without a bar the whole title is the caption and the empty-list text is blank.
    EXPECT_EQ(TitleCaption("Grupos"), "Grupos");
    EXPECT_EQ(TitleEmptyText("Grupos"), "");
}

} // namespace
