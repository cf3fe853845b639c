// A reload that keeps the current asset runs the list's scroll reaction (details, the
// operation count's GetOperacaoBem) once, on that asset, not for the first row before.
#include "AssetScreenFixture.h"
#include "asset/TfrmManutBem.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/Field.h"
#include <QTest>
#include <gtest/gtest.h>

namespace {

using qpx::test::AssetScreen;

TEST_F(AssetScreen, AReloadThatKeepsTheAssetScrollsOnceOntoIt)
{
    openCompany(QStringLiteral("1"));
    showPage("tshFormulario"); // where a scroll also counts the asset's operations
    goToAsset("0000000003");
    QStringList scrolledTo;
    auto react = cdsBem()->AfterScroll;
    ASSERT_TRUE(react);
    cdsBem()->AfterScroll = [&](qvl::TDataSet &ds) {
        scrolledTo << ds.FieldByName("CDBEMATIVO")->AsString();
        react(ds);
    };

    QTest::mouseClick(widget("sbtVerificar"), Qt::LeftButton);
    EXPECT_EQ(scrolledTo, QStringList{"0000000003"});
    EXPECT_EQ(currentAsset(), QStringLiteral("0000000003"));

    // Gone: once, on the first row.
    scrolledTo.clear();
    GoneAsset gone;
    QTest::mouseClick(widget("sbtVerificar"), Qt::LeftButton);
    EXPECT_EQ(scrolledTo, QStringList{"0000000001"});
    EXPECT_EQ(currentAsset(), QStringLiteral("0000000001"));
}

} // namespace
