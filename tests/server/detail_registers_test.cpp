// The asset's detail registers through a real qpx-server on both engines: specifications,
// accounting parameters, apportionment and suspension periods, what each change set refuses,
// the loads from the group, and the rules under two writers racing.
#include "Backend.h"
#include "RpcJson.h"
#include "TestTables.h"
#include "rpc/Password.h"
#include "rules/Suspension.h"
#include "store/ChangeSetApplier.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <mutex>
#include <thread>

using namespace qpx;
using namespace qpx::test;

namespace {

// A change-set builder for one data set: rows are given by field name, the rest null.
struct SetOf {
    // The order here fixes the position of every value that row() writes.
    QVector<std::pair<QString, QString>> fields; // name, type

    // Size is 250 for every field whatever its type. It does not stand for the real limit: the
    // suspension test sends a reason of 4001 characters and expects the rule's own message about
    // 4000.
    QJsonArray fieldList() const
    {
        QJsonArray out;
        for (const auto &[name, type] : fields)
            out.append(QJsonObject{{"name", name}, {"type", type}, {"size", 250}});
        return out;
    }
    // Walks the fields, not the given values, so a missing name still takes its place and a name
    // outside the list is dropped without notice. A share() row, for example, has no NMFILIAL, and
    // its fifth place stays empty.
    QJsonArray row(const QJsonObject &values) const
    {
        QJsonArray out;
        for (const auto &f : fields)
            out.append(values.value(f.first));
        return out;
    }
    QJsonObject ins(const QJsonObject &n) const { return {{"op", "insert"}, {"new", row(n)}}; }
    // Columns left out of both objects are empty in both images and so do not count as changed. A
    // column named only in the old one reads as being cleared.
    QJsonObject upd(const QJsonObject &o, const QJsonObject &n) const
    {
        return {{"op", "update"}, {"old", row(o)}, {"new", row(n)}};
    }
    QJsonObject del(const QJsonObject &o) const { return {{"op", "delete"}, {"old", row(o)}}; }
    QJsonObject set(const QJsonArray &changes) const { return {{"fields", fieldList()}, {"changes", changes}}; }
};

const SetOf Suspensions{{{"CDEMPRESA", "string"},
                         {"CDBEMATIVO", "string"},
                         {"DTINISUSPATIVO", "datetime"},
                         {"DTFINSUSPATIVO", "datetime"},
                         {"DSMOTISUSPATIVO", "string"}}};
const SetOf Apportionments{{{"CDBEMATIVO", "string"},
                            {"CDFILICCUST", "string"},
                            {"CDEMPRESA", "string"},
                            {"CDCENTCUSBEM", "string"},
                            {"NMFILIAL", "string"},
                            {"NMCENTCUST", "string"},
                            {"VRRATEBEM", "float"}}};
const SetOf Especificacoes{{{"CDEMPRESA", "string"},
                            {"CDBEMATIVO", "string"},
                            {"CDESPECIFICABEM", "string"},
                            {"CDOPERATUESPBE", "string"},
                            {"DTULTATU", "datetime"},
                            {"CDOPERINCESPBE", "string"},
                            {"DTINCESPBE", "datetime"},
                            {"NMESPECIFICABEM", "string"},
                            {"IDESPECIFICABEM", "string"},
                            {"DSESPECBEMATIVO", "string"},
                            {"DTESPECBEMATIVO", "datetime"},
                            {"VRESPECBEMATIVO", "string"},
                            {"VALOR", "string"}}};
const SetOf Accounts{{{"CDEMPRESA", "string"},
                      {"CDBEMATIVO", "string"},
                      {"CDTIPOCONTABEM", "string"},
                      {"CDHISTPADR", "string"},
                      {"DSHISTPADR", "string"},
                      {"CDCONTCTBLBEM", "string"},
                      {"CDOPEATUCTBLBEM", "string"},
                      {"DTULTATU", "datetime"},
                      {"CDOPEINCCTBLBEM", "string"},
                      {"DTINCLUCTBLBEM", "datetime"},
                      {"NMCONTCTBL", "string"},
                      {"NMTIPOCONTABEM", "string"}}};

const QString Asset = "0000000001"; // group 000001, which proposes specifications and accounts
// In the same group as Asset and differing in its write-off date, so a refusal on it comes from
// the write-off and not from the group.
const QString WrittenOff = "0000000002";
const QString Bare = "0000000003"; // group 000002, which proposes nothing

// Dates are given as yyyy-MM-dd and sent as midnight. Both are always present, so a row lacking
// one has to be built by hand.
QJsonObject period(const QString &asset, const QString &start, const QString &end, const QString &reason = "Parado")
{
    return {{"CDEMPRESA", "01"},
            {"CDBEMATIVO", asset},
            {"DTINISUSPATIVO", start + "T00:00:00"},
            {"DTFINSUSPATIVO", end + "T00:00:00"},
            {"DSMOTISUSPATIVO", reason}};
}

// Leaves the names of branch and cost centre out, as an insert needs only their codes.
QJsonObject share(const QString &branch, const QString &centre, double percent, const QString &asset = Asset)
{
    return {{"CDEMPRESA", "01"},
            {"CDBEMATIVO", asset},
            {"CDFILICCUST", branch},
            {"CDCENTCUSBEM", centre},
            {"VRRATEBEM", percent}};
}

class DetailRegistersTest : public ServedTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(initSchemaWithServer());
        addOperator(m_db, "ANA", "Ana Souza", m_secret);
        sql("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Alfa'), ('02', 'Beta')");
        sql("INSERT INTO GRUPOBEM (CDEMPRESA, CDGRUPOBEM, NMGRUPOBEM) VALUES ('01', '000001', 'Máquinas'),"
            " ('01', '000002', 'Móveis')");
        sql("INSERT INTO BEMATIVO (CDEMPRESA, CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, CDGRUPOBEM, DTBAIXATOTABEMA) VALUES "
            "('01', '0000000001', 'P01', 'Torno', '000001', NULL), "
            "('01', '0000000002', 'P02', 'Prensa', '000001', '2024-06-30 00:00:00'), "
            "('01', '0000000003', 'P03', 'Mesa', '000002', NULL)");
        sql("INSERT INTO FILIAL (CDFILIAL, CDEMPRESA, NMFILIAL) VALUES ('0001', '01', 'Matriz'), ('0002', '01', 'Loja'),"
            " ('0009', '02', 'Outra')");
        sql("INSERT INTO CENTCUST (CDCENTCUST, NMCENTCUST) VALUES ('0010', 'Produção'), ('0020', 'Vendas'),"
            " ('0030', 'Administração')");
        sql("INSERT INTO CENTCUSTFIL (CDFILIAL, CDCENTCUST) VALUES ('0001', '0010'), ('0001', '0020'), ('0001', '0030'),"
            " ('0002', '0010'), ('0009', '0010')");
        sql("INSERT INTO ESPECIFICABEM (CDEMPRESA, CDESPECIFICABEM, NMESPECIFICABEM, IDESPECIFICABEM) VALUES "
            "('01', '000001', 'Número de série', '03'), ('01', '000002', 'Garantia até', '01'),"
            " ('01', '000003', 'Potência', '02')");
        sql("INSERT INTO ESPECGRUPOBEM (CDEMPRESA, CDGRUPOBEM, CDESPECIFICABEM) VALUES ('01', '000001', '000001'),"
            " ('01', '000001', '000003')");
        sql("INSERT INTO HISTPADR (CDHISTPADR, DSHISTPADR) VALUES ('0007', 'Depreciação do mês')");
        sql("INSERT INTO CONTCTBL (CDCONTCTBL, CDCONTREDU, NMCONTCTBL, IDTIPOCONTA) VALUES"
            " ('1', '1', 'Ativo', 'S'), ('1230101', '55', 'Máquinas', 'A'), ('3310101', '77', 'Despesa', 'A')");
        sql("INSERT INTO TIPOCONTABEM (CDEMPRESA, CDTIPOCONTABEM, NMTIPOCONTABEM) VALUES ('01', '000001', 'Custo'),"
            " ('01', '000002', 'Despesa'), ('01', '000003', 'Baixa')");
        sql("INSERT INTO CTBLGRUPOBEM (CDEMPRESA, CDGRUPOBEM, CDTIPOCONTABEM, CDCONTCTBLGRBEM, CDHISTPADR) VALUES"
            " ('01', '000001', '000001', '1230101', '0007'), ('01', '000001', '000002', '3310101', NULL)");
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(serveAndLogin());
    }

    static QJsonArray strs(const QStringList &args)
    {
        QJsonArray out;
        for (const QString &a : args)
            out.append(QJsonObject{{"str", a}});
        return out;
    }
    // The rows of a Get… packet as name → value objects.
    QList<QJsonObject> rows(const QString &method, const QJsonArray &params)
    {
        const QJsonObject r = call(method, params);
        EXPECT_FALSE(r.contains("error")) << method.toStdString() << ": " << errorText(r).toStdString();
        const QJsonObject pkt = r["result"].toObject()["value"].toObject();
        const QJsonArray fields = pkt["fields"].toArray();
        QList<QJsonObject> out;
        for (const QJsonValue &row : pkt["rows"].toArray()) {
            QJsonObject o;
            for (int i = 0; i < fields.size(); ++i)
                o[fields[i].toObject()["name"].toString()] = row.toArray().at(i);
            out.append(o);
        }
        return out;
    }
    // Sends a change set; the error message, empty on success.
    QString send(const QString &method, const QJsonObject &set, const ServerProcess *server = nullptr)
    {
        const QJsonObject r = call(method, {QJsonObject{{"var", set}}}, m_token, server);
        return r.contains("error") ? errorText(r) : QString();
    }
    int count(const QString &table, const QString &asset = Asset)
    {
        return value("SELECT COUNT(*) FROM " + table + " WHERE CDEMPRESA = '01' AND CDBEMATIVO = ?", {asset}).toInt();
    }
};

// ---------------------------------------------------------------- the suspension rule

TEST(SuspensionRule, OverlapIsInclusiveAndTheSameStartIsThePeriodBeingEdited)
{
    const rules::SuspensionPeriod stored{"01", "X", QDate(2024, 3, 1), QDate(2024, 3, 31), {}};
    // Two periods conflict when they share at least one day. One ending on 1 March meets the
    // stored first day; one ending on 29 February, the last day of that month in 2024, misses it
    // by a day.
    const struct {
        const char *name;
        QDate start, end;
        bool conflicts;
    } cases[] = {
        {"inside", {2024, 3, 10}, {2024, 3, 20}, true},
        {"ends on its first day", {2024, 2, 1}, {2024, 3, 1}, true},
        {"starts on its last day", {2024, 3, 31}, {2024, 4, 30}, true},
        {"covers it", {2024, 1, 1}, {2024, 12, 31}, true},
        {"the day before", {2024, 2, 1}, {2024, 2, 29}, false},
        {"the day after", {2024, 4, 1}, {2024, 4, 30}, false},
        {"same start: the period itself", {2024, 3, 1}, {2024, 5, 31}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rules::suspensionConflicts(stored, c.start, c.end), c.conflicts) << c.name;
    // The null date as fourth argument says that no stored period is being edited, as for an
    // insert. The calls above omit it, and there an equal start marks the stored period as the one
    // being edited.
    EXPECT_TRUE(rules::suspensionConflicts(stored, QDate(2024, 3, 1), QDate(2024, 5, 31), QDate()))
        << "without a period to leave out, the same start conflicts";
    EXPECT_EQ(rules::suspensionPeriodError({}, QDate(2024, 1, 2)), "Data inicial deve ser informada.");
    EXPECT_EQ(rules::suspensionPeriodError(QDate(2024, 1, 2), {}), "Data final deve ser informada.");
    // The end must come strictly after the start, so equal dates are refused and 1 to 2 March is
    // the shortest period accepted.
    EXPECT_EQ(rules::suspensionPeriodError(QDate(2024, 3, 1), QDate(2024, 3, 1)),
              "Data final deve ser maior que a data inicial.");
    EXPECT_EQ(rules::suspensionPeriodError(QDate(2024, 3, 1), QDate(2024, 3, 2)), QString());
}

TEST_P(DetailRegistersTest, SuspensionConflictsOneAssetAndManyInOneRead)
{
    // One row per asset would not show whether a period of the same asset is missed. The dates are
    // also written with both a space and a T, and the first check below needs both forms to be
    // found.
    sql("INSERT INTO SUSPBEMATIVO (CDEMPRESA, CDBEMATIVO, DTINISUSPATIVO, DTFINSUSPATIVO) VALUES "
        "('01', '0000000001', '2024-03-01 00:00:00', '2024-03-31 00:00:00'), "
        "('01', '0000000001', '2024-06-01T00:00:00', '2024-06-30T00:00:00'), "
        "('01', '0000000003', '2024-03-15 00:00:00', '2024-04-15 00:00:00')");
    // Asks the server for the conflicts of one asset and keeps the date part of each start, ten
    // characters, so the time does not matter to the comparison.
    auto vd = [&](const QString &asset, const char *start, const char *end) {
        QStringList starts;
        for (const QJsonObject &r : rows("VdSuspensao", {QJsonObject{{"str", asset}}, QJsonObject{{"str", "01"}},
                                                         QJsonObject{{"date", QString(start) + "T00:00:00"}},
                                                         QJsonObject{{"date", QString(end) + "T00:00:00"}}}))
            starts.append(r["DTINISUSPATIVO"].toString().left(10));
        return starts;
    };
    // 20 March falls within the first period and 1 June is the first day of the second, so both
    // come back, in order of start.
    EXPECT_EQ(vd(Asset, "2024-03-20", "2024-06-01"), QStringList({"2024-03-01", "2024-06-01"}));
    // This fills the gap between the two periods exactly, from the day after one to the day before
    // the other.
    EXPECT_EQ(vd(Asset, "2024-04-01", "2024-05-31"), QStringList());
    EXPECT_EQ(vd(Asset, "2024-03-01", "2024-03-10"), QStringList()) << "the period being edited is left out";

    // An empty asset list means every asset of the company. 20 to 25 March meets the March period
    // of the first asset and the one from 15 March of the third, but not the June period, hence
    // two keys and a single entry for Asset.
    QHash<QString, QVector<rules::SuspensionPeriod>> all =
        rules::conflictingSuspensionsByAsset(m_db, "01", {}, QDate(2024, 3, 20), QDate(2024, 3, 25));
    EXPECT_EQ(all.keys().size(), 2);
    EXPECT_EQ(all.value(Asset).size(), 1);
    EXPECT_EQ(all.value(Bare).value(0).start, QDate(2024, 3, 15));
    // Naming an asset narrows the same search: Asset still has a conflict on these days but must
    // no longer appear.
    all = rules::conflictingSuspensionsByAsset(m_db, "01", {Bare}, QDate(2024, 3, 20), QDate(2024, 3, 25));
    EXPECT_EQ(all.keys(), QList<QString>({Bare}));
    EXPECT_TRUE(rules::conflictingSuspensionsByAsset(m_db, "02", {}, QDate(2024, 3, 20), QDate(2024, 3, 25)).isEmpty());
}

TEST_P(DetailRegistersTest, SuspensionSetKeepsThePeriodRules)
{
    // This one stored row is what each refused set below must leave as it is.
    ASSERT_EQ(send("SetSuspensao", Suspensions.set({Suspensions.ins(period(Asset, "2024-03-01", "2024-03-31"))})), "");
    const QJsonObject stored = period(Asset, "2024-03-01", "2024-03-31");
    // Each case breaks one rule. The first insert starts on 31 March, the last stored day, and the
    // second repeats the stored start, which shows that an equal start is tolerated for an edit
    // but not for a new row. The moved period would fit the other asset's days, so only the change
    // of asset is at fault.
    const struct {
        const char *name;
        QJsonObject change;
        QString error;
    } cases[] = {
        {"overlapping insert", Suspensions.ins(period(Asset, "2024-03-31", "2024-04-10")), "Suspensão já cadastrada."},
        {"second period on the same start", Suspensions.ins(period(Asset, "2024-03-01", "2024-03-05")),
         "Suspensão já cadastrada."},
        {"same day", Suspensions.ins(period(Asset, "2024-05-01", "2024-05-01")),
         "Data final deve ser maior que a data inicial."},
        {"no end",
         Suspensions.ins(
             QJsonObject{{"CDEMPRESA", "01"}, {"CDBEMATIVO", Asset}, {"DTINISUSPATIVO", "2024-05-01T00:00:00"}}),
         "Data final deve ser informada."},
        {"reason over 4000", Suspensions.ins(period(Asset, "2024-05-01", "2024-05-02", QString(4001, 'x'))),
         "O motivo da suspensão aceita no máximo 4000 caracteres."},
        {"written-off asset", Suspensions.ins(period(WrittenOff, "2024-05-01", "2024-05-02")),
         "Bem baixado: seus registros não podem ser alterados."},
        {"moved onto another asset", Suspensions.upd(stored, period(Bare, "2024-03-01", "2024-03-31")),
         "Um registro não pode ser passado para outro bem."},
    };
    for (const auto &c : cases) {
        // A good row first: the refusal must take it back too.
        const QJsonObject set = Suspensions.set({Suspensions.ins(period(Asset, "2025-01-01", "2025-01-31")), c.change});
        EXPECT_EQ(send("SetSuspensao", set), c.error) << c.name;
        // A count of 2 would mean that the good row stayed although its set was refused.
        EXPECT_EQ(count("SUSPBEMATIVO"), 1) << c.name;
    }
    // The period may grow over its own days, and its reason alone may change.
    ASSERT_EQ(send("SetSuspensao",
                   Suspensions.set({Suspensions.upd(stored, period(Asset, "2024-03-01", "2024-04-15", "Reforma"))})),
              "");
    EXPECT_EQ(value("SELECT DSMOTISUSPATIVO FROM SUSPBEMATIVO WHERE CDBEMATIVO = ?", {Asset}).toString(), "Reforma");
    const QList<QJsonObject> list = rows("getSuspensao", strs({"01", Asset}));
    // Fatal, because the lines below index the first element.
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0]["DTFINSUSPATIVO"].toString(), "2024-04-15T00:00:00");
    // The row goes back just as the server answered it, so the dates it sends out must also be
    // accepted in an old image.
    ASSERT_EQ(send("SetSuspensao", Suspensions.set({Suspensions.del(list[0])})), "");
    EXPECT_EQ(count("SUSPBEMATIVO"), 0);
}

// ---------------------------------------------------------------- apportionment

TEST_P(DetailRegistersTest, ApportionmentTotalsDuplicatesAndRegisteredCodes)
{
    // T in place of a code asks for the whole list; a real code asks whether that one is allowed.
    EXPECT_EQ(rows("VdFilialRat", strs({"01", "T"})).size(), 2) << "the company's branches only";
    EXPECT_EQ(rows("VdFilialRat", strs({"01", "0009"})).size(), 0);
    // Here the cost centre comes first and the branch second, and the list holds the three linked
    // to branch 0001.
    EXPECT_EQ(rows("VdCentCustRat", strs({"T", "0001"})).size(), 3);
    EXPECT_EQ(rows("VdCentCustRat", strs({"0020", "0002"})).size(), 0);

    // Three times 33.33 is 99.99, which leaves room for 0.01 and no more. The cases below depend
    // on that.
    const auto a = share("0001", "0010", 33.33), b = share("0001", "0020", 33.33), c = share("0001", "0030", 33.33);
    ASSERT_EQ(
        send("SetRateio", Apportionments.set({Apportionments.ins(a), Apportionments.ins(b), Apportionments.ins(c)})),
        "")
        << "99.99 may be stored: only leaving the page asks for 100";
    // 0.02 brings the total to 100.01 and is refused for it. The rows with a bad code use 0.01,
    // which gives exactly 100, so the total cannot be what refuses them. The duplicate case moves
    // the first row onto the pair of the second without changing the sum.
    const struct {
        const char *name;
        QJsonArray changes;
        QString error;
    } cases[] = {
        {"total above 100",
         {Apportionments.ins(share("0002", "0010", 0.02))},
         "A soma dos valores de rateio não pode ser maior que 100% ."},
        {"duplicate branch and cost centre",
         {Apportionments.upd(a, share("0001", "0020", 33.33))},
         "Rateio já Cadastrado."},
        {"zero", {Apportionments.ins(share("0002", "0010", 0))}, "Valor do rateio deve ser maior que zero."},
        {"foreign branch", {Apportionments.ins(share("0009", "0010", 0.01))}, "Filial não cadastrada."},
        {"cost centre of another branch",
         {Apportionments.ins(share("0002", "0020", 0.01))},
         "Centro de custo não cadastrado."},
        {"no cost centre", {Apportionments.ins(share("0002", "", 0.01))}, "Centro de Custo deve ser informado."},
    };
    for (const auto &k : cases) {
        EXPECT_EQ(send("SetRateio", Apportionments.set(k.changes)), k.error) << k.name;
        // The sum is read after each refusal, so a row that slipped in or changed would show at
        // once.
        EXPECT_DOUBLE_EQ(value("SELECT SUM(VRRATEBEM) FROM RATEIOBEM WHERE CDBEMATIVO = ?", {Asset}).toDouble(), 99.99);
    }
    // Lowering one row and raising another in one set is judged on the result.
    ASSERT_EQ(send("SetRateio", Apportionments.set({Apportionments.upd(c, share("0001", "0030", 33.334)),
                                                    Apportionments.upd(a, share("0001", "0010", 33.333))})),
              "");
    // The shares are now 33.333, 33.33 and 33.334, together 99.997. Rows come ordered by code, so
    // the first is branch 0001 with cost centre 0010, and its names come from the registers.
    const QList<QJsonObject> list = rows("GetRateio", strs({"01", Asset}));
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0]["NMFILIAL"].toString(), "Matriz");
    EXPECT_EQ(list[0]["NMCENTCUST"].toString(), "Produção");
    // The answer is the number of stored rows with this branch and cost centre: one for a pair
    // already used, none for a free one.
    EXPECT_EQ(rows("VdRateio", strs({Asset, "01", "0001", "0020"})).size(), 1);
    EXPECT_EQ(rows("VdRateio", strs({Asset, "01", "0002", "0010"})).size(), 0);
}

// A whole apportionment (60 % + 40 %): a set that takes rows or percent away must leave
// 100 % or nothing, so a deletion travels with the row that takes its place. Each refused
// set leaves the stored rows as they were.
TEST_P(DetailRegistersTest, ApportionmentSetsMayNotLeaveAWholeListShort)
{
    const auto a = share("0001", "0010", 60), b = share("0001", "0020", 40);
    const QString short_ = "Valor do rateio não pode ser menor que 100%.";
    const struct {
        const char *name;
        QJsonArray changes;
        QString error;
        double total; // stored afterwards
    } cases[] = {
        {"a deletion alone", {Apportionments.del(b)}, short_, 100},
        {"a lowered row alone", {Apportionments.upd(a, share("0001", "0010", 50))}, short_, 100},
        {"a deletion with a smaller replacement",
         {Apportionments.del(b), Apportionments.ins(share("0001", "0030", 30))},
         short_,
         100},
        {"a deletion with its replacement",
         {Apportionments.del(b), Apportionments.ins(share("0001", "0030", 40))},
         "",
         100},
        {"every row deleted", {Apportionments.del(a), Apportionments.del(share("0001", "0030", 40))}, "", 0},
        {"built up again a row at a time", {Apportionments.ins(share("0001", "0010", 60))}, "", 60},
        {"a short list lowered further", {Apportionments.upd(a, share("0001", "0010", 50))}, short_, 60},
        {"a short list completed", {Apportionments.ins(b)}, "", 100},
    };
    ASSERT_EQ(send("SetRateio", Apportionments.set({Apportionments.ins(a), Apportionments.ins(b)})), "");
    for (const auto &k : cases) {
        EXPECT_EQ(send("SetRateio", Apportionments.set(k.changes)), k.error) << k.name;
        EXPECT_DOUBLE_EQ(
            value("SELECT COALESCE(SUM(VRRATEBEM), 0) FROM RATEIOBEM WHERE CDBEMATIVO = ?", {Asset}).toDouble(),
            k.total)
            << k.name;
    }
}

// ---------------------------------------------------------------- specifications

TEST_P(DetailRegistersTest, EspecificacaoValuesFitTheirKindAndTheServerStampsTheRow)
{
    auto spec = [](const QString &code, const QJsonObject &values) {
        QJsonObject o{{"CDEMPRESA", "01"},       {"CDBEMATIVO", Asset},     {"CDESPECIFICABEM", code},
                      {"CDOPERINCESPBE", "ANA"}, {"CDOPERATUESPBE", "ANA"}, {"DTULTATU", "2001-01-01T00:00:00"}};
        for (auto it = values.begin(); it != values.end(); ++it)
            o[it.key()] = it.value();
        return o;
    };
    const struct {
        const char *name;
        QJsonObject row;
        QString error;
    } cases[] = {
        {"unregistered code", spec("000099", {{"DSESPECBEMATIVO", "x"}}), "Especificação não cadastrada."},
        {"no value", spec("000001", {}), "Valor deve ser informado."},
        {"date under a text kind", spec("000001", {{"DTESPECBEMATIVO", "2025-01-01T00:00:00"}}),
         "O valor informado não corresponde ao tipo da especificação."},
        {"text under a number kind", spec("000003", {{"DSESPECBEMATIVO", "muito"}}),
         "O valor informado não corresponde ao tipo da especificação."},
        {"number that is not one", spec("000003", {{"VRESPECBEMATIVO", "12,5,1"}}),
         "Valor da especificação não é um número."},
        {"number longer than its field", spec("000003", {{"VRESPECBEMATIVO", "1234567890"}}),
         "Valor da especificação não é um número."},
        {"text longer than its field", spec("000001", {{"DSESPECBEMATIVO", QString(251, 'x')}}),
         "O valor da especificação aceita no máximo 250 caracteres."},
        {"operator of another user", spec("000001", {{"DSESPECBEMATIVO", "SN1"}, {"CDOPERINCESPBE", "RUI"}}),
         "O operador informado em CDOPERINCESPBE (RUI) não é o operador conectado."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(send("SetEspecBemAtivo", Especificacoes.set({Especificacoes.ins(c.row)})), c.error) << c.name;
        EXPECT_EQ(count("ESPECBEMATIVO"), 0) << c.name;
    }
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    ASSERT_EQ(
        send("SetEspecBemAtivo",
             Especificacoes.set({Especificacoes.ins(spec("000003", {{"VRESPECBEMATIVO", "12,5"}})),
                                 Especificacoes.ins(spec("000002", {{"DTESPECBEMATIVO", "2026-05-31T00:00:00"}}))})),
        "");
    EXPECT_EQ(
        send("SetEspecBemAtivo", Especificacoes.set({Especificacoes.ins(spec("000003", {{"VRESPECBEMATIVO", "1"}}))})),
        "Especificação já cadastrada.");
    const QList<QJsonObject> list = rows("GetEspecBemAtivo", strs({"01", Asset}));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]["CDESPECIFICABEM"].toString(), "000002");
    EXPECT_EQ(list[0]["IDESPECIFICABEM"].toString(), "01");
    EXPECT_EQ(list[1]["VRESPECBEMATIVO"].toString(), "12,5");
    EXPECT_EQ(list[1]["NMESPECIFICABEM"].toString(), "Potência");
    EXPECT_GE(QDateTime::fromString(list[1]["DTULTATU"].toString(), Qt::ISODate), before)
        << "the client's clock is ignored";
    EXPECT_GE(QDateTime::fromString(list[1]["DTINCESPBE"].toString(), Qt::ISODate), before);

    // The lookup offers what the asset lacks; the check counts 0, 1 or 2 rows.
    EXPECT_EQ(rows("GetEspecificacao", strs({"01", Asset})).size(), 1);
    EXPECT_EQ(rows("GetVD_Especificacao", strs({"01", "000099", Asset})).size(), 0);
    EXPECT_EQ(rows("GetVD_Especificacao", strs({"01", "000001", Asset})).size(), 1);
    EXPECT_EQ(rows("GetVD_Especificacao", strs({"01", "000003", Asset})).size(), 2);
}

TEST_P(DetailRegistersTest, LoadsFromTheGroupAddWhatTheAssetLacks)
{
    // The asset already has one of the two specifications its group proposes, with a value that
    // the load must not overwrite.
    sql("INSERT INTO ESPECBEMATIVO (CDEMPRESA, CDBEMATIVO, CDESPECIFICABEM, DSESPECBEMATIVO) VALUES"
        " ('01', '0000000001', '000001', 'SN-ORIGINAL')");
    // This lists what the group proposes, including 000001 which the asset already has; leaving
    // that one out is the work of the load.
    EXPECT_EQ(rows("GetEspecBemAtivoGrupo", strs({"01", "000001", Asset})).size(), 2);
    EXPECT_EQ(rows("GetEspecBemAtivoGrupo", strs({"01", "000002", Bare})).size(), 0);
    EXPECT_EQ(rows("GetCtblGrupoBem", strs({"01", "000001", Asset})).size(), 2);

    // The arguments are company, asset, group and the operator twice. The server checks the group
    // against the asset and the operator against the session, as the refusals further down show.
    const QJsonObject spec = call("SetEspecBemAtivoGrupo", strs({"01", Asset, "000001", "ANA", "ANA"}));
    ASSERT_FALSE(spec.contains("error")) << errorText(spec).toStdString();
    // One row was there and 000003 was added. Three would mean that 000001 was inserted again.
    EXPECT_EQ(count("ESPECBEMATIVO"), 2);
    EXPECT_EQ(value("SELECT DSESPECBEMATIVO FROM ESPECBEMATIVO WHERE CDESPECIFICABEM = '000001'").toString(),
              "SN-ORIGINAL");
    EXPECT_EQ(value("SELECT CDOPERINCESPBE FROM ESPECBEMATIVO WHERE CDESPECIFICABEM = '000003'").toString(), "ANA");

    const QJsonObject ctbl = call("SetCtblBemAtivoGrupo", strs({"01", Asset, "000001", "ANA", "ANA"}));
    ASSERT_FALSE(ctbl.contains("error")) << errorText(ctbl).toStdString();
    const QList<QJsonObject> accounts = rows("GetCtblBemAtivo", strs({"01", Asset}));
    ASSERT_EQ(accounts.size(), 1) << "the group's row without a history is left for the user";
    EXPECT_EQ(accounts[0]["CDCONTCTBLBEM"].toString(), "1230101");
    // The load copies only the history code; its text is looked up when the rows are read.
    EXPECT_EQ(accounts[0]["DSHISTPADR"].toString(), "Depreciação do mês");

    // 000002 is a registered group, but this asset is in 000001. The caller's word on the group is
    // not enough.
    EXPECT_EQ(errorText(call("SetEspecBemAtivoGrupo", strs({"01", Asset, "000002", "ANA", "ANA"}))),
              "O grupo informado não é o grupo do bem.");
    EXPECT_EQ(errorText(call("SetEspecBemAtivoGrupo", strs({"01", Asset, "000001", "RUI", "RUI"}))),
              "O operador informado (RUI) não é o operador conectado.");
    // The group given is the right one for this asset, so only the write-off can be the reason.
    EXPECT_EQ(errorText(call("SetCtblBemAtivoGrupo", strs({"01", WrittenOff, "000001", "ANA", "ANA"}))),
              "Bem baixado: seus registros não podem ser alterados.");
    // A group with nothing to propose is no error: the call succeeds and adds no row.
    const QJsonObject none = call("SetEspecBemAtivoGrupo", strs({"01", Bare, "000002", "ANA", "ANA"}));
    EXPECT_FALSE(none.contains("error"));
    EXPECT_EQ(count("ESPECBEMATIVO", Bare), 0);
}

// ---------------------------------------------------------------- accounting parameters

TEST_P(DetailRegistersTest, AccountRowsNeedRegisteredCodesOncePerType)
{
    auto account = [](const QString &type, const QString &acc, const QString &hist) {
        return QJsonObject{{"CDEMPRESA", "01"},
                           {"CDBEMATIVO", Asset},
                           {"CDTIPOCONTABEM", type},
                           {"CDCONTCTBLBEM", acc},
                           {"CDHISTPADR", hist}};
    };
    // In each row one code is wrong and the other two are valid. History 7 is unknown although
    // 0007 exists, so codes are compared as text, with their leading zeros.
    const struct {
        const char *name;
        QJsonObject row;
        QString error;
    } cases[] = {
        {"unknown type", account("000009", "1230101", "0007"), "Tipo de Conta não cadastrada."},
        {"unknown account", account("000001", "999", "0007"), "Conta Contábil não cadastrada."},
        {"no history", account("000001", "1230101", ""), "Histórico padrão deve ser informado."},
        {"unknown history", account("000001", "1230101", "7"), "Histórico padrão não cadastrado."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(send("SetCtblBemAtivo", Accounts.set({Accounts.ins(c.row)})), c.error) << c.name;
    // One check after the loop is enough, as a row left by any of the cases would make it fail.
    EXPECT_EQ(count("CTBLBEMATIVO"), 0);
    ASSERT_EQ(send("SetCtblBemAtivo", Accounts.set({Accounts.ins(account("000001", "1.23.01.01", "0007"))})), "");
    EXPECT_EQ(value("SELECT CDCONTCTBLBEM FROM CTBLBEMATIVO").toString(), "1230101") << "stored without separators";
    // No operator was sent with the row, so the server must have filled it in from the session.
    EXPECT_EQ(value("SELECT CDOPEINCCTBLBEM FROM CTBLBEMATIVO").toString(), "ANA");
    // The account differs from the stored one but the type is the same, and an asset has one row
    // per type.
    EXPECT_EQ(send("SetCtblBemAtivo", Accounts.set({Accounts.ins(account("000001", "3310101", "0007"))})),
              "Tipo de Conta já cadastrada.");
    // As with specifications, 2 means registered and already on the asset, and 1 means registered
    // and still free.
    EXPECT_EQ(rows("GetVd_TipoConta", strs({"01", "000001", Asset})).size(), 2);
    EXPECT_EQ(rows("GetVd_TipoConta", strs({"01", "000002", Asset})).size(), 1);
    // The dotted form finds the account stored as 1230101, so separators are dropped in lookups
    // too.
    EXPECT_EQ(rows("GetVd_ContCtbl", strs({"1.23.01.01", "01", Asset})).size(), 1);
    // Of three types one is in use, which leaves two to offer. The account search below does not
    // subtract: it still includes 1230101.
    EXPECT_EQ(rows("GetPesqTipoContaBem", strs({"01", Asset})).size(), 2);
    EXPECT_EQ(rows("GetPesqContCtbl", strs({"01", Asset})).size(), 2) << "analytic accounts only";
}

// ---------------------------------------------------------------- two writers at once

// Each round two clients, on two server processes, send a set that the rule allows alone but
// not together; exactly one of them must win.
TEST_P(DetailRegistersTest, RacingWritersOneWinsTheOtherGetsTheRulesMessage)
{
    ServerProcess second;
    ASSERT_NO_FATAL_FAILURE(startServer(second));
    const struct {
        const char *name, *method, *table;
        QJsonObject first, other;
        QString message;
    } races[] = {
        {"overlapping periods", "SetSuspensao", "SUSPBEMATIVO",
         Suspensions.set({Suspensions.ins(period(Asset, "2024-03-01", "2024-03-31"))}),
         Suspensions.set({Suspensions.ins(period(Asset, "2024-03-15", "2024-04-15"))}), "Suspensão já cadastrada."},
        {"total above 100", "SetRateio", "RATEIOBEM",
         Apportionments.set({Apportionments.ins(share("0001", "0010", 60))}),
         Apportionments.set({Apportionments.ins(share("0001", "0020", 50))}),
         "A soma dos valores de rateio não pode ser maior que 100% ."},
    };
    constexpr int Rounds = 6;
    for (const auto &race : races)
        for (int round = 0; round < Rounds; ++round) {
            sql(QString("DELETE FROM %1").arg(race.table));
            std::atomic<bool> go{false};
            QString answers[2];
            std::thread a([&] {
                while (!go) {
                }
                answers[0] = send(race.method, race.first);
            });
            std::thread b([&] {
                while (!go) {
                }
                answers[1] = send(race.method, race.other, &second);
            });
            go = true;
            a.join();
            b.join();
            const int wins = int(answers[0].isEmpty()) + int(answers[1].isEmpty());
            EXPECT_EQ(wins, 1) << race.name << " round " << round << ": " << answers[0].toStdString() << " / "
                               << answers[1].toStdString();
            EXPECT_EQ(answers[0] + answers[1], race.message) << race.name;
            EXPECT_EQ(count(race.table), 1) << race.name;
        }
}

QPX_BACKENDS(DetailRegistersTest);

} // namespace
