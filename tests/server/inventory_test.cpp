// Physical counts through a real qpx-server on both engines: the snapshot of a scope, reads of
// every kind, two workstations reading the same assets at once, reads kept offline and sent
// again, a closed count, the reconciliation and the transfer of what was found elsewhere.
#include "Backend.h"
#include "RpcJson.h"
#include "TestTables.h"
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlRecord>
#include <thread>

using namespace qpx;
using namespace qpx::test;

namespace {

// Wraps a text argument in the envelope the RPC calls expect. Count numbers travel this way too,
// as text.
QJsonObject S(const QString &v)
{
    return {{"str", v}};
}
// The envelope for an argument that is JSON itself: a scope, which may be null, or an array of
// reads.
QJsonObject V(const QJsonValue &v)
{
    return {{"var", v}};
}

// Company 01: branches 0001 and 0002, cost centres 0001 and 0002 (sectors 0001 and 0002 of
// cost centre 0001); company 02 with its own branch 0009.
//   PAT001 0001/0001/0001   PAT002 0001/0001/0002   PAT003 0002/0001/-   PAT004 0001/0002/-
//   PAT005 written off      PAT006 0001/0001/0001   PAT900 of company 02
class InventoryTest : public ServedTest {
protected:
    // The schema has to exist before the rows are inserted through m_db, and the rows before the
    // server is started and logged in to. Each test then begins with this data and no counts.
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(initSchemaWithServer());
        // The transfer test expects this code in CDOPERADOR of the movements.
        addOperator(m_db, "ANA", "Ana Souza", m_secret);
        sql("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Alfa'), ('02', 'Beta')");
        sql("INSERT INTO FILIAL (CDFILIAL, CDEMPRESA, NMFILIAL) VALUES ('0001', '01', 'Matriz'), ('0002', '01', 'Loja'),"
            " ('0009', '02', 'Beta')");
        sql("INSERT INTO CENTCUST (CDCENTCUST, NMCENTCUST) VALUES ('0001', 'Produção'), ('0002', 'Vendas')");
        // Says which cost centres each branch has. Branch 0002 has only 0001, so a read made at
        // 0002/0002 is refused although both codes exist in the company.
        sql("INSERT INTO CENTCUSTFIL (CDFILIAL, CDCENTCUST) VALUES ('0001', '0001'), ('0001', '0002'), ('0002', '0001'),"
            " ('0009', '0001')");
        sql("INSERT INTO SETOR (CDCENTCUST, CDSETOR, NMSETOR) VALUES ('0001', '0001', 'Usinagem'),"
            " ('0001', '0002', 'Pintura')");
        // CDBEMATIVO is unique only within a company: 0000000001 is both PAT001 of company 01 and
        // PAT900 of company 02, so a join needs both columns. A null DTBAIXATOTABEMA means the
        // asset is still active.
        sql("INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, CDFILIAL, CDCENTCUST, CDSETOR,"
            " DTBAIXATOTABEMA) VALUES"
            " ('01', '0000000001', 'PAT001', 'Torno', '0001', '0001', '0001', NULL),"
            " ('01', '0000000002', 'PAT002', 'Fresa', '0001', '0001', '0002', NULL),"
            " ('01', '0000000003', 'PAT003', 'Balcão', '0002', '0001', NULL, NULL),"
            " ('01', '0000000004', 'PAT004', 'Mesa', '0001', '0002', NULL, NULL),"
            " ('01', '0000000005', 'PAT005', 'Prensa', '0001', '0001', NULL, '2024-05-01 00:00:00'),"
            " ('01', '0000000006', 'PAT006', 'Esmeril', '0001', '0001', '0001', NULL),"
            " ('02', '0000000001', 'PAT900', 'Caixa', '0009', '0001', NULL, NULL)");
        // A fatal failure inside a helper only leaves that helper, so it is checked here before a
        // server is started on incomplete data.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(serveAndLogin());
    }

    // Opens a count of company 01; its number, or 0 with the error in *error.
    int open(const QJsonValue &scope, QString *error = nullptr)
    {
        const QJsonObject a = call("AbreInventario", {S("01"), S("Inventário anual"), V(scope)});
        if (error)
            *error = errorText(a);
        return resultValue(a).toInt();
    }
    // By default a read is made at 0001/0001/0001. Tests that give no place are judged against it,
    // so only PAT001 and PAT006 are where expected.
    QJsonObject read(int count, const QString &workstation, const QString &readId, const QString &code,
                     const QString &branch = "0001", const QString &costCentre = "0001", const QString &sector = "0001",
                     const QByteArray &token = {})
    {
        // Goes through served().call to choose the session; an empty token means the one from the
        // login.
        return served().call("RegistraLeitura",
                             QJsonArray{S("01"), S(QString::number(count)), S(workstation), S(readId), S(code),
                                        S(branch), S(costCentre), S(sector)},
                             token.isEmpty() ? m_token : token);
    }
    // Sends many reads in one call. They share the count and the workstation, while each item has
    // its own id, code and place.
    QJsonObject batch(int count, const QString &workstation, const QJsonArray &reads)
    {
        return call("RegistraLeituras", {S("01"), S(QString::number(count)), S(workstation), V(reads)});
    }
    QJsonObject totals(int count)
    {
        return resultValue(call("GetTotaisInventario", {S("01"), S(QString::number(count))})).toObject();
    }
    // Branch and cost centre are fixed; only the sector can differ between items of a queue.
    static QJsonObject readItem(const QString &id, const QString &code, const QString &sector = "0001")
    {
        return {{"readId", id}, {"code", code}, {"branch", "0001"}, {"costCentre", "0001"}, {"sector", sector}};
    }
    // The six totals as one text, for comparing them whole.
    static QString totalsText(const QJsonObject &t)
    {
        QStringList parts;
        // The order of these keys is the order of the numbers in the expected texts. "5 3 2 2 1 6"
        // is 5 expected, 3 found, 2 elsewhere, 2 not found, 1 unknown code and 6 reads. A missing
        // key would show as 0.
        for (const char *k : {"esperados", "encontrados", "outroLocal", "naoEncontrados", "desconhecidos", "leituras"})
            parts << QString::number(t[QLatin1String(k)].toInt());
        return parts.join(' ');
    }
    // Reads the database directly, beside the server. Each row becomes its cells joined by '|',
    // with "-" for null so that it differs from an empty text. The select must order its rows,
    // since the lists are compared in order; a failed query is reported and gives an empty list.
    QStringList column(const QString &select)
    {
        QSqlQuery q(m_db);
        EXPECT_TRUE(q.exec(select)) << q.lastError().text().toStdString();
        QStringList out;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << (q.value(i).isNull() ? QStringLiteral("-") : q.value(i).toString());
            out << row.join('|');
        }
        return out;
    }
};

TEST_P(InventoryTest, TheSnapshotHoldsTheAssetsNotWrittenOffInTheScope)
{
    // Codes within one list are alternatives, while different lists must all match: branches 0001
    // and 0002 with sector 0001 leave PAT001 and PAT006. An asset without a sector, such as
    // PAT003, is not matched by a sector list. PAT005, written off, and PAT900, of company 02,
    // never appear.
    const struct {
        const char *scope; // JSON
        QStringList codes;
    } cases[] = {
        {"null", {"PAT001", "PAT002", "PAT003", "PAT004", "PAT006"}},
        {R"({"filiais":["0002"]})", {"PAT003"}},
        {R"({"centros":["0002"]})", {"PAT004"}},
        {R"({"setores":["0002"]})", {"PAT002"}},
        {R"({"filiais":["0001"],"centros":["0001"]})", {"PAT001", "PAT002", "PAT006"}},
        {R"({"filiais":["0001","0002"],"setores":["0001"]})", {"PAT001", "PAT006"}},
    };
    for (const auto &c : cases) {
        // A JSON document is an object or an array at the top, so a bare null or text is parsed
        // inside an array and taken out again.
        const QJsonValue scope = QJsonDocument::fromJson(QByteArray("[") + c.scope + "]").array().at(0);
        QString error;
        const int n = open(scope, &error);
        ASSERT_GT(n, 0) << c.scope << ": " << error.toStdString();
        // INVENTARIOBEM can also hold assets found outside the scope, with another IDESPERADO, so
        // only the expected ones are the snapshot.
        EXPECT_EQ(column(QStringLiteral("SELECT CDPATRIBEMATIVO FROM INVENTARIOBEM WHERE CDEMPRESA = '01'"
                                        " AND NRINVENTARIO = %1 AND IDESPERADO = 'S' ORDER BY 1")
                             .arg(n)),
                  c.codes)
            << c.scope;
        EXPECT_EQ(totals(n)["esperados"].toInt(), c.codes.size()) << c.scope;
    }
    // Each case opened its own count without closing the one before, and the list must show them
    // all.
    const QJsonArray counts = resultValue(call("GetInventarios", {S("01")})).toObject()["rows"].toArray();
    EXPECT_EQ(counts.size(), int(std::size(cases)));
}

TEST_P(InventoryTest, AScopeThatNamesWhatTheCompanyLacksOrHoldsNothingIsRefused)
{
    // Branch 0009 exists, but belongs to company 02. In the last case both codes are valid, yet no
    // asset is in branch 0002 and cost centre 0002 at once: PAT003 has only the branch and PAT004
    // only the cost centre.
    const struct {
        const char *scope;
        const char *message;
    } cases[] = {
        {R"({"filiais":["0009"]})", "Filial 0009 não cadastrada para a empresa."},
        {R"({"setores":["0007"]})", "Setor 0007 não cadastrado nos centros de custo da empresa."},
        {R"({"lojas":["0001"]})", "O escopo do inventário não conhece \"lojas\"."},
        {R"("0001")", "O escopo do inventário deve ser um objeto com as filiais, os centros de custo e os setores."},
        {R"({"filiais":["0002"],"centros":["0002"]})",
         "Não há bens ativos no escopo escolhido: o inventário não foi aberto."},
    };
    for (const auto &c : cases) {
        QString error;
        const QJsonValue scope = QJsonDocument::fromJson(QByteArray("[") + c.scope + "]").array().at(0);
        EXPECT_EQ(open(scope, &error), 0) << c.scope;
        EXPECT_EQ(error, QString::fromUtf8(c.message)) << c.scope;
    }
    // A refused opening must leave nothing behind, neither the count nor part of its snapshot.
    EXPECT_EQ(value("SELECT COUNT(*) FROM INVENTARIO").toInt(), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM INVENTARIOBEM").toInt(), 0);
}

TEST_P(InventoryTest, EachReadIsAnsweredWithWhatItFound)
{
    const int n = open(QJsonValue::Null);
    ASSERT_GT(n, 0);
    // The reads are all made at 0001/0001/0001 and their order matters: the second PAT001 is
    // REPETIDA only because the first was accepted. An unknown code is never REPETIDA, so XYZ gets
    // the same answer twice. The PAT004 case has control characters around the Code 39 stars, so
    // they must go before the stars can be recognised as the outer characters.
    const struct {
        const char *code;
        const char *result;
        const char *patrimonio;
        const char *expectedWhere; // filial/centro/setor, "" when null
    } cases[] = {
        {" PAT001\r\n", "OK", "PAT001", "0001/0001/0001"},
        {"]Q1PAT002", "OUTRO_LOCAL", "PAT002", "0001/0001/0002"},
        {"PAT 003", "OUTRO_LOCAL", "PAT003", "0002/0001/"},
        {"\x02*PAT004*\x03", "OUTRO_LOCAL", "PAT004", "0001/0002/"},
        {"PAT001", "REPETIDA", "PAT001", "0001/0001/0001"},
        {"PAT005", "BAIXADO", "PAT005", "0001/0001/"},
        {"PAT900", "NAO_CADASTRADO", "PAT900", ""}, // another company's
        {"XYZ", "NAO_CADASTRADO", "XYZ", ""},
        {"XYZ", "NAO_CADASTRADO", "XYZ", ""},
    };
    int id = 0;
    for (const auto &c : cases) {
        // Each read gets a new id, since a known id from the same workstation would be answered as
        // the same read sent again.
        const QJsonObject a = read(n, "WS1", QString::number(++id), QString::fromUtf8(c.code));
        ASSERT_TRUE(errorText(a).isEmpty()) << c.code << ": " << errorText(a).toStdString();
        const QJsonObject r = resultValue(a).toObject();
        EXPECT_EQ(r["result"].toString(), c.result) << c.code;
        // The answer holds the cleaned code, even when no asset has it.
        EXPECT_EQ(r["patrimonio"].toString(), c.patrimonio) << c.code;
        const QJsonObject e = r["esperado"].toObject();
        // The expected place is null for an unknown code, and for PAT900 too, so the answer does
        // not tell where another company keeps its asset. An asset without a sector gives a text
        // that ends in '/'.
        const QString where = r["esperado"].isNull()
                                  ? QString()
                                  : e["filial"].toString() + '/' + e["centro"].toString() + '/' + e["setor"].toString();
        EXPECT_EQ(where, c.expectedWhere) << c.code;
    }
    EXPECT_EQ(resultValue(read(n, "WS1", "a", "PAT006")).toObject()["nome"].toString(), QStringLiteral("Esmeril"));
    // 5 expected, all 5 found, 3 of them elsewhere; PAT005, PAT900 and XYZ unknown.
    EXPECT_EQ(totalsText(totals(n)), "5 5 3 0 3 10");
    // A repeated read raises only the number of reads, from 10 to 11. The answer to a read brings
    // the new totals with it.
    EXPECT_EQ(totalsText(resultValue(read(n, "WS1", "b", "PAT006")).toObject()["totals"].toObject()), "5 5 3 0 3 11");
    // Every accepted read is stored with its own result, 11 rows in all. NAO_CADASTRADO has 3
    // because XYZ was read twice, while the totals count it as one unknown code.
    EXPECT_EQ(column(QStringLiteral("SELECT IDRESULTADO, COUNT(*) FROM LEITURAINVENTARIO WHERE NRINVENTARIO = %1"
                                    " GROUP BY IDRESULTADO ORDER BY 1")
                         .arg(n)),
              QStringList({"BAIXADO|1", "NAO_CADASTRADO|3", "OK|2", "OUTRO_LOCAL|3", "REPETIDA|2"}));
}

TEST_P(InventoryTest, AReadFromAPlaceTheCompanyLacksIsRefusedAndCountsNothing)
{
    const int n = open(QJsonValue::Null);
    ASSERT_GT(n, 0);
    // Branch 0002 and cost centre 0002 both exist, but are not linked in CENTCUSTFIL. The code
    // read is PAT001 in each case, so only the place can cause the refusal.
    const struct {
        const char *branch, *costCentre, *sector, *message;
    } cases[] = {
        {"0009", "0001", "", "Filial 0009 não cadastrada para a empresa."},
        {"0002", "0002", "", "Centro de custo 0002 não cadastrado para a filial 0002."},
        {"0001", "0001", "0009", "Setor 0009 não cadastrado para o centro de custo 0001."},
        {"", "0001", "", "Informe a filial onde está sendo feita a leitura."},
        {"0001", "", "", "Informe o centro de custo onde está sendo feita a leitura."},
    };
    int id = 0;
    for (const auto &c : cases)
        EXPECT_EQ(errorText(read(n, "WS1", QString::number(++id), "PAT001", c.branch, c.costCentre, c.sector)),
                  QString::fromUtf8(c.message))
            << c.branch << '/' << c.costCentre << '/' << c.sector;
    // The code is cleaned before it is checked: spaces, CR and LF alone leave nothing.
    EXPECT_EQ(errorText(read(n, "WS1", "x", "  \r\n")), QStringLiteral("A leitura está vazia."));
    EXPECT_EQ(errorText(read(n, "", "y", "PAT001")), QStringLiteral("A estação de leitura deve ser informada."));
    // A refused read changes no total and is not stored, so all 5 assets are still to be found.
    EXPECT_EQ(totalsText(totals(n)), "5 0 0 5 0 0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM LEITURAINVENTARIO").toInt(), 0);
}

// Eight workstations read the same 40 assets at the same moment: each asset is counted once,
// by exactly one of the reads, and the totals add up.
TEST_P(InventoryTest, WorkstationsReadingTheSameAssetsAtOnceCountEachOnce)
{
    // The chairs C001 to C040 must be inserted before the count is opened, as the snapshot is
    // taken then. They have no sector and are read without one, so the first read of each is OK.
    for (int i = 1; i <= 40; ++i)
        sql(QStringLiteral("INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, CDFILIAL,"
                           " CDCENTCUST) VALUES ('01', 'C%1', 'C%1', 'Cadeira', '0001', '0001')")
                .arg(i, 3, 10, QLatin1Char('0')));
    const int n = open(QJsonValue::Null);
    ASSERT_GT(n, 0);
    constexpr int Workstations = 8;
    // Each thread appends only to its own list, and the vector has its full size before the
    // threads start, so no lock is needed.
    std::vector<QStringList> results(Workstations);
    std::vector<std::thread> threads;
    for (int w = 0; w < Workstations; ++w)
        threads.emplace_back([&, w] {
            for (int i = 1; i <= 40; ++i) {
                // Each workstation reads all 40 codes once, starting 5 further on than the one
                // before: at i = 1, WS0 reads C002 and WS1 reads C007. The ids 1 to 40 are the
                // same on every workstation, so they must be told apart by workstation.
                const QJsonObject a =
                    read(n, QStringLiteral("WS%1").arg(w), QString::number(i),
                         QStringLiteral("C%1").arg((i + w * 5) % 40 + 1, 3, 10, QLatin1Char('0')), "0001", "0001", "");
                // An error is kept as a text starting with '!', which the check after the join
                // reports because it is neither OK nor REPETIDA.
                results[w] << (errorText(a).isEmpty() ? resultValue(a).toObject()["result"].toString()
                                                      : QStringLiteral("!") + errorText(a));
            }
        });
    // The results may be read only after every thread has ended.
    for (std::thread &t : threads)
        t.join();
    int counted = 0, repeated = 0;
    for (const QStringList &r : results)
        for (const QString &s : r) {
            counted += s == QLatin1String("OK");
            repeated += s == QLatin1String("REPETIDA");
            EXPECT_TRUE(s == QLatin1String("OK") || s == QLatin1String("REPETIDA")) << s.toStdString();
        }
    EXPECT_EQ(counted, 40);
    // 8 × 40 = 320 reads, of which 40 count and the other 280 are repeated.
    EXPECT_EQ(repeated, 40 * (Workstations - 1));
    // arg() replaces only a '%' followed by a digit, so the one in LIKE 'C%' stays as it is.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM INVENTARIOBEM WHERE NRINVENTARIO = %1 AND"
                                   " CDPATRIBEMATIVO LIKE 'C%' AND IDRESULTADO = 'OK'")
                        .arg(n))
                  .toInt(),
              40);
    // 45 expected are the 40 chairs and the 5 assets of company 01, which nobody read and so
    // remain not found.
    EXPECT_EQ(totalsText(totals(n)), "45 40 0 5 0 320");
}

// A workstation that lost the server keeps its reads and sends them again, maybe more than
// once, maybe after some of them had got through: nothing is counted twice.
TEST_P(InventoryTest, ReadsSentAgainAreAnsweredAsBeforeAndCountNothingTwice)
{
    const int n = open(QJsonValue::Null);
    ASSERT_GT(n, 0);
    // PAT002 is registered in sector 0002 and read in 0001, so the first answer is OUTRO_LOCAL. A
    // resend has to bring back that stored result and the same expected place.
    const QJsonObject first = resultValue(read(n, "WS1", "r1", "PAT002")).toObject();
    EXPECT_EQ(first["result"].toString(), "OUTRO_LOCAL");
    // The same read again, its answer lost the first time: the same answer, not REPETIDA.
    const QJsonObject again = resultValue(read(n, "WS1", "r1", "PAT002")).toObject();
    EXPECT_EQ(again["result"].toString(), "OUTRO_LOCAL");
    EXPECT_EQ(again["esperado"], first["esperado"]);
    // The same id from another workstation is another read.
    EXPECT_EQ(resultValue(read(n, "WS2", "r1", "PAT002")).toObject()["result"].toString(), "REPETIDA");

    // The id r1 was already accepted above, so the queue mixes a known read with new ones. r3
    // repeats the asset of r2 under another id, and r4 has no code.
    const QJsonArray queue{readItem("r1", "PAT002"), readItem("r2", "PAT001"), readItem("r3", "PAT001"),
                           readItem("r4", ""),       readItem("r5", "XYZ"),    readItem("r6", "PAT003", "0002")};
    QStringList answers[2];
    QJsonObject totalsAfter[2];
    // The first round stores the new reads; the second sends the whole queue again and must change
    // nothing.
    for (int round = 0; round < 2; ++round) {
        const QJsonObject a = batch(n, "WS1", queue);
        ASSERT_TRUE(errorText(a).isEmpty()) << errorText(a).toStdString();
        // A bad item does not fail the batch: it gets its own "erro" and the items after it are
        // still handled. The answers come in the order of the queue.
        for (const QJsonValue &r : resultValue(a).toObject()["reads"].toArray())
            answers[round] << (r.toObject().contains("erro") ? "!" + r.toObject()["erro"].toString()
                                                             : r.toObject()["result"].toString());
        totalsAfter[round] = resultValue(a).toObject()["totals"].toObject();
    }
    EXPECT_EQ(answers[0], QStringList({"OUTRO_LOCAL", "OK", "REPETIDA", "!A leitura está vazia.", "NAO_CADASTRADO",
                                       "OUTRO_LOCAL"}));
    EXPECT_EQ(answers[1], answers[0]);
    EXPECT_EQ(totalsText(totalsAfter[1]), totalsText(totalsAfter[0]));
    // PAT001, PAT002 and PAT003 are found, the last two elsewhere; PAT004 and PAT006 are missing
    // and XYZ is unknown. The empty r4 is not among the 6 reads.
    EXPECT_EQ(totalsText(totalsAfter[1]), "5 3 2 2 1 6"); // r1 (twice), WS2's r1, r2, r3, r5, r6
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM LEITURAINVENTARIO WHERE NRINVENTARIO = %1").arg(n)).toInt(),
              6);
}

TEST_P(InventoryTest, AClosedCountTakesNoReadsAndItsFoundElsewhereMoveOnce)
{
    const int n = open(QJsonObject{{"filiais", QJsonArray{"0001"}}});
    ASSERT_GT(n, 0); // PAT001, PAT002, PAT004, PAT006
    const QString count = QString::number(n);
    // At 0001/0001/0001: PAT001 where expected, PAT002 (sector 0002) and PAT004 (cost centre
    // 0002) elsewhere, PAT003 (branch 0002, outside the scope) elsewhere; PAT006 not found.
    for (const char *code : {"PAT001", "PAT002", "PAT004", "PAT003"})
        ASSERT_TRUE(errorText(read(n, "WS1", code, code)).isEmpty()) << code;
    // PAT004 is transferred by hand before the move: it keeps the place it was moved to.
    EXPECT_EQ(errorText(call("MoveEncontradosOutroLocal", {S("01"), S(count)})),
              QStringLiteral("Feche o inventário antes de transferir os bens encontrados em outro local."));
    // Puts PAT004 where it was read, without a row in MOVBEMATIVO. The totals below still count it
    // as elsewhere, but there is nothing left to move.
    sql("UPDATE BEMATIVO SET CDFILIAL = '0001', CDCENTCUST = '0001', CDSETOR = '0001' WHERE CDPATRIBEMATIVO = 'PAT004'");

    const QJsonObject closed = call("FechaInventario", {S("01"), S(count)});
    ASSERT_TRUE(errorText(closed).isEmpty()) << errorText(closed).toStdString();
    // Closing is not repeatable: a second call is an error, not a silent success.
    EXPECT_EQ(errorText(call("FechaInventario", {S("01"), S(count)})),
              QStringLiteral("O inventário %1 já está fechado.").arg(n));
    const QString refused = QStringLiteral("O inventário %1 está fechado e não aceita mais leituras.").arg(n);
    EXPECT_EQ(errorText(read(n, "WS1", "late", "PAT006")), refused);
    // On a closed count the batch is refused as a whole, not item by item.
    EXPECT_EQ(errorText(batch(n, "WS1", {readItem("late2", "PAT006")})), refused);
    // PAT003 is outside the scope, so it counts as elsewhere but not as found: 3 found are PAT001,
    // PAT002 and PAT004, and 3 elsewhere are PAT002, PAT003 and PAT004. Only PAT006 is missing.
    EXPECT_EQ(totalsText(totals(n)), "4 3 3 1 0 4");

    const QJsonObject moved = call("MoveEncontradosOutroLocal", {S("01"), S(count)});
    ASSERT_TRUE(errorText(moved).isEmpty()) << errorText(moved).toStdString();
    // PAT002 and PAT003 move, but not PAT004, which is already there. An asset from outside the
    // scope is moved like the others.
    EXPECT_EQ(resultValue(moved).toInt(), 2);
    EXPECT_EQ(column("SELECT CDPATRIBEMATIVO, CDFILIAL, CDCENTCUST, CDSETOR FROM BEMATIVO WHERE CDEMPRESA = '01'"
                     " ORDER BY 1"),
              QStringList({"PAT001|0001|0001|0001", "PAT002|0001|0001|0001", "PAT003|0001|0001|0001",
                           "PAT004|0001|0001|0001", "PAT005|0001|0001|-", "PAT006|0001|0001|0001"}));
    // Each transfer writes a movement with the place left, then the new place and the operator.
    // PAT003 had no sector, hence the "-" among its origin columns.
    EXPECT_EQ(
        column("SELECT B.CDPATRIBEMATIVO, M.NRSEQMOVBEM, M.IDTIPOMOVBEM, M.CDFILIALORIG, M.CDCENTCUSTORIG,"
               " M.CDSETORORIG, M.CDFILIALDEST, M.CDCENTCUSTDEST, M.CDSETORDEST, M.CDOPERADOR FROM MOVBEMATIVO M"
               " JOIN BEMATIVO B ON B.CDEMPRESA = M.CDEMPRESA AND B.CDBEMATIVO = M.CDBEMATIVO ORDER BY 1"),
        QStringList({"PAT002|1|TR|0001|0001|0002|0001|0001|0001|ANA", "PAT003|1|TR|0002|0001|-|0001|0001|0001|ANA"}));
    // The count keeps the number of the movement it caused; PAT004 has none, which tells it apart
    // from the assets this call moved.
    EXPECT_EQ(column(QStringLiteral("SELECT CDPATRIBEMATIVO, NRSEQMOVBEM FROM INVENTARIOBEM WHERE NRINVENTARIO = %1"
                                    " AND IDRESULTADO = 'OUTRO_LOCAL' ORDER BY 1")
                         .arg(n)),
              QStringList({"PAT002|1", "PAT003|1", "PAT004|-"}));
    // A second transfer is refused and adds no movements, so the two rows stay the only ones.
    EXPECT_EQ(errorText(call("MoveEncontradosOutroLocal", {S("01"), S(count)})),
              QStringLiteral("Os bens encontrados em outro local neste inventário já foram transferidos."));
    EXPECT_EQ(value("SELECT COUNT(*) FROM MOVBEMATIVO").toInt(), 2);
}

TEST_P(InventoryTest, TheReconciliationSaysWhatBecameOfEveryAssetAndCode)
{
    const int n = open(QJsonObject{{"filiais", QJsonArray{"0001"}}});
    ASSERT_GT(n, 0);
    // The code also serves as the read id, which works because each is read once.
    for (const char *code : {"PAT001", "PAT002", "PAT003", "PAT005", "NOPE"})
        ASSERT_TRUE(errorText(read(n, "WS1", code, code)).isEmpty()) << code;
    // The packet has a list of field descriptions and rows that are plain arrays, so a cell is
    // found through the position of its field.
    const QJsonObject packet = resultValue(call("GetConciliacao", {S("01"), S(QString::number(n))})).toObject();
    const QJsonArray fields = packet["fields"].toArray();
    // Finds a column by name, so the order of the fields may change. An unknown name is reported
    // as a failure and column 0 is used, so that the test can go on to the comparison.
    auto at = [&](const char *name) {
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].toObject()["name"].toString() == QLatin1String(name))
                return i;
        ADD_FAILURE() << name;
        return 0;
    };
    QStringList rows;
    for (const QJsonValue &r : packet["rows"].toArray()) {
        const QJsonArray row = r.toArray();
        // A null cell becomes an empty text, so the rows of assets not found end in '|' with no
        // branch.
        rows << row[at("IDCONCILIACAO")].toString() + '|' + row[at("CDPATRIBEMATIVO")].toString() + '|' +
                    row[at("IDESPERADO")].toString() + '|' + row[at("CDFILIALENC")].toString();
    }
    // The rows come sorted by outcome, then by code. IDESPERADO is N for whatever the snapshot did
    // not hold: PAT005 is written off, NOPE is unknown and PAT003 belongs to another branch.
    EXPECT_EQ(rows, QStringList({"BAIXADO|PAT005|N|0001", "NAO_CADASTRADO|NOPE|N|0001", "NAO_ENCONTRADO|PAT004|S|",
                                 "NAO_ENCONTRADO|PAT006|S|", "OK|PAT001|S|0001", "OUTRO_LOCAL|PAT002|S|0001",
                                 "OUTRO_LOCAL|PAT003|N|0001"}));
    // The count exists, but for company 01; asked for under company 02 it must look as if it did
    // not.
    EXPECT_EQ(errorText(call("GetConciliacao", {S("02"), S(QString::number(n))})),
              QStringLiteral("Inventário não cadastrado para a empresa informada."));
}

// TEST_P only defines the tests; they run once instantiated with parameters, here for the database
// engines.
QPX_BACKENDS(InventoryTest);

} // namespace
