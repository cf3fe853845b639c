// Writing assets through a real qpx-server on both engines: asset numbers (also under
// concurrent callers in two processes), SetBem's saves and deletions and what it refuses.
#include "AssetRegisters.h"
#include "Backend.h"
#include "RpcJson.h"
#include "TestTables.h"
#include "rpc/MethodRegistry.h"
#include "rpc/Password.h"
#include "store/ChangeSetApplier.h"
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <mutex>
#include <thread>

using namespace qpx;
using namespace qpx::test;

namespace {

// The tests compare whole messages, so the spelling has to match the server's text exactly:
// "excluido" carries no accent here, while the next message has "excluído".
const QString Aggregated = "Bem não pode ser excluido pois o mesmo está agregado a outro bem.";
const QString HasPostings = "Bem não pode ser excluído pois possui operações de depreciação registradas.";
const QString PatrimonyUsed = "Código de Patrimônio de Bem já cadastrado.";

// One asset row of a GetBem packet, editable by field name.
struct Record {
    // Column descriptions, objects with a "name"; row[i] holds the value of fields[i], so both
    // arrays must come from the same packet.
    QJsonArray fields;
    QJsonArray row;

    // Linear search by exact name. An unknown name marks the test as failed but does not stop it:
    // the caller goes on with column 0, so values read or changed after such a failure mean
    // nothing.
    int indexOf(const QString &name) const
    {
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].toObject()["name"].toString() == name)
                return i;
        ADD_FAILURE() << "no field " << name.toStdString();
        return 0;
    }
    QJsonValue operator[](const QString &name) const { return row.at(indexOf(name)); }
    // Works on a copy, so the record it is called on can still serve as the old image: upd(mesa,
    // mesa.with({{"NMBEMATIVO", "Mesa oval"}})) sends two rows that differ in one column. The row
    // must not be empty, since values are assigned by position.
    Record with(std::initializer_list<std::pair<const char *, QJsonValue>> values) const
    {
        Record r = *this;
        for (const auto &[name, v] : values)
            r.row[r.indexOf(name)] = v;
        return r;
    }
    // Same as above for values held in a FieldValues, such as those in the table of bad codes.
    Record with(const FieldValues &values) const
    {
        Record r = *this;
        for (const auto &[name, v] : values)
            r.row[r.indexOf(name)] = v;
        return r;
    }
    // A new record: every field null but the given ones.
    Record blank() const
    {
        // The field list is kept and the row keeps its length, so with() can still place values by
        // name afterwards.
        Record r = *this;
        for (int i = 0; i < r.row.size(); ++i)
            r.row[i] = QJsonValue();
        return r;
    }
};

// Change entries carry bare rows without names. The server reads them by the "fields" of the
// surrounding set, so a record must have the same column layout as m_fields when it is sent.
QJsonObject ins(const Record &n)
{
    return {{"op", "insert"}, {"new", n.row}};
}
// The old row is what the server checks against the stored one, and the difference between old and
// new decides which columns are written and validated.
QJsonObject upd(const Record &o, const Record &n)
{
    return {{"op", "update"}, {"old", o.row}, {"new", n.row}};
}
QJsonObject del(const Record &o)
{
    return {{"op", "delete"}, {"old", o.row}};
}

// Company 01 has four assets: 1 is the principal of 2, 3 has depreciation postings, 4 has a
// suspension period (a detail register). Company 02 has none. ANA is logged in; RUI exists.
class AssetWriteTest : public ServedTest {
protected:
    // The data is written before the server starts and ANA logs in. RUI's password is generated
    // and not kept: he exists only as another operator whose code can appear in the data.
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(initSchemaWithServer());
        addOperator(m_db, "ANA", "Ana Souza", m_secret);
        addOperator(m_db, "RUI", "Rui Prado", rpc::password::generate(12));
        sql("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Alfa'), ('02', 'Beta')");
        // With 'N' the company does not allow the patrimony code of a written-off asset to be used
        // again; RefusedSavesStoreNothing later switches it to 'S'.
        sql("INSERT INTO PARAMEMPRESA (CDEMPRESA, IDUSAPTRBAIX) VALUES ('01', 'N')");
        insertRegisters(m_db);
        // All four rows carry RUI as the last operator, so a row showing ANA in CDOPERATUBEM was
        // touched by a save made through the server.
        sql("INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, CDBEMPRINCIPAL, CDOPERATUBEM) VALUES "
            "('01', '0000000001', 'P01', 'Mesa', NULL, 'RUI'), ('01', '0000000002', 'P02', 'Cadeira', '0000000001', 'RUI'), "
            "('01', '0000000003', 'P03', 'Torno', NULL, 'RUI'), ('01', '0000000004', 'P04', 'Armário', NULL, 'RUI')");
        sql("INSERT INTO OPERDEPRECBEM (CDEMPRESA, CDBEMATIVO, IDLIVRO, DTCOMPETENCIA, VRQUOTADEPREC, VRACUMDEPREC, "
            "DTOPERACAO) VALUES ('01', '0000000003', 'C', '2024-02-01 00:00:00', 10, 10, '2024-03-01 00:00:00')");
        sql("INSERT INTO SUSPBEMATIVO (CDEMPRESA, CDBEMATIVO, DTINISUSPATIVO, DTFINSUSPATIVO) VALUES "
            "('01', '0000000004', '2024-01-01 00:00:00', '2024-02-01 00:00:00')");
        // A fatal assertion inside a helper returns only from that helper, so the failure is
        // checked here before a server is started on half-filled tables.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(serveAndLogin());
    }

    // The next asset number, or the error text prefixed by "!".
    QString prx(const QString &company)
    {
        // The prefix lets one comparison cover both outcomes, as a number never starts with "!".
        // Each successful call uses up a number even if no asset is stored with it: two calls in a
        // row give 0000000005 and 0000000006.
        const QJsonObject r = call("PrxBemAtivo", {QJsonObject{{"str", company}}}, m_token);
        return r.contains("error") ? "!" + errorText(r) : r["result"].toObject()["value"].toString();
    }
    // Sends a change set; answers the error message, empty on success.
    QString setBem(const QJsonArray &changes, const QString &mode = {})
    {
        // m_fields is filled by assets(), so that must have run before a set with changes is sent;
        // newAsset() does it on the way.
        const QJsonObject set{{"fields", m_fields}, {"changes", changes}};
        const QJsonObject r = call("SetBem", {QJsonObject{{"var", set}}, QJsonObject{{"str", mode}}}, m_token);
        if (r.contains("error"))
            return errorText(r);
        // A plain save answers null. The mode "RETORNAR" answers a packet instead, so the test for
        // it calls SetBem directly rather than through this helper.
        EXPECT_TRUE(r["result"].toObject()["value"].isNull());
        return {};
    }
    // The company's assets as GetBem answers them, by asset number.
    QHash<QString, Record> assets(const QString &company = "01")
    {
        // GetBem takes the company and then eleven by-reference arguments; the packet is read from
        // the result's "value", not from those.
        QJsonArray params{QJsonObject{{"str", company}}};
        for (int i = 0; i < 11; ++i)
            params.append(QJsonObject{{"ref", "T"}});
        const QJsonObject r = call("GetBem", params, m_token);
        EXPECT_FALSE(r.contains("error")) << errorText(r).toStdString();
        const QJsonObject pkt = r["result"].toObject()["value"].toObject();
        // Side effect that setBem() relies on: the column layout of the latest answer becomes the
        // layout of the next change set.
        m_fields = pkt["fields"].toArray();
        QHash<QString, Record> out;
        for (const QJsonValue &row : pkt["rows"].toArray()) {
            // The asset number alone is enough as the key because one call lists a single company.
            const Record rec{m_fields, row.toArray()};
            out.insert(rec["CDBEMATIVO"].toString(), rec);
        }
        return out;
    }
    // A new asset as the screen sends it, with its number from the server.
    Record newAsset(const QString &number, const QString &patrimony, const QString &company = "01")
    {
        // Asset 1 only lends its column layout, so it must still exist when this is called. The
        // list is always that of company 01, even when the new record is for another company.
        // Values from requiredOfNewAsset() go in last and win over the ones set here; tests add
        // their own with() after that.
        const Record any = assets().value("0000000001");
        return any.blank()
            .with({{"CDEMPRESA", company},
                   {"CDBEMATIVO", number},
                   {"CDPATRIBEMATIVO", patrimony},
                   {"NMBEMATIVO", "Notebook"},
                   {"IDTIPOBEMATIVO", "R"},
                   {"STATUS", "Ativo"},
                   {"CDOPERINCBEM", "ANA"},
                   {"CDOPERATUBEM", "ANA"},
                   {"CDOPERADOR", "ANA"}})
            .with(requiredOfNewAsset());
    }
    // The condition is pasted into the SQL as it is, so callers quote their own values. It is not
    // limited to one company: "1 = 1" counts the assets of both.
    int count(const QString &where) { return value("SELECT COUNT(*) FROM BEMATIVO WHERE " + where).toInt(); }
    QString nameOf(const QString &asset)
    {
        return value("SELECT NMBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = '01' AND CDBEMATIVO = ?", {asset}).toString();
    }

    // Columns of the last GetBem answer, empty until assets() has run.
    QJsonArray m_fields;
};

TEST_P(AssetWriteTest, CallsWithoutSessionOrWithMalformedArgumentsAreRefused)
{
    // Called first for its side effect too: the sets below need m_fields.
    const QHash<QString, Record> list = assets();
    // Well formed but without changes, so a refusal can only come from the session or the mode it
    // is sent with.
    const QJsonObject good{{"fields", m_fields}, {"changes", QJsonArray{}}};
    for (const char *method : {"SetBem", "PrxBemAtivo"}) {
        const QJsonArray params = QString(method) == "SetBem"
                                      ? QJsonArray{QJsonObject{{"var", good}}, QJsonObject{{"str", ""}}}
                                      : QJsonArray{QJsonObject{{"str", "01"}}};
        EXPECT_EQ(call(method, params, {})["error"].toObject()["code"].toInt(), rpc::ErrorCode::NotAuthenticated)
            << method;
        // A token the server never issued gets the same code as no token at all.
        EXPECT_EQ(call(method, params, "forged-token")["error"].toObject()["code"].toInt(),
                  rpc::ErrorCode::NotAuthenticated)
            << method;
    }
    const Record one = list.value("0000000001");
    // Each case spoils one thing and leaves the rest valid, so the expected message points to that
    // one check.
    const struct {
        const char *name;
        QJsonValue set;
        QString mode;
        const char *error;
    } cases[] = {
        {"not a change set", QJsonValue("x"), "", "Conjunto de alterações inválido"},
        {"row shorter than the fields",
         QJsonObject{{"fields", m_fields},
                     {"changes", QJsonArray{QJsonObject{{"op", "insert"}, {"new", QJsonArray{"01"}}}}}},
         "", "Conjunto de alterações inválido"},
        {"unknown operation",
         QJsonObject{{"fields", m_fields}, {"changes", QJsonArray{QJsonObject{{"op", "merge"}, {"new", one.row}}}}}, "",
         "Conjunto de alterações inválido"},
        {"text in a date field",
         QJsonObject{{"fields", m_fields}, {"changes", QJsonArray{upd(one, one.with({{"DTAQUIBEMATIVO", "ontem"}}))}}},
         "", "valor inválido no campo DTAQUIBEMATIVO"},
        {"unknown mode", good, "APAGAR", "Modo de gravação do bem inválido"},
    };
    for (const auto &c : cases) {
        // Sent without setBem() because the first case is not even an object. The text is searched
        // rather than compared, which leaves room for details around the expected part.
        const QJsonObject r = call("SetBem", {QJsonObject{{"var", c.set}}, QJsonObject{{"str", c.mode}}}, m_token);
        EXPECT_TRUE(errorText(r).contains(c.error)) << c.name << ": " << errorText(r).toStdString();
    }
    EXPECT_EQ(prx(""), "!Empresa deve ser informada.");
    EXPECT_EQ(prx("99"), "!Empresa 99 não cadastrada.");
    EXPECT_EQ(count("1 = 1"), 4);
    // Refused reservations must not leave a counter row behind either, not even for the unknown
    // company 99.
    EXPECT_EQ(value("SELECT COUNT(*) FROM NUMERACAO").toInt(), 0);
}

TEST_P(AssetWriteTest, NumbersFollowTheCompanysAssetsAndAnInsertShowsInTheList)
{
    // The fixture's highest number in company 01 is 4.
    EXPECT_EQ(prx("01"), "0000000005") << "starts after the highest existing number";
    EXPECT_EQ(prx("02"), "0000000001") << "a company without assets starts at 1";
    // A number stored by other means is skipped, not handed out twice.
    sql("INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO) VALUES ('01', '0000000006', 'IMP', 'Importado')");
    // 5 was handed out above and never stored, 6 now exists in the table, so the next free number
    // is 7.
    const QString number = prx("01");
    ASSERT_EQ(number, "0000000007");

    // The client's clock and the joined display values are not stored; the server writes
    // the operator where the client left it empty and stamps both dates.
    const Record sent = newAsset(number, "P10")
                            .with({{"CDOPERINCBEM", ""},
                                   {"DTULTATU", "2001-01-01T00:00:00"},
                                   {"DTINCBEMATIVO", "2001-01-01T00:00:00"},
                                   {"NMGRUPOBEM", "não gravado"},
                                   {"STATUS", "Baixado"}});
    // Two seconds of slack on both sides keep the comparison valid when a stamp is cut to whole
    // seconds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    ASSERT_EQ(setBem({ins(sent)}), QString());
    const Record got = assets().value(number);
    // QHash::value answers an empty record for a missing number; stopping here avoids a string of
    // misleading failures below.
    ASSERT_FALSE(got.row.isEmpty());
    EXPECT_EQ(got["NMBEMATIVO"].toString(), "Notebook");
    EXPECT_EQ(got["CDPATRIBEMATIVO"].toString(), "P10");
    // "Baixado" was sent, so the list's status does not come from the value the client puts in
    // this column.
    EXPECT_EQ(got["STATUS"].toString(), "Ativo");
    EXPECT_EQ(got["NMGRUPOBEM"].toString(), "Móveis") << "joined from the register, not the value sent";
    EXPECT_EQ(got["CDOPERINCBEM"].toString(), "ANA");
    EXPECT_EQ(got["CDOPERATUBEM"].toString(), "ANA");
    EXPECT_EQ(got["NMMANUTENCAO"].toString(), "Ana Souza");
    const QDateTime inc = QDateTime::fromString(got["DTINCBEMATIVO"].toString(), Qt::ISODate);
    const QDateTime atu = QDateTime::fromString(got["DTULTATU"].toString(), Qt::ISODate);
    EXPECT_TRUE(inc >= before && inc <= QDateTime::currentDateTime().addSecs(2))
        << got["DTINCBEMATIVO"].toString().toStdString();
    // Exact equality: one save must use the same instant for both stamps.
    EXPECT_EQ(atu, inc);

    // An update keeps the inclusion stamps and restamps the update.
    sql("UPDATE BEMATIVO SET DTINCBEMATIVO = '2020-05-05 10:00:00', DTULTATU = '2020-05-05 10:00:00', "
        "CDOPERATUBEM = 'RUI' WHERE CDBEMATIVO = ?",
        {number});
    // Read again after the direct UPDATE, so that the old image matches the stored row, with RUI
    // and the 2020 dates.
    const Record stored = assets().value(number);
    ASSERT_EQ(setBem({upd(stored, stored.with({{"NMBEMATIVO", "Notebook 14"}, {"CDOPERATUBEM", "ANA"}}))}), QString());
    const Record after = assets().value(number);
    EXPECT_EQ(after["NMBEMATIVO"].toString(), "Notebook 14");
    EXPECT_EQ(after["CDOPERATUBEM"].toString(), "ANA");
    EXPECT_EQ(after["CDOPERINCBEM"].toString(), "ANA");
    EXPECT_EQ(after["DTINCBEMATIVO"].toString(), "2020-05-05T10:00:00");
    // The row held a 2020 date just before the save, so a value this recent can only be a new
    // stamp.
    EXPECT_GE(QDateTime::fromString(after["DTULTATU"].toString(), Qt::ISODate), before);
}

// Asked for them, a save answers the saved assets' rows as GetBem lists them (the joined names
// and the server's stamps included), read after the commit; a refused save answers its
// message and no rows.
TEST_P(AssetWriteTest, ASaveAskedForItsRowsAnswersThemAsTheListHasThem)
{
    // Uses m_fields as it stands at the time of the call, so assets() has to come first here as
    // well.
    const auto saveReturning = [this](const QJsonArray &changes) {
        const QJsonObject set{{"fields", m_fields}, {"changes", changes}};
        return call("SetBem", {QJsonObject{{"var", set}}, QJsonObject{{"str", "RETORNAR"}}}, m_token);
    };
    const auto rowsOf = [](const QJsonObject &answer) {
        return answer["result"].toObject()["value"].toObject()["rows"].toArray();
    };
    const Record mesa = assets().value("0000000001");
    const QJsonObject updated = saveReturning({upd(mesa, mesa.with({{"NMBEMATIVO", "Mesa oval"}}))});
    ASSERT_FALSE(updated.contains("error")) << errorText(updated).toStdString();
    ASSERT_EQ(rowsOf(updated).size(), 1);
    const Record listed = assets().value("0000000001");
    EXPECT_EQ(listed["NMBEMATIVO"].toString(), "Mesa oval");
    // Compared with a list fetched after the save, which covers joined names and stamps without
    // naming each column.
    EXPECT_EQ(rowsOf(updated)[0].toArray(), listed.row);
    EXPECT_EQ(updated["result"].toObject()["value"].toObject()["fields"].toArray(), m_fields);

    const QString number = prx("01");
    const QJsonObject inserted = saveReturning({ins(newAsset(number, "P09"))});
    ASSERT_FALSE(inserted.contains("error")) << errorText(inserted).toStdString();
    ASSERT_EQ(rowsOf(inserted).size(), 1);
    EXPECT_EQ(rowsOf(inserted)[0].toArray(), assets().value(number).row);

    // A fresh number with the code P09 stored a moment ago, so the patrimony code is the only
    // possible reason for the refusal.
    const QJsonObject refused = saveReturning({ins(newAsset(prx("01"), "P09"))});
    EXPECT_EQ(errorText(refused), PatrimonyUsed);
    EXPECT_FALSE(refused.contains("result"));
}

// Inside the save, every coded field must name a row of its register, with the message the
// screen's own lookup gives and the field named in the error; an update is held only to the
// codes it changes (or whose parent code it changes).
TEST_P(AssetWriteTest, ABadCodedFieldIsRefusedWithTheScreensMessageAndItsField)
{
    // Registered but with status 'I', which separates "Fornecedor inativo." from "Fornecedor não
    // cadastrado." in the cases below.
    sql("INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN, NMFANTFORN, IDSITUCADA)"
        " VALUES ('F1', '11222333000144', 'J', 'Fornecedora Ltda', 'Fornecedora', 'I')");
    // The maker must exist for the model case to get past the maker check; its name also appears
    // in that message, "(Acme)".
    sql("INSERT INTO FABRICANTE (CDFABRIC, NMFABRIC) VALUES ('0000000001', 'Acme')");
    // This centre exists in CENTCUST, yet the case with "0002" expects it to be refused: a row in
    // this table alone does not make a centre acceptable for the asset.
    sql("INSERT INTO CENTCUST (CDCENTCUST, NMCENTCUST) VALUES ('0002', 'Fábrica')");
    // Answers message and field name together; both are empty if the save goes through.
    const auto refusal = [this](const QJsonArray &changes) {
        const QJsonObject set{{"fields", m_fields}, {"changes", changes}};
        const QJsonObject r = call("SetBem", {QJsonObject{{"var", set}}, QJsonObject{{"str", ""}}}, m_token);
        const QJsonObject e = r["error"].toObject();
        return std::make_pair(e["message"].toString(), e["data"].toObject()["field"].toString());
    };
    // One number and one patrimony code serve all the cases, which works only because no refused
    // insert stores anything.
    const QString number = prx("01");
    const struct {
        FieldValues values;
        const char *field, *message;
    } cases[] = {
        {{{"NRINSJURFORN", "99888777000166"}}, "NRINSJURFORN", "Fornecedor não cadastrado."},
        {{{"NRINSJURFORN", "11222333000144"}}, "NRINSJURFORN", "Fornecedor inativo."},
        {{{"SGUNIDADE", "KG"}}, "SGUNIDADE", "Unidade não cadastrada."},
        {{{"CDGRUPOBEM", "000009"}}, "CDGRUPOBEM", "Grupo de Bem não cadastrado."},
        {{{"CDCLASSIFICABEM", "000009"}}, "CDCLASSIFICABEM", "Classificação não cadastrada."},
        {{{"CDTIPODEPREC", "000009"}}, "CDTIPODEPREC", "Tipo Depreciação não cadastrado."},
        {{{"CDREGIMEBEM", "000009"}}, "CDREGIMEBEM", "Regime de propriedade não cadastrado."},
        {{{"CDFILIAL", "0009"}}, "CDFILIAL", "Filial não cadastrada."},
        {{{"CDCENTCUST", "0002"}}, "CDCENTCUST", "Centro de custo não cadastrado."},
        {{{"CDSETOR", "0001"}}, "CDSETOR", "Setor informado não pertence ao centro de custo do bem."},
        {{{"CDOPERADOR", "NINGUEM"}}, "CDOPERADOR", "Operador não cadastrado."},
        {{{"CDESTCONSERVA", "000009"}}, "CDESTCONSERVA", "Estado de Conservação não cadastrado."},
        {{{"CDFABRIC", "0000000009"}}, "CDFABRIC", "Fabricante não cadastrado."},
        {{{"CDFABRIC", "0000000001"}, {"CDMODELO", "0000000009"}},
         "CDMODELO",
         "Modelo não cadastrado para o fabricante (Acme)."},
        {{{"CDBEMPRINCIPAL", "0000000099"}}, "CDBEMPRINCIPAL", "Bem Principal não cadastrado."},
    };
    for (const auto &c : cases) {
        // The case's values are applied over a complete, acceptable new asset, so the bad code is
        // the only thing wrong with it.
        const auto [message, field] = refusal({ins(newAsset(number, "P20").with(c.values))});
        EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.field;
        EXPECT_EQ(field, c.field);
    }
    EXPECT_EQ(count("CDBEMATIVO = '" + number + "'"), 0) << "nothing stored";

    // An update: a changed code is checked, one it leaves as stored is not.
    sql("UPDATE BEMATIVO SET CDFORNECED = 'F1' WHERE CDBEMATIVO = '0000000004'"); // inactive since
    const Record armario = assets().value("0000000004");
    EXPECT_EQ(refusal({upd(armario, armario.with({{"CDGRUPOBEM", "000009"}}))}),
              std::make_pair(QStringLiteral("Grupo de Bem não cadastrado."), QStringLiteral("CDGRUPOBEM")));
    // Accepted although supplier F1 is inactive, because CDFORNECED is the same in both images. An
    // insert naming this supplier was refused above.
    EXPECT_EQ(setBem({upd(armario, armario.with({{"NMBEMATIVO", "Armário alto"}}))}), QString());
    EXPECT_EQ(nameOf("0000000004"), "Armário alto");
}

TEST_P(AssetWriteTest, StaleUpdateRefusesTheWholeSet)
{
    // Taken before the direct UPDATE below, which is what makes the record of asset 1 stale.
    const QHash<QString, Record> list = assets();
    const Record mesa = list.value("0000000001"), armario = list.value("0000000004");
    sql("UPDATE BEMATIVO SET NMBEMATIVO = 'Mesa (outra estação)' WHERE CDBEMATIVO = '0000000001'");

    // The fine change comes first, so it was applied before the conflict rolled it back.
    EXPECT_EQ(setBem({upd(armario, armario.with({{"NMBEMATIVO", "Armário alto"}})),
                      upd(mesa, mesa.with({{"NMBEMATIVO", "Mesa redonda"}}))}),
              store::ChangeSetApplier::ConflictMessage);
    EXPECT_EQ(nameOf("0000000004"), "Armário");
    EXPECT_EQ(nameOf("0000000001"), "Mesa (outra estação)");
    // The rolled-back change to asset 4 must not leave its operator stamp behind either.
    EXPECT_EQ(count("CDOPERATUBEM = 'ANA'"), 0);

    // A change of another field of the same stale record keeps the other workstation's name.
    ASSERT_EQ(setBem({upd(mesa, mesa.with({{"DSLOCALBEMATIVO", "Sala 2"}}))}), QString());
    // The old image still says "Mesa", but the name is equal in old and new, so it is neither
    // checked against the stored row nor written back.
    EXPECT_EQ(nameOf("0000000001"), "Mesa (outra estação)");
    // Both images carried RUI in CDOPERATUBEM: an operator left unchanged is accepted and replaced
    // by the connected one, whereas a different code put there by the client is refused in the
    // cases of the next test.
    EXPECT_EQ(count("DSLOCALBEMATIVO = 'Sala 2' AND CDOPERATUBEM = 'ANA'"), 1);
}

TEST_P(AssetWriteTest, RefusedSavesStoreNothing)
{
    const QHash<QString, Record> list = assets();
    const Record mesa = list.value("0000000001"), armario = list.value("0000000004");
    // Reserved once, as 5 and 6, and reused by the cases; they stay free as long as each refusal
    // stores nothing.
    const QString n1 = prx("01"), n2 = prx("01");
    // Where a set has two changes, the acceptable one comes first, so a save that stopped at the
    // bad change without undoing the earlier one would show in the counts and names checked
    // afterwards.
    const struct {
        const char *name;
        QJsonArray changes;
        QString error;
    } cases[] = {
        {"inclusion operator of someone else",
         {ins(newAsset(n1, "P10").with({{"CDOPERINCBEM", "RUI"}}))},
         "O operador informado em CDOPERINCBEM (RUI) não é o operador conectado."},
        {"update operator of someone else",
         {ins(newAsset(n1, "P10")), upd(armario, armario.with({{"NMBEMATIVO", "X"}, {"CDOPERATUBEM", "BIA"}}))},
         "O operador informado em CDOPERATUBEM (BIA) não é o operador conectado."},
        {"insert without a number", {ins(newAsset("", "P10"))}, "Número do bem deve ser informado."},
        {"insert of another company",
         {upd(armario, armario.with({{"NMBEMATIVO", "X"}})), ins(newAsset(n1, "P10", "02"))},
         "Os bens gravados juntos devem ser todos da empresa 01."},
        {"insert into an unknown company", {ins(newAsset(n1, "P10", "99"))}, "Empresa 99 não cadastrada."},
        {"patrimony code of another asset", {ins(newAsset(n1, "P10")), ins(newAsset(n2, "P01"))}, PatrimonyUsed},
        {"same new code twice in one set", {ins(newAsset(n1, "P10")), ins(newAsset(n2, "P10"))}, PatrimonyUsed},
        {"update to another asset's code", {upd(armario, armario.with({{"CDPATRIBEMATIVO", "P01"}}))}, PatrimonyUsed},
        {"asset number changed",
         {upd(armario, armario.with({{"CDBEMATIVO", n1}}))},
         "O número e a empresa de um bem não podem ser alterados."},
        {"insert of an existing number",
         {ins(newAsset("0000000004", "P10"))},
         "Já existe um registro com esta chave. Recarregue os dados e tente novamente."},
        {"deletion sent as a save",
         {upd(armario, armario.with({{"NMBEMATIVO", "X"}})), del(mesa)},
         "Exclusão de bem enviada sem o modo \"DELETAR\"."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(setBem(c.changes), c.error) << c.name;
    EXPECT_EQ(count("1 = 1"), 4);
    EXPECT_EQ(nameOf("0000000004"), "Armário");
    EXPECT_EQ(count("CDPATRIBEMATIVO = 'P04'"), 1);

    // Once allowed by the company, a written-off asset's code may be used again.
    sql("UPDATE BEMATIVO SET DTBAIXATOTABEMA = '2024-06-01 00:00:00' WHERE CDBEMATIVO = '0000000004'");
    // Asset 4 is now written off, but the company parameter is still 'N', so P04 remains taken.
    EXPECT_EQ(setBem({ins(newAsset(n1, "P04"))}), PatrimonyUsed);
    // Changed behind the running server's back: the next save has to see the new value without a
    // restart.
    sql("UPDATE PARAMEMPRESA SET IDUSAPTRBAIX = 'S' WHERE CDEMPRESA = '01'");
    EXPECT_EQ(setBem({ins(newAsset(n1, "P04"))}), QString());
    EXPECT_EQ(setBem({ins(newAsset(n2, "P03"))}), PatrimonyUsed) << "an active asset's code stays unique";
}

TEST_P(AssetWriteTest, DeletionsKeepPostingsAndAggregatesAndTakeDetailRegistersAlong)
{
    // One snapshot serves the whole test, since refused deletions leave the rows as they were and
    // the old images stay valid.
    const QHash<QString, Record> list = assets();
    const Record mesa = list.value("0000000001"), cadeira = list.value("0000000002"), torno = list.value("0000000003"),
                 armario = list.value("0000000004");
    // In the first case asset 4 could be deleted by itself; the refusal of asset 1 must bring it
    // back together with its suspension period. The changed row is imitated by altering the old
    // image instead of the table.
    const struct {
        const char *name;
        QJsonArray changes;
        QString error;
    } refused[] = {
        {"principal of another asset", {del(armario), del(mesa)}, Aggregated},
        {"asset with depreciation postings", {del(torno)}, HasPostings},
        {"row changed meanwhile",
         {del(armario.with({{"NMBEMATIVO", "Armário velho"}}))},
         store::ChangeSetApplier::ConflictMessage},
        {"a save in a deletion",
         {del(armario), upd(cadeira, cadeira.with({{"NMBEMATIVO", "X"}}))},
         "O modo \"DELETAR\" aceita apenas exclusões de bens."},
    };
    for (const auto &c : refused)
        EXPECT_EQ(setBem(c.changes, "DELETAR"), c.error) << c.name;
    EXPECT_EQ(count("1 = 1"), 4);
    EXPECT_EQ(value("SELECT COUNT(*) FROM SUSPBEMATIVO").toInt(), 1);

    // The aggregate goes first, so its principal is free by the time it is deleted.
    ASSERT_EQ(setBem({del(cadeira), del(mesa), del(armario)}, "deletar"), QString());
    // The mode was sent in lower case, so it is matched without regard to case. Three of the four
    // assets are gone.
    EXPECT_EQ(count("1 = 1"), 1);
    EXPECT_EQ(count("CDBEMATIVO = '0000000003'"), 1);
    // The suspension period belonged to asset 4 and went with it, while the posting counted next
    // belongs to asset 3, which was never deleted.
    EXPECT_EQ(value("SELECT COUNT(*) FROM SUSPBEMATIVO").toInt(), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM OPERDEPRECBEM").toInt(), 1);
}

TEST_P(AssetWriteTest, ConcurrentReservationsInTwoProcessesAreDistinct)
{
    // A second server process beside the fixture's own, so a lock held inside one process could
    // not keep the numbers apart.
    ServerProcess second;
    ASSERT_NO_FATAL_FAILURE(startServer(second));
    constexpr int Threads = 8, CallsEach = 10;
    // Guards the two result lists only. The calls are made outside it; holding it around them
    // would put the requests in a queue and the test would prove nothing.
    std::mutex lock;
    QStringList numbers, failures;
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&, t] {
            // Odd threads use the second process and even ones the first, four each. All send the
            // token obtained at login, so both processes must accept that session.
            const ServerProcess *server = t % 2 ? &second : &m_server;
            for (int i = 0; i < CallsEach; ++i) {
                const QJsonObject r = call("PrxBemAtivo", {QJsonObject{{"str", "01"}}}, m_token, server);
                std::lock_guard<std::mutex> g(lock);
                // Problems are collected as text and reported after the threads have ended, with
                // the complete answer for each.
                if (r.contains("error") || !r["result"].toObject()["value"].isString())
                    failures.append(QJsonDocument(r).toJson(QJsonDocument::Compact));
                else
                    numbers.append(r["result"].toObject()["value"].toString());
            }
        });
    // The lists are read without the lock from here on, so every thread must have finished.
    for (std::thread &w : workers)
        w.join();
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
    QStringList expected;
    // 80 calls starting after asset 4 must give 5 to 84, padded to ten digits: 5 becomes
    // "0000000005".
    for (int n = 5; n < 5 + Threads * CallsEach; ++n)
        expected.append(QString("%1").arg(n, 10, 10, QChar('0')));
    // Threads finish in no fixed order. With equal lengths and leading zeros, sorting as text is
    // the same as sorting by number, and the comparison then reveals duplicates as well as gaps.
    numbers.sort();
    EXPECT_EQ(numbers, expected);
    // The counter holds the last number handed out, 4 + 80 = 84, not the next free one.
    EXPECT_EQ(value("SELECT NRULTIMO FROM NUMERACAO WHERE CDEMPRESA = '01' AND IDNUMERACAO = 'BEMATIVO'").toInt(),
              4 + Threads * CallsEach);
}

// Parameterised tests run only once they are instantiated, so this line is what makes the cases
// above run on the engines.
QPX_BACKENDS(AssetWriteTest);

} // namespace
