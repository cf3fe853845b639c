// The asset list and the filter's lookups, through the JSON-RPC dispatcher on the real schema,
// on both engines: every filter value of GetBem, hostile list values, and the lookups.
#include "Backend.h"
#include "RpcJson.h"
#include "methods/AssetRecord.h"
#include "rpc/Dispatcher.h"
#include "schema/Schema.h"
#include "store/Sql.h"
#include "wire/AssetRecord.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace qpx;
using namespace qpx::test;

namespace {

// GetBem's eleven filter values after the company, in call order.
struct Filter {
    // "T" leaves a filter open, so a default Filter lists the whole company. The two dates start
    // as null strings and do no harm there, because dataT "T" switches the period off.
    QString cdBemA = "T", cdFilial = "T", grupoBem = "T", centCusto = "T", dtIni, dtFin, dataT = "T", situacao = "T",
            fornecedor = "T", notaFiscal = "T", statusLocal = "T";
};

// Runs each test on a migrated schema with a known fixture. Calls go through the dispatcher under
// the session opened in prepare(), and packet(), column() and assets() reduce the JSON answers to
// short strings that a test can compare. GetParam() names the engine under test.
class AssetMethodsTest : public DispatchedTest {
protected:
    void prepare() override
    {
        // A failed migration ends prepare() here, so no insert runs against a half-built schema.
        ASSERT_NO_FATAL_FAILURE(migrateSchema());
        fillFixture();
        // A fatal failure inside fillFixture() returns only from the function it happened in, so
        // it has to be asked for here before the dispatcher is started.
        if (HasFatalFailure())
            return;
        rpc::registerAssetMethods(m_registry);
        startDispatcher();
        openSession("ANA", "Ana Souza");
    }

    // A date column's value in the engine's own form.
    QVariant stamp(const char *iso) const
    {
        // A null QVariant that still has a type binds as SQL NULL, which gives assets without an
        // acquisition or write-off date.
        if (!iso)
            return QVariant(QMetaType::fromType<QString>());
        // PostgreSQL gets a real QDateTime to bind. The other engine keeps the ISO text itself, so
        // the literals in the fixture must stay in the full "2024-01-31T15:30:00" form.
        if (GetParam() == Backend::PostgreSQL)
            return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
        return QString::fromLatin1(iso);
    }
    QVariant nul() const { return QVariant(QMetaType::fromType<QString>()); }

    // Two companies; company 01 has five assets whose codes, places, suppliers, invoices,
    // dates, write-offs and location statuses differ so that each filter shows its effect.
    // Patrimony codes run backwards so the list order is 5, 4, 3, 2, 1.
    void fillFixture()
    {
        sql("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Alfa'), ('02', 'Beta')");
        sql("INSERT INTO PARAMEMPRESA (CDEMPRESA, IDUSAPTRBAIX, CDPICTBEM) VALUES ('01', 'N', '9.99.999')");
        sql("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, IDADMINISTRADOR) VALUES ('ANA', 'Ana Souza', 'A', 'S'), "
            "('RUI', 'Rui Prado', 'A', 'S')");
        sql("INSERT INTO FILIAL (CDFILIAL, CDEMPRESA, NMFILIAL) VALUES ('0001', '01', 'Matriz'), "
            "('0002', '01', 'Filial Sul'), ('0003', '02', 'Beta Centro')");
        // Cost centre 0040 is linked to no branch in CENTCUSTFIL below, so the lookup for "T" must
        // leave it out. 0020 is linked to two branches and must still be listed once.
        sql("INSERT INTO CENTCUST (CDCENTCUST, NMCENTCUST) VALUES ('0010', 'Produção'), ('0020', 'Administração'), "
            "('0030', 'Vendas'), ('0040', 'Sem filial')");
        sql("INSERT INTO CENTCUSTFIL (CDFILIAL, CDCENTCUST) VALUES ('0001', '0010'), ('0001', '0020'), "
            "('0002', '0020'), ('0003', '0030')");
        sql("INSERT INTO SETOR (CDCENTCUST, CDSETOR, NMSETOR, CDOPERESPBEM) VALUES ('0010', '0001', 'Usinagem', 'RUI')");
        // Group 000001 exists in both companies with a different IDIDENTIFBEM (04 and 99), which
        // shows whether GetGrbPis looks at the company as well as the code.
        sql("INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM, QTMESDEPREGRBEM, QTMESDEPREFISC, IDIDENTIFBEM) "
            "VALUES ('01', '000001', 'Máquinas', 120, 120, '04'), ('01', '000002', 'Computadores', 60, 60, NULL), "
            "('02', '000001', 'Móveis', 120, 120, '99')");
        // The names sort against the codes: Ana Ferreira is F2 and Zeta is F1, so an order by name
        // can be told from an order by code. F2 is also inactive and must still be listed.
        sql("INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN, NMFANTFORN, IDSITUCADA) "
            "VALUES ('F1', '12345678000190', 'J', 'Zeta Máquinas Ltda', 'Zeta', 'A'), "
            "('F2', '12345678901', 'F', 'Ana Ferreira', 'Ana', 'I')");
        // The tuple order is number, supplier, value, issue date, entry date, while the bound list
        // puts the value last to follow the column order. No asset uses invoice 0000000003, so
        // filtering by it adds nothing to the result.
        for (const auto &[nr, forn, vr, emis, entr] :
             {std::tuple{"0000000001", "F1", 1234.56, "2024-01-05T00:00:00", "2024-01-10T00:00:00"},
              std::tuple{"0000000002", "F2", 99.9, "2023-12-20T00:00:00", "2024-01-02T00:00:00"},
              std::tuple{"0000000003", "F1", 1000000.0, "2024-03-01T00:00:00", "2024-03-02T00:00:00"}})
            sql("INSERT INTO NFENTRADA (CDEMPRESA, NRLANCTONF, CDFORNECED, CDSERIEENTR, NRNOTAFISC, DTEMISSAO, "
                "DTENTRSAID, VRNOTAFISC, CDFILIRECE, DESCRICAO) VALUES ('01', ?, ?, '1', ?, ?, ?, ?, '0001', 'NF compra')",
                {nr, forn, QString("NF-") + nr, stamp(emis), stamp(entr), vr});
        struct Asset {
            // forn, nf, aqui, baixa and aloc may be nullptr, which is stored as SQL NULL through
            // opt() or stamp(). The other members go to the statement directly and need a text.
            const char *cd, *patri, *filial, *cc, *grupo, *forn, *nf, *aqui, *baixa, *aloc;
        };
        // The acquisition dates sit on the edges of January 2024: asset 4 one second before it,
        // asset 2 in the afternoon of its last day, asset 3 at the first instant of February, and
        // asset 5 with no date. Changing one of them changes what the period cases prove.
        const Asset assets[] = {
            {"0000000001", "P05", "0001", "0010", "000001", "F1", "0000000001", "2024-01-10T00:00:00", nullptr, "S"},
            {"0000000002", "P04", "0001", "0020", "000002", "F2", "0000000002", "2024-01-31T15:30:00",
             "2024-06-01T00:00:00", "N"},
            {"0000000003", "P03", "0002", "0020", "000001", "F1", "0000000001", "2024-02-01T00:00:00", nullptr,
             nullptr},
            {"0000000004", "P02", "0002", "0020", "000002", nullptr, nullptr, "2023-12-31T23:59:59",
             "2024-02-10T00:00:00", "S"},
            {"0000000005", "P01", "0001", "0010", "000001", "F2", "0000000002", nullptr, nullptr, "N"},
        };
        for (const Asset &a : assets) {
            auto opt = [this](const char *s) { return s ? QVariant(QString::fromLatin1(s)) : nul(); };
            // Only assets in cost centre 0010 get sector 0001, because SETOR is keyed here by cost
            // centre and sector and holds just that pair. Assets 2, 3 and 4 therefore have no
            // sector, and their sector names stay empty.
            sql("INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, CDFILIAL, CDCENTCUST, "
                "CDSETOR, CDGRUPOBEM, CDFORNECED, NRLANCTONF, DTAQUIBEMATIVO, DTBAIXATOTABEMA, IDBEMALOC, "
                "CDOPERATUBEM, VRAQUIBEMATIVO) VALUES ('01', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'ANA', 1500.25)",
                {a.cd, a.patri, QString("Bem ") + a.cd, a.filial, a.cc,
                 QString(a.cc) == "0010" ? QVariant("0001") : nul(), a.grupo, opt(a.forn), opt(a.nf), stamp(a.aqui),
                 stamp(a.baixa), opt(a.aloc)});
        }
        // Company 02 reuses asset code 0000000001 and group 000001, so a query that forgot the
        // company would mix the two companies' rows.
        sql("INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, CDFILIAL, CDCENTCUST, CDGRUPOBEM) "
            "VALUES ('02', '0000000001', 'P00', 'Bem da Beta', '0003', '0030', '000001')");
        // Asset 1 of company 01 gets two operations, one in each book, and its namesake in company
        // 02 gets one. The bound dates alternate between DTCOMPETENCIA and DTOPERACAO.
        sql("INSERT INTO OPERDEPRECBEM (CDEMPRESA, CDBEMATIVO, IDLIVRO, DTCOMPETENCIA, VRQUOTADEPREC, VRACUMDEPREC, "
            "DTOPERACAO) VALUES ('01', '0000000001', 'C', ?, 10, 10, ?), ('01', '0000000001', 'F', ?, 10, 10, ?), "
            "('02', '0000000001', 'C', ?, 10, 10, ?)",
            {stamp("2024-02-01T00:00:00"), stamp("2024-03-01T00:00:00"), stamp("2024-02-01T00:00:00"),
             stamp("2024-03-01T00:00:00"), stamp("2024-02-01T00:00:00"), stamp("2024-03-01T00:00:00")});
    }

    // Calls a method with (kind, value) arguments; answers the whole JSON-RPC answer object.
    QJsonObject call(const QString &method, const QVector<std::pair<const char *, QString>> &args)
    {
        // Each argument becomes an object with a single key, its kind: company "01" and an open
        // filter give [{"str":"01"},{"ref":"T"}]. The order of args is the order of the call.
        QJsonArray params;
        for (const auto &[kind, value] : args)
            params.append(QJsonObject{{kind, value}});
        return dispatched(Module).call(method, params, m_token);
    }
    QJsonObject getBem(const QString &company, const Filter &f)
    {
        // The position decides which filter a value reaches, so this list must keep the order of
        // Filter. The company is sent as "str" and takes no part in the returned references.
        return call("GetBem", {{"str", company},
                               {"ref", f.cdBemA},
                               {"ref", f.cdFilial},
                               {"ref", f.grupoBem},
                               {"ref", f.centCusto},
                               {"ref", f.dtIni},
                               {"ref", f.dtFin},
                               {"ref", f.dataT},
                               {"ref", f.situacao},
                               {"ref", f.fornecedor},
                               {"ref", f.notaFiscal},
                               {"ref", f.statusLocal}});
    }
    static QJsonObject packet(const QJsonObject &answer)
    {
        // The check is not fatal: an error answer is reported with its message, and the function
        // then returns an empty object, so the caller's own comparison normally fails too.
        EXPECT_FALSE(answer.contains("error")) << answer["error"].toObject()["message"].toString().toStdString();
        return answer["result"].toObject()["value"].toObject();
    }

    // Values of one column of a packet, row by row.
    static QStringList column(const QJsonObject &pkt, const QString &name)
    {
        // Rows are plain arrays, so the column's position must first be found in the field list.
        // If the name is missing, idx stays -1, the check reports it, and each row yields an empty
        // text.
        const QJsonArray fields = pkt["fields"].toArray();
        int idx = -1;
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].toObject()["name"].toString() == name)
                idx = i;
        EXPECT_GE(idx, 0) << name.toStdString();
        QStringList out;
        for (const QJsonValue &row : pkt["rows"].toArray()) {
            // Numbers are turned into text with six significant digits, enough for 1500.25 but not
            // for longer values. A JSON null becomes an empty string, so this helper can't tell
            // null from empty.
            const QJsonValue v = row.toArray().at(idx);
            out.append(v.isDouble() ? QString::number(v.toDouble()) : v.toString());
        }
        return out;
    }
    // The asset numbers of a GetBem answer, shortened to their last digit.
    static QString assets(const QJsonObject &pkt)
    {
        // Keeps the order of the rows, so comparing the string checks the selection and the
        // sorting together: "31" means asset 3 came before asset 1.
        QString out;
        for (const QString &cd : column(pkt, "CDBEMATIVO"))
            out += cd.right(1);
        return out;
    }
};

struct FilterCase {
    const char *name;
    Filter filter;
    const char *expected; // last digits of the asset numbers, in list order
};

// Builds a filter from the open defaults and lets the lambda change only what the case is about.
Filter with(std::function<void(Filter &)> set)
{
    Filter f;
    set(f);
    return f;
}

TEST_P(AssetMethodsTest, EachFilterValueSelectsItsAssets)
{
    // The expected digits follow the patrimony codes, not the order of the codes in the filter:
    // asking for 1 and 3 answers "31", because P03 sorts before P05. Empty pieces between or after
    // the separators are skipped.
    const FilterCase cases[] = {
        {"no restriction, patrimony order", Filter{}, "54321"},
        {"asset list", with([](Filter &f) { f.cdBemA = "0000000001_0000000003"; }), "31"},
        {"asset list with empty pieces", with([](Filter &f) { f.cdBemA = "0000000001__0000000005_"; }), "51"},
        {"branch", with([](Filter &f) { f.cdFilial = "0002"; }), "43"},
        {"group", with([](Filter &f) { f.grupoBem = "000002"; }), "42"},
        {"cost centre", with([](Filter &f) { f.centCusto = "0010"; }), "51"},
        {"invoices", with([](Filter &f) { f.notaFiscal = "0000000002_0000000003"; }), "52"},
        {"period, whole days both included", with([](Filter &f) {
             // January takes asset 1 (10 January) and asset 2 (31 January, 15:30). Asset 4 at
             // 23:59:59 the day before, asset 3 at midnight on 1 February and asset 5 without a
             // date stay out.
             f.dtIni = "01/01/2024";
             f.dtFin = "31/01/2024";
             // An empty switch makes the two dates count; "T" would ignore them.
             f.dataT = "";
         }),
         "21"},
        {"period of one day", with([](Filter &f) {
             // With the same day at both ends, asset 2 at 15:30 is found only if the end reaches
             // to the close of that day. A comparison with midnight would give an empty list.
             f.dtIni = "31/01/2024";
             f.dtFin = "31/01/2024";
             f.dataT = "";
         }),
         "2"},
        {"period ignored while the switch is T", with([](Filter &f) {
             f.dtIni = "01/01/2024";
             f.dtFin = "31/01/2024";
             f.dataT = "T";
         }),
         "54321"},
        {"active only", with([](Filter &f) { f.situacao = "0"; }), "531"},
        {"written off only", with([](Filter &f) { f.situacao = "1"; }), "42"},
        {"supplier", with([](Filter &f) { f.fornecedor = "F1"; }), "31"},
        {"empty supplier means any", with([](Filter &f) {
             // For the supplier and the invoices an empty text restricts nothing, just like "T".
             // Separators alone in a list are another matter: "___" as cost centre answers no
             // assets.
             f.fornecedor = "";
             f.notaFiscal = "";
         }),
         "54321"},
        {"allocated", with([](Filter &f) { f.statusLocal = "S"; }), "41"},
        {"available, no status counts as available", with([](Filter &f) { f.statusLocal = "N"; }), "532"},
        {"combined", with([](Filter &f) {
             // The filters narrow each other: branch 0001 has assets 1, 2 and 5, the active ones
             // are 1, 3 and 5, and the available ones are 2, 3 and 5. Only asset 5 is in all
             // three.
             f.cdFilial = "0001";
             f.situacao = "0";
             f.statusLocal = "N";
         }),
         "5"},
        {"unknown code", with([](Filter &f) { f.cdBemA = "0000000009"; }), ""},
    };
    // The case name is printed on failure, and since the check is not fatal the remaining cases
    // still run.
    for (const FilterCase &c : cases)
        EXPECT_EQ(assets(packet(getBem("01", c.filter))).toStdString(), c.expected) << c.name;
    EXPECT_EQ(assets(packet(getBem("02", Filter{}))).toStdString(), "1") << "other company";
}

TEST_P(AssetMethodsTest, PacketCarriesTheWholeRecordWithJoinedNames)
{
    const QJsonObject pkt = packet(getBem("01", with([](Filter &f) { f.cdBemA = "0000000001_0000000002"; })));
    const QJsonArray fields = pkt["fields"].toArray();
    ASSERT_EQ(fields.size(), 102);
    // The record the screen declares, field for field (wire/AssetRecord.h).
    const wire::Fields &record = wire::assetRecord();
    // Fatal on purpose: the loop below indexes record with the positions of fields, so the two
    // sizes must agree first.
    ASSERT_EQ(fields.size(), record.size());
    for (int i = 0; i < fields.size(); ++i) {
        const QJsonObject f = fields[i].toObject();
        EXPECT_EQ(f["name"].toString(), record[i].name) << i;
        EXPECT_EQ(f["type"].toString(), QLatin1String(wire::fieldTypeName(record[i].type))) << i;
        // The size is compared for strings only; the datetime field checked below carries no size
        // at all.
        if (record[i].type == wire::FieldType::String)
            EXPECT_EQ(f["size"].toInt(), record[i].size) << i;
    }
    EXPECT_EQ(fields[0].toObject()["name"].toString(), "CDEMPRESA");
    // Comparing the whole object also fails on an extra or missing key, which the loop above would
    // not notice.
    EXPECT_EQ(fields[5].toObject(), (QJsonObject{{"name", "STATUS"}, {"type", "string"}, {"size", 15}}));
    EXPECT_EQ(fields[12].toObject(), (QJsonObject{{"name", "FORNECEDGRID"}, {"type", "string"}, {"size", 61}}));
    EXPECT_EQ(fields[21].toObject(), (QJsonObject{{"name", "DTAQUIBEMATIVO"}, {"type", "datetime"}}));
    EXPECT_EQ(fields[101].toObject()["name"].toString(), "NMMANUTENCAO");
    // Asset 2 comes first because P04 sorts before P05. The pairs below all follow this order:
    // asset 2, then asset 1.
    EXPECT_EQ(column(pkt, "CDBEMATIVO"), (QStringList{"0000000002", "0000000001"}));
    // The status follows the write-off date: asset 2 has one and reads "Baixado", asset 1 has none
    // and reads "Ativo".
    EXPECT_EQ(column(pkt, "STATUS"), (QStringList{"Baixado", "Ativo"}));
    EXPECT_EQ(column(pkt, "NMGRUPOBEM"), (QStringList{"Computadores", "Máquinas"}));
    EXPECT_EQ(column(pkt, "NMFILIAL"), (QStringList{"Matriz", "Matriz"}));
    EXPECT_EQ(column(pkt, "NMCENTCUST"), (QStringList{"Administração", "Produção"}));
    EXPECT_EQ(column(pkt, "NMFANTFORN"), (QStringList{"Ana", "Zeta"}));
    EXPECT_EQ(column(pkt, "IDTPIJURFORN"), (QStringList{"F", "J"}));
    EXPECT_EQ(column(pkt, "NRINSJURFORN"), (QStringList{"12345678901", "12345678000190"}));
    EXPECT_EQ(column(pkt, "DESCRICAO"), (QStringList{"NF compra", "NF compra"}));
    EXPECT_EQ(column(pkt, "CDPICTBEM"), (QStringList{"9.99.999", "9.99.999"}));
    // The operator is reached through the sector: asset 1 has sector 0001 of cost centre 0010,
    // whose responsible operator is RUI, while asset 2 has no sector and gives an empty value.
    EXPECT_EQ(column(pkt, "OPERRESPSETOR"), (QStringList{"", "RUI - Rui Prado"}));
    EXPECT_EQ(column(pkt, "NMMANUTENCAO"), (QStringList{"Ana Souza", "Ana Souza"}));
    // Both engines must answer the same ISO text with the time kept, although stamp() stores the
    // dates differently.
    EXPECT_EQ(column(pkt, "DTAQUIBEMATIVO"), (QStringList{"2024-01-31T15:30:00", "2024-01-10T00:00:00"}));
    EXPECT_EQ(column(pkt, "VRAQUIBEMATIVO"), (QStringList{"1500.25", "1500.25"}));
    // The by-reference filter values come back as they were sent.
    const QJsonArray refs = resultRefs(getBem("01", Filter{}));
    ASSERT_EQ(refs.size(), 11);
    EXPECT_EQ(refs[0].toString(), "T");
}

// Listed assets read their registers one lookup at a time, the whole list through joins: the
// two must give the same record, value for value.
TEST_P(AssetMethodsTest, ListedAssetsCarryTheSameRecordAsTheList)
{
    const QJsonObject all = packet(getBem("01", Filter{}));
    const QJsonArray rows = all["rows"].toArray();
    ASSERT_EQ(rows.size(), 5);
    for (const QJsonValue &row : rows) {
        // Position 1 of a row is the asset code, which then serves as a one-item list filter.
        const QString cd = row.toArray().at(1).toString();
        const QJsonObject one = packet(getBem("01", with([&](Filter &f) { f.cdBemA = cd; })));
        EXPECT_EQ(one["fields"], all["fields"]);
        // Compares complete rows, so one value that differs in type, or is null on one side and
        // empty on the other, fails the test, which column() would hide.
        EXPECT_EQ(one["rows"].toArray(), QJsonArray({row})) << cd.toStdString();
    }
}

// The list as the database joins it, the writer of record for the list joined by the server.
QByteArray joinedByTheDatabase(QSqlDatabase &db, const QString &company)
{
    // The order by patrimony and then by code must match the one given to streamJoinedPacket()
    // below, or the packets would differ by row order alone.
    return store::selectPacket(
        db, methods::assetRecordSelect() + " WHERE B.CDEMPRESA = :P_CDEMPRESA ORDER BY B.CDPATRIBEMATIVO, B.CDBEMATIVO",
        {{":P_CDEMPRESA", company}}, methods::assetRecordFields());
}

// The server's join of the registers gives the database's packet byte for byte: names found,
// missing (no register row, no key, a register reached through another one without its row)
// and a principal asset's name, in small pieces as it streams.
TEST_P(AssetMethodsTest, RegistersJoinedByTheServerGiveTheDatabasesPacket)
{
    // Edge rows: a principal asset; a sector without its responsible operator; a key left
    // empty; quotes, a backslash and accents.
    sql("INSERT INTO SETOR (CDCENTCUST, CDSETOR, NMSETOR, CDOPERESPBEM) VALUES ('0020', '0002', 'Sala \"A\"', NULL)");
    // Asset 2 is in cost centre 0020, so sector 0002 added above does match it, and the join goes
    // on to an operator key that is NULL. Its principal asset is asset 1.
    sql("UPDATE BEMATIVO SET CDBEMPRINCIPAL = '0000000001', CDSETOR = '0002' WHERE CDBEMATIVO = '0000000002'");
    // The new name contains a backslash, double quotes and an accent, so both ways of writing the
    // packet must escape them alike. Clearing CDOPERATUBEM leaves this asset without the name in
    // NMMANUTENCAO.
    sql("UPDATE BEMATIVO SET CDOPERADOR = 'ANA', CDOPERATUBEM = NULL, NMBEMATIVO = 'Bem \\ \"três\"' "
        "WHERE CDEMPRESA = '01' AND CDBEMATIVO = '0000000003'");
    // Company 99 has no rows, so the packet without assets is compared as well.
    for (const char *company : {"01", "02", "99"}) {
        const QByteArray expected = joinedByTheDatabase(m_db, company);
        const methods::AssetListing listing = methods::assetRecordListing(company);
        // Keeps the pieces apart instead of joining them at once, because the test checks both
        // their content and their number.
        struct Pieces final : store::PacketSink {
            QByteArrayList got;
            void write(QByteArray piece) override { got.append(piece); }
        } pieces;
        store::streamJoinedPacket(
            m_db, listing.baseSelect + " WHERE B.CDEMPRESA = :P_CDEMPRESA ORDER BY B.CDPATRIBEMATIVO, B.CDBEMATIVO",
            listing.registers, "SELECT 'not this one'", {{":P_CDEMPRESA", company}}, methods::assetRecordFields(),
            pieces, 100);
        EXPECT_EQ(pieces.got.join().toStdString(), expected.toStdString()) << company;
        // Company 01 must arrive in at least three pieces, which shows that the packet really was
        // split; for the others one piece is enough.
        EXPECT_GT(pieces.got.size(), QByteArray(company) == "01" ? 2 : 0) << company;
    }
    const QJsonArray rows = QJsonDocument::fromJson(joinedByTheDatabase(m_db, "01")).object()["rows"].toArray();
    ASSERT_EQ(rows.size(), 5); // the fixture did show each case
    // The list order is 5, 4, 3, 2, 1, so index 3 is asset 2 with its principal asset's name, and
    // index 2 is asset 3, whose NMMANUTENCAO must be a true null.
    EXPECT_EQ(rows[3].toArray().at(55).toString(), "Bem 0000000001");
    EXPECT_TRUE(rows[2].toArray().at(101).isNull());
}

// A company above the size from which the list is joined by the server answers, through the
// dispatcher, what the database's joins answer, every field of a generated company filled.
TEST_P(AssetMethodsTest, ALargeCompanysListIsTheDatabasesJoinByteForByte)
{
    QString error;
    ASSERT_TRUE(schema::fillAssets(m_db, dialect(), "07", 2100, &error)) << error.toStdString();
    QJsonArray params{QJsonObject{{"str", "07"}}};
    // Positions 4 and 5 are the two dates and are sent empty; the other nine filters are "T", so
    // the whole company is asked for.
    for (int i = 0; i < 11; ++i)
        params.append(QJsonObject{{"ref", i == 4 || i == 5 ? "" : "T"}});
    // The raw answer is kept as bytes. Parsing it into a QJsonObject and writing it again would
    // reorder the keys, and a byte comparison would mean nothing.
    const QByteArray body = m_dispatcher->handle(
        rpcBody("QPX00200.rdmBem.GetBem", QJsonDocument(params).toJson(QJsonDocument::Compact)), "Bearer " + m_token);
    const QByteArray expected = joinedByTheDatabase(m_db, "07");
    // Requires more than 1,050,000 bytes, so the containment check below can't pass on an empty or
    // nearly empty packet.
    ASSERT_GT(expected.size(), 2100 * 500);
    // The packet is wrapped in the JSON-RPC answer, hence contains() and not equality. A failure
    // prints only the first 300 bytes of the large body.
    EXPECT_TRUE(body.contains(expected)) << body.left(300).toStdString();
}

struct HostileCase {
    const char *name;
    Filter filter;
    const char *error; // part of the message; nullptr: must answer an empty list
};

TEST_P(AssetMethodsTest, HostileOrMalformedFilterValuesNeverWidenTheList)
{
    QStringList many; // ten thousand codes: more than a statement could bind one by one
    // Gives X000000000 to X000009999, ten characters like the real codes, so they pass the length
    // check but match no asset.
    for (int i = 0; i < 10000; ++i)
        many.append(QString("X%1").arg(i, 9, 10, QChar('0')));
    QStringList tooMany;
    for (int i = 0; i < 200001; ++i)
        tooMany.append("1");
    // Two outcomes are accepted: an error that names the problem, or an empty list. The first text
    // has exactly ten characters, the length of an asset code, so it is taken as an unknown code;
    // the second has thirteen and is refused.
    const HostileCase cases[] = {
        {"quote in an asset code that fits", with([](Filter &f) { f.cdBemA = "' OR 1=1--"; }), nullptr},
        {"quote trick longer than a code", with([](Filter &f) { f.cdBemA = "01' OR '1'='1"; }), "Código inválido"},
        {"statement in a branch list", with([](Filter &f) { f.cdFilial = "x;DROP TABLE BEMATIVO"; }),
         "Código inválido"},
        {"JSON trick in a group list", with([](Filter &f) { f.grupoBem = "\"]"; }), nullptr},
        {"separators only", with([](Filter &f) { f.centCusto = "___"; }), nullptr},
        {"quote trick as supplier", with([](Filter &f) { f.fornecedor = "01' OR '1'='1"; }), nullptr},
        {"very long supplier", with([](Filter &f) { f.fornecedor = QString(5000, 'A'); }), "Fornecedor inválido"},
        {"very long code", with([](Filter &f) { f.notaFiscal = QString(100000, '9'); }), "Código inválido"},
        {"ten thousand unknown codes", with([&](Filter &f) { f.cdBemA = many.join('_'); }), nullptr},
        {"too many codes", with([&](Filter &f) { f.cdBemA = tooMany.join('_'); }), "códigos demais"},
        {"impossible date", with([](Filter &f) {
             f.dtIni = "32/01/2024";
             f.dtFin = "31/01/2024";
             f.dataT = "";
         }),
         "inválida"},
        {"SQL in a date", with([](Filter &f) {
             // The text starts with a valid date, so this case fails if only the beginning is
             // parsed and the rest dropped.
             f.dtIni = "01/01/2024' OR '1'='1";
             f.dtFin = "31/01/2024";
             f.dataT = "";
         }),
         "inválida"},
        {"period without dates", with([](Filter &f) { f.dataT = ""; }), "deve ser informada"},
        {"start after end", with([](Filter &f) {
             // Both dates are valid by themselves (2 February and 1 February), so only the
             // comparison between them can refuse the period.
             f.dtIni = "02/02/2024";
             f.dtFin = "01/02/2024";
             f.dataT = "";
         }),
         "Data final deve ser maior ou igual a data inicial."},
        {"unknown period switch", with([](Filter &f) { f.dataT = "1=1"; }), "Valor inválido"},
        {"unknown situation", with([](Filter &f) { f.situacao = "0 OR 1"; }), "Valor inválido"},
        {"unknown location status", with([](Filter &f) { f.statusLocal = "X"; }), "Valor inválido"},
    };
    for (const HostileCase &c : cases) {
        const QJsonObject answer = getBem("01", c.filter);
        if (c.error) {
            EXPECT_TRUE(errorText(answer).contains(QString::fromUtf8(c.error)))
                << c.name << ": " << errorText(answer).toStdString();
            // The code matters as well as the text: a refused value must be reported as an
            // application error.
            EXPECT_EQ(answer["error"].toObject()["code"].toInt(), rpc::ErrorCode::Application) << c.name;
        } else {
            EXPECT_EQ(assets(packet(answer)).toStdString(), "") << c.name;
        }
    }
    // Five assets of company 01 and one of company 02 are still there, so the DROP TABLE text sent
    // as a branch was never executed.
    EXPECT_EQ(value("SELECT COUNT(*) FROM BEMATIVO").toInt(), 6);
    // A long list still finds what it names.
    EXPECT_EQ(
        assets(packet(getBem("01", with([&](Filter &f) { f.cdBemA = many.join('_') + "_0000000004"; })))).toStdString(),
        "4");
    // An empty company is refused even with all filters open; it does not mean every company.
    EXPECT_TRUE(errorText(getBem("", Filter{})).contains("Empresa deve ser informada"));
}

TEST_P(AssetMethodsTest, OperationCountAndGroupIdentifier)
{
    EXPECT_EQ(column(packet(call("GetOperacaoBem", {{"str", "01"}, {"str", "0000000001"}})), "CONTADOR"),
              QStringList{"2"});
    // An asset without operations still answers one row with the count 0, unlike GetGrbPis, which
    // answers no rows for an unknown group.
    EXPECT_EQ(column(packet(call("GetOperacaoBem", {{"str", "01"}, {"str", "0000000003"}})), "CONTADOR"),
              QStringList{"0"});
    EXPECT_EQ(column(packet(call("GetOperacaoBem", {{"str", "02"}, {"str", "0000000001"}})), "CONTADOR"),
              QStringList{"1"});
    EXPECT_EQ(column(packet(call("GetGrbPis", {{"str", "01"}, {"str", "000001"}})), "IDIDENTIFBEM"), QStringList{"04"});
    EXPECT_EQ(column(packet(call("GetGrbPis", {{"str", "02"}, {"str", "000001"}})), "IDIDENTIFBEM"), QStringList{"99"});
    EXPECT_EQ(column(packet(call("GetGrbPis", {{"str", "01"}, {"str", "000009"}})), "IDIDENTIFBEM"), QStringList{});
}

TEST_P(AssetMethodsTest, SupplierLookupAndCheck)
{
    const QJsonObject list = packet(call("GetFornecedor", {}));
    EXPECT_EQ(column(list, "CDFORNECED"), (QStringList{"F2", "F1"})); // by company name, inactive kept
    EXPECT_EQ(list["fields"].toArray()[1].toObject()["size"].toInt(), 25);

    // The number is matched with or without its punctuation, for companies and persons alike.
    const struct {
        const char *typed, *expected;
    } cases[] = {
        {"12.345.678/0001-90", "F1"},
        {"12345678000190", "F1"},
        {"123.456.789-01", "F2"},
        {"99.999.999/9999-99", ""},
        {"", ""},
        {"' OR '1'='1", ""},
    };
    for (const auto &c : cases) {
        const QJsonObject pkt = packet(call("GetVdFornecedor", {{"str", c.typed}}));
        // There is one row for each input, found or not; an unknown or empty number gives a row
        // whose supplier code is blank. Callers have to look at the code, not at the number of
        // rows.
        ASSERT_EQ(pkt["rows"].toArray().size(), 1) << c.typed;
        EXPECT_EQ(column(pkt, "CDFORNECED"), QStringList{c.expected}) << c.typed;
    }
    const QJsonObject f1 = packet(call("GetVdFornecedor", {{"str", "12.345.678/0001-90"}}));
    EXPECT_EQ(column(f1, "NMRAZSOCFORN"), QStringList{"Zeta Máquinas Ltda"});
    EXPECT_EQ(column(f1, "IDTPIJURFORN"), QStringList{"J"});
}

TEST_P(AssetMethodsTest, InvoicesOfSupplierAsPickListTexts)
{
    const QJsonObject pkt = packet(call("pesqNFFilt", {{"str", "01"}, {"str", "F1"}}));
    // Invoice 0000000002 belongs to F2 and must be missing here.
    EXPECT_EQ(column(pkt, "NRLANCTONF"), (QStringList{"0000000001", "0000000003"}));
    EXPECT_EQ(column(pkt, "IDMARCADO"), (QStringList{"", ""}));
    // Values and dates arrive as finished Brazilian texts, not as numbers and datetimes: 1234.56
    // becomes "1.234,56". The issue date has a four-digit year and the entry date a two-digit one.
    EXPECT_EQ(column(pkt, "VRNOTAFISC"), (QStringList{"1.234,56", "1.000.000,00"}));
    EXPECT_EQ(column(pkt, "DTEMISSAO"), (QStringList{"05/01/2024", "01/03/2024"}));
    EXPECT_EQ(column(pkt, "DTENTRSAID"), (QStringList{"10/01/24", "02/03/24"}));
    EXPECT_EQ(column(pkt, "CDFILIRECE"), (QStringList{"0001", "0001"}));
    EXPECT_EQ(pkt["fields"].toArray().size(), 7);
    // Suppliers are stored without a company, but the invoices of F1 belong to company 01, so
    // company 02 gets an empty list.
    EXPECT_EQ(column(packet(call("pesqNFFilt", {{"str", "02"}, {"str", "F1"}})), "NRLANCTONF"), QStringList{});
}

TEST_P(AssetMethodsTest, CostCentresOfBranchLists)
{
    // The lookup takes no company, so "T" also brings 0030, which is linked only to the branch of
    // company 02. Branches 0001 and 0002 share 0020, and it appears once.
    const struct {
        const char *branches, *expected;
    } cases[] = {
        {"T", "0010 0020 0030"},    {"0001", "0010 0020"}, {"0002_0003", "0020 0030"},
        {"0001_0002", "0010 0020"}, {"0009", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(column(packet(call("getCentCusto", {{"ref", c.branches}})), "CDCENTCUST").join(' ').toStdString(),
                  c.expected)
            << c.branches;
    EXPECT_EQ(column(packet(call("getCentCusto", {{"ref", "0001"}})), "NMCENTCUST"),
              (QStringList{"Produção", "Administração"}));
    EXPECT_TRUE(errorText(call("getCentCusto", {{"ref", "0001' OR '1'='1"}})).contains("Código inválido"));
}

// TEST_P only defines the tests; without an instantiation for the engines none of them would run.
QPX_BACKENDS(AssetMethodsTest);

} // namespace
