/*
 * Serves an asset's specification rows to the client and stores them. The reads turn one SELECT
 * each into a packet. The two writes take different roads: the group load goes through
 * runGroupLoad(), which owns the transaction and hands the binds to a copy function, while the
 * change set goes through applyChangeSet() with EspecificacaoRules called before each change. Both
 * roads rely on DetailSetRules to lock the asset and refuse one that is written off, before any
 * row of it is changed.
 */
#include "methods/DetailRules.h"
#include "methods/Helpers.h"
#include "methods/RowHistory.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "texts/ModuleTexts.h"
#include "wire/Methods.h"
#include <QDebug>

// ESPECBEMATIVO, an asset's technical characteristics: the list, the lookups, the group's
// rows and the change set, with the rules a stored row keeps (a code registered in
// ESPECIFICACAO, one row per code, a value of that code's kind).

namespace qpx::methods {

using store::ChangeSet;

namespace {

// Values of ESPECIFICABEM.IDESPECIFICABEM. Each one ties a code to a single value column of
// ESPECBEMATIVO: 01 to DTESPECBEMATIVO, 02 to VRESPECBEMATIVO and 03 to DSESPECBEMATIVO.
// valueFitsKind() refuses a row whose kind is none of these, so a new kind needs a branch there as
// well.
const QString KindDate = QStringLiteral("01");
const QString KindNumber = QStringLiteral("02");
const QString KindText = QStringLiteral("03");
constexpr int TextLimit = 250; // DSESPECBEMATIVO
constexpr int NumberLimit = 9; // VRESPECBEMATIVO, the number as text

rpc::Result getEspecBemAtivo(rpc::CallContext &ctx)
{
    using store::str, store::date;
    // The inner join takes the name and kind from the register, so a row whose code is no longer
    // in ESPECIFICABEM is not listed. VALOR is null in each row; the cast only gives the column a
    // text type. The field list below keeps the order of the selected columns.
    return packetResult(
        ctx,
        QStringLiteral("SELECT A.CDEMPRESA, A.CDBEMATIVO, A.CDESPECIFICABEM, A.CDOPERATUESPBE, A.DTULTATU,"
                       " A.CDOPERINCESPBE, A.DTINCESPBE, E.NMESPECIFICABEM, E.IDESPECIFICABEM, A.DSESPECBEMATIVO,"
                       " A.DTESPECBEMATIVO, A.VRESPECBEMATIVO, CAST(NULL AS VARCHAR(50)) AS VALOR"
                       " FROM ESPECBEMATIVO A JOIN ESPECIFICABEM E ON E.CDEMPRESA = A.CDEMPRESA"
                       " AND E.CDESPECIFICABEM = A.CDESPECIFICABEM"
                       " WHERE A.CDEMPRESA = :P_CDEMPRESA AND A.CDBEMATIVO = :P_CDBEMATIVO ORDER BY A.CDESPECIFICABEM"),
        {{QStringLiteral(":P_CDEMPRESA"), companyArgument(ctx, 0)},
         {QStringLiteral(":P_CDBEMATIVO"), ctx.str(1).trimmed()}},
        {str("CDEMPRESA", 2), str("CDBEMATIVO", 10), str("CDESPECIFICABEM", 6), str("CDOPERATUESPBE", 12),
         date("DTULTATU"), str("CDOPERINCESPBE", 12), date("DTINCESPBE"), str("NMESPECIFICABEM", 50),
         str("IDESPECIFICABEM", 2), str("DSESPECBEMATIVO", 250), date("DTESPECBEMATIVO"), str("VRESPECBEMATIVO", 9),
         str("VALOR", 50)});
}

// The company's specifications that the asset does not have yet, by code.
rpc::Result getEspecificacao(rpc::CallContext &ctx)
{
    using store::str;
    // NOT EXISTS does the filtering: with codes A, B and C registered and B already on the asset,
    // the answer is A and C. An asset without rows gets the whole register of the company.
    return packetResult(
        ctx,
        QStringLiteral(
            "SELECT E.CDEMPRESA, E.CDESPECIFICABEM, E.NMESPECIFICABEM, E.IDESPECIFICABEM FROM ESPECIFICABEM E"
            " WHERE E.CDEMPRESA = :P_CDEMPRESA AND NOT EXISTS (SELECT 1 FROM ESPECBEMATIVO A"
            " WHERE A.CDEMPRESA = :P_CDEMPRESA1 AND A.CDBEMATIVO = :P_CDBEMATIVO"
            " AND A.CDESPECIFICABEM = E.CDESPECIFICABEM) ORDER BY E.CDESPECIFICABEM"),
        {{QStringLiteral(":P_CDEMPRESA"), companyArgument(ctx, 0)},
         {QStringLiteral(":P_CDEMPRESA1"), companyArgument(ctx, 0)},
         {QStringLiteral(":P_CDBEMATIVO"), ctx.str(1).trimmed()}},
        {str("CDEMPRESA", 2), str("CDESPECIFICABEM", 10), str("NMESPECIFICABEM", 50), str("IDESPECIFICABEM", 2)});
}

// The ESPECIFICACAO row, followed by the asset's own row of it when it already has one:
// the screen counts them (0 not registered, 1 accepted, 2 already on the asset).
rpc::Result getVdEspecificacao(rpc::CallContext &ctx)
{
    using store::str;
    // The code is argument 1 and the asset argument 2 here, whereas getEspecificacao() takes the
    // asset as argument 1.
    const store::Binds binds{{QStringLiteral(":P_CDEMPRESA"), companyArgument(ctx, 0)},
                             {QStringLiteral(":P_CDESPECIFICABEM"), ctx.str(1).trimmed()},
                             {QStringLiteral(":P_CDBEMATIVO"), ctx.str(2).trimmed()}};
    // ORDEM puts the register's row before the asset's and is left out of the outer SELECT, so a
    // code already on the asset answers two rows that look the same. The second half joins the
    // register too, so an unregistered code answers no row at all.
    return packetResult(
        ctx,
        QStringLiteral(
            "SELECT CDESPECIFICABEM, NMESPECIFICABEM, IDESPECIFICABEM FROM ("
            "SELECT 0 AS ORDEM, E.CDESPECIFICABEM, E.NMESPECIFICABEM, E.IDESPECIFICABEM FROM ESPECIFICABEM E"
            " WHERE E.CDEMPRESA = :P_CDEMPRESA AND E.CDESPECIFICABEM = :P_CDESPECIFICABEM"
            " UNION ALL SELECT 1 AS ORDEM, E.CDESPECIFICABEM, E.NMESPECIFICABEM, E.IDESPECIFICABEM"
            " FROM ESPECBEMATIVO A JOIN ESPECIFICABEM E ON E.CDEMPRESA = A.CDEMPRESA"
            " AND E.CDESPECIFICABEM = A.CDESPECIFICABEM WHERE A.CDEMPRESA = :P_CDEMPRESA"
            " AND A.CDBEMATIVO = :P_CDBEMATIVO AND A.CDESPECIFICABEM = :P_CDESPECIFICABEM) V ORDER BY ORDEM"),
        binds, {str("CDESPECIFICABEM", 6), str("NMESPECIFICABEM", 50), str("IDESPECIFICABEM", 2)});
}

// Reads the group's own list in ESPECGRUPOBEM, not the asset's: argument 1 is a group code, and
// codes the asset already has are included.
rpc::Result getEspecBemAtivoGrupo(rpc::CallContext &ctx)
{
    using store::str;
    return packetResult(
        ctx,
        QStringLiteral("SELECT G.CDEMPRESA, G.CDGRUPOBEM, G.CDESPECIFICABEM, E.NMESPECIFICABEM, E.IDESPECIFICABEM"
                       " FROM ESPECGRUPOBEM G JOIN ESPECIFICABEM E ON E.CDEMPRESA = G.CDEMPRESA"
                       " AND E.CDESPECIFICABEM = G.CDESPECIFICABEM"
                       " WHERE G.CDEMPRESA = :P_CDEMPRESA AND G.CDGRUPOBEM = :P_CDGRUPOBEM ORDER BY G.CDESPECIFICABEM"),
        {{QStringLiteral(":P_CDEMPRESA"), companyArgument(ctx, 0)},
         {QStringLiteral(":P_CDGRUPOBEM"), ctx.str(1).trimmed()}},
        {str("CDEMPRESA", 2), str("CDGRUPOBEM", 6), str("CDESPECIFICABEM", 6), str("NMESPECIFICABEM", 50),
         str("IDESPECIFICABEM", 2)});
}

// The operator arguments of a request must be the session's (the screen sends it twice).
bool operatorsAreSession(const rpc::CallContext &ctx, std::initializer_list<int> args, QString *error)
{
    // A blank argument passes, because the operator that gets stored is taken from the session and
    // not from these arguments. The first one that is filled in and differs ends the check.
    for (int i : args) {
        const QString op = ctx.str(i).trimmed();
        if (!op.isEmpty() && op != ctx.operatorCode()) {
            *error = QStringLiteral("O operador informado (%1) não é o operador conectado.").arg(op.left(12));
            return false;
        }
    }
    return true;
}

} // namespace

// Runs a load from the asset's group in one transaction: the asset is checked and locked,
// then copy() inserts what the asset lacks. Shared by the ESPECBEMATIVO and CTBLBEMATIVO loads.
rpc::Result runGroupLoad(rpc::CallContext &ctx, const std::function<void(const store::Binds &)> &copy)
{
    const QString company = companyArgument(ctx, 0);
    const QString asset = ctx.str(1).trimmed();
    const QString group = ctx.str(2).trimmed();
    QString error;
    // Arguments 3 and 4 are the two operators. They are compared before the transaction begins, so
    // a request refused here never takes a lock.
    if (!operatorsAreSession(ctx, {3, 4}, &error))
        return rpc::Result::error(error);
    store::Transaction tx(ctx.db(), ctx.dialect());
    if (!tx.isActive()) {
        qWarning().noquote() << "begin failed:" << tx.error();
        return rpc::Result::error(tx.failureMessage(QStringLiteral("O banco de dados está ocupado. Tente novamente.")));
    }
    // From here to the commit each refusal returns without committing, so nothing of the load is
    // kept. The asset is locked first and its group read afterwards, within the same transaction.
    DetailSetRules rules(ctx);
    if (!rules.checkAsset(company, asset, &error))
        return rpc::Result::error(error);
    // The group named must be the asset's own: another would copy a foreign group's rows.
    const QString assetGroup =
        store::selectValue(ctx.db(),
                           QStringLiteral("SELECT CDGRUPOBEM FROM BEMATIVO WHERE CDEMPRESA = :P_CDEMPRESA"
                                          " AND CDBEMATIVO = :P_CDBEMATIVO"),
                           {{QStringLiteral(":P_CDEMPRESA"), company}, {QStringLiteral(":P_CDBEMATIVO"), asset}})
            .toString()
            .trimmed();
    // An asset without a group is refused as well: the empty group argument that would match it is
    // ruled out by the first test.
    if (group.isEmpty() || group != assetGroup)
        return rpc::Result::error(QStringLiteral("O grupo informado não é o grupo do bem."));
    // One set of binds serves every copy function; a statement that needs only some of them picks
    // them out with bindsNamed(). The time is taken once, so all rows of a load carry the same
    // moment.
    copy({{QStringLiteral(":P_CDEMPRESA"), company},
          {QStringLiteral(":P_CDBEMATIVO"), asset},
          {QStringLiteral(":P_CDGRUPOBEM"), group},
          {QStringLiteral(":P_CDOPERADOR"), ctx.operatorCode()},
          {QStringLiteral(":P_DTAGORA"), store::dateBind(QDateTime::currentDateTime(), ctx.dialect())}});
    if (!tx.commit()) {
        qWarning().noquote() << "commit failed:" << tx.error();
        return rpc::Result::error(
            tx.failureMessage(QStringLiteral("Não foi possível gravar as alterações. Nenhuma alteração foi gravada.")));
    }
    return rpc::Result::null();
}

namespace {

// The group's specifications the asset lacks, without values; those it has stay as they are.
rpc::Result setEspecBemAtivoGrupo(rpc::CallContext &ctx)
{
    return runGroupLoad(ctx, [&ctx](const store::Binds &binds) {
        // The history object is built before the insert and recorded after it, and both happen
        // inside the transaction of runGroupLoad(), so the history and the rows are committed
        // together. Its query covers the asset's rows only, hence the two binds picked out.
        RowHistory history(ctx, QStringLiteral("ESPECBEMATIVO"),
                           QStringLiteral("SELECT CDEMPRESA, CDBEMATIVO, CDESPECIFICABEM FROM ESPECBEMATIVO"
                                          " WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO"),
                           bindsNamed(binds, {QStringLiteral(":P_CDEMPRESA"), QStringLiteral(":P_CDBEMATIVO")}), 3);
        // With codes A, B and C in the group and B on the asset, A and C are inserted; running the
        // load again inserts nothing. The insertion and the last-change columns get the same
        // operator and time. The new rows hold no value, a state that valueFitsKind() does not
        // accept in a change set, so a later edit of such a row has to bring one.
        store::exec(ctx.db(),
                    QStringLiteral("INSERT INTO ESPECBEMATIVO (CDEMPRESA, CDBEMATIVO, CDESPECIFICABEM, CDOPERINCESPBE,"
                                   " DTINCESPBE, CDOPERATUESPBE, DTULTATU)"
                                   " SELECT G.CDEMPRESA, :P_CDBEMATIVO, G.CDESPECIFICABEM, :P_CDOPERADOR, :P_DTAGORA,"
                                   " :P_CDOPERADOR, :P_DTAGORA FROM ESPECGRUPOBEM G"
                                   " WHERE G.CDEMPRESA = :P_CDEMPRESA AND G.CDGRUPOBEM = :P_CDGRUPOBEM"
                                   " AND NOT EXISTS (SELECT 1 FROM ESPECBEMATIVO A WHERE A.CDEMPRESA = G.CDEMPRESA"
                                   " AND A.CDBEMATIVO = :P_CDBEMATIVO AND A.CDESPECIFICABEM = G.CDESPECIFICABEM)"),
                    binds);
        history.record();
    });
}

// A number as the screen keeps it: digits with one decimal comma (or point), optional sign.
bool isNumberText(const QString &text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    t.toDouble(&ok);
    return ok && !t.isEmpty() && !t.contains(QLatin1Char('e'), Qt::CaseInsensitive) &&
           !t.contains(QLatin1String("inf"), Qt::CaseInsensitive) &&
           !t.contains(QLatin1String("nan"), Qt::CaseInsensitive);
}

// The checks of one change set. The object must live as long as the set is being applied, since
// m_detail remembers that the locks were taken and which assets were found writable.
class EspecificacaoRules {
public:
    explicit EspecificacaoRules(rpc::CallContext &ctx) : m_detail(ctx) {}

    bool check(const ChangeSet::Change &c, const ChangeSet &set, QString *error)
    {
        // Runs first because it takes the locks of the whole set; the queries below then read the
        // asset's rows with the lock already held.
        if (!m_detail.check(c, set, error))
            return false;
        // A delete needs a writable asset and nothing more, so a row whose code has left the
        // register, or which has no value, can still be removed.
        if (c.op == ChangeSet::Op::Delete)
            return true;
        const QVariantList &row = c.newValues;
        const QString company = rowText(set, row, "CDEMPRESA");
        const QString code = rowText(set, row, "CDESPECIFICABEM");
        if (code.isEmpty()) {
            *error = texts::details("ESPEC_INF");
            return false;
        }
        const QString kind =
            store::selectValue(m_detail.ctx().db(),
                               QStringLiteral("SELECT IDESPECIFICABEM FROM ESPECIFICABEM"
                                              " WHERE CDEMPRESA = :P_CDEMPRESA AND CDESPECIFICABEM = :P_CODE"),
                               {{QStringLiteral(":P_CDEMPRESA"), company}, {QStringLiteral(":P_CODE"), code}})
                .toString()
                .trimmed();
        // An unregistered code and a registered one with a blank kind both end here, since
        // selectValue() gives an empty text for either.
        if (kind.isEmpty()) {
            *error = texts::details("ESPECBEM_N_CAD");
            return false;
        }
        // An update that keeps its code would find its own row and be refused, so the table is
        // searched only for an insert or a changed code. Changing A to B on an asset that already
        // has B is refused.
        if ((c.op == ChangeSet::Op::Insert || code != rowText(set, c.oldValues, "CDESPECIFICABEM")) &&
            onAsset(set, row, code)) {
            *error = texts::details("ESPECBEM_CAD");
            return false;
        }
        return valueFitsKind(set, row, kind, error);
    }

private:
    bool onAsset(const ChangeSet &set, const QVariantList &row, const QString &code)
    {
        return store::selectValue(m_detail.ctx().db(),
                                  QStringLiteral("SELECT COUNT(*) FROM ESPECBEMATIVO WHERE CDEMPRESA = :P_CDEMPRESA"
                                                 " AND CDBEMATIVO = :P_CDBEMATIVO AND CDESPECIFICABEM = :P_CODE"),
                                  {{QStringLiteral(":P_CDEMPRESA"), rowText(set, row, "CDEMPRESA")},
                                   {QStringLiteral(":P_CDBEMATIVO"), rowText(set, row, "CDBEMATIVO")},
                                   {QStringLiteral(":P_CODE"), code}})
                   .toInt() > 0;
    }

    // Exactly the value field of the kind is filled, and its text reads as that kind.
    static bool valueFitsKind(const ChangeSet &set, const QVariantList &row, const QString &kind, QString *error)
    {
        // Blanks count as not filled in, because rowText() trims.
        const bool hasText = !rowText(set, row, "DSESPECBEMATIVO").isEmpty();
        const bool hasNumber = !rowText(set, row, "VRESPECBEMATIVO").isEmpty();
        const bool hasDate = rowDate(set, row, "DTESPECBEMATIVO").isValid();
        const QVariant rawDate = rowValue(set, row, "DTESPECBEMATIVO");
        // hasDate is false both for an empty date and for one that cannot be read. Looking at the
        // raw value separates them, so a mistyped date gets its own message and not the one for a
        // missing value.
        if (!hasDate && !rawDate.isNull() && rawDate.isValid() && !rawDate.toString().trimmed().isEmpty()) {
            *error = QStringLiteral("Data da especificação inválida.");
            return false;
        }
        if (!hasText && !hasNumber && !hasDate) {
            *error = texts::details("VALOR_INF");
            return false;
        }
        // The kind's own column must be filled and the other two empty: kind 02 with
        // VRESPECBEMATIVO "12,5" fits, but the same row with a date as well does not. An update
        // that changes the code to one of another kind must therefore also clear the old value.
        const bool fits = (kind == KindDate && hasDate && !hasText && !hasNumber) ||
                          (kind == KindNumber && hasNumber && !hasText && !hasDate) ||
                          (kind == KindText && hasText && !hasNumber && !hasDate);
        if (!fits) {
            *error = QStringLiteral("O valor informado não corresponde ao tipo da especificação.");
            return false;
        }
        // The length is taken from the untrimmed value, so 250 characters followed by a blank
        // count as 251 and are refused.
        if (rowValue(set, row, "DSESPECBEMATIVO").toString().size() > TextLimit) {
            *error = QStringLiteral("O valor da especificação aceita no máximo %1 caracteres.").arg(TextLimit);
            return false;
        }
        // The sign and the comma count towards the limit: "-12345,67" has nine characters and
        // passes, "123456,789" has ten and is refused with the same message as a text that is no
        // number.
        if (kind == KindNumber && (!isNumberText(rowText(set, row, "VRESPECBEMATIVO")) ||
                                   rowText(set, row, "VRESPECBEMATIVO").size() > NumberLimit)) {
            *error = QStringLiteral("Valor da especificação não é um número.");
            return false;
        }
        return true;
    }

    DetailSetRules m_detail;
};

rpc::Result setEspecBemAtivo(rpc::CallContext &ctx)
{
    // Created per request and captured by reference below, so it has to outlive the
    // applyChangeSet() call.
    EspecificacaoRules rules(ctx);
    // The three key fields identify a row. The columns marked onUpdate = false belong to the
    // insertion and keep their first value when the row is updated; the other two follow each
    // change.
    store::TableRules tableRules{
        .table = QStringLiteral("ESPECBEMATIVO"),
        .keyFields = {QStringLiteral("CDEMPRESA"), QStringLiteral("CDBEMATIVO"), QStringLiteral("CDESPECIFICABEM")},
        .audit = {{.name = QStringLiteral("CDOPERINCESPBE"), .onUpdate = false},
                  {.name = QStringLiteral("CDOPERATUESPBE")}},
        .stamps = {{.name = QStringLiteral("DTINCESPBE"), .onUpdate = false}, {.name = QStringLiteral("DTULTATU")}},
    };
    tableRules.beforeChange = [&rules](ChangeSet::Change &c, const ChangeSet &set, QString *error) {
        return rules.check(c, set, error);
    };
    return applyChangeSet(ctx, tableRules, 0);
}

} // namespace

// Of these handlers only the last two write; the first four just select.
void registerEspecificacaoMethods(rpc::MethodRegistry &registry)
{
    registry.add(wire::method::GetEspecBemAtivo, getEspecBemAtivo);
    registry.add(wire::method::GetEspecificacao, getEspecificacao);
    registry.add(wire::method::GetVD_Especificacao, getVdEspecificacao);
    registry.add(wire::method::GetEspecBemAtivoGrupo, getEspecBemAtivoGrupo);
    registry.add(wire::method::SetEspecBemAtivoGrupo, setEspecBemAtivoGrupo);
    registry.add(wire::method::SetEspecBemAtivo, setEspecBemAtivo);
}

} // namespace qpx::methods
