// The asset screen's test fixture: a real server on the small register of
// asset_screen.sql, the host window with its MDI area, the screen opened by IniProc, and the
// helpers that drive it by component names. Each suite deriving from it gets its own
// database and server.
#pragma once
#include "ModuleHost.h"
#include "asset/TfrmManutBem.h"
#include "batch/TfrmFiltroCadastroBem.h"
#include "qvl/core/Showavi.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/ui/TCustomEdit.h"
#include "qvl/ui/TDBGrid.h"
#include "qvl/ui/TPageControl.h"
#include "qvl/ui/TTabSheet.h"
#include "support/ScriptedInteraction.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace qpx::test {

// Whether the window's event loop ran under the busy panel, its moving bar shown, while the
// work a click started was in flight: arm() just before the click, seen() after it. A timer
// armed before the click fires inside that work only when the event loop runs meanwhile.
class PanelWatch {
public:
    void arm()
    {
        QTimer::singleShot(0, [this] {
            const QWidget *panel = qvl::ShowAviPanel();
            const QWidget *bar = panel ? panel->findChild<QWidget *>(QStringLiteral("qvlShowAviBar")) : nullptr;
            m_seen = bar && !bar->isHidden();
        });
    }
    bool seen() const { return m_seen; }

private:
    bool m_seen = false;
};

// Eleven filter values in the parameter order of Atualiza_Bem. They are passed on by position, so
// an entry added, dropped or moved here shifts the meaning of those after it.
inline const QStringList kAllAssets{"T", "T", "T", "T", "", "", "T", "T", "", "", "T"};

// Runs a script one statement at a time and answers false, with *error set, when the database does
// not open or a statement fails. There is no transaction: statements before the failing one stay
// in effect. The text is cut at each ';', so a script must not hold one inside a string literal.
inline bool execSql(const QString &path, const QString &script, QString *error)
{
    // A fresh name gives the call its own connection; addDatabase with a name already in use would
    // replace that connection.
    const QString name = QUuid::createUuid().toString();
    bool ok = true;
    {
        // The handle and the query live in this inner block so that both are gone when
        // removeDatabase runs; Qt requires that no handle or query still uses the connection by
        // then.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            *error = db.lastError().text();
            ok = false;
        }
        QSqlQuery q(db);
        // Comment lines go first: they may hold a ';'.
        QString code;
        // A line is dropped just when it begins with "--" after trimming. A comment behind code on
        // the same line stays, so it must not contain a ';'.
        for (const QString &line : script.split(QLatin1Char('\n')))
            if (!line.trimmed().startsWith(QLatin1String("--")))
                code += line + QLatin1Char('\n');
        for (const QString &s : code.split(QLatin1Char(';'))) {
            // After a failure the remaining pieces are skipped, which keeps the first error text.
            // The empty piece behind the last ';' is skipped here as well.
            if (!ok || s.trimmed().isEmpty())
                continue;
            if (!q.exec(s)) {
                *error = q.lastError().text() + QStringLiteral(" in ") + s;
                ok = false;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

class AssetScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(setUpSuiteOn("asset_screen.sql")); }
    // The suite's database filled from a fixture of tests/fixtures, and its server started.
    static void setUpSuiteOn(const char *fixtureFile)
    {
        ASSERT_NO_FATAL_FAILURE(suite.init());
        QFile fixture(QStringLiteral(QPX_FIXTURES_DIR "/") + QString::fromLatin1(fixtureFile));
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        QString error;
        ASSERT_TRUE(execSql(suite.db->path(), QString::fromUtf8(fixture.readAll()), &error)) << error.toStdString();
        secret = QUuid::createUuid().toString(QUuid::WithoutBraces);
        ASSERT_NO_FATAL_FAILURE(suite.setPassword("TESTE", secret));
        ASSERT_NO_FATAL_FAILURE(suite.start());
    }
    static void TearDownTestSuite() { suite.reset(); }

    void SetUp() override
    {
        // Stops the test here when the suite's set-up failed before the server was up.
        ASSERT_TRUE(suite.isRunning());
        QString token;
        ASSERT_NO_FATAL_FAILURE(suite.login("TESTE", secret, &token));
        suite.openSession(token, QStringLiteral("TESTE"));
        mdi = showHost(host, app, QSize(1200, 900));
        // The session and the MDI area are set before the package starts, as the screen opens in
        // that area and loads through that session.
        Initialize();
        IniProc();
        ASSERT_NE(frmManutBem, nullptr);
        QApplication::setActiveWindow(&host);
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The screens are closed and destroyed before the session ends; host and app are members
        // and outlive both steps.
        closePackage(app);
        qvl::Quorvel::CloseDatabase();
    }

    QMainWindow *screen() const { return static_cast<QMainWindow *>(frmManutBem); }
    // A name that is not found is recorded as a failure naming it, and null is answered. EXPECT is
    // used since ASSERT cannot return from a function with a result.
    template <class T> T *find(const char *name) const
    {
        T *w = screen()->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QWidget *widget(const char *name) const { return find<QWidget>(name); }
    qvl::TClientDataSet *cdsBem() const { return find<qvl::TClientDataSet>("cdsBem"); }
    QString company() const { return find<qvl::TCustomEdit>("medEmpresa")->text(); }

    void focus(QWidget *w)
    {
        w->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
    }
    // Types the company and leaves the panel for the grid.
    void leaveCompany(const QString &code)
    {
        // The edit has to hold the focus first, because it is leaving it for the grid that makes
        // the screen act on the code.
        auto *med = find<qvl::TCustomEdit>("medEmpresa");
        focus(med);
        med->clear();
        QTest::keyClicks(med, code);
        focus(widget("dbgPadrao"));
    }
    // The filter answers as its confirmation does: the list with every asset, boTeste false.
    void confirmFilterWithAll(ScriptedInteraction &ui)
    {
        // The callback runs while the dialog is open, so it must be registered before the step
        // that opens it.
        ui.answerModal([this](QDialog *d) {
            EXPECT_EQ(d, static_cast<QDialog *>(frmFiltroCadastroBem));
            load(kAllAssets);
            boTeste = false;
            return int(QDialog::Accepted);
        });
    }
    void load(const QStringList &filter)
    {
        // Guards the fixed indexes 0 to 10 used below.
        ASSERT_EQ(filter.size(), 11);
        frmManutBem->Atualiza_Bem(filter[0], filter[1], filter[2], filter[3], filter[4], filter[5], filter[6],
                                  filter[7], filter[8], filter[9], filter[10], true);
    }
    void openCompany(const QString &code)
    {
        // Must exist, with its answer registered, before the company is left: the filter dialog
        // opens during that call.
        ScriptedInteraction ui;
        confirmFilterWithAll(ui);
        leaveCompany(code);
        ASSERT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
        ASSERT_TRUE(cdsBem()->Active());
    }
    QString currentAsset() const { return cdsBem()->FieldByName("CDBEMATIVO")->AsString(); }
    QStringList assetCodes() const
    {
        QStringList codes;
        // Reads the codes from the grid's cells rather than from the dataset, so a test sees what
        // is displayed.
        for (int row = 0; row < cdsBem()->RecordCount(); ++row)
            codes << find<qvl::TDBGrid>("dbgPadrao")->CellText(row, "CDBEMATIVO");
        return codes;
    }
    void goToAsset(const char *code)
    {
        ASSERT_TRUE(cdsBem()->Locate("CDBEMATIVO", QString::fromLatin1(code)));
        QCoreApplication::processEvents();
    }
    qvl::TPageControl *pages() const { return find<qvl::TPageControl>("pgcPadrao"); }
    void showPage(const char *page)
    {
        ASSERT_TRUE(pages()->SetActivePage(find<qvl::TTabSheet>(page))) << page;
        QCoreApplication::processEvents();
    }
    // Writes to the database file directly, past the server and the screen. The screen goes on
    // holding its old rows until it reloads, which is how tests play another workstation.
    static void exec(const QString &sql)
    {
        QString error;
        ASSERT_TRUE(execSql(suite.db->path(), sql, &error)) << error.toStdString();
    }
    // Deletes asset 0000000003 (as another workstation would) and puts it back at the end.
    struct GoneAsset {
        // Depreciation rows go before the asset they refer to, and the destructor inserts in the
        // opposite order. Because the destructor restores them, an ASSERT that leaves the test
        // early still puts the asset back.
        GoneAsset()
        {
            exec("DELETE FROM OPERDEPRECBEM WHERE CDBEMATIVO = '0000000003';"
                 "DELETE FROM BEMATIVO WHERE CDBEMATIVO = '0000000003'");
        }
        ~GoneAsset()
        {
            exec("INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, QTATUABEMATIVO)"
                 " VALUES ('01', '0000000003', 'PAT-003', 'Prensa depreciada', 2);"
                 "INSERT INTO OPERDEPRECBEM (CDEMPRESA, CDBEMATIVO, IDLIVRO, DTCOMPETENCIA, VRQUOTADEPREC,"
                 " VRACUMDEPREC, DTOPERACAO, CDOPERADOR) VALUES ('01', '0000000003', 'C', '2024-01-31', 10,"
                 " 10, '2024-02-01', 'TESTE')");
        }
    };

    // One object shared by the suites deriving from this class; init gives it a new database and
    // server, and TearDownTestSuite drops them.
    static inline SuiteServer suite;
    static inline QString secret;
    QMainWindow host;
    QMdiArea *mdi = nullptr;
    qvl::TApplication app;
};

} // namespace qpx::test
