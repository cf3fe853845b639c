// Two screens side by side in one MDI area: a focus move from one to the other is a switch of
// screens, so neither the controls nor the panels left behind run their exits; a move inside
// a screen does.
#include "qvl/core/Abort.h"
#include "qvl/ui/Control.h"
#include "qvl/ui/TBtnPesquisa.h"
#include "qvl/ui/TEdit.h"
#include "qvl/ui/TPanel.h"
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

struct Screen {
    QWidget *form = new QWidget;
    qvl::TPanel *panel = new qvl::TPanel(form);
    qvl::TEdit *inPanel = new qvl::TEdit(panel);
    qvl::TEdit *outside = new qvl::TEdit(form);
    qvl::TBtnPesquisa *lookup = new qvl::TBtnPesquisa(panel);
    QStringList log;

    explicit Screen(const QString &name)
    {
        form->setObjectName(name);
        auto *box = new QVBoxLayout(panel);
        box->addWidget(inPanel);
        box->addWidget(lookup);
        lookup->SetAssociate(inPanel);
        auto *layout = new QVBoxLayout(form);
        layout->addWidget(panel);
        layout->addWidget(outside);
        panel->OnExit = [this] { log << "panel exit"; };
        inPanel->OnExit = [this] { log << "edit exit"; };
        lookup->OnClick = [this] { log << "lookup"; };
    }
};

void focus(QWidget *w)
{
    w->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
}

TEST(MdiScreens, AFocusMoveToAnotherScreenRunsNoExitOfTheScreenLeft)
{
    QMainWindow host;
    auto *mdi = new QMdiArea;
    host.setCentralWidget(mdi);
    host.resize(800, 600);
    Screen a(QStringLiteral("frmA")), b(QStringLiteral("frmB"));
    QMdiSubWindow *subA = mdi->addSubWindow(a.form);
    QMdiSubWindow *subB = mdi->addSubWindow(b.form);
    host.show();
    QApplication::setActiveWindow(&host);
    subA->show();
    subB->show();
    mdi->setActiveSubWindow(subA);
    focus(a.inPanel);
    ASSERT_EQ(QApplication::focusWidget(), a.inPanel);
    EXPECT_EQ(qvl::ScreenOf(a.inPanel), subA);
    EXPECT_EQ(qvl::ScreenOf(b.outside), subB);
    EXPECT_EQ(qvl::ScreenOf(&host), &host);

    // A click into the other screen's edit: Qt moves the focus there straight from this one.
    QTest::mouseClick(b.inPanel, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), b.inPanel);
    EXPECT_EQ(mdi->activeSubWindow(), subB);
    EXPECT_TRUE(a.log.isEmpty()) << a.log.join(", ").toStdString();

    // Back on the first screen, a move inside it is a move.
    mdi->setActiveSubWindow(subA);
    focus(a.inPanel);
    b.log.clear();
    focus(a.outside);
    EXPECT_EQ(a.log.join(", ").toStdString(), "edit exit, panel exit");
    EXPECT_TRUE(b.log.isEmpty()) << b.log.join(", ").toStdString();
}

// The lookup button of the edit that has the focus, clicked in an MDI screen: the click lands
// on a control that takes no focus, which would hand the focus to the screen's frame and back.
// The edit and its panel are neither left nor entered, so an exit refusing the empty edit cannot
// bounce the focus between the edit and the frame.
TEST(MdiScreens, AClickOnTheFocusedEditsLookupButtonLeavesNothing)
{
    QMainWindow host;
    auto *mdi = new QMdiArea;
    host.setCentralWidget(mdi);
    host.resize(800, 600);
    Screen a(QStringLiteral("frmA"));
    QMdiSubWindow *sub = mdi->addSubWindow(a.form);
    host.show();
    QApplication::setActiveWindow(&host);
    sub->show();
    mdi->setActiveSubWindow(sub);
    focus(a.inPanel);
    ASSERT_EQ(QApplication::focusWidget(), a.inPanel);
    a.panel->OnEnter = [&] { a.log << "panel enter"; };
    a.inPanel->OnEnter = [&] { a.log << "edit enter"; };
    int refusals = 0;
    a.panel->OnExit = [&] {
        ++refusals;
        a.inPanel->setFocus();
        qvl::Abort();
    };
    a.log.clear();

    QTest::mouseClick(a.lookup, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(a.log.join(", ").toStdString(), "lookup");
    EXPECT_EQ(refusals, 0);
    EXPECT_EQ(QApplication::focusWidget(), a.inPanel);
    EXPECT_EQ(a.lookup->focusPolicy(), Qt::NoFocus);

    // Leaving for a control still is an exit, refused here.
    focus(a.outside);
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(QApplication::focusWidget(), a.inPanel);
}

} // namespace
