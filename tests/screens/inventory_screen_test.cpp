// "Inventário Físico" opened from the package's entry point and driven by its component names
// against a real server: a hand scanner typing codes and Enter, the answers and totals shown,
// reads kept on disk while the server is down and counted once when it is back, and the close,
// the reconciliation, the transfer and the list of the assets not found.
#include "AssetScreenFixture.h"
#include "inventory/ReadQueue.h"
#include "inventory/TfrmInventario.h"
#include "qvl/data/Field.h"
#include "support/ReadBack.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace qpx::test;

namespace {

// Company 01: branch 0001 with cost centres 0001 (sectors 0001, 0002) and 0002.
//   PAT001 0001/0001/0001  PAT002 0001/0001/0002  PAT003 0001/0002  PAT004 0001/0001/0001
//   PAT005 written off
const char kRegister[] =
    "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, IDADMINISTRADOR) VALUES ('TESTE', 'Operador de Teste', 'A', 'S');"
    "INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Empresa Um');"
    "INSERT INTO FILIAL (CDFILIAL, CDEMPRESA, NMFILIAL) VALUES ('0001', '01', 'Matriz');"
    "INSERT INTO CENTCUST (CDCENTCUST, NMCENTCUST) VALUES ('0001', 'Produção');"
    "INSERT INTO CENTCUST (CDCENTCUST, NMCENTCUST) VALUES ('0002', 'Vendas');"
    "INSERT INTO CENTCUSTFIL (CDFILIAL, CDCENTCUST) VALUES ('0001', '0001');"
    "INSERT INTO CENTCUSTFIL (CDFILIAL, CDCENTCUST) VALUES ('0001', '0002');"
    "INSERT INTO SETOR (CDCENTCUST, CDSETOR, NMSETOR) VALUES ('0001', '0001', 'Usinagem');"
    "INSERT INTO SETOR (CDCENTCUST, CDSETOR, NMSETOR) VALUES ('0001', '0002', 'Pintura');"
    "INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, CDFILIAL, CDCENTCUST, CDSETOR)"
    " VALUES ('01', '0000000001', 'PAT001', 'Torno', '0001', '0001', '0001');"
    "INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, CDFILIAL, CDCENTCUST, CDSETOR)"
    " VALUES ('01', '0000000002', 'PAT002', 'Fresa', '0001', '0001', '0002');"
    "INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, CDFILIAL, CDCENTCUST)"
    " VALUES ('01', '0000000003', 'PAT003', 'Balcão', '0001', '0002');"
    "INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, CDFILIAL, CDCENTCUST, CDSETOR)"
    " VALUES ('01', '0000000004', 'PAT004', 'Esmeril', '0001', '0001', '0001');"
    "INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, CDFILIAL, CDCENTCUST, DTBAIXATOTABEMA)"
    " VALUES ('01', '0000000005', 'PAT005', 'Prensa', '0001', '0001', '2024-05-01T00:00:00')";

// The server and its database are shared by the whole suite, while the session, window and screen
// are made anew for each test. Changes to the register therefore last: the closing test moves
// PAT002 to sector 0001 for good, and it has to come after the tests that expect PAT002 in 0002.
class InventoryScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(suite.init());
        QString error;
        // The register and the operator's password are written to the database file before the
        // server starts on it.
        ASSERT_TRUE(execSql(suite.db->path(), QString::fromUtf8(kRegister), &error)) << error.toStdString();
        // A random password for each run, kept in a static because every SetUp logs in with it.
        secret = QUuid::createUuid().toString(QUuid::WithoutBraces);
        ASSERT_NO_FATAL_FAILURE(suite.setPassword("TESTE", secret));
        ASSERT_NO_FATAL_FAILURE(suite.start());
    }
    static void TearDownTestSuite() { suite.reset(); }

    void SetUp() override
    {
        // The journal of the reads goes to a folder of the test's own.
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
        // One test stops and restarts the shared server; if that restart failed, the following
        // tests end here with a clear cause.
        ASSERT_TRUE(suite.isRunning());
        QString token;
        ASSERT_NO_FATAL_FAILURE(suite.login("TESTE", secret, &token));
        suite.openSession(token, QStringLiteral("TESTE"));
        showHost(host, app, QSize(1200, 900));
        Initialize();
        CriaInventario();
        ASSERT_NE(frmInventario, nullptr);
        // Qt gives keyboard focus only inside the active window, and the tests depend on fields
        // gaining and losing focus. The events are processed so that the activation takes effect
        // before the first key.
        QApplication::setActiveWindow(&host);
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The package closes while the variable still points to the test's folder, which is
        // deleted only later, with the fixture object.
        closePackage(app);
        qunsetenv("XDG_DATA_HOME");
    }

    template <class T> T *find(const char *name) const
    {
        // A missing component is reported by name, but null is still returned: the ASSERT macros
        // can't be used in a function that returns a value.
        T *w = frmInventario->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void type(const char *edit, const QString &text)
    {
        // The field is cleared first, so the text replaces what was there, such as a cost centre
        // chosen earlier. Real key events are sent because setText() would not raise the signals
        // of a user's typing.
        auto *e = find<QLineEdit>(edit);
        e->setFocus(Qt::OtherFocusReason);
        e->clear();
        QTest::keyClicks(e, text);
    }
    // Company 01, a new count of everything, the reads made at 0001/0001/0001.
    void openCount(ScriptedInteraction &)
    {
        type("medEmpresa", "01");
        find<QLineEdit>("edtDescricao")->setFocus(Qt::OtherFocusReason); // leaves the company
        // Lets whatever leaving the company field has queued run before the description is typed.
        QCoreApplication::processEvents();
        type("edtDescricao", "Contagem anual");
        QTest::mouseClick(find<QPushButton>("btnAbrir"), Qt::LeftButton);
        type("edtFilial", "0001");
        type("edtCentroCusto", "0001");
        type("edtSetor", "0001");
        // Reads can start only once the count is open and the location is filled in. The failure
        // is fatal, but it ends just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
        // stop as well.
        ASSERT_TRUE(find<QLineEdit>("edtLeitura")->isEnabled());
    }
    // As a hand scanner sends them: the code's keys, Enter, the next code 50 ms later.
    void scan(const QStringList &codes)
    {
        auto *e = find<QLineEdit>("edtLeitura");
        e->setFocus(Qt::OtherFocusReason);
        for (const QString &code : codes) {
            QTest::keyClicks(e, code);
            QTest::keyClick(e, Qt::Key_Return);
            EXPECT_TRUE(e->text().isEmpty()) << code.toStdString(); // taken at once, not after the answer
            // qWait runs the event loop, so answers to earlier codes can arrive between two scans,
            // as they would in use.
            QTest::qWait(50);
        }
    }
    bool waitAnswered(int ms = 15000)
    {
        // Replies are handled by the event loop, which qWait keeps running; a plain sleep would
        // never see the count fall. On timeout the result is false, and the count is read once
        // more at the end so that an answer arriving in the last wait still counts.
        auto *screen = static_cast<TfrmInventario *>(frmInventario);
        QElapsedTimer t;
        t.start();
        while (screen->pendingReads() > 0 && t.elapsed() < ms)
            QTest::qWait(20);
        return screen->pendingReads() == 0;
    }
    // The result column of grdLeituras, oldest read first.
    QStringList results() const
    {
        // The grid puts the newest read at row 0, so going from the last row up gives the order of
        // scanning.
        auto *g = find<QTableWidget>("grdLeituras");
        QStringList out;
        for (int r = g->rowCount() - 1; r >= 0; --r)
            out << g->item(r, 2)->text();
        return out;
    }
    QVariant dbValue(const QString &select) const
    {
        // Reads the SQLite file directly, without the server, so a check doesn't rely on the code
        // under test. The connection has a unique name to keep it apart from others in the
        // process. The inner block destroys the query and the database object before
        // removeDatabase, which Qt requires of a connection to be removed. A select that returns
        // no row is a failure too.
        const QString name = QUuid::createUuid().toString();
        QVariant v;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(suite.db->path());
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            if (q.exec(select) && q.next())
                v = q.value(0);
            else
                ADD_FAILURE() << q.lastError().text().toStdString() << " | " << select.toStdString();
        }
        QSqlDatabase::removeDatabase(name);
        return v;
    }
    // The count's number is the first item of the list stored with the current entry; with no
    // entry selected the result is 0.
    int countNumber() const { return find<QComboBox>("cmbInventario")->currentData().toList().value(0).toInt(); }

    static inline SuiteServer suite;
    static inline QString secret;
    // A new folder for each test, so no journal is carried over; the offline test relies on
    // finding exactly one.
    QTemporaryDir m_data;
    qvl::TApplication app;
    QMainWindow host;
};

TEST_F(InventoryScreen, ScannedCodesAreAnsweredInTheListAndTheTotals)
{
    ScriptedInteraction ui;
    ASSERT_NO_FATAL_FAILURE(openCount(ui));
    // One code for each answer: PAT001 is registered where the reads are made, PAT002 in sector
    // 0002, PAT001 again is a repeat, XYZ is unknown and PAT005 is written off. The blanks in "
    // PAT 004" must be ignored for it to match PAT004.
    scan({"PAT001", "PAT002", "PAT001", "XYZ", "PAT005", " PAT 004"});
    ASSERT_TRUE(waitAnswered());
    EXPECT_EQ(results(), QStringList({"Encontrado no local", "Encontrado em outro local (esperado em 0001/0001/0002)",
                                      "Já contado", "Código não cadastrado", "Bem baixado", "Encontrado no local"}));
    auto *grid = find<QTableWidget>("grdLeituras");
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("PAT004")); // the code as registered, newest first
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("Esmeril"));
    EXPECT_NE(grid->item(0, 2)->background().color(), grid->item(1, 2)->background().color()); // OK ≠ written off
    // Four are expected because PAT005 is written off. PAT001, PAT002 and PAT004 are found, which
    // leaves PAT003 missing; XYZ and PAT005 make the two unknown, and the repeat still counts
    // among the six reads.
    EXPECT_EQ(find<QLabel>("lblTotais")->text(),
              QStringLiteral("Esperados: 4 · Encontrados: 3 · Em outro local: 1 · Não encontrados: 1 · "
                             "Desconhecidos: 2 · Leituras: 6"));
    EXPECT_TRUE(find<QLabel>("lblMensagem")->text().startsWith(QStringLiteral("PAT004: ")));
    // Every read is stored, including the repeat and the two that matched no expected asset.
    EXPECT_EQ(
        dbValue(QStringLiteral("SELECT COUNT(*) FROM LEITURAINVENTARIO WHERE NRINVENTARIO = %1").arg(countNumber()))
            .toInt(),
        6);
    // Another workstation's read shows in the totals with the next poll.
    QString token;
    ASSERT_NO_FATAL_FAILURE(suite.login("TESTE", secret, &token));
    const QByteArray params =
        QStringLiteral(R"([{"str":"01"},{"str":"%1"},{"str":"WS9"},{"str":"r1"},{"str":"PAT003"},{"str":"0001"},)"
                       R"({"str":"0002"},{"str":""}])")
            .arg(countNumber())
            .toUtf8();
    // Sent straight to the server with a token of its own, so the screen can learn of this read
    // only by asking.
    const HttpReply reply =
        httpPost(suite.server->port(), "/rpc", rpcBody(QStringLiteral("QPX00200.rdmBem.RegistraLeitura"), params),
                 token.toLatin1());
    ASSERT_TRUE(reply.body.contains("\"OK\"")) << reply.body.toStdString();
    // PAT003 is read where it is registered, so found goes from 3 to 4 and missing from 1 to 0,
    // while the one found elsewhere stays at 1.
    const QString expected = QStringLiteral("Esperados: 4 · Encontrados: 4 · Em outro local: 1 · Não encontrados: 0 · "
                                            "Desconhecidos: 2 · Leituras: 7");
    QElapsedTimer t;
    t.start();
    // Three poll periods leave room for a slow answer. The check after the loop shows the actual
    // text if the time runs out.
    while (find<QLabel>("lblTotais")->text() != expected && t.elapsed() < 3 * TfrmInventario::PollMs)
        QTest::qWait(50);
    EXPECT_EQ(find<QLabel>("lblTotais")->text(), expected);
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join('\n').toStdString();
}

TEST_F(InventoryScreen, TheLocationIsChosenWithF2FromTheListsOfTheCompanyBranchAndCostCentre)
{
    ScriptedInteraction ui;
    type("medEmpresa", "01");
    find<QLineEdit>("edtDescricao")->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    // The choices are queued before the first F2 because each list is modal and has to be answered
    // while the key press is still being handled.
    ui.chooseRow("CDFILIAL", "0001");
    ui.chooseRow("CDCENTCUST", "0002");
    ui.chooseRow("CDSETOR", "0002");
    auto *filial = find<QLineEdit>("edtFilial");
    filial->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(filial, Qt::Key_F2);
    EXPECT_EQ(filial->text(), QStringLiteral("0001"));
    auto *centro = find<QLineEdit>("edtCentroCusto");
    centro->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(centro, Qt::Key_F2);
    EXPECT_EQ(centro->text(), QStringLiteral("0002"));
    // The sectors are those of the cost centre in the field.
    type("edtCentroCusto", "0001");
    // In the register only cost centre 0001 has sectors; with the 0002 chosen above still in the
    // field, there would be no row to pick.
    auto *setor = find<QLineEdit>("edtSetor");
    setor->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(setor, Qt::Key_F2);
    EXPECT_EQ(setor->text(), QStringLiteral("0002"));
    // Fatal, because the three entries are indexed next.
    ASSERT_EQ(ui.lookups().size(), 3);
    EXPECT_EQ(ui.lookups()[0].rowCount, 1); // the company's one branch
    EXPECT_EQ(ui.lookups()[1].rowCount, 2); // its two cost centres
    EXPECT_EQ(ui.lookups()[2].rowCount, 2); // the sectors of 0001
}

TEST_F(InventoryScreen, ReadsMadeWhileTheServerIsDownAreKeptAndCountedOnceWhenItIsBack)
{
    ScriptedInteraction ui;
    ASSERT_NO_FATAL_FAILURE(openCount(ui));
    // The port is noted so that the restarted server can listen where the open screen already
    // sends its reads.
    const int port = suite.server->port();
    // Stopped only after the count is open, since opening it needs the server.
    suite.server->stop();
    scan({"PAT001", "PAT002", "PAT001"});
    // Kept on disk before the server heard of them.
    QElapsedTimer t;
    t.start();
    while (!find<QLabel>("lblFila")->text().startsWith(QStringLiteral("Servidor fora do alcance")) &&
           t.elapsed() < 10000)
        QTest::qWait(20);
    EXPECT_EQ(find<QLabel>("lblFila")->text(),
              QStringLiteral("Servidor fora do alcance: 3 leitura(s) guardada(s) neste computador; serão enviadas "
                             "quando ele voltar."));
    QDir folder(TfrmInventario::dataFolder());
    const QStringList journals = folder.entryList({QStringLiteral("*.leituras")}, QDir::Files);
    ASSERT_EQ(journals.size(), 1);
    QVector<QueuedRead> kept;
    QString error;
    // A second ReadJournal loads the file itself, so this checks what is on disk and not what the
    // screen holds in memory. All three reads are there, the repeated PAT001 too: telling repeats
    // apart is left to the server.
    ASSERT_TRUE(ReadJournal(folder.filePath(journals[0])).load(&kept, &error)) << error.toStdString();
    EXPECT_EQ(kept.size(), 3);
    EXPECT_EQ(results(), QStringList({"Enviando…", "Enviando…", "Enviando…"}));

    QString startError;
    // Same database and same port: the count opened before the stop is still there, and the screen
    // has to resume by itself, with no action from the test.
    ASSERT_TRUE(suite.server->start(suite.db->dsn(), &startError, 4,
                                    {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port)}))
        << startError.toStdString();
    // A longer limit than usual, because the screen must first notice that the server is back.
    ASSERT_TRUE(waitAnswered(20000));
    EXPECT_EQ(results(), QStringList({"Encontrado no local", "Encontrado em outro local (esperado em 0001/0001/0002)",
                                      "Já contado"}));
    EXPECT_TRUE(find<QLabel>("lblFila")->text().isEmpty());
    // Three rows for three scans: none was lost, and none was stored twice by being sent again.
    EXPECT_EQ(
        dbValue(QStringLiteral("SELECT COUNT(*) FROM LEITURAINVENTARIO WHERE NRINVENTARIO = %1").arg(countNumber()))
            .toInt(),
        3);
    // Only two assets have a result, because the third read repeats PAT001.
    EXPECT_EQ(dbValue(QStringLiteral("SELECT COUNT(*) FROM INVENTARIOBEM WHERE NRINVENTARIO = %1 AND"
                                     " IDRESULTADO IS NOT NULL")
                          .arg(countNumber()))
                  .toInt(),
              2);
    // The file must still load, now with nothing in it. The list holds three reads from the first
    // load, so it is empty only if load() replaces its contents.
    ASSERT_TRUE(ReadJournal(folder.filePath(journals[0])).load(&kept, &error));
    EXPECT_TRUE(kept.isEmpty());
}

TEST_F(InventoryScreen, ClosingShowsTheReconciliationThenMovesAndListsWhatWasNotFound)
{
    ScriptedInteraction ui;
    ASSERT_NO_FATAL_FAILURE(openCount(ui));
    scan({"PAT001", "PAT002"});
    ASSERT_TRUE(waitAnswered());
    // Taken before the close, so the later checks don't depend on what the combo box shows by
    // then.
    const int n = countNumber();

    // Queued before the click, which returns only after the question has been answered.
    ui.answerMessage(qvl::mrYes); // "Fechar o inventário N?"
    QTest::mouseClick(find<QPushButton>("btnFecharInventario"), Qt::LeftButton);
    EXPECT_FALSE(find<QLineEdit>("edtLeitura")->isEnabled());
    auto *cds = find<qvl::TClientDataSet>("cdsConciliacao");
    ASSERT_TRUE(cds->Active());
    // PAT001 to PAT004, found or not; PAT005 is written off and has no row.
    EXPECT_EQ(cds->RecordCount(), 4);
    EXPECT_EQ(find<qvl::TDBGrid>("grdConciliacao")->model()->rowCount(), 4);

    // The report of the reconciliation, through the preview to a PDF.
    const QString pdf = m_data.filePath(QStringLiteral("conciliacao.pdf"));
    // The preview is modal too: the handler prints it to the test's folder, and its return value
    // closes the dialog.
    ui.answerModal([&](QDialog *d) {
        EXPECT_EQ(d->objectName(), QStringLiteral("dlgVisualizar"));
        return readback::PrintPreviewToPdf(d, pdf);
    });
    QTest::mouseClick(find<QPushButton>("btnRelatorio"), Qt::LeftButton);
    const QString text = readback::PdfText(pdf);
    // One line for each of the three outcomes, plus an asset that was not found. The accented
    // words also show that the text comes through the PDF intact.
    for (const char *line : {"Encontrado no local", "Encontrado em outro local", "Não encontrado", "PAT003", "Balcão"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Inventário Físico %1").arg(n))) << text.toStdString();

    ui.answerMessage(qvl::mrYes); // transfer the asset found elsewhere
    QTest::mouseClick(find<QPushButton>("btnMover"), Qt::LeftButton);
    EXPECT_TRUE(ui.messageTexts().contains(
        QStringLiteral("1 bem(ns) transferido(s) para o local em que foi(ram) encontrado(s).")))
        << ui.messageTexts().join('\n').toStdString();
    // PAT002 was read at 0001/0001/0001 but registered in sector 0002, so the sector is the part
    // that changes. PAT001 was already in place, hence the single movement checked next.
    EXPECT_EQ(dbValue("SELECT CDSETOR FROM BEMATIVO WHERE CDPATRIBEMATIVO = 'PAT002'").toString(), "0001");
    EXPECT_EQ(dbValue(QStringLiteral("SELECT COUNT(*) FROM MOVBEMATIVO WHERE IDTIPOMOVBEM = 'TR'")).toInt(), 1);

    ui.answerMessage(qvl::mrYes);
    QTest::mouseClick(find<QPushButton>("btnNaoEncontrados"), Qt::LeftButton);
    QStringList notFound;
    // The same dataset that held four rows now holds only the assets without a read, PAT003 and
    // PAT004.
    for (cds->First(); !cds->Eof(); cds->Next())
        notFound << cds->FieldByName("CDPATRIBEMATIVO")->AsString() + '|' +
                        cds->FieldByName("IDCONCILIACAO")->AsString();
    EXPECT_EQ(notFound, QStringList({"PAT003|NAO_ENCONTRADO", "PAT004|NAO_ENCONTRADO"}));
    // Read from the database to show that the close was stored, not just reflected in the screen.
    EXPECT_EQ(dbValue(QStringLiteral("SELECT IDSITUACAO FROM INVENTARIO WHERE NRINVENTARIO = %1").arg(n)).toString(),
              "F");
}

} // namespace
