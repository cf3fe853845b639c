// Every method that writes, taken from the table of rights, leaves its change in the history
// of its own transaction, and a refused or rolled-back one leaves none; on both engines, over
// the demonstration data.
#include "Backend.h"
#include "RpcJson.h"
#include "audit/History.h"
#include "rpc/MethodRights.h"
#include "schema/Schema.h"
#include "wire/Methods.h"
#include <QJsonArray>
#include <QJsonObject>
#include <functional>
#include <map>

using namespace qpx;
using namespace qpx::test;

namespace {

// The operator codes sign in the two sessions and are looked for in CDOPERADOR. Company is 02
// while the consulting operator has rights in 01 only, so no call made here in that name is within
// its rights.
const QString Admin = QStringLiteral("000000000099");   // the demo operator: administrator
const QString Consult = QStringLiteral("000000000098"); // consults company 01 only
const QString Company = QStringLiteral("02");

// This and the next four helpers each wrap one argument in an object whose single key tells the
// dispatcher its kind: S("02") becomes {"str":"02"}.
QJsonObject S(const QString &v)
{
    return {{"str", v}};
}
QJsonObject R(const QString &v)
{
    return {{"ref", v}};
}
QJsonObject N(double v)
{
    return {{"num", v}};
}
// Takes a day alone and adds midnight: "2025-06-02" is sent as "2025-06-02T00:00:00".
QJsonObject D(const QString &isoDay)
{
    return {{"date", isoDay + "T00:00:00"}};
}
// Passes any JSON through as it is. V({}) sends a null, because an empty QJsonValue is null, while
// an array goes whole, as in RegistraLeituras.
QJsonObject V(const QJsonValue &v)
{
    return {{"var", v}};
}

class WriteHistoryTest : public DispatchedTest {
protected:
    // The order matters: the schema before the data, the methods registered before the dispatcher
    // starts, and the sessions last, since they are opened for operators that come with the
    // demonstration data.
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(migrateSchema());
        QString error;
        ASSERT_TRUE(schema::fillDemo(m_db, dialect(), &error)) << error.toStdString();
        rpc::registerAllMethods(m_registry);
        startDispatcher();
        m_admin = m_sessions.open(m_db, dialect(), {Admin, Admin}).toLatin1();
        m_consult = m_sessions.open(m_db, dialect(), {Consult, Consult}).toLatin1();
    }

    // Sends one call through the dispatcher, with the token deciding whose rights apply. The fixed
    // last argument is the station, which the history check later looks for in DSESTACAO, so the
    // two must be changed together.
    QJsonObject callAs(const QByteArray &token, const QString &method, const QJsonArray &params)
    {
        return parseChecked(dispatched(Module).send(method, compact(params), token, QStringLiteral("10.4.5.6")));
    }
    // An administrator's call that must succeed: its answer.
    QJsonValue must(const QString &method, const QJsonArray &params)
    {
        // Reports a failure and goes on, since a fatal assertion can't be used in a function that
        // returns a value. After a refusal the caller gets whatever resultValue makes of the error
        // answer.
        const QJsonObject r = callAs(m_admin, method, params);
        EXPECT_FALSE(r.contains("error")) << method.toStdString() << ": " << errorText(r).toStdString();
        return resultValue(r);
    }
    // Trims, so that a code padded with blanks by its column compares equal to the plain one. A
    // null column gives an empty text.
    QString text(const QString &sql, const QVariantList &binds = {}) { return value(sql, binds).toString().trimmed(); }
    int count(const QString &sql, const QVariantList &binds = {}) { return value(sql, binds).toInt(); }
    // Besides counting, the tests use this number as the last NRHISTALTERACAO already stored. With
    // 40 rows, the new ones are those numbered above 40. That holds only while the numbers run
    // from 1 without gaps, so nothing may delete from this table or skip a number.
    int historyRows() { return count("SELECT COUNT(*) FROM HISTALTERACAO"); }

    // An asset of the company still in use, with no depreciation operation (its
    // classification may change) and no credit of tax 01.
    QString freeAsset(int nth = 0)
    {
        // Looks at the data afresh on each call, so an asset that an earlier case wrote off or
        // gave a credit is passed over. Two calls with no change between them return the same
        // asset; nth, counted from 0, is the way to get a different one. If none is left the
        // result is empty.
        return text("SELECT CDBEMATIVO FROM BEMATIVO B WHERE CDEMPRESA = ? AND DTBAIXATOTABEMA IS NULL"
                    " AND CDFILIAL IS NOT NULL AND CDCENTCUST IS NOT NULL"
                    " AND NOT EXISTS (SELECT 1 FROM OPERDEPRECBEM O WHERE O.CDEMPRESA = B.CDEMPRESA"
                    " AND O.CDBEMATIVO = B.CDBEMATIVO) AND NOT EXISTS (SELECT 1 FROM IMPOSTOBEM I"
                    " WHERE I.CDEMPRESA = B.CDEMPRESA AND I.CDBEMATIVO = B.CDBEMATIVO AND I.CDIMPOSTO = '01')"
                    " ORDER BY CDBEMATIVO LIMIT 1 OFFSET " +
                        QString::number(nth),
                    {Company});
    }
    QString assetField(const QString &asset, const QString &column)
    {
        // A column name can't be bound as a parameter, so it is joined into the text. Pass only
        // names written in this file.
        return text("SELECT " + column + " FROM BEMATIVO WHERE CDEMPRESA = ? AND CDBEMATIVO = ?", {Company, asset});
    }
    // Another branch and cost centre of the company than the asset's.
    std::pair<QString, QString> elsewhere(const QString &asset)
    {
        // Leaves out just the exact pair, so the place returned may share the asset's branch and
        // differ in cost centre alone, or the other way round. Callers can't assume that both
        // change. The fixed order makes the choice the same on each run.
        QSqlQuery q(m_db);
        q.prepare("SELECT F.CDFILIAL, C.CDCENTCUST FROM FILIAL F JOIN CENTCUSTFIL C ON C.CDFILIAL = F.CDFILIAL"
                  " WHERE F.CDEMPRESA = ? AND NOT (F.CDFILIAL = ? AND C.CDCENTCUST = ?)"
                  " ORDER BY F.CDFILIAL, C.CDCENTCUST");
        q.addBindValue(Company);
        q.addBindValue(assetField(asset, "CDFILIAL"));
        q.addBindValue(assetField(asset, "CDCENTCUST"));
        // With no other place the test is marked as failed but continues, and the pair returned
        // holds two empty texts.
        EXPECT_TRUE(q.exec() && q.next()) << "the company has one place only";
        return {q.value(0).toString().trimmed(), q.value(1).toString().trimmed()};
    }
    QJsonArray writeOff(const QString &asset)
    {
        // Only builds the arguments for BaixaBem; the caller makes the call. The date has to fall
        // in a month still open, which is why it is asked for each time and not written as a
        // constant.
        return {S(Company), S(asset), D(openDay()), S("BT"), S("VE"), N(0), N(0), N(100), S("1"), S("4521"), S("")};
    }
    // Asks the server each time, because closing a month moves the answer on. A case that needs
    // the same month twice must keep it in a variable.
    QString nextMonth() { return must("GetProxCompetencia", {S(Company)}).toString(); }
    // A day of the month after the last closed one, for a movement.
    QString openDay()
    {
        const QString month = nextMonth();
        // Turns month/year into an ISO day, always the tenth: "07/2026" gives "2026-07-10".
        return month.mid(3, 4) + "-" + month.left(2) + "-10";
    }
    // A credit of ICMS added to the asset, its installments all in open months.
    QJsonArray credit(const QString &asset)
    {
        // Written straight to the table, so the credit exists before GeraParcelaImposto is called
        // and adds nothing to the history. The asset must not have tax 01 yet, which freeAsset
        // makes sure of; from here on freeAsset no longer returns it.
        sql(QStringLiteral("INSERT INTO IMPOSTOBEM (CDEMPRESA, CDBEMATIVO, CDIMPOSTO, VRIMPOSTPAGOBEM)"
                           " VALUES ('%1', '%2', '01', 480)")
                .arg(Company, asset));
        // The 480 repeats the amount just stored in the credit, so change both together. As with
        // writeOff, the call itself is left to the caller.
        return {S(Company), S(asset), S("01"), N(10000), D("2025-06-02"), S("11"), S("04"), S("01"), S(""), N(480)};
    }
    // A count open over the whole company; its number.
    QString openCount() { return QString::number(must("AbreInventario", {S(Company), S("Anual"), V({})}).toInt()); }
    // Arguments for a reading of the asset in a place where it isn't registered.
    // MoveEncontradosOutroLocal depends on that: read where it belongs, the asset would have
    // nowhere to be moved. WS1 is the station that the check of the reading's own table looks for.
    QJsonArray read(const QString &count, const QString &asset, const QString &id)
    {
        const auto [branch, centre] = elsewhere(asset);
        return {S(Company), S(count),  S("WS1"), S(id), S(assetField(asset, "CDPATRIBEMATIVO")),
                S(branch),  S(centre), S("")};
    }

    QByteArray m_admin, m_consult;
};

// Each write method's case: what it needs set up (by the administrator) and its arguments,
// and the table its history names. A method whose change is kept as a record of its own
// names that table in ownRecord instead.
struct WriteCase {
    // Null when ownRecord is given, since the loop then looks at that table and never uses this
    // one.
    const char *table;
    // A function and not a ready list, because it also prepares the data. It runs just before its
    // method, on what the earlier cases left behind, so it must look for an asset in the right
    // state and can't count on a particular one.
    std::function<QJsonArray()> arguments;
    // Left null for most cases, which sends the loop to the history. When set, the table needs the
    // columns CDEMPRESA, CDOPERADOR and CDESTACAO, because the count filters by them.
    const char *ownRecord = nullptr;
};

// Walks the registered methods, not the list of cases, so a new method that writes fails here
// until it gets one. The cases share one database that isn't reset between them, and they run in
// the order of the registry, so no case may rely on another having run.
TEST_P(WriteHistoryTest, EveryWriteMethodLeavesItsChangeInTheHistoryAndARefusedOneNothing)
{
    const std::map<QString, WriteCase> cases{
        {"PrxBemAtivo", {"NUMERACAO", [&] { return QJsonArray{S(Company)}; }}},
        {"CadastAuto",
         {"BEMATIVO",
          [&] {
              // Picks a group other than the asset's present one, so that the call has something
              // to change. The asset's code is sent twice, as both ends of a range of one.
              const QString asset = freeAsset();
              const QString group = text("SELECT MIN(CDGRUPOBEM) FROM GRUPOBEM WHERE CDEMPRESA = ? AND CDGRUPOBEM <> ?",
                                         {Company, assetField(asset, "CDGRUPOBEM")});
              const QString code = assetField(asset, "CDPATRIBEMATIVO");
              return QJsonArray{S(group), S(""), S(""), S(Company), S(code), S(code), R(""), R(""), R(""), R("")};
          }}},
        {"SetSuspensaoLote",
         {"SUSPBEMATIVO",
          [&] {
              return QJsonArray{S(Company),      S("T"),          S("T"),      S(freeAsset()),
                                D("2026-03-01"), D("2026-04-30"), S("Reforma")};
          }}},
        {"prxFotoBem",
         {"NUMERACAO",
          [&] {
              return QJsonArray{S(Company), S(freeAsset())};
          }}},
        {"Atualiza_Ajuste",
         {"FOTOBEM",
          [&] {
              const QString asset = text("SELECT MIN(CDBEMATIVO) FROM FOTOBEM WHERE CDEMPRESA = ?", {Company});
              const QString number = text("SELECT MIN(NRSEQFOTOBEM) FROM FOTOBEM WHERE CDEMPRESA = ?"
                                          " AND CDBEMATIVO = ?",
                                          {Company, asset});
              // Reads the present value and sends the opposite, so that the row does change: "S"
              // becomes "N", and anything else, null included, becomes "S".
              const QString fit = text("SELECT IDAJUSFOTO FROM FOTOBEM WHERE CDEMPRESA = ? AND CDBEMATIVO = ?"
                                       " AND NRSEQFOTOBEM = ?",
                                       {Company, asset, number});
              return QJsonArray{S(fit == "S" ? "N" : "S"), S(Company), S(asset), S(number)};
          }}},
        {"Inclui_Obs",
         {"BEMATIVO",
          [&] {
              return QJsonArray{S("Revisado em campo"), S(Company), S(freeAsset())};
          }}},
        {"Manut_Foto",
         {"BEMATIVO",
          [&] {
              const QString asset = freeAsset();
              // Empties the date first, so the call finds a value to fill in and the change is
              // certain whatever the demonstration data held.
              sql(QStringLiteral("UPDATE BEMATIVO SET DTULTATU = NULL WHERE CDEMPRESA = '%1' AND CDBEMATIVO = '%2'")
                      .arg(Company, asset));
              return QJsonArray{S(Admin), S(Company), S(asset)};
          }}},
        {"SetEspecBemAtivoGrupo",
         {"ESPECBEMATIVO",
          [&] {
              // The group must have specifications of its own for the asset to receive any, hence
              // the join. The asset's rows are then deleted, so that those of the group are really
              // inserted and not already there.
              const QString asset = text("SELECT MIN(B.CDBEMATIVO) FROM BEMATIVO B JOIN ESPECGRUPOBEM G"
                                         " ON G.CDEMPRESA = B.CDEMPRESA AND G.CDGRUPOBEM = B.CDGRUPOBEM"
                                         " WHERE B.CDEMPRESA = ? AND B.DTBAIXATOTABEMA IS NULL",
                                         {Company});
              sql(QStringLiteral("DELETE FROM ESPECBEMATIVO WHERE CDEMPRESA = '%1' AND CDBEMATIVO = '%2'")
                      .arg(Company, asset));
              return QJsonArray{S(Company), S(asset), S(assetField(asset, "CDGRUPOBEM")), S(Admin), S(Admin)};
          }}},
        {"SetCtblBemAtivoGrupo",
         {"CTBLBEMATIVO",
          [&] {
              // Built like the case above, for the accounting rows, with one more condition: the
              // group's row must have CDHISTPADR filled in.
              const QString asset = text("SELECT MIN(B.CDBEMATIVO) FROM BEMATIVO B JOIN CTBLGRUPOBEM G"
                                         " ON G.CDEMPRESA = B.CDEMPRESA AND G.CDGRUPOBEM = B.CDGRUPOBEM"
                                         " WHERE B.CDEMPRESA = ? AND B.DTBAIXATOTABEMA IS NULL"
                                         " AND G.CDHISTPADR IS NOT NULL",
                                         {Company});
              sql(QStringLiteral("DELETE FROM CTBLBEMATIVO WHERE CDEMPRESA = '%1' AND CDBEMATIVO = '%2'")
                      .arg(Company, asset));
              return QJsonArray{S(Company), S(asset), S(assetField(asset, "CDGRUPOBEM")), S(Admin), S(Admin)};
          }}},
        {"SetImpostoPis",
         {"BEMATIVO",
          [&] {
              const QString asset = freeAsset();
              // Goes whichever way makes a change: an asset that has the field filled sends it
              // empty, and one without it sends 99.
              const bool had = !assetField(asset, "IDTPAPROPPISCOF").isEmpty();
              return had ? QJsonArray{S(Company), S(asset), S(""), S(""), S(""), S("")}
                         : QJsonArray{S(Company), S(asset), S("99"), S(""), S(""), S("")};
          }}},
        {"GetImpostoDFE",
         {"IMPOSTOBEM",
          [&] {
              // An asset of an invoice with taxes on its items, and no credit of its own yet.
              const QString asset =
                  text("SELECT MIN(B.CDBEMATIVO) FROM BEMATIVO B WHERE B.CDEMPRESA = ? AND B.DTBAIXATOTABEMA IS NULL"
                       " AND B.NRLANCTONF IS NOT NULL AND EXISTS (SELECT 1 FROM IMPITEMNFENTRADA T"
                       " WHERE T.CDEMPRESA = B.CDEMPRESA AND T.NRLANCTONF = B.NRLANCTONF)"
                       " AND NOT EXISTS (SELECT 1 FROM IMPOSTOBEM I WHERE I.CDEMPRESA = B.CDEMPRESA"
                       " AND I.CDBEMATIVO = B.CDBEMATIVO)",
                       {Company});
              // This method takes its amount and its date as text in the Brazilian form, with a
              // decimal comma and the day first, so they go as S and not as N or D.
              return QJsonArray{S(Company),   S(asset),        S(assetField(asset, "NRLANCTONF")),
                                S("1000,00"), S("10/01/2025"), S("10"),
                                S("04"),      S("01"),         S("04")};
          }}},
        {"GeraParcelaImposto", {"PARCELACIAP", [&] { return credit(freeAsset()); }}},
        {"SetDelParcela",
         {"PARCELACIAP",
          [&] {
              const QString asset = freeAsset();
              // The installments have to exist before they can be deleted. This call writes
              // history of its own, which does no harm because the loop counts only after the
              // arguments are ready.
              must("GeraParcelaImposto", credit(asset));
              return QJsonArray{S(Company), S(asset), S("01")};
          }}},
        {"CalculaFechamento",
         {"FECHAMENTO",
          [&] {
              return QJsonArray{S(Company), S(nextMonth())};
          }}},
        {"EstornaFechamento",
         {"FECHAMENTO",
          [&] {
              // Kept before the month is closed. Asked again afterwards, nextMonth would give the
              // following month, which has no closing to undo.
              const QString month = nextMonth();
              must("CalculaFechamento", {S(Company), S(month)});
              return QJsonArray{S(Company), S(month)};
          }}},
        {"GeraBlocoG",
         {"ARQUIVOFISCAL",
          [&] {
              // Without credits: the demonstration's suppliers lack what the files need.
              sql(QStringLiteral("DELETE FROM PARCELACIAP WHERE CDEMPRESA = '%1'").arg(Company));
              // The installments went first, then the credits they were made from. This empties
              // the whole company and lasts for the rest of the run, so a later case that needs a
              // credit must create it.
              sql(QStringLiteral("DELETE FROM IMPOSTOBEM WHERE CDEMPRESA = '%1'").arg(Company));
              sql(QStringLiteral("UPDATE BEMATIVO SET IDTPAPROPPISCOF = NULL WHERE CDEMPRESA = '%1'").arg(Company));
              const QString month = nextMonth();
              must("CalculaFechamento", {S(Company), S(month)});
              return QJsonArray{S(Company), S(month)};
          }}},
        {"BaixaBem", {"BEMATIVO", [&] { return writeOff(freeAsset()); }}},
        {"EstornaBaixaBem",
         {"MOVBEMATIVO",
          [&] {
              const QString asset = freeAsset();
              // Writes the asset off first, so that there is a movement to undo. freeAsset only
              // returns assets still in use, so the write-off finds nothing in its way.
              must("BaixaBem", writeOff(asset));
              return QJsonArray{S(Company), S(asset)};
          }}},
        {"TransfereBens",
         {"BEMATIVO",
          [&] {
              const QString asset = freeAsset();
              const auto [branch, centre] = elsewhere(asset);
              return QJsonArray{S(Company), S(asset), D(openDay()), S(branch), S(centre), S(""), S("S")};
          }}},
        {"AbreInventario",
         {"INVENTARIO",
          [&] {
              return QJsonArray{S(Company), S("Anual"), V({})};
          }}},
        {"RegistraLeitura", {nullptr, [&] { return read(openCount(), freeAsset(), "r1"); }, "LEITURAINVENTARIO"}},
        {"RegistraLeituras",
         {nullptr,
          [&] {
              const QString asset = freeAsset();
              const auto [branch, centre] = elsewhere(asset);
              // The same reading that read() makes, sent as a list with named fields. It has a
              // single entry because the check expects exactly one more row in LEITURAINVENTARIO.
              return QJsonArray{S(Company), S(openCount()), S("WS1"),
                                V(QJsonArray{QJsonObject{{"readId", "r1"},
                                                         {"code", assetField(asset, "CDPATRIBEMATIVO")},
                                                         {"branch", branch},
                                                         {"costCentre", centre},
                                                         {"sector", ""}}})};
          },
          "LEITURAINVENTARIO"}},
        {"FechaInventario",
         {"INVENTARIO",
          [&] {
              return QJsonArray{S(Company), S(openCount())};
          }}},
        {"MoveEncontradosOutroLocal",
         {"BEMATIVO",
          [&] {
              // Four steps that depend on each other: open a count, read an asset away from its
              // place, close the count, and then move what was found elsewhere. Each needs the
              // number that the first returned.
              const QString count = openCount();
              must("RegistraLeitura", read(count, freeAsset(), "r1"));
              must("FechaInventario", {S(Company), S(count)});
              return QJsonArray{S(Company), S(count)};
          }}},
    };
    // GeraBlocoF the same as GeraBlocoG.
    std::map<QString, WriteCase> all = cases;
    // Shares the function, not its result. Each of the two methods runs the preparation for itself
    // and closes a further month, since nextMonth has moved on by then.
    all.emplace("GeraBlocoF", cases.at("GeraBlocoG"));

    int checked = 0;
    for (auto it = wire::methodsBegin(); it != wire::methodsEnd(); ++it) {
        const QString method = (*it)->qname();
        // Asked before the right is looked at, so a method that only reads must have its rule as
        // well.
        const rpc::MethodRule *rule = rpc::ruleOf(method);
        ASSERT_NE(rule, nullptr) << method.toStdString();
        if (rule->right == audit::Right::Consult)
            continue;
        const auto c = all.find(method);
        if (c == all.end()) {
            // Doesn't stop the test, so one run names all the methods that lack a case.
            ADD_FAILURE() << method.toStdString() << " writes: give it its case here, and its history";
            continue;
        }
        SCOPED_TRACE(method.toStdString());
        ++checked;
        // Must come before the counts below. Preparing a case may itself call methods that write,
        // and their history would otherwise be taken for that of the method under test.
        const QJsonArray arguments = c->second.arguments();
        const int before = historyRows();
        const int ownBefore =
            c->second.ownRecord
                ? count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CDEMPRESA = ?").arg(c->second.ownRecord),
                        {Company})
                : 0;

        // Refused by rights: nothing, not even in the history.
        const QJsonObject refused = callAs(m_consult, method, arguments);
        EXPECT_TRUE(errorText(refused).contains("não tem permissão")) << errorText(refused).toStdString();
        EXPECT_EQ(historyRows(), before);

        const QJsonObject done = callAs(m_admin, method, arguments);
        ASSERT_FALSE(done.contains("error")) << errorText(done).toStdString();
        if (c->second.ownRecord) {
            // This count is narrower than ownBefore, which takes the company's rows whoever made
            // them. The two agree only while each earlier reading of company 02 was also made by
            // this operator at WS1, so demonstration data with other readings would upset the sum.
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CDEMPRESA = ? AND CDOPERADOR = ?"
                                           " AND CDESTACAO = 'WS1'")
                                .arg(c->second.ownRecord),
                            {Company, Admin}),
                      ownBefore + 1);
            EXPECT_EQ(historyRows(), before) << "a read is kept where it is, not twice";
        } else {
            // At least one row and not an exact number, because a method may change several fields
            // or assets. Filtering by number leaves out what the preparation wrote, even when it
            // touched the same table.
            EXPECT_GE(count("SELECT COUNT(*) FROM HISTALTERACAO WHERE NRHISTALTERACAO > ? AND NMTABELA = ?"
                            " AND CDEMPRESA = ? AND CDOPERADOR = ? AND DSESTACAO = '10.4.5.6'",
                            {before, c->second.table, Company, Admin}),
                      1);
        }
        // Verified after each method and not once at the end, so a break in the chain is reported
        // under the name of the method that caused it.
        const audit::ChainCheck chain = audit::verifyChain(m_db, dialect());
        EXPECT_TRUE(chain.intact) << chain.why.toStdString();
    }
    // The other half of the check on missing cases. A misspelt name, or a method whose right has
    // become Consult, leaves a case unused and the count below the 25 in the map.
    EXPECT_EQ(checked, int(all.size())) << "a case for a method that no longer writes";
}

// Field by field: a transfer records where each asset was and where it went, its movement row
// and the apportionment that followed it.
TEST_P(WriteHistoryTest, ATransferRecordsEachFieldItChangedOldAndNew)
{
    // The old values are read before the transfer; afterwards the same queries would return the
    // new place.
    const QString asset = freeAsset();
    const QString branch = assetField(asset, "CDFILIAL"), centre = assetField(asset, "CDCENTCUST");
    const QString sector = assetField(asset, "CDSETOR");
    const auto [toBranch, toCentre] = elsewhere(asset);
    const int before = historyRows();
    must("TransfereBens", {S(Company), S(asset), D(openDay()), S(toBranch), S(toCentre), S(""), S("N")});
    QSqlQuery q(m_db);
    q.prepare("SELECT IDEVENTO, NMTABELA, DSCHAVE, NMCAMPO, DSVALORANT, DSVALORNOVO FROM HISTALTERACAO"
              " WHERE NRHISTALTERACAO > ? ORDER BY NRHISTALTERACAO");
    q.addBindValue(before);
    ASSERT_TRUE(q.exec());
    QStringList got;
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < 6; ++i)
            row << q.value(i).toString();
        // Makes one line of each history row, so that a mismatch prints legibly. A changed branch
        // reads A|BEMATIVO|02|asset|CDFILIAL|old|new, where the key itself contains a bar.
        got << row.join('|');
    }
    const QString key = Company + "|" + asset;
    QStringList expected;
    // elsewhere() may keep one half of the place, and a field that stays the same leaves no row,
    // so each is expected only if it differs.
    if (branch != toBranch)
        expected << "A|BEMATIVO|" + key + "|CDFILIAL|" + branch + "|" + toBranch;
    if (centre != toCentre)
        expected << "A|BEMATIVO|" + key + "|CDCENTCUST|" + centre + "|" + toCentre;
    if (!sector.isEmpty()) // no sector sent: the asset's goes
        expected << "A|BEMATIVO|" + key + "|CDSETOR|" + sector + "|";
    // Read after the transfer, so the highest number is that of the movement it has just added.
    const QString seq =
        text("SELECT MAX(NRSEQMOVBEM) FROM MOVBEMATIVO WHERE CDEMPRESA = ? AND CDBEMATIVO = ?", {Company, asset});
    // An inserted row is recorded once as a whole, with the field, the old value and the new one
    // empty; that is what the three bars at the end stand for.
    expected << "I|MOVBEMATIVO|" + key + "|" + seq + "|||";
    // Compares the whole list in order: the asset's fields come first, branch, cost centre and
    // sector, and then the movement. An extra row fails as much as a missing one.
    EXPECT_EQ(got, expected);
}

// A movement refused half way (its second asset is already where it is sent) stores nothing
// of the first: no change and no history.
TEST_P(WriteHistoryTest, ARolledBackMovementLeavesNoHistory)
{
    const QString first = freeAsset(0), second = freeAsset(1);
    const auto [branch, centre] = elsewhere(first);
    // Puts the second asset exactly at the destination. The sector is cleared too, because the
    // transfer sends an empty one, and any difference would make it a valid move.
    sql(QStringLiteral("UPDATE BEMATIVO SET CDFILIAL = '%1', CDCENTCUST = '%2', CDSETOR = NULL"
                       " WHERE CDEMPRESA = '%3' AND CDBEMATIVO = '%4'")
            .arg(branch, centre, Company, second));
    // If the second were handled first, the refusal would come before anything had been stored,
    // and the test would pass without a rollback having taken place.
    ASSERT_LT(first, second); // the second is moved after the first
    const int before = historyRows();
    const int movements = count("SELECT COUNT(*) FROM MOVBEMATIVO");
    const QJsonObject r =
        callAs(m_admin, "TransfereBens",
               {S(Company), S(first + "_" + second), D(openDay()), S(branch), S(centre), S(""), S("N")});
    // The message must name the second asset, which shows that the refusal was for the reason
    // arranged above and not for something wrong with the first.
    EXPECT_TRUE(errorText(r).contains(second)) << errorText(r).toStdString();
    EXPECT_EQ(historyRows(), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MOVBEMATIVO"), movements);
    // The asset's own row must be back as well. Branch and cost centre are compared joined, since
    // the destination may differ from the old place in just one of them.
    EXPECT_NE(assetField(first, "CDFILIAL") + assetField(first, "CDCENTCUST"), branch + centre);
}

QPX_BACKENDS(WriteHistoryTest);

} // namespace
