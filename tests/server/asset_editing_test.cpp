// The asset screen's server lookups while an asset is edited (invoices, products, principal
// assets), the rates and useful lives of getCalculosQpx, and what SetBem refuses on its own,
// each called directly through a real qpx-server on both engines.
#include "AssetRegisters.h"
#include "Backend.h"
#include "RpcJson.h"
#include "TestTables.h"
#include "methods/AssetEditingMethods.h"
#include "rpc/Password.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace qpx;
using namespace qpx::test;

namespace {

// A string argument passed by value, in the form the protocol gives it: s("01") is {"str": "01"}.
QJsonObject s(const QString &v)
{
    return {{"str", v}};
}
// A string argument passed by reference, whose new value the answer may carry in its refs. A
// method's parameters must be sent in the kind it declares, so s() and r() are not
// interchangeable.
QJsonObject r(const QString &v)
{
    return {{"ref", v}};
}

// Company 01 with the registers of AssetRegisters.h plus: supplier 11 with invoices 100 and
// 101 of series 1 (100 with two products) and 200 of series 2; a product tree of two levels;
// asset 1 active (P01), asset 2 written off (P02), asset 3 active aggregated to 1.
class AssetEditingTest : public ServedTest {
protected:
    // The rows go in before the server starts, and ANA must exist with m_secret because
    // serveAndLogin() logs in as her. Several tests count rows or list them in full, so a row
    // added here changes their expected values.
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(initSchemaWithServer());
        addOperator(m_db, "ANA", "Ana Souza", m_secret);
        // Company 02 gets no products, so a lookup there with a product code of company 01 must
        // come back empty.
        sql("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Alfa'), ('02', 'Beta')");
        // With 'N' the code of a written-off asset stays taken. The SetBem test switches this to
        // 'S' before it reuses P02.
        sql("INSERT INTO PARAMEMPRESA (CDEMPRESA, IDUSAPTRBAIX) VALUES ('01', 'N')");
        ASSERT_NO_FATAL_FAILURE(insertRegisters(m_db));
        // Group 000003 keeps 48 fiscal months although its fiscal flag is 'N', so a result of zero
        // in the tax books can only come from the flag.
        sql("INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM, QTMESDEPREGRBEM, QTMESDEPREFISC, IDDEPRECIAGRBEM,"
            " IDDEPRECIAFISC) VALUES ('01', '000002', 'Terrenos', 0, 0, 'N', 'N'),"
            " ('01', '000003', 'Veículos', 60, 48, 'S', 'N')");
        // Type 000004 has coefficients 0 and NULL, which must both count as 1, and different
        // incentives, 5 and 10, so that a mix-up of the two columns would show in the rates.
        sql("INSERT INTO TIPODEPREC (CDEMPRESA, CDTIPODEPREC, NMTIPODEPREC, NRCOETIPODEP, NRCOETIPODEPFIS,"
            " VRTXINCFISTPDEP, VRTXINCFISTPFIS) VALUES ('01', '000002', 'Dois turnos', 1.5, 1.5, 0, 0),"
            " ('01', '000003', 'Três turnos', 2, 2, 0, 0), ('01', '000004', 'Incentivo', 0, NULL, 5, 10)");
        sql("INSERT INTO REGIMEBEM (CDEMPRESA, CDREGIMEBEM, NMREGIMEBEM, IDDEPREGBEM, IDDEPREGBEMFIS) VALUES"
            " ('01', '000002', 'Comodato', 'N', 'S')");
        sql("INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN, NMFANTFORN) VALUES"
            " ('11', '11222333000181', 'J', 'Móveis Sul Ltda', 'Móveis Sul')");
        sql("INSERT INTO PRODUTO (CDEMPRESA, CDPRODUTO, CDARVPROD, NMPRODUTO, CDNVPRODUTO) VALUES"
            " ('01', '0000000001', '1', 'Imobilizado', '1'), ('01', '0000000002', '101', 'Mesa', '2'),"
            " ('01', '0000000003', '102', 'Cadeira', '2')");
        // Invoice 101 has no description, which makes GetSerieNF compose one. Only invoice 100
        // gets items below, so the other two must still be listed, with empty product columns.
        sql("INSERT INTO NFENTRADA (CDEMPRESA, NRLANCTONF, CDFORNECED, CDSERIEENTR, NRNOTAFISC, DTEMISSAO, DTENTRSAID,"
            " VRNOTAFISC, CDFILIRECE, DESCRICAO) VALUES"
            " ('01', '0000000010', '11', '1', '100', '2024-02-01 00:00:00', '2024-02-03 00:00:00', 1500, '0001', 'NF 100'),"
            " ('01', '0000000011', '11', '1', '101', '2024-02-05 00:00:00', '2024-02-06 00:00:00', 300, '0001', NULL),"
            " ('01', '0000000012', '11', '2', '200', '2024-03-01 00:00:00', '2024-03-02 00:00:00', 80, '0001', 'NF 200')");
        sql("INSERT INTO ITEMNFENTRADA (CDEMPRESA, NRLANCTONF, NRITEMNF, CDPRODUTO, QTITEMNF, VRUNITITEMNF, VRTOTITEMNF)"
            " VALUES ('01', '0000000010', 1, '0000000002', 1, 1000, 1000), ('01', '0000000010', 2, '0000000003', 1, 500, 500)");
        // The assets have only a few columns filled, like old records that lack values now
        // required. Asset 3 names asset 1 as its principal, which is what blocks the deletion of
        // asset 1.
        sql("INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, DTBAIXATOTABEMA, CDBEMPRINCIPAL)"
            " VALUES ('01', '0000000001', 'P01', 'Mesa', NULL, NULL),"
            " ('01', '0000000002', 'P02', 'Torno', '2024-05-01 00:00:00', NULL),"
            " ('01', '0000000003', 'P03', 'Gaveteiro', NULL, '0000000001')");
        // A fatal failure inside a helper returns only from that helper. This check keeps the
        // server from starting on half-filled tables.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(serveAndLogin());
    }

    // The rows of a packet answer, each as "COL=value" pairs of the given columns joined by "|".
    QStringList rows(const QString &method, const QJsonArray &params, const QStringList &columns)
    {
        const QJsonObject answer = call(method, params);
        EXPECT_FALSE(answer.contains("error")) << method.toStdString() << ": " << errorText(answer).toStdString();
        const QJsonObject pkt = answer["result"].toObject()["value"].toObject();
        // Packet rows are plain arrays without names, so the position of each column is taken from
        // the field list.
        QHash<QString, int> at;
        const QJsonArray fields = pkt["fields"].toArray();
        for (int i = 0; i < fields.size(); ++i)
            at.insert(fields[i].toObject()["name"].toString(), i);
        QStringList out;
        for (const QJsonValue &row : pkt["rows"].toArray()) {
            QStringList cells;
            for (const QString &c : columns) {
                // A missing column fails the test but does not stop it: at.value() then gives 0
                // and the cell shows the first column.
                EXPECT_TRUE(at.contains(c)) << "no column " << c.toStdString();
                const QJsonValue v = row.toArray().at(at.value(c));
                // Numbers are written with up to six significant digits, so 1500 reads "1500" but
                // 1000000 would read "1e+06". A null cell becomes an empty string.
                cells << (v.isDouble() ? QString::number(v.toDouble()) : v.toString());
            }
            out << cells.join('|');
        }
        return out;
    }
    // The four numbers of the answer joined by blanks: rate and life in months for the accounting
    // books, then the same for the tax books. An error comes back as "!" and its text, so one
    // table can expect either outcome.
    QString calculos(const QString &group, const QString &regime, const QString &type, const QString &used,
                     const QString &months)
    {
        const QJsonObject answer = call("getCalculosQpx", {s("01"), s(group), s(regime), s(type), s(used), s(months)});
        if (answer.contains("error"))
            return "!" + errorText(answer);
        QStringList parts;
        for (const QJsonValue &v : answer["result"].toObject()["value"].toArray())
            parts << QString::number(v.toDouble());
        return parts.join(' ');
    }
    // An asset's change set as the screen would send it: GetBem's fields, these rows.
    QString setBem(const QJsonArray &changes, const QString &mode = {})
    {
        // GetBem takes the company and eleven by-reference arguments. The list is read again at
        // every call, so the old rows sent to SetBem match what earlier calls have stored.
        QJsonArray params{s("01")};
        for (int i = 0; i < 11; ++i)
            params.append(r("T"));
        const QJsonObject list = call("GetBem", params);
        const QJsonObject pkt = list["result"].toObject()["value"].toObject();
        // This must be set before the rows are indexed and before build() runs, since both find
        // their columns through indexOf().
        m_fields = pkt["fields"].toArray();
        m_rows.clear();
        for (const QJsonValue &row : pkt["rows"].toArray())
            m_rows.insert(row.toArray().at(indexOf("CDBEMATIVO")).toString(), row.toArray());
        QJsonArray resolved;
        // A change made by change() only describes a row and is turned into one here, now that the
        // fields are known. Anything without "build" is sent as it stands.
        for (const QJsonValue &c : changes)
            resolved.append(c.toObject().contains("build") ? build(c.toObject()) : c);
        const QJsonObject answer =
            call("SetBem", {QJsonObject{{"var", QJsonObject{{"fields", m_fields}, {"changes", resolved}}}}, s(mode)});
        // Success gives an empty string, which the tests compare with QString().
        return answer.contains("error") ? errorText(answer) : QString();
    }
    int indexOf(const QString &name) const
    {
        for (int i = 0; i < m_fields.size(); ++i)
            if (m_fields[i].toObject()["name"].toString() == name)
                return i;
        // The failure is recorded but the caller goes on with column 0, so any later mismatch in
        // the same test may only follow from this one.
        ADD_FAILURE() << "no field " << name.toStdString();
        return 0;
    }
    // {"build": op, "asset": number or "" for a new one, "set": {field: value}}
    QJsonObject build(const QJsonObject &spec)
    {
        const QString op = spec["build"].toString();
        // An asset number that is not in the list, such as "", gives an empty array, and that is
        // what selects the branch for a new asset.
        QJsonArray base = m_rows.value(spec["asset"].toString());
        if (base.isEmpty()) {
            // One null per field comes first, because the values below are assigned by position
            // and the array must already be that long.
            for (int i = 0; i < m_fields.size(); ++i)
                base.append(QJsonValue());
            for (const auto &[name, v] : requiredOfNewAsset())
                base[indexOf(name)] = v;
            base[indexOf("CDEMPRESA")] = "01";
            base[indexOf("NMBEMATIVO")] = "Notebook";
            // P10 and 0000000009 are not used by the three assets of prepare(), so a new row is
            // refused only for what its case changes.
            base[indexOf("CDPATRIBEMATIVO")] = "P10";
            base[indexOf("CDBEMATIVO")] = "0000000009";
        }
        // base stays untouched as the old row. The case's own values go in last, so a null there
        // can blank out a required value set above.
        QJsonArray changed = base;
        const QJsonObject set = spec["set"].toObject();
        for (auto it = set.begin(); it != set.end(); ++it)
            changed[indexOf(it.key())] = it.value();
        // An insert carries only the new row and a delete only the old one, so "set" has no effect
        // on a delete. An update carries both.
        if (op == "insert")
            return {{"op", "insert"}, {"new", changed}};
        if (op == "delete")
            return {{"op", "delete"}, {"old", base}};
        return {{"op", "update"}, {"old", base}, {"new", changed}};
    }
    // Counts across all companies, straight from the database and not through the server.
    int count(const QString &where) { return value("SELECT COUNT(*) FROM BEMATIVO WHERE " + where).toInt(); }

    // Both are refilled by each setBem(): the fields of the last GetBem answer, and its rows by
    // CDBEMATIVO in that same column order.
    QJsonArray m_fields;
    QHash<QString, QJsonArray> m_rows;
};

// The tables of cases are built before any field list has been read, so a change is only described
// here by operation, asset number and values. build() makes the rows from it.
QJsonObject change(const char *op, const char *asset, const QJsonObject &set = {})
{
    return {{"build", op}, {"asset", asset}, {"set", set}};
}

TEST_P(AssetEditingTest, InvoicesOfTheSupplierBySeriesAndNumber)
{
    const QStringList serieCols{"CDSERIEENTR", "NRNOTAFISC", "DESCRICAO", "CDARVPROD", "NRLANCTONF"};
    // Invoice 100 has two items and gives two rows; 101 and 200 have none and give one each. The
    // text "1-101" is series 1 and number 101.
    EXPECT_EQ(rows("GetSerieNF", {s("11"), r(""), r("T")}, serieCols),
              QStringList({"1|100|NF 100|101|0000000010", "1|100|NF 100|102|0000000010", "1|101|1-101||0000000011",
                           "2|200|NF 200||0000000012"}))
        << "every invoice, one row per item; a description made of series and number when none was recorded";
    EXPECT_EQ(rows("GetSerieNF", {s("11"), r("2"), r("")}, serieCols), QStringList({"2|200|NF 200||0000000012"}));
    EXPECT_TRUE(rows("GetSerieNF", {s("99"), r(""), r("T")}, serieCols).isEmpty());

    const QStringList nfCols{"NRNOTAFISC", "DTENTRSAID", "VRNOTAFISC", "NMPRODUTO", "CDFILIAL", "NRLANCTONF"};
    EXPECT_EQ(rows("GetNFEntrada", {s("11"), s("1"), r("101"), r("")}, nfCols),
              QStringList({"101|2024-02-06T00:00:00|300||0001|0000000011"}));
    // Three rows for two invoices: 100 appears once for each of its two items, and 101 once.
    EXPECT_EQ(rows("GetNFEntrada", {s("11"), s("1"), r(""), r("T")}, nfCols).size(), 3) << "the whole series";
    EXPECT_TRUE(rows("GetNFEntrada", {s("11"), s("2"), r("100"), r("")}, nfCols).isEmpty())
        << "number of another series";
}

TEST_P(AssetEditingTest, ProductsAreTheDeepestLevelOfTheCompanysTree)
{
    const QStringList cols{"CDARVPROD", "NMPRODUTO", "CDPRODUTO"};
    // Node 1 is on level 1 of a two-level tree, so only 101 and 102 are offered.
    EXPECT_EQ(rows("GetPesqsProd", {s("T"), s("01")}, cols),
              QStringList({"101|Mesa|0000000002", "102|Cadeira|0000000003"}));
    EXPECT_EQ(rows("GetPesqsProd", {s("102"), s("01")}, cols), QStringList({"102|Cadeira|0000000003"}));
    EXPECT_TRUE(rows("GetPesqsProd", {s("1"), s("01")}, cols).isEmpty()) << "a node of the tree is no product";
    EXPECT_TRUE(rows("GetPesqsProd", {s("101"), s("02")}, cols).isEmpty()) << "another company's products";
}

TEST_P(AssetEditingTest, PrincipalAssetsAreTheActiveOnesButTheAssetItself)
{
    const QStringList cols{"CDPATRIBEMPRIN", "CDBEMPRIN", "NMBEMPRIN"};
    // P02 is written off and P01 is the asset being edited, which leaves P03. Being aggregated to
    // P01 does not take P03 off the list.
    EXPECT_EQ(rows("getBemPrin", {s("01"), s("P01")}, cols), QStringList({"P03|0000000003|Gaveteiro"}));
    // With no code there is no asset to leave out, so both active ones, P01 and P03, are offered.
    EXPECT_EQ(rows("getBemPrin", {s("01"), s("")}, cols).size(), 2);
    // Looking up one code, unlike the list, also finds the written-off asset.
    EXPECT_EQ(rows("GetVd_BemPrin", {s("01"), s("0000000002")}, cols), QStringList({"P02|0000000002|Torno"}));
    EXPECT_TRUE(rows("GetVd_BemPrin", {s("01"), s("0000000099")}, cols).isEmpty());
    // This code has eleven digits, one more than the asset codes stored above, and is answered
    // with an error instead of an empty list.
    EXPECT_TRUE(errorText(call("GetVd_BemPrin", {s("01"), s("00000000001")})).contains("Código inválido"));
}

TEST_P(AssetEditingTest, ResponsiblesAndSectorsComeWithNamesOnly)
{
    // An empty secret stores a null password, and "I" makes the operator inactive: absent from the
    // list but found by code.
    addOperator(m_db, "000000000004", "Roberto Alves", QString(), "I");
    sql("INSERT INTO SETOR (CDCENTCUST, CDSETOR, NMSETOR, SGSETOR, CDOPERESPBEM) VALUES ('0001', '0001', 'Compras', 'CMP', 'ANA'),"
        " ('0001', '0002', 'Vendas', 'VND', NULL)");
    EXPECT_EQ(rows("GetResponsavel", {s("T")}, {"CDOPERADOR", "NMOPERADOR"}), QStringList({"ANA|Ana Souza"}))
        << "the pick list offers the active ones";
    EXPECT_EQ(rows("GetResponsavel", {s("000000000004")}, {"NMOPERADOR"}), QStringList({"Roberto Alves"}))
        << "a typed inactive one is found";
    EXPECT_EQ(rows("GetSetor", {s("0001"), s("T")}, {"CDSETOR", "OPERRESPSETOR"}),
              QStringList({"0001|ANA - Ana Souza", "0002|"}));
    EXPECT_EQ(rows("GetSetor", {s("0002"), s("0001")}, {"CDSETOR"}), QStringList()) << "a sector of another centre";
    // ANA does have a stored hash, so the whole answer is searched for the column's name, not just
    // the columns that rows() picks.
    const QJsonObject answer = call("GetResponsavel", {s("T")});
    EXPECT_FALSE(QJsonDocument(answer).toJson().contains("HASHSENHA"));
}

TEST_P(AssetEditingTest, RatesAndUsefulLivesFollowTheIncomeTaxRules)
{
    // The yearly rate is 1200 divided by the life in months: 120 months give 10. A coefficient
    // multiplies the rate and shortens the life, so 1.5 gives 15 and 1200 / 15 = 80 months. An
    // incentive is added to the rate: 10 + 10 = 20 gives 60 months.
    const struct {
        // A used asset keeps the new life less the months of use, but at least half of it: 120 -
        // 72 = 48 is raised to 60, while 120 - 30 = 90 stands. Months are text with a decimal
        // comma: "30,5" leaves 89.5, and 1200 / 89.5 rounds to 13.41.
        const char *name, *group, *regime, *type, *used, *months, *expected;
    } cases[] = {
        {"new, one shift", "000001", "000001", "000001", "N", "", "10 120 10 120"},
        {"months of use of a new asset are ignored", "000001", "000001", "000001", "N", "72", "10 120 10 120"},
        {"used: half of the new life at least", "000001", "000001", "000001", "U", "72", "20 60 20 60"},
        {"used: the new life less the months of use", "000001", "000001", "000001", "U", "30", "13.33 90 13.33 90"},
        {"used with fractional months", "000001", "000001", "000001", "U", "30,5", "13.41 89.5 13.41 89.5"},
        {"two shifts", "000001", "000001", "000002", "N", "", "15 80 15 80"},
        {"three shifts", "000001", "000001", "000003", "N", "", "20 60 20 60"},
        {"fiscal incentive only in the tax books; a zero coefficient counts as 1", "000001", "000001", "000004", "N",
         "", "10 120 20 60"},
        {"group that does not depreciate", "000002", "000001", "000001", "N", "", "0 0 0 0"},
        {"fiscal flag of the group", "000003", "000001", "000001", "N", "", "20 60 0 0"},
        {"accounting flag of the regime", "000001", "000002", "000001", "N", "", "0 0 10 120"},
        {"unknown group", "000099", "000001", "000001", "N", "", "0 0 0 0"},
        {"unknown type: coefficient 1", "000001", "000001", "000099", "N", "", "10 120 10 120"},
        {"nothing chosen yet", "", "", "", "", "", "0 0 0 0"},
        {"months that are no number", "000001", "000001", "000001", "U", "dois",
         "!Quantidade de meses de uso inválida: \"dois\"."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(calculos(c.group, c.regime, c.type, c.used, c.months), QString(c.expected)) << c.name;
}

TEST_P(AssetEditingTest, SetBemRefusesOnItsOwnWhatTheScreenRefuses)
{
    // Each insert starts from a complete row and changes a single value, so the message can only
    // come from the check that the case names.
    const struct {
        const char *name;
        QJsonObject change;
        QString error;
    } cases[] = {
        {"a written-off asset's field", change("update", "0000000002", {{"NMBEMATIVO", "Torno CNC"}}),
         "Bem baixado não pode ser alterado."},
        {"insert without a name", change("insert", "", {{"NMBEMATIVO", QJsonValue()}}),
         "Nome do Bem deve ser informado."},
        {"insert without acquisition date", change("insert", "", {{"DTAQUIBEMATIVO", QJsonValue()}}),
         "Data da aquisição do bem deve ser informada."},
        {"insert without quantity", change("insert", "", {{"QTORIGBEMATIVO", QJsonValue()}}),
         "Quantidade original deve ser informada."},
        {"insert without unit", change("insert", "", {{"SGUNIDADE", ""}}), "Unidade deve ser informada."},
        {"insert without value", change("insert", "", {{"VRAQUIBEMATIVO", QJsonValue()}}),
         "Valor de aquisição do Bem deve ser informado."},
        {"insert without group", change("insert", "", {{"CDGRUPOBEM", QJsonValue()}}),
         "Grupo de Bem deve ser informado."},
        {"insert without type", change("insert", "", {{"CDTIPODEPREC", QJsonValue()}}),
         "Tipo de depreciação deve ser infornado."},
        {"insert without regime", change("insert", "", {{"CDREGIMEBEM", QJsonValue()}}),
         "Regime propriedade deve ser informado."},
        {"insert without branch", change("insert", "", {{"CDFILIAL", QJsonValue()}}), "Filial deve ser informada."},
        {"insert without cost centre", change("insert", "", {{"CDCENTCUST", QJsonValue()}}),
         "Centro de Custo deve ser informado."},
        {"insert without start date", change("insert", "", {{"DTINIDEPRECBEM", QJsonValue()}}),
         "Data Inicial para depreciação deve ser informada."},
        {"insert without patrimony code", change("insert", "", {{"CDPATRIBEMATIVO", ""}}),
         "Código de patrimônio deve ser informado."},
        {"insert with a code used in the company", change("insert", "", {{"CDPATRIBEMATIVO", "P03"}}),
         "Código de Patrimônio de Bem já cadastrado."},
        {"update to a code used in the company", change("update", "0000000001", {{"CDPATRIBEMATIVO", "P03"}}),
         "Código de Patrimônio de Bem já cadastrado."},
        {"aggregated to itself", change("update", "0000000001", {{"CDBEMPRINCIPAL", "0000000001"}}),
         "Bem principal não pode ser agregado a ele mesmo."},
    };
    // The cases run one after another on the same database and rely on each refusal leaving it
    // unchanged.
    for (const auto &c : cases)
        EXPECT_EQ(setBem({c.change}), c.error) << c.name;
    // Asset 3 is aggregated to asset 1, so asset 1 cannot go while asset 3 refers to it.
    EXPECT_EQ(setBem({change("delete", "0000000001")}, "DELETAR"),
              "Bem não pode ser excluido pois o mesmo está agregado a outro bem.");
    EXPECT_EQ(count("1 = 1"), 3) << "nothing stored";
    // The count alone would miss a partial update, so the written-off asset is also checked to
    // have kept its name and code.
    EXPECT_EQ(count("NMBEMATIVO = 'Torno' AND CDPATRIBEMATIVO = 'P02' AND CDBEMPRINCIPAL IS NULL"), 1);

    // The written-off code comes free once the company allows it; a complete insert passes;
    // an old asset without the newer required values may still be renamed.
    sql("UPDATE PARAMEMPRESA SET IDUSAPTRBAIX = 'S' WHERE CDEMPRESA = '01'");
    EXPECT_EQ(setBem({change("insert", "", {{"CDPATRIBEMATIVO", "P02"}})}), QString());
    // The group was not named in the change. It comes from the required values that build() fills
    // in, so finding it here shows that the whole row was stored.
    EXPECT_EQ(count("CDBEMATIVO = '0000000009' AND CDPATRIBEMATIVO = 'P02' AND CDGRUPOBEM = '000001'"), 1);
    // Asset 1 was inserted without branch, group or dates. Values that were already missing do not
    // block a change to another field.
    EXPECT_EQ(setBem({change("update", "0000000001", {{"NMBEMATIVO", "Mesa redonda"}})}), QString());
    // The asset inserted above does have a branch, so this update would remove a required value
    // and is refused.
    EXPECT_EQ(setBem({change("update", "0000000009", {{"CDFILIAL", QJsonValue()}})}), "Filial deve ser informada.");
    // The same asset refused an update at the start of this test. No other asset is aggregated to
    // it, so nothing else stands in the way.
    EXPECT_EQ(setBem({change("delete", "0000000002")}, "DELETAR"), QString()) << "a written-off asset may be deleted";
}

TEST(BookRate, RoundsAndGuardsTheLife)
{
    // 1200 / 36 is 33.333 and is rounded to 33.33. The life must stay exactly 36; dividing 1200 by
    // the rounded rate would give about 36.004.
    const methods::BookRate r = methods::bookRate(36, -1, 1, 0, true);
    EXPECT_DOUBLE_EQ(r.rate, 33.33);
    EXPECT_DOUBLE_EQ(r.life, 36);
    EXPECT_DOUBLE_EQ(methods::bookRate(-5, -1, 1, 0, true).life, 0) << "no life, no rate";
    // 120 - 500 is negative, so the lower limit of half the life applies: 120 / 2 = 60.
    EXPECT_DOUBLE_EQ(methods::bookRate(120, 500, 1, 0, true).life, 60) << "used longer than the life: half of it";
}

// Each AssetEditingTest runs once per engine, with the engine as its parameter. BookRate needs no
// database and, being a plain TEST, runs only once.
INSTANTIATE_TEST_SUITE_P(Db, AssetEditingTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

} // namespace
