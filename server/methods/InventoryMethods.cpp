/*
 * Carries a physical count through its life: opening copies the assets in scope from BEMATIVO into
 * INVENTARIOBEM, reads mark that copy, the close stops the reads, and the transfer writes the
 * places found back to the register. The writing handlers check their arguments first and then do
 * the database work in a lambda given to inWriteTransaction, which may run it again. ReadSession
 * keeps one call's state and is used in the order requireOpen, read, storeTotals. The INVENTARIO
 * row's lock ties the steps together: reads share it, while the close and the transfer take it for
 * themselves.
 */
#include "methods/InventoryMethods.h"
#include "methods/Helpers.h"
#include "methods/RowHistory.h"
#include "rules/Inventory.h"
#include "store/Connection.h"
#include "store/PacketWriter.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "texts/ModuleTexts.h"
#include "wire/Methods.h"
#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <optional>

// A physical count. Arguments are texts; the count's number travels as its digits.
//
//   AbreInventario(company, description, scope)  → the new count's number (a JSON number)
//   GetInventarios(company)                      → packet of the company's counts, newest first
//   RegistraLeitura(company, count, workstation, readId, code, branch, costCentre, sector)
//        → {result, patrimonio, nome, esperado:{filial,centro,setor}|null, totals}
//   RegistraLeituras(company, count, workstation, reads)
//        → {reads:[one answer per read, in order, without totals; {erro} for a read refused], totals}
//   GetTotaisInventario(company, count)          → the totals (rules::InventoryTotals::toJson)
//   GetConciliacao(company, count)               → packet, one row per asset counted or code read
//   FechaInventario(company, count)              → null; no reads afterwards
//   MoveEncontradosOutroLocal(company, count)    → how many assets were transferred
//
// Every read is one transaction that first looks for the same (workstation, readId): a read
// sent again answers what it answered the first time and changes nothing. An asset is marked
// found by an UPDATE guarded by "not found yet" (or an insert that gives way to the one
// already there), so two workstations reading it at once count it once, on both engines.
// The totals are kept per workstation (INVENTARIOTOTAL), so a read never counts the count's
// rows and the workstations never wait on one counter.

namespace qpx::methods {

using rpc::MethodError;
using rules::InventoryLocation;
using rules::InventoryRead;
using rules::InventoryTotals;
using rules::ReadResult;
using store::Binds;

namespace {

// The current time with its milliseconds dropped, so 14:03:27.845 becomes 14:03:27.
// moveEncontradosOutroLocal later finds its own movements by equality on such a time, which a
// fraction the column did not keep would defeat.
QDateTime now()
{
    QDateTime t = QDateTime::currentDateTime();
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return t;
}

// An empty text becomes a NULL that still has the string type. The SQL here relies on it: a sector
// stored as '' would win the COALESCE that picks the destination sector in the transfer, where a
// NULL lets the asset's own sector through.
QVariant textOrNull(const QString &s)
{
    return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
}

// Accepts one or two characters after trimming. Whether the company exists is not asked here:
// abreInventario looks it up in EMPRESA, and for the methods on one count a wrong company shows up
// as a count that is not found.
QString companyOf(const rpc::CallContext &ctx, int i)
{
    const QString company = ctx.str(i).trimmed();
    if (company.isEmpty() || company.size() > 2)
        throw MethodError(texts::inventory("EMP_N_CAD"));
    return company;
}

// Count numbers start at 1, so "0" and "-3" are refused along with an empty text, letters or a
// number too large for an int. " 12 " and "012" both give 12.
int countNumberOf(const rpc::CallContext &ctx, int i)
{
    bool ok = false;
    const int n = ctx.str(i).trimmed().toInt(&ok);
    if (!ok || n <= 0)
        throw MethodError(texts::inventory("INV_NR_INV"));
    return n;
}

// The key shared by the statements on one count. Callers append their own binds to the returned
// list, and must keep these two placeholder names in their SQL.
Binds countBinds(const QString &company, int number)
{
    return {{QStringLiteral(":P_CDEMPRESA"), company}, {QStringLiteral(":P_NRINVENTARIO"), number}};
}

// The count's own row (state, transfer), for the history of its close and transfer.
RowHistory countHistory(rpc::CallContext &ctx, const QString &company, int number)
{
    return RowHistory(ctx, QStringLiteral("INVENTARIO"),
                      QStringLiteral("SELECT CDEMPRESA, NRINVENTARIO, IDSITUACAO, QTTRANSFERIDO FROM INVENTARIO"
                                     " WHERE CDEMPRESA = :P_CDEMPRESA AND NRINVENTARIO = :P_NRINVENTARIO"),
                      countBinds(company, number), 2);
}

// A count goes from open (true, false) to closed (false, false) to transferred (false, true). The
// transfer refuses a count that is still open, so both flags are not set together by these
// methods.
struct CountRow {
    bool open = false;
    bool transferred = false;
};

// The count's row, locked as asked (lock: a dialect's lock clause); refused when there is none.
CountRow readCount(rpc::CallContext &ctx, const QString &company, int number, const QString &lock = {})
{
    // The lock clause is glued to the end of the SELECT, and the default empty one makes it a
    // plain read. A lock lasts as long as the transaction, so callers that pass one do so inside
    // inWriteTransaction.
    QSqlQuery q = store::exec(ctx.db(),
                              QStringLiteral("SELECT IDSITUACAO, DTTRANSFERENCIA FROM INVENTARIO"
                                             " WHERE CDEMPRESA = :P_CDEMPRESA AND NRINVENTARIO = :P_NRINVENTARIO") +
                                  lock,
                              countBinds(company, number));
    if (!q.next())
        throw MethodError(texts::inventory("INV_N_CAD"));
    // 'A' is what abreInventario writes and 'F' what fechaInventario writes; a state other than
    // 'A' counts as closed. The transfer is known by its date, which stays NULL until
    // moveEncontradosOutroLocal sets it.
    return {.open = q.value(0).toString() == QLatin1String("A"), .transferred = !q.value(1).isNull()};
}

// Adds up the workstations' rows of INVENTARIOTOTAL. With 30 found by one workstation and 12 by
// another, found is 42. Inside a write transaction it also sees what storeTotals has just written,
// which is why the read methods call it last.
InventoryTotals readTotals(rpc::CallContext &ctx, const QString &company, int number)
{
    // The LEFT JOIN with COALESCE keeps a count that has no reads yet and gives it zeros, so
    // getting no row at all means that the count does not exist. QTESPERADO stands in GROUP BY
    // because it is selected beside the sums.
    QSqlQuery q = store::exec(
        ctx.db(),
        QStringLiteral("SELECT I.QTESPERADO, COALESCE(SUM(T.QTENCONTRADO), 0), COALESCE(SUM(T.QTOUTROLOCAL), 0),"
                       " COALESCE(SUM(T.QTDESCONHECIDO), 0), COALESCE(SUM(T.QTLEITURA), 0)"
                       " FROM INVENTARIO I LEFT JOIN INVENTARIOTOTAL T ON T.CDEMPRESA = I.CDEMPRESA"
                       " AND T.NRINVENTARIO = I.NRINVENTARIO"
                       " WHERE I.CDEMPRESA = :P_CDEMPRESA AND I.NRINVENTARIO = :P_NRINVENTARIO"
                       " GROUP BY I.QTESPERADO"),
        countBinds(company, number));
    if (!q.next())
        throw MethodError(texts::inventory("INV_N_CAD"));
    InventoryTotals t;
    t.expected = q.value(0).toLongLong();
    t.found = q.value(1).toLongLong();
    t.elsewhere = q.value(2).toLongLong();
    t.unknown = q.value(3).toLongLong();
    t.reads = q.value(4).toLongLong();
    return t;
}

QByteArray jsonText(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// ---------------------------------------------------------------- opening and the list

QString joinedCodes(const QStringList &codes)
{
    // Codes "01" and "02" become "01_02". An empty list gives an empty text, which textOrNull then
    // stores as NULL: the count was not restricted on that column.
    return codes.join(QLatin1Char('_'));
}

// Runs sql once per code and throws at the first code that counts zero rows, with the code put
// into the message. The statement must use :P_CDEMPRESA and :P_CODIGO. An empty list runs nothing
// and passes.
void requireCodes(rpc::CallContext &ctx, const QString &sql, const QString &company, const QStringList &codes,
                  const char *key)
{
    for (const QString &code : codes)
        if (store::selectValue(ctx.db(), sql,
                               {{QStringLiteral(":P_CDEMPRESA"), company}, {QStringLiteral(":P_CODIGO"), code}})
                .toInt() == 0)
            throw MethodError(texts::inventory(key).arg(code));
}

// Opens a count in one transaction: number it, insert its head, copy the assets in scope, then
// write their quantity back to the head. A refusal at any of these steps undoes the earlier ones,
// so no head is left without its assets.
rpc::Result abreInventario(rpc::CallContext &ctx)
{
    const QString company = companyOf(ctx, 0);
    // simplified() trims the ends and folds inner runs of white space, so the length is measured
    // on the text that will be stored: "  Sede   norte " counts as the 10 characters of "Sede
    // norte". A description of exactly the limit is accepted.
    const QString description = ctx.str(1).simplified();
    if (description.isEmpty())
        throw MethodError(texts::inventory("INV_DESC_INF"));
    if (description.size() > rules::InventoryDescriptionLimit)
        throw MethodError(texts::inventory("INV_DESC_TAM").arg(rules::InventoryDescriptionLimit));
    rules::InventoryScope scope;
    QString error;
    if (!rules::parseInventoryScope(ctx.var(2), &scope, &error))
        throw MethodError(error);
    const store::SqlDialect &sql = store::SqlDialect::of(ctx.dialect());
    // The number, the binds and the WHERE text are built inside the lambda, so an attempt that is
    // run again starts without leftovers from the one before. What is captured from outside is
    // just read.
    return inWriteTransaction(ctx, [&]() -> rpc::Result {
        // The company's row serialises the numbering of its counts.
        if (!store::exec(ctx.db(),
                         QStringLiteral("SELECT CDEMPRESA FROM EMPRESA WHERE CDEMPRESA = :P_CDEMPRESA") + sql.rowLock(),
                         {{QStringLiteral(":P_CDEMPRESA"), company}})
                 .next())
            throw MethodError(texts::inventory("EMP_N_CAD"));
        // The three checks come before the first INSERT and name the code that is wrong. Without
        // them a mistyped code would quietly shrink the scope, or end in the less helpful message
        // about an empty count.
        requireCodes(
            ctx, QStringLiteral("SELECT COUNT(*) FROM FILIAL WHERE CDEMPRESA = :P_CDEMPRESA AND CDFILIAL = :P_CODIGO"),
            company, scope.branches, "FILIAL_N_CAD");
        // A cost centre is tied to the company through the branches that use it, so the check goes
        // from CENTCUSTFIL to FILIAL. It may belong to a branch outside scope.branches; the
        // snapshot's conditions are what combine the lists.
        requireCodes(ctx,
                     QStringLiteral("SELECT COUNT(*) FROM CENTCUSTFIL C JOIN FILIAL F ON F.CDFILIAL = C.CDFILIAL"
                                    " WHERE F.CDEMPRESA = :P_CDEMPRESA AND C.CDCENTCUST = :P_CODIGO"),
                     company, scope.costCentres, "CENTCUST_N_CAD");
        // A sector belongs to a cost centre, so it takes one more join to reach the company. A
        // sector used through several branches counts more than once, which does no harm because
        // the test is against zero.
        requireCodes(ctx,
                     QStringLiteral("SELECT COUNT(*) FROM SETOR S JOIN CENTCUSTFIL C ON C.CDCENTCUST = S.CDCENTCUST"
                                    " JOIN FILIAL F ON F.CDFILIAL = C.CDFILIAL"
                                    " WHERE F.CDEMPRESA = :P_CDEMPRESA AND S.CDSETOR = :P_CODIGO"),
                     company, scope.sectors, "SETOR_N_ESCOPO");
        // Numbers run per company: COALESCE makes the first count 1, and after a highest number of
        // 7 the next is 8. It must be read after the company's row has been locked above, or two
        // openings could work out the same number.
        const int number = store::selectValue(ctx.db(),
                                              QStringLiteral("SELECT COALESCE(MAX(NRINVENTARIO), 0) + 1 FROM INVENTARIO"
                                                             " WHERE CDEMPRESA = :P_CDEMPRESA"),
                                              {{QStringLiteral(":P_CDEMPRESA"), company}})
                               .toInt();
        const QDateTime at = now();
        Binds binds = countBinds(company, number);
        // The base condition leaves out assets already written off, those with a date in
        // DTBAIXATOTABEMA. A read of such an asset is therefore not found in the snapshot and is
        // settled against BEMATIVO in ReadSession::count.
        QString where = QStringLiteral(" WHERE CDEMPRESA = :P_CDEMPRESA AND DTBAIXATOTABEMA IS NULL");
        // Adds the condition and its bind together, so that the text and the binds stay in step.
        // An empty list adds neither and leaves that column open. Branches 01 and 02 with no
        // centres or sectors give one extra condition on CDFILIAL; several lists are joined by
        // AND.
        auto restrict = [&](const char *column, const char *param, const QStringList &codes) {
            if (codes.isEmpty())
                return;
            where += QStringLiteral(" AND ") + sql.inCodes(QLatin1String(column), QLatin1String(param));
            binds.append({QLatin1String(param), store::SqlDialect::codesBind(codes)});
        };
        restrict("CDFILIAL", ":P_FILIAIS", scope.branches);
        restrict("CDCENTCUST", ":P_CENTROS", scope.costCentres);
        restrict("CDSETOR", ":P_SETORES", scope.sectors);
        // A list of its own, because the head's INSERT and the snapshot's INSERT use different
        // placeholders beyond the shared key.
        Binds head = countBinds(company, number);
        head.append({QStringLiteral(":P_DSINVENTARIO"), description});
        head.append({QStringLiteral(":P_FILIAIS_TX"), textOrNull(joinedCodes(scope.branches))});
        head.append({QStringLiteral(":P_CENTROS_TX"), textOrNull(joinedCodes(scope.costCentres))});
        head.append({QStringLiteral(":P_SETORES_TX"), textOrNull(joinedCodes(scope.sectors))});
        head.append({QStringLiteral(":P_AGORA"), store::dateBind(at, ctx.dialect())});
        head.append({QStringLiteral(":P_CDOPERADOR"), ctx.operatorCode()});
        // The count starts open, with state 'A'. QTESPERADO is 0 for now, since the quantity is
        // known once the snapshot has been copied, and the UPDATE below fills it in before the
        // commit.
        store::exec(ctx.db(),
                    QStringLiteral("INSERT INTO INVENTARIO (CDEMPRESA, NRINVENTARIO, DSINVENTARIO, DSESCOPOFILIAL,"
                                   " DSESCOPOCENTCUST, DSESCOPOSETOR, IDSITUACAO, QTESPERADO, DTABERTURA, CDOPERADOR)"
                                   " VALUES (:P_CDEMPRESA, :P_NRINVENTARIO, :P_DSINVENTARIO, :P_FILIAIS_TX,"
                                   " :P_CENTROS_TX, :P_SETORES_TX, 'A', 0, :P_AGORA, :P_CDOPERADOR)"),
                    head);
        // Copies the assets with the place where the register has them now, so a later change in
        // BEMATIVO does not move what the count expects. IDRESULTADO is not listed and so begins
        // as NULL, the mark for "not found yet" that the reads test. 'S' sets these rows apart
        // from those a read adds with 'N'. The rows inserted are the expected quantity.
        const int expected =
            store::exec(
                ctx.db(),
                QStringLiteral("INSERT INTO INVENTARIOBEM (CDEMPRESA, NRINVENTARIO, CDBEMATIVO, CDPATRIBEMATIVO,"
                               " IDESPERADO, CDFILIALESP, CDCENTCUSTESP, CDSETORESP)"
                               " SELECT CDEMPRESA, :P_NRINVENTARIO, CDBEMATIVO, CDPATRIBEMATIVO, 'S', CDFILIAL,"
                               " CDCENTCUST, CDSETOR FROM BEMATIVO") +
                    where,
                binds)
                .numRowsAffected();
        // Covers zero rows and also the -1 Qt gives when the number of rows is not known. Throwing
        // rolls back the head inserted above, so its number is free for the next opening.
        if (expected <= 0)
            throw MethodError(texts::inventory("INV_VAZIO"));
        // The reads look their code up in the snapshot: planned on what it now holds, not on the
        // few rows of an earlier count (a plan cached for a small table reads it whole).
        if (const QString refresh = sql.refreshTableStatistics(QStringLiteral("INVENTARIOBEM")); !refresh.isEmpty()) {
            QSqlQuery analyse(ctx.db()); // not a statement that can be prepared
            // A dialect that returns an empty text skips this step. As the statement does not go
            // through store::exec, its failure is dealt with here: it is logged, the connection is
            // marked suspect and the throw abandons the whole opening.
            if (!analyse.exec(refresh)) {
                qWarning().noquote() << "statistics failed:" << analyse.lastError().text();
                store::markConnectionSuspect(ctx.db());
                throw store::StoreError(QStringLiteral("Erro ao acessar o banco de dados. Tente novamente ou procure "
                                                       "o suporte."));
            }
        }
        // Replaces the provisional 0 in the head. getInventarios and readTotals take the expected
        // quantity from here and do not count the snapshot's rows.
        store::exec(ctx.db(),
                    QStringLiteral("UPDATE INVENTARIO SET QTESPERADO = :P_QTESPERADO"
                                   " WHERE CDEMPRESA = :P_CDEMPRESA AND NRINVENTARIO = :P_NRINVENTARIO"),
                    {{QStringLiteral(":P_QTESPERADO"), expected},
                     {QStringLiteral(":P_CDEMPRESA"), company},
                     {QStringLiteral(":P_NRINVENTARIO"), number}});
        // Its assets are a copy of the register, not a change of it: the count is one entry.
        recordHistory(ctx, {{.kind = audit::Event::Inserted,
                             .table = QStringLiteral("INVENTARIO"),
                             .company = company,
                             .key = company + QLatin1Char('|') + QString::number(number),
                             .field = QStringLiteral("QTESPERADO"),
                             .newValue = QString::number(expected)}});
        return rpc::Result::number(number);
    });
}

// Lists the counts with their totals in one query. The totals are summed per count in a subquery
// before the join, so each count meets at most one totals row and none is repeated for having
// several workstations.
rpc::Result getInventarios(rpc::CallContext &ctx)
{
    using store::str, store::num, store::date;
    // Built on the first call and kept for later ones. It follows the SELECT below column for
    // column, so a column added to one has to be added to the other.
    static const store::Fields fields{num(QStringLiteral("NRINVENTARIO")),
                                      str(QStringLiteral("DSINVENTARIO"), 100),
                                      str(QStringLiteral("IDSITUACAO"), 1),
                                      date(QStringLiteral("DTABERTURA")),
                                      date(QStringLiteral("DTFECHAMENTO")),
                                      str(QStringLiteral("CDOPERADOR"), 12),
                                      str(QStringLiteral("DSESCOPOFILIAL"), 2000),
                                      str(QStringLiteral("DSESCOPOCENTCUST"), 2000),
                                      str(QStringLiteral("DSESCOPOSETOR"), 2000),
                                      num(QStringLiteral("QTESPERADO")),
                                      num(QStringLiteral("QTENCONTRADO")),
                                      num(QStringLiteral("QTOUTROLOCAL")),
                                      num(QStringLiteral("QTNAOENCONTRADO")),
                                      num(QStringLiteral("QTDESCONHECIDO")),
                                      num(QStringLiteral("QTLEITURA")),
                                      date(QStringLiteral("DTTRANSFERENCIA")),
                                      num(QStringLiteral("QTTRANSFERIDO"))};
    // QTNAOENCONTRADO is worked out and not stored: 120 expected with 95 found gives 25. That
    // holds because QTENCONTRADO counts expected assets alone, including those found in another
    // place. The COALESCEs turn a count without reads into zeros, so that nothing found yet means
    // everything is missing.
    return packetResult(
        ctx,
        QStringLiteral(
            "SELECT I.NRINVENTARIO, I.DSINVENTARIO, I.IDSITUACAO, I.DTABERTURA, I.DTFECHAMENTO, I.CDOPERADOR,"
            " I.DSESCOPOFILIAL, I.DSESCOPOCENTCUST, I.DSESCOPOSETOR, I.QTESPERADO,"
            " COALESCE(T.QTENCONTRADO, 0) AS QTENCONTRADO, COALESCE(T.QTOUTROLOCAL, 0) AS QTOUTROLOCAL,"
            " I.QTESPERADO - COALESCE(T.QTENCONTRADO, 0) AS QTNAOENCONTRADO,"
            " COALESCE(T.QTDESCONHECIDO, 0) AS QTDESCONHECIDO, COALESCE(T.QTLEITURA, 0) AS QTLEITURA,"
            " I.DTTRANSFERENCIA, I.QTTRANSFERIDO"
            " FROM INVENTARIO I LEFT JOIN (SELECT CDEMPRESA, NRINVENTARIO, SUM(QTENCONTRADO) AS QTENCONTRADO,"
            " SUM(QTOUTROLOCAL) AS QTOUTROLOCAL, SUM(QTDESCONHECIDO) AS QTDESCONHECIDO, SUM(QTLEITURA) AS QTLEITURA"
            " FROM INVENTARIOTOTAL WHERE CDEMPRESA = :P_CDEMPRESA GROUP BY CDEMPRESA, NRINVENTARIO) T"
            " ON T.CDEMPRESA = I.CDEMPRESA AND T.NRINVENTARIO = I.NRINVENTARIO"
            " WHERE I.CDEMPRESA = :P_CDEMPRESA ORDER BY I.NRINVENTARIO DESC"),
        {{QStringLiteral(":P_CDEMPRESA"), companyOf(ctx, 0)}}, fields);
}

// ---------------------------------------------------------------- the reads

// What one call's reads added to its workstation's totals.
struct TotalsDelta {
    // The counters overlap and do not add up to reads. An expected asset read in the wrong place
    // adds 1 to reads, found and elsewhere; a repeated read adds to reads alone, and so does an
    // extra asset read where it is registered.
    int reads = 0, found = 0, elsewhere = 0, unknown = 0;
};

// The reads of one call: the count, the workstation, and the locations already checked.
class ReadSession {
public:
    // Made anew inside the transaction's lambda, so an attempt that is run again begins with zero
    // totals and no checked locations. It keeps a reference to ctx, which must outlive it. company
    // and workstation are stored as given, already trimmed by the callers.
    ReadSession(rpc::CallContext &ctx, QString company, int number, QString workstation)
        : m_ctx(ctx), m_company(std::move(company)), m_number(number), m_workstation(std::move(workstation))
    {}

    // The count must be open, and stays so until this transaction ends (a close waits for it).
    void requireOpen()
    {
        // The shared lock lets several workstations read into the count side by side, while it
        // holds off the full row lock that fechaInventario takes. It must come before the first
        // read() of the transaction.
        if (!readCount(m_ctx, m_company, m_number, store::SqlDialect::of(m_ctx.dialect()).sharedRowLock()).open)
            throw MethodError(texts::inventory("INV_FECHADO").arg(m_number));
    }

    // One read's answer (without the totals). Throws MethodError for a read refused.
    QJsonObject read(const InventoryRead &r)
    {
        // Checks the read's form again for callers that have not done so; it costs no query and
        // comes before anything is written.
        const QString error = rules::inventoryReadError(m_workstation, r);
        if (!error.isEmpty())
            throw MethodError(error);
        // Comes before the location check and before count(). A read sent again whose first answer
        // was Ok must get Ok once more, while count() would find the asset already marked and say
        // Repeated. It returns without touching m_delta, so the totals stay as they were.
        if (auto stored = storedAnswer(r.readId))
            return *stored;
        checkLocation(r.where);
        // The normalised code is used for the lookups and kept in CDLIDO; the text as the reader
        // sent it is kept beside it in DSLEITURA.
        const QString code = rules::normaliseInventoryCode(r.code);
        // Marks the asset before the read itself is stored, since the stored read needs the
        // result. Both are in the same transaction, so one does not survive without the other.
        Outcome o = count(code, r.where);
        const QDateTime at = now();
        Binds b = keyBinds();
        b.append({QStringLiteral(":P_IDLEITURA"), r.readId});
        b.append({QStringLiteral(":P_DSLEITURA"), r.code});
        b.append({QStringLiteral(":P_CDLIDO"), code});
        b.append({QStringLiteral(":P_CDFILIAL"), r.where.branch});
        b.append({QStringLiteral(":P_CDCENTCUST"), r.where.costCentre});
        b.append({QStringLiteral(":P_CDSETOR"), textOrNull(r.where.sector)});
        b.append({QStringLiteral(":P_IDRESULTADO"), rules::readResultCode(o.result)});
        b.append({QStringLiteral(":P_CDBEMATIVO"), textOrNull(o.asset)});
        b.append({QStringLiteral(":P_AGORA"), store::dateBind(at, m_ctx.dialect())});
        b.append({QStringLiteral(":P_CDOPERADOR"), m_ctx.operatorCode()});
        // With DO NOTHING a conflict shows up as zero rows and not as an error. The
        // RetryTransaction that follows undoes what count() marked, and the next attempt finds the
        // other call's row in storedAnswer. It is not a MethodError, so in a batch it passes the
        // per-read catch and the whole batch starts again.
        const int stored =
            store::exec(m_ctx.db(),
                        QStringLiteral("INSERT INTO LEITURAINVENTARIO (CDEMPRESA, NRINVENTARIO, CDESTACAO, IDLEITURA,"
                                       " DSLEITURA, CDLIDO, CDFILIAL, CDCENTCUST, CDSETOR, IDRESULTADO, CDBEMATIVO,"
                                       " DTLEITURA, CDOPERADOR) VALUES (:P_CDEMPRESA, :P_NRINVENTARIO, :P_CDESTACAO,"
                                       " :P_IDLEITURA, :P_DSLEITURA, :P_CDLIDO, :P_CDFILIAL, :P_CDCENTCUST, :P_CDSETOR,"
                                       " :P_IDRESULTADO, :P_CDBEMATIVO, :P_AGORA, :P_CDOPERADOR)"
                                       " ON CONFLICT (CDEMPRESA, NRINVENTARIO, CDESTACAO, IDLEITURA) DO NOTHING"),
                        b)
                .numRowsAffected();
        // Another call carrying the same read committed first: start again, and find it.
        if (stored != 1)
            throw RetryTransaction{QStringLiteral("A leitura foi enviada duas vezes ao mesmo tempo. Tente novamente.")};
        // Counted once the row is known to be new, so a replayed or refused read does not raise
        // the total.
        ++m_delta.reads;
        return answer(o.result, o.asset, code);
    }

    // The workstation's totals moved by what this call counted.
    void storeTotals()
    {
        // Nothing new was stored, as when a batch holds just replays and refused reads, so there
        // is no row to write.
        if (m_delta.reads == 0)
            return;
        Binds b = keyBinds();
        b.append({QStringLiteral(":P_QTLEITURA"), m_delta.reads});
        b.append({QStringLiteral(":P_QTENCONTRADO"), m_delta.found});
        b.append({QStringLiteral(":P_QTOUTROLOCAL"), m_delta.elsewhere});
        b.append({QStringLiteral(":P_QTDESCONHECIDO"), m_delta.unknown});
        // The workstation's first reads insert its row and later ones add to it. The
        // INVENTARIOTOTAL. prefix is the row already there and excluded. the one offered: 40 reads
        // stored and 3 offered leave 43. Adding in the database, not writing a sum worked out
        // here, keeps two calls from the same workstation from losing one another's reads.
        store::exec(m_ctx.db(),
                    QStringLiteral("INSERT INTO INVENTARIOTOTAL (CDEMPRESA, NRINVENTARIO, CDESTACAO, QTLEITURA,"
                                   " QTENCONTRADO, QTOUTROLOCAL, QTDESCONHECIDO) VALUES (:P_CDEMPRESA, :P_NRINVENTARIO,"
                                   " :P_CDESTACAO, :P_QTLEITURA, :P_QTENCONTRADO, :P_QTOUTROLOCAL, :P_QTDESCONHECIDO)"
                                   " ON CONFLICT (CDEMPRESA, NRINVENTARIO, CDESTACAO) DO UPDATE SET"
                                   " QTLEITURA = INVENTARIOTOTAL.QTLEITURA + excluded.QTLEITURA,"
                                   " QTENCONTRADO = INVENTARIOTOTAL.QTENCONTRADO + excluded.QTENCONTRADO,"
                                   " QTOUTROLOCAL = INVENTARIOTOTAL.QTOUTROLOCAL + excluded.QTOUTROLOCAL,"
                                   " QTDESCONHECIDO = INVENTARIOTOTAL.QTDESCONHECIDO + excluded.QTDESCONHECIDO"),
                    b);
        // What has been written is cleared, so that a second call on the same session would not
        // add it twice.
        m_delta = {};
    }

private:
    // asset is empty when the code matches nothing in the register; for a written-off asset it is
    // filled in.
    struct Outcome {
        ReadResult result = ReadResult::NotRegistered;
        QString asset;
    };

    // One workstation within one count: the key of its totals row and, with the read's own id
    // added, of a stored read. Two workstations may therefore use the same readId without
    // clashing.
    Binds keyBinds() const
    {
        Binds b = countBinds(m_company, m_number);
        b.append({QStringLiteral(":P_CDESTACAO"), m_workstation});
        return b;
    }

    // Gives nothing for a read not seen before. The result, asset and code come from the stored
    // row, while the name and expected place are looked up again by answer().
    std::optional<QJsonObject> storedAnswer(const QString &readId)
    {
        Binds b = keyBinds();
        b.append({QStringLiteral(":P_IDLEITURA"), readId});
        QSqlQuery q = store::exec(m_ctx.db(),
                                  QStringLiteral("SELECT IDRESULTADO, CDBEMATIVO, CDLIDO FROM LEITURAINVENTARIO"
                                                 " WHERE CDEMPRESA = :P_CDEMPRESA AND NRINVENTARIO = :P_NRINVENTARIO"
                                                 " AND CDESTACAO = :P_CDESTACAO AND IDLEITURA = :P_IDLEITURA"),
                                  b);
        if (!q.next())
            return std::nullopt;
        ReadResult result = ReadResult::NotRegistered;
        rules::readResultFromCode(q.value(0).toString(), &result);
        // Copied out before finish(), which releases the query's row; answer() then runs a query
        // of its own on the same connection.
        const QString asset = q.value(1).toString(), code = q.value(2).toString();
        q.finish();
        return answer(result, asset, code);
    }

    // Walks down the levels: the branch must belong to the company, the cost centre to the branch
    // and the sector to the cost centre. A whole batch read in one room runs these queries once,
    // since the location is remembered after passing. The first level that fails is the one named
    // in the message.
    void checkLocation(const InventoryLocation &w)
    {
        // Branch 01, centre 0203 and no sector give "01|0203|". The separators keep the parts
        // apart, so that codes of different lengths cannot run together into the same key.
        const QString key = w.branch + QLatin1Char('|') + w.costCentre + QLatin1Char('|') + w.sector;
        if (m_checkedLocations.contains(key))
            return;
        QSqlDatabase &db = m_ctx.db();
        if (store::selectValue(db,
                               QStringLiteral("SELECT COUNT(*) FROM FILIAL WHERE CDEMPRESA = :P_CDEMPRESA"
                                              " AND CDFILIAL = :P_CDFILIAL"),
                               {{QStringLiteral(":P_CDEMPRESA"), m_company}, {QStringLiteral(":P_CDFILIAL"), w.branch}})
                .toInt() == 0)
            throw MethodError(texts::inventory("FILIAL_N_CAD").arg(w.branch));
        // No company is needed here, because the branch has just been found in m_company.
        if (store::selectValue(
                db,
                QStringLiteral("SELECT COUNT(*) FROM CENTCUSTFIL WHERE CDFILIAL = :P_CDFILIAL"
                               " AND CDCENTCUST = :P_CDCENTCUST"),
                {{QStringLiteral(":P_CDFILIAL"), w.branch}, {QStringLiteral(":P_CDCENTCUST"), w.costCentre}})
                .toInt() == 0)
            throw MethodError(texts::inventory("CENTCUST_N_FIL").arg(w.costCentre, w.branch));
        // The sector is optional: an empty one skips the query, is stored as NULL, and the
        // transfer later decides what it means for the asset.
        if (!w.sector.isEmpty() &&
            store::selectValue(
                db,
                QStringLiteral("SELECT COUNT(*) FROM SETOR WHERE CDCENTCUST = :P_CDCENTCUST"
                               " AND CDSETOR = :P_CDSETOR"),
                {{QStringLiteral(":P_CDCENTCUST"), w.costCentre}, {QStringLiteral(":P_CDSETOR"), w.sector}})
                    .toInt() == 0)
            throw MethodError(texts::inventory("SETOR_N_CAD").arg(w.sector, w.costCentre));
        // Reached after the checks have passed. A refused location is not remembered, so the next
        // read from it is looked up and refused again.
        m_checkedLocations.insert(key);
    }

    // What the writes of a result share: the asset, the result, the place where it was read, and
    // when, by whom and on which workstation. The place is the reader's; the expected one is added
    // separately where a row needs it.
    Binds foundBinds(const QString &asset, const InventoryLocation &w, ReadResult result) const
    {
        Binds b = keyBinds();
        b.append({QStringLiteral(":P_CDBEMATIVO"), asset});
        b.append({QStringLiteral(":P_IDRESULTADO"), rules::readResultCode(result)});
        b.append({QStringLiteral(":P_CDFILIAL"), w.branch});
        b.append({QStringLiteral(":P_CDCENTCUST"), w.costCentre});
        b.append({QStringLiteral(":P_CDSETOR"), textOrNull(w.sector)});
        b.append({QStringLiteral(":P_AGORA"), store::dateBind(now(), m_ctx.dialect())});
        b.append({QStringLiteral(":P_CDOPERADOR"), m_ctx.operatorCode()});
        return b;
    }

    // Marks the code's asset found (or notes the unknown code) and says what the read came to.
    Outcome count(const QString &code, const InventoryLocation &w)
    {
        // Looks first in the count's snapshot, then in the register. The snapshot holds the
        // expected assets and also the extra ones added by earlier reads, so the second read of an
        // extra asset is already answered by the first lookup.
        QSqlDatabase &db = m_ctx.db();
        Binds b = countBinds(m_company, m_number);
        b.append({QStringLiteral(":P_CDPATRIBEMATIVO"), code});
        // A code shared by several assets marks the first one not yet found.
        QSqlQuery q =
            store::exec(db,
                        QStringLiteral("SELECT CDBEMATIVO, IDRESULTADO, IDESPERADO, CDFILIALESP, CDCENTCUSTESP,"
                                       " CDSETORESP FROM INVENTARIOBEM WHERE CDEMPRESA = :P_CDEMPRESA"
                                       " AND NRINVENTARIO = :P_NRINVENTARIO"
                                       " AND CDPATRIBEMATIVO = :P_CDPATRIBEMATIVO"
                                       " ORDER BY CASE WHEN IDRESULTADO IS NULL THEN 0 ELSE 1 END, CDBEMATIVO"),
                        b);
        // Rows not yet found sort first, so a first row that is already marked means that the rest
        // are too. If three assets A1, A2 and A3 share a code, three reads mark them in that order
        // and a fourth comes back Repeated with A1.
        if (q.next()) {
            const QString asset = q.value(0).toString();
            const bool already = !q.value(1).isNull();
            const bool expected = q.value(2).toString() == QLatin1String("S");
            const InventoryLocation where{q.value(3).toString(), q.value(4).toString(), q.value(5).toString()};
            // Releases the row before the UPDATE on the same connection; the values needed have
            // been copied above.
            q.finish();
            if (already)
                return {ReadResult::Repeated, asset};
            const ReadResult result = rules::foundWhereExpected(where, w) ? ReadResult::Ok : ReadResult::Elsewhere;
            // The SELECT took no lock, so another workstation may mark the asset in between. The
            // condition IDRESULTADO IS NULL is tested again as the row is written, and the one
            // that comes second changes zero rows and counts nothing.
            const int marked =
                store::exec(db,
                            QStringLiteral("UPDATE INVENTARIOBEM SET IDRESULTADO = :P_IDRESULTADO,"
                                           " CDFILIALENC = :P_CDFILIAL, CDCENTCUSTENC = :P_CDCENTCUST,"
                                           " CDSETORENC = :P_CDSETOR, DTENCONTRADO = :P_AGORA,"
                                           " CDOPERENC = :P_CDOPERADOR, CDESTACAOENC = :P_CDESTACAO"
                                           " WHERE CDEMPRESA = :P_CDEMPRESA AND NRINVENTARIO = :P_NRINVENTARIO"
                                           " AND CDBEMATIVO = :P_CDBEMATIVO AND IDRESULTADO IS NULL"),
                            foundBinds(asset, w, result))
                    .numRowsAffected();
            if (marked != 1)
                return {ReadResult::Repeated, asset}; // another workstation's read came first
            // An asset found in another place still counts as found, because it is not missing: it
            // adds 1 to both counters. In its expected place it adds to found alone.
            m_delta.found += expected ? 1 : 0;
            m_delta.elsewhere += result == ReadResult::Elsewhere ? 1 : 0;
            return {result, asset};
        }
        q.finish();
        // Not in the snapshot: an asset of the company outside the scope (or newer), written
        // off, or no asset at all.
        QSqlQuery a =
            store::exec(db,
                        QStringLiteral("SELECT CDBEMATIVO, DTBAIXATOTABEMA, CDFILIAL, CDCENTCUST, CDSETOR"
                                       " FROM BEMATIVO WHERE CDEMPRESA = :P_CDEMPRESA"
                                       " AND CDPATRIBEMATIVO = :P_CDPATRIBEMATIVO ORDER BY"
                                       " CASE WHEN DTBAIXATOTABEMA IS NULL THEN 0 ELSE 1 END, CDBEMATIVO"),
                        {{QStringLiteral(":P_CDEMPRESA"), m_company}, {QStringLiteral(":P_CDPATRIBEMATIVO"), code}});
        // The order puts assets still in use ahead of those written off, so a written-off asset is
        // reported when no asset in use carries the code. With no row at all the code is unknown
        // to the company.
        if (!a.next()) {
            a.finish();
            noteUnknown(code, ReadResult::NotRegistered, {}, w);
            return {ReadResult::NotRegistered, {}};
        }
        const QString asset = a.value(0).toString();
        // An empty date is taken like a NULL one, as not written off.
        const bool writtenOff = !a.value(1).isNull() && !a.value(1).toString().isEmpty();
        const InventoryLocation registered{a.value(2).toString(), a.value(3).toString(), a.value(4).toString()};
        a.finish();
        // A written-off asset is noted among the unknown codes and not in INVENTARIOBEM. That adds
        // it to the unknown total, lists it apart in the reconciliation and keeps it out of the
        // transfer, which starts from INVENTARIOBEM.
        if (writtenOff) {
            noteUnknown(code, ReadResult::WrittenOff, asset, w);
            return {ReadResult::WrittenOff, asset};
        }
        // The count has no expected place for this asset, so the read is compared with where the
        // register has it now.
        const ReadResult result = rules::foundWhereExpected(registered, w) ? ReadResult::Ok : ReadResult::Elsewhere;
        Binds f = foundBinds(asset, w, result);
        f.append({QStringLiteral(":P_CDPATRIBEMATIVO"), code});
        f.append({QStringLiteral(":P_CDFILIALESP"), textOrNull(registered.branch)});
        f.append({QStringLiteral(":P_CDCENTCUSTESP"), textOrNull(registered.costCentre)});
        f.append({QStringLiteral(":P_CDSETORESP"), textOrNull(registered.sector)});
        // Adds the asset to the count as not expected, 'N', and already found. The registered
        // place is stored as the expected one, which the reconciliation shows later. The conflict
        // clause covers another workstation adding the same asset first; that shows as zero rows
        // and the read becomes Repeated.
        const int added =
            store::exec(
                db,
                QStringLiteral("INSERT INTO INVENTARIOBEM (CDEMPRESA, NRINVENTARIO, CDBEMATIVO, CDPATRIBEMATIVO,"
                               " IDESPERADO, CDFILIALESP, CDCENTCUSTESP, CDSETORESP, IDRESULTADO, CDFILIALENC,"
                               " CDCENTCUSTENC, CDSETORENC, DTENCONTRADO, CDOPERENC, CDESTACAOENC)"
                               " VALUES (:P_CDEMPRESA, :P_NRINVENTARIO, :P_CDBEMATIVO, :P_CDPATRIBEMATIVO, 'N',"
                               " :P_CDFILIALESP, :P_CDCENTCUSTESP, :P_CDSETORESP, :P_IDRESULTADO, :P_CDFILIAL,"
                               " :P_CDCENTCUST, :P_CDSETOR, :P_AGORA, :P_CDOPERADOR, :P_CDESTACAO)"
                               " ON CONFLICT (CDEMPRESA, NRINVENTARIO, CDBEMATIVO) DO NOTHING"),
                f)
                .numRowsAffected();
        if (added != 1)
            return {ReadResult::Repeated, asset};
        // found is left alone, since QTESPERADO does not include this asset. With 10 expected and
        // all 10 found, counting one extra asset would make the quantity not found -1.
        m_delta.elsewhere += result == ReadResult::Elsewhere ? 1 : 0;
        return {result, asset};
    }

    // Keeps one row per code in the count, with the place of its first read. A later read of the
    // same code adds to the reads total but not to unknown, and its answer stays NotRegistered or
    // WrittenOff, not Repeated.
    void noteUnknown(const QString &code, ReadResult result, const QString &asset, const InventoryLocation &w)
    {
        Binds b = foundBinds(asset, w, result);
        b.append({QStringLiteral(":P_CDLIDO"), code});
        // A placeholder of its own for the asset: foundBinds passes it as plain text, and here an
        // empty one has to be stored as NULL.
        b.append({QStringLiteral(":P_ASSET"), textOrNull(asset)});
        const int added =
            store::exec(
                m_ctx.db(),
                QStringLiteral("INSERT INTO INVENTARIODESCONHECIDO (CDEMPRESA, NRINVENTARIO, CDLIDO, IDRESULTADO,"
                               " CDBEMATIVO, CDFILIAL, CDCENTCUST, CDSETOR, DTLEITURA, CDESTACAO, CDOPERADOR)"
                               " VALUES (:P_CDEMPRESA, :P_NRINVENTARIO, :P_CDLIDO, :P_IDRESULTADO, :P_ASSET,"
                               " :P_CDFILIAL, :P_CDCENTCUST, :P_CDSETOR, :P_AGORA, :P_CDESTACAO, :P_CDOPERADOR)"
                               " ON CONFLICT (CDEMPRESA, NRINVENTARIO, CDLIDO) DO NOTHING"),
                b)
                .numRowsAffected();
        m_delta.unknown += added == 1 ? 1 : 0;
    }

    // {result, patrimonio, nome, esperado}: the asset's name and where the count expected it
    // (where it is registered, for one the count did not expect).
    QJsonObject answer(ReadResult result, const QString &asset, const QString &code)
    {
        // The answer for an unknown code: the code as read, no name and a null expected place. The
        // steps below replace these when an asset is known.
        QJsonObject o{{QStringLiteral("result"), rules::readResultCode(result)},
                      {QStringLiteral("patrimonio"), code},
                      {QStringLiteral("nome"), QString()},
                      {QStringLiteral("esperado"), QJsonValue::Null}};
        if (asset.isEmpty())
            return o;
        // The LEFT JOIN keeps an asset that has no row in this count, such as a written-off one.
        // Each part of the place comes from the snapshot where it is filled in and otherwise from
        // the register.
        Binds b = countBinds(m_company, m_number);
        b.append({QStringLiteral(":P_CDBEMATIVO"), asset});
        QSqlQuery q =
            store::exec(m_ctx.db(),
                        QStringLiteral("SELECT B.CDPATRIBEMATIVO, B.NMBEMATIVO,"
                                       " COALESCE(I.CDFILIALESP, B.CDFILIAL), COALESCE(I.CDCENTCUSTESP,"
                                       " B.CDCENTCUST), COALESCE(I.CDSETORESP, B.CDSETOR)"
                                       " FROM BEMATIVO B LEFT JOIN INVENTARIOBEM I ON I.CDEMPRESA = B.CDEMPRESA"
                                       " AND I.NRINVENTARIO = :P_NRINVENTARIO AND I.CDBEMATIVO = B.CDBEMATIVO"
                                       " WHERE B.CDEMPRESA = :P_CDEMPRESA AND B.CDBEMATIVO = :P_CDBEMATIVO"),
                        b);
        // patrimonio now becomes the register's own form of the code in place of the one read.
        // Without a row the first answer stands.
        if (q.next()) {
            o[QStringLiteral("patrimonio")] = q.value(0).toString();
            o[QStringLiteral("nome")] = q.value(1).toString();
            o[QStringLiteral("esperado")] = QJsonObject{{QStringLiteral("filial"), q.value(2).toString()},
                                                        {QStringLiteral("centro"), q.value(3).toString()},
                                                        {QStringLiteral("setor"), q.value(4).toString()}};
        }
        return o;
    }

    rpc::CallContext &m_ctx;
    QString m_company;
    int m_number = 0;
    // Part of the key of the stored reads and of the totals row, so it must be the same text on
    // every resend for a replay to be recognised.
    QString m_workstation;
    // Raised by read(), count() and noteUnknown(), and written out by storeTotals(). What is still
    // here when the session ends is lost.
    TotalsDelta m_delta;
    // Locations that passed checkLocation, as branch|centre|sector. It lives as long as the
    // session, so the next call checks them afresh.
    QSet<QString> m_checkedLocations;
};

// One read in its own transaction, answered with the count's totals added to the usual answer. A
// refusal ends the call as an error, unlike in a batch, where it takes the read's place in the
// list.
rpc::Result registraLeitura(rpc::CallContext &ctx)
{
    const QString company = companyOf(ctx, 0);
    const int number = countNumberOf(ctx, 1);
    const QString workstation = ctx.str(2).trimmed();
    // The code alone is not trimmed, because DSLEITURA keeps it as the reader sent it; read()
    // normalises it for the lookups.
    const InventoryRead read{.readId = ctx.str(3).trimmed(),
                             .code = ctx.str(4),
                             .where = {ctx.str(5).trimmed(), ctx.str(6).trimmed(), ctx.str(7).trimmed()}};
    // Refuses a badly formed read before a transaction is begun or the count's row is locked.
    const QString error = rules::inventoryReadError(workstation, read);
    if (!error.isEmpty())
        throw MethodError(error);
    return inWriteTransaction(ctx, [&]() -> rpc::Result {
        ReadSession s(ctx, company, number, workstation);
        s.requireOpen();
        QJsonObject answer = s.read(read);
        // The order matters: the totals must be stored before they are read back, or the answer
        // would leave out this very read.
        s.storeTotals();
        answer[QStringLiteral("totals")] = readTotals(ctx, company, number).toJson();
        return rpc::Result::json(jsonText(answer));
    });
}

// A batch kept while the server could not be reached: one transaction for all. A read refused
// on its own (a location not registered, an empty code) is answered {erro} in its place and the
// others are counted, so that one bad read never holds the rest of the queue back.
rpc::Result registraLeituras(rpc::CallContext &ctx)
{
    const QString company = companyOf(ctx, 0);
    const int number = countNumberOf(ctx, 1);
    const QString workstation = ctx.str(2).trimmed();
    // A list that is too long or is not a list refuses the whole call, as there are no single
    // reads to answer yet. An empty list is accepted and gets no answers, just the totals.
    if (!ctx.var(3).isArray())
        throw MethodError(QStringLiteral("As leituras devem vir numa lista."));
    const QJsonArray items = ctx.var(3).toArray();
    if (items.size() > rules::InventoryBatchLimit)
        throw MethodError(QStringLiteral("Envie no máximo %1 leituras por vez.").arg(rules::InventoryBatchLimit));
    // reads and refused run in parallel: entry i of both belongs to item i of the request, and an
    // empty text in refused means that the read may go ahead.
    QVector<InventoryRead> reads;
    QVector<QString> refused;
    reads.reserve(items.size());
    for (const QJsonValue &v : items) {
        InventoryRead r;
        QString error;
        // Either the parser gives the reason, or a parsed read goes on to the check of its
        // contents, whose empty text means that it passed.
        if (rules::parseInventoryRead(v, &r, &error))
            error = rules::inventoryReadError(workstation, r);
        // Appended even when parsing failed, with whatever r holds, so the two lists keep the same
        // length and the answers keep their order.
        reads.append(r);
        refused.append(error);
    }
    // The workstation is common to the whole batch, so a bad one refuses the call once and does
    // not come back as the same error for every read.
    if (const QString error = rules::inventoryWorkstationError(workstation); !error.isEmpty())
        throw MethodError(error);
    return inWriteTransaction(ctx, [&]() -> rpc::Result {
        // One session for the batch: a location shared by many reads is checked once, and the
        // totals are gathered until the end.
        ReadSession s(ctx, company, number, workstation);
        s.requireOpen();
        QJsonArray answers;
        for (int i = 0; i < reads.size(); ++i) {
            if (!refused[i].isEmpty()) {
                answers.append(QJsonObject{{QStringLiteral("erro"), refused[i]}});
                continue;
            }
            // The refusals read() throws itself come before its first write, so going on after one
            // leaves nothing half done. Other exceptions, such as RetryTransaction, are let
            // through to inWriteTransaction, which starts the batch again.
            try {
                answers.append(s.read(reads[i]));
            } catch (const MethodError &e) {
                answers.append(QJsonObject{{QStringLiteral("erro"), e.message()}});
            }
        }
        // One write to the workstation's totals for the batch, however many reads it holds.
        s.storeTotals();
        const QJsonObject out{{QStringLiteral("reads"), answers},
                              {QStringLiteral("totals"), readTotals(ctx, company, number).toJson()}};
        return rpc::Result::json(jsonText(out));
    });
}

rpc::Result getTotaisInventario(rpc::CallContext &ctx)
{
    // A plain read without a transaction or lock. A count that does not exist is refused inside
    // readTotals.
    return rpc::Result::json(jsonText(readTotals(ctx, companyOf(ctx, 0), countNumberOf(ctx, 1)).toJson()));
}

// ---------------------------------------------------------------- after the reads

rpc::Result getConciliacao(rpc::CallContext &ctx)
{
    using store::str, store::num, store::date;
    // Follows the first SELECT below, whose column names serve for both halves of the UNION.
    static const store::Fields fields{
        str(QStringLiteral("IDCONCILIACAO"), 14),    str(QStringLiteral("DSCONCILIACAO"), 40),
        str(QStringLiteral("IDESPERADO"), 1),        str(QStringLiteral("CDBEMATIVO"), 10),
        str(QStringLiteral("CDPATRIBEMATIVO"), 200), str(QStringLiteral("NMBEMATIVO"), 250),
        str(QStringLiteral("CDFILIALESP"), 4),       str(QStringLiteral("CDCENTCUSTESP"), 4),
        str(QStringLiteral("CDSETORESP"), 4),        str(QStringLiteral("CDFILIALENC"), 4),
        str(QStringLiteral("CDCENTCUSTENC"), 4),     str(QStringLiteral("CDSETORENC"), 4),
        date(QStringLiteral("DTENCONTRADO")),        str(QStringLiteral("CDOPERENC"), 12),
        str(QStringLiteral("CDESTACAOENC"), 40),     num(QStringLiteral("NRSEQMOVBEM"))};
    const QString company = companyOf(ctx, 0);
    const int number = countNumberOf(ctx, 1);
    // Called for its refusal alone: without it an unknown count would be answered with an empty
    // packet, as if it had nothing to reconcile.
    readCount(ctx, company, number);
    // The first half lists the count's assets, found or not; the second the codes that were
    // unknown or written off, with NULL for the expected place. Its columns must match the first
    // half in number and order. The CASE tests a missing result first: an 'N' row with 'OK' reads
    // "Encontrado fora do inventário", and an 'S' row with 'OK' "Encontrado no local". The rows
    // come sorted by result, then by code.
    return packetResult(
        ctx,
        QStringLiteral(
            "SELECT COALESCE(I.IDRESULTADO, 'NAO_ENCONTRADO') AS IDCONCILIACAO,"
            " CASE WHEN I.IDRESULTADO IS NULL THEN 'Não encontrado'"
            " WHEN I.IDESPERADO = 'N' AND I.IDRESULTADO = 'OK' THEN 'Encontrado fora do inventário'"
            " WHEN I.IDESPERADO = 'N' THEN 'Encontrado fora do inventário, em outro local'"
            " WHEN I.IDRESULTADO = 'OK' THEN 'Encontrado no local'"
            " ELSE 'Encontrado em outro local' END AS DSCONCILIACAO,"
            " I.IDESPERADO, I.CDBEMATIVO, I.CDPATRIBEMATIVO, B.NMBEMATIVO, I.CDFILIALESP, I.CDCENTCUSTESP,"
            " I.CDSETORESP, I.CDFILIALENC, I.CDCENTCUSTENC, I.CDSETORENC, I.DTENCONTRADO, I.CDOPERENC,"
            " I.CDESTACAOENC, I.NRSEQMOVBEM"
            " FROM INVENTARIOBEM I JOIN BEMATIVO B ON B.CDEMPRESA = I.CDEMPRESA AND B.CDBEMATIVO = I.CDBEMATIVO"
            " WHERE I.CDEMPRESA = :P_CDEMPRESA AND I.NRINVENTARIO = :P_NRINVENTARIO"
            " UNION ALL"
            " SELECT D.IDRESULTADO, CASE WHEN D.IDRESULTADO = 'BAIXADO' THEN 'Bem baixado'"
            " ELSE 'Código não cadastrado' END, 'N', D.CDBEMATIVO, D.CDLIDO, B.NMBEMATIVO, NULL, NULL, NULL,"
            " D.CDFILIAL, D.CDCENTCUST, D.CDSETOR, D.DTLEITURA, D.CDOPERADOR, D.CDESTACAO, NULL"
            " FROM INVENTARIODESCONHECIDO D LEFT JOIN BEMATIVO B ON B.CDEMPRESA = D.CDEMPRESA"
            " AND B.CDBEMATIVO = D.CDBEMATIVO"
            " WHERE D.CDEMPRESA = :P_CDEMPRESA AND D.NRINVENTARIO = :P_NRINVENTARIO"
            " ORDER BY 1, 5"),
        countBinds(company, number), fields);
}

// Closes the count: from here on requireOpen refuses its reads, and the transfer becomes possible.
// A second close is refused, so the date and operator of the first one stay.
rpc::Result fechaInventario(rpc::CallContext &ctx)
{
    const QString company = companyOf(ctx, 0);
    const int number = countNumberOf(ctx, 1);
    return inWriteTransaction(ctx, [&]() -> rpc::Result {
        // Locked against the reads under way: the close waits for them, later ones find it closed.
        if (!readCount(ctx, company, number, store::SqlDialect::of(ctx.dialect()).rowLock()).open)
            throw MethodError(texts::inventory("INV_JA_FECHADO").arg(number));
        // Created before the UPDATE and recorded after it, so that it has the row's state from
        // before the change to compare with.
        RowHistory history = countHistory(ctx, company, number);
        Binds b = countBinds(company, number);
        b.append({QStringLiteral(":P_AGORA"), store::dateBind(now(), ctx.dialect())});
        b.append({QStringLiteral(":P_CDOPERADOR"), ctx.operatorCode()});
        store::exec(ctx.db(),
                    QStringLiteral("UPDATE INVENTARIO SET IDSITUACAO = 'F', DTFECHAMENTO = :P_AGORA,"
                                   " CDOPERFECHA = :P_CDOPERADOR"
                                   " WHERE CDEMPRESA = :P_CDEMPRESA AND NRINVENTARIO = :P_NRINVENTARIO"),
                    b);
        history.record();
        return rpc::Result::null();
    });
}

// The assets found elsewhere, not written off since and not already where they were found,
// are transferred there: a movement 'TR' each (from where the asset is registered now) and
// the asset's location, in one transaction, once per count. A sector not stated by the reader
// stays when the cost centre stays, and is cleared when it changes (a sector belongs to its
// cost centre).
rpc::Result moveEncontradosOutroLocal(rpc::CallContext &ctx)
{
    // The steps build on one another: write the movements, point the count's rows at them, take
    // the register's new places from them, then stamp the count. Changing the register first would
    // lose the origin that the movements have to record.
    const QString company = companyOf(ctx, 0);
    const int number = countNumberOf(ctx, 1);
    return inWriteTransaction(ctx, [&]() -> rpc::Result {
        // Of two transfers asked for at once, the second waits for this lock and then finds the
        // transfer date set, so it is refused and no asset is moved twice.
        const CountRow count = readCount(ctx, company, number, store::SqlDialect::of(ctx.dialect()).rowLock());
        // The count must be closed first: the set of assets found elsewhere can then no longer
        // grow while they are being moved.
        if (count.open)
            throw MethodError(texts::inventory("INV_ABERTO_TRANSF"));
        if (count.transferred)
            throw MethodError(texts::inventory("INV_JA_TRANSF"));
        // Every asset found elsewhere: its location and its movements, before and after.
        const QString foundElsewhere =
            QStringLiteral(" WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO IN (SELECT F.CDBEMATIVO FROM INVENTARIOBEM F"
                           " WHERE F.CDEMPRESA = :P_CDEMPRESA AND F.NRINVENTARIO = :P_NRINVENTARIO"
                           " AND F.IDRESULTADO = 'OUTRO_LOCAL')");
        // The three histories are created before the first write, as they need the state from
        // before. This one takes every asset found elsewhere, including those the transfer will
        // leave where they are.
        RowHistory assets(ctx, QStringLiteral("BEMATIVO"),
                          QStringLiteral("SELECT CDEMPRESA, CDBEMATIVO, CDFILIAL, CDCENTCUST, CDSETOR FROM BEMATIVO") +
                              foundElsewhere,
                          countBinds(company, number), 2);
        RowHistory movements(
            ctx, QStringLiteral("MOVBEMATIVO"),
            QStringLiteral("SELECT CDEMPRESA, CDBEMATIVO, NRSEQMOVBEM, IDTIPOMOVBEM FROM MOVBEMATIVO") + foundElsewhere,
            countBinds(company, number), 3);
        RowHistory countRow = countHistory(ctx, company, number);
        // Taken once and used for the whole transfer, since the UPDATE after the INSERT recognises
        // the new movements by this exact time.
        const QDateTime at = now();
        Binds b = countBinds(company, number);
        b.append({QStringLiteral(":P_AGORA"), store::dateBind(at, ctx.dialect())});
        b.append({QStringLiteral(":P_CDOPERADOR"), ctx.operatorCode()});
        b.append({QStringLiteral(":P_DSMOVBEM"), texts::inventory("INV_TRANSF_DS").arg(number)});
        // The stated sector comes first. Without one, an asset now in centre 0203, sector 07, and
        // found in 0203 keeps 07, while one found in centre 0101 gets NULL, as the CASE has no
        // ELSE.
        const QString destSector =
            QStringLiteral("COALESCE(I.CDSETORENC, CASE WHEN I.CDCENTCUSTENC = B.CDCENTCUST THEN B.CDSETOR END)");
        // Picks the assets that really change place. One found in branch 02 that the register has
        // meanwhile put in the same place is passed over. The COALESCEs are needed because
        // comparing with NULL is never true in SQL, so an asset with no registered branch would
        // otherwise be missed. The branch and centre found need none: a stored read has both
        // checked.
        const QString moving =
            QStringLiteral(
                " FROM INVENTARIOBEM I JOIN BEMATIVO B ON B.CDEMPRESA = I.CDEMPRESA"
                " AND B.CDBEMATIVO = I.CDBEMATIVO"
                " WHERE I.CDEMPRESA = :P_CDEMPRESA AND I.NRINVENTARIO = :P_NRINVENTARIO"
                " AND I.IDRESULTADO = 'OUTRO_LOCAL' AND B.DTBAIXATOTABEMA IS NULL"
                " AND (COALESCE(B.CDFILIAL, '') <> I.CDFILIALENC OR COALESCE(B.CDCENTCUST, '') <> I.CDCENTCUSTENC"
                " OR COALESCE(B.CDSETOR, '') <> COALESCE(%1, ''))")
                .arg(destSector);
        // Each asset's movement takes the next number of its own series: 1 when it has none, 5
        // after a 4. An asset appears once in a count, so two new rows do not compete for a
        // number. The origin is the register's place at this moment, not the one the count
        // expected. The rows inserted are the answer.
        const int moved =
            store::exec(ctx.db(),
                        QStringLiteral("INSERT INTO MOVBEMATIVO (CDEMPRESA, CDBEMATIVO, NRSEQMOVBEM, IDTIPOMOVBEM,"
                                       " DTMOVBEM, DSMOVBEM, CDFILIALORIG, CDCENTCUSTORIG, CDSETORORIG, CDFILIALDEST,"
                                       " CDCENTCUSTDEST, CDSETORDEST, QTATUABEMATIVOANT, CDOPERADOR, DTOPERACAO)"
                                       " SELECT B.CDEMPRESA, B.CDBEMATIVO, COALESCE((SELECT MAX(M.NRSEQMOVBEM)"
                                       " FROM MOVBEMATIVO M WHERE M.CDEMPRESA = B.CDEMPRESA"
                                       " AND M.CDBEMATIVO = B.CDBEMATIVO), 0) + 1, 'TR', :P_AGORA, :P_DSMOVBEM,"
                                       " B.CDFILIAL, B.CDCENTCUST, B.CDSETOR, I.CDFILIALENC, I.CDCENTCUSTENC, ") +
                            destSector + QStringLiteral(", B.QTATUABEMATIVO, :P_CDOPERADOR, :P_AGORA") + moving,
                        b)
                .numRowsAffected();
        // The count's rows point at their movement; the assets take the movements' destination.
        const Binds keys = countBinds(company, number);
        // Finds the movements just inserted by their type, time, operator and description, which
        // carries the count's number. Assets that did not need to move have no such movement, so
        // EXISTS leaves their NRSEQMOVBEM NULL, and the next statement goes by that.
        store::exec(
            ctx.db(),
            QStringLiteral("UPDATE INVENTARIOBEM SET NRSEQMOVBEM = (SELECT MAX(M.NRSEQMOVBEM) FROM MOVBEMATIVO M"
                           " WHERE M.CDEMPRESA = INVENTARIOBEM.CDEMPRESA AND M.CDBEMATIVO = INVENTARIOBEM.CDBEMATIVO"
                           " AND M.IDTIPOMOVBEM = 'TR' AND M.DTOPERACAO = :P_AGORA)"
                           " WHERE CDEMPRESA = :P_CDEMPRESA AND NRINVENTARIO = :P_NRINVENTARIO"
                           " AND IDRESULTADO = 'OUTRO_LOCAL' AND EXISTS (SELECT 1 FROM MOVBEMATIVO M"
                           " WHERE M.CDEMPRESA = INVENTARIOBEM.CDEMPRESA AND M.CDBEMATIVO = INVENTARIOBEM.CDBEMATIVO"
                           " AND M.IDTIPOMOVBEM = 'TR' AND M.DTOPERACAO = :P_AGORA AND M.CDOPERADOR = :P_CDOPERADOR"
                           " AND M.DSMOVBEM = :P_DSMOVBEM)"),
            b);
        // Starts again from the plain key: the register's UPDATE has no placeholder for the
        // movement's description.
        Binds u = keys;
        u.append({QStringLiteral(":P_AGORA"), store::dateBind(at, ctx.dialect())});
        u.append({QStringLiteral(":P_CDOPERADOR"), ctx.operatorCode()});
        // A template for one column of the movement the count's row points to; %1 takes the
        // column's name. Reading the destination from the movement, not working it out a second
        // time, keeps the register and the movement in agreement.
        const QString movedRow = QStringLiteral("(SELECT %1 FROM INVENTARIOBEM I JOIN MOVBEMATIVO M"
                                                " ON M.CDEMPRESA = I.CDEMPRESA AND M.CDBEMATIVO = I.CDBEMATIVO"
                                                " AND M.NRSEQMOVBEM = I.NRSEQMOVBEM"
                                                " WHERE I.CDEMPRESA = :P_CDEMPRESA AND I.NRINVENTARIO = :P_NRINVENTARIO"
                                                " AND I.CDBEMATIVO = BEMATIVO.CDBEMATIVO)");
        // The last condition keeps out the assets without a movement: for them the subqueries
        // would return nothing and wipe the place with NULL. The three texts are filled in before
        // they go into the statement.
        store::exec(ctx.db(),
                    QStringLiteral("UPDATE BEMATIVO SET CDFILIAL = %1, CDCENTCUST = %2, CDSETOR = %3,"
                                   " DTULTATU = :P_AGORA, CDOPERATUBEM = :P_CDOPERADOR"
                                   " WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO IN (SELECT I.CDBEMATIVO"
                                   " FROM INVENTARIOBEM I WHERE I.CDEMPRESA = :P_CDEMPRESA"
                                   " AND I.NRINVENTARIO = :P_NRINVENTARIO AND I.NRSEQMOVBEM IS NOT NULL)")
                        .arg(movedRow.arg(QStringLiteral("M.CDFILIALDEST")),
                             movedRow.arg(QStringLiteral("M.CDCENTCUSTDEST")),
                             movedRow.arg(QStringLiteral("M.CDSETORDEST"))),
                    u);
        Binds t = keys;
        t.append({QStringLiteral(":P_AGORA"), store::dateBind(at, ctx.dialect())});
        t.append({QStringLiteral(":P_CDOPERADOR"), ctx.operatorCode()});
        t.append({QStringLiteral(":P_QTTRANSFERIDO"), moved});
        // Stamped even when moved is 0, so a count with nothing to transfer is also finished and a
        // second call is refused.
        store::exec(ctx.db(),
                    QStringLiteral("UPDATE INVENTARIO SET DTTRANSFERENCIA = :P_AGORA, CDOPERTRANSF = :P_CDOPERADOR,"
                                   " QTTRANSFERIDO = :P_QTTRANSFERIDO"
                                   " WHERE CDEMPRESA = :P_CDEMPRESA AND NRINVENTARIO = :P_NRINVENTARIO"),
                    t);
        // Asked for after the last UPDATE, so that the changes cover the movements, the assets and
        // the count's row. They are recorded inside the transaction and are undone with it if the
        // commit fails.
        recordHistory(ctx, assets.changes() + movements.changes() + countRow.changes());
        return rpc::Result::number(moved);
    });
}

} // namespace

// Ties the names used on the wire to the handlers. These sit in the unnamed namespace, so this
// function is how the rest of the program reaches them.
void registerInventoryMethods(rpc::MethodRegistry &registry)
{
    registry.add(wire::method::AbreInventario, abreInventario);
    registry.add(wire::method::GetInventarios, getInventarios);
    registry.add(wire::method::RegistraLeitura, registraLeitura);
    registry.add(wire::method::RegistraLeituras, registraLeituras);
    registry.add(wire::method::GetTotaisInventario, getTotaisInventario);
    registry.add(wire::method::GetConciliacao, getConciliacao);
    registry.add(wire::method::FechaInventario, fechaInventario);
    registry.add(wire::method::MoveEncontradosOutroLocal, moveEncontradosOutroLocal);
}

} // namespace qpx::methods
