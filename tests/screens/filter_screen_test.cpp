// The asset filter (QPX00201) driven through its widgets against a real server and a small
// database: the confirm sequence and the values it hands to the asset screen, the pick lists,
// the supplier check and lookup, the invoice pick, the remembered filter and saved options.
#include "ModuleHost.h"
#include "asset/TfrmManutBem.h"
#include "batch/TfrmFiltroCadastroBem.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/db/ADOIBQuery.h"
#include "qvl/screens/FilterOptions.h"
#include "qvl/ui/TBtnPesquisa.h"
#include "qvl/ui/TCheckBox.h"
#include "qvl/ui/TDateEditPlus.h"
#include "qvl/ui/TLabel.h"
#include "qvl/ui/TMaskEdit.h"
#include "qvl/ui/TRadioButton.h"
#include "qvl/ui/TSpeedButton.h"
#include "support/ScriptedInteraction.h"
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QMdiArea>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using qpx::test::SuiteServer;

// The eleven values in the order the asset screen receives them.
struct Values {
    // Index positions in this order matter: list() turns them into 0 to 10, and the expected
    // values below are edited by index, so 4 and 5 are the dates, 7 the situation, 8 the supplier
    // and 10 the location status. All eleven are QString, so a swapped pair here, in current() or
    // in list() would still compile and only show up as wrong expectations.
    QString cdBemA, cdFilial, grupoBem, centCusto, dtIni, dtFin, dataT, situacao, fornecedor, notaFiscal, statusLocal;
    static Values current()
    {
        // Reads the globals at the moment of the call, so the result is a snapshot: a later click
        // in the screen does not change a Values already taken.
        return {stCdBemA, stCdFilial, stGrupoBem,   stCentCusto,  stDtIni,      stDtFin,
                stDataT,  stSituacao, stFornecedor, stNotaFiscal, stStatusLocal};
    }
    QStringList list() const
    {
        return {cdBemA, cdFilial, grupoBem,   centCusto,  dtIni,      dtFin,
                dataT,  situacao, fornecedor, notaFiscal, statusLocal};
    }
};

// Saved options kept in memory, so that the order of the lines can be read back.
class MemoryOptionStore : public qvl::IFilterOptionStore {
public:
    // The lines are stored whole under operator and screen code, for example "ANA/QPX00201", and a
    // second save under the same key replaces the first. The error text is left unwritten because
    // this store has no way to refuse.
    bool Save(const QString &op, const QString &screen, const QStringList &lines, QString *) override
    {
        saved[op + QLatin1Char('/') + screen] = lines;
        return true;
    }
    // With nothing saved under the key it answers false and leaves lines as the caller passed
    // them. That is the path the last test relies on, since every test has its own empty store.
    bool Load(const QString &op, const QString &screen, QStringList *lines) override
    {
        const QString key = op + QLatin1Char('/') + screen;
        if (!saved.contains(key))
            return false;
        *lines = saved.value(key);
        return true;
    }
    QMap<QString, QStringList> saved;
};

// ASSERT_TRUE needs a function returning void and on failure leaves only this function, not its
// caller. A caller that runs several statements therefore has to ask HasFatalFailure() itself
// after each one.
void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " in " << sql.toStdString();
}

// Company 01 with three assets (P03 active and available, P02 written off and allocated, P01
// active and allocated), two groups; three branches (one of company 02) with their cost
// centres; two suppliers, one of them with two invoices for company 01.
void fillFixture(const QString &path)
{
    // A connection of its own name keeps this setup apart from the default connection and from
    // those the server opens. The name is used again when the next suite fills its database, so it
    // has to be removed at the end of this function.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("filter-fixture"));
    db.setDatabaseName(path);
    ASSERT_TRUE(db.open());
    // The tests count these rows: three branches over both companies, two suppliers, two invoices
    // for F1 against one for F2, and three assets in company 01. Asset P00 of company 02 has the
    // same CDBEMATIVO as P03, so a query that forgot the company would return an extra row. Adding
    // or changing a row here means checking the row counts and asset lists further down.
    for (const char *sql :
         {"INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Alfa'), ('02', 'Beta')",
          "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, IDADMINISTRADOR) VALUES ('ANA', "
          "'Ana Souza', 'A', 'S')",
          "INSERT INTO FILIAL (CDFILIAL, CDEMPRESA, NMFILIAL) VALUES ('0001', '01', 'Matriz'), "
          "('0002', '01', 'Filial Sul'), ('0003', '02', 'Beta Centro')",
          "INSERT INTO CENTCUST (CDCENTCUST, NMCENTCUST) VALUES ('0010', 'Produção'), "
          "('0020', 'Administração'), ('0030', 'Vendas')",
          "INSERT INTO CENTCUSTFIL (CDFILIAL, CDCENTCUST) VALUES ('0001', '0010'), ('0001', "
          "'0020'), "
          "('0002', '0020'), ('0003', '0030')",
          "INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM, QTMESDEPREGRBEM, "
          "QTMESDEPREFISC) VALUES "
          "('01', '000001', 'Máquinas', 120, 120), ('01', '000002', 'Computadores', 60, 60), "
          "('02', '000009', 'Móveis', 120, 120)",
          "INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN, "
          "NMFANTFORN) VALUES "
          "('F1', '12345678000190', 'J', 'Zeta Máquinas Ltda', 'Zeta'), "
          "('F2', '12345678901', 'F', 'Ana Ferreira', 'Ana')",
          "INSERT INTO NFENTRADA (CDEMPRESA, NRLANCTONF, CDFORNECED, CDSERIEENTR, NRNOTAFISC, "
          "DTEMISSAO, "
          "DTENTRSAID, VRNOTAFISC, CDFILIRECE, DESCRICAO) VALUES "
          "('01', '0000000001', 'F1', '1', '1001', '2024-01-05T00:00:00', '2024-01-10T00:00:00', "
          "1234.56, "
          "'0001', 'NF'), "
          "('01', '0000000002', 'F1', '1', '1002', '2024-03-01T00:00:00', '2024-03-02T00:00:00', "
          "99.9, '0001', "
          "'NF'), "
          "('01', '0000000003', 'F2', '1', '2001', '2024-03-01T00:00:00', '2024-03-02T00:00:00', "
          "10, '0001', 'NF')",
          "INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, CDFILIAL, "
          "CDCENTCUST, "
          "CDGRUPOBEM, CDFORNECED, NRLANCTONF, DTAQUIBEMATIVO, DTBAIXATOTABEMA, IDBEMALOC, "
          "CDOPERATUBEM) VALUES "
          "('01', '0000000001', 'P03', 'Torno', '0001', '0010', '000001', 'F1', '0000000001', "
          "'2024-01-10T00:00:00', NULL, NULL, 'ANA'), "
          "('01', '0000000002', 'P02', 'Fresa', '0001', '0020', '000001', 'F1', '0000000002', "
          "'2024-03-02T00:00:00', '2024-06-01T00:00:00', 'S', 'ANA'), "
          "('01', '0000000003', 'P01', 'Notebook', '0002', '0020', '000002', NULL, NULL, "
          "'2024-02-01T00:00:00', NULL, 'S', 'ANA'), "
          "('02', '0000000001', 'P00', 'Mesa', '0003', '0030', '000009', NULL, NULL, NULL, NULL, "
          "NULL, 'ANA')"}) {
        // The statements hold accented names such as 'Máquinas', so the bytes are decoded as UTF-8
        // explicitly; the supplier test later compares such a name with what the screen shows.
        exec(db, QString::fromUtf8(sql));
        // Leaves the loop rather than the function, so that the connection is still closed and
        // removed when a statement fails.
        if (::testing::Test::HasFatalFailure())
            break;
    }
    db.close();
    // Qt warns that a connection is still in use if it is removed while a QSqlDatabase handle to
    // it exists. Assigning an empty handle lets go of the last one before removeDatabase.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("filter-fixture"));
}

class FilterScreen : public ::testing::Test {
public: // the table of confirm cases drives the screen through these
    // The steps depend on each other: init() provides the database whose path is filled, the rows
    // bring in operator ANA, the password is set for that operator, and only then does the server
    // start and accept the login that yields the token. A fatal failure at one step ends the setup
    // there, and SetUp then fails each test through its isRunning() and token check.
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(suite.init());
        fillFixture(suite.db->path());
        if (HasFatalFailure())
            return;
        // The password is made up anew for each suite from two 64-bit random numbers written in
        // base 36, so none is fixed in the source. It is needed only until the login below has
        // produced the token.
        const QString secret = QString::number(QRandomGenerator::system()->generate64(), 36) +
                               QString::number(QRandomGenerator::system()->generate64(), 36);
        ASSERT_NO_FATAL_FAILURE(suite.setPassword(QStringLiteral("ANA"), secret));
        ASSERT_NO_FATAL_FAILURE(suite.start());
        ASSERT_NO_FATAL_FAILURE(suite.login(QStringLiteral("ANA"), secret, &token));
    }
    static void TearDownTestSuite() { suite.reset(); }

    // Runs before each test. The option store is swapped before the package is initialized and any
    // screen is created, so no screen can reach the previous one. Messages gathered up to
    // Initialize() are dropped with ui.clear(), which lets the check after CriaManutBem() concern
    // the asset screen alone. Company 01 is typed in last, because the filter's asset and group
    // lists depend on it.
    void SetUp() override
    {
        ASSERT_TRUE(suite.isRunning() && !token.isEmpty());
        suite.openSession(token, QStringLiteral("ANA"));
        previousStore = qvl::SetFilterOptionStore(&options);
        mdi = qpx::test::showHost(host, app, QSize(1000, 800));
        Initialize();
        ui.clear();
        CriaManutBem();
        ASSERT_NE(frmManutBem, nullptr);
        ASSERT_TRUE(ui.messages().isEmpty()) << ui.lastMessage().toStdString();
        frmManutBem->medEmpresa->setText(QStringLiteral("01"));
    }
    // The package is closed first, while the memory store is still installed. The previous store
    // must be put back before the fixture object goes, because options is a member and the
    // installed pointer would otherwise outlive it.
    void TearDown() override
    {
        qpx::test::closePackage(app);
        qvl::SetFilterOptionStore(previousStore);
        qvl::Quorvel::CloseDatabase();
    }

    // Opens the filter as the asset screen does and lets drive work on it while it is shown;
    // a screen still open afterwards is closed unconfirmed. Answers whether it was confirmed.
    bool openFilter(const std::function<void(TfrmFiltroCadastroBem &)> &drive)
    {
        // The handler below captures this variable and drive by reference. That holds because it
        // runs inside criaFiltroCadastroBem(), before this function returns. If the screen never
        // opens, the answer stays false.
        bool confirmed = false;
        ui.answerModal([&](QDialog *d) {
            // The package exports no class symbols: the screen is the one its variable names.
            EXPECT_EQ(d, static_cast<QDialog *>(frmFiltroCadastroBem));
            auto *f = frmFiltroCadastroBem;
            // The handler shows the window itself and waits until it is active, because the tests
            // inside drive send Tab keys and compare the focused control, and both need an active
            // window.
            f->show();
            f->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(f));
            drive(*f);
            // A confirm that succeeded has already hidden the screen, so cancel is clicked only
            // when it is still up: after a refusal, when drive never confirmed, or when an ASSERT
            // inside drive returned early. The modal call is thus always answered with a closed
            // screen.
            if (f->isVisible())
                QTest::mouseClick(f->sbtCancel, Qt::LeftButton);
            EXPECT_FALSE(f->isVisible());
            // Asked after closing, so it tells how the screen ended. A refused confirm followed by
            // the cancel above must give false here.
            confirmed = f->Confirmado();
            return f->result();
        });
        criaFiltroCadastroBem();
        return confirmed;
    }
    static void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton); }
    // Clicks the screen's confirm button; true when the screen closed confirmed.
    static bool confirm(TfrmFiltroCadastroBem &f)
    {
        // Both conditions count: a refusal leaves the screen visible, while a cancelled screen is
        // hidden but not confirmed.
        click(f.sbtConfirma);
        return !f.isVisible() && f.Confirmado();
    }
    // What the asset screen loaded through GetBem with the values it was handed.
    static QStringList listedAssets()
    {
        // The data set is found by object name among the children of the asset screen. The
        // function returns a value, so ASSERT cannot be used here; the EXPECT is followed by an
        // ordinary return instead.
        auto *cdsBem = frmManutBem->findChild<qvl::TClientDataSet *>(QStringLiteral("cdsBem"));
        EXPECT_NE(cdsBem, nullptr);
        // The marker text keeps two results apart: an asset screen that loaded nothing at all, and
        // one that ran the query and found no asset, which gives an empty list.
        if (!cdsBem || !cdsBem->Active())
            return {QStringLiteral("(not loaded)")};
        QStringList codes;
        // The field's index is looked up once and the rows are then read by number, so the codes
        // come out in the order the data set holds them. The expected asset lists compare that
        // order too.
        const int key = cdsBem->FieldByName(QStringLiteral("CDBEMATIVO"))->Index();
        for (int row = 0; row < cdsBem->RecordCount(); ++row)
            codes << cdsBem->RowValue(row, key).toString();
        return codes;
    }
    static QString focusName(TfrmFiltroCadastroBem &f)
    {
        // QWidget::focusWidget() names the child that has or would get the focus within this
        // window, even if the window is not active at that moment. It is null when no child has
        // had the focus, which gives an empty name.
        return f.focusWidget() ? f.focusWidget()->objectName() : QString();
    }

    // Shared by all tests of a suite, because starting the server and logging in for each test
    // would be slow. Google Test runs SetUpTestSuite once for FilterScreen and again for
    // FilterConfirm, so the same two variables are filled twice, with suite.reset() in between.
    inline static SuiteServer suite;
    inline static QString token;

    // Google Test builds a new fixture object for each test, so these members start fresh while
    // the database and the token carry over. Members are destroyed in reverse order, which makes
    // app outlive the host window and its children.
    qvl::TApplication app;
    QMainWindow host;
    QMdiArea *mdi = nullptr;
    ScriptedInteraction ui;
    MemoryOptionStore options;
    qvl::IFilterOptionStore *previousStore = nullptr;
};

// --- Confirm -------------------------------------------------------------------------------

struct ConfirmCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char *name;
    std::function<void(FilterScreen &, TfrmFiltroCadastroBem &)> setUp;
    QStringList messages; // shown, in order
    const char *focus;    // control focused after a refusal
    QStringList values;   // the eleven values when confirmed (empty: refused)
    QStringList assets;   // CDBEMATIVO of the assets the asset screen then lists
    // Refused: the eleven values as far as the confirm computed them before it stopped,
    // and whether it stopped before clearing boTeste (only the supplier check comes first).
    QStringList afterRefusal = {};
    bool testeKept = false;
};

// Test names and failure output show the case's name, not its bytes.
void PrintTo(const ConfirmCase &c, std::ostream *os)
{
    *os << c.name;
}

// What a confirm hands on when no control is touched, in the order of Values::list(). "T" stands
// for no restriction. The dates are empty and the period switch after them is "T"; "0" comes from
// only Ativo being ticked and "N" from only Disponível. The cases below write just their
// differences from this. It must stay above kConfirmCases, since objects in one source file are
// initialized from top to bottom.
const QStringList kFirstOpening{"T", "T", "T", "T", "", "", "T", "0", "T", "T", "N"};
// What the first showing puts in the values (the remembered defaults; the location status is
// not remembered, so it is still empty).
const QStringList kOpened{"T", "T", "T", "T", "T", "", "", "", "T", "T", ""};

// Takes the list by value, so the shared constants stay as they are. Each pair is a position in
// Values::list() and its new text: with(kFirstOpening, {{1, ""}}) is the untouched confirm with an
// empty branch. Positions run from 0 to 10 and are not checked here.
QStringList with(QStringList base, std::initializer_list<std::pair<int, const char *>> changes)
{
    for (const auto &[i, v] : changes)
        base[i] = QString::fromUtf8(v);
    return base;
}

// Home puts the cursor at the start of the masked edit, so the digits fill it from the first
// place. Only digits are typed, day first, and the mask supplies the separators: "10012024" ends
// up as "10/01/2024".
void typeDate(QWidget *edit, const char *digits)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClicks(edit, QString::fromLatin1(digits));
}

// Each case prepares the screen and the test then clicks confirm. Read together, the refusals show
// the order of the checks. An unknown supplier stops it before boTeste is cleared; a wrong period
// stops it with the values still as kOpened; an empty list stops it last, when dates, situation,
// supplier and status are already computed. Moving a check inside the confirm changes the
// afterRefusal lists, even if the message stays the same.
const ConfirmCase kConfirmCases[] = {
    {"FirstOpeningAtOnce", [](FilterScreen &, TfrmFiltroCadastroBem &) {}, {}, "", kFirstOpening, {"0000000001"}},
    {"SituationNeitherTicked",
     [](FilterScreen &, TfrmFiltroCadastroBem &f) {
         // Both boxes start ticked, so these clicks clear them. With neither box of a pair ticked
         // the value is "T", the same as with both, so an empty choice lists everything rather
         // than nothing. The assets come back as 3, 2, 1, which is P01, P02, P03 by patrimony
         // code.
         FilterScreen::click(f.chkAtivo);
         FilterScreen::click(f.chkAtivoDisponivel);
     },
     {},
     "",
     with(kFirstOpening, {{7, "T"}, {10, "T"}}),
     {"0000000003", "0000000002", "0000000001"}},
    {"SituationBothTicked",
     [](FilterScreen &, TfrmFiltroCadastroBem &f) {
         // Ativo and Disponível are ticked from the start, so one click on the other box of each
         // pair completes it. The next case needs four clicks because it has to clear the first
         // two as well.
         FilterScreen::click(f.chkBaixado);
         FilterScreen::click(f.chkAtivoLocado);
     },
     {},
     "",
     with(kFirstOpening, {{7, "T"}, {10, "T"}}),
     {"0000000003", "0000000002", "0000000001"}},
    {"OnlyWrittenOffAndAllocated",
     [](FilterScreen &, TfrmFiltroCadastroBem &f) {
         // Swaps both pairs, giving "1" for written off and "S" for allocated. In the fixture only
         // P02 has both a write-off date and the allocation mark, so exactly one asset remains.
         FilterScreen::click(f.chkAtivo);
         FilterScreen::click(f.chkBaixado);
         FilterScreen::click(f.chkAtivoDisponivel);
         FilterScreen::click(f.chkAtivoLocado);
     },
     {},
     "",
     with(kFirstOpening, {{7, "1"}, {10, "S"}}),
     {"0000000002"}},
    {"BranchListEmpty",
     [](FilterScreen &, TfrmFiltroCadastroBem &f) { FilterScreen::click(f.rbtFilialLista); },
     {"Filial deve ser informada."},
     "rbtFilialLista",
     {},
     {},
     with(kFirstOpening, {{1, ""}})},
    {"AssetMessageBeforeBranch",
     [](FilterScreen &, TfrmFiltroCadastroBem &f) {
         // Both lists are left empty, in the opposite order to the checks. Only the asset message
         // may appear: the first empty list ends the confirm, whatever was clicked first.
         FilterScreen::click(f.rbtFilialLista);
         FilterScreen::click(f.rbtBemLista);
     },
     {"Bem deve ser informado."},
     "rbtBemLista",
     {},
     {},
     with(kFirstOpening, {{0, ""}, {1, ""}})},
    {"InvoiceListEmpty",
     [](FilterScreen &, TfrmFiltroCadastroBem &f) { FilterScreen::click(f.rbtNFLista); },
     {"Nota fiscal deve ser informada."},
     "rbtNFLista",
     {},
     {},
     with(kFirstOpening, {{9, ""}})},
    {"EqualDatesPass",
     [](FilterScreen &, TfrmFiltroCadastroBem &f) {
         // The period includes both ends: a single day, 10/01/2024, is accepted and finds P03,
         // which was acquired on that day. With dates given, the period switch at position 6
         // becomes empty instead of "T".
         typeDate(f.dteIni, "10012024");
         typeDate(f.dteFin, "10012024");
     },
     {},
     "",
     with(kFirstOpening, {{4, "10/01/2024"}, {5, "10/01/2024"}, {6, ""}}),
     {"0000000001"}},
    {"StartAfterEnd",
     [](FilterScreen &, TfrmFiltroCadastroBem &f) {
         // The start lies one day after the end, the smallest period that must be refused, next to
         // the equal dates above that must pass. The focus goes to the end date, the one the
         // message names.
         f.dteIni->SetDate(QDate(2024, 3, 16));
         f.dteFin->SetDate(QDate(2024, 3, 15));
     },
     {"Data final deve ser maior ou igual a data inicial."},
     "dteFin",
     {},
     {},
     kOpened},
    {"OnlyEndDate",
     [](FilterScreen &, TfrmFiltroCadastroBem &f) { f.dteFin->SetDate(QDate(2024, 3, 15)); },
     {"Data inicial deve ser informada."},
     "dteIni",
     {},
     {},
     kOpened},
    {"OnlyStartDate",
     [](FilterScreen &, TfrmFiltroCadastroBem &f) { f.dteIni->SetDate(QDate(2024, 3, 15)); },
     {"Data final deve ser informada."},
     "dteFin",
     {},
     {},
     kOpened},
    {"UnknownSupplier",
     [](FilterScreen &, TfrmFiltroCadastroBem &f) { f.medCdFornec->setText(QStringLiteral("99999999000199")); },
     {"Fornecedor não cadastrado."},
     "medCdFornec",
     {},
     {},
     kOpened,
     true},
    {"KnownSupplierTyped",
     [](FilterScreen &, TfrmFiltroCadastroBem &f) { f.medCdFornec->setText(QStringLiteral("12345678000190")); },
     {},
     "",
     with(kFirstOpening, {{8, "F1"}}),
     {"0000000001"}},
    {"PickedGroupsAndBranches",
     [](FilterScreen &t, TfrmFiltroCadastroBem &f) {
         // pickKeys comes before the click on each pick button, because the click opens the list
         // and the prepared answer has to be waiting. Several keys are joined with an underscore.
         // Groups 000001 and 000002 cover every asset of company 01, so it is branch 0002 that
         // leaves only asset 3; that one is allocated, hence the extra tick on chkAtivoLocado.
         FilterScreen::click(f.rbtGrupoBLista);
         t.ui.pickKeys({"000001", "000002"});
         FilterScreen::click(f.btpGrupo);
         FilterScreen::click(f.rbtFilialLista);
         t.ui.pickKeys({"0002"});
         FilterScreen::click(f.btpFilial);
         FilterScreen::click(f.chkAtivoLocado);
     },
     {},
     "",
     with(kFirstOpening, {{1, "0002"}, {2, "000001_000002"}, {10, "T"}}),
     {"0000000003"}},
};

// A class of its own is needed because Google Test does not allow TEST_F and TEST_P in one suite.
// It inherits the whole fixture, so the cases run against the same kind of server and rows.
class FilterConfirm : public FilterScreen, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(FilterConfirm, HandsTheValuesOnOrRefuses)
{
    const ConfirmCase &c = GetParam();
    const bool confirmed = openFilter([&](TfrmFiltroCadastroBem &f) {
        c.setUp(*this, f);
        // A fatal failure in the case's preparation leaves only this lambda, so the confirm is
        // skipped and openFilter still closes the screen. The checks after openFilter run all the
        // same.
        ASSERT_FALSE(HasFatalFailure());
        const bool closed = confirm(f);
        // Whether a case should pass is not stored separately: an empty values list means a
        // refusal. A case expected to confirm must therefore list all eleven values, even where
        // they are the defaults.
        EXPECT_EQ(closed, !c.values.isEmpty());
        if (!closed) {
            EXPECT_EQ(focusName(f), QString::fromLatin1(c.focus));
        }
    });
    EXPECT_EQ(ui.messageTexts(), c.messages);
    // After a refusal the current values may already be partly recomputed, so they are compared
    // with the case's own list, while the remembered filter must still hold its opening defaults.
    // The early return skips the asset list, since the asset screen was handed nothing to load.
    if (c.values.isEmpty()) {
        EXPECT_FALSE(confirmed);
        EXPECT_EQ(Values::current().list(), c.afterRefusal);
        EXPECT_EQ(boTeste, c.testeKept);
        // A refused confirm remembers nothing.
        EXPECT_TRUE(Filtro.FilialTodos && Filtro.BemTodos && Filtro.NfTodos);
        EXPECT_EQ(Filtro.CdFilial, QStringLiteral("T"));
        EXPECT_TRUE(Filtro.Situacao.isEmpty());
        return;
    }
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(Values::current().list(), c.values);
    EXPECT_FALSE(boTeste);
    // Checks the effect as well as the strings: the values went through GetBem, and the rows it
    // returned must fit them.
    EXPECT_EQ(listedAssets(), c.assets);
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterConfirm, ::testing::ValuesIn(kConfirmCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FilterScreen, ControlsCarryTheirNamesAndStartAsDesigned)
{
    openFilter([&](TfrmFiltroCadastroBem &f) {
        // Each pointer is checked against its object name because the other tests report the focus
        // by name, and a control with a wrong name would make those results misleading.
        const std::pair<const char *, QWidget *> controls[] = {{"rbtBemTodos", f.rbtBemTodos},
                                                               {"rbtBemLista", f.rbtBemLista},
                                                               {"btpBem", f.btpBem},
                                                               {"rbtGrupoBtodos", f.rbtGrupoBtodos},
                                                               {"rbtGrupoBLista", f.rbtGrupoBLista},
                                                               {"btpGrupo", f.btpGrupo},
                                                               {"rbtFilialTodos", f.rbtFilialTodos},
                                                               {"rbtFilialLista", f.rbtFilialLista},
                                                               {"btpFilial", f.btpFilial},
                                                               {"rbtCentCustoTodos", f.rbtCentCustoTodos},
                                                               {"rbtCentCusto", f.rbtCentCusto},
                                                               {"btpCentCusto", f.btpCentCusto},
                                                               {"chkAtivo", f.chkAtivo},
                                                               {"chkBaixado", f.chkBaixado},
                                                               {"dteIni", f.dteIni},
                                                               {"dteFin", f.dteFin},
                                                               {"medCdFornec", f.medCdFornec},
                                                               {"btpPesqFornec", f.btpPesqFornec},
                                                               {"medNmFornec", f.medNmFornec},
                                                               {"rbtNfTodos", f.rbtNfTodos},
                                                               {"rbtNFLista", f.rbtNFLista},
                                                               {"btpPesqNF", f.btpPesqNF},
                                                               {"chkAtivoDisponivel", f.chkAtivoDisponivel},
                                                               {"chkAtivoLocado", f.chkAtivoLocado},
                                                               {"sbtConfirma", f.sbtConfirma},
                                                               {"lblCodTela", f.lblCodTela}};
        for (const auto &[name, widget] : controls) {
            ASSERT_NE(widget, nullptr) << name;
            EXPECT_EQ(f.findChild<QWidget *>(QString::fromLatin1(name)), widget) << name;
        }
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Filtro de Cadastro de Bem"));
        EXPECT_EQ(f.lblCodTela->text(), QStringLiteral("QPX00201"));
        for (auto *radio : {f.rbtBemTodos, f.rbtGrupoBtodos, f.rbtFilialTodos, f.rbtCentCustoTodos, f.rbtNfTodos})
            EXPECT_TRUE(radio->isChecked()) << radio->objectName().toStdString();
        for (auto *button : {f.btpBem, f.btpGrupo, f.btpFilial, f.btpCentCusto, f.btpPesqNF})
            EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
        EXPECT_TRUE(f.chkAtivo->isChecked());
        EXPECT_FALSE(f.chkBaixado->isChecked());
        EXPECT_TRUE(f.chkAtivoDisponivel->isChecked());
        EXPECT_FALSE(f.chkAtivoLocado->isChecked());
        EXPECT_TRUE(f.dteIni->IsEmpty() && f.dteFin->IsEmpty());
        EXPECT_TRUE(f.medNmFornec->isReadOnly());
        EXPECT_TRUE(f.medCdFornec->editMask().isEmpty());
        EXPECT_TRUE(boTeste);

        // Captions as the users know them.
        const std::pair<const char *, const char *> captions[] = {{"grbBem", "Bem"},
                                                                  {"rbtBemTodos", "Todos"},
                                                                  {"rbtBemLista", "Lista"},
                                                                  {"grbGrupoBem", "Grupo de Bem"},
                                                                  {"rbtGrupoBtodos", "Todos"},
                                                                  {"rbtGrupoBLista", "Lista"},
                                                                  {"grbFilial", "Filial"},
                                                                  {"rbtFilialTodos", "Todos"},
                                                                  {"rbtFilialLista", "Lista"},
                                                                  {"grbCentCusto", "Centro de Custo"},
                                                                  {"rbtCentCustoTodos", "Todos"},
                                                                  {"rbtCentCusto", "Lista"},
                                                                  {"grbSituacao", "Situação"},
                                                                  {"chkAtivo", "Ativo"},
                                                                  {"chkBaixado", "Baixado"},
                                                                  {"grbData", "Data de Aquisição"},
                                                                  {"lblDtIni", "Dt. Inicial:"},
                                                                  {"lblDtFin", "Dt. Final:"},
                                                                  {"grbFornecedor", "Fornecedor"},
                                                                  {"lblInscricao", "Inscrição"},
                                                                  {"grbNotaFiscal", "Nota Fiscal"},
                                                                  {"rbtNfTodos", "Todos"},
                                                                  {"rbtNFLista", "Lista"},
                                                                  {"grbStatusLocal", "Status Local"},
                                                                  {"chkAtivoDisponivel", "Disponível"},
                                                                  {"chkAtivoLocado", "Alocado"}};
        for (const auto &[name, caption] : captions) {
            QWidget *w = f.findChild<QWidget *>(QString::fromLatin1(name));
            ASSERT_NE(w, nullptr) << name;
            QString text;
            // Group boxes keep their caption in title(), buttons and labels in text(), so the type
            // decides which one is read. For a widget of another type the text stays empty and the
            // comparison fails, which points out a caption that is not covered.
            if (auto *g = qobject_cast<QGroupBox *>(w))
                text = g->title();
            else if (auto *b = qobject_cast<QAbstractButton *>(w))
                text = b->text();
            else if (auto *l = qobject_cast<QLabel *>(w))
                text = l->text();
            EXPECT_EQ(text, QString::fromUtf8(caption)) << name;
        }
        EXPECT_EQ(f.btpPesqFornec->title(), QStringLiteral("Fornecedor"));
    });
    // Opening defaults, and the first showing copying them into the values.
    EXPECT_EQ(Values::current().list(), kOpened);
    // The order here differs from Values::list(): the invoice comes first and the branch fifth.
    // expected follows this same order, and the message counts from 1, so "text field 6" is DtIni.
    // The start date is remembered as "T" while the end date is empty, which is also what kOpened
    // shows at positions 4 and 5.
    const QString texts[] = {Filtro.NotaFiscal, Filtro.CdBemA, Filtro.GrupoBem, Filtro.CentCusto, Filtro.CdFilial,
                             Filtro.DtIni,      Filtro.DtFin,  Filtro.DataT,    Filtro.Situacao,  Filtro.Fornecedor};
    const char *expected[] = {"T", "T", "T", "T", "T", "T", "", "", "", "T"};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(texts[i], QString::fromLatin1(expected[i])) << "text field " << i + 1;
    EXPECT_TRUE(Filtro.BemTodos && Filtro.GrupoTodos && Filtro.FilialTodos && Filtro.CentCustoTodos && Filtro.Ativo &&
                Filtro.NfTodos);
    EXPECT_FALSE(Filtro.Baixado);
}

// The columns each pick list shows, in order: field, label and width (0: none required).
TEST_F(FilterScreen, PickListsShowTheirColumns)
{
    struct Column {
        const char *field, *label;
        int width;
    };
    struct PickList {
        qvl::TDataSet *ds;
        std::vector<Column> columns;
    };
    openFilter([&](TfrmFiltroCadastroBem &f) {
        const PickList lists[] = {
            {f.qryBem, {{"CDPATRIBEMATIVO", "Código do Patrimônio", 0}, {"NMBEMATIVO", "Nome", 40}}},
            {f.qryGrupoBem, {{"CDGRUPOBEM", "Código", 0}, {"NMGRUPOBEM", "Nome", 40}}},
            {f.qryFilial, {{"CDFILIAL", "Código", 0}, {"NMFILIAL", "Nome", 40}}},
            {f.cdsCentCusto, {{"CDCENTCUST", "Código", 4}, {"NMCENTCUST", "Nome", 40}}},
            {f.qryPesqNF,
             {{"NRLANCTONF", "Nr.Lançamento", 10},
              {"NRNOTAFISC", "Nota Fiscal", 20},
              {"VRNOTAFISC", "Valor", 20},
              {"DTEMISSAO", "Emissão", 15},
              {"CDFILIRECE", "Filial", 8}}},
            {f.cdsPesqFornec,
             {{"NRINSJURFORN", "Inscrição", 25},
              {"NMRAZSOCFORN", "Razão Social", 50},
              {"NMFANTFORN", "Nome Fantasia", 50}}}};
        for (const auto &[ds, columns] : lists) {
            const std::string list = ds->objectName().toStdString();
            std::vector<const qvl::TField *> shown;
            // Only visible fields are compared, in the order the data set holds them. The mark
            // column IDMARCADO is present in five of the six lists yet is not among the expected
            // columns, so it has to be hidden, and a field that became visible by accident would
            // change the count.
            for (const auto &field : ds->Fields())
                if (field->Visible())
                    shown.push_back(field.get());
            // Fatal on purpose: the loop below indexes shown by the positions in columns and would
            // run past its end if a column were absent.
            ASSERT_EQ(shown.size(), columns.size()) << list;
            for (size_t i = 0; i < columns.size(); ++i) {
                EXPECT_EQ(shown[i]->FieldName(), QString::fromLatin1(columns[i].field)) << list;
                EXPECT_EQ(shown[i]->DisplayLabel(), QString::fromUtf8(columns[i].label)) << list;
                if (columns[i].width) {
                    EXPECT_EQ(shown[i]->DisplayWidth(), columns[i].width) << columns[i].field;
                }
            }
            // The pick dialog's mark column (absent only from the supplier lookup).
            EXPECT_EQ(ds->FindField(QStringLiteral("IDMARCADO")) != nullptr, ds != f.cdsPesqFornec) << list;
        }
    });
}

// --- Pick lists, supplier and invoices ---------------------------------------------------

TEST_F(FilterScreen, PickListsOfferTheCompanysRowsUnderTheirTitles)
{
    openFilter([&](TfrmFiltroCadastroBem &f) {
        EXPECT_FALSE(f.btpBem->isEnabled());
        click(f.rbtBemLista);
        EXPECT_TRUE(f.btpBem->isEnabled());
        // Switching to the list replaces "T" with an empty value before anything is picked. This
        // is what makes a confirm without a pick refuse.
        EXPECT_EQ(stCdBemA, QString());
        ui.pickKeys({"0000000003", "0000000001"});
        click(f.btpBem);
        click(f.rbtGrupoBLista);
        ui.pickKeys({"000002"});
        click(f.btpGrupo);
        click(f.rbtFilialLista);
        ui.pickKeys({"0002"});
        click(f.btpFilial);
        // Cost centres of the branches picked so far.
        click(f.rbtCentCusto);
        // The branch pick before this one decides the rows offered. Only branch 0002 is picked,
        // and it has the single centre 0020, so one row is expected below; branch 0001 would have
        // offered two.
        ui.pickKeys({"0020"});
        click(f.btpCentCusto);
        // Back to "Todos": the button goes off and the list is no restriction again.
        click(f.rbtGrupoBtodos);
        EXPECT_FALSE(f.btpGrupo->isEnabled());
        EXPECT_TRUE(confirm(f));
    });
    ASSERT_EQ(ui.lookups().size(), 4);
    // Each title carries two texts split by a bar: the caption and a sentence saying that no such
    // record is registered. Both are compared, so a change to either has to be made here as well.
    const QString titles[] = {"Bem|Não há bem cadastrado.", "Grupo de Bem|Não há Grupo de Bem cadastrado.",
                              "Filial|Não há Filial cadastrada.", "Centro de Custo|Não há Centro de Custo cadastrado."};
    const int rows[] = {3, 2, 3, 1}; // company 01's assets and groups; every branch; 0002's centres
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ui.lookups()[i].title, titles[i]);
        EXPECT_EQ(ui.lookups()[i].rowCount, rows[i]) << titles[i].toStdString();
    }
    // Keys in list order (patrimony code P01 before P03).
    EXPECT_EQ(stCdBemA, QStringLiteral("0000000003_0000000001"));
    EXPECT_EQ(stGrupoBem, QStringLiteral("T"));
    EXPECT_EQ(stCdFilial, QStringLiteral("0002"));
    EXPECT_EQ(stCentCusto, QStringLiteral("0020"));
}

TEST_F(FilterScreen, SupplierLookupFillsTheEditsAndFormatsTheRegistration)
{
    openFilter([&](TfrmFiltroCadastroBem &f) {
        ui.chooseRow(QStringLiteral("CDFORNECED"), QStringLiteral("F1"));
        click(f.btpPesqFornec);
        EXPECT_EQ(f.cdsPesqFornec->RecordCount(), 2);
        // The registration is stored as bare digits and formatted for display by person type.
        // Supplier F1 is of type 'J' with 14 digits, shown as 12.345.678/0001-90; F2 below is of
        // type 'F' with 11 digits, shown as 123.456.789-01. The edit itself still answers with the
        // digits alone.
        EXPECT_EQ(f.cdsPesqFornec->FieldByName(QStringLiteral("NRINSJURFORN"))->DisplayText(),
                  QStringLiteral("12.345.678/0001-90"));
        EXPECT_EQ(f.medCdFornec->Text(), QStringLiteral("12345678000190"));
        EXPECT_EQ(f.medNmFornec->text(), QStringLiteral("Zeta Máquinas Ltda"));
        EXPECT_EQ(stFornecedor, QStringLiteral("F1"));
        // DisplayText() speaks for the current row, so the data set is moved to F2 before its
        // format is read. The assertion keeps the next check from reading F1's row again.
        ASSERT_TRUE(f.cdsPesqFornec->Locate(QStringLiteral("CDFORNECED"), QStringLiteral("F2")));
        EXPECT_EQ(f.cdsPesqFornec->FieldByName(QStringLiteral("NRINSJURFORN"))->DisplayText(),
                  QStringLiteral("123.456.789-01"));
        // Typing into the registration clears the name shown.
        f.medCdFornec->setFocus();
        // One key is enough: the name belongs to the registration that was looked up, and once a
        // digit changes the two no longer fit together.
        QTest::keyClick(f.medCdFornec, Qt::Key_Backspace);
        EXPECT_TRUE(f.medNmFornec->text().isEmpty());
    });
    ASSERT_EQ(ui.lookups().size(), 1);
    EXPECT_EQ(ui.lookups()[0].title, QStringLiteral("Fornecedor"));
}

TEST_F(FilterScreen, LeavingAnUnknownSupplierRefusesAndKeepsTheFocus)
{
    openFilter([&](TfrmFiltroCadastroBem &f) {
        // A known code is put in beforehand, so that a refusal which emptied or replaced the
        // supplier would be noticed.
        stFornecedor = QStringLiteral("F2");
        f.medCdFornec->setFocus();
        QTest::keyClicks(f.medCdFornec, QStringLiteral("11111111111"));
        // Tab makes the edit lose the focus, which starts the supplier check. Here the
        // application's focus is compared, not just the window's, because the refusal has to bring
        // the keyboard back to the edit.
        QTest::keyClick(f.medCdFornec, Qt::Key_Tab);
        EXPECT_EQ(ui.messageTexts(), QStringList{QStringLiteral("Fornecedor não cadastrado.")});
        EXPECT_EQ(QApplication::focusWidget(), f.medCdFornec);
        EXPECT_EQ(stFornecedor, QStringLiteral("F2")); // unchanged
        // A known one: mask of its person type, its name, its code.
        f.medCdFornec->setText(QStringLiteral("12345678901"));
        QTest::keyClick(f.medCdFornec, Qt::Key_Tab);
        // Still the one message from the unknown supplier: leaving the edit with a known
        // registration adds none.
        EXPECT_EQ(ui.messages().size(), 1);
        EXPECT_EQ(f.medCdFornec->editMask(), QStringLiteral("999.999.999-99;0; "));
        EXPECT_EQ(f.medCdFornec->Text(), QStringLiteral("12345678901"));
        EXPECT_EQ(f.medNmFornec->text(), QStringLiteral("Ana Ferreira"));
        EXPECT_EQ(stFornecedor, QStringLiteral("F2"));
    });
}

TEST_F(FilterScreen, InvoicePickNeedsASupplierAndListsItsInvoices)
{
    openFilter([&](TfrmFiltroCadastroBem &f) {
        click(f.rbtNFLista);
        // The list button is enabled, but no supplier has been given. The pick must stop with the
        // message before any lookup opens, so the list of lookups stays empty.
        click(f.btpPesqNF);
        EXPECT_EQ(ui.messageTexts(), QStringList{QStringLiteral("Fornecedor deve ser informado.")});
        EXPECT_TRUE(ui.lookups().isEmpty());
        // Typed and picked at once: the invoices are those of the supplier typed.
        f.medCdFornec->setText(QStringLiteral("12345678000190"));
        ui.pickKeys({"0000000002"});
        click(f.btpPesqNF);
        // F1 has two invoices and F2 one, so two rows show that the list was narrowed to the
        // supplier just typed, although the edit was never left.
        EXPECT_EQ(f.qryPesqNF->RecordCount(), 2);
        EXPECT_TRUE(confirm(f));
    });
    ASSERT_EQ(ui.lookups().size(), 1);
    EXPECT_EQ(ui.lookups()[0].title, QStringLiteral("Nota Fiscal|Não há nota fiscal cadastrada."));
    // The key handed on is the entry number NRLANCTONF, not the invoice number 1002 that the user
    // sees in the list.
    EXPECT_EQ(stNotaFiscal, QStringLiteral("0000000002"));
    EXPECT_EQ(stFornecedor, QStringLiteral("F1"));
}

// --- Remembered filter -------------------------------------------------------------------

TEST_F(FilterScreen, ConfirmedListsComeBackOnReopen)
{
    ASSERT_TRUE(openFilter([&](TfrmFiltroCadastroBem &f) {
        click(f.rbtCentCusto);
        ui.pickKeys({"0010", "0020"});
        click(f.btpCentCusto);
        click(f.chkBaixado);
        f.dteIni->SetDate(QDate(2024, 1, 1));
        f.dteFin->SetDate(QDate(2024, 2, 29));
        EXPECT_TRUE(confirm(f));
    }));
    // The screen object is kept between openings rather than built again. The second opening must
    // show the same object, which is also why its date edits still hold what was typed.
    TfrmFiltroCadastroBem *first = frmFiltroCadastroBem;
    stCentCusto = QStringLiteral("poisoned"); // the screen restores from what it remembered
    ASSERT_TRUE(openFilter([&](TfrmFiltroCadastroBem &f) {
        EXPECT_EQ(&f, first);
        EXPECT_TRUE(f.rbtCentCusto->isChecked());
        EXPECT_TRUE(f.btpCentCusto->isEnabled());
        EXPECT_EQ(stCentCusto, QStringLiteral("0010_0020"));
        EXPECT_TRUE(f.chkAtivo->isChecked());
        EXPECT_TRUE(f.chkBaixado->isChecked());
        // The hidden screen keeps its dates.
        EXPECT_EQ(f.dteIni->GetDate(), QDate(2024, 1, 1));
        EXPECT_TRUE(confirm(f));
    }));
    // The second confirm changed nothing, so these values come from the restored state alone. Both
    // situation boxes were ticked, which gives "T" at position 7, and the given period empties
    // position 6. The location status stays "N", as in kFirstOpening.
    EXPECT_EQ(Values::current().list(),
              with(kFirstOpening, {{3, "0010_0020"}, {4, "01/01/2024"}, {5, "29/02/2024"}, {6, ""}, {7, "T"}}));
}

TEST_F(FilterScreen, TodosLeftUnconfirmedReturnsToAnEmptyList)
{
    ASSERT_TRUE(openFilter([&](TfrmFiltroCadastroBem &f) {
        click(f.rbtCentCusto);
        ui.pickKeys({"0010"});
        click(f.btpCentCusto);
        EXPECT_TRUE(confirm(f));
    }));
    EXPECT_FALSE(openFilter([&](TfrmFiltroCadastroBem &f) {
        click(f.rbtCentCustoTodos);
        EXPECT_EQ(stCentCusto, QStringLiteral("T"));
    }));
    // The third opening returns to "Lista" from the confirmed filter but without the key 0010
    // picked then. The value is empty, so the confirm asks for a cost centre instead of handing on
    // an old or unrestricted one.
    EXPECT_FALSE(openFilter([&](TfrmFiltroCadastroBem &f) {
        EXPECT_TRUE(f.rbtCentCusto->isChecked());
        EXPECT_TRUE(f.btpCentCusto->isEnabled());
        EXPECT_EQ(stCentCusto, QString());
        EXPECT_FALSE(confirm(f));
        EXPECT_EQ(focusName(f), QStringLiteral("rbtCentCusto"));
    }));
    EXPECT_EQ(ui.messageTexts(), QStringList{QStringLiteral("Centro de Custo deve ser informado.")});
}

// --- Saved options -------------------------------------------------------------------------

TEST_F(FilterScreen, SavedOptionsKeepTheNineValuesAndOnlyTheListsTakeEffect)
{
    openFilter([&](TfrmFiltroCadastroBem &f) {
        click(f.rbtBemLista);
        ui.pickKeys({"0000000002"});
        click(f.btpBem);
        click(f.rbtFilialLista);
        ui.pickKeys({"0001"});
        click(f.btpFilial);
        // These four are set directly, with the date and supplier controls left empty. The saved
        // lines therefore show that saving reads the values and not the controls.
        stDtIni = QStringLiteral("01/01/2024");
        stDtFin = QStringLiteral("31/01/2024");
        stDataT = QString();
        stFornecedor = QStringLiteral("F2");
        click(f.btfSaveOpc);

        // Both lists go back to "T" before loading, so the keys checked afterwards can only have
        // come from the saved lines.
        click(f.rbtBemTodos);
        click(f.rbtFilialTodos);
        stSituacao = QStringLiteral("x");
        click(f.btfLoadOpc);
        EXPECT_EQ(stCdBemA, QStringLiteral("0000000002"));
        EXPECT_EQ(stCdFilial, QStringLiteral("0001"));
        EXPECT_EQ(stDtIni, QStringLiteral("01/01/2024"));
        EXPECT_EQ(stSituacao, QStringLiteral("x")); // not among the saved ones
        EXPECT_TRUE(f.rbtBemTodos->isChecked());    // controls untouched
        EXPECT_TRUE(confirm(f));
    });
    // Order and spelling are both part of the saved form, including "stdtFin" with its small d. An
    // empty value is still written, as "stDataT=". The situation and the location status are the
    // two of the eleven that are not saved.
    const QStringList expected{"stCdBemA=0000000002", "stCdFilial=0001", "stNotaFiscal=T",
                               "stGrupoBem=T",        "stCentCusto=T",   "stDtIni=01/01/2024",
                               "stdtFin=31/01/2024",  "stDataT=",        "stFornecedor=F2"};
    EXPECT_EQ(options.saved.value(QStringLiteral("ANA/QPX00201")), expected);
    // The confirm recomputes dates, period switch and supplier from the controls.
    EXPECT_EQ(Values::current().list(), with(kFirstOpening, {{0, "0000000002"}, {1, "0001"}}));
}

TEST_F(FilterScreen, LoadingWithNothingSavedChangesNothing)
{
    // The store is new in this test, so Load answers false. The group picked just before must
    // stay, and the user gets exactly one message about it.
    openFilter([&](TfrmFiltroCadastroBem &f) {
        click(f.rbtGrupoBLista);
        ui.pickKeys({"000001"});
        click(f.btpGrupo);
        click(f.btfLoadOpc);
        EXPECT_EQ(stGrupoBem, QStringLiteral("000001"));
    });
    EXPECT_EQ(ui.messages().size(), 1);
}

} // namespace
