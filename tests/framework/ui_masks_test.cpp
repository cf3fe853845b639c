// Masked edits as a clerk uses them: a click anywhere into an empty mask starts typing on its
// first free position, a click into a filled one selects everything; the same for a focus by
// key. Bound edits show a mask set after the data was loaded at once.
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/DataSource.h"
#include "qvl/ui/TDBEdit.h"
#include "qvl/ui/TDateEditPlus.h"
#include "qvl/ui/TEdit.h"
#include "qvl/ui/TMaskEdit.h"
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace qvl;

namespace {

struct MaskFixture : ::testing::Test {
    QWidget window;
    TEdit *before = new TEdit(&window); // where the focus starts
    TMaskEdit *company = new TMaskEdit(&window);
    TDateEditPlus *date = new TDateEditPlus(&window);
    TMaskEdit *cnpj = new TMaskEdit(&window);

    void SetUp() override
    {
        auto *lay = new QVBoxLayout(&window);
        for (QWidget *w : std::initializer_list<QWidget *>{before, company, date, cnpj})
            lay->addWidget(w);
        company->setEditMask(QStringLiteral("99;0; "));
        cnpj->setEditMask(QStringLiteral("99.999.999/9999-99;0;_"));
        window.resize(400, 200);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        before->setFocus();
    }
    // A click near the right end of the edit, where an empty mask has no room left.
    static void clickAtEnd(QWidget *w)
    {
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() - 30, w->height() / 2));
    }
};

TEST_F(MaskFixture, TypingAfterAClickOrAFocusLandsInTheMask)
{
    struct Target {
        TMaskEdit *edit;
        const char *keys;
        const char *expected;
    };
    const Target targets[] = {
        {company, "9", "9"},
        {date, "31122025", "31/12/2025"},
        {cnpj, "11222333000181", "11222333000181"},
    };
    for (bool byClick : {true, false})
        for (const Target &t : targets) {
            SCOPED_TRACE(std::string(t.edit == company ? "company"
                                     : t.edit == date  ? "date"
                                                       : "cnpj") +
                         (byClick ? " by click" : " by tab"));
            t.edit->clear();
            before->setFocus();
            QCoreApplication::processEvents();
            if (byClick) {
                clickAtEnd(t.edit);
            } else {
                t.edit->setFocus(Qt::TabFocusReason);
                QCoreApplication::processEvents();
            }
            ASSERT_TRUE(t.edit->hasFocus());
            QTest::keyClicks(t.edit, QString::fromLatin1(t.keys));
            EXPECT_EQ(t.edit->Text(), QString::fromLatin1(t.expected));
        }
}

TEST_F(MaskFixture, AFilledMaskIsSelectedWholeSoTypingReplacesIt)
{
    for (bool byClick : {true, false}) {
        SCOPED_TRACE(byClick ? "by click" : "by tab");
        date->SetDate(QDate(2024, 1, 1));
        before->setFocus();
        QCoreApplication::processEvents();
        if (byClick)
            clickAtEnd(date);
        else
            date->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        EXPECT_EQ(date->selectedText(), QStringLiteral("01/01/2024"));
        QTest::keyClicks(date, QStringLiteral("15082025"));
        EXPECT_EQ(date->GetDate(), QDate(2025, 8, 15));
    }
    // A second click into the focused, filled edit places the cursor where it lands, so one
    // digit can be corrected.
    QTest::mouseClick(date, Qt::LeftButton, Qt::NoModifier, QPoint(8, date->height() / 2));
    EXPECT_FALSE(date->hasSelectedText());
}

TEST(BoundMask, AMaskSetAfterTheLoadIsShownAtOnce)
{
    QWidget window;
    auto *edit = new TDBEdit(&window);
    TClientDataSet cds;
    TDataSource src;
    cds.AddField(QStringLiteral("NRINSJURFORN"), FieldType::String, 20);
    cds.CreateDataSet();
    cds.Append();
    cds.FieldByName(QStringLiteral("NRINSJURFORN"))->SetAsString(QStringLiteral("11222333000181"));
    cds.Post();
    src.SetDataSet(&cds);
    edit->setDataField(QStringLiteral("NRINSJURFORN"));
    edit->setDataSource(&src);
    window.show();
    EXPECT_EQ(edit->text(), QStringLiteral("11222333000181"));
    cds.FieldByName(QStringLiteral("NRINSJURFORN"))->SetEditMask(QStringLiteral("99.999.999/9999-99;0;_"));
    EXPECT_EQ(edit->text(), QStringLiteral("11.222.333/0001-81"));

    // An empty bound mask takes what is typed after a click anywhere into it.
    auto *other = new TEdit(&window);
    other->move(0, 60);
    other->show();
    window.resize(400, 120);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    cds.Edit();
    cds.FieldByName(QStringLiteral("NRINSJURFORN"))->Clear();
    other->setFocus();
    edit->resize(300, edit->height());
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(edit->width() - 20, edit->height() / 2));
    QTest::keyClicks(edit, QStringLiteral("99888777000166"));
    other->setFocus();
    EXPECT_EQ(cds.FieldByName(QStringLiteral("NRINSJURFORN"))->AsString(), QStringLiteral("99888777000166"));
}

} // namespace
