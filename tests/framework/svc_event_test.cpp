/*
 * Fixes the contract of RunEvent as the boundary around an event handler, and of the wait display
 * it has to clear. RunEvent returns true when the handler finishes and false when an exception
 * ended it; an abort stays silent, while other failures are shown as errors. An abort in a nested
 * boundary travels on to the outer one, unless a ModalLoopScope stands between them. The Showavi
 * level must be back at zero once the boundary is left.
 */
#include "qvl/core/Abort.h"
#include "qvl/core/Showavi.h"
#include "qvl/data/DataSet.h"
#include "qvl/services/Consiste.h"
#include "support/ScriptedInteraction.h"
#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

using namespace qvl;

TEST(RunEvent, EndsQuietlyOnAbortAndShowsOtherFailures)
{
    ScriptedInteraction ui;
    EXPECT_TRUE(RunEvent([] {}));
    EXPECT_FALSE(RunEvent([] { Abort(); }));
    EXPECT_TRUE(ui.messages().isEmpty());

    EXPECT_FALSE(RunEvent([] { throw EDatabaseError("Campo 'X' não encontrado."); }));
    EXPECT_FALSE(RunEvent([] { throw std::runtime_error("falha qualquer"); }));
    // An int carries no message text, so the boundary falls back to its general "Erro
    // inesperado.".
    EXPECT_FALSE(RunEvent([] { throw 42; }));
    EXPECT_EQ(ui.messageTexts(), QStringList({"Campo 'X' não encontrado.", "falha qualquer", "Erro inesperado."}));
    EXPECT_EQ(ui.count(MsgType::Error), 3);
    EXPECT_FALSE(InEvent());
}

TEST(RunEvent, InnerBoundaryPassesTheAbortToTheOutermost)
{
    ScriptedInteraction ui;
    bool afterInner = false;
    bool innerDepth = false;
    const bool ran = RunEvent([&] {
        // The inner call does not return here: MensErro shows its message and aborts, and the
        // inner boundary lets the abort through because another event encloses it. The single
        // recorded message shows that the outer one adds nothing.
        RunEvent([&] {
            innerDepth = InEvent();
            Consiste::MensErro("Código não cadastrado.");
        });
        afterInner = true; // the handler's abort must stop the action that called it
    });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(innerDepth);
    EXPECT_FALSE(afterInner);
    EXPECT_EQ(ui.messageTexts(), QStringList({"Código não cadastrado."}));
    EXPECT_FALSE(InEvent());
}

TEST(RunEvent, AnEventInsideAModalLoopEndsThereAndTheCallerGoesOn)
{
    ScriptedInteraction ui;
    bool innerEnded = false, callerWentOn = false;
    const bool ran = RunEvent([&] {
        {
            // What a dialog's exec() does: the user's events in it are boundaries of their own.
            ModalLoopScope loop;
            EXPECT_FALSE(InEvent());
            innerEnded = !RunEvent([] { Consiste::MensErro("Fornecedor não cadastrado."); });
        }
        EXPECT_TRUE(InEvent());
        callerWentOn = true;
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(innerEnded);
    EXPECT_TRUE(callerWentOn);
    EXPECT_EQ(ui.messageTexts(), QStringList({"Fornecedor não cadastrado."}));
}

TEST(Showavi, NestsAndIsRemovedWhenTheWorkFails)
{
    ScriptedInteraction ui;
    QWidget form;
    form.resize(200, 100);
    ASSERT_EQ(ShowAviLevel(), 0);
    EXPECT_FALSE(RunEvent([&] {
        // Both guards live inside the handler, so unwinding destroys them before RunEvent returns
        // and the level falls from 2 to 0. The panel and the wait cursor must go with them.
        BusyGuard outer(&form, saPanel);
        EXPECT_NE(form.findChild<QWidget *>("qvlShowAvi"), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        BusyGuard inner(&form, saCursor);
        EXPECT_EQ(ShowAviLevel(), 2);
        throw std::runtime_error("servidor caiu");
    }));
    EXPECT_EQ(ShowAviLevel(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(form.findChild<QWidget *>("qvlShowAvi"), nullptr);

    // A handler that forgot DeactiveShowAvi before aborting: the boundary takes it down.
    EXPECT_FALSE(RunEvent([&] {
        ActiveShowAvi(&form, saPanel);
        Abort();
    }));
    EXPECT_EQ(ShowAviLevel(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(form.findChild<QWidget *>("qvlShowAvi"), nullptr);
    // The level stops at 0 and does not turn negative, which would upset the count of later
    // activations.
    DeactiveShowAvi(); // an extra one is harmless
    EXPECT_EQ(ShowAviLevel(), 0);
}
