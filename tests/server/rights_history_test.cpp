// Rights per operator and company, checked on every call, and the chained history of changes,
// on both engines: in process through the dispatcher with every method of the register, and
// the command line's administration through qpx-server.
#include "Backend.h"
#include "RpcJson.h"
#include "audit/Admin.h"
#include "audit/History.h"
#include "rpc/MethodRights.h"
#include "schema/Schema.h"
#include "wire/Methods.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace qpx;
using namespace qpx::test;

namespace {

const QString Admin = QStringLiteral("000000000099");   // the demo operator: administrator
const QString Consult = QStringLiteral("000000000098"); // consults company 01 only
const QString Clerk = QStringLiteral("000000000100");   // the tests give it rights

// Each argument travels as an object whose one key names its kind: "str" here, and "ref", "date",
// "num" or "var" elsewhere in these tests.
QJsonObject strArg(const QString &v)
{
    return {{"str", v}};
}

// Runs the registered methods through the dispatcher against two companies with assets, 01 and 02.
// Tests change the clerk's rights with grant(), call as some operator with callAs(), and compare
// fingerprint() before and after where nothing may change.
class RightsTest : public DispatchedTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(migrateSchema());
        QString error;
        ASSERT_TRUE(schema::fillAssets(m_db, dialect(), "01", 3, &error)) << error.toStdString();
        ASSERT_TRUE(schema::fillAssets(m_db, dialect(), "02", 3, &error)) << error.toStdString();
        // This writes entry number 1 of the history. The chain test counts on that when it alters
        // entries by number, so another audited step placed in prepare() would shift its cases.
        ASSERT_TRUE(audit::addOperator(m_db, dialect(), Clerk, "Escriturário", false, &error)) << error.toStdString();
        rpc::registerAllMethods(m_registry);
        startDispatcher();
        m_admin = sessionOf(Admin);
    }

    // Opens a session straight in the session store, with no password involved, and answers its
    // token as the calls carry it.
    QByteArray sessionOf(const QString &op) { return m_sessions.open(m_db, dialect(), {op, op}).toLatin1(); }
    // Replaces the operator's letters for that company rather than adding to them; an empty string
    // takes them all away.
    void grant(const QString &op, const QString &company, const QString &letters)
    {
        QString error;
        ASSERT_TRUE(audit::setRights(m_db, dialect(), op, company, letters, &error)) << error.toStdString();
    }
    QJsonObject callAs(const QByteArray &token, const QString &method, const QJsonArray &params,
                       const QString &address = QStringLiteral("10.1.2.3"))
    {
        return parseChecked(dispatched(Module).send(method, compact(params), token, address));
    }

    // The company's whole asset list, as the screen asks for it.
    static QJsonArray listParams(const QString &company)
    {
        // Twelve parameters in all: the company, then eleven references, of which the fifth and
        // sixth are empty and the others "T".
        QJsonArray params{strArg(company)};
        for (int i = 0; i < 11; ++i)
            params.append(QJsonObject{{"ref", i == 4 || i == 5 ? "" : "T"}});
        return params;
    }
    // Read as the administrator whatever the test is about, so that a change set can be built even
    // for an operator who may not consult the company.
    QJsonObject assetPacket(const QString &company)
    {
        const QJsonObject r = callAs(m_admin, "GetBem", listParams(company));
        EXPECT_FALSE(r.contains("error")) << errorText(r).toStdString();
        return resultValue(r).toObject();
    }
    // A change set of the first asset of company: renamed to name, or deleted.
    QJsonObject assetChange(const QString &company, const QString &name, bool deleting = false)
    {
        // The packet is read afresh for each change set because its "old" row must match what the
        // database holds now; one kept from before an earlier save would be a conflict. The
        // company needs at least one asset left.
        const QJsonObject pkt = assetPacket(company);
        const QJsonArray fields = pkt["fields"].toArray();
        const QJsonArray row = pkt["rows"].toArray().first().toArray();
        QJsonArray renamed = row;
        // Rows are positional: the value at index i belongs to the field at index i, so the name's
        // column is found through the field list.
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].toObject()["name"].toString() == "NMBEMATIVO")
                renamed[i] = name;
        const QJsonObject change = deleting ? QJsonObject{{"op", "delete"}, {"old", row}}
                                            : QJsonObject{{"op", "update"}, {"old", row}, {"new", renamed}};
        return {{"fields", fields}, {"changes", QJsonArray{change}}};
    }
    // The lowest asset code of the company. The history test expects it to be the same asset as
    // the first row of the packet that assetChange() alters.
    QString firstAsset(const QString &company)
    {
        return value("SELECT MIN(CDBEMATIVO) FROM BEMATIVO WHERE CDEMPRESA = ?", {company}).toString();
    }
    int count(const QString &sql, const QVariantList &binds = {}) { return value(sql, binds).toInt(); }
    // What a refused call must leave as it was.
    QString fingerprint()
    {
        // Ten row counts, then the highest asset name and the highest closing date, joined by
        // slashes. The counts show rows added or removed, the two maxima can show a value changed
        // in place. HISTALTERACAO is counted too, so a refusal that wrote a history entry would
        // also differ.
        QStringList out;
        for (const char *table : {"BEMATIVO", "SUSPBEMATIVO", "RATEIOBEM", "CTBLBEMATIVO", "ESPECBEMATIVO", "FOTOBEM",
                                  "IMPOSTOBEM", "PARCELACIAP", "FECHAMENTO", "HISTALTERACAO"})
            out << QString::number(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)));
        out << value("SELECT MAX(NMBEMATIVO) FROM BEMATIVO").toString()
            << value("SELECT MAX(DTFECHAFISCAL) FROM PARAMEMPRESA").toString();
        return out.join('/');
    }

    QByteArray m_admin;
};

TEST_P(RightsTest, EachRightOpensItsOwnCallsAndNoOther)
{
    // Asked once, before the loop, so that the calculation and its reversal name the same month
    // even after the calculation has moved the next one on.
    const QString month = resultValue(callAs(m_admin, "GetProxCompetencia", {strArg("02")})).toString();
    const struct {
        char right;
        const char *name;
        // A function and not a ready value, because the cases act on the same data: once the
        // rename has gone through, the deletion needs a change set built from the renamed row.
        std::function<QJsonArray()> params;
        const char *method;
    } cases[] = {
        {'C', "consulta", [] { return listParams("02"); }, "GetBem"},
        {'C', "consulta",
         [&] {
             return QJsonArray{strArg("02"), strArg(firstAsset("02"))};
         },
         "GetOperacaoBem"},
        {'I', "inclusão", [] { return QJsonArray{strArg("02")}; }, "PrxBemAtivo"},
        {'A', "alteração",
         [&] {
             // SetBem appears twice because its mode decides the right it needs: an empty mode
             // with an update asks for 'A', "DELETAR" with a deletion asks for 'E'.
             return QJsonArray{QJsonObject{{"var", assetChange("02", "Renomeado")}}, strArg("")};
         },
         "SetBem"},
        {'E', "exclusão",
         [&] {
             return QJsonArray{QJsonObject{{"var", assetChange("02", {}, true)}}, strArg("DELETAR")};
         },
         "SetBem"},
        {'F', "cálculo mensal",
         [&] {
             return QJsonArray{strArg("02"), strArg(month)};
         },
         "CalculaFechamento"},
        {'R', "estorno do cálculo mensal",
         [&] {
             return QJsonArray{strArg("02"), strArg(month)};
         },
         "EstornaFechamento"},
    };
    // One session serves the whole loop while the rights under it change, so rights remembered
    // from an earlier case would show up as a wrong answer.
    const QByteArray clerk = sessionOf(Clerk);
    for (const auto &c : cases) {
        const QString refusal =
            QStringLiteral("O operador %1 não tem permissão de %2 na empresa 02.").arg(Clerk, c.name);
        // Every other right, on both companies: refused for want of this one.
        QString others = audit::allRightLetters();
        // For 'C', the clerk ends up with every letter on 01 and every letter but C on 02. A check
        // that looked at the wrong company, or accepted just any right, would let the call
        // through.
        others.remove(QChar(c.right));
        grant(Clerk, "01", audit::allRightLetters());
        grant(Clerk, "02", others);
        // Taken after the two grants, so that only the refused calls lie between it and the
        // comparison.
        const QString before = fingerprint();
        for (int call = 0; call < 2; ++call) { // the second with the session already confirmed
            const QJsonObject refused = callAs(clerk, c.method, c.params());
            EXPECT_EQ(errorText(refused), refusal) << c.method << " without " << c.right;
            EXPECT_FALSE(refused.contains("result")) << c.method;
        }
        EXPECT_EQ(fingerprint(), before) << c.method;
        // Only this right: the call gets past the check (whatever it answers then).
        grant(Clerk, "01", "");
        grant(Clerk, "02", QString(QChar(c.right)));
        // Only the absence of the permission message is asserted. The method may still fail for
        // reasons of its own, such as a month that cannot be reversed, without making the right
        // wrong.
        const QJsonObject allowed = callAs(clerk, c.method, c.params());
        EXPECT_FALSE(errorText(allowed).contains("não tem permissão"))
            << c.method << ": " << errorText(allowed).toStdString();
    }
}

// Arguments that name company 02 wherever a method takes a company, of every kind.
QJsonArray argumentsFor(const wire::Method &m, const rpc::MethodRule &rule)
{
    QJsonObject anyRow;
    QJsonArray fields, values;
    // fields and values grow side by side and must stay in the same order, as the change set
    // matches them by position. CDEMPRESA gets "02" and the other keys get "1".
    for (const char *key : {"CDEMPRESA", "CDBEMATIVO", "CDTIPOCONTABEM", "CDFILICCUST", "CDCENTCUSBEM",
                            "CDESPECIFICABEM", "CDIMPOSTO", "NRPARCELACIAP", "NRSEQFOTOBEM"}) {
        fields.append(QJsonObject{{"name", key}, {"type", "string"}, {"size", 20}});
        values.append(QString(key) == "CDEMPRESA" ? "02" : "1");
    }
    fields.append(QJsonObject{{"name", "DTINISUSPATIVO"}, {"type", "datetime"}});
    values.append("2024-01-01T00:00:00");
    // Old and new are the same values: the set exists to carry the company and the keys to the
    // rights check, not to change anything.
    const QJsonObject set{{"fields", fields},
                          {"changes", QJsonArray{QJsonObject{{"op", "update"}, {"old", values}, {"new", values}}}}};
    QJsonArray params;
    for (int i = 0; i < m.argCount; ++i) {
        switch (m.kinds[i]) {
        case wire::ArgKind::Str: // beside a change set, its mode: the set names the company
            // With the company inside the change set the string is left empty; otherwise each
            // string argument is "02", so the company is named whichever position the rule points
            // at.
            params.append(strArg(rule.companyArg == rpc::MethodRule::InChangeSet ? "" : "02"));
            break;
        case wire::ArgKind::Ref:
            params.append(QJsonObject{{"ref", "T"}});
            break;
        case wire::ArgKind::Date:
            params.append(QJsonObject{{"date", QJsonValue()}});
            break;
        case wire::ArgKind::Num:
            params.append(QJsonObject{{"num", 0}});
            break;
        case wire::ArgKind::Var:
            // A query takes its company as the named parameter P_CDEMPRESA, so it gets an object
            // of parameters; any other variant gets the change set.
            params.append(QJsonObject{{"var", rule.companyArg == rpc::MethodRule::InQueryParams
                                                  ? QJsonValue(QJsonObject{{"P_CDEMPRESA", "02"}})
                                                  : QJsonValue(set)}});
            break;
        }
    }
    return params;
}

TEST_P(RightsTest, EveryMethodOfACompanyRefusesAnOperatorWithoutRightsThere)
{
    const QByteArray consult = sessionOf(Consult); // company 01 only
    const QString before = fingerprint();
    int checked = 0;
    for (auto it = wire::methodsBegin(); it != wire::methodsEnd(); ++it) {
        const wire::Method &m = **it;
        // Looked up for each method on the wire, so one added without a rule fails here by name
        // before its calls are tried.
        const rpc::MethodRule *rule = rpc::ruleOf(m.qname());
        ASSERT_NE(rule, nullptr) << m.name << " has no entry in the table of rights";
        // These rules name no company argument, so there is no company on which to refuse the
        // call.
        if (rule->companyArg == rpc::MethodRule::NoCompany)
            continue;
        ++checked;
        for (int call = 0; call < 2; ++call) {
            // Apart from the company the arguments are mostly filler. The refusal therefore has to
            // come before the method makes anything of them, or another error would appear in its
            // place.
            const QJsonObject r = callAs(consult, m.qname(), argumentsFor(m, *rule));
            // Only the beginning and the end of the message are compared, because the right named
            // in between depends on the method.
            EXPECT_TRUE(errorText(r).startsWith(QStringLiteral("O operador %1 não tem permissão de").arg(Consult)) &&
                        errorText(r).endsWith("na empresa 02."))
                << m.name << ": " << QJsonDocument(r).toJson(QJsonDocument::Compact).toStdString();
            EXPECT_FALSE(r.contains("result")) << m.name;
        }
    }
    // Guards against a loop that passes because it checked next to nothing, for instance if many
    // rules came to say NoCompany.
    EXPECT_GT(checked, 50);
    EXPECT_EQ(fingerprint(), before);
}

TEST_P(RightsTest, AServerWithAMethodMissingFromTheTableOfRightsDoesNotStart)
{
    rpc::MethodRegistry registry;
    rpc::registerAllMethods(registry);
    // The full register must pass first; otherwise the exception expected below could come from
    // some other method. The registry is local, so the dispatcher's own is not touched.
    EXPECT_NO_THROW(rpc::requireMethodRights(registry));
    registry.add("GetNovidade", {rpc::ArgKind::Str}, [](rpc::CallContext &) { return rpc::Result::null(); });
    // Caught by hand because the message matters as well as the type: it has to name the method
    // that lacks an entry.
    try {
        rpc::requireMethodRights(registry);
        ADD_FAILURE() << "a method without rights was accepted";
    } catch (const std::logic_error &e) {
        EXPECT_TRUE(QString(e.what()).contains("GetNovidade")) << e.what();
    }
}

TEST_P(RightsTest, ARightTakenAwayHoldsFromTheNextCallOfTheSameSession)
{
    grant(Clerk, "02", "C");
    const QByteArray clerk = sessionOf(Clerk);
    // The second call runs on a session already used once, so that the refusal after the grant is
    // taken away cannot be put down to a fresh session.
    for (int call = 0; call < 2; ++call)
        EXPECT_FALSE(callAs(clerk, "GetBem", listParams("02")).contains("error"));
    grant(Clerk, "02", "");
    EXPECT_EQ(errorText(callAs(clerk, "GetBem", listParams("02"))),
              QStringLiteral("O operador %1 não tem permissão de consulta na empresa 02.").arg(Clerk));
    QString error;
    // The clerk's letters on 02 were emptied just above and stay so: the administrator flag alone
    // opens the company, again in the same session.
    ASSERT_TRUE(audit::setAdministrator(m_db, dialect(), Clerk, true, &error)) << error.toStdString();
    EXPECT_FALSE(callAs(clerk, "GetBem", listParams("02")).contains("error"));
}

TEST_P(RightsTest, ListsOfferOnlyTheOperatorsCompanies)
{
    // Answers the first column of each row, the company's code, in the order the query gives; the
    // comparisons below depend on that order.
    const auto companies = [&](const QByteArray &token) {
        const QJsonObject r =
            callAs(token, "OpenQuery", {strArg("qpx00200/qryPesqEmpresa"), QJsonObject{{"var", QJsonObject{}}}});
        QStringList out;
        for (const QJsonValue &row : resultValue(r).toObject()["rows"].toArray())
            out << row.toArray().first().toString();
        return out;
    };
    EXPECT_EQ(companies(m_admin), QStringList({"01", "02"}));
    EXPECT_EQ(companies(sessionOf(Consult)), QStringList({"01"}));
    // Naming the operator in the call changes nothing: the server binds the session's.
    const QJsonObject forged =
        callAs(sessionOf(Consult), "OpenQuery",
               {strArg("qpx00200/qryPesqEmpresa"), QJsonObject{{"var", QJsonObject{{"P_CDUSUARIOATUAL", Admin}}}}});
    EXPECT_EQ(resultValue(forged).toObject()["rows"].toArray().size(), 1);
    // A supplier's invoices of every company: only those of companies the operator consults.
    const QString supplier = value("SELECT MIN(CDFORNECED) FROM NFENTRADA N WHERE EXISTS (SELECT 1 FROM NFENTRADA M"
                                   " WHERE M.CDFORNECED = N.CDFORNECED AND M.CDEMPRESA <> N.CDEMPRESA)")
                                 .toString();
    ASSERT_FALSE(supplier.isEmpty()) << "the fixture has no supplier with invoices in both companies";
    {
        const auto invoiceCompanies = [&](const QByteArray &token) {
            // This call names a supplier and no company, so there is no company to refuse it on:
            // the restriction has to show in the rows instead.
            const QJsonObject r =
                callAs(token, "GetSerieNF", {strArg(supplier), QJsonObject{{"ref", ""}}, QJsonObject{{"ref", "T"}}});
            const QJsonObject pkt = resultValue(r).toObject();
            // A set, because a supplier may have several invoices in one company; the company's
            // code is read from the last column of each row.
            QSet<QString> out;
            for (const QJsonValue &row : pkt["rows"].toArray())
                out.insert(row.toArray().last().toString());
            return out;
        };
        EXPECT_EQ(invoiceCompanies(m_admin), QSet<QString>({"01", "02"}));
        EXPECT_EQ(invoiceCompanies(sessionOf(Consult)), QSet<QString>({"01"}));
    }
}

TEST_P(RightsTest, EveryChangeIsInTheHistoryOfItsTransaction)
{
    // The code and the old name are read before any save, as the expected history row needs both
    // and the later calls rename and then delete the asset.
    const QString asset = firstAsset("02");
    const QString oldName =
        value("SELECT NMBEMATIVO FROM BEMATIVO WHERE CDEMPRESA = '02' AND CDBEMATIVO = ?", {asset}).toString();
    grant(Clerk, "02", "C");
    // Counted after the grant, so that an entry for the grant itself is not taken for one left by
    // the refused calls.
    const int before = count("SELECT COUNT(*) FROM HISTALTERACAO");

    // Refused by rights, and rolled back by a conflict in its second change: no history.
    EXPECT_TRUE(errorText(callAs(sessionOf(Clerk), "SetBem",
                                 {QJsonObject{{"var", assetChange("02", "Sem direito")}}, strArg("")}))
                    .contains("não tem permissão de alteração"));
    QJsonObject twice = assetChange("02", "Primeiro");
    QJsonArray changes = twice["changes"].toArray();
    changes.append(changes.first()); // its old row no longer holds once the first is applied
    twice["changes"] = changes;
    // The first change would succeed alone. Its entry must disappear with it when the second one
    // fails, which holds only if both are written in one transaction.
    EXPECT_FALSE(callAs(m_admin, "SetBem", {QJsonObject{{"var", twice}}, strArg("")})["error"].isUndefined());
    EXPECT_EQ(count("SELECT COUNT(*) FROM HISTALTERACAO"), before);

    const QJsonObject saved =
        callAs(m_admin, "SetBem", {QJsonObject{{"var", assetChange("02", "Torno revisado")}}, strArg("")});
    ASSERT_FALSE(saved.contains("error")) << errorText(saved).toStdString();
    // One entry per changed field: the set carries the whole row, but only the name differs
    // between old and new.
    EXPECT_EQ(count("SELECT COUNT(*) FROM HISTALTERACAO"), before + 1);
    QSqlQuery q(m_db);
    // Descending by number, so the first row fetched is the entry of the save just made.
    ASSERT_TRUE(q.exec("SELECT CDOPERADOR, DSESTACAO, IDEVENTO, NMTABELA, CDEMPRESA, DSCHAVE, NMCAMPO, DSVALORANT,"
                       " DSVALORNOVO FROM HISTALTERACAO ORDER BY NRHISTALTERACAO DESC"));
    ASSERT_TRUE(q.next());
    const QStringList row{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                          q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                          q.value(6).toString(), q.value(7).toString(), q.value(8).toString()};
    // Ends the query after one row, so that no half-read result is left open on the database while
    // the calls below write to it.
    q.finish();
    EXPECT_EQ(row, QStringList({Admin, "10.1.2.3", "A", "BEMATIVO", "02", "02|" + asset, "NMBEMATIVO", oldName,
                                "Torno revisado"}));

    // The asset's history answers it, newest first; another company's operator does not see it.
    const QJsonObject history = callAs(m_admin, "GetHistoricoBem", {strArg("02"), strArg(asset)});
    const QJsonArray rows = resultValue(history).toObject()["rows"].toArray();
    // Exactly one, although three saves of this asset were tried: the refused one and the
    // rolled-back one must not appear here either.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(errorText(callAs(sessionOf(Consult), "GetHistoricoBem", {strArg("02"), strArg(asset)}))
                    .contains("não tem permissão de consulta"));

    // A deletion is one entry; a refused login one more, with the workstation.
    const QJsonObject deleted =
        callAs(m_admin, "SetBem", {QJsonObject{{"var", assetChange("02", {}, true)}}, strArg("DELETAR")});
    ASSERT_FALSE(deleted.contains("error")) << errorText(deleted).toStdString();
    // The key is company and asset joined by a bar, as in "02|" followed by the code. A deletion
    // is recorded once for the asset, not once per field.
    EXPECT_EQ(count("SELECT COUNT(*) FROM HISTALTERACAO WHERE IDEVENTO = 'E' AND DSCHAVE = ?", {"02|" + asset}), 1);
    dispatched(Module).loginAnswer(Clerk, "senha-errada", "10.9.9.9");
    // Looked up by operator and address together, so the entry must hold both the name that was
    // tried and the place it was tried from.
    EXPECT_EQ(count("SELECT COUNT(*) FROM HISTALTERACAO WHERE IDEVENTO = 'L' AND CDOPERADOR = ? AND DSESTACAO = ?",
                    {Clerk, "10.9.9.9"}),
              1);
    // Checked last, so it covers the entries of a change, a deletion and a refused login in one
    // chain.
    EXPECT_TRUE(audit::verifyChain(m_db, dialect()).intact);
}

TEST_P(RightsTest, TheMonthsCloseAndReopeningAreOneEntryEach)
{
    // The month comes from the server and is used three ways: to close, to reopen, and as the new
    // value by which both entries are found.
    const QString month = resultValue(callAs(m_admin, "GetProxCompetencia", {strArg("01")})).toString();
    const QJsonObject run = callAs(m_admin, "CalculaFechamento", {strArg("01"), strArg(month)});
    ASSERT_FALSE(run.contains("error")) << errorText(run).toStdString();
    // Closing works on a company with several assets, yet it must leave a single 'F' entry, not
    // one per asset.
    EXPECT_EQ(count("SELECT COUNT(*) FROM HISTALTERACAO WHERE IDEVENTO = 'F' AND CDEMPRESA = '01' AND DSVALORNOVO = ?",
                    {month}),
              1);
    const QJsonObject reopened = callAs(m_admin, "EstornaFechamento", {strArg("01"), strArg(month)});
    ASSERT_FALSE(reopened.contains("error")) << errorText(reopened).toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM HISTALTERACAO WHERE IDEVENTO = 'R' AND CDEMPRESA = '01' AND DSVALORNOVO = ?",
                    {month}),
              1);
}

TEST_P(RightsTest, TheChainFindsARowAlteredOrRemovedBehindTheServersBack)
{
    // Each save renames the same asset, which fixes the numbering used below: the clerk is entry
    // 1, "Um" 2, "Dois" 3, "Três" 4 and "Quatro" 5.
    for (const char *name : {"Um", "Dois", "Três", "Quatro"}) {
        const QJsonObject r = callAs(m_admin, "SetBem", {QJsonObject{{"var", assetChange("01", name)}}, strArg("")});
        ASSERT_FALSE(r.contains("error")) << errorText(r).toStdString();
    }
    // The clerk's inclusion is the first entry, the four saves the next ones.
    ASSERT_EQ(count("SELECT COUNT(*) FROM HISTALTERACAO"), 5);
    const audit::ChainCheck intact = audit::verifyChain(m_db, dialect());
    EXPECT_TRUE(intact.intact) << intact.why.toStdString();
    EXPECT_EQ(intact.rows, 5);

    const struct {
        const char *how;
        const char *tamper;
        const char *undo;
        // The number the check must report. For a removed row it is the number now absent. With
        // entry 5 gone, entries 1 to 4 still agree with each other, so the check must know where
        // the chain should end and cannot rest on the remaining rows alone.
        qint64 firstBroken;
    } cases[] = {
        {"a value altered", "UPDATE HISTALTERACAO SET DSVALORNOVO = 'Outro' WHERE NRHISTALTERACAO = 3",
         "UPDATE HISTALTERACAO SET DSVALORNOVO = 'Dois' WHERE NRHISTALTERACAO = 3", 3},
        {"the operator altered", "UPDATE HISTALTERACAO SET CDOPERADOR = '000000000001' WHERE NRHISTALTERACAO = 4",
         "UPDATE HISTALTERACAO SET CDOPERADOR = '000000000099' WHERE NRHISTALTERACAO = 4", 4},
        {"a row removed", "DELETE FROM HISTALTERACAO WHERE NRHISTALTERACAO = 3", nullptr, 3},
        {"the last row removed", "DELETE FROM HISTALTERACAO WHERE NRHISTALTERACAO = 5", nullptr, 5},
    };
    for (const auto &c : cases) {
        // Copied before the damage, as a deleted row can be put back only from a copy that holds
        // every column, including those that link the chain.
        ASSERT_TRUE(QSqlQuery(m_db).exec("CREATE TABLE HISTCOPIA AS SELECT * FROM HISTALTERACAO")); // not preparable
        sql(c.tamper);
        const audit::ChainCheck check = audit::verifyChain(m_db, dialect());
        EXPECT_FALSE(check.intact) << c.how;
        EXPECT_EQ(check.firstBroken, c.firstBroken) << c.how << ": " << check.why.toStdString();
        // An altered value has its own statement to restore it. A null undo means that a row was
        // deleted, and only numbers missing from the table are copied back, so the surviving rows
        // are not duplicated.
        if (c.undo)
            sql(c.undo);
        else
            sql("INSERT INTO HISTALTERACAO SELECT * FROM HISTCOPIA WHERE NRHISTALTERACAO NOT IN"
                " (SELECT NRHISTALTERACAO FROM HISTALTERACAO)");
        // Must go before the next case, whose CREATE TABLE would fail on the existing name.
        ASSERT_TRUE(QSqlQuery(m_db).exec("DROP TABLE HISTCOPIA"));
        // Shows that the repair was exact, and that the next case starts from an unbroken chain,
        // so its first broken number is its own doing.
        EXPECT_TRUE(audit::verifyChain(m_db, dialect()).intact) << c.how << ", put back";
    }
}

QPX_BACKENDS(RightsTest);

// `qpx-server operator …` and `history verify`, as an administrator runs them.
class OperatorCommandTest : public BackendTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(initSchemaWithServer());
        // Written directly to the table, so it leaves no history entry. Only 01 and 02 exist,
        // which makes 07 an unknown company in the test below.
        sql("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Alfa'), ('02', 'Beta')");
    }
    // Runs the server's command line to its end and answers the exit code. args needs at least the
    // command.
    int run(const QStringList &args, QString *out = nullptr)
    {
        QString o, e;
        // The connection goes in after the first two words: {"operator", "list"} runs as operator
        // list --db followed by the test's connection text, then any further options.
        const int rc =
            ServerProcess::run(QStringList{args.first(), args.value(1), "--db", m_dsnText} + args.mid(2), {}, &o, &e);
        // Output and errors are joined, so a test can look for a message without caring which of
        // the two streams it came on.
        if (out)
            *out = o + e;
        return rc;
    }
    // Joins the stored letters, one per row, in sorted order: rights given as "ica" read back as
    // "ACI". No rows give an empty string.
    QString rightsOf(const QString &op, const QString &company)
    {
        QSqlQuery q(m_db);
        q.prepare("SELECT IDDIREITO FROM DIREITOOPERADOR WHERE CDOPERADOR = ? AND CDEMPRESA = ? ORDER BY IDDIREITO");
        q.addBindValue(op);
        q.addBindValue(company);
        q.exec();
        QString out;
        while (q.next())
            out += q.value(0).toString();
        return out;
    }
};

TEST_P(OperatorCommandTest, AddRightsDeactivateAndListAreEachRecorded)
{
    QString out;
    EXPECT_EQ(run({"operator", "add", "--operator", "000000000100", "--name", "Escriturário"}, &out), 0)
        << out.toStdString();
    // The same code with another name is refused, not taken as a change of name.
    EXPECT_NE(run({"operator", "add", "--operator", "000000000100", "--name", "Outro"}, &out), 0);
    EXPECT_TRUE(out.contains("já cadastrado")) << out.toStdString();
    EXPECT_EQ(run({"operator", "rights", "--operator", "000000000100", "--company", "01", "--rights", "ica"}), 0);
    EXPECT_EQ(rightsOf("000000000100", "01"), "ACI");
    // C is a known right and X is not. The whole command is refused, and the reading two commands
    // later shows that the earlier ACI was not replaced by C alone.
    EXPECT_NE(run({"operator", "rights", "--operator", "000000000100", "--company", "01", "--rights", "CX"}, &out), 0);
    EXPECT_TRUE(out.contains("direito desconhecido")) << out.toStdString();
    EXPECT_NE(run({"operator", "rights", "--operator", "000000000100", "--company", "07", "--rights", "C"}, &out), 0);
    EXPECT_EQ(rightsOf("000000000100", "01"), "ACI");
    // A single dash is how the command line says "no rights".
    EXPECT_EQ(run({"operator", "rights", "--operator", "000000000100", "--company", "01", "--rights", "-"}), 0);
    EXPECT_EQ(rightsOf("000000000100", "01"), "");
    EXPECT_EQ(run({"operator", "rights", "--operator", "000000000100", "--admin", "S"}), 0);
    EXPECT_EQ(value("SELECT IDADMINISTRADOR FROM OPERADOR WHERE CDOPERADOR = '000000000100'").toString(), "S");
    EXPECT_EQ(run({"operator", "list"}, &out), 0);
    EXPECT_TRUE(out.contains("000000000100") && out.contains("administrador") && out.contains("Escriturário"))
        << out.toStdString();
    EXPECT_EQ(run({"operator", "deactivate", "--operator", "000000000100"}), 0);
    // Deactivation marks the operator's row and keeps it, so its code can still be found.
    EXPECT_EQ(value("SELECT IDOPERATIVO FROM OPERADOR WHERE CDOPERADOR = '000000000100'").toString(), "I");

    // add (name), rights twice, administrator, deactivation: one entry each, none for a refusal.
    EXPECT_EQ(value("SELECT COUNT(*) FROM HISTALTERACAO").toInt(), 5);
    EXPECT_EQ(value("SELECT COUNT(*) FROM HISTALTERACAO WHERE IDEVENTO = 'D'").toInt(), 3);
    // A command has no client address, so the workstation column says that the change came from
    // the command line.
    EXPECT_TRUE(value("SELECT DSESTACAO FROM HISTALTERACAO WHERE NRHISTALTERACAO = 1")
                    .toString()
                    .startsWith("linha de comando"));

    EXPECT_EQ(run({"history", "verify"}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("5 registro")) << out.toStdString();
    // Entry 2 is the first grant, the one right after the operator was added. Its new value is
    // overwritten without going through the server.
    sql("UPDATE HISTALTERACAO SET DSVALORNOVO = 'CIAEFRT' WHERE NRHISTALTERACAO = 2");
    // A broken chain has its own exit code, 3, so a script can tell it from an intact one without
    // reading the text.
    EXPECT_EQ(run({"history", "verify"}, &out), 3);
    EXPECT_TRUE(out.contains("registro 2")) << out.toStdString();
}

QPX_BACKENDS(OperatorCommandTest);

} // namespace
