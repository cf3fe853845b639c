// The monthly close, the tax-files dialog and the physical count as an operator who may only
// consult company 01 sees them (what it may not do is off, each saying why) and as an
// administrator sees them; and the close screen opening the tax files of its company.
#include "AssetScreenFixture.h"
#include "close/TfrmCalculoMensal.h"
#include "inventory/TfrmInventario.h"
#include "qvl/net/ServerError.h"
#include "rights/CompanyRights.h"
#include "shared/ModuleVariables.h"
#include "taxfiles/TfrmArquivosFiscais.h"
#include "wire/Methods.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

using namespace qpx::test;

namespace {

QString refused(const char *right)
{
    return QStringLiteral("Sem permissão de %1 na empresa 01.").arg(QString::fromUtf8(right));
}

class ScreenRights : public AssetScreen {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(setUpSuiteOn("monthly_close.sql"));
        exec("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, IDADMINISTRADOR)"
             " VALUES ('CONSULTA', 'Só consulta', 'A', 'N');"
             "INSERT INTO DIREITOOPERADOR (CDOPERADOR, CDEMPRESA, IDDIREITO) VALUES ('CONSULTA', '01', 'C')");
        ASSERT_NO_FATAL_FAILURE(suite.setPassword("CONSULTA", secret));
    }
    void SetUp() override
    {
        // The count's journal goes to a folder of the test's own.
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
        ASSERT_NO_FATAL_FAILURE(AssetScreen::SetUp()); // as the administrator TESTE
        qpx::CompanyRights::Forget();
    }
    void TearDown() override
    {
        AssetScreen::TearDown();
        qpx::CompanyRights::Forget();
        qunsetenv("XDG_DATA_HOME");
    }
    // What the administrator prepares through the server, before the test logs in as another.
    template <class... Args> QVariant callAsAdmin(const qpx::wire::Method &method, const Args &...args)
    {
        qvl::TNetConnection net;
        net.ServerName = QStringLiteral("QPX00200.rdmBem");
        net.Host = qvl::Quorvel::WebURL();
        net.Port = qvl::Quorvel::WebPort();
        net.ThrowException = false;
        const QVariant r = net.call(method, args...);
        EXPECT_FALSE(qvl::IsServerError(r)) << qvl::ToServerError(r).message.toStdString();
        return r;
    }
    void loginAsConsultOnly()
    {
        QString token;
        ASSERT_NO_FATAL_FAILURE(suite.login("CONSULTA", secret, &token));
        suite.openSession(token, QStringLiteral("CONSULTA"));
    }

    template <class T> static T *in(QWidget *form, const char *name)
    {
        T *w = form ? form->findChild<T *>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void typeAndLeave(QWidget *form, const char *edit, const QString &text, const char *next)
    {
        auto *e = in<QLineEdit>(form, edit);
        focus(e);
        e->selectAll();
        QTest::keyClicks(e, text);
        focus(in<QWidget>(form, next));
    }
    // The dialog is not shown while the script answers it: Enter leaves its company.
    static void typeCompanyIn(QDialog *d, const QString &code)
    {
        auto *med = in<QLineEdit>(d, "medEmpresa");
        med->setFocus();
        med->clear();
        QTest::keyClicks(med, code);
        QTest::keyClick(med, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    QWidget *openClose()
    {
        CriaCalculoMensal();
        QCoreApplication::processEvents();
        EXPECT_NE(frmCalculoMensal, nullptr);
        return frmCalculoMensal;
    }
    QWidget *openInventory()
    {
        CriaInventario();
        QCoreApplication::processEvents();
        EXPECT_NE(frmInventario, nullptr);
        return frmInventario;
    }
    // Opens the tax-files dialog from its entry point and answers drive(dialog) while it is up.
    void withTaxFiles(
        ScriptedInteraction &ui, const std::function<void(QDialog *)> &drive,
        const std::function<void()> &open = [] { CriaArquivosFiscais(); })
    {
        bool shown = false;
        ui.answerModal([&](QDialog *d) {
            shown = true;
            EXPECT_EQ(d, static_cast<QDialog *>(frmArquivosFiscais));
            drive(d);
            return int(QDialog::Rejected);
        });
        open();
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown);
    }
    // Each command: whether it is on and, when off for want of a right, the reason it shows.
    struct Expected {
        const char *widget;
        const char *right; // nullptr: on
    };
    static void expectRights(QWidget *form, std::initializer_list<Expected> commands)
    {
        for (const Expected &c : commands) {
            QWidget *w = in<QWidget>(form, c.widget);
            if (!w)
                continue;
            if (c.right) {
                EXPECT_FALSE(w->isEnabled()) << c.widget;
                EXPECT_EQ(w->toolTip(), refused(c.right)) << c.widget;
            } else {
                EXPECT_TRUE(w->isEnabled()) << c.widget;
                EXPECT_FALSE(w->toolTip().startsWith(QStringLiteral("Sem permissão"))) << c.widget;
            }
        }
    }

    QTemporaryDir m_data;
};

TEST_F(ScreenRights, TheConsultOnlyOperatorSeesWhatItMayNotDoOffWithTheReason)
{
    // A count of company 01 opened by the administrator, for the reads the operator may not make.
    const int count = callAsAdmin(qpx::wire::method::AbreInventario, QStringLiteral("01"), QStringLiteral("Anual"),
                                  qvl::RpcArg::Var(QVariant()))
                          .toInt();
    ASSERT_GT(count, 0);
    ASSERT_NO_FATAL_FAILURE(loginAsConsultOnly());
    ScriptedInteraction ui;

    QWidget *close = openClose();
    typeAndLeave(close, "medEmpresa", QStringLiteral("01"), "medCompetencia");
    ASSERT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
    expectRights(close, {{"btnSimular", nullptr},
                         {"btnExportarLanctos", nullptr},
                         {"btnCalcular", "cálculo mensal"},
                         {"btnEstornar", "estorno do cálculo mensal"},
                         {"btnArquivosFiscais", "geração de arquivos fiscais"}});
    // Consulting goes on: the month is simulated.
    QTest::mouseClick(in<QPushButton>(close, "btnSimular"), Qt::LeftButton);
    EXPECT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.lastMessage().toStdString();
    // The company lookup offers 01 alone (08 is there too, for others).
    ui.chooseRow(QStringLiteral("CDEMPRESA"), QStringLiteral("01"));
    QTest::mouseClick(in<QWidget>(close, "btpEmpresa"), Qt::LeftButton);
    ASSERT_EQ(ui.lookups().size(), 1);
    EXPECT_EQ(ui.lookups().first().rowCount, 1);

    withTaxFiles(ui, [&](QDialog *d) {
        typeCompanyIn(d, QStringLiteral("01"));
        expectRights(d, {{"btnGerar", "geração de arquivos fiscais"}, {"btnSalvar", "geração de arquivos fiscais"}});
    });

    QWidget *inventory = openInventory();
    typeAndLeave(inventory, "medEmpresa", QStringLiteral("01"), "edtDescricao");
    ASSERT_EQ(in<QComboBox>(inventory, "cmbInventario")->currentData().toList().value(0).toInt(), count);
    expectRights(inventory, {{"btnConciliacao", nullptr},
                             {"btnAbrir", "inclusão"},
                             {"edtLeitura", "inclusão"},
                             {"btnFecharInventario", "alteração"}});
    EXPECT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.lastMessage().toStdString();
}

TEST_F(ScreenRights, TheAdministratorHasEveryCommandOn)
{
    ScriptedInteraction ui;
    QWidget *close = openClose();
    typeAndLeave(close, "medEmpresa", QStringLiteral("01"), "medCompetencia");
    expectRights(close, {{"btnSimular", nullptr},
                         {"btnExportarLanctos", nullptr},
                         {"btnCalcular", nullptr},
                         {"btnEstornar", nullptr},
                         {"btnArquivosFiscais", nullptr}});

    withTaxFiles(ui, [&](QDialog *d) {
        typeCompanyIn(d, QStringLiteral("01"));
        expectRights(d, {{"btnGerar", nullptr}});
    });

    QWidget *inventory = openInventory();
    typeAndLeave(inventory, "medEmpresa", QStringLiteral("01"), "edtDescricao");
    typeAndLeave(inventory, "edtDescricao", QStringLiteral("Anual"), "edtFilial");
    QTest::mouseClick(in<QPushButton>(inventory, "btnAbrir"), Qt::LeftButton);
    expectRights(inventory, {{"btnAbrir", nullptr}, {"edtLeitura", nullptr}, {"btnFecharInventario", nullptr}});
    EXPECT_EQ(ui.count(qvl::MsgType::Error), 0) << ui.lastMessage().toStdString();
}

TEST_F(ScreenRights, ArquivosFiscaisOpensWithTheCloseScreensCompanyAndItsClosedMonth)
{
    // Two months closed: the one in the close screen is proposed, not merely the newest.
    callAsAdmin(qpx::wire::method::CalculaFechamento, QStringLiteral("01"), QStringLiteral("03/2025"));
    callAsAdmin(qpx::wire::method::CalculaFechamento, QStringLiteral("01"), QStringLiteral("04/2025"));
    ScriptedInteraction ui;
    QWidget *close = openClose();
    typeAndLeave(close, "medEmpresa", QStringLiteral("01"), "medCompetencia");
    auto *month = in<qvl::TCustomEdit>(close, "medCompetencia");
    ASSERT_EQ(month->EditText(), QStringLiteral("05/2025"));

    const auto opened = [&](const QString &typedMonth, const QString &expected) {
        SCOPED_TRACE(typedMonth.toStdString());
        focus(month);
        month->selectAll();
        QTest::keyClick(month, Qt::Key_Backspace);
        QTest::keyClicks(month, typedMonth);
        withTaxFiles(
            ui,
            [&](QDialog *d) {
                EXPECT_EQ(in<QLineEdit>(d, "medEmpresa")->text(), QStringLiteral("01"));
                EXPECT_EQ(in<QComboBox>(d, "cmbCompetencia")->currentText(), expected);
                EXPECT_TRUE(in<QPushButton>(d, "btnGerar")->isEnabled());
            },
            [&] { QTest::mouseClick(in<QPushButton>(close, "btnArquivosFiscais"), Qt::LeftButton); });
    };
    opened(QStringLiteral("03/2025"), QStringLiteral("03/2025"));
    // A month not closed yet: the newest closed one, as the dialog offers first.
    opened(QStringLiteral("05/2025"), QStringLiteral("04/2025"));
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();

    // Opened from the menu afterwards, the dialog is not held to that proposal.
    ui.clear();
    withTaxFiles(ui, [&](QDialog *d) { EXPECT_TRUE(in<QLineEdit>(d, "medEmpresa")->text().isEmpty()); });

    callAsAdmin(qpx::wire::method::EstornaFechamento, QStringLiteral("01"), QStringLiteral("04/2025"));
    callAsAdmin(qpx::wire::method::EstornaFechamento, QStringLiteral("01"), QStringLiteral("03/2025"));
}

} // namespace
