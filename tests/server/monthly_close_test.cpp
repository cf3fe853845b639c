// The monthly close through a real qpx-server on both engines: a company's assets run month
// after month against hand-computed quotas, the ledger entries and their CSV, the CIAP and
// PIS/COFINS months, reopening and running again, the refusals, the simulation, an asset's
// schedule, two racing runs and a server killed midway.
#include "Backend.h"
#include "TestTables.h"
#include "rpc/Password.h"
#include "schema/Schema.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QThread>
#include <atomic>
#include <csignal>
#include <thread>

using namespace qpx;
using namespace qpx::test;

namespace {

QJsonObject S(const QString &v)
{
    // The wire marks an argument with its kind; a string travels as an object with the single
    // member "str".
    return {{"str", v}};
}

// The value of a field in the rows of a packet, by field name.
QJsonValue cell(const QJsonObject &packet, const QJsonArray &row, const QString &field)
{
    // A packet names its fields once and sends each row as a bare array in the same order, so the
    // field's position is the index into the row. A name that is absent records a failure and
    // gives a null, which lets the test go on to its other checks.
    const QJsonArray fields = packet["fields"].toArray();
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].toObject()["name"].toString() == field)
            return row[i];
    ADD_FAILURE() << "no field " << field.toStdString();
    return {};
}

// SQLite keeps the dates the fixture typed with a space where the server writes a "T".
QString dateLike(QString text)
{
    // The pattern covers the whole text, so competences such as 03/2025 and plain dates pass
    // unchanged. It also guarantees that index 10 exists and holds the space: 2025-03-01 00:00:00
    // becomes 2025-03-01T00:00:00.
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    if (stamp.match(text).hasMatch())
        text[10] = QLatin1Char('T');
    return text;
}

// What the two suites share: a server on the test's database, a logged-in token and the calls made
// with them. The derived prepare has to create the schema and the operator ANA with m_secret
// before startServer is called, because startServer logs in as that operator.
class CloseServer : public BackendTest {
protected:
    // The assertions here return from this function only, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE; otherwise a test would go on with an empty token.
    void startServer(ServerProcess &server, QByteArray *token)
    {
        QString error;
        ASSERT_TRUE(server.start(m_dsnText, &error)) << error.toStdString();
        QByteArray answer;
        *token = httpLogin(server.port(), "ANA", m_secret, &answer);
        ASSERT_FALSE(token->isEmpty()) << answer.toStdString();
    }
    // Works with the server and token it is given and changes nothing in the fixture, which is
    // what lets the load tests call it from several threads. A reply that is not a JSON object
    // becomes an empty object, and error() reads that as no error, the same as a success.
    QJsonObject callOn(const ServerProcess &server, const QByteArray &token, const QString &method,
                       const QJsonArray &params)
    {
        const HttpReply r = httpPost(
            server.port(), "/rpc",
            rpcBody("QPX00200.rdmBem." + method, QJsonDocument(params).toJson(QJsonDocument::Compact)), token, 120000);
        return QJsonDocument::fromJson(r.body).object();
    }
    QJsonObject call(const QString &method, const QJsonArray &params)
    {
        return callOn(m_server, m_token, method, params);
    }
    // Empty when the answer holds no error, so a successful call is checked by comparing with
    // QString().
    static QString error(const QJsonObject &answer) { return answer["error"].toObject()["message"].toString(); }
    static QJsonValue result(const QJsonObject &answer) { return answer["result"].toObject()["value"]; }

    // Closes a month and gives the refusal's text, empty when the month was closed.
    QString run(const QString &competence, const QString &company = "01")
    {
        return error(call("CalculaFechamento", {S(company), S(competence)}));
    }
    // The counterpart of run, with the same convention for the text it returns.
    QString reopen(const QString &competence, const QString &company = "01")
    {
        return error(call("EstornaFechamento", {S(company), S(competence)}));
    }
    // Every row of a table's SELECT as one text per row, for comparing states.
    QStringList dump(const QString &select)
    {
        QSqlQuery q(m_db);
        // A failing query records a failure and yields an empty list. Two failed dumps would
        // compare equal, so the failure has to be recorded here.
        EXPECT_TRUE(q.exec(select)) << q.lastError().text().toStdString();
        QStringList rows;
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i) {
                const QVariant v = q.value(i);
                // Brings the column types of the two engines to one text, so the same expected
                // rows serve both: doubles with two decimals, date-times in ISO form, nulls as the
                // word null. Dates that arrive as text go through dateLike. The order of the rows
                // is the query's, so a SELECT of several rows needs an ORDER BY.
                values << (v.isNull()                           ? QStringLiteral("null")
                           : v.typeId() == QMetaType::Double    ? QString::number(v.toDouble(), 'f', 2)
                           : v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(Qt::ISODate)
                                                                : dateLike(v.toString()));
            }
            rows << values.join('|');
        }
        return rows;
    }

    // Set when the test object is made, so the operator stored by prepare and the later login use
    // the same password.
    QString m_secret = rpc::password::generate(14);
    ServerProcess m_server;
    QByteArray m_token;
};

// ---------------------------------------------------------------- a small company by hand

// Company 01, closed up to February 2025, assets 1 to 10 (see the comments of prepare).
class MonthlyCloseTest : public CloseServer {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(initSchemaWithServer());
        addOperator(m_db, "ANA", "Ana Souza", m_secret);
        sql("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Alfa')");
        // February 2025 is the last closed month, which makes 03/2025 the one month that may be
        // run first. The refusals and GetProxCompetencia are checked against it.
        sql("INSERT INTO PARAMEMPRESA (CDEMPRESA, IDUSAPTRBAIX, DTFECHAFISCAL) VALUES ('01', 'N', '2025-02-28 00:00:00')");
        sql("INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM, QTMESDEPREGRBEM, QTMESDEPREFISC) VALUES"
            " ('01', '000001', 'Máquinas', 120, 120), ('01', '000002', 'Sem contas', 120, 120)");
        sql("INSERT INTO REGIMEBEM (CDEMPRESA, CDREGIMEBEM, NMREGIMEBEM) VALUES ('01', '000001', 'Próprio')");
        sql("INSERT INTO FILIAL (CDFILIAL, CDEMPRESA, NMFILIAL) VALUES ('0001', '01', 'Matriz')");
        sql("INSERT INTO CENTCUST (CDCENTCUST, NMCENTCUST) VALUES ('0001', 'Produção'), ('0002', 'Manutenção'),"
            " ('0003', 'Administração')");
        sql("INSERT INTO CENTCUSTFIL (CDFILIAL, CDCENTCUST) VALUES ('0001', '0001'), ('0001', '0002'), ('0001', '0003')");
        // The second text holds a semicolon on purpose: it is the CSV's separator, and the export
        // has to quote it.
        sql("INSERT INTO HISTPADR (CDHISTPADR, DSHISTPADR) VALUES ('0002', 'Depreciação do período'),"
            " ('0007', 'Depreciação; acumulada')");
        sql("INSERT INTO CONTCTBL (CDCONTCTBL, NMCONTCTBL) VALUES ('31101', 'Despesa de depreciação'),"
            " ('12302001', 'Depreciação acumulada'), ('12301001', 'Máquinas')");
        // The role letter is what separates the accounts below: the debit of a quota goes to the
        // account of role D and the credit to that of role A.
        sql("INSERT INTO TIPOCONTABEM (CDEMPRESA, CDTIPOCONTABEM, NMTIPOCONTABEM, IDPAPELCONTA) VALUES"
            " ('01', '000001', 'Custo', 'C'), ('01', '000002', 'Acumulada', 'A'), ('01', '000003', 'Despesa', 'D')");
        // Group 000002 gets a cost account and neither of the other two, so asset 8 depreciates
        // but has no ledger entries and gives two errors a run.
        sql("INSERT INTO CTBLGRUPOBEM (CDEMPRESA, CDGRUPOBEM, CDTIPOCONTABEM, CDCONTCTBLGRBEM, CDHISTPADR) VALUES"
            " ('01', '000001', '000001', '12301001', '0002'), ('01', '000001', '000002', '12302001', '0007'),"
            " ('01', '000001', '000003', '31101', '0002'), ('01', '000002', '000001', '12301001', '0002')");
        sql("INSERT INTO IMPOSTO (CDIMPOSTO, NMIMPOSTO) VALUES ('01', 'ICMS'), ('50', 'PIS')");
        // Only March has a coefficient; April to December have no row and fall back to 1.
        sql("INSERT INTO COEFCIAP (CDEMPRESA, COMPETENCIA, VRSAIDATRIB, VRSAIDATOTAL, VRCOEFICIAP) VALUES"
            " ('01', '03/2025', 87.65, 100, 0.8765)");
        // 1 the worked example (suspended July–August, written off 15/11, no fiscal book);
        // 2 1.000,00 over 3 months in both books; 3 two shifts (fiscal 15 %); 4 used, three
        // shifts and incentive (fiscal 30 %); 5 starts in June; 6 registered with 950,00 of
        // 1.000,00 done; 7 apportioned over three cost centres; 8 a group without accounts;
        // 9 a life of 0; 10 written off before the month.
        const char *assets[] = {
            "'0000000001', 'P01', 'Prensa', '000001', 'S', 12000, 120, '2025-03-10 00:00:00', 0, 0, 'N', 12000, 120,"
            " 10, '2025-03-10 00:00:00', '2025-11-15 00:00:00', '09'",
            "'0000000002', 'P02', 'Notebook', '000001', 'S', 1000, 3, '2025-03-01 00:00:00', 0, 0, 'S', 1000, 3, 400,"
            " '2025-03-01 00:00:00', NULL, '09'",
            "'0000000003', 'P03', 'Torno', '000001', 'S', 12000, 120, '2025-03-01 00:00:00', 0, 0, 'S', 12000, 80, 15,"
            " '2025-03-01 00:00:00', NULL, '09'",
            "'0000000004', 'P04', 'Fresa usada', '000001', 'S', 12000, 60, '2025-03-01 00:00:00', 0, 0, 'S', 12000,"
            " 40, 30, '2025-03-01 00:00:00', NULL, NULL",
            "'0000000005', 'P05', 'Empilhadeira', '000001', 'S', 6000, 60, '2025-06-20 00:00:00', 0, 0, 'N', 6000,"
            " 60, 0, NULL, NULL, NULL",
            "'0000000006', 'P06', 'Balança', '000001', 'S', 1000, 10, '2024-01-01 00:00:00', 950, 9.5, 'N', 1000, 10,"
            " 0, NULL, NULL, NULL",
            "'0000000007', 'P07', 'Compressor', '000001', 'S', 1200, 12, '2025-03-01 00:00:00', 0, 0, 'N', 1200, 12,"
            " 0, NULL, NULL, NULL",
            "'0000000008', 'P08', 'Sem contas', '000002', 'S', 1200, 12, '2025-03-01 00:00:00', 0, 0, 'N', 1200, 12,"
            " 0, NULL, NULL, NULL",
            "'0000000009', 'P09', 'Vida zero', '000001', 'S', 1000, 0, '2025-03-01 00:00:00', 0, 0, 'N', 1000, 0, 0,"
            " NULL, NULL, NULL",
            "'0000000010', 'P10', 'Baixado', '000001', 'S', 1000, 10, '2024-01-01 00:00:00', 0, 0, 'N', 1000, 10, 0,"
            " NULL, '2025-02-10 00:00:00', NULL",
        };
        // Each text fills the columns from CDBEMATIVO to IDTPAPROPPISCOF, so its 17 values must
        // keep the order of the column list; the other columns are equal for all ten assets. The
        // fiscal life and rate agree with each other: asset 2 has 400 % a year, 1200 / 400 = 3
        // months, and 1000 × 400 / 1200 = 333.33. The '09' in last place is given to assets 1, 2
        // and 3, whose PIS credit follows the quota.
        for (const char *a : assets)
            sql(QStringLiteral("INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, CDGRUPOBEM,"
                               " IDDEPRECIAGRBEM, VRINIDEPBEM, QTMESDEPBEM, DTINIDEPRECBEM, VRJADEPBEMATIVO,"
                               " QTMESJADEPBEM, IDDEPRECIAFISC, VRINIDEPRECFIS, QTMESDEPBEMFISC, VRTXANODEPBEMFI,"
                               " DTINIDEPRECFIS, DTBAIXATOTABEMA, IDTPAPROPPISCOF, CDREGIMEBEM, CDFILIAL, CDCENTCUST,"
                               " VRJADEPBEMFISC, QTMESJADEPBEMFI) VALUES ('01', %1, '000001', '0001', '0001', 0, 0)")
                    .arg(QLatin1String(a)));
        // Two whole months: asset 1 gets no quota and no PIS credit in July, and its depreciation
        // resumes in September.
        sql("INSERT INTO SUSPBEMATIVO (CDEMPRESA, CDBEMATIVO, DTINISUSPATIVO, DTFINSUSPATIVO) VALUES"
            " ('01', '0000000001', '2025-07-01 00:00:00', '2025-08-31 00:00:00')");
        // The shares add up to 100, and the third is the largest by a thousandth, so it is the one
        // that takes the cent left by the rounding.
        sql("INSERT INTO RATEIOBEM (CDEMPRESA, CDBEMATIVO, CDFILICCUST, CDCENTCUSBEM, VRRATEBEM) VALUES"
            " ('01', '0000000007', '0001', '0001', 33.333), ('01', '0000000007', '0001', '0002', 33.333),"
            " ('01', '0000000007', '0001', '0003', 33.334)");
        // The credits fit the installments below: 4800 / 48 = 100, 2424 / 48 = 50.50 and 1599.84 /
        // 48 = 33.33 for ICMS, while the PIS credits of assets 1 and 3 spread over 120 months give
        // 5 and 10. Asset 2 has a PIS credit and no installments, so the run has to create them.
        sql("INSERT INTO IMPOSTOBEM (CDEMPRESA, CDBEMATIVO, CDIMPOSTO, VRIMPOSTPAGOBEM) VALUES"
            " ('01', '0000000003', '01', 4800), ('01', '0000000004', '01', 2424), ('01', '0000000001', '01', 1599.84),"
            " ('01', '0000000005', '01', 490), ('01', '0000000010', '01', 480), ('01', '0000000003', '50', 1200),"
            " ('01', '0000000001', '50', 600), ('01', '0000000002', '50', 200)");
        // ICMS of March and April (the 49th of asset 5 is past the appropriation; asset 10 is
        // written off); PIS on charges planned as credit ÷ life from March.
        sql("INSERT INTO PARCELACIAP (CDEMPRESA, CDBEMATIVO, CDIMPOSTO, NRPARCELACIAP, COMPETENCIA, VRPARCELACIAP,"
            " VRCOEFIPARCCIAP, VRAPROPARCCIAP) VALUES"
            " ('01', '0000000003', '01', '00001', '03/2025', 100, 1, 100),"
            " ('01', '0000000004', '01', '00001', '03/2025', 50.5, 1, 50.5),"
            " ('01', '0000000001', '01', '00001', '03/2025', 33.33, 1, 33.33),"
            " ('01', '0000000005', '01', '00049', '03/2025', 10, 1, 10),"
            " ('01', '0000000010', '01', '00013', '03/2025', 10, 1, 10),"
            " ('01', '0000000003', '01', '00002', '04/2025', 100, 1, 100),"
            " ('01', '0000000004', '01', '00002', '04/2025', 50.5, 1, 50.5),"
            " ('01', '0000000001', '01', '00002', '04/2025', 33.33, 1, 33.33),"
            " ('01', '0000000003', '50', '00001', '03/2025', 10, 1, 10),"
            " ('01', '0000000001', '50', '00001', '03/2025', 5, 1, 5),"
            " ('01', '0000000001', '50', '00002', '04/2025', 5, 1, 5),"
            " ('01', '0000000001', '50', '00003', '05/2025', 5, 1, 5),"
            " ('01', '0000000001', '50', '00004', '06/2025', 5, 1, 5),"
            " ('01', '0000000001', '50', '00005', '07/2025', 5, 1, 5)");
        // A fatal failure inside a helper returns from that helper only, so it is looked for here
        // before a server is started on half-filled tables.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(startServer(m_server, &m_token));
    }

    // Both ends are included. The months must be run in order and without gaps, so first has to be
    // the month after the last one closed; 3 becomes "03/2025".
    void runMonths(int first, int last)
    {
        for (int m = first; m <= last; ++m)
            ASSERT_EQ(run(QString("%1/2025").arg(m, 2, 10, QLatin1Char('0'))), QString()) << "month " << m;
    }
    // The appropriated amount of one installment of company 01. The number is the stored text with
    // its zeros, such as 00001.
    double installment(const char *asset, const char *tax, const char *number)
    {
        return value(
                   "SELECT VRAPROPARCCIAP FROM PARCELACIAP WHERE CDEMPRESA = '01' AND CDBEMATIVO = ? AND CDIMPOSTO = ?"
                   " AND NRPARCELACIAP = ?",
                   {QString(asset), QString(tax), QString(number)})
            .toDouble();
    }
    // The figures that a run changes and a reopening must put back, in a fixed order so that two
    // snapshots can be compared as lists. A column that the close begins to write has to be added
    // here, or the tests of reopening and refusal will not notice it. FECHAMENTO is not part of it
    // and is counted separately where it matters.
    QStringList state()
    {
        return dump("SELECT CDBEMATIVO, IDLIVRO, DTCOMPETENCIA, VRQUOTADEPREC, VRACUMDEPREC FROM OPERDEPRECBEM"
                    " ORDER BY 1, 2, 3") +
               dump("SELECT CDBEMATIVO, VRJADEPBEMATIVO, QTMESJADEPBEM, QTMESFALTADBEM, VRFALTADEPBEM, VRULTDEPBEM,"
                    " DTULTDEPBEM, VRJADEPBEMFISC, QTMESJADEPBEMFI, QTMESFALTDBEMFIS, VRFALTDEPBEMFIS,"
                    " VRULTDEPBEMFIS, DTULTDEPBEMFIS FROM BEMATIVO ORDER BY 1") +
               dump("SELECT CDBEMATIVO, CDIMPOSTO, NRPARCELACIAP, COMPETENCIA, VRPARCELACIAP, VRCOEFIPARCCIAP,"
                    " VRAPROPARCCIAP FROM PARCELACIAP ORDER BY 1, 2, 3") +
               dump("SELECT CDBEMATIVO, DTCOMPETENCIA, NRLINHA, IDDEBCRED, CDCONTCTBL, CDCENTCUST, VRLANCAMENTO"
                    " FROM LANCTOFECHAMENTO ORDER BY 1, 2, 3") +
               dump("SELECT CDBEMATIVO, DSERRO FROM ERROFECHAMENTO ORDER BY NRERRO") +
               dump("SELECT DTFECHAFISCAL FROM PARAMEMPRESA");
    }
};

// A stretch of months with one quota, from which the expected rows are built. A suspension in the
// middle needs a second entry, as for asset 1; the accumulated amount carries on from one entry to
// the next.
struct Posting {
    const char *asset;
    char book;
    int first, last; // months of 2025 with the same quota
    double quota;
    double lastQuota; // the last month's, when it differs (0: the same)
};

TEST_P(MonthlyCloseTest, MonthAfterMonthGivesTheQuotasToTheCent)
{
    // Running past the write-off and the end of the notebook's life shows that no further rows
    // appear. Asset 1 stops after 7 of its 120 months, which leaves 113 months and 12000 − 700 =
    // 11300 to depreciate.
    ASSERT_NO_FATAL_FAILURE(runMonths(3, 12));
    const Posting expected[] = {
        {"0000000001", 'C', 3, 6, 100, 0},         {"0000000001", 'C', 9, 11, 100, 0},
        {"0000000002", 'C', 3, 5, 333.33, 333.34}, {"0000000002", 'F', 3, 5, 333.33, 333.34},
        {"0000000003", 'C', 3, 12, 100, 0},        {"0000000003", 'F', 3, 12, 150, 0},
        {"0000000004", 'C', 3, 12, 200, 0},        {"0000000004", 'F', 3, 12, 300, 0},
        {"0000000005", 'C', 6, 12, 100, 0},        {"0000000006", 'C', 3, 3, 50, 0},
        {"0000000007", 'C', 3, 12, 100, 0},        {"0000000008", 'C', 3, 12, 100, 0},
    };
    QStringList want;
    // Keyed by asset and book letter. Asset 6 starts at the 950 it was registered with, so its
    // single quota of 50 brings it to 1000; a key not listed starts at zero.
    QMap<QString, double> accumulated{{"0000000006C", 950}};
    for (const Posting &p : expected)
        for (int m = p.first; m <= p.last; ++m) {
            // The different quota applies to the last month of the stretch alone: 333.33, 333.33,
            // then 333.34.
            const double quota = m == p.last && p.lastQuota > 0 ? p.lastQuota : p.quota;
            // A reference into the map, so the addition is kept for the next month and for a later
            // entry of the same asset and book.
            double &acc = accumulated[QString(p.asset) + p.book];
            acc += quota;
            want << QString("%1|%2|2025-%3-01T00:00:00|%4|%5")
                        .arg(p.asset)
                        .arg(p.book)
                        .arg(m, 2, 10, QLatin1Char('0'))
                        .arg(quota, 0, 'f', 2)
                        .arg(acc, 0, 'f', 2);
        }
    // Codes of fixed width and ISO dates sort as text in the order the query gives: asset, book,
    // month.
    want.sort();
    EXPECT_EQ(dump("SELECT CDBEMATIVO, IDLIVRO, DTCOMPETENCIA, VRQUOTADEPREC, VRACUMDEPREC FROM OPERDEPRECBEM"
                   " ORDER BY 1, 2, 3"),
              want);

    // The assets' own figures: the worked example stopped at 700,00 in November; the notebook
    // ended at its value in both books.
    EXPECT_EQ(dump("SELECT VRJADEPBEMATIVO, QTMESJADEPBEM, QTMESFALTADBEM, VRFALTADEPBEM, VRULTDEPBEM, DTULTDEPBEM"
                   " FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'"),
              QStringList{"700.00|7.00|113.00|11300.00|100.00|2025-11-01T00:00:00"});
    EXPECT_EQ(dump("SELECT VRJADEPBEMATIVO, QTMESFALTADBEM, VRFALTADEPBEM, VRJADEPBEMFISC, QTMESJADEPBEMFI,"
                   " QTMESFALTDBEMFIS, VRFALTDEPBEMFIS, VRULTDEPBEMFIS FROM BEMATIVO WHERE CDBEMATIVO = '0000000002'"),
              QStringList{"1000.00|0.00|0.00|1000.00|3.00|0.00|0.00|333.34"});
    // With a life of zero the book is in error each month, and no month is counted as done.
    EXPECT_EQ(value("SELECT QTMESJADEPBEM FROM BEMATIVO WHERE CDBEMATIVO = '0000000009'").toDouble(), 0);
    // The run writes the first day of the month, while the fixture held the last day of February.
    // What counts is the month the date falls in.
    EXPECT_EQ(dump("SELECT DTFECHAFISCAL FROM PARAMEMPRESA"), QStringList{"2025-12-01T00:00:00"});

    // The errors of a run name the asset; the one without accounts still depreciates.
    const QStringList march = dump("SELECT CDBEMATIVO, DSERRO FROM ERROFECHAMENTO WHERE DTCOMPETENCIA = '2025-03-01"
                                   "T00:00:00' OR DTCOMPETENCIA = '2025-03-01 00:00:00' ORDER BY NRERRO");
    // Must hold before the three entries are indexed. Asset 8 gives two errors, one for each
    // account its group lacks, and asset 9 gives one for its life; the other assets give none.
    ASSERT_EQ(march.size(), 3) << march.join('\n').toStdString();
    EXPECT_TRUE(march[0].startsWith("0000000008|Bem sem conta de despesa")) << march[0].toStdString();
    EXPECT_TRUE(march[1].startsWith("0000000008|Bem sem conta de depreciação acumulada")) << march[1].toStdString();
    EXPECT_TRUE(march[2].startsWith("0000000009|Vida útil contábil")) << march[2].toStdString();
}

TEST_P(MonthlyCloseTest, LedgerEntriesSplitTheQuotaAndExportAsCsv)
{
    ASSERT_EQ(run("03/2025"), QString());
    const QJsonObject packet = result(call("GetLanctoFechamento", {S("01"), S("03/2025")})).toObject();
    QStringList lines;
    for (const QJsonValue &r : packet["rows"].toArray()) {
        const QJsonArray row = r.toArray();
        // Asset 7 is the one apportioned over several cost centres, so it alone shows the split in
        // full.
        if (cell(packet, row, "CDBEMATIVO").toString() != "0000000007")
            continue;
        lines << QString("%1 %2 %3 %4 %5")
                     .arg(cell(packet, row, "IDDEBCRED").toString(), cell(packet, row, "CDCONTCTBL").toString(),
                          cell(packet, row, "CDCENTCUST").toString(), cell(packet, row, "CDHISTPADR").toString())
                     .arg(cell(packet, row, "VRLANCAMENTO").toDouble(), 0, 'f', 2);
    }
    // The quota of 100 is debited in three parts, one for each cost centre, and credited in one
    // line to the asset's own centre. The credit carries the history of its own account, 0007, and
    // not that of the debits.
    EXPECT_EQ(lines, (QStringList{"D 31101 0001 0002 33.33", "D 31101 0002 0002 33.33", "D 31101 0003 0002 33.34",
                                  "C 12302001 0001 0007 100.00"}));
    // Every asset's debits add up to its credit; the one without accounts has none.
    EXPECT_EQ(value("SELECT COUNT(*) FROM LANCTOFECHAMENTO WHERE CDBEMATIVO = '0000000008'").toInt(), 0);
    // Debits count as positive and credits as negative, so a balanced asset sums to zero. The
    // tolerance of 0.001 is below a cent and above the noise of adding doubles.
    const QStringList unbalanced =
        dump("SELECT CDBEMATIVO FROM LANCTOFECHAMENTO GROUP BY CDBEMATIVO"
             " HAVING ABS(SUM(CASE WHEN IDDEBCRED = 'D' THEN VRLANCAMENTO ELSE -VRLANCAMENTO END)) > 0.001");
    EXPECT_TRUE(unbalanced.isEmpty()) << unbalanced.join(',').toStdString();

    const QString csv = result(call("GetLanctoFechamentoCsv", {S("01"), S("03/2025")})).toString();
    // Lines are separated by a carriage return and a line feed; skipping empty parts drops the
    // text after the last one, so the rows are the heading and the entries.
    const QStringList rows = csv.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_TRUE(rows[0].startsWith("EMPRESA;COMPETENCIA;DATA;BEM;")) << rows[0].toStdString();
    // The file is written for Portuguese readers: a decimal comma in 33,34 and the date as the
    // last day of the month, 31/03/2025.
    EXPECT_TRUE(rows.contains("01;03/2025;31/03/2025;0000000007;P07;3;D;31101;0001;0003;33,34;0002;"
                              "Depreciação do período"))
        << csv.toStdString();
    // A history holding the separator is quoted.
    EXPECT_TRUE(rows.contains("01;03/2025;31/03/2025;0000000007;P07;4;C;12302001;0001;0001;100,00;0007;"
                              "\"Depreciação; acumulada\""))
        << csv.toStdString();
    // One row is the heading. The table can be counted without a filter because March is the only
    // month run here.
    EXPECT_EQ(rows.size() - 1, value("SELECT COUNT(*) FROM LANCTOFECHAMENTO").toInt());
}

TEST_P(MonthlyCloseTest, CreditsOfTheMonthAreAppropriated)
{
    // July is included because asset 1 is suspended in it, and April because it has no
    // coefficient.
    ASSERT_NO_FATAL_FAILURE(runMonths(3, 7));
    // March: 183,83 × 0,8765 = 161,13 over the three installments that may be appropriated.
    EXPECT_DOUBLE_EQ(installment("0000000003", "01", "00001"), 87.66);
    EXPECT_DOUBLE_EQ(installment("0000000004", "01", "00001"), 44.26);
    EXPECT_DOUBLE_EQ(installment("0000000001", "01", "00001"), 29.21);
    // Planned with 10, and set to 0 by the run: an installment that may not be appropriated is
    // cleared, not left as planned.
    EXPECT_DOUBLE_EQ(installment("0000000005", "01", "00049"), 0) << "past the 48th";
    EXPECT_DOUBLE_EQ(installment("0000000010", "01", "00013"), 0) << "written off before the month";
    EXPECT_DOUBLE_EQ(value("SELECT VRCOEFIPARCCIAP FROM PARCELACIAP WHERE CDBEMATIVO = '0000000003'"
                           " AND NRPARCELACIAP = '00001' AND CDIMPOSTO = '01'")
                         .toDouble(),
                     0.8765);
    // March is the only month run with a coefficient below 1, so the condition selects one row.
    // The amount is the sum of the three shares, 87.66 + 44.26 + 29.21.
    EXPECT_DOUBLE_EQ(value("SELECT VRAPROPCIAP FROM FECHAMENTO WHERE VRCOEFCIAP < 1").toDouble(), 161.13);
    // April has no coefficient: 1,00.
    EXPECT_DOUBLE_EQ(installment("0000000003", "01", "00002"), 100);
    EXPECT_DOUBLE_EQ(installment("0000000004", "01", "00002"), 50.5);
    // PIS on charges follows the accounting quota: 5,00 a month, nothing in suspended July.
    EXPECT_DOUBLE_EQ(installment("0000000001", "50", "00004"), 5);
    // The plan held 5 for July. The credit follows the quota, and a suspended month has a quota of
    // 0.
    EXPECT_DOUBLE_EQ(installment("0000000001", "50", "00005"), 0);
    // A tenth of the quota of 100, as the credit of 1200 is a tenth of the value of 12000. The
    // coefficient of March does not touch it; that one applies to ICMS.
    EXPECT_DOUBLE_EQ(installment("0000000003", "50", "00001"), 10);
    // The notebook's credit had no installments: 200,00 over 333,33 + 333,33 + 333,34 gives
    // 66,67 twice (66,666 rounds up) and the last month what is left.
    EXPECT_EQ(dump("SELECT NRPARCELACIAP, COMPETENCIA, VRPARCELACIAP, VRAPROPARCCIAP FROM PARCELACIAP"
                   " WHERE CDBEMATIVO = '0000000002' ORDER BY 1"),
              (QStringList{"00001|03/2025|66.67|66.67", "00002|04/2025|66.67|66.67", "00003|05/2025|66.66|66.66"}));
    // Asset 3 had no planned installment after March: the run added April's to July's.
    EXPECT_EQ(dump("SELECT NRPARCELACIAP, COMPETENCIA, VRAPROPARCCIAP FROM PARCELACIAP WHERE CDBEMATIVO = '0000000003'"
                   " AND CDIMPOSTO = '50' ORDER BY 1"),
              (QStringList{"00001|03/2025|10.00", "00002|04/2025|10.00", "00003|05/2025|10.00", "00004|06/2025|10.00",
                           "00005|07/2025|10.00"}));
}

TEST_P(MonthlyCloseTest, ReopenRestoresAndRunningAgainGivesTheSameRows)
{
    ASSERT_NO_FATAL_FAILURE(runMonths(3, 6));
    const QStringList afterJune = state();
    ASSERT_EQ(run("07/2025"), QString());
    const QStringList afterJuly = state();
    // Without a difference between the two snapshots, the comparison after the reopening would
    // hold even if it had done nothing.
    ASSERT_NE(afterJuly, afterJune);

    // June is closed, but July was closed after it and rests on its figures, so the months can be
    // undone only from the last backwards.
    EXPECT_EQ(reopen("06/2025"), "Somente o último mês fechado pode ser estornado (07/2025).");
    ASSERT_EQ(reopen("07/2025"), QString());
    EXPECT_EQ(state(), afterJune);
    ASSERT_EQ(run("07/2025"), QString());
    // A reopening that left a remainder, such as an asset's counters or an installment added by
    // the run, would make this second July differ from the first.
    EXPECT_EQ(state(), afterJuly);

    // Back to before the first run: the assets as registered, the installments as planned.
    for (int m = 7; m >= 3; --m)
        ASSERT_EQ(reopen(QString("%1/2025").arg(m, 2, 10, QLatin1Char('0'))), QString()) << m;
    EXPECT_EQ(value("SELECT COUNT(*) FROM OPERDEPRECBEM").toInt(), 0);
    // The installments that the runs added for asset 3 are gone again, and the one planned for
    // March remains.
    EXPECT_EQ(value("SELECT COUNT(*) FROM PARCELACIAP WHERE CDBEMATIVO = '0000000003' AND CDIMPOSTO = '50'").toInt(),
              1);
    // Back to the planned 100; the run of March had made it 87.66.
    EXPECT_DOUBLE_EQ(installment("0000000003", "01", "00001"), 100);
    // The date is the 28th again and not the first of the month, so the reopening restores what
    // was stored before the first run instead of deriving a date from the month.
    EXPECT_EQ(dump("SELECT DTFECHAFISCAL FROM PARAMEMPRESA"), QStringList{"2025-02-28T00:00:00"});
    // February counts as closed through the company's parameters, but no run closed it, so there
    // is nothing stored to put back.
    EXPECT_EQ(reopen("02/2025"), "A competência 02/2025 não foi fechada pelo cálculo mensal: não há o que estornar.");
}

TEST_P(MonthlyCloseTest, RefusesWhatCannotBeRunAndStoresNothing)
{
    // Taken before the refused calls and compared once after all of them, so a trace left by any
    // one of them is found.
    const QStringList before = state();
    struct Case {
        QString company, competence, message;
    } cases[] = {
        {"01", "13/2025", "Competência \"13/2025\" inválida: informe o mês no formato MM/AAAA."},
        {"01", "3/2025", "Competência \"3/2025\" inválida: informe o mês no formato MM/AAAA."},
        {"01", "02/2025", "A competência 02/2025 já está fechada (último mês fechado da empresa 01: 02/2025)."},
        {"01", "05/2025",
         "A competência 05/2025 não pode ser calculada antes de 03/2025: os meses são fechados em ordem, sem lacunas."},
        {"02", "03/2025", "Empresa 02 sem parâmetros cadastrados: o cálculo mensal não pode ser feito."},
        {"", "03/2025", "Empresa deve ser informada."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.competence, c.company), c.message) << c.competence.toStdString();
        // The simulation must refuse with the same text as the run; otherwise the screen could
        // show figures for a month that cannot be closed.
        EXPECT_EQ(error(call("SimulaFechamento", {S(c.company), S(c.competence)})), c.message);
    }
    // Done after the cases above, as it changes the data they share. The table of coefficients is
    // not part of state(), so the comparison below still holds.
    sql("UPDATE COEFCIAP SET VRCOEFICIAP = 1.2");
    EXPECT_EQ(run("03/2025"), "Coeficiente do CIAP de 03/2025 (1,2000) fora do intervalo de 0 a 1: corrija-o antes do "
                              "cálculo.");
    EXPECT_EQ(state(), before);
    // Counted on its own because state() leaves this table out.
    EXPECT_EQ(value("SELECT COUNT(*) FROM FECHAMENTO").toInt(), 0);
}

TEST_P(MonthlyCloseTest, SimulationAnswersTheRunsGridAndStoresNothing)
{
    const QStringList before = state();
    EXPECT_EQ(result(call("GetProxCompetencia", {S("01")})).toString(), "03/2025");
    const QJsonObject simulated = call("SimulaFechamento", {S("01"), S("03/2025")});
    ASSERT_EQ(error(simulated), QString());
    // Compared right after the simulation and before the real run below, which changes these
    // figures.
    EXPECT_EQ(state(), before);
    const QJsonObject grid = result(simulated).toObject();
    QStringList rows;
    for (const QJsonValue &r : grid["rows"].toArray()) {
        const QJsonArray row = r.toArray();
        rows << QString("%1 %2 %3 %4 %5")
                    .arg(cell(grid, row, "CDBEMATIVO").toString(), cell(grid, row, "IDSITCONT").toString())
                    .arg(cell(grid, row, "VRQUOTACONT").toDouble(), 0, 'f', 2)
                    .arg(cell(grid, row, "IDSITFISC").toString())
                    .arg(cell(grid, row, "VRQUOTAFISC").toDouble(), 0, 'f', 2);
    }
    // The first letter and amount are the accounting book, the second pair the fiscal one. Every
    // asset has a row, even when neither book has a quota: asset 5 starts in June and is 'I',
    // asset 9 has no life and is 'X', asset 10 was written off in February and is 'B'. 'N' marks a
    // book that does not depreciate.
    EXPECT_EQ(rows,
              (QStringList{"0000000001 D 100.00 N 0.00", "0000000002 D 333.33 D 333.33", "0000000003 D 100.00 D 150.00",
                           "0000000004 D 200.00 D 300.00", "0000000005 I 0.00 N 0.00", "0000000006 D 50.00 N 0.00",
                           "0000000007 D 100.00 N 0.00", "0000000008 D 100.00 N 0.00", "0000000009 X 0.00 N 0.00",
                           "0000000010 B 0.00 N 0.00"}));

    const QJsonObject ran = call("CalculaFechamento", {S("01"), S("03/2025")});
    ASSERT_EQ(error(ran), QString());
    // The whole answers are compared, not just the columns read above, so a difference in any
    // field or in the order of the rows fails.
    EXPECT_EQ(result(ran), result(simulated)) << "the run answers what the simulation showed";
    EXPECT_EQ(result(call("GetProxCompetencia", {S("01")})).toString(), "04/2025");
    // The month that could be simulated a moment ago is closed now, and the simulation follows the
    // same rule as the run.
    EXPECT_EQ(error(call("SimulaFechamento", {S("01"), S("03/2025")})),
              "A competência 03/2025 já está fechada (último mês fechado da empresa 01: 03/2025).");
}

TEST_P(MonthlyCloseTest, ScheduleShowsTheMonthsRunAndTheMonthsToCome)
{
    // Two months are closed so that the schedule has to join stored months to computed ones.
    ASSERT_NO_FATAL_FAILURE(runMonths(3, 4));
    const QJsonObject packet = result(call("GetProjecaoDepreciacao", {S("01"), S("0000000001")})).toObject();
    QStringList months;
    for (const QJsonValue &r : packet["rows"].toArray()) {
        const QJsonArray row = r.toArray();
        months << QString("%1 %2 %3 %4")
                      .arg(cell(packet, row, "COMPETENCIA").toString(), cell(packet, row, "IDSITCONT").toString())
                      .arg(cell(packet, row, "VRQUOTACONT").toDouble(), 0, 'f', 2)
                      .arg(cell(packet, row, "VRACUMCONT").toDouble(), 0, 'f', 2);
    }
    // 'R' marks a month already run, and the letters after it are the forecast, which continues
    // from the accumulated 200. The suspended months keep their rows with a quota of 0, and the
    // list ends in November with the write-off, well before the 120 months are over.
    EXPECT_EQ(months, (QStringList{"03/2025 R 100.00 100.00", "04/2025 R 100.00 200.00", "05/2025 D 100.00 300.00",
                                   "06/2025 D 100.00 400.00", "07/2025 S 0.00 400.00", "08/2025 S 0.00 400.00",
                                   "09/2025 D 100.00 500.00", "10/2025 D 100.00 600.00", "11/2025 D 100.00 700.00"}));

    // Both books to their ends: the notebook's fiscal book ends with the remainder.
    const QJsonObject notebook = result(call("GetProjecaoDepreciacao", {S("01"), S("0000000002")})).toObject();
    const QJsonArray rows = notebook["rows"].toArray();
    // Two months run and one to come; the third row is read below, so the size has to be right
    // first.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(cell(notebook, rows[2].toArray(), "IDSITFISC").toString(), "D");
    EXPECT_DOUBLE_EQ(cell(notebook, rows[2].toArray(), "VRQUOTAFISC").toDouble(), 333.34);
    // Nothing remains after the third month because the last quota took the odd cent: 333.33 +
    // 333.33 + 333.34 = 1000.
    EXPECT_DOUBLE_EQ(cell(notebook, rows[2].toArray(), "VRFALTAFISC").toDouble(), 0);
    EXPECT_EQ(error(call("GetProjecaoDepreciacao", {S("01"), S("0000000099")})),
              "Bem 0000000099 não encontrado na empresa 01.");
}

QPX_BACKENDS(MonthlyCloseTest);

// ---------------------------------------------------------------- many assets: races and kills

// Company 02 of the generator (closed up to December 2024) with enough assets that a run
// lasts long enough to be raced and killed.
class MonthlyCloseLoadTest : public CloseServer {
protected:
    static constexpr int Assets = 10000;
    // No server is started here, unlike in the suite above: each test starts what it needs, one of
    // them two servers.
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(initSchemaWithServer());
        addOperator(m_db, "ANA", "Ana Souza", m_secret);
        QString error;
        ASSERT_TRUE(schema::fillAssets(m_db, dialect(), "02", Assets, &error)) << error.toStdString();
    }
    QStringList figures()
    {
        // Counts and sums stand for the single rows of 10000 assets. A run that had stored a part
        // of its work would move at least one of them.
        return dump("SELECT COUNT(*), SUM(VRJADEPBEMATIVO), SUM(QTMESJADEPBEM), SUM(VRJADEPBEMFISC), SUM(VRULTDEPBEM)"
                    " FROM BEMATIVO") +
               dump("SELECT COUNT(*), SUM(VRAPROPARCCIAP) FROM PARCELACIAP") +
               dump("SELECT COUNT(*) FROM OPERDEPRECBEM") + dump("SELECT DTFECHAFISCAL FROM PARAMEMPRESA");
    }
};

TEST_P(MonthlyCloseLoadTest, OfTwoRacingRunsExactlyOneRuns)
{
    // Two processes on one database, as behind a load balancer, and two clients on one.
    ServerProcess other;
    QByteArray otherToken;
    ASSERT_NO_FATAL_FAILURE(startServer(m_server, &m_token));
    ASSERT_NO_FATAL_FAILURE(startServer(other, &otherToken));
    // The first round closes January through two processes, so the second, with both clients on
    // one server, has to take February.
    for (const bool sameServer : {false, true}) {
        const QString month = sameServer ? "02/2025" : "01/2025";
        // Each thread writes its own element, and the array is read after both joins, so no lock
        // is needed.
        QString answers[2];
        std::thread a([&] { answers[0] = error(call("CalculaFechamento", {S("02"), S(month)})); });
        std::thread b([&] {
            answers[1] = error(sameServer ? call("CalculaFechamento", {S("02"), S(month)})
                                          : callOn(other, otherToken, "CalculaFechamento", {S("02"), S(month)}));
        });
        a.join();
        b.join();
        // An empty text is a run that succeeded. Two would mean that the month was closed twice,
        // none that the runs had blocked each other.
        const int ran = int(answers[0].isEmpty()) + int(answers[1].isEmpty());
        EXPECT_EQ(ran, 1) << answers[0].toStdString() << " / " << answers[1].toStdString();
        const QString told = answers[0].isEmpty() ? answers[1] : answers[0];
        // Which refusal the loser gets depends on the moment it arrives: while the other run is
        // working, or after it has closed the month.
        EXPECT_TRUE(told.contains("já está em execução") || told.contains("já está fechada") ||
                    told.contains("outro cálculo"))
            << told.toStdString();
        // One row for each closed month: one after January, two after February.
        EXPECT_EQ(value("SELECT COUNT(*) FROM FECHAMENTO").toInt(), sameServer ? 2 : 1);
    }
    // Each depreciation row from January 2025 on must match exactly one asset row of the month's
    // close. A row stored by the losing run, or a doubled one, would make the counts differ. The
    // limit leaves out the history before 2025, which no run here wrote. In SQLite dates are
    // compared as text, and "2025-01-01" sorts before the same day with a time, so January itself
    // is included.
    EXPECT_EQ(value("SELECT COUNT(*) FROM OPERDEPRECBEM O JOIN FECHAMENTOBEM F ON F.CDEMPRESA = O.CDEMPRESA"
                    " AND F.CDBEMATIVO = O.CDBEMATIVO AND F.DTCOMPETENCIA = O.DTCOMPETENCIA")
                  .toInt(),
              value("SELECT COUNT(*) FROM OPERDEPRECBEM WHERE DTCOMPETENCIA >= ?",
                    {dialect() == store::Dialect::SQLite ? QVariant("2025-01-01") : QVariant(QDate(2025, 1, 1))})
                  .toInt());
}

TEST_P(MonthlyCloseLoadTest, AServerKilledMidRunLeavesNothingOfTheMonth)
{
    ASSERT_NO_FATAL_FAILURE(startServer(m_server, &m_token));
    const QStringList before = figures();
    // Set by the runner's thread and read by the loop below, hence atomic.
    std::atomic<bool> answered{false};
    // The call blocks until the run ends or the server dies, so it needs a thread of its own while
    // this one watches the progress.
    std::thread runner([&] {
        call("CalculaFechamento", {S("02"), S("01/2025")});
        answered = true;
    });
    // Killed once the run has done some of the assets and before it ends.
    qint64 done = 0, total = 0;
    // Ends at the first sight of a run under way, when the run has answered, or after 20000 tries,
    // which with the pause below is at least ten seconds.
    for (int i = 0; i < 20000 && !answered; ++i) {
        const QJsonArray p = result(call("GetProgressoFechamento", {S("02")})).toArray();
        // The progress is read from an answer of four values, with the assets done in the second
        // and the total in the third. An answer of another size counts as no progress, and the
        // loop goes on.
        done = p.size() == 4 ? p[1].toInteger() : 0;
        total = p.size() == 4 ? p[2].toInteger() : 0;
        if (done > 0 && done < total)
            break;
        QThread::usleep(500);
    }
    ASSERT_GT(done, 0) << "the run's progress was never seen";
    // With done equal to the total the run could already be storing its result, and the kill would
    // no longer fall in the middle.
    ASSERT_LT(done, total);
    ::kill(pid_t(m_server.pid()), SIGKILL);
    // Joined after the kill, which is what releases the blocked call, and before the restart
    // below, because the runner's call reads m_server and m_token.
    runner.join();
    // The process is already dead; stopping it here comes before m_server is started again for the
    // second run.
    m_server.stop();

    EXPECT_EQ(figures(), before);
    // These tables hold what a run writes about a month. They were empty before, as no run had
    // completed on this database, so one row would be a remnant of the killed run.
    for (const char *table : {"FECHAMENTO", "FECHAMENTOBEM", "FECHAMENTOPARC", "LANCTOFECHAMENTO", "ERROFECHAMENTO"})
        EXPECT_EQ(value(QString("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 0) << table;

    // Nothing is left holding the month: a new server runs it.
    ASSERT_NO_FATAL_FAILURE(startServer(m_server, &m_token));
    EXPECT_EQ(run("01/2025", "02"), QString());
    // The killed run left no row of its own, so the single one here is that of the second run, and
    // it covers all the assets and not just those the first had not reached.
    EXPECT_EQ(value("SELECT QTBENS FROM FECHAMENTO").toInt(), Assets);
}

QPX_BACKENDS(MonthlyCloseLoadTest);

} // namespace
