// The tax-book files through a real qpx-server on both engines: a company whose assets enter,
// appropriate, are written off and end their 48 months over three months closed by the close's
// own methods; each month's block G and block F compared line by line, the totals against
// what the close stored, the refusals, a company without credits, and the command line.
#include "RpcJson.h"
#include "TestTables.h"
#include "audit/History.h"
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

using namespace qpx;
using namespace qpx::test;

namespace {

// Wraps a string as the one-key object {"str": v}, the form in which the tests pass each company
// and month to the RPC methods.
QJsonObject S(const QString &v)
{
    return {{"str", v}};
}

// The first day of the k-th month (0-based) after year/month, as the installments name it.
QString competence(int year, int month, int k)
{
    // Starting from day 1 lets addMonths cross years without clipping the day: 2021, 6 and k = 45
    // gives 03/2025, so k = 45 is the 46th installment.
    const QDate d = QDate(year, month, 1).addMonths(k);
    return d.toString(QStringLiteral("MM/yyyy"));
}

// Fixture shared by the tax-book tests. prepare() fills the tables and starts the server, close()
// runs the monthly calculation, and file() fetches a block as bytes. Amounts in the expected lines
// derive from the rows inserted here, so changing a row means recalculating those lines.
class TaxFileTest : public ServedTest {
protected:
    // Rows are inserted first and the server the tests talk to is started last, once the data is
    // complete.
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(initSchemaWithServer());
        addOperator(m_db, "ANA", "Ana Souza", m_secret);
        // The first company's tax number comes back in block F's F010 line. The second company
        // gets no assets, which is what the empty-block test relies on.
        sql("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA, NRCNPJEMPRESA) VALUES ('01', 'Alfa', '12345678000190'),"
            " ('02', 'Beta', '98765432000110')");
        // Company 01 is fiscally closed up to February 2025, so March is the first month the tests
        // close. Company 02 has no such date, and its March close is expected to succeed as well.
        sql("INSERT INTO PARAMEMPRESA (CDEMPRESA, IDUSAPTRBAIX, DTFECHAFISCAL) VALUES ('01', 'N', '2025-02-28 00:00:00'),"
            " ('02', 'N', NULL)");
        sql("INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM, QTMESDEPREGRBEM, QTMESDEPREFISC) VALUES"
            " ('01', '000001', 'Máquinas', 120, 120)");
        sql("INSERT INTO REGIMEBEM (CDEMPRESA, CDREGIMEBEM, NMREGIMEBEM) VALUES ('01', '000001', 'Próprio')");
        sql("INSERT INTO FILIAL (CDFILIAL, CDEMPRESA, NMFILIAL) VALUES ('0001', '01', 'Matriz')");
        sql("INSERT INTO CENTCUST (CDCENTCUST, NMCENTCUST) VALUES ('0001', 'Produção')");
        sql("INSERT INTO CENTCUSTFIL (CDFILIAL, CDCENTCUST) VALUES ('0001', '0001')");
        sql("INSERT INTO HISTPADR (CDHISTPADR, DSHISTPADR) VALUES ('0002', 'Depreciação do período')");
        sql("INSERT INTO CONTCTBL (CDCONTCTBL, NMCONTCTBL) VALUES ('31101', 'Despesa de depreciação'),"
            " ('12302001', 'Depreciação acumulada'), ('12301001', 'Máquinas')");
        // The role letter in IDPAPELCONTA tells the group's three accounts apart. The files quote
        // the one with role C: 12301001 appears in 0300, 0500, F120 and F130.
        sql("INSERT INTO TIPOCONTABEM (CDEMPRESA, CDTIPOCONTABEM, NMTIPOCONTABEM, IDPAPELCONTA) VALUES"
            " ('01', '000001', 'Custo', 'C'), ('01', '000002', 'Acumulada', 'A'), ('01', '000003', 'Despesa', 'D')");
        sql("INSERT INTO CTBLGRUPOBEM (CDEMPRESA, CDGRUPOBEM, CDTIPOCONTABEM, CDCONTCTBLGRBEM, CDHISTPADR) VALUES"
            " ('01', '000001', '000001', '12301001', '0002'), ('01', '000001', '000002', '12302001', '0002'),"
            " ('01', '000001', '000003', '31101', '0002')");
        sql("INSERT INTO IMPOSTO (CDIMPOSTO, NMIMPOSTO) VALUES ('01', 'ICMS')");
        // The coefficient is taxed outputs over total outputs: 80000 / 100000 = 0.8 and 75000 /
        // 90000 = 0.83333333. May's ratio of 1 lets the whole installment through.
        sql("INSERT INTO COEFCIAP (CDEMPRESA, COMPETENCIA, VRSAIDATRIB, VRSAIDATOTAL, VRCOEFICIAP) VALUES"
            " ('01', '03/2025', 80000, 100000, 0.8), ('01', '04/2025', 75000, 90000, 0.83333333),"
            " ('01', '05/2025', 50000, 50000, 1)");
        // The entry invoice of asset 1.
        sql("INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN, NMFANTFORN, CDMUNFORN,"
            " DSENDFORN, NRENDFORN, NMBAIRROFORN) VALUES ('000000000000000000001', '12345678000199', 'J',"
            " 'Fornecedor Alfa | Ltda', 'Alfa', '3550308', 'Rua A', '100', 'Centro')");
        sql("INSERT INTO UNIDMEDIDA (SGUNIDADE, DSUNIDADE) VALUES ('UN', 'Unidade')");
        sql("INSERT INTO PRODUTO (CDEMPRESA, CDPRODUTO, CDARVPROD, NMPRODUTO, CDNVPRODUTO, SGUNIDADE) VALUES"
            " ('01', 'PR01', 'PR01', 'Prensa hidráulica', '1', 'UN')");
        sql("INSERT INTO NFENTRADA (CDEMPRESA, NRLANCTONF, CDFORNECED, CDSERIEENTR, NRNOTAFISC, DTEMISSAO, DTENTRSAID,"
            " VRNOTAFISC, CDFILIRECE) VALUES ('01', '0000000001', '000000000000000000001', '1', '123',"
            " '2025-03-08 00:00:00', '2025-03-10 00:00:00', 12000, '0001')");
        sql("INSERT INTO ITEMNFENTRADA (CDEMPRESA, NRLANCTONF, NRITEMNF, CDPRODUTO, SGUNIDADE, QTITEMNF, VRUNITITEMNF,"
            " VRTOTITEMNF) VALUES ('01', '0000000001', 1, 'PR01', 'UN', 1, 12000, 12000)");
        // 1 enters in March 2025 (ICMS 4.800,00; PIS/COFINS on its charges, 100,00 a month);
        // 2 entered in June 2021 (its 46th to 48th installments); 3 entered in January 2024 and
        // is written off, perished, on 15/04/2025; 4 PIS/COFINS on its value in 12 from February;
        // 5 on its amortisation (100,00 a month, a fifth of its value gives no credit).
        struct {
            // One row per asset. A null pointer stands for a column left NULL, so an asset without
            // pisType stays out of block F, and one without writeOff is still in use.
            const char *code, *name, *depreciates;
            double value, life;
            const char *start, *acquired, *pisType, *ident, *use, *parcels;
            double nonCredit;
            const char *writeOff;
        } assets[] = {
            {"0000000001", "Prensa |hidráulica\r\nGdańsk “A” – Ω", "S", 12000, 120, "2025-03-10 00:00:00",
             "2025-03-10 00:00:00", "09", "04", "01", nullptr, 0, nullptr},
            {"0000000002", "Torno", "N", 4800, 120, nullptr, "2021-06-05 00:00:00", nullptr, nullptr, nullptr, nullptr,
             0, nullptr},
            {"0000000003", "Fresa", "N", 2000, 120, nullptr, "2024-01-15 00:00:00", nullptr, nullptr, nullptr, nullptr,
             0, "2025-04-15 00:00:00"},
            {"0000000004", "Notebook", "N", 1000, 60, nullptr, "2025-02-20 00:00:00", "10", "05", "02", "02", 0,
             nullptr},
            {"0000000005", "Galpão", "S", 2400, 24, "2025-03-01 00:00:00", "2025-03-01 00:00:00", "11", "01", "01",
             nullptr, 480, nullptr},
        };
        // Binds a null pointer as a typed NULL instead of an empty string, so that an absent date
        // or code is stored as absent.
        auto opt = [](const char *v) {
            return v ? QVariant(QString::fromUtf8(v)) : QVariant(QMetaType::fromType<QString>());
        };
        // The value serves both as depreciation base and as acquisition value. With its life it
        // fixes the monthly charge: 12000 / 120 = 100,00 for asset 1 and 2400 / 24 = 100,00 for
        // asset 5. The last three characters of the code become the asset's tag number.
        for (const auto &a : assets)
            sql("INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, CDGRUPOBEM, CDREGIMEBEM,"
                " CDFILIAL, CDCENTCUST, IDDEPRECIAGRBEM, VRINIDEPBEM, QTMESDEPBEM, DTINIDEPRECBEM, VRJADEPBEMATIVO,"
                " QTMESJADEPBEM, IDDEPRECIAFISC, VRJADEPBEMFISC, QTMESJADEPBEMFI, VRAQUIBEMATIVO, DTAQUIBEMATIVO,"
                " IDTPAPROPPISCOF, IDIDENTBEMPISCOF, IDINDICUTLPISCOF, IDNRPARCPISCOF, VRNAOBCCREDPISCOF,"
                " DTBAIXATOTABEMA) VALUES ('01', ?, ?, ?, '000001', '000001', '0001', '0001', ?, ?, ?, ?, 0, 0, 'N',"
                " 0, 0, ?, ?, ?, ?, ?, ?, ?, ?)",
                {QString(a.code), QString(a.code).right(3), QString::fromUtf8(a.name), QString(a.depreciates), a.value,
                 a.life, opt(a.start), a.value, opt(a.acquired), opt(a.pisType), opt(a.ident), opt(a.use),
                 opt(a.parcels), a.nonCredit, opt(a.writeOff)});
        // Only asset 1 is tied to an invoice, so it alone brings the supplier, unit and product
        // lines (0150, 0190, 0200) and the G130/G140 pair, and only in March, its month of entry.
        sql("UPDATE BEMATIVO SET NRLANCTONF = '0000000001', CDFORNECED = '000000000000000000001', CDPRODUTO = 'PR01',"
            " QTORIGBEMATIVO = 1, SGUNIDADE = 'UN', CDFILIALNF = '0001' WHERE CDBEMATIVO = '0000000001'");
        // The movement behind asset 3's write-off date. Its day and its PE code are what April's
        // second G125 line for that asset must show.
        sql("INSERT INTO MOVBEMATIVO (CDEMPRESA, CDBEMATIVO, NRSEQMOVBEM, IDTIPOMOVBEM, DTMOVBEM, IDMOTIVOBAIXA,"
            " IDTIPOMOVSPED, DTOPERACAO) VALUES ('01', '0000000003', 1, 'BT', '2025-04-15 00:00:00', 'RF', 'PE',"
            " '2025-04-15 00:00:00')");
        // Credit and first month of each asset with ICMS. Over 48 installments they give 4800 / 48
        // = 100,00, 2400 / 48 = 50,00 and 960 / 48 = 20,00 a month. Assets 4 and 5 have none and
        // so never appear in block G.
        const struct {
            const char *asset;
            double credit;
            int year, month;
        } icms[] = {{"0000000001", 4800, 2025, 3}, {"0000000002", 2400, 2021, 6}, {"0000000003", 960, 2024, 1}};
        for (const auto &c : icms) {
            sql("INSERT INTO IMPOSTOBEM (CDEMPRESA, CDBEMATIVO, CDIMPOSTO, VRIMPOSTPAGOBEM) VALUES ('01', ?, '01', ?)",
                {QString(c.asset), c.credit});
            // Writes the full plan of 48 rows, numbered 00001 to 00048, with coefficient 1 and the
            // whole installment as appropriated. March therefore starts at 170,00, and the later
            // check for 136,00 can pass only if the close has rewritten these rows.
            for (int k = 0; k < 48; ++k)
                sql("INSERT INTO PARCELACIAP (CDEMPRESA, CDBEMATIVO, CDIMPOSTO, NRPARCELACIAP, COMPETENCIA,"
                    " VRPARCELACIAP, VRCOEFIPARCCIAP, VRAPROPARCCIAP) VALUES ('01', ?, '01', ?, ?, ?, 1, ?)",
                    {QString(c.asset), QString("%1").arg(k + 1, 5, 10, QLatin1Char('0')),
                     competence(c.year, c.month, k), c.credit / 48, c.credit / 48});
        }
        // A fatal assertion inside a helper returns from that helper only, so this check is what
        // keeps the server from being started on half-filled tables.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(serveAndLogin());
    }

    // Closes one month through the RPC method. ASSERT_EQ needs a void function and ends only this
    // one, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void close(const QString &month, const QString &company = "01")
    {
        const QJsonObject a = call("CalculaFechamento", {S(company), S(month)});
        ASSERT_EQ(errorText(a), QString()) << month.toStdString();
    }
    // Closes the three months in calendar order, following on from company 01's fiscal date at the
    // end of February.
    void closeMarchToMay()
    {
        for (const char *m : {"03/2025", "04/2025", "05/2025"})
            ASSERT_NO_FATAL_FAILURE(close(m));
    }
    // The file's bytes (each character of the answer one Latin-1 byte) and the answer.
    QByteArray file(const char *method, const QString &month, QJsonObject *answer = nullptr,
                    const QString &company = "01")
    {
        const QJsonObject a = call(method, {S(company), S(month)});
        EXPECT_EQ(errorText(a), QString()) << method << ' ' << month.toStdString();
        if (answer)
            *answer = resultValue(a).toObject();
        const QString text = resultValue(a).toObject()["arquivo"].toString();
        // toLatin1 turns characters above 0xFF into a question mark without any error, so they
        // have to be caught before the conversion.
        for (const QChar c : text)
            EXPECT_LE(c.unicode(), 0xFF);
        return text.toLatin1();
    }
    // Splits a file into lines without their CRLF. The file must end in a line break, and a line
    // feed may occur only as part of a CRLF.
    static QStringList lines(const QByteArray &bytes)
    {
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        // Equal counts mean that no line feed stands without a carriage return before it.
        EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n')) << "a line break without its CR";
        QStringList l = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
        // The text ends in CRLF, so the split leaves an empty last element that is not a line of
        // the file.
        l.removeLast();
        return l;
    }
    // Reads one number from the database. A NULL result becomes 0, so comparing it with a non-zero
    // expectation still fails.
    double stored(const QString &select, const QVariantList &binds = {}) { return value(select, binds).toDouble(); }
    // select (ending in a WHERE clause) of the rows whose DTCOMPETENCIA is in month "MM/YYYY".
    double monthValue(const QString &select, const QString &month, const QString &alias = {})
    {
        const QDate first = QDate::fromString("01/" + month, "dd/MM/yyyy");
        const QString column = alias.isEmpty() ? QStringLiteral("DTCOMPETENCIA") : alias + ".DTCOMPETENCIA";
        return stored(select + " AND " + column + " >= ? AND " + column + " < ?",
                      {first.toString(Qt::ISODate), first.addMonths(1).toString(Qt::ISODate)});
    }
};

// The names as the file has them: no pipe or line break, accents of other scripts taken off.
const QString Prensa = QStringLiteral("Prensa /hidráulica Gdansk \"A\" - ?");

// Prensa has to stay defined above, because objects at namespace scope are initialised in order of
// definition. It comes from asset 1's stored name: the pipe becomes a slash, the line break one
// space, the accented n a plain n, the curly quotes straight ones, the long dash a hyphen, and the
// Greek letter a question mark. The á exists in Latin-1 and stays.
const QStringList MarchBlock0 = {
    "|0150|000000000000000000001|Fornecedor Alfa / Ltda|01058|12345678000199|||3550308||Rua A|100||Centro|",
    "|0190|UN|Unidade|",
    "|0200|PR01|Prensa hidráulica|||UN|08|||||||",
    "|0300|0000000001|1|" + Prensa + "||12301001|48|",
    "|0305|0001|" + Prensa + "|120|",
};
// Block 0 as expected after March: no invoice enters in those months, so the supplier, unit and
// product lines are gone. The day is written ddMMyyyy.
QStringList laterBlock0(const QString &day, bool withFresa)
{
    QStringList l = {"|0300|0000000001|1|" + Prensa + "||12301001|48|", "|0305|0001|" + Prensa + "|120|",
                     "|0300|0000000002|1|Torno||12301001|48|", "|0305|0001|Torno|120|"};
    // Asset 3 is still described in April, the month it is written off, and is left out from May
    // on.
    if (withFresa)
        l << "|0300|0000000003|1|Fresa||12301001|48|"
          << "|0305|0001|Fresa|120|";
    l << "|0500|" + day + "|01|A|1|12301001|Máquinas|"
      << "|0600|" + day + "|0001|Produção|";
    return l;
}

// Compares each month's block G with the expected text, then its totals with what the close
// stored. The three months are closed beforehand, so March's file is produced after May's close
// and must not be affected by it.
TEST_P(TaxFileTest, BlockGMonthByMonthMatchesTheLayoutAndTheClose)
{
    ASSERT_NO_FATAL_FAILURE(closeMarchToMay());
    const struct {
        const char *month;
        QStringList lines;
        // The three amounts of the G110 line: opening credit, sum of installments and appropriated
        // credit. An asset joins the opening credit the month after it enters: March has 2400 +
        // 960 = 3360, and April 4800 + 2400 + 960 = 8160. May, without asset 3, has 4800 + 2400 =
        // 7200.
        double opening, installments, appropriated;
    } months[] = {
        // March: 1 enters (G130/G140 of its invoice); 2 and 3 carried over. 170,00 × 0,8.
        {"03/2025",
         MarchBlock0 + QStringList{"|0300|0000000002|1|Torno||12301001|48|", "|0305|0001|Torno|120|",
                                   "|0300|0000000003|1|Fresa||12301001|48|", "|0305|0001|Fresa|120|",
                                   "|0500|01032025|01|A|1|12301001|Máquinas|", "|0600|01032025|0001|Produção|",
                                   "|G001|0|",
                                   "|G110|01032025|31032025|3360,00|170,00|80000,00|100000,00|0,80000000|136,00|0,00|",
                                   "|G125|0000000001|10032025|IM|4800,00|0,00|0,00|0,00|1|100,00|",
                                   "|G130|1|000000000000000000001|55|1|123||08032025||",
                                   "|G140|1|PR01|1,00000|UN|4800,00|0,00|0,00|0,00|",
                                   "|G125|0000000002|01032025|SI|2400,00|0,00|0,00|0,00|46|50,00|",
                                   "|G125|0000000003|01032025|SI|960,00|0,00|0,00|0,00|15|20,00|", "|G990|8|"},
         3360, 170, 136},
        // April: 3 perishes on the 15th and passes nothing; 150,00 × 0,83333333 = 124,9999995.
        {"04/2025",
         laterBlock0("01042025", true) +
             QStringList{"|G001|0|", "|G110|01042025|30042025|8160,00|150,00|75000,00|90000,00|0,83333333|125,00|0,00|",
                         "|G125|0000000001|01042025|SI|4800,00|0,00|0,00|0,00|2|100,00|",
                         "|G125|0000000002|01042025|SI|2400,00|0,00|0,00|0,00|47|50,00|",
                         "|G125|0000000003|01042025|SI|960,00|0,00|0,00|0,00|16|0,00|",
                         "|G125|0000000003|15042025|PE|||||||", "|G990|7|"},
         8160, 150, 125},
        // May: 3 is gone; 2 takes its 48th and last installment.
        {"05/2025",
         laterBlock0("01052025", false) +
             QStringList{"|G001|0|", "|G110|01052025|31052025|7200,00|150,00|50000,00|50000,00|1,00000000|150,00|0,00|",
                         "|G125|0000000001|01052025|SI|4800,00|0,00|0,00|0,00|3|100,00|",
                         "|G125|0000000002|01052025|SI|2400,00|0,00|0,00|0,00|48|50,00|",
                         "|G125|0000000002|31052025|BA|||||||", "|G990|6|"},
         7200, 150, 150},
    };
    for (const auto &m : months) {
        SCOPED_TRACE(m.month);
        QJsonObject answer;
        const QByteArray bytes = file("GeraBlocoG", m.month, &answer);
        EXPECT_EQ(lines(bytes), m.lines);
        // The letter á is the single byte E1 in Latin-1 but the two bytes C3 A1 in UTF-8, so this
        // search would fail on a UTF-8 file.
        EXPECT_TRUE(bytes.contains("hidr\xE1ulica")) << "Latin-1, not UTF-8";
        // Producing a file must leave nothing behind that changes the next one, and the text may
        // not hold anything that varies from call to call.
        EXPECT_EQ(file("GeraBlocoG", m.month), bytes) << "the same month twice";
        const QJsonObject totals = answer["totais"].toObject();
        EXPECT_DOUBLE_EQ(totals["SALDO_IN_ICMS"].toDouble(), m.opening);
        EXPECT_DOUBLE_EQ(totals["SOM_PARC"].toDouble(), m.installments);
        EXPECT_DOUBLE_EQ(totals["ICMS_APROP"].toDouble(), m.appropriated);
        // What the close appropriated, in its month row and in the installments.
        EXPECT_DOUBLE_EQ(monthValue("SELECT VRAPROPCIAP FROM FECHAMENTO WHERE CDEMPRESA = '01'", m.month),
                         m.appropriated);
        // In May the inserted plan still holds asset 3's 20,00, which would make 170,00. Getting
        // 150,00 shows that the close no longer appropriates anything for a written-off asset.
        EXPECT_DOUBLE_EQ(stored("SELECT SUM(VRAPROPARCCIAP) FROM PARCELACIAP WHERE CDEMPRESA = '01'"
                                " AND CDIMPOSTO = '01' AND COMPETENCIA = ?",
                                {QString(m.month)}),
                         m.appropriated);
        // Closing counts: G990 counts the block's lines, and each register's count is answered.
        const QJsonObject counts = answer["registros"].toObject();
        // Counts the block's lines in the expected text, including G001 and G990 itself; block 0
        // lines are left out. March has eight of them, hence |G990|8|.
        int g = 0;
        for (const QString &l : m.lines)
            g += l.startsWith("|G");
        EXPECT_EQ(counts["G990"].toInt(), 1);
        EXPECT_EQ(m.lines.last(), QStringLiteral("|G990|%1|").arg(g));
        int total = 0;
        for (auto it = counts.begin(); it != counts.end(); ++it)
            total += it.value().toInt();
        // The answered counts cover block 0 too: March adds up to 19 lines, 11 of block 0 and 8 of
        // block G.
        EXPECT_EQ(total, m.lines.size());
    }
}

// Checks March's block F line by line, then the totals of all three months against the stored
// quotas, and last the company's own rates.
TEST_P(TaxFileTest, BlockFCarriesTheMonthsChargesAndAcquisitionInstallments)
{
    ASSERT_NO_FATAL_FAILURE(closeMarchToMay());
    QJsonObject answer;
    const QByteArray march = file("GeraBlocoF", "03/2025", &answer);
    // Here the 0500 line ends in two more empty fields than in block G. F990 counts only the F
    // lines, so it says 6 although the file has 8 lines. For asset 4 the base is 1000 / 12 =
    // 83,33, giving 1,37 at 1,65% and 6,33 at 7,6%.
    const QStringList expected = {
        "|0500|01032025|01|A|1|12301001|Máquinas|||",
        "|0600|01032025|0001|Produção|",
        "|F001|0|",
        "|F010|12345678000190|",
        "|F120|09|04|0|1|100,00|0,00|50|100,00|1,6500|1,65|50|100,00|7,6000|7,60|12301001|0001|" + Prensa + "|",
        // the 2nd of 12 installments of 1.000,00
        "|F130|10|05|0|2|022025|1000,00|0,00|1000,00|2|50|83,33|1,6500|1,37|50|83,33|7,6000|6,33|12301001|0001|"
        "Notebook|",
        // 480,00 of 2.400,00 gives no credit: 20,00 of the 100,00 charge
        "|F120|11|01|0|1|100,00|20,00|50|80,00|1,6500|1,32|50|80,00|7,6000|6,08|12301001|0001|Galpão|",
        "|F990|6|",
    };
    EXPECT_EQ(lines(march), expected);
    EXPECT_EQ(file("GeraBlocoF", "03/2025"), march);
    // Each month's charges are the quotas the close stored for the assets crediting on them.
    for (const char *m : {"03/2025", "04/2025", "05/2025"}) {
        SCOPED_TRACE(m);
        file("GeraBlocoF", m, &answer);
        const QJsonObject t = answer["totais"].toObject();
        // Only types 09 and 11 take credit on the monthly charge, here assets 1 and 5 with 100,00
        // each. Asset 4 has type 10 and is credited on its acquisition value, so its quota must
        // stay out of the sum.
        const double quotas = monthValue("SELECT SUM(F.VRQUOTACONT) FROM FECHAMENTOBEM F JOIN BEMATIVO B"
                                         " ON B.CDEMPRESA = F.CDEMPRESA AND B.CDBEMATIVO = F.CDBEMATIVO"
                                         " WHERE F.CDEMPRESA = '01' AND F.IDQUOTACONT = 'S'"
                                         " AND B.IDTPAPROPPISCOF IN ('09', '11')",
                                         m, "F");
        EXPECT_DOUBLE_EQ(t["VL_OPER_DEP"].toDouble(), 200);
        EXPECT_DOUBLE_EQ(t["VL_OPER_DEP"].toDouble(), quotas);
        // Each line is rounded before it is added, so the totals are sums of the printed amounts:
        // 1,65 + 1,32 for PIS and 7,60 + 6,08 for COFINS.
        EXPECT_DOUBLE_EQ(t["VL_PIS_F120"].toDouble(), 1.65 + 1.32);
        EXPECT_DOUBLE_EQ(t["VL_COFINS_F120"].toDouble(), 7.6 + 6.08);
        EXPECT_DOUBLE_EQ(t["VL_BC_F130"].toDouble(), 83.33);
        EXPECT_DOUBLE_EQ(t["VL_PIS_F130"].toDouble(), 1.37);
        EXPECT_EQ(t["QTF120"].toInt(), 2);
        EXPECT_EQ(t["QTF130"].toInt(), 1);
    }
    // The company's own rates and tax situation codes.
    sql("UPDATE PARAMEMPRESA SET VRALIQPIS = 0.65, VRALIQCOFINS = 3, CDCSTPIS = '51', CDCSTCOFINS = '52'"
        " WHERE CDEMPRESA = '01'");
    // Index 6 is asset 5's line, after 0500, 0600, F001, F010, asset 1's F120 and the F130. On its
    // base of 80,00 the new rates give 80 x 0,65% = 0,52 and 80 x 3% = 2,40.
    EXPECT_EQ(lines(file("GeraBlocoF", "03/2025"))[6],
              "|F120|11|01|0|1|100,00|20,00|51|80,00|0,6500|0,52|52|80,00|3,0000|2,40|12301001|0001|Galpão|");
}

// Only March is closed here. The refusals come in two kinds: a wrong request, with a single
// message for both methods, and incomplete records, with a list of what to fill in.
TEST_P(TaxFileTest, RefusesAMonthNotClosedAndListsWhatIsMissing)
{
    ASSERT_NO_FATAL_FAILURE(close("03/2025"));
    for (const char *method : {"GeraBlocoG", "GeraBlocoF"}) {
        EXPECT_EQ(errorText(call(method, {S("01"), S("04/2025")})),
                  "A competência 04/2025 da empresa 01 não está fechada: execute o cálculo mensal do mês antes de "
                  "gerar o arquivo fiscal.");
        EXPECT_EQ(errorText(call(method, {S("01"), S("13/2025")})),
                  "Competência \"13/2025\" inválida: informe o mês no formato MM/AAAA.");
        EXPECT_EQ(errorText(call(method, {S("09"), S("03/2025")})), "Empresa 09 não cadastrada.");
    }
    // Both assets lose their cost centre, yet each block complains only about the one it carries:
    // asset 2 has ICMS but no PIS/COFINS type, and asset 4 the reverse. The supplier's address
    // matters to block G alone, through March's invoice.
    sql("UPDATE BEMATIVO SET CDCENTCUST = NULL WHERE CDBEMATIVO IN ('0000000002', '0000000004')");
    sql("UPDATE FORNECEDOR SET DSENDFORN = NULL");
    EXPECT_EQ(errorText(call("GeraBlocoG", {S("01"), S("03/2025")})),
              "O arquivo da competência 03/2025 não foi gerado; complete o cadastro:\n"
              "- Fornecedor 000000000000000000001 (Fornecedor Alfa / Ltda): falta endereço.\n"
              "- Bem 0000000002 (Torno): falta centro de custo.");
    EXPECT_EQ(errorText(call("GeraBlocoF", {S("01"), S("03/2025")})),
              "O arquivo da competência 03/2025 não foi gerado; complete o cadastro:\n"
              "- Bem 0000000004 (Notebook): falta centro de custo.");
    // The records are completed again so that the next refusal can list nothing but the missing
    // coefficient.
    sql("UPDATE BEMATIVO SET CDCENTCUST = '0001'");
    sql("UPDATE FORNECEDOR SET DSENDFORN = 'Rua A'");
    // The month stays closed and its amounts stored, but block G still needs the outputs for its
    // G110 line and refuses without them.
    sql("DELETE FROM COEFCIAP WHERE COMPETENCIA = '03/2025'");
    EXPECT_EQ(errorText(call("GeraBlocoG", {S("01"), S("03/2025")})),
              "O arquivo da competência 03/2025 não foi gerado; complete o cadastro:\n"
              "- Informe os totais de saídas (tributadas e totais) da competência 03/2025 no coeficiente do CIAP.");
}

// Without assets the opening line carries 1 instead of 0, and the closing line counts just the two
// of them. No block 0 lines are expected, nor an F010 for the company.
TEST_P(TaxFileTest, ACompanyWithoutCreditsGetsEmptyBlocks)
{
    ASSERT_NO_FATAL_FAILURE(close("03/2025", "02"));
    EXPECT_EQ(file("GeraBlocoG", "03/2025", nullptr, "02"), QByteArray("|G001|1|\r\n|G990|2|\r\n"));
    EXPECT_EQ(file("GeraBlocoF", "03/2025", nullptr, "02"), QByteArray("|F001|1|\r\n|F990|2|\r\n"));
}

// The export command works on the same database as the running server and must write, byte for
// byte, what the RPC method answers.
TEST_P(TaxFileTest, CommandLineWritesTheMethodsBytes)
{
    ASSERT_NO_FATAL_FAILURE(close("03/2025"));
    QTemporaryDir dir;
    for (const char *kind : {"blocog", "blocof"}) {
        SCOPED_TRACE(kind);
        const QString target = dir.filePath(QStringLiteral("%1.txt").arg(kind));
        QString out, err;
        ASSERT_EQ(ServerProcess::run({"export", kind, "--db", m_dsnText, "--empresa", "01", "--competencia", "03/2025",
                                      "--saida", target},
                                     {}, &out, &err),
                  0)
            << err.toStdString();
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Wrapping the literal in QLatin1String compares the text; two plain char pointers would
        // be compared by address.
        EXPECT_EQ(f.readAll(), file(kind == QLatin1String("blocog") ? "GeraBlocoG" : "GeraBlocoF", "03/2025"));
    }
    // A refusal says why and leaves nothing behind, not even over an older file.
    const QString target = dir.filePath("abril.txt");
    // An older file is put at the target path, so that a refused export can be seen to leave its
    // content as it was.
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("anterior");
    old.close();
    QString out, err;
    EXPECT_EQ(ServerProcess::run({"export", "blocog", "--db", m_dsnText, "--empresa", "01", "--competencia", "04/2025",
                                  "--saida", target},
                                 {}, &out, &err),
              1);
    EXPECT_TRUE(err.contains("não está fechada")) << err.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("anterior"));
    // The two exports and the older file make three; a partial or temporary file left by the
    // refusal would raise the count.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

// Each file produced is one entry of the history with the file's SHA-256, by the method and
// by the command line; without the entry there is no file.
TEST_P(TaxFileTest, EachFileProducedIsOneHistoryEntryWithItsHash)
{
    ASSERT_NO_FATAL_FAILURE(close("03/2025"));
    const auto sha = [](const QByteArray &bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    };
    // Returns the file-production events, oldest first, with their columns joined by pipes. The
    // key column holds pipes of its own, so a row reads table, company, key (01|03/2025|G), field,
    // hash and operator.
    const auto entries = [&] {
        QSqlQuery q(m_db);
        EXPECT_TRUE(q.exec("SELECT NMTABELA, CDEMPRESA, DSCHAVE, NMCAMPO, DSVALORNOVO, CDOPERADOR FROM HISTALTERACAO"
                           " WHERE IDEVENTO = 'T' ORDER BY NRHISTALTERACAO"));
        QStringList out;
        while (q.next())
            out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).toString(), q.value(4).toString(), q.value(5).toString()}
                       .join('|');
        return out;
    };
    const QByteArray g = file("GeraBlocoG", "03/2025");
    EXPECT_FALSE(call("GeraBlocoG", {S("01"), S("04/2025")}).contains("result")); // not closed: no file, no entry
    // Compares the whole list, so it also proves that the refused April request added no entry.
    // The hash is taken over the Latin-1 bytes, the same that the command line writes.
    EXPECT_EQ(entries(), QStringList({"ARQUIVOFISCAL|01|01|03/2025|G|SHA256|" + sha(g) + "|ANA"}));

    QTemporaryDir dir;
    const QString target = dir.filePath("f.txt");
    QString out, err;
    ASSERT_EQ(ServerProcess::run({"export", "blocof", "--db", m_dsnText, "--empresa", "01", "--competencia", "03/2025",
                                  "--saida", target},
                                 {}, &out, &err),
              0)
        << err.toStdString();
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The second entry is the command line's. It has no logged-in operator, so the row ends in an
    // empty field; the station column says where it came from. If the entry is absent, value(1)
    // gives an empty string and the comparison fails.
    EXPECT_EQ(entries().value(1), "ARQUIVOFISCAL|01|01|03/2025|F|SHA256|" + sha(f.readAll()) + "|");
    EXPECT_TRUE(value("SELECT DSESTACAO FROM HISTALTERACAO WHERE IDEVENTO = 'T' AND DSCHAVE = '01|03/2025|F'")
                    .toString()
                    .startsWith("linha de comando"));
    // Checked while the chain is still whole, before its table is emptied below.
    EXPECT_TRUE(audit::verifyChain(m_db, dialect()).intact);

    // The history cannot take the entry: no file, from either.
    sql("DELETE FROM HISTCADEIA");
    EXPECT_EQ(errorText(call("GeraBlocoG", {S("01"), S("03/2025")})),
              "O arquivo não foi gerado: não foi possível registrá-lo no histórico de alterações. Tente novamente.");
    const QString refused = dir.filePath("g.txt");
    EXPECT_NE(ServerProcess::run({"export", "blocog", "--db", m_dsnText, "--empresa", "01", "--competencia", "03/2025",
                                  "--saida", refused},
                                 {}, &out, &err),
              0);
    EXPECT_FALSE(QFile::exists(refused));
}

QPX_BACKENDS(TaxFileTest);

} // namespace
