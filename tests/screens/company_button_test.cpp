// The company's lookup button clicked while the company field has the focus, on every screen
// that has one: the click takes no focus, so the field is not left (no refusal of an empty or
// unknown code, no focus handed back and forth until the stack runs out) and the lookup opens.
#include "AssetScreenFixture.h"
#include "close/TfrmCalculoMensal.h"
#include "shared/ModuleVariables.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace qpx::test;

namespace {

// Ends the test program with a failure when a step does not come back in time, so that a focus
// loop fails the run instead of hanging it.
class Watchdog {
public:
    Watchdog(const std::string &what, int seconds)
        : m_thread([this, what, seconds] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; })) {
                  std::fprintf(stderr, "FAILED: %s did not come back within %d s\n", what.c_str(), seconds);
                  std::fflush(stderr);
                  std::_Exit(1);
              }
          })
    {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

class CompanyButton : public AssetScreen {
protected:
    static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(setUpSuiteOn("monthly_close.sql")); }
    // The screen's form, opened as its menu item opens it.
    QWidget *open(const char *screen)
    {
        if (QLatin1String(screen) == QLatin1String("frmCalculoMensal")) {
            CriaCalculoMensal();
            QCoreApplication::processEvents();
            return frmCalculoMensal;
        }
        return frmManutBem;
    }
    template <class T> static T *on(QWidget *form, const char *name)
    {
        T *w = form ? form->findChild<T *>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

TEST_F(CompanyButton, AClickWhileTheFieldHasTheFocusOpensTheLookupWithoutLeavingTheField)
{
    const struct {
        const char *screen;
        const char *typed; // "" empty, "99" a company that does not exist
    } cases[] = {{.screen = "frmManutBem", .typed = ""},
                 {.screen = "frmManutBem", .typed = "99"},
                 {.screen = "frmCalculoMensal", .typed = ""},
                 {.screen = "frmCalculoMensal", .typed = "99"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " with \"" + c.typed + "\"");
        QWidget *form = open(c.screen);
        ASSERT_NE(form, nullptr);
        auto *med = on<qvl::TCustomEdit>(form, "medEmpresa");
        ASSERT_NE(med, nullptr);
        focus(med);
        med->clear();
        QTest::keyClicks(med, QString::fromLatin1(c.typed));
        ASSERT_EQ(QApplication::focusWidget(), med);

        {
            ScriptedInteraction ui;
            ui.cancelLookup();
            Watchdog guard(std::string("the click on btpEmpresa of ") + c.screen, 20);
            QTest::mouseClick(on<QWidget>(form, "btpEmpresa"), Qt::LeftButton);
            QCoreApplication::processEvents();
            EXPECT_EQ(ui.lookups().size(), 1);
            EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
            EXPECT_EQ(QApplication::focusWidget(), med);
            EXPECT_EQ(med->text().trimmed(), QString::fromLatin1(c.typed));
        }

        // A company chosen goes the way of one typed.
        ScriptedInteraction ui;
        ui.chooseRow(QStringLiteral("CDEMPRESA"), QStringLiteral("01"));
        if (form == frmManutBem)
            confirmFilterWithAll(ui);
        Watchdog guard(std::string("the choice from btpEmpresa of ") + c.screen, 20);
        QTest::mouseClick(on<QWidget>(form, "btpEmpresa"), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
        EXPECT_EQ(med->text(), QStringLiteral("01"));
        EXPECT_FALSE(on<qvl::TCustomEdit>(form, "edtNmEmpresa")->text().isEmpty());
        if (form == frmManutBem)
            EXPECT_TRUE(cdsBem()->Active());
        else
            EXPECT_FALSE(on<qvl::TCustomEdit>(form, "medCompetencia")->EditText().trimmed().isEmpty());
    }
}

} // namespace
