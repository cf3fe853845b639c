// "Arquivos fiscais" opened from its entry point and driven by its component names against a
// real server: a company's closed months offered, block G and block F made with their totals
// shown, the file saved through the save dialog byte for byte as the server made it, and a
// change of choice forgetting the file made before.
#include "AssetScreenFixture.h"
#include "qvl/net/ServerError.h"
#include "taxfiles/TfrmArquivosFiscais.h"
#include "wire/Methods.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace qpx::test;

namespace {

// Company 07, closed by the test from March 2025: 0000000071 in its 15th CIAP month (20,00 of
// 960,00), 0000000072 with PIS/COFINS on its charges (100,00 a month).
const char kCompany[] =
    "INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA, NRCNPJEMPRESA) VALUES ('07', 'Sete', '11222333000181');"
    "INSERT INTO PARAMEMPRESA (CDEMPRESA, IDUSAPTRBAIX, DTFECHAFISCAL) VALUES ('07', 'N', '2025-02-28T00:00:00');"
    "INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM, QTMESDEPREGRBEM, QTMESDEPREFISC) VALUES"
    " ('07', '000071', 'Equipamentos', 120, 120);"
    "INSERT INTO REGIMEBEM (CDEMPRESA, CDREGIMEBEM, NMREGIMEBEM) VALUES ('07', '000071', 'Próprio');"
    "INSERT INTO FILIAL (CDFILIAL, CDEMPRESA, NMFILIAL) VALUES ('F701', '07', 'Matriz Sete');"
    "INSERT INTO CENTCUST (CDCENTCUST, NMCENTCUST) VALUES ('C701', 'Caldeiraria');"
    "INSERT INTO CENTCUSTFIL (CDFILIAL, CDCENTCUST) VALUES ('F701', 'C701');"
    "INSERT INTO HISTPADR (CDHISTPADR, DSHISTPADR) VALUES ('0071', 'Depreciação');"
    "INSERT INTO CONTCTBL (CDCONTCTBL, NMCONTCTBL) VALUES ('71101', 'Equipamentos');"
    "INSERT INTO CONTCTBL (CDCONTCTBL, NMCONTCTBL) VALUES ('71201', 'Depreciação acumulada');"
    "INSERT INTO CONTCTBL (CDCONTCTBL, NMCONTCTBL) VALUES ('71301', 'Despesa de depreciação');"
    "INSERT INTO TIPOCONTABEM (CDEMPRESA, CDTIPOCONTABEM, NMTIPOCONTABEM, IDPAPELCONTA) VALUES"
    " ('07', '000001', 'Custo', 'C'), ('07', '000002', 'Acumulada', 'A'), ('07', '000003', 'Despesa', 'D');"
    "INSERT INTO CTBLGRUPOBEM (CDEMPRESA, CDGRUPOBEM, CDTIPOCONTABEM, CDCONTCTBLGRBEM, CDHISTPADR) VALUES"
    " ('07', '000071', '000001', '71101', '0071'), ('07', '000071', '000002', '71201', '0071'),"
    " ('07', '000071', '000003', '71301', '0071');"
    "INSERT INTO COEFCIAP (CDEMPRESA, COMPETENCIA, VRSAIDATRIB, VRSAIDATOTAL, VRCOEFICIAP) VALUES"
    " ('07', '03/2025', 60000, 80000, 0.75);"
    "INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, CDGRUPOBEM, CDREGIMEBEM, CDFILIAL,"
    " CDCENTCUST, IDDEPRECIAGRBEM, VRINIDEPBEM, QTMESDEPBEM, DTINIDEPRECBEM, VRJADEPBEMATIVO, QTMESJADEPBEM,"
    " IDDEPRECIAFISC, VRAQUIBEMATIVO, DTAQUIBEMATIVO, IDTPAPROPPISCOF, IDIDENTBEMPISCOF, IDINDICUTLPISCOF) VALUES"
    " ('07', '0000000071', 'S71', 'Compressor', '000071', '000071', 'F701', 'C701', 'N', 4000, 120, NULL, 0, 0,"
    " 'N', 4000, '2024-01-10T00:00:00', NULL, NULL, NULL),"
    " ('07', '0000000072', 'S72', 'Caldeira', '000071', '000071', 'F701', 'C701', 'S', 1200, 12,"
    " '2025-03-01T00:00:00', 0, 0, 'N', 1200, '2025-03-01T00:00:00', '09', '04', '01');"
    "INSERT INTO IMPOSTOBEM (CDEMPRESA, CDBEMATIVO, CDIMPOSTO, VRIMPOSTPAGOBEM) VALUES ('07', '0000000071', '01', 960)";

// Shared base for the tests that drive the tax files dialog. The company's rows go in once for the
// suite, the month is closed by the first test to get that far, and each test then opens the
// dialog through `open()`, passing the steps to run while it is on screen. The helpers find
// widgets by object name, so renaming one in the dialog breaks the tests at run time, not at
// compile time.
class TaxFilesScreen : public AssetScreen {
protected:
    static void SetUpTestSuite()
    {
        AssetScreen::SetUpTestSuite();
        exec(QString::fromUtf8(kCompany));
        QString installments;
        // 48 installments of 20 make up the 960 of tax on the asset. For example, k = 0 gives
        // number 00001 for 01/2024, and k = 14 gives 00015 for 03/2025, the month the tests close.
        for (int k = 0; k < 48; ++k)
            installments += QStringLiteral("INSERT INTO PARCELACIAP (CDEMPRESA, CDBEMATIVO, CDIMPOSTO, NRPARCELACIAP,"
                                           " COMPETENCIA, VRPARCELACIAP, VRCOEFIPARCCIAP, VRAPROPARCCIAP) VALUES"
                                           " ('07', '0000000071', '01', '%1', '%2', 20, 1, 20);")
                                .arg(k + 1, 5, 10, QLatin1Char('0'))
                                .arg(QDate(2024, 1, 1).addMonths(k).toString(QStringLiteral("MM/yyyy")));
        exec(installments);
    }
    void SetUp() override
    {
        AssetScreen::SetUp();
        // A fatal failure in the base `SetUp()` only returns from that function, so it has to be
        // looked for here before the server is used.
        if (HasFatalFailure())
            return;
        net.ServerName = QStringLiteral("QPX00200.rdmBem");
        net.Host = qvl::Quorvel::WebURL();
        net.Port = qvl::Quorvel::WebPort();
        // With exceptions off, a failed call is recognised by its returned value, which is what
        // the `IsServerError` check below relies on.
        net.ThrowException = false;
        // Static because googletest builds a new fixture object for each test. It turns true only
        // after the assertion passes, so a failed closing is tried again by the next test.
        static bool closed = false; // the suite's database keeps the month closed
        if (!closed) {
            const QVariant r =
                net.call(qpx::wire::method::CalculaFechamento, QStringLiteral("07"), QStringLiteral("03/2025"));
            ASSERT_FALSE(qvl::IsServerError(r)) << qvl::ToServerError(r).message.toStdString();
            closed = true;
        }
    }
    // The server's own file for the month, for comparing with what the screen saved.
    QByteArray serverFile(const qpx::wire::Method &method)
    {
        // Asks the server to make the file anew, so the comparison also needs two runs for the
        // same month to give equal bytes. The text comes as a string and is turned into one
        // Latin-1 byte per character.
        const QVariant r = net.call(method, QStringLiteral("07"), QStringLiteral("03/2025"));
        return r.toMap().value(QStringLiteral("arquivo")).toString().toLatin1();
    }
    // Finds a descendant by both type and object name, so the right name on another widget class
    // also counts as missing. It uses EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    template <class T> static T *in(QDialog *d, const char *name)
    {
        T *w = d->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void click(QDialog *d, const char *name)
    {
        QTest::mouseClick(in<QPushButton>(d, name), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Goes through real keystrokes ended by Return, so the dialog reacts as it would to a user.
    // The field is cleared first, which lets a test replace an earlier code; an empty code leaves
    // the field blank.
    static void typeCompany(QDialog *d, const QString &code)
    {
        auto *med = in<QLineEdit>(d, "medEmpresa");
        med->setFocus();
        med->clear();
        QTest::keyClicks(med, code);
        QTest::keyClick(med, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    // The shown value of a total, by its field name.
    static QString total(QDialog *d, const char *key)
    {
        auto *grid = in<QTableWidget>(d, "grdTotais");
        // Rows are matched by the key kept in the first column's user data, not by the visible
        // caption, so captions and row order may change freely.
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 0)->data(Qt::UserRole).toString() == QLatin1String(key))
                return grid->item(r, 1)->text();
        ADD_FAILURE() << "no total " << key;
        return {};
    }
    void open(ScriptedInteraction &ui, const std::function<void(QDialog *)> &drive)
    {
        bool shown = false;
        // The answer must be registered before the dialog is created, since `drive` runs while the
        // dialog is up. A fatal assertion inside `drive` leaves only that lambda.
        ui.answerModal([&](QDialog *d) {
            shown = true;
            EXPECT_EQ(d, static_cast<QDialog *>(frmArquivosFiscais));
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Arquivos fiscais"));
            drive(d);
            return int(QDialog::Rejected);
        });
        CriaArquivosFiscais();
        QCoreApplication::processEvents();
        // Without this check, a dialog that never appeared would skip every expectation in `drive`
        // and still pass.
        EXPECT_TRUE(shown);
        // Pending deletions have to run before the global pointer is expected to be null.
        flushDeletes();
        EXPECT_EQ(frmArquivosFiscais, nullptr) << "built anew at each opening";
    }

    qvl::TNetConnection net;
};

TEST_F(TaxFilesScreen, MakesBothBlocksShowsTheirTotalsAndSavesTheServersBytes)
{
    QTemporaryDir dir;
    ScriptedInteraction ui;
    const QString pathG = dir.filePath("g.txt"), pathF = dir.filePath("f.txt");
    open(ui, [&](QDialog *d) {
        EXPECT_FALSE(in<QPushButton>(d, "btnSalvar")->isEnabled());
        typeCompany(d, "7");
        EXPECT_EQ(in<QLineEdit>(d, "medEmpresa")->text(), QStringLiteral("07"));
        auto *months = in<QComboBox>(d, "cmbCompetencia");
        // Only 03/2025 is closed, by `SetUp()`, so one month is offered.
        ASSERT_EQ(months->count(), 1);
        EXPECT_EQ(months->currentText(), QStringLiteral("03/2025"));

        // Block G: 20,00 of installments × 60.000 / 80.000.
        in<QRadioButton>(d, "rbtBlocoG")->setChecked(true);
        click(d, "btnGerar");
        EXPECT_EQ(total(d, "SALDO_IN_ICMS"), QStringLiteral("960,00"));
        EXPECT_EQ(total(d, "SOM_PARC"), QStringLiteral("20,00"));
        EXPECT_EQ(total(d, "VL_TRIB_EXP"), QStringLiteral("60.000,00"));
        EXPECT_EQ(total(d, "IND_PER_SAI"), QStringLiteral("0,75000000"));
        // 60.000 / 80.000 gives the factor 0,75, and 20,00 × 0,75 = 15,00.
        EXPECT_EQ(total(d, "ICMS_APROP"), QStringLiteral("15,00"));
        EXPECT_EQ(total(d, "QTG125"), QStringLiteral("1"));
        ASSERT_TRUE(in<QPushButton>(d, "btnSalvar")->isEnabled());
        // Queued before the click, because the save dialog is opened and answered while the click
        // is being handled.
        ui.answerSaveFile(pathG);
        click(d, "btnSalvar");
        EXPECT_EQ(ui.lastMessage(), QStringLiteral("Arquivo salvo em %1.").arg(pathG));

        // Another kind forgets the file made: nothing stale can be saved.
        in<QRadioButton>(d, "rbtBlocoF")->setChecked(true);
        EXPECT_FALSE(in<QPushButton>(d, "btnSalvar")->isEnabled());
        EXPECT_EQ(in<QTableWidget>(d, "grdTotais")->rowCount(), 0);
        click(d, "btnGerar");
        EXPECT_EQ(total(d, "QTF120"), QStringLiteral("1"));
        // 1200 over 12 months is 100,00 a month; 1,65 % and 7,60 % of that give the two amounts
        // below.
        EXPECT_EQ(total(d, "VL_OPER_DEP"), QStringLiteral("100,00"));
        EXPECT_EQ(total(d, "VL_PIS_F120"), QStringLiteral("1,65"));
        EXPECT_EQ(total(d, "VL_COFINS_F120"), QStringLiteral("7,60"));
        EXPECT_EQ(total(d, "QTF130"), QStringLiteral("0"));
        ui.answerSaveFile(pathF);
        click(d, "btnSalvar");
    });
    // Fatal, because the next line indexes the list. The suggested name joins block, company and
    // month, with 03/2025 written as 032025.
    ASSERT_EQ(ui.saveDialogs().size(), 2);
    EXPECT_EQ(ui.saveDialogs()[0].second, QStringLiteral("BlocoG_07_032025.txt"));
    for (const auto &[path, method] :
         {std::pair{pathG, qpx::wire::method::GeraBlocoG}, std::pair{pathF, qpx::wire::method::GeraBlocoF}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray saved = f.readAll();
        EXPECT_EQ(saved, serverFile(method));
        // Equality alone would also hold for two empty files, so the expected first record is
        // checked too.
        EXPECT_TRUE(saved.startsWith(
            method.name == qpx::wire::method::GeraBlocoG.name ? "|0300|0000000071|1|Compressor|" : "|0500|"));
    }
}

TEST_F(TaxFilesScreen, ACompanyWithoutClosedMonthsIsToldAndNothingIsMade)
{
    ScriptedInteraction ui;
    open(ui, [&](QDialog *d) {
        typeCompany(d, "08");
        EXPECT_EQ(in<QComboBox>(d, "cmbCompetencia")->count(), 0);
        EXPECT_EQ(ui.lastMessage(), QStringLiteral("Nenhuma competência fechada para a empresa 08."));
        // Forgets the first message, so the same text after the click proves that the button gave
        // it again.
        ui.clear();
        click(d, "btnGerar");
        EXPECT_EQ(ui.lastMessage(), QStringLiteral("Nenhuma competência fechada para a empresa 08."));
        EXPECT_FALSE(in<QPushButton>(d, "btnSalvar")->isEnabled());
        ui.clear();
        // With the company blank, the request for a company must come instead of the message about
        // closed months.
        typeCompany(d, "");
        click(d, "btnGerar");
        EXPECT_EQ(ui.lastMessage(), QStringLiteral("Informe a empresa."));
    });
}

} // namespace
