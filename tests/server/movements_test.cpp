// An asset's movements through a real qpx-server on both engines: write-offs with the result of
// a sale to the cent, the close stopping or reducing the books from the right month, undoing,
// transfers with the apportionment, two racing write-offs and the refusals.
#include "Backend.h"
#include "TestTables.h"
#include "rpc/Password.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlRecord>
#include <thread>

using namespace qpx;
using namespace qpx::test;

namespace {

// A parameter travels as an object with a single key naming its type: str here, num and date in
// the two functions below. An empty text is still sent, as an empty str, so the list keeps its
// length and its positions.
QJsonObject S(const QString &v)
{
    return {{"str", v}};
}
QJsonObject N(double v)
{
    return {{"num", v}};
}
// Expects a day as yyyy-MM-dd and adds midnight, because the value goes out as a date with time.
// The same midnight comes back in the stored rows, as in 2025-04-20T00:00:00.
QJsonObject D(const QString &isoDay)
{
    return {{"date", isoDay + "T00:00:00"}};
}

// A packet holds its column names once, under fields, and each row as a bare array in the same
// order. The name is therefore turned into an index first, and that index is read from the row.
// The row must exist, as QJsonArray's operator[] on a temporary needs a valid index.
QJsonValue cell(const QJsonObject &packet, int row, const QString &field)
{
    const QJsonArray fields = packet["fields"].toArray();
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].toObject()["name"].toString() == field)
            return packet["rows"].toArray()[row].toArray()[i];
    ADD_FAILURE() << "no field " << field.toStdString();
    return {};
}

// One write-off as a test types it. BT is total and leaves quantity and percent at 0; BP is
// partial and needs exactly one of them above 0. The initialisers are positional, so
// {"0000000002", "2025-04-20", "BP", "VE", 1, 0, 2500} means one unit sold for 2.500,00.
struct WriteOff {
    const char *asset, *day, *kind, *reason;
    double quantity, percent, sale;
};

// The server reads the parameters by position, so this order is part of the contract.
// SimulaBaixaBem and BaixaBem take the same list, which lets a test simulate a write-off and then
// store exactly the same one. The text 4521 is found again in NRNFSAIDA of the stored movement.
QJsonArray writeOffParams(const WriteOff &w)
{
    return {S("01"),      S(w.asset), D(w.day), S(w.kind), S(w.reason), N(w.quantity),
            N(w.percent), N(w.sale),  S("1"),   S("4521"), S("")};
}

// Company 01 closed up to February 2025. Assets: 1 the worked example (12.000,00 over 120
// months from 10/03/2025, suspended in July and August); 2 four units, 12.000,00 over 120
// months in both books; 3 4.800,00 over 48 months with ICMS and PIS credits; 4 written off in
// January; 5 apportioned over two cost centres; 6 another for transfers and races.
class MovementsTest : public BackendTest {
protected:
    // The order matters: the schema comes first, then the operator and the data, then the server,
    // and the login last because it needs both the server's port and the operator ANA.
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(initSchemaWithServer());
        addOperator(m_db, "ANA", "Ana Souza", m_secret);
        sql("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Alfa')");
        // February 2025 is the last closed month, so March is the first one a test may close and
        // the first one that accepts a movement.
        sql("INSERT INTO PARAMEMPRESA (CDEMPRESA, IDUSAPTRBAIX, DTFECHAFISCAL) VALUES ('01', 'N', '2025-02-28 00:00:00')");
        sql("INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM, QTMESDEPREGRBEM, QTMESDEPREFISC) VALUES"
            " ('01', '000001', 'Máquinas', 120, 120)");
        sql("INSERT INTO REGIMEBEM (CDEMPRESA, CDREGIMEBEM, NMREGIMEBEM) VALUES ('01', '000001', 'Próprio')");
        sql("INSERT INTO FILIAL (CDFILIAL, CDEMPRESA, NMFILIAL) VALUES ('0001', '01', 'Matriz'), ('0002', '01', 'Filial')");
        sql("INSERT INTO CENTCUST (CDCENTCUST, NMCENTCUST) VALUES ('0001', 'Produção'), ('0002', 'Manutenção'),"
            " ('0003', 'Depósito')");
        // Branch 0002 has cost centre 0003 only. A transfer to 0002 with centre 0001 is refused
        // because of this row, and the accepted transfers to 0002 go to 0003.
        sql("INSERT INTO CENTCUSTFIL (CDFILIAL, CDCENTCUST) VALUES ('0001', '0001'), ('0001', '0002'), ('0002', '0003')");
        // The only sector, and it belongs to centre 0003: a transfer there may name sector 0001,
        // while 0009 is refused as unknown.
        sql("INSERT INTO SETOR (CDCENTCUST, CDSETOR, NMSETOR) VALUES ('0003', '0001', 'Estoque')");
        sql("INSERT INTO IMPOSTO (CDIMPOSTO, NMIMPOSTO) VALUES ('01', 'ICMS'), ('50', 'PIS')");
        // Each text holds the first 17 values after the company, in the column order of the INSERT
        // below, from CDBEMATIVO to DTBAIXATOTABEMA. Only asset 2 has its second book switched on,
        // so the fiscal amounts of the other assets stay at 0. Asset 6 starts in cost centre 0002,
        // the others in 0001.
        const char *assets[] = {
            "'0000000001', 'P01', 'Prensa', 12000, 1, 'S', 12000, 120, '2025-03-10 00:00:00', 'N', NULL, NULL, NULL,"
            " NULL, '0001', '0001', NULL",
            "'0000000002', 'P02', 'Cadeiras', 12000, 4, 'S', 12000, 120, '2025-03-01 00:00:00', 'S', 12000, 120, 10,"
            " '2025-03-01 00:00:00', '0001', '0001', NULL",
            "'0000000003', 'P03', 'Torno', 4800, 1, 'S', 4800, 48, '2025-03-01 00:00:00', 'N', NULL, NULL, NULL, NULL,"
            " '0001', '0001', NULL",
            "'0000000004', 'P04', 'Baixado', 1000, 1, 'S', 1000, 10, '2024-01-01 00:00:00', 'N', NULL, NULL, NULL,"
            " NULL, '0001', '0001', '2025-01-10 00:00:00'",
            "'0000000005', 'P05', 'Compressor', 1200, 1, 'S', 1200, 12, '2025-03-01 00:00:00', 'N', NULL, NULL, NULL,"
            " NULL, '0001', '0001', NULL",
            "'0000000006', 'P06', 'Esteira', 1200, 2, 'S', 1200, 12, '2025-03-01 00:00:00', 'N', NULL, NULL, NULL,"
            " NULL, '0001', '0002', NULL",
        };
        // What all assets share is written in the statement itself: company 01, acquisition on
        // 01/03/2025, nothing depreciated yet and no months done. The tests' first quota is
        // therefore the whole value over the whole life, such as 12.000,00 ÷ 120 = 100,00.
        for (const char *a : assets)
            sql(QStringLiteral(
                    "INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, VRAQUIBEMATIVO,"
                    " QTATUABEMATIVO, IDDEPRECIAGRBEM, VRINIDEPBEM, QTMESDEPBEM, DTINIDEPRECBEM,"
                    " IDDEPRECIAFISC, VRINIDEPRECFIS, QTMESDEPBEMFISC, VRTXANODEPBEMFI, DTINIDEPRECFIS,"
                    " CDFILIAL, CDCENTCUST, DTBAIXATOTABEMA, DTAQUIBEMATIVO, QTORIGBEMATIVO, CDGRUPOBEM,"
                    " CDREGIMEBEM, IDTPAPROPPISCOF, VRJADEPBEMATIVO, QTMESJADEPBEM, VRJADEPBEMFISC,"
                    " QTMESJADEPBEMFI) VALUES ('01', %1, '2025-03-01 00:00:00', NULL, '000001',"
                    " '000001', '09', 0, 0, 0, 0)")
                    .arg(QLatin1String(a)));
        // The original quantity is the one typed above.
        sql("UPDATE BEMATIVO SET QTORIGBEMATIVO = QTATUABEMATIVO");
        // Asset 4 depreciates from January 2024 and left in January 2025, so the common
        // acquisition date of March 2025 would put its purchase after its exit.
        sql("UPDATE BEMATIVO SET DTAQUIBEMATIVO = '2024-01-01 00:00:00'"
            " WHERE CDBEMATIVO = '0000000004'");
        // The two suspended months give no quota. From March to November asset 1 has nine months
        // but seven quotas, hence the 700,00 the tests expect.
        sql("INSERT INTO SUSPBEMATIVO (CDEMPRESA, CDBEMATIVO, DTINISUSPATIVO, DTFINSUSPATIVO) VALUES"
            " ('01', '0000000001', '2025-07-01 00:00:00', '2025-08-31 00:00:00')");
        // The 60 lies over the asset's own branch and cost centre and the 40 over another centre.
        // A transfer that takes the apportionment along must move the first and leave the second.
        sql("INSERT INTO RATEIOBEM (CDEMPRESA, CDBEMATIVO, CDFILICCUST, CDCENTCUSBEM, VRRATEBEM) VALUES"
            " ('01', '0000000005', '0001', '0001', 60), ('01', '0000000005', '0001', '0002', 40)");
        // Both taxes are spread like the asset itself, over 48 months: 4.800,00 ÷ 48 = 100,00 and
        // 480,00 ÷ 48 = 10,00 are the installments inserted next.
        sql("INSERT INTO IMPOSTOBEM (CDEMPRESA, CDBEMATIVO, CDIMPOSTO, VRIMPOSTPAGOBEM) VALUES"
            " ('01', '0000000003', '01', 4800), ('01', '0000000003', '50', 480)");
        // Three months are enough for a write-off in April: one installment before it, one in its
        // month and one after it, for each of the two taxes.
        sql("INSERT INTO PARCELACIAP (CDEMPRESA, CDBEMATIVO, CDIMPOSTO, NRPARCELACIAP, COMPETENCIA, VRPARCELACIAP,"
            " VRCOEFIPARCCIAP, VRAPROPARCCIAP) VALUES"
            " ('01', '0000000003', '01', '00001', '03/2025', 100, 1, 100),"
            " ('01', '0000000003', '01', '00002', '04/2025', 100, 1, 100),"
            " ('01', '0000000003', '01', '00003', '05/2025', 100, 1, 100),"
            " ('01', '0000000003', '50', '00001', '03/2025', 10, 1, 10),"
            " ('01', '0000000003', '50', '00002', '04/2025', 10, 1, 10),"
            " ('01', '0000000003', '50', '00003', '05/2025', 10, 1, 10)");
        // A fatal failure inside a helper returns from that helper only, not from here. This check
        // keeps the server from starting on data that is only half inserted.
        if (HasFatalFailure())
            return;
        QString error;
        ASSERT_TRUE(m_server.start(m_dsnText, &error)) << error.toStdString();
        m_token = login();
    }

    // Each call makes a login request of its own; the race test uses it to obtain a token besides
    // the one prepare() keeps in m_token. A refused login is recorded as a failure with the
    // server's answer, and the empty token is still returned.
    QByteArray login()
    {
        QByteArray answer;
        const QByteArray token = httpLogin(m_server.port(), "ANA", m_secret, &answer);
        EXPECT_FALSE(token.isEmpty()) << answer.toStdString();
        return token;
    }
    // Sends one method of rdmBem and returns the whole JSON answer, from which error() and
    // packet() pick their part. An empty token stands for the session opened in prepare(); only
    // the race passes its own.
    QJsonObject call(const QString &method, const QJsonArray &params, const QByteArray &token = {})
    {
        const HttpReply r =
            httpPost(m_server.port(), "/rpc",
                     rpcBody("QPX00200.rdmBem." + method, QJsonDocument(params).toJson(QJsonDocument::Compact)),
                     token.isEmpty() ? m_token : token, 60000);
        return QJsonDocument::fromJson(r.body).object();
    }
    // The text is empty when the answer carries no error message, so the tests compare with
    // QString() to say that a call was accepted.
    static QString error(const QJsonObject &answer) { return answer["error"].toObject()["message"].toString(); }
    // An answer without a result gives an empty object. That is why the tests assert the number of
    // rows before they read cells from a write-off's answer.
    static QJsonObject packet(const QJsonObject &answer) { return answer["result"].toObject()["value"].toObject(); }
    QString writeOff(const WriteOff &w) { return error(call("BaixaBem", writeOffParams(w))); }
    QString run(const QString &competence) { return error(call("CalculaFechamento", {S("01"), S(competence)})); }
    QString reopen(const QString &competence) { return error(call("EstornaFechamento", {S("01"), S(competence)})); }
    // Closes the months one after the other in rising order, each written with two digits as in
    // 03/2025. The assertion leaves only this function, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop their test too.
    void runMonths(int first, int last)
    {
        for (int m = first; m <= last; ++m)
            ASSERT_EQ(run(QString("%1/2025").arg(m, 2, 10, QLatin1Char('0'))), QString()) << "month " << m;
    }

    // Rows of a SELECT as texts, numbers with two decimals, dates as ISO day and time.
    QStringList dump(const QString &select)
    {
        // Matches a date that the driver hands over as text with a space before the time. Together
        // with the QDateTime case below it gives both engines the same output, so one expected
        // text serves for both.
        static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
        QSqlQuery q(m_db);
        EXPECT_TRUE(q.exec(select)) << q.lastError().text().toStdString();
        QStringList rows;
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i) {
                // The type decides the format: NULL becomes the word null, so it differs from an
                // empty text, and doubles get two decimals, 22.5 reading 22.50. Other values are
                // printed as they come.
                const QVariant v = q.value(i);
                QString text = v.isNull()                           ? QStringLiteral("null")
                               : v.typeId() == QMetaType::Double    ? QString::number(v.toDouble(), 'f', 2)
                               : v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(Qt::ISODate)
                                                                    : v.toString();
                // Position 10 is the space between day and time: 2025-04-20 00:00:00 becomes
                // 2025-04-20T00:00:00, the form Qt::ISODate gives.
                if (stamp.match(text).hasMatch())
                    text[10] = QLatin1Char('T');
                values << text;
            }
            rows << values.join('|');
        }
        return rows;
    }
    // One text per closed month with the month, its quota and the accumulated amount, for example
    // 2025-05-01T00:00:00|75.00|225.00. The tests ask for book C or book F.
    QStringList quotas(const char *asset, char book)
    {
        return dump(QStringLiteral("SELECT DTCOMPETENCIA, VRQUOTADEPREC, VRACUMDEPREC FROM OPERDEPRECBEM WHERE"
                                   " CDBEMATIVO = '%1' AND IDLIVRO = '%2' ORDER BY DTCOMPETENCIA")
                        .arg(QLatin1String(asset), QChar::fromLatin1(book)));
    }
    QStringList assetFields(const char *asset)
    {
        return dump(QStringLiteral("SELECT QTATUABEMATIVO, DTBAIXATOTABEMA, DTBAIXAPARCBEMA, CDFILIAL, CDCENTCUST,"
                                   " CDSETOR FROM BEMATIVO WHERE CDBEMATIVO = '%1'")
                        .arg(QLatin1String(asset)));
    }
    // A snapshot of what a movement may change: the movements, the assets' quantity, write-off
    // dates and place, and the apportionment. Every part is ordered so that two snapshots can be
    // compared as lists. The depreciation columns are left out, so running a close does not by
    // itself alter the snapshot.
    QStringList stored()
    {
        return dump("SELECT * FROM MOVBEMATIVO ORDER BY CDBEMATIVO, NRSEQMOVBEM") +
               dump("SELECT CDBEMATIVO, QTATUABEMATIVO, DTBAIXATOTABEMA, DTBAIXAPARCBEMA, CDFILIAL, CDCENTCUST,"
                    " CDSETOR FROM BEMATIVO ORDER BY 1") +
               dump("SELECT * FROM RATEIOBEM ORDER BY 1, 2, 3, 4");
    }

    // GoogleTest builds a new fixture for every test, so each one gets its own password, shared by
    // the operator's creation and the login.
    QString m_secret = rpc::password::generate(14);
    ServerProcess m_server;
    QByteArray m_token;
};

// A write-off and what it must give. The result is the sale less the book value that leaves:
// 2.500,00 − (3.000,00 − 50,00) = −450,00. The fiscal accumulated amount is checked but takes no
// part in that sum.
struct Expected {
    WriteOff w;
    const char *exitKind;
    double share, cost, accumulated, accumulatedFiscal, result, quantityLeft;
    const char *fields; // QTATUABEMATIVO|DTBAIXATOTABEMA|DTBAIXAPARCBEMA after it
};

// Every case is simulated and then stored with the same parameters, and both answers must agree
// with the table. The cases run in order on the same data: the second one of asset 2 starts from
// the 9.000,00 and the three units that the first one left.
TEST_P(MovementsTest, WriteOffsTakeOutCostAndDepreciationAndGiveTheSaleResultToTheCent)
{
    // Months from March are open, so each write-off counts the quotas the close would give
    // through its month, which has a whole quota.
    const Expected cases[] = {
        // 03–06 and 09–11 (July and August suspended): 700,00; 0 − (12.000,00 − 700,00).
        {{"0000000001", "2025-11-15", "BT", "SU", 0, 0, 0},
         "PE",
         100,
         12000,
         700,
         0,
         -11300,
         0,
         "0.00|2025-11-15T00:00:00|null"},
        // One of four units: a quarter of 12.000,00 and of two quotas of 100,00 in each book.
        {{"0000000002", "2025-04-20", "BP", "VE", 1, 0, 2500},
         "AT",
         25,
         3000,
         50,
         50,
         -450,
         3,
         "3.00|null|2025-04-20T00:00:00"},
        // 10 % in May of what April's write-off left: 9.000,00 of cost; May's quota
        // (9.000,00 − 150,00) ÷ 118 = 75,00 on the 150,00 left of April, 10 % of 225,00.
        {{"0000000002", "2025-05-15", "BP", "OU", 0, 10, 0},
         "OT",
         10,
         900,
         22.5,
         22.5,
         -877.5,
         3,
         "3.00|null|2025-05-15T00:00:00"},
        {{"0000000003", "2025-04-10", "BT", "VE", 0, 0, 4500},
         "AT",
         100,
         4800,
         200,
         0,
         -100,
         0,
         "0.00|2025-04-10T00:00:00|null"},
        {{"0000000005", "2025-03-31", "BT", "TE", 0, 0, 1200},
         "AT",
         100,
         1200,
         100,
         0,
         100,
         0,
         "0.00|2025-03-31T00:00:00|null"},
    };
    // Counts the stored write-offs of asset 2, the only asset that appears twice. It gives the
    // number of movements expected before a case and, once raised, the NRSEQMOVBEM of the new one.
    int sequence = 0;
    for (const Expected &e : cases) {
        SCOPED_TRACE(std::string(e.w.asset) + " " + e.w.day);
        // The simulation has to come before the real write-off: after a total one the asset is
        // written off and a simulation would be refused.
        const QJsonObject simulated = packet(call("SimulaBaixaBem", writeOffParams(e.w)));
        ASSERT_EQ(simulated["rows"].toArray().size(), 1) << QJsonDocument(simulated).toJson().toStdString();
        EXPECT_EQ(value("SELECT COUNT(*) FROM MOVBEMATIVO WHERE CDBEMATIVO = ?", {QString(e.w.asset)}).toInt(),
                  e.w.asset == QLatin1String("0000000002") ? sequence : 0)
            << "the simulation stores nothing";
        const QJsonObject stored = packet(call("BaixaBem", writeOffParams(e.w)));
        ASSERT_EQ(stored["rows"].toArray().size(), 1) << QJsonDocument(stored).toJson().toStdString();
        for (const QJsonObject &answer : {simulated, stored}) {
            EXPECT_EQ(cell(answer, 0, "IDTIPOMOVSPED").toString(), e.exitKind);
            EXPECT_DOUBLE_EQ(cell(answer, 0, "PCBAIXA").toDouble(), e.share);
            EXPECT_DOUBLE_EQ(cell(answer, 0, "VRCUSTOBAIXA").toDouble(), e.cost);
            EXPECT_DOUBLE_EQ(cell(answer, 0, "VRDEPACUMBAIXA").toDouble(), e.accumulated);
            EXPECT_DOUBLE_EQ(cell(answer, 0, "VRDEPACUMFISBAIXA").toDouble(), e.accumulatedFiscal);
            EXPECT_DOUBLE_EQ(cell(answer, 0, "VRRESULTADO").toDouble(), e.result);
            EXPECT_DOUBLE_EQ(cell(answer, 0, "QTRESTANTE").toDouble(), e.quantityLeft);
        }
        // Raised only after BaixaBem, so the count after the simulation above still expects the
        // earlier movements alone.
        if (e.w.asset == QLatin1String("0000000002"))
            ++sequence;
        const int seq = e.w.asset == QLatin1String("0000000002") ? sequence : 1;
        // The stored row must carry the same figures as the answer, plus the operator of the
        // session. The first arg() fills the four texts at once, and the following ones take the
        // lowest number left, from %5 for the share to %10 for the result.
        EXPECT_EQ(dump(QStringLiteral("SELECT IDTIPOMOVBEM, DTMOVBEM, IDMOTIVOBAIXA, IDTIPOMOVSPED, PCBAIXA,"
                                      " VRVENDA, VRCUSTOBAIXA, VRDEPACUMBAIXA, VRDEPACUMFISBAIXA, VRRESULTADO,"
                                      " NRNFSAIDA, CDOPERADOR FROM MOVBEMATIVO WHERE CDBEMATIVO = '%1'"
                                      " AND NRSEQMOVBEM = %2")
                           .arg(QLatin1String(e.w.asset))
                           .arg(seq)),
                  QStringList{QString("%1|%2T00:00:00|%3|%4|%5|%6|%7|%8|%9|%10|4521|ANA")
                                  .arg(e.w.kind, e.w.day, e.w.reason, e.exitKind)
                                  .arg(e.share, 0, 'f', 2)
                                  .arg(e.w.sale, 0, 'f', 2)
                                  .arg(e.cost, 0, 'f', 2)
                                  .arg(e.accumulated, 0, 'f', 2)
                                  .arg(e.accumulatedFiscal, 0, 'f', 2)
                                  .arg(e.result, 0, 'f', 2)});
        EXPECT_EQ(dump(QStringLiteral("SELECT QTATUABEMATIVO, DTBAIXATOTABEMA, DTBAIXAPARCBEMA FROM BEMATIVO"
                                      " WHERE CDBEMATIVO = '%1'")
                           .arg(QLatin1String(e.w.asset))),
                  QStringList{e.fields});
    }
    // The asset's list of movements.
    const QJsonObject list = packet(call("GetMovimentosBem", {S("01"), S("0000000002")}));
    // The second call left two movements, so row 0 is the one of May by percentage and row 1 the
    // sale of one unit in April.
    ASSERT_EQ(list["rows"].toArray().size(), 2);
    EXPECT_EQ(cell(list, 0, "DTMOVBEM").toString().left(10), "2025-05-15") << "newest first";
    EXPECT_EQ(cell(list, 0, "DSTIPOMOVBEM").toString(), "Baixa parcial");
    EXPECT_EQ(cell(list, 1, "DSMOTIVOBAIXA").toString(), "Venda");
    EXPECT_DOUBLE_EQ(cell(list, 1, "QTBAIXA").toDouble(), 1);
}

// All write-offs are stored while every month from March on is open, and the closes run
// afterwards. Each close must therefore find by date which write-offs concern its month, whatever
// was recorded for later ones.
TEST_P(MovementsTest, TheCloseStopsAfterATotalWriteOffAndReducesAfterAPartialOne)
{
    ASSERT_EQ(writeOff({"0000000001", "2025-11-15", "BT", "SU", 0, 0, 0}), QString());
    ASSERT_EQ(writeOff({"0000000002", "2025-04-20", "BP", "VE", 1, 0, 2500}), QString());
    ASSERT_EQ(writeOff({"0000000002", "2025-05-15", "BP", "OU", 0, 10, 0}), QString());
    ASSERT_EQ(writeOff({"0000000003", "2025-04-10", "BT", "VE", 0, 0, 4500}), QString());
    // The schedule of the months to come already takes the partial write-offs out.
    const QJsonObject schedule = packet(call("GetProjecaoDepreciacao", {S("01"), S("0000000002")}));
    // The first four rows are read before any close, so the figures come from the projection
    // alone. They must equal the quotas the real closes store further down.
    QStringList planned;
    for (int r = 0; r < 4; ++r)
        planned << QString("%1 %2")
                       .arg(cell(schedule, r, "COMPETENCIA").toString())
                       .arg(cell(schedule, r, "VRQUOTACONT").toDouble(), 0, 'f', 2);
    EXPECT_EQ(planned, (QStringList{"03/2025 100.00", "04/2025 100.00", "05/2025 75.00", "06/2025 67.50"}));
    ASSERT_NO_FATAL_FAILURE(runMonths(3, 12));

    // The worked example: 100,00 in 03–06 and 09–11, none from December.
    QStringList example;
    // Adds up 100,00 per quota inside the arg() call, so the seven expected rows end at 700,00 in
    // November, with no rows for July and August.
    double acc = 0;
    for (int m : {3, 4, 5, 6, 9, 10, 11})
        example << QString("2025-%1-01T00:00:00|100.00|%2").arg(m, 2, 10, QLatin1Char('0')).arg(acc += 100, 0, 'f', 2);
    EXPECT_EQ(quotas("0000000001", 'C'), example);

    // A quarter out from May: 9.000,00 and 150,00 left, (9.000,00 − 150,00) ÷ 118 = 75,00; 10 %
    // out from June: 8.100,00 and 202,50 left, (8.100,00 − 202,50) ÷ 117 = 67,50. Both books.
    QStringList partial{"2025-03-01T00:00:00|100.00|100.00", "2025-04-01T00:00:00|100.00|200.00",
                        "2025-05-01T00:00:00|75.00|225.00"};
    // 202,50 is 90 % of the 225,00 accumulated in May. June adds 67,50 to it and shows 270,00, and
    // after seven quotas December ends at 675,00.
    acc = 202.5;
    for (int m = 6; m <= 12; ++m)
        partial << QString("2025-%1-01T00:00:00|67.50|%2").arg(m, 2, 10, QLatin1Char('0')).arg(acc += 67.5, 0, 'f', 2);
    EXPECT_EQ(quotas("0000000002", 'C'), partial);
    EXPECT_EQ(quotas("0000000002", 'F'), partial);
    // The asset itself follows its quotas: the value is 12.000,00 × 0,75 × 0,90 = 8.100,00, the
    // amount done is 675,00 in both books, and 7.425,00 is left to depreciate.
    EXPECT_EQ(dump("SELECT VRINIDEPBEM, VRINIDEPRECFIS, VRJADEPBEMATIVO, VRJADEPBEMFISC, VRFALTADEPBEM FROM BEMATIVO"
                   " WHERE CDBEMATIVO = '0000000002'"),
              QStringList{QString("8100.00|8100.00|%1|%1|%2").arg(acc, 0, 'f', 2).arg(8100 - acc, 0, 'f', 2)});

    // Written off in April: its quotas stop after April, its ICMS installments are cancelled
    // from April on and its PIS credit on depreciation stops with the quotas.
    EXPECT_EQ(quotas("0000000003", 'C'),
              (QStringList{"2025-03-01T00:00:00|100.00|100.00", "2025-04-01T00:00:00|100.00|200.00"}));
    // Cancelled installments keep their rows and have only the amount set to zero. The taxes
    // differ in April: 01 is already 0, while 50 keeps its 10,00 because April still has a quota.
    EXPECT_EQ(dump("SELECT CDIMPOSTO, COMPETENCIA, VRAPROPARCCIAP FROM PARCELACIAP WHERE CDBEMATIVO = '0000000003'"
                   " ORDER BY 1, 2"),
              (QStringList{"01|03/2025|100.00", "01|04/2025|0.00", "01|05/2025|0.00", "50|03/2025|10.00",
                           "50|04/2025|10.00", "50|05/2025|0.00"}));
}

// Compares whole rows of BEMATIVO around one month: after April, after May, after reopening May
// and after running May again. With SELECT * any column that reopening failed to restore would
// show.
TEST_P(MovementsTest, ReopeningAMonthGivesBackWhatAPartialWriteOffTookAndRunningAgainTakesItAgain)
{
    ASSERT_EQ(writeOff({"0000000002", "2025-04-20", "BP", "VE", 1, 0, 2500}), QString());
    ASSERT_NO_FATAL_FAILURE(runMonths(3, 4));
    const QStringList april = dump("SELECT * FROM BEMATIVO ORDER BY CDBEMATIVO");
    ASSERT_EQ(run("05/2025"), QString());
    const QStringList may = dump("SELECT * FROM BEMATIVO ORDER BY CDBEMATIVO");
    // May is the first month after the write-off: 12.000,00 becomes 9.000,00, and the 200,00 done
    // become 150,00 plus May's quota of 75,00, which is 225,00.
    EXPECT_EQ(dump("SELECT VRINIDEPBEM, VRJADEPBEMATIVO, VRINIDEPRECFIS, VRJADEPBEMFISC FROM BEMATIVO"
                   " WHERE CDBEMATIVO = '0000000002'"),
              QStringList{"9000.00|225.00|9000.00|225.00"});
    ASSERT_EQ(reopen("05/2025"), QString());
    EXPECT_EQ(dump("SELECT * FROM BEMATIVO ORDER BY CDBEMATIVO"), april);
    ASSERT_EQ(run("05/2025"), QString());
    EXPECT_EQ(dump("SELECT * FROM BEMATIVO ORDER BY CDBEMATIVO"), may);
}

// Undoing works from the last movement backwards, one per call. Asset 2 needs two calls to return
// to its four units, and only then must the snapshot equal the one taken at the start.
TEST_P(MovementsTest, UndoingPutsTheAssetBackWhileTheMonthIsOpen)
{
    const QStringList before = stored();
    ASSERT_EQ(writeOff({"0000000001", "2025-11-15", "BT", "SU", 0, 0, 0}), QString());
    ASSERT_EQ(writeOff({"0000000002", "2025-04-20", "BP", "VE", 1, 0, 2500}), QString());
    ASSERT_EQ(writeOff({"0000000002", "2025-05-15", "BP", "OU", 0, 10, 0}), QString());
    EXPECT_EQ(error(call("EstornaBaixaBem", {S("01"), S("0000000002")})), QString());
    // The partial write-off date goes back to that of April rather than to null, since the earlier
    // write-off still stands. The quantity stays at 3 because the undone one was by percentage.
    EXPECT_EQ(assetFields("0000000002"), QStringList{"3.00|null|2025-04-20T00:00:00|0001|0001|null"})
        << "the last write-off undone, the one before kept";
    EXPECT_EQ(error(call("EstornaBaixaBem", {S("01"), S("0000000002")})), QString());
    EXPECT_EQ(error(call("EstornaBaixaBem", {S("01"), S("0000000001")})), QString());
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(error(call("EstornaBaixaBem", {S("01"), S("0000000001")})), "O bem 0000000001 não tem baixa a estornar.");

    // Once its month is closed a write-off stays.
    ASSERT_EQ(writeOff({"0000000003", "2025-03-20", "BT", "VE", 0, 0, 4500}), QString());
    ASSERT_EQ(run("03/2025"), QString());
    EXPECT_EQ(error(call("EstornaBaixaBem", {S("01"), S("0000000003")})),
              "A competência 03/2025 já está fechada: a movimentação deve ser datada depois do último mês fechado"
              " (03/2025).");
    EXPECT_EQ(assetFields("0000000003"), QStringList{"0.00|2025-03-20T00:00:00|null|0001|0001|null"});

    // A transfer after a partial write-off is the last movement: the write-off cannot go.
    ASSERT_EQ(writeOff({"0000000006", "2025-04-20", "BP", "VE", 1, 0, 100}), QString());
    // Moves the asset from cost centre 0002 to 0001, a real change of place, as a transfer to
    // where the asset already is would be refused.
    ASSERT_EQ(
        error(call("TransfereBens", {S("01"), S("0000000006"), D("2025-04-21"), S("0001"), S("0001"), S(""), S("N")})),
        QString());
    EXPECT_EQ(error(call("EstornaBaixaBem", {S("01"), S("0000000006")})),
              "A última movimentação do bem 0000000006 é uma transferência: a baixa só pode ser estornada se for a"
              " última movimentação.");
}

// The assets of a selection go in one text joined by underscores, and the last parameter says with
// S or N whether the apportionment follows. Each asset gets its own movement, numbered from 1.
TEST_P(MovementsTest, ATransferMovesSeveralAssetsAndTheirApportionmentWhenAsked)
{
    // Gives asset 6 a share over its own cost centre, so the later transfer with N has something
    // it could wrongly move.
    sql("INSERT INTO RATEIOBEM (CDEMPRESA, CDBEMATIVO, CDFILICCUST, CDCENTCUSBEM, VRRATEBEM) VALUES"
        " ('01', '0000000006', '0001', '0002', 100)");
    ASSERT_EQ(error(call("TransfereBens", {S("01"), S("0000000005_0000000003"), D("2025-06-02"), S("0002"), S("0003"),
                                           S("0001"), S("S")})),
              QString());
    for (const char *a : {"0000000003", "0000000005"})
        EXPECT_EQ(assetFields(a), QStringList{"1.00|null|null|0002|0003|0001"}) << a;
    EXPECT_EQ(dump("SELECT CDBEMATIVO, NRSEQMOVBEM, IDTIPOMOVBEM, DTMOVBEM, CDFILIALORIG, CDCENTCUSTORIG, CDSETORORIG,"
                   " CDFILIALDEST, CDCENTCUSTDEST, CDSETORDEST, CDOPERADOR FROM MOVBEMATIVO ORDER BY 1"),
              (QStringList{"0000000003|1|TR|2025-06-02T00:00:00|0001|0001|null|0002|0003|0001|ANA",
                           "0000000005|1|TR|2025-06-02T00:00:00|0001|0001|null|0002|0003|0001|ANA"}));
    // The share over the old cost centre moved; the other stayed.
    EXPECT_EQ(dump("SELECT CDBEMATIVO, CDFILICCUST, CDCENTCUSBEM, VRRATEBEM FROM RATEIOBEM ORDER BY 1, 2, 3"),
              (QStringList{"0000000005|0001|0002|40.00", "0000000005|0002|0003|60.00", "0000000006|0001|0002|100.00"}));

    // Without being asked the apportionment stays where it was.
    ASSERT_EQ(
        error(call("TransfereBens", {S("01"), S("0000000006"), D("2025-06-02"), S("0001"), S("0001"), S(""), S("N")})),
        QString());
    // The empty sector sent as destination is stored as null, not as an empty text.
    EXPECT_EQ(assetFields("0000000006"), QStringList{"2.00|null|null|0001|0001|null"});
    EXPECT_EQ(dump("SELECT CDFILICCUST, CDCENTCUSBEM FROM RATEIOBEM WHERE CDBEMATIVO = '0000000006'"),
              QStringList{"0001|0002"});
    const QJsonObject list = packet(call("GetMovimentosBem", {S("01"), S("0000000006")}));
    ASSERT_EQ(list["rows"].toArray().size(), 1);
    EXPECT_EQ(cell(list, 0, "DSTIPOMOVBEM").toString(), "Transferência");
    EXPECT_EQ(cell(list, 0, "CDCENTCUSTORIG").toString(), "0002");
}

// Two sessions write off the same asset at the same moment, three times over. A fresh asset is
// needed in each round because a total write-off can succeed only once.
TEST_P(MovementsTest, OfTwoWriteOffsOfOneAssetAtOnceExactlyOneIsStored)
{
    const QByteArray tokens[2] = {m_token, login()};
    for (int round = 0; round < 3; ++round) {
        const char *asset = round == 0 ? "0000000006" : round == 1 ? "0000000005" : "0000000003";
        // Each thread writes its own element and the elements are read only after both joins, so
        // no lock is needed.
        QString answers[2];
        std::thread a([&] {
            answers[0] =
                error(call("BaixaBem", writeOffParams({asset, "2025-04-10", "BT", "VE", 0, 0, 10}), tokens[0]));
        });
        std::thread b([&] {
            answers[1] = error(call("BaixaBem", writeOffParams({asset, "2025-04-11", "BT", "SU", 0, 0, 0}), tokens[1]));
        });
        a.join();
        b.join();
        EXPECT_EQ(int(answers[0].isEmpty()) + int(answers[1].isEmpty()), 1)
            << answers[0].toStdString() << " / " << answers[1].toStdString();
        const QString told = answers[0].isEmpty() ? answers[1] : answers[0];
        // The loser must hear that the asset is written off, not some database error. This also
        // holds when the write-off of the 11th wins and the one of the 10th comes later: the
        // written-off check has to answer before the check on the last movement's date.
        EXPECT_TRUE(told.contains("está baixado")) << told.toStdString();
        EXPECT_EQ(value("SELECT COUNT(*) FROM MOVBEMATIVO WHERE CDBEMATIVO = ?", {QString(asset)}).toInt(), 1);
    }
}

// The message is compared as a prefix, so a case may give only the part that tells one refusal
// from another.
struct Refusal {
    const char *method;
    QJsonArray params;
    const char *message; // the start of the answer's message
};

TEST_P(MovementsTest, BadMovementsAreRefusedAndStoreNothing)
{
    // This movement on 10/05/2025 is what makes the later case dated 09/05/2025 too early. The
    // snapshot is taken after it, so it belongs to the state that must not change.
    ASSERT_EQ(writeOff({"0000000006", "2025-05-10", "BP", "VE", 1, 0, 100}), QString());
    const QStringList before = stored();
    const auto w = [](const WriteOff &x) { return writeOffParams(x); };
    const auto t = [](const char *assets, const char *day, const char *branch, const char *centre, const char *sector) {
        return QJsonArray{S("01"), S(assets), D(day), S(branch), S(centre), S(sector), S("S")};
    };
    // Some cases also fix the order of the checks: 28/02/2025 lies in a closed month and before
    // the acquisition on 01/03/2025, and the acquisition must be the one reported. The quantity
    // cases surround the four units of asset 2: 5 is too many, and 4 is everything, which a
    // partial write-off may not take.
    const Refusal cases[] = {
        {"BaixaBem", w({"0000000002", "2025-02-28", "BT", "VE", 0, 0, 0}),
         "A data da movimentação (28/02/2025) não pode ser anterior à data de aquisição"},
        {"BaixaBem", w({"0000000002", "2099-01-05", "BT", "VE", 0, 0, 0}),
         "A data da movimentação (05/01/2099) não pode ser posterior à data de hoje."},
        {"BaixaBem", w({"0000000002", "2025-04-01", "BP", "VE", 5, 0, 0}),
         "Quantidade baixada (5) maior que a quantidade atual do bem (4)."},
        {"BaixaBem", w({"0000000002", "2025-04-01", "BP", "VE", 4, 0, 0}), "A quantidade baixada é toda"},
        {"BaixaBem", w({"0000000002", "2025-04-01", "BP", "VE", 0, 100, 0}),
         "Percentual da baixa parcial deve ser maior que 0 e menor que 100."},
        {"BaixaBem", w({"0000000002", "2025-04-01", "BP", "VE", 0, 0, 0}),
         "Informe a quantidade ou o percentual da baixa parcial."},
        {"BaixaBem", w({"0000000002", "2025-04-01", "BP", "VE", 1, 10, 0}), "Informe a quantidade ou o percentual"},
        {"BaixaBem", w({"0000000002", "2025-04-01", "BP", "VE", 0, -5, 0}), "Quantidade e percentual"},
        {"BaixaBem", w({"0000000002", "2025-04-01", "BT", "XX", 0, 0, 0}), "Motivo da baixa deve ser informado."},
        {"BaixaBem", w({"0000000002", "2025-04-01", "TR", "VE", 0, 0, 0}), "Tipo de baixa inválido"},
        {"BaixaBem", w({"0000000002", "2025-04-01", "BT", "VE", 0, 0, -1}), "O valor de venda não pode ser negativo."},
        {"BaixaBem", w({"0000000004", "2025-04-01", "BT", "VE", 0, 0, 0}), "O bem 0000000004 está baixado"},
        {"BaixaBem", w({"0000000099", "2025-04-01", "BT", "VE", 0, 0, 0}), "Bem 0000000099 não encontrado"},
        {"BaixaBem", w({"0000000006", "2025-05-09", "BT", "VE", 0, 0, 0}),
         "A data da movimentação (09/05/2025) não pode ser anterior à última movimentação do bem (10/05/2025)."},
        {"SimulaBaixaBem", w({"0000000004", "2025-04-01", "BT", "VE", 0, 0, 0}), "O bem 0000000004 está baixado"},
        {"TransfereBens", t("0000000002", "2025-04-01", "0001", "0001", ""),
         "O bem 0000000002 já está na filial, centro de custo e setor de destino."},
        // One bad asset of the selection stores none of it.
        {"TransfereBens", t("0000000002_0000000004", "2025-04-01", "0002", "0003", ""),
         "O bem 0000000004 está baixado"},
        {"TransfereBens", t("0000000002", "2025-04-01", "0009", "0003", ""), "Filial 0009 não cadastrada"},
        {"TransfereBens", t("0000000002", "2025-04-01", "0002", "0001", ""),
         "Centro de custo 0001 não pertence à filial 0002."},
        {"TransfereBens", t("0000000002", "2025-04-01", "0002", "0003", "0009"), "Setor 0009 não cadastrado"},
        {"TransfereBens", t("", "2025-04-01", "0002", "0003", ""), "Selecione os bens a transferir."},
        {"TransfereBens", t("0000000002", "2025-04-01", "0002", "", ""), "Centro de custo de destino deve ser"},
        {"EstornaBaixaBem", {S("01"), S("")}, "Bem deve ser informado."},
    };
    for (const Refusal &r : cases) {
        // An accepted movement gives an empty message, which starts with none of the expected
        // texts, so it fails here as well.
        const QString message = error(call(r.method, r.params));
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(r.message)))
            << r.method << ": " << message.toStdString() << " / " << r.message;
    }
    // A movement dated in a closed month.
    ASSERT_EQ(run("03/2025"), QString());
    // March is closed only after the table has run. The last day of the month is used because the
    // whole month is shut, not just the days before some date in it.
    EXPECT_EQ(error(call("BaixaBem", w({"0000000002", "2025-03-31", "BT", "VE", 0, 0, 0}))),
              "A competência 03/2025 já está fechada: a movimentação deve ser datada depois do último mês fechado"
              " (03/2025).");
    EXPECT_TRUE(error(call("TransfereBens", t("0000000002", "2025-03-15", "0002", "0003", "")))
                    .startsWith("A competência 03/2025 já está fechada"));
    // Covers the whole table, the mixed selection in which asset 2 was valid, and the two refusals
    // after the close. The close itself changes none of the columns in the snapshot.
    EXPECT_EQ(stored(), before);
}

// Tests written with TEST_P run only once they are instantiated; this line does it for the
// backends.
QPX_BACKENDS(MovementsTest);

} // namespace
