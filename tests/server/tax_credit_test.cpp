// The tax credits and their installments through a real qpx-server on both engines:
// schedules against hand-computed values, the closed-month refusals, the repair of an
// interrupted store, the load from the incoming invoice and the PIS/COFINS codes.
#include "Backend.h"
#include "RpcJson.h"
#include "TestTables.h"
#include "rpc/Password.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace qpx;
using namespace qpx::test;

namespace {

// S, N and D wrap an argument in an object whose key names its type, the form in which call() gets
// its parameters in these tests.
QJsonObject S(const QString &v)
{
    return {{"str", v}};
}
QJsonObject N(double v)
{
    return {{"num", v}};
}
// An empty text becomes a null date, which is how a test sends an acquisition date that was not
// filled in.
QJsonObject D(const QString &iso)
{
    return iso.isEmpty() ? QJsonObject{{"date", QJsonValue()}} : QJsonObject{{"date", iso}};
}

// Columns of the change list sent to SetImposto. The values are matched by position, so
// creditRow() must keep this order.
const QJsonArray CreditFields{QJsonObject{{"name", "CDEMPRESA"}, {"type", "string"}, {"size", 2}},
                              QJsonObject{{"name", "CDBEMATIVO"}, {"type", "string"}, {"size", 10}},
                              QJsonObject{{"name", "CDIMPOSTO"}, {"type", "string"}, {"size", 2}},
                              QJsonObject{{"name", "VRIMPOSTPAGOBEM"}, {"type", "float"}},
                              QJsonObject{{"name", "NMIMPOSTO"}, {"type", "string"}, {"size", 30}}};

// The "x" stands in the place of the tax name, which the list later answers as "ICMS": the name
// sent here is not what is shown.
QJsonArray creditRow(const QString &asset, const QString &tax, double value)
{
    return {"01", asset, tax, value, "x"};
}

// One installment as parcelas() picks it from the answer; value is the installment itself,
// appropriated what is left of it after the coefficient.
struct Row {
    QString number, competence;
    double value, coefficient, appropriated;
};

// Company 01 closed its tax books up to March 2025. Asset 1 (acquired 10/02/2025, type 10 in
// 12 months, life 60) and asset 4 (type 09) are new; asset 2 was acquired in January 2024;
// asset 3 came from invoice 0000000001 (ICMS, IPI, PIS and COFINS on its product, plus another
// item); invoice 0000000002 has no taxes.
class TaxCreditTest : public ServedTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(initSchemaWithServer());
        addOperator(m_db, "ANA", "Ana Souza", m_secret);
        sql("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Alfa')");
        // DTFECHAFISCAL is the last closed day. With 31 March 2025, installments of 03/2025 and
        // earlier are closed and those from 04/2025 on are open.
        sql("INSERT INTO PARAMEMPRESA (CDEMPRESA, IDUSAPTRBAIX, DTFECHAFISCAL) VALUES ('01', 'N', '2025-03-31 00:00:00')");
        // Invoices and credits use different tax codes: PIS is 03 on an invoice and 50 as a
        // credit. RELIMPOSTO below links the two.
        sql("INSERT INTO IMPOSTONFE (CDIMPOSTONFE, NMIMPOSTONFE) VALUES ('01', 'ICMS'), ('02', 'IPI'), ('03', 'PIS'),"
            " ('04', 'COFINS')");
        sql("INSERT INTO IMPOSTO (CDIMPOSTO, NMIMPOSTO) VALUES ('01', 'ICMS'), ('02', 'IPI'), ('50', 'PIS'),"
            " ('60', 'COFINS'), ('70', 'ISS')");
        // Tax 02 has the link 'X' and tax 70 has no row at all, two different ways of having no
        // relationship; a credit of either is refused.
        sql("INSERT INTO RELIMPOSTO (CDIMPOSTO, CDIMPOSTONFE) VALUES ('01', '01'), ('02', 'X'), ('50', '03'), ('60', '04')");
        // Coefficients exist for two months only. The other months are expected to use 1.0, which
        // the schedule test checks on 04/2025.
        sql("INSERT INTO COEFCIAP (CDEMPRESA, COMPETENCIA, VRSAIDATRIB, VRSAIDATOTAL, VRCOEFICIAP) VALUES"
            " ('01', '02/2025', 85, 100, 0.85), ('01', '03/2025', 90, 100, 0.9)");
        sql("INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN, NMFANTFORN) VALUES"
            " ('F1', '11222333000181', 'J', 'Fornecedor Um Ltda', 'Fornecedor Um')");
        sql("INSERT INTO FILIAL (CDFILIAL, CDEMPRESA, NMFILIAL) VALUES ('0001', '01', 'Matriz')");
        sql("INSERT INTO PRODUTO (CDEMPRESA, CDPRODUTO, CDARVPROD, NMPRODUTO, CDNVPRODUTO) VALUES"
            " ('01', 'P1', '0101', 'Torno', '3'), ('01', 'P2', '0102', 'Fresa', '3')");
        sql("INSERT INTO NFENTRADA (CDEMPRESA, NRLANCTONF, CDFORNECED, CDSERIEENTR, NRNOTAFISC, DTEMISSAO, DTENTRSAID,"
            " VRNOTAFISC, CDFILIRECE) VALUES ('01', '0000000001', 'F1', '1', '100', '2025-02-01 00:00:00',"
            " '2025-02-03 00:00:00', 30000, '0001'), ('01', '0000000002', 'F1', '1', '101', '2025-02-01 00:00:00',"
            " '2025-02-03 00:00:00', 500, '0001')");
        // Item 1 is two units of 10,000, so an asset worth 10,000 is half of it and should get
        // half of its taxes.
        sql("INSERT INTO ITEMNFENTRADA (CDEMPRESA, NRLANCTONF, NRITEMNF, CDPRODUTO, QTITEMNF, VRUNITITEMNF, VRTOTITEMNF)"
            " VALUES ('01', '0000000001', 1, 'P1', 2, 10000, 20000), ('01', '0000000001', 2, 'P2', 1, 10000, 10000),"
            " ('01', '0000000002', 1, 'P2', 1, 500, 500)");
        // The ICMS of item 2 (1,200) belongs to another product and must not show up in the
        // credits of asset 3.
        sql("INSERT INTO IMPITEMNFENTRADA (CDEMPRESA, NRLANCTONF, NRITEMNF, CDIMPOSTONFE, VRBASEIMPOSTO, VRALIQIMPOSTO,"
            " VRIMPOSTO) VALUES ('01', '0000000001', 1, '01', 20000, 18, 3600), ('01', '0000000001', 1, '02', 20000, 5, 1000),"
            " ('01', '0000000001', 1, '03', 20000, 1.65, 330), ('01', '0000000001', 1, '04', 20000, 7.6, 1520),"
            " ('01', '0000000001', 2, '01', 10000, 12, 1200)");
        // Asset 1 has a life of 60 months but codes that ask for 12 installments, while asset 4
        // has no installment code and falls back on its life, so the two rules give different
        // counts.
        sql("INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, DTAQUIBEMATIVO, VRAQUIBEMATIVO,"
            " QTMESDEPBEM, IDTPAPROPPISCOF, IDIDENTBEMPISCOF, IDINDICUTLPISCOF, IDNRPARCPISCOF, CDPRODUTO, NRLANCTONF) VALUES"
            " ('01', '0000000001', 'P01', 'Prensa', '2025-02-10 00:00:00', 10000, 60, '10', '04', '01', '02', NULL, NULL),"
            " ('01', '0000000002', 'P02', 'Galpão', '2024-01-05 00:00:00', 50000, 300, '11', '01', '01', NULL, NULL, NULL),"
            " ('01', '0000000003', 'P03', 'Torno', '2025-02-03 00:00:00', 10000, 120, '10', '04', '01', '04', 'P1', '0000000001'),"
            " ('01', '0000000004', 'P04', 'Fresa', '2025-02-10 00:00:00', 9000, 60, '09', '05', '01', NULL, NULL, NULL)");
        // A fatal failure in a helper returns from that helper only, so it has to be looked for
        // here before the server is started on incomplete data.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(serveAndLogin());
    }

    // An error answer is recorded as a failure and gives an empty array, so the calling test goes
    // on with no rows.
    QJsonArray rows(const QJsonObject &answer)
    {
        EXPECT_FALSE(answer.contains("error")) << errorText(answer).toStdString();
        return answer["result"].toObject()["value"].toObject()["rows"].toArray();
    }

    // Sends the changes to SetImposto and returns the error text, empty when they were accepted;
    // the tests compare that text directly.
    QString setImposto(const QJsonArray &changes)
    {
        return errorText(
            call("SetImposto", {QJsonObject{{"var", QJsonObject{{"fields", CreditFields}, {"changes", changes}}}}}));
    }
    QString insertCredit(const QString &asset, const QString &tax, double value)
    {
        return setImposto({QJsonObject{{"op", "insert"}, {"new", creditRow(asset, tax, value)}}});
    }
    // The asset's value and two of its codes are fixed, since no test here varies them. In parcels
    // the code "02" stands for 12 installments, "03" for 24 and "04" for 48, as the tests below
    // count.
    QString gera(const QString &asset, const QString &tax, double value, const QString &acquisition,
                 const QString &type, const QString &parcels)
    {
        return errorText(call("GeraParcelaImposto", {S("01"), S(asset), S(tax), N(10000), D(acquisition), S(type),
                                                     S("04"), S("01"), S(parcels), N(value)}));
    }
    QString delParcela(const QString &asset, const QString &tax)
    {
        return errorText(call("SetDelParcela", {S("01"), S(asset), S(tax)}));
    }
    // Reads the schedule back through the server, so the checks cover GetParcela as well as the
    // stored rows. Tests index the result by position and rely on its order by installment number.
    QVector<Row> parcelas(const QString &asset, const QString &tax)
    {
        QVector<Row> out;
        for (const QJsonValue &v : rows(call("GetParcela", {S("01"), S(asset), S(tax)}))) {
            // The columns come by position; the order below is what the indexes rely on.
            const QJsonArray r = v.toArray();
            // CDEMPRESA, CDBEMATIVO, CDIMPOSTO, NRPARCELACIAP, VRPARCELACIAP, VRCOEFIPARCCIAP, VRAPROPARCCIAP,
            // COMPETENCIA, LOCATE
            EXPECT_EQ(r[8].toString(), r[3].toString()) << "LOCATE is the installment number";
            out.append({r[3].toString(), r[7].toString(), r[4].toDouble(), r[5].toDouble(), r[6].toDouble()});
        }
        return out;
    }
    // Both parts are pasted into the SQL as they are, so they must be complete SQL text. It reads
    // the database directly, past the server.
    int count(const QString &table, const QString &where)
    {
        return value("SELECT COUNT(*) FROM " + table + " WHERE " + where).toInt();
    }
};

double sum(const QVector<Row> &rows)
{
    double s = 0;
    for (const Row &r : rows)
        s += r.value;
    return s;
}

TEST_P(TaxCreditTest, GeneratedSchedulesMatchTheHandComputedOnes)
{
    // A credit must exist before its installments can be generated, so each insertion comes before
    // its gera() call.
    ASSERT_EQ(insertCredit("0000000001", "01", 1000.00), "");
    ASSERT_EQ(insertCredit("0000000001", "50", 165.00), "");
    ASSERT_EQ(insertCredit("0000000004", "60", 760.00), "");
    EXPECT_EQ(gera("0000000001", "01", 1000.00, "2025-02-10T00:00:00", "10", "02"), "");
    EXPECT_EQ(gera("0000000001", "50", 165.00, "2025-02-10T00:00:00", "10", "02"), "");
    EXPECT_EQ(gera("0000000004", "60", 760.00, "2025-02-10T00:00:00", "09", ""), "");

    const QVector<Row> icms = parcelas("0000000001", "01");
    // ICMS takes 48 installments although the codes passed, type 10 with "02", give PIS only 12.
    ASSERT_EQ(icms.size(), 48);
    const Row first = icms[0], second = icms[1], third = icms[2], last = icms[47];
    EXPECT_EQ(first.number, "00001");
    EXPECT_EQ(first.competence, "02/2025");
    // 1000 / 48 = 20.8333, rounded to 20.83. The rounding is made up in the last installment: 1000
    // - 47 × 20.83 = 20.99.
    EXPECT_DOUBLE_EQ(first.value, 20.83);
    EXPECT_DOUBLE_EQ(first.coefficient, 0.85);
    // 20.83 × 0.85 = 17.7055, rounded to 17.71; in March 20.83 × 0.9 = 18.747, rounded to 18.75.
    EXPECT_DOUBLE_EQ(first.appropriated, 17.71);
    EXPECT_DOUBLE_EQ(second.appropriated, 18.75);
    EXPECT_EQ(third.competence, "04/2025");
    // April has no row in COEFCIAP, so the installment is appropriated in full.
    EXPECT_DOUBLE_EQ(third.coefficient, 1.0);
    EXPECT_EQ(last.number, "00048");
    // The first installment falls in the month of acquisition, so the 48th is 47 months after
    // 02/2025.
    EXPECT_EQ(last.competence, "01/2029");
    EXPECT_DOUBLE_EQ(last.value, 20.99);
    EXPECT_NEAR(sum(icms), 1000.00, 1e-6);

    const QVector<Row> pis = parcelas("0000000001", "50");
    ASSERT_EQ(pis.size(), 12);
    // 165 / 12 is exactly 13.75. The appropriated value equals it even in February and March, so
    // the ICMS coefficient does not reduce a PIS credit.
    for (const Row &r : pis) {
        EXPECT_DOUBLE_EQ(r.value, 13.75);
        EXPECT_DOUBLE_EQ(r.appropriated, 13.75);
    }
    EXPECT_EQ(pis.last().competence, "01/2026");

    const QVector<Row> cofins = parcelas("0000000004", "60");
    ASSERT_EQ(cofins.size(), 60); // the asset's accounting life
    // 760 / 60 = 12.6667, rounded to 12.67; the last one takes the rest, 760 - 59 × 12.67 = 12.47.
    EXPECT_DOUBLE_EQ(cofins[0].value, 12.67);
    EXPECT_DOUBLE_EQ(cofins.last().value, 12.47);
    EXPECT_EQ(cofins.last().competence, "01/2030");

    // The credit list: tax name, the asset's acquisition data and codes, the counts.
    const QJsonArray list = rows(call("GetImpostoBem", {S("01"), S("0000000001")}));
    // The ICMS and the PIS credits of asset 1; the COFINS credit belongs to asset 4 and must not
    // be listed.
    ASSERT_EQ(list.size(), 2);
    const QJsonArray icmsRow = list[0].toArray();
    EXPECT_EQ(icmsRow[2].toString(), "01");
    EXPECT_EQ(icmsRow[4].toString(), "ICMS");
    EXPECT_DOUBLE_EQ(icmsRow[5].toDouble(), 10000);
    EXPECT_EQ(icmsRow[6].toString(), "2025-02-10T00:00:00");
    EXPECT_EQ(icmsRow[7].toString(), "01") << "LOCATE";
    EXPECT_EQ(icmsRow[8].toInt(), 48) << "ITEMEXIST";
    EXPECT_EQ(icmsRow[9].toInt(), 2) << "COMPETCAD: February and March 2025 are closed";
    EXPECT_EQ(icmsRow[10].toString(), "10");
    EXPECT_EQ(icmsRow[13].toString(), "02");
}

TEST_P(TaxCreditTest, TaxChecksAnswerRelationshipAndRegistration)
{
    ASSERT_EQ(insertCredit("0000000001", "01", 10.00), "");
    // Gives "none" when there is no row, to keep that apart from a row holding 'X'.
    auto relation = [&](const QString &typed) {
        const QJsonArray r = rows(call("Vd_Impost", {S(typed)}));
        return r.isEmpty() ? QString("none") : r[0].toArray()[0].toString();
    };
    EXPECT_EQ(relation("1"), "01") << "the code as typed is brought to two characters";
    EXPECT_EQ(relation("02"), "X");
    EXPECT_EQ(relation("70"), "none");
    // The number of rows is the answer: 2 for a tax the asset already has, 1 for a known tax it
    // does not have, 0 for an unknown code.
    EXPECT_EQ(rows(call("GetVdImposto", {S("01"), S("01"), S("0000000001")})).size(), 2) << "already registered";
    EXPECT_EQ(rows(call("GetVdImposto", {S("50"), S("01"), S("0000000001")})).size(), 1);
    EXPECT_EQ(rows(call("GetVdImposto", {S("99"), S("01"), S("0000000001")})).size(), 0);
    QStringList lookup;
    for (const QJsonValue &v : rows(call("GetImposto", {S("01"), S("0000000001")})))
        lookup << v.toArray()[0].toString();
    // The lookup leaves out only what is registered: 02 and 70 are offered here, yet inserting
    // them is refused below for lack of a relationship.
    EXPECT_EQ(lookup, QStringList({"02", "50", "60", "70"})) << "the taxes the asset has no credit of";

    // The server repeats the screen's checks.
    EXPECT_EQ(insertCredit("0000000001", "01", 20.00), "Imposto já cadastrado para o bem informado.");
    EXPECT_EQ(insertCredit("0000000001", "02", 20.00).contains("não possui relacionamento"), true);
    EXPECT_EQ(insertCredit("0000000001", "70", 20.00).contains("não possui relacionamento"), true);
    EXPECT_EQ(insertCredit("0000000001", "50", 0.00), "Valor do imposto deve ser maior que 0 (zero).");
    EXPECT_EQ(insertCredit("0000000009", "50", 1.00), "Bem 0000000009 não cadastrado na empresa 01.");
    // Five refused insertions must leave just the credit made at the start of the test.
    EXPECT_EQ(count("IMPOSTOBEM", "1 = 1"), 1);
}

TEST_P(TaxCreditTest, InstallmentsOfClosedMonthsAreNeverDeletedOrRewritten)
{
    // Acquired January 2024: 15 of the 48 ICMS installments lie in closed months.
    ASSERT_EQ(insertCredit("0000000002", "01", 480.00), "");
    // 480 / 48 = 10.00 for each installment. January 2024 to March 2025 is 12 + 3 = 15 months, the
    // closed ones.
    ASSERT_EQ(gera("0000000002", "01", 480.00, "2024-01-05T00:00:00", "11", ""), "");
    ASSERT_EQ(parcelas("0000000002", "01").size(), 48);
    const QJsonArray list = rows(call("GetImpostoBem", {S("01"), S("0000000002")}));
    EXPECT_EQ(list[0].toArray()[9].toInt(), 15) << "COMPETCAD";
    // Only the start of the message is compared, because what follows may differ from one call to
    // another.
    const QString closed = "O imposto 01 possui parcelas apropriadas em período fechado (até 03/2025)";

    // Installments, credit and credit value are tried in turn, as each is a separate way to lose
    // or alter closed months.
    EXPECT_TRUE(delParcela("0000000002", "01").startsWith(closed));
    EXPECT_TRUE(
        setImposto({QJsonObject{{"op", "delete"}, {"old", creditRow("0000000002", "01", 480.00)}}}).startsWith(closed));
    EXPECT_TRUE(setImposto({QJsonObject{{"op", "update"},
                                        {"old", creditRow("0000000002", "01", 480.00)},
                                        {"new", creditRow("0000000002", "01", 500.00)}}})
                    .startsWith(closed));
    // A schedule that differs from the closed installments is refused as a whole.
    sql("UPDATE IMPOSTOBEM SET VRIMPOSTPAGOBEM = 960 WHERE CDBEMATIVO = '0000000002'");
    // The stored credit was raised in the database because SetImposto refuses that change, and a
    // value that differs from the stored one would be refused for another reason. With 960 each
    // installment would be 20.00 against the 10.00 already closed.
    EXPECT_TRUE(gera("0000000002", "01", 960.00, "2024-01-05T00:00:00", "11", "").startsWith(closed));
    // Puts the old value back, which the regeneration at the end of the test needs.
    sql("UPDATE IMPOSTOBEM SET VRIMPOSTPAGOBEM = 480 WHERE CDBEMATIVO = '0000000002'");
    // An installment of a closed month cannot be changed through the list either.
    const QJsonArray parcelFields{QJsonObject{{"name", "CDEMPRESA"}, {"type", "string"}, {"size", 2}},
                                  QJsonObject{{"name", "CDBEMATIVO"}, {"type", "string"}, {"size", 10}},
                                  QJsonObject{{"name", "CDIMPOSTO"}, {"type", "string"}, {"size", 2}},
                                  QJsonObject{{"name", "NRPARCELACIAP"}, {"type", "string"}, {"size", 5}},
                                  QJsonObject{{"name", "VRAPROPARCCIAP"}, {"type", "float"}}};
    // Installment 00001 is that of 01/2024; the change would only set its appropriated value from
    // 10 to 0.
    const QJsonObject closedChange{{"op", "update"},
                                   {"old", QJsonArray{"01", "0000000002", "01", "00001", 10.0}},
                                   {"new", QJsonArray{"01", "0000000002", "01", "00001", 0.0}}};
    EXPECT_TRUE(
        errorText(call("SetParcela", {QJsonObject{{"var", QJsonObject{{"fields", parcelFields},
                                                                      {"changes", QJsonArray{closedChange}}}}}}))
            .startsWith(closed));
    // Nor does the asset's deletion take them with it.
    EXPECT_EQ(errorText(call(
                  "SetBem",
                  {QJsonObject{
                       {"var",
                        QJsonObject{{"fields",
                                     QJsonArray{QJsonObject{{"name", "CDEMPRESA"}, {"type", "string"}, {"size", 2}},
                                                QJsonObject{{"name", "CDBEMATIVO"}, {"type", "string"}, {"size", 10}}}},
                                    {"changes", QJsonArray{QJsonObject{{"op", "delete"},
                                                                       {"old", QJsonArray{"01", "0000000002"}}}}}}}},
                   S("DELETAR")})),
              "Bem não pode ser excluído pois possui parcelas de crédito de imposto apropriadas em período fechado.");

    // Open installments lost half-way are put back by generating again; the closed ones stay.
    sql("DELETE FROM PARCELACIAP WHERE CDBEMATIVO = '0000000002' AND NRPARCELACIAP > '00030'");
    // A mark on a closed row: the schedule would compute 10.00 here, so a value of 9.5 after the
    // regeneration shows that the row was left alone.
    sql("UPDATE PARCELACIAP SET VRAPROPARCCIAP = 9.5 WHERE CDBEMATIVO = '0000000002' AND NRPARCELACIAP = '00001'");
    // Rows 00031 to 00048 were deleted, 18 of them, all in open months. The closed rows still
    // match the schedule's installment values, so the call is accepted.
    EXPECT_EQ(gera("0000000002", "01", 480.00, "2024-01-05T00:00:00", "11", ""), "");
    const QVector<Row> again = parcelas("0000000002", "01");
    ASSERT_EQ(again.size(), 48);
    EXPECT_DOUBLE_EQ(again[0].appropriated, 9.5) << "a closed installment is not rewritten";
    // The sum is over the installment values and not the appropriated ones, so the 9.5 does not
    // disturb it.
    EXPECT_NEAR(sum(again), 480.00, 1e-6);
    // The refused deletion has to leave the asset itself in place as well.
    EXPECT_EQ(count("BEMATIVO", "CDBEMATIVO = '0000000002'"), 1);
}

TEST_P(TaxCreditTest, EveryCallOfTheStoreSequenceCanBeRunAgain)
{
    // The books closed up to January 2025: every installment of asset 1 is open.
    sql("UPDATE PARAMEMPRESA SET DTFECHAFISCAL = '2025-01-31 00:00:00'");
    // A new PIS credit whose installments were never generated (the sequence stopped after
    // SetImposto): generating later completes it; generating twice gives the same schedule.
    ASSERT_EQ(insertCredit("0000000001", "50", 165.00), "");
    // SetImposto stores the credit alone; its schedule comes from the separate call that follows.
    EXPECT_EQ(parcelas("0000000001", "50").size(), 0);
    EXPECT_EQ(gera("0000000001", "50", 165.00, "2025-02-10T00:00:00", "10", "02"), "");
    EXPECT_EQ(gera("0000000001", "50", 165.00, "2025-02-10T00:00:00", "10", "02"), "");
    // Twelve and not twenty-four: the second call replaces or keeps the rows and never adds to
    // them.
    EXPECT_EQ(parcelas("0000000001", "50").size(), 12);

    // The code-50 regeneration with a new value stopped after SetDelParcela: run again.
    ASSERT_EQ(setImposto({QJsonObject{{"op", "update"},
                                      {"old", creditRow("0000000001", "50", 165.00)},
                                      {"new", creditRow("0000000001", "50", 240.00)}}}),
              "");
    // With the books closed up to January no installment is protected, so the schedule can be
    // deleted freely. The second call stands for a client that repeats the step after losing the
    // first answer.
    EXPECT_EQ(delParcela("0000000001", "50"), "");
    EXPECT_EQ(delParcela("0000000001", "50"), "") << "nothing left to delete is no error";
    EXPECT_EQ(gera("0000000001", "50", 240.00, "2025-02-10T00:00:00", "10", "03"), "");
    const QVector<Row> pis = parcelas("0000000001", "50");
    // The code "03" gives 24 installments, and 240 / 24 = 10.00.
    ASSERT_EQ(pis.size(), 24);
    EXPECT_DOUBLE_EQ(pis[0].value, 10.00);
    // A value read before another workstation changed the credit does not generate.
    EXPECT_TRUE(
        gera("0000000001", "50", 165.00, "2025-02-10T00:00:00", "10", "02").contains("alterado por outro usuário"));
    // The refused value leaves the existing 24 rows, not the 12 that the call asked for.
    EXPECT_EQ(parcelas("0000000001", "50").size(), 24);
    // A credit that does not exist, a missing date, type 10 without installments.
    EXPECT_EQ(gera("0000000001", "60", 10.00, "2025-02-10T00:00:00", "10", "02"),
              "Imposto 60 não cadastrado para o bem 0000000001.");
    EXPECT_TRUE(
        gera("0000000001", "50", 240.00, "", "10", "02").startsWith("Data de aquisição do bem deve ser informada"));
    // Type 10 takes its count from the installment code, so an empty one cannot be replaced by the
    // asset's life as with type 09.
    EXPECT_EQ(gera("0000000001", "50", 240.00, "2025-02-10T00:00:00", "10", ""),
              "Nr. de Parcelas devem ser informadas.");
    EXPECT_EQ(parcelas("0000000001", "50").size(), 24) << "a refused call changes nothing";

    // Deleting the credit: its installments first, then the credit.
    EXPECT_EQ(delParcela("0000000001", "50"), "");
    EXPECT_EQ(setImposto({QJsonObject{{"op", "delete"}, {"old", creditRow("0000000001", "50", 240.00)}}}), "");
    EXPECT_EQ(count("PARCELACIAP", "1 = 1"), 0);
}

TEST_P(TaxCreditTest, CreditsComeFromTheIncomingInvoice)
{
    // Brings the three kinds of outcome into one text: "!" and the message for an error, "empty"
    // for no row, otherwise the first cell of the first row.
    auto dfe = [&](const QString &entry, const QString &value, const QString &date) {
        const QJsonObject r = call("GetImpostoDFE", {S("01"), S("0000000003"), S(entry), S(value), S(date), S("10"),
                                                     S("04"), S("01"), S("04")});
        // Looked at before rows(), which would record the expected errors as test failures.
        if (r.contains("error"))
            return "!" + errorText(r);
        const QJsonArray rs = rows(r);
        return rs.isEmpty() ? QString("empty") : rs[0].toArray()[0].toString();
    };
    // The asset is one of the two units of item 1 (value 10.000 of 20.000): half of each of
    // its taxes; the IPI has no relationship (answer 1), the other item's ICMS is not its own.
    EXPECT_EQ(dfe("0000000001", "10.000,00000", "03/02/2025"), "1");
    QHash<QString, double> credits;
    // The credits are read from the table, so what was stored is checked apart from what the call
    // answered.
    QSqlQuery q(m_db);
    ASSERT_TRUE(q.exec("SELECT CDIMPOSTO, VRIMPOSTPAGOBEM FROM IMPOSTOBEM WHERE CDBEMATIVO = '0000000003'"));
    while (q.next())
        credits.insert(q.value(0).toString(), q.value(1).toDouble());
    // Half of 3600, 330 and 1520, under the credit codes and not the invoice's. Half of the IPI,
    // 500, is absent for want of a relationship.
    EXPECT_EQ(credits, (QHash<QString, double>{{"01", 1800.0}, {"50", 165.0}, {"60", 760.0}}));
    EXPECT_EQ(parcelas("0000000003", "01").size(), 48);
    EXPECT_EQ(parcelas("0000000003", "60").size(), 48) << "type 10 in 48 months";
    // 760 / 48 = 15.8333, rounded to 15.83.
    EXPECT_DOUBLE_EQ(parcelas("0000000003", "60")[0].value, 15.83);

    EXPECT_EQ(dfe("0000000001", "10.000,00000", "03/02/2025"), "1") << "loading again adds nothing";
    // Still the three credits of the first load, neither doubled nor added up.
    EXPECT_EQ(count("IMPOSTOBEM", "CDBEMATIVO = '0000000003'"), 3);
    // An invoice without taxes and, next, one that does not exist get the same answer, 2.
    EXPECT_EQ(dfe("0000000002", "500,00", "03/02/2025"), "2");
    EXPECT_EQ(dfe("0000000077", "500,00", "03/02/2025"), "2");

    // Display texts are read in the Brazilian form; anything else is refused clearly.
    EXPECT_EQ(dfe("0000000001", "10,000.00", "03/02/2025"), "!Valor de aquisição \"10,000.00\" inválido.");
    EXPECT_EQ(dfe("0000000001", "10.000,00", "2025-02-03"),
              "!Data de aquisição \"2025-02-03\" inválida: use dd/mm/aaaa.");
    // The form is right but February has no 31st day, so the date must be checked against the
    // calendar too.
    EXPECT_EQ(dfe("0000000001", "10.000,00", "31/02/2025"),
              "!Data de aquisição \"31/02/2025\" inválida: use dd/mm/aaaa.");
    EXPECT_EQ(dfe("0000000001", "", "03/02/2025"), "!Valor de aquisição do bem deve ser informado.");
    EXPECT_EQ(dfe("0000000001", "10.000,00", ""), "!Data de aquisição do bem deve ser informada.");
    EXPECT_EQ(dfe("", "10.000,00", "03/02/2025"),
              "!Operação não permitida. Bem informado não possui nota fiscal cadastrada.");
}

TEST_P(TaxCreditTest, PisCofinsCodesAreStoredOnlyWhenCompleteAndKnown)
{
    // The four codes are type, identifier, use and number of installments, in that order.
    auto pis = [&](const char *t, const char *i, const char *u, const char *n) {
        return errorText(call("SetImpostoPis", {S("01"), S("0000000001"), S(t), S(i), S(u), S(n)}));
    };
    // Which codes are required depends on the type: 10 needs the number of installments, while 09
    // is accepted without it further down.
    EXPECT_EQ(pis("", "", "", "04"), "Tipo de Apropriaçao deve ser informado.");
    EXPECT_EQ(pis("10", "04", "01", ""), "Nr. de Parcelas devem ser informadas.");
    EXPECT_EQ(pis("09", "", "01", ""), "Identificador do Bem deve ser informado.");
    EXPECT_EQ(pis("11", "04", "", ""), "Indicador de Utilização deve ser informado.");
    EXPECT_EQ(pis("10", "07", "01", "01"), "Identificador do Bem \"07\" inválido.");
    // Still the value from prepare(): none of the refused calls stored a part of its codes.
    EXPECT_EQ(value("SELECT IDNRPARCPISCOF FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'").toString(), "02");
    EXPECT_EQ(pis("99", "", "", ""), "") << "type 99 needs nothing else";
    EXPECT_EQ(value("SELECT IDTPAPROPPISCOF FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'").toString(), "99");
    // Storing type 99 also clears the installment code the asset had, leaving NULL and not an
    // empty text.
    EXPECT_TRUE(value("SELECT IDNRPARCPISCOF FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'").isNull());
    // A repeated store changes nothing in the row, and that must not be taken for an asset that
    // does not exist.
    EXPECT_EQ(pis("99", "", "", ""), "") << "storing the same codes again";
    EXPECT_EQ(pis("09", "05", "02", ""), "");
    // Joining the two columns checks both in one query; in standard SQL the result would be NULL
    // if either were.
    EXPECT_EQ(
        value("SELECT IDIDENTBEMPISCOF || IDINDICUTLPISCOF FROM BEMATIVO WHERE CDBEMATIVO = '0000000001'").toString(),
        "0502");
    EXPECT_EQ(errorText(call("SetImpostoPis", {S("01"), S("0000000099"), S("99"), S(""), S(""), S("")})),
              "Bem 0000000099 não cadastrado na empresa 01.");
}

QPX_BACKENDS(TaxCreditTest);

} // namespace
