// The asset screen as an operator who may only consult company 01 sees it: the company lookup
// offers 01 alone, and the commands that change anything are off, each saying why.
#include "AssetScreenFixture.h"
#include "qvl/data/DataSet.h"

#include <QAction>

namespace qpx::test {

// Builds the same screen as the base fixture but for another operator, so SetUp does the login and
// the opening itself instead of calling AssetScreen::SetUp.
class ConsultOnlyScreen : public AssetScreen {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(setUpSuiteOn("asset_screen.sql"));
        // The only right given is 'C' on company 01, and the operator is no administrator. The row
        // must exist before its password is set.
        exec("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, IDADMINISTRADOR)"
             " VALUES ('CONSULTA', 'Só consulta', 'A', 'N');"
             "INSERT INTO DIREITOOPERADOR (CDOPERADOR, CDEMPRESA, IDDIREITO) VALUES ('CONSULTA', '01', 'C')");
        ASSERT_NO_FATAL_FAILURE(suite.setPassword("CONSULTA", secret));
    }
    void SetUp() override
    {
        ASSERT_TRUE(suite.isRunning());
        QString token;
        ASSERT_NO_FATAL_FAILURE(suite.login("CONSULTA", secret, &token));
        // The session is opened before the screen is created, so everything the screen asks the
        // server is asked as CONSULTA.
        suite.openSession(token, QStringLiteral("CONSULTA"));
        mdi = showHost(host, app, QSize(1200, 900));
        Initialize();
        IniProc();
        ASSERT_NE(frmManutBem, nullptr);
        QApplication::setActiveWindow(&host);
        QCoreApplication::processEvents();
    }
};

TEST_F(ConsultOnlyScreen, TheLookupOffersOnlyItsCompanyAndChangesAreOff)
{
    ASSERT_NO_FATAL_FAILURE(openCompany(QStringLiteral("01")));
    ASSERT_GT(cdsBem()->RecordCount(), 0);
    // Three different buttons share the reason "alteração", so the text follows the right a
    // command needs and not the button's name. Naming the pair type once lets the other entries be
    // plain braces.
    for (const auto &[button, right] : {std::pair<const char *, const char *>{"sbtIncluir", "inclusão"},
                                        {"sbtAlterar", "alteração"},
                                        {"sbtExcluir", "exclusão"},
                                        {"sbtCadAuto", "alteração"},
                                        {"sbtSuspAut", "alteração"}}) {
        QWidget *w = widget(button);
        EXPECT_FALSE(w->isEnabled()) << button;
        EXPECT_EQ(w->toolTip(), QStringLiteral("Sem permissão de %1 na empresa 01.").arg(QString::fromUtf8(right)))
            << button;
    }
    // Consulting stays: the list can be searched and refreshed.
    EXPECT_TRUE(widget("sbtPesquisar")->isEnabled());

    // The lookup offers company 01 alone (08 is there too, for others).
    ScriptedInteraction ui;
    ui.chooseRow(QStringLiteral("CDEMPRESA"), QStringLiteral("01"));
    QTest::mouseClick(widget("btpEmpresa"), Qt::LeftButton);
    auto *lookup = find<qvl::TDataSet>("qryPesqEmpresa");
    ASSERT_NE(lookup, nullptr);
    // Counted in the lookup's own dataset, so it shows what was offered and not just what was
    // chosen.
    EXPECT_EQ(lookup->RecordCount(), 1);
    EXPECT_EQ(company(), QStringLiteral("01"));
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
}

TEST_F(ConsultOnlyScreen, AnotherCompanyTypedIsRefusedWithTheReason)
{
    ScriptedInteraction ui;
    leaveCompany(QStringLiteral("08"));
    EXPECT_TRUE(ui.lastMessage().contains(QStringLiteral("não tem permissão de consulta na empresa 08")))
        << ui.lastMessage().toStdString();
    // The refusal comes before any asset is loaded: the list stays closed.
    EXPECT_FALSE(cdsBem()->Active());
}

} // namespace qpx::test
