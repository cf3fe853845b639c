/*
 * Records what happens to a company's assets after purchase: total and partial write-offs, the
 * undoing of the last write-off, transfers to another branch, cost centre or sector, and the list
 * of those movements. A write-off first becomes a plan, built from the asset row, its earlier
 * movements and its two depreciation books; the simulation answers with that plan, while the real
 * call rebuilds it under locks and stores it. Each writing method runs in one write transaction:
 * it finds the last closed month, reads the asset, checks, takes the history snapshot, writes,
 * then records the history. Movement rows are numbered per asset and keep the values from before
 * the change, which is what the undo puts back.
 */
#include "methods/MovementMethods.h"
#include "methods/CloseMethods.h"
#include "methods/Helpers.h"
#include "methods/RowHistory.h"
#include "rules/Installments.h"
#include "rules/Movements.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "texts/ModuleTexts.h"
#include "wire/DateText.h"
#include "wire/Methods.h"
#include "wire/Packet.h"
#include <QDebug>
#include <QSqlQuery>

namespace qpx::methods {

using rpc::MethodError;

namespace {

// These codes are stored in IDTIPOMOVBEM. Several SQL texts below spell them out as literals, so a
// change here must be made there too.
const QString TotalWriteOff = QStringLiteral("BT");
const QString PartialWriteOff = QStringLiteral("BP");
const QString Transfer = QStringLiteral("TR");

QString bind(const char *name)
{
    return QLatin1String(name);
}

// Months are compared by their first day: 17/03/2024 becomes 01/03/2024. An invalid date stays
// invalid, so "no date" survives the conversion.
QDate firstOf(const QDate &d)
{
    return d.isValid() ? QDate(d.year(), d.month(), 1) : QDate();
}

// Goes through the wire text of the column and drops the time of day, so that dates compare by
// whole days. Callers test isValid() to learn whether the column held a date.
QDate dateOf(const QVariant &v)
{
    return wire::parseWireDate(wire::wireDateText(v)).date();
}

QString dayText(const QDate &d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

// An invalid day is bound as an invalid QDateTime, the way this code passes "no date" to a date
// column.
QVariant dayBind(store::Dialect d, const QDate &day)
{
    return store::SqlDialect::of(d).dateBind(day.isValid() ? day.startOfDay() : QDateTime());
}

// The code must have one or two characters after trimming; an empty or longer one is refused
// before it gets to a query.
QString companyArg(const rpc::CallContext &ctx, int i)
{
    const QString c = ctx.str(i).trimmed();
    if (c.isEmpty() || c.size() > 2)
        throw MethodError(texts::movements("EMP_INV"));
    return c;
}

QString assetArg(const rpc::CallContext &ctx, int i)
{
    const QString a = ctx.str(i).trimmed();
    if (a.isEmpty() || a.size() > 10)
        throw MethodError(texts::movements("BEM_INV"));
    return a;
}

// For free text and optional codes: an empty value passes, and one that is too long is refused
// instead of cut. The label and the limit go into the message the user sees.
QString textArg(const rpc::CallContext &ctx, int i, const QString &label, int size)
{
    const QString t = ctx.str(i).trimmed();
    if (t.size() > size)
        throw MethodError(texts::movements("TEXTO_LONGO").arg(label).arg(size));
    return t;
}

// ---------------------------------------------------------------- the company and the asset

// The company's last closed month (first day; invalid: none). In a write the parameters row
// is locked, so that a close cannot close the movement's month before it commits.
QDate lastClosedMonth(rpc::CallContext &ctx, const QString &company, bool lock)
{
    // Without this check an unknown company could pass for one that has no closed month, and
    // checkMovement would then block no period for it.
    if (store::selectValue(ctx.db(), QStringLiteral("SELECT COUNT(*) FROM EMPRESA WHERE CDEMPRESA = :P_CDEMPRESA"),
                           {{bind(":P_CDEMPRESA"), company}})
            .toInt() == 0)
        throw MethodError(QStringLiteral("Empresa %1 não cadastrada.").arg(company));
    // The lock clause is added for writes alone; the simulation reads the same row without holding
    // up a close.
    const QString sql = QStringLiteral("SELECT DTFECHAFISCAL FROM PARAMEMPRESA WHERE CDEMPRESA = :P_CDEMPRESA") +
                        (lock ? store::SqlDialect::of(ctx.dialect()).keyShareLock() : QString());
    return firstOf(dateOf(store::selectValue(ctx.db(), sql, {{bind(":P_CDEMPRESA"), company}})));
}

// The state of an asset before a movement. An invalid date means the event has not happened, cost
// is the full acquisition value, and costTakenOut is the part that earlier partial write-offs
// removed. lastSequence stays 0 with no movements, so the first one gets number 1.
struct Asset {
    QString code;
    QDate acquired, writtenOff, partial, lastMovement;
    double quantityLeft = 0, cost = 0, costTakenOut = 0;
    QString branch, centre, sector;
    int lastSequence = 0;
};

// Joins the register row with totals over the asset's movements. With lock set, the asset row is
// held from here on, so the quantity and the next sequence number stay valid until the write,
// provided that other writers lock the row as well.
Asset readAsset(rpc::CallContext &ctx, const QString &company, const QString &code, bool lock)
{
    const store::Binds binds{{bind(":P_CDEMPRESA"), company}, {bind(":P_CDBEMATIVO"), code}};
    QSqlQuery q = store::exec(
        ctx.db(),
        QStringLiteral("SELECT DTAQUIBEMATIVO, DTBAIXATOTABEMA, DTBAIXAPARCBEMA, QTATUABEMATIVO, VRAQUIBEMATIVO,"
                       " CDFILIAL, CDCENTCUST, CDSETOR FROM BEMATIVO WHERE CDEMPRESA = :P_CDEMPRESA"
                       " AND CDBEMATIVO = :P_CDBEMATIVO") +
            (lock ? store::SqlDialect::of(ctx.dialect()).rowLock() : QString()),
        binds);
    if (!q.next())
        throw MethodError(texts::movements("BEM_N_ENC").arg(code, company));
    Asset a;
    a.code = code;
    a.acquired = dateOf(q.value(0));
    a.writtenOff = dateOf(q.value(1));
    a.partial = dateOf(q.value(2));
    a.quantityLeft = q.value(3).toDouble();
    a.cost = q.value(4).toDouble();
    a.branch = q.value(5).toString().trimmed();
    a.centre = q.value(6).toString().trimmed();
    a.sector = q.value(7).toString().trimmed();
    // Ends the first statement before the next one runs on the same connection.
    q.finish();
    // An aggregate without GROUP BY returns one row even when the asset has no movements; its
    // nulls then convert to 0 and to an invalid date. Total write-offs are left out of the sum,
    // since checkMovement accepts no movement after one.
    QSqlQuery m =
        store::exec(ctx.db(),
                    QStringLiteral("SELECT MAX(NRSEQMOVBEM), MAX(DTMOVBEM), SUM(CASE WHEN IDTIPOMOVBEM = 'BP' THEN"
                                   " VRCUSTOBAIXA ELSE 0 END) FROM MOVBEMATIVO WHERE CDEMPRESA = :P_CDEMPRESA"
                                   " AND CDBEMATIVO = :P_CDBEMATIVO"),
                    binds);
    if (m.next()) {
        a.lastSequence = m.value(0).toInt();
        a.lastMovement = dateOf(m.value(1));
        a.costTakenOut = m.value(2).toDouble();
    }
    return a;
}

// The rules every movement of an asset keeps.
void checkMovement(const Asset &a, const QDate &date, const QDate &lastClosed)
{
    // A total write-off is final for the asset: until it is undone, neither another write-off nor
    // a transfer is accepted.
    if (a.writtenOff.isValid())
        throw MethodError(texts::movements("BEM_BAIXADO").arg(a.code));
    if (!date.isValid())
        throw MethodError(texts::movements("DATA_INF"));
    // The acquisition day itself is accepted; only earlier days are refused.
    if (a.acquired.isValid() && date < a.acquired)
        throw MethodError(texts::movements("DATA_AQUI").arg(dayText(date), dayText(a.acquired)));
    if (date > QDate::currentDate())
        throw MethodError(texts::movements("DATA_FUTURA").arg(dayText(date)));
    // lastClosed is the first day of the closed month, so both sides are first days. With March
    // 2024 closed, 31/03/2024 becomes 01/03/2024 and is refused, while 01/04/2024 passes.
    if (lastClosed.isValid() && firstOf(date) <= lastClosed)
        throw MethodError(
            texts::movements("DATA_FECHADA").arg(rules::competenceText(date), rules::competenceText(lastClosed)));
    // The same day as the last movement is allowed, an earlier one is not. This keeps dates and
    // sequence numbers in the same order, so the highest number is also the latest movement, which
    // the undo relies on.
    if (a.lastMovement.isValid() && date < a.lastMovement)
        throw MethodError(texts::movements("DATA_ULTMOV").arg(dayText(date), dayText(a.lastMovement)));
}

// ---------------------------------------------------------------- write-offs

struct WriteOffArgs {
    QString company, asset, kind, reason, series, invoice, text;
    QDate date;
    double quantity = 0, percent = 0, sale = 0;
};

// Reads and checks whatever can be judged without the database. Quantity and percentage are taken
// as they come: they matter only for a partial write-off, where rules::partialShare judges them
// against the quantity left.
WriteOffArgs writeOffArgs(const rpc::CallContext &ctx)
{
    WriteOffArgs w;
    w.company = companyArg(ctx, 0);
    w.asset = assetArg(ctx, 1);
    w.date = ctx.date(2).date();
    w.kind = ctx.str(3).trimmed().toUpper();
    if (w.kind != TotalWriteOff && w.kind != PartialWriteOff)
        throw MethodError(texts::movements("TIPO_INV"));
    w.reason = ctx.str(4).trimmed().toUpper();
    // A reason is valid when it maps to an exit kind; the same mapping later fills IDTIPOMOVSPED,
    // so an accepted reason has a value for it.
    if (rules::exitKindOfReason(w.reason).isEmpty())
        throw MethodError(texts::movements("MOTIVO_INF"));
    w.quantity = ctx.num(5);
    w.percent = ctx.num(6);
    w.sale = ctx.num(7);
    // The finite test is needed because NaN < 0 is false, so a NaN sale would pass the sign test
    // alone. Zero is accepted, for an exit without a sale.
    if (!std::isfinite(w.sale) || w.sale < 0)
        throw MethodError(texts::movements("VENDA_NEG"));
    w.series = textArg(ctx, 8, QStringLiteral("A série da nota fiscal de saída"), 5);
    w.invoice = textArg(ctx, 9, QStringLiteral("O número da nota fiscal de saída"), 20);
    w.text = textArg(ctx, 10, QStringLiteral("A descrição da baixa"), 250);
    return w;
}

// The outcome of the plan, used both for the answer and for the rows written. share is a fraction,
// and its default of 1 is what a total write-off uses.
struct WriteOff {
    Asset asset;
    double share = 1, quantity = 0, quantityLeft = 0;
    rules::WriteOffFigures figures;
};

// Checks the write-off and works out what it takes out of the register: the books are run as
// the close would run them through the write-off's month, which has a whole quota.
WriteOff planWriteOff(rpc::CallContext &ctx, const WriteOffArgs &w, bool lock)
{
    // The parameters row is read, and in a write locked, before the asset row. The undo and the
    // transfer start in the same order; a different order could let two writers wait for each
    // other.
    const QDate lastClosed = lastClosedMonth(ctx, w.company, lock);
    WriteOff plan;
    plan.asset = readAsset(ctx, w.company, w.asset, lock);
    checkMovement(plan.asset, w.date, lastClosed);
    if (w.kind == PartialWriteOff) {
        rules::PartialShare s;
        QString error;
        if (!rules::partialShare(w.quantity, w.percent, plan.asset.quantityLeft, &s, &error))
            throw MethodError(error);
        plan.share = s.share;
        plan.quantity = s.quantity;
        plan.quantityLeft = s.quantityLeft;
    } else {
        // A total write-off takes whatever is left and ignores the quantity and percentage sent. A
        // negative quantity in the register counts as zero.
        plan.quantity = std::max(0.0, plan.asset.quantityLeft);
        plan.quantityLeft = 0;
    }
    const QDate month = firstOf(w.date);
    // The books start at the first open month. With March 2024 closed and a write-off on
    // 20/05/2024, they run from 01/04/2024 to 01/05/2024; if no month was ever closed, they start
    // in the write-off's own month.
    const QDate from = lastClosed.isValid() ? lastClosed.addMonths(1) : month;
    AssetBooks books;
    if (!assetBooks(ctx, w.company, w.asset, from, &books))
        throw MethodError(texts::movements("BEM_N_ENC").arg(w.asset, w.company));
    // Index 0 is the accounting book and index 1 the fiscal one; writeOffFigures below takes them
    // in that order.
    double accumulated[2];
    for (int b = 0; b < 2; ++b) {
        QVector<rules::DatedShare> before, sameMonth;
        // Earlier partial write-offs are split by month. Those of previous months change the
        // quotas that follow and go into the projection; those of the write-off's own month wait
        // until that month's quota has been counted.
        for (const rules::DatedShare &p : books.laterPartials)
            (firstOf(p.date) < month ? before : sameMonth).append(p);
        rules::BookState s = rules::projectBook(b == 0 ? rules::Book::Accounting : rules::Book::Fiscal, books.books[b],
                                                from, month, books.suspensions, before);
        // Each partial of the same month reduces the projected state in turn, so the new write-off
        // starts from what the previous ones left.
        for (const rules::DatedShare &p : sameMonth)
            rules::reduceBook(s, p.share);
        accumulated[b] = s.done;
    }
    // The cost passed on is what remains in the register, not the original one: an asset bought
    // for 1000 whose earlier partials took out 250 enters with 750. Using the full cost would take
    // the same part out twice.
    plan.figures = rules::writeOffFigures(plan.share, plan.asset.cost - plan.asset.costTakenOut, accumulated[0],
                                          accumulated[1], w.sale);
    return plan;
}

// Built once and shared by the header and the row of the answer. Values are matched by position,
// so a field added or moved here needs the same change in writeOffAnswer.
const store::Fields &writeOffFields()
{
    using store::date;
    using store::num;
    using store::str;
    static const store::Fields fields{str(QStringLiteral("IDTIPOMOVBEM"), 2),   date(QStringLiteral("DTMOVBEM")),
                                      str(QStringLiteral("IDTIPOMOVSPED"), 2),  num(QStringLiteral("PCBAIXA")),
                                      num(QStringLiteral("QTBAIXA")),           num(QStringLiteral("QTRESTANTE")),
                                      num(QStringLiteral("VRCUSTOBAIXA")),      num(QStringLiteral("VRDEPACUMBAIXA")),
                                      num(QStringLiteral("VRDEPACUMFISBAIXA")), num(QStringLiteral("VRVENDA")),
                                      num(QStringLiteral("VRRESULTADO"))};
    return fields;
}

rpc::Result writeOffAnswer(const WriteOffArgs &w, const WriteOff &plan)
{
    QByteArray packet = wire::packetHeader(writeOffFields());
    // The share becomes a percentage with four decimals: 0.33333333 times 1000000 rounds to
    // 333333, and divided by 10000 gives 33.3333. baixaBem stores PCBAIXA with the same rounding,
    // so the answer and the row agree.
    wire::appendRow(packet, writeOffFields(),
                    {w.kind, w.date.startOfDay(), rules::exitKindOfReason(w.reason),
                     std::round(plan.share * 1000000.0) / 10000.0, plan.quantity, plan.quantityLeft, plan.figures.cost,
                     plan.figures.accumulated, plan.figures.accumulatedFiscal, w.sale, plan.figures.result});
    packet.append(wire::PacketEnd);
    return rpc::Result::packet(packet);
}

// Runs the same checks and sums as the real write-off, but without locks and without writing. The
// figures hold only for the moment of the call, which is why baixaBem works them out again.
rpc::Result simulaBaixaBem(rpc::CallContext &ctx)
{
    const WriteOffArgs w = writeOffArgs(ctx);
    return writeOffAnswer(w, planWriteOff(ctx, w, false));
}

// Turns an empty text into a null that still has the string type, so optional columns get NULL and
// not an empty string.
QVariant nullable(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

QVariant operatorBind(const rpc::CallContext &ctx)
{
    return nullable(ctx.operatorCode());
}

// What a movement changes in its assets (quantity, write-off dates, location), their
// movement rows and, for a transfer, their apportionment: read before it, recorded after it.
class MovementHistory {
public:
    // The initialisers depend on each other: boundList adds the asset codes to m_binds and returns
    // the text for IN, and the three snapshots then use both. The last number of each snapshot
    // matches the count of leading columns that identify a row, such as company, asset and
    // sequence for a movement. Create the object before the first write, or the old values are
    // lost.
    MovementHistory(rpc::CallContext &ctx, const QString &company, const QStringList &assets)
        : m_ctx(ctx), m_binds{{bind(":P_HCDEMPRESA"), company}},
          m_in(boundList(QStringLiteral("HB"), assets, &m_binds)),
          // Locked as they are read: a transfer locks its assets itself only later, one by one.
          m_assets(ctx, QStringLiteral("BEMATIVO"),
                   QStringLiteral("SELECT CDEMPRESA, CDBEMATIVO, QTATUABEMATIVO, DTBAIXATOTABEMA, DTBAIXAPARCBEMA,"
                                  " CDFILIAL, CDCENTCUST, CDSETOR FROM BEMATIVO") +
                       where() + store::SqlDialect::of(ctx.dialect()).rowLock(),
                   m_binds, 2),
          m_movements(ctx, QStringLiteral("MOVBEMATIVO"),
                      QStringLiteral("SELECT CDEMPRESA, CDBEMATIVO, NRSEQMOVBEM, IDTIPOMOVBEM FROM MOVBEMATIVO") +
                          where(),
                      m_binds, 3),
          m_apportionment(ctx, QStringLiteral("RATEIOBEM"),
                          QStringLiteral("SELECT CDEMPRESA, CDBEMATIVO, CDFILICCUST, CDCENTCUSBEM, VRRATEBEM"
                                         " FROM RATEIOBEM") +
                              where(),
                          m_binds, 4)
    {}
    // Call it after the last write and inside the same transaction, so that the history is stored
    // together with the change it describes.
    void record() { recordHistory(m_ctx, m_assets.changes() + m_movements.changes() + m_apportionment.changes()); }

private:
    // Already called while the members are being initialised, so it may use only m_in, which is
    // set by then.
    QString where() const
    {
        return QStringLiteral(" WHERE CDEMPRESA = :P_HCDEMPRESA AND CDBEMATIVO IN (%1)").arg(m_in);
    }

    // Members are initialised in the order they are declared here, not in the order of the
    // constructor's list. Moving m_binds or m_in below the snapshots would build their queries
    // from unset values.
    rpc::CallContext &m_ctx;
    store::Binds m_binds{};
    QString m_in{};
    RowHistory m_assets, m_movements, m_apportionment;
};

rpc::Result baixaBem(rpc::CallContext &ctx)
{
    // Arguments are checked before the transaction opens, so a malformed call takes no locks.
    const WriteOffArgs w = writeOffArgs(ctx);
    return inWriteTransaction(ctx, [&] {
        const WriteOff plan = planWriteOff(ctx, w, true);
        // Taken after the plan has passed its checks and before the first UPDATE.
        MovementHistory history(ctx, w.company, {w.asset});
        const store::Dialect d = ctx.dialect();
        const bool total = w.kind == TotalWriteOff;
        // One timestamp serves both the asset and its movement row, so the two carry the same
        // moment.
        const QVariant now = store::SqlDialect::of(d).dateBind(QDateTime::currentDateTime());
        // Only an asset still in use is written off: with the row locked (or the database
        // write-locked) this cannot miss, and a second writer finds the asset written off.
        QSqlQuery u = store::exec(
            ctx.db(),
            QStringLiteral("UPDATE BEMATIVO SET QTATUABEMATIVO = :P_QTATUA, %1 = :P_DATA, DTULTATU = :P_AGORA,"
                           " CDOPERATUBEM = :P_OPERADOR WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO"
                           " AND DTBAIXATOTABEMA IS NULL")
                .arg(total ? QStringLiteral("DTBAIXATOTABEMA") : QStringLiteral("DTBAIXAPARCBEMA")),
            {{bind(":P_QTATUA"), plan.quantityLeft},
             {bind(":P_DATA"), dayBind(d, w.date)},
             {bind(":P_AGORA"), now},
             {bind(":P_OPERADOR"), operatorBind(ctx)},
             {bind(":P_CDEMPRESA"), w.company},
             {bind(":P_CDBEMATIVO"), w.asset}});
        // Stops before the movement row is inserted, so no write-off is recorded for an asset that
        // was not updated.
        if (u.numRowsAffected() != 1)
            throw MethodError(texts::movements("BEM_BAIXADO").arg(w.asset));
        // The columns ending in ANT keep the quantity and dates from before the write-off, for the
        // undo to restore. DTBAIXATOTABEMAANT gets no date because checkMovement has already
        // refused an asset with a total write-off.
        store::exec(
            ctx.db(),
            QStringLiteral(
                "INSERT INTO MOVBEMATIVO (CDEMPRESA, CDBEMATIVO, NRSEQMOVBEM, IDTIPOMOVBEM, DTMOVBEM, IDMOTIVOBAIXA,"
                " IDTIPOMOVSPED, QTBAIXA, PCBAIXA, VRVENDA, VRCUSTOBAIXA, VRDEPACUMBAIXA, VRDEPACUMFISBAIXA,"
                " VRRESULTADO, CDSERIENFSAIDA, NRNFSAIDA, DSMOVBEM, CDFILIALORIG, CDCENTCUSTORIG, CDSETORORIG,"
                " QTATUABEMATIVOANT, DTBAIXATOTABEMAANT, DTBAIXAPARCBEMAANT, CDOPERADOR, DTOPERACAO) VALUES"
                " (:P_CDEMPRESA, :P_CDBEMATIVO, :P_SEQ, :P_TIPO, :P_DATA, :P_MOTIVO, :P_SPED, :P_QT, :P_PC, :P_VENDA,"
                " :P_CUSTO, :P_ACUM, :P_ACUMFIS, :P_RESULT, :P_SERIE, :P_NF, :P_DS, :P_FILIAL, :P_CC, :P_SETOR,"
                " :P_QTANT, :P_BTANT, :P_BPANT, :P_OPERADOR, :P_AGORA)"),
            {{bind(":P_CDEMPRESA"), w.company},
             {bind(":P_CDBEMATIVO"), w.asset},
             {bind(":P_SEQ"), plan.asset.lastSequence + 1},
             {bind(":P_TIPO"), w.kind},
             {bind(":P_DATA"), dayBind(d, w.date)},
             {bind(":P_MOTIVO"), w.reason},
             {bind(":P_SPED"), rules::exitKindOfReason(w.reason)},
             {bind(":P_QT"), plan.quantity},
             {bind(":P_PC"), std::round(plan.share * 1000000.0) / 10000.0},
             {bind(":P_VENDA"), w.sale},
             {bind(":P_CUSTO"), plan.figures.cost},
             {bind(":P_ACUM"), plan.figures.accumulated},
             {bind(":P_ACUMFIS"), plan.figures.accumulatedFiscal},
             {bind(":P_RESULT"), plan.figures.result},
             {bind(":P_SERIE"), nullable(w.series)},
             {bind(":P_NF"), nullable(w.invoice)},
             {bind(":P_DS"), nullable(w.text)},
             {bind(":P_FILIAL"), nullable(plan.asset.branch)},
             {bind(":P_CC"), nullable(plan.asset.centre)},
             {bind(":P_SETOR"), nullable(plan.asset.sector)},
             {bind(":P_QTANT"), plan.asset.quantityLeft},
             {bind(":P_BTANT"), dayBind(d, QDate())},
             {bind(":P_BPANT"), dayBind(d, plan.asset.partial)},
             {bind(":P_OPERADOR"), operatorBind(ctx)},
             {bind(":P_AGORA"), now}});
        history.record();
        return writeOffAnswer(w, plan);
    });
}

// The last movement of the asset, when it is a write-off of a month still open, is undone:
// the asset takes back the figures kept with it and the row goes.
rpc::Result estornaBaixaBem(rpc::CallContext &ctx)
{
    const QString company = companyArg(ctx, 0);
    const QString asset = assetArg(ctx, 1);
    return inWriteTransaction(ctx, [&] {
        const QDate lastClosed = lastClosedMonth(ctx, company, true);
        const Asset a = readAsset(ctx, company, asset, true);
        // With no movements lastSequence is 0, a number the movements written here do not use, so
        // the query below finds nothing and the call ends with its own message.
        const store::Binds binds{
            {bind(":P_CDEMPRESA"), company}, {bind(":P_CDBEMATIVO"), asset}, {bind(":P_SEQ"), a.lastSequence}};
        QSqlQuery q =
            store::exec(ctx.db(),
                        QStringLiteral("SELECT IDTIPOMOVBEM, DTMOVBEM FROM MOVBEMATIVO WHERE CDEMPRESA ="
                                       " :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO AND NRSEQMOVBEM = :P_SEQ"),
                        binds);
        if (!q.next())
            throw MethodError(texts::movements("ESTORNO_SEM").arg(asset));
        const QString kind = q.value(0).toString();
        const QDate date = dateOf(q.value(1));
        q.finish();
        // Only the newest movement can be undone. A transfer made after a write-off therefore
        // blocks the undoing of that write-off.
        if (kind == Transfer)
            throw MethodError(texts::movements("ESTORNO_ULTIMA").arg(asset));
        // The same month rule as in checkMovement, applied here to the stored date: undoing a
        // movement of a closed month would change figures already closed.
        if (lastClosed.isValid() && firstOf(date) <= lastClosed)
            throw MethodError(
                texts::movements("DATA_FECHADA").arg(rules::competenceText(date), rules::competenceText(lastClosed)));
        MovementHistory history(ctx, company, {asset});
        // A subquery that reads one kept value from the movement row: filled with QTATUABEMATIVO
        // it selects QTATUABEMATIVOANT. The values go back inside the database, without a round
        // trip through C++ types.
        const QString kept = QStringLiteral("(SELECT M.%1ANT FROM MOVBEMATIVO M WHERE M.CDEMPRESA = :P_CDEMPRESA"
                                            " AND M.CDBEMATIVO = :P_CDBEMATIVO AND M.NRSEQMOVBEM = :P_SEQ)");
        // Must run before the DELETE: once the movement row is gone, the subqueries would return
        // NULL and wipe the quantity and the dates.
        store::exec(ctx.db(),
                    QStringLiteral("UPDATE BEMATIVO SET QTATUABEMATIVO = %1, DTBAIXATOTABEMA = %2,"
                                   " DTBAIXAPARCBEMA = %3 WHERE CDEMPRESA = :P_CDEMPRESA"
                                   " AND CDBEMATIVO = :P_CDBEMATIVO")
                        .arg(kept.arg(QStringLiteral("QTATUABEMATIVO")), kept.arg(QStringLiteral("DTBAIXATOTABEMA")),
                             kept.arg(QStringLiteral("DTBAIXAPARCBEMA"))),
                    binds);
        // Frees the sequence number as well: readAsset takes the highest one left, so the next
        // movement of the asset uses it again.
        store::exec(ctx.db(),
                    QStringLiteral("DELETE FROM MOVBEMATIVO WHERE CDEMPRESA = :P_CDEMPRESA"
                                   " AND CDBEMATIVO = :P_CDBEMATIVO AND NRSEQMOVBEM = :P_SEQ"),
                    binds);
        history.record();
        return rpc::Result::null();
    });
}

// ---------------------------------------------------------------- transfers

QStringList assetList(const QString &text)
{
    // Codes come joined by underscores; blanks and repeats are dropped, so "A1_B2__A1" gives A1
    // and B2. A repeat would otherwise fail the whole transfer, because on its second turn the
    // asset would already be at the destination.
    QStringList out;
    for (const QString &part : text.split(QLatin1Char('_'), Qt::SkipEmptyParts)) {
        const QString code = part.trimmed();
        if (code.size() > 10)
            throw MethodError(QStringLiteral("Bem \"%1\" inválido.").arg(code.left(20)));
        if (!code.isEmpty() && !out.contains(code))
            out.append(code);
    }
    return out;
}

// Checks the destination from the top down: the branch must belong to the company, the cost centre
// must be linked to that branch, and the sector, which may be empty, must exist under that cost
// centre.
void checkDestination(rpc::CallContext &ctx, const QString &company, const QString &branch, const QString &centre,
                      const QString &sector)
{
    if (branch.isEmpty())
        throw MethodError(texts::movements("FILIAL_INF"));
    if (centre.isEmpty())
        throw MethodError(texts::movements("CENTCUST_INF"));
    auto none = [&](const QString &sql, const store::Binds &binds) {
        return store::selectValue(ctx.db(), sql, binds).toInt() == 0;
    };
    if (none(QStringLiteral("SELECT COUNT(*) FROM FILIAL WHERE CDFILIAL = :P_FILIAL AND CDEMPRESA = :P_CDEMPRESA"),
             {{bind(":P_FILIAL"), branch}, {bind(":P_CDEMPRESA"), company}}))
        throw MethodError(texts::movements("FILIAL_N_CAD").arg(branch, company));
    // This query has no company condition; the branch was tied to the company just before, so the
    // order of the two checks matters.
    if (none(QStringLiteral("SELECT COUNT(*) FROM CENTCUSTFIL WHERE CDFILIAL = :P_FILIAL AND CDCENTCUST = :P_CC"),
             {{bind(":P_FILIAL"), branch}, {bind(":P_CC"), centre}}))
        throw MethodError(texts::movements("CENTCUST_N_FIL").arg(centre, branch));
    if (!sector.isEmpty() &&
        none(QStringLiteral("SELECT COUNT(*) FROM SETOR WHERE CDCENTCUST = :P_CC AND CDSETOR = :P_SETOR"),
             {{bind(":P_CC"), centre}, {bind(":P_SETOR"), sector}}))
        throw MethodError(texts::movements("SETOR_N_CAD").arg(sector, centre));
}

// The asset's apportionment over its old cost centre goes to the new one; a share it already
// had there takes the moved percentage, so the total stays what it was.
void moveApportionment(rpc::CallContext &ctx, const QString &company, const Asset &a, const QString &branch,
                       const QString &centre)
{
    const store::Binds binds{{bind(":P_CDEMPRESA"), company},
                             {bind(":P_CDBEMATIVO"), a.code},
                             {bind(":P_CCANT"), a.centre},
                             {bind(":P_FILIAL"), branch},
                             {bind(":P_CC"), centre}};
    // The rows are collected first and the query goes out of scope before the loop, so the table
    // is not changed while it is still being read.
    QVector<std::pair<QString, double>> moving;
    {
        // The row already at the destination is left out, which matters when only the branch
        // changes. Take F1 with 40 and F2 with 60, both on the same centre, moving to F2: F1
        // raises F2 to 100, and then F2, handled with its old 60, would be deleted and inserted
        // again as 60, losing 40.
        QSqlQuery q =
            store::exec(ctx.db(),
                        QStringLiteral("SELECT CDFILICCUST, VRRATEBEM FROM RATEIOBEM WHERE CDEMPRESA ="
                                       " :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO AND CDCENTCUSBEM = :P_CCANT"
                                       " AND NOT (CDFILICCUST = :P_FILIAL AND CDCENTCUSBEM = :P_CC)"
                                       " ORDER BY CDFILICCUST"),
                        binds);
        while (q.next())
            moving.append({q.value(0).toString(), q.value(1).toDouble()});
    }
    // Several branches may hold a share on the old centre, and all of them end in one row. With 30
    // and 50 on the old centre and 20 already at the destination, the row grows to 50 and then to
    // 100.
    for (const auto &[oldBranch, percent] : moving) {
        store::Binds row = binds;
        row.append({bind(":P_FILANT"), oldBranch});
        row.append({bind(":P_PC"), percent});
        store::exec(ctx.db(),
                    QStringLiteral("DELETE FROM RATEIOBEM WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO"
                                   " AND CDFILICCUST = :P_FILANT AND CDCENTCUSBEM = :P_CCANT"),
                    row);
        QSqlQuery u = store::exec(ctx.db(),
                                  QStringLiteral("UPDATE RATEIOBEM SET VRRATEBEM = VRRATEBEM + :P_PC WHERE CDEMPRESA ="
                                                 " :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO AND CDFILICCUST ="
                                                 " :P_FILIAL AND CDCENTCUSBEM = :P_CC"),
                                  row);
        // No row at the destination yet: the first share moved creates it, and later ones find it
        // and add to it.
        if (u.numRowsAffected() == 0)
            store::exec(ctx.db(),
                        QStringLiteral("INSERT INTO RATEIOBEM (CDEMPRESA, CDBEMATIVO, CDFILICCUST, CDCENTCUSBEM,"
                                       " VRRATEBEM) VALUES (:P_CDEMPRESA, :P_CDBEMATIVO, :P_FILIAL, :P_CC, :P_PC)"),
                        row);
    }
}

rpc::Result transfereBens(rpc::CallContext &ctx)
{
    const QString company = companyArg(ctx, 0);
    QStringList assets = assetList(ctx.str(1));
    if (assets.isEmpty())
        throw MethodError(texts::movements("BENS_INF"));
    assets.sort(); // rows locked in key order, as every writer of them does
    const QDate date = ctx.date(2).date();
    const QString branch = textArg(ctx, 3, QStringLiteral("A filial"), 4);
    const QString centre = textArg(ctx, 4, QStringLiteral("O centro de custo"), 4);
    const QString sector = textArg(ctx, 5, QStringLiteral("O setor"), 4);
    // Only "S", in either case, moves the apportionment; any other value leaves it as it is.
    const bool withApportionment = ctx.str(6).trimmed().toUpper() == QLatin1String("S");
    return inWriteTransaction(ctx, [&] {
        const QDate lastClosed = lastClosedMonth(ctx, company, true);
        // All the assets go to the same place, so the destination is checked once, before any of
        // them is touched.
        checkDestination(ctx, company, branch, centre, sector);
        const store::Dialect d = ctx.dialect();
        const QVariant now = store::SqlDialect::of(d).dateBind(QDateTime::currentDateTime());
        MovementHistory history(ctx, company, assets);
        // An asset that fails a check throws out of the loop and ends the whole call, so the list
        // is not carried on without it.
        for (const QString &code : assets) {
            // Read before the UPDATE because its branch, centre and sector become the origin in
            // the movement row, and its centre tells moveApportionment where to take shares from.
            const Asset a = readAsset(ctx, company, code, true);
            checkMovement(a, date, lastClosed);
            // All three parts must match for the transfer to be refused; a change of sector alone
            // is a valid transfer.
            if (a.branch == branch && a.centre == centre && a.sector == sector)
                throw MethodError(texts::movements("MESMO_LOCAL").arg(code));
            // Shared by the UPDATE and the INSERT, so the asset's new location and the destination
            // in its movement row come from the same values.
            const store::Binds binds{{bind(":P_CDEMPRESA"), company},
                                     {bind(":P_CDBEMATIVO"), code},
                                     {bind(":P_FILIAL"), branch},
                                     {bind(":P_CC"), centre},
                                     {bind(":P_SETOR"), nullable(sector)},
                                     {bind(":P_AGORA"), now},
                                     {bind(":P_OPERADOR"), operatorBind(ctx)}};
            store::exec(ctx.db(),
                        QStringLiteral("UPDATE BEMATIVO SET CDFILIAL = :P_FILIAL, CDCENTCUST = :P_CC, CDSETOR ="
                                       " :P_SETOR, DTULTATU = :P_AGORA, CDOPERATUBEM = :P_OPERADOR"
                                       " WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO"),
                        binds);
            store::exec(ctx.db(),
                        QStringLiteral("INSERT INTO MOVBEMATIVO (CDEMPRESA, CDBEMATIVO, NRSEQMOVBEM, IDTIPOMOVBEM,"
                                       " DTMOVBEM, CDFILIALORIG, CDCENTCUSTORIG, CDSETORORIG, CDFILIALDEST,"
                                       " CDCENTCUSTDEST, CDSETORDEST, QTATUABEMATIVOANT, DTBAIXAPARCBEMAANT,"
                                       " CDOPERADOR, DTOPERACAO) VALUES (:P_CDEMPRESA, :P_CDBEMATIVO, :P_SEQ, 'TR',"
                                       " :P_DATA, :P_FILORIG, :P_CCORIG, :P_SETORIG, :P_FILIAL, :P_CC, :P_SETOR,"
                                       " :P_QTANT, :P_BPANT, :P_OPERADOR, :P_AGORA)"),
                        binds + store::Binds{{bind(":P_SEQ"), a.lastSequence + 1},
                                             {bind(":P_DATA"), dayBind(d, date)},
                                             {bind(":P_FILORIG"), nullable(a.branch)},
                                             {bind(":P_CCORIG"), nullable(a.centre)},
                                             {bind(":P_SETORIG"), nullable(a.sector)},
                                             {bind(":P_QTANT"), a.quantityLeft},
                                             {bind(":P_BPANT"), dayBind(d, a.partial)}});
            // An asset without an old cost centre has no shares to look up by it, so there is
            // nothing to move.
            if (withApportionment && !a.centre.isEmpty())
                moveApportionment(ctx, company, a, branch, centre);
        }
        history.record();
        return rpc::Result::null();
    });
}

// ---------------------------------------------------------------- the list

rpc::Result getMovimentosBem(rpc::CallContext &ctx)
{
    using store::date;
    using store::num;
    using store::str;
    // The field list must follow the SELECT column by column, with the same names and order.
    // Newest movements come first, so the top row is the one estornaBaixaBem would look at. The
    // asset itself is not looked up: an unknown code matches no rows and is not reported as an
    // error. Transfers have no reason, so DSMOTIVOBAIXA is null for them.
    return packetResult(
        ctx,
        QStringLiteral(
            "SELECT NRSEQMOVBEM, DTMOVBEM, IDTIPOMOVBEM, CASE IDTIPOMOVBEM WHEN 'BT' THEN 'Baixa total'"
            " WHEN 'BP' THEN 'Baixa parcial' ELSE 'Transferência' END AS DSTIPOMOVBEM, QTBAIXA, PCBAIXA, VRVENDA,"
            " VRCUSTOBAIXA, VRDEPACUMBAIXA, VRDEPACUMFISBAIXA, VRRESULTADO, IDMOTIVOBAIXA, CASE IDMOTIVOBAIXA"
            " WHEN 'VE' THEN 'Venda' WHEN 'SU' THEN 'Sucateamento' WHEN 'RF' THEN 'Roubo ou furto'"
            " WHEN 'TE' THEN 'Transferência para outra empresa' WHEN 'OU' THEN 'Outros' END AS DSMOTIVOBAIXA,"
            " IDTIPOMOVSPED, CDFILIALORIG, CDCENTCUSTORIG, CDSETORORIG, CDFILIALDEST, CDCENTCUSTDEST, CDSETORDEST,"
            " CDSERIENFSAIDA, NRNFSAIDA, DSMOVBEM, CDOPERADOR, DTOPERACAO FROM MOVBEMATIVO"
            " WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO ORDER BY DTMOVBEM DESC, NRSEQMOVBEM DESC"),
        {{bind(":P_CDEMPRESA"), companyArg(ctx, 0)}, {bind(":P_CDBEMATIVO"), assetArg(ctx, 1)}},
        {num(QStringLiteral("NRSEQMOVBEM")),       date(QStringLiteral("DTMOVBEM")),
         str(QStringLiteral("IDTIPOMOVBEM"), 2),   str(QStringLiteral("DSTIPOMOVBEM"), 20),
         num(QStringLiteral("QTBAIXA")),           num(QStringLiteral("PCBAIXA")),
         num(QStringLiteral("VRVENDA")),           num(QStringLiteral("VRCUSTOBAIXA")),
         num(QStringLiteral("VRDEPACUMBAIXA")),    num(QStringLiteral("VRDEPACUMFISBAIXA")),
         num(QStringLiteral("VRRESULTADO")),       str(QStringLiteral("IDMOTIVOBAIXA"), 2),
         str(QStringLiteral("DSMOTIVOBAIXA"), 40), str(QStringLiteral("IDTIPOMOVSPED"), 2),
         str(QStringLiteral("CDFILIALORIG"), 4),   str(QStringLiteral("CDCENTCUSTORIG"), 4),
         str(QStringLiteral("CDSETORORIG"), 4),    str(QStringLiteral("CDFILIALDEST"), 4),
         str(QStringLiteral("CDCENTCUSTDEST"), 4), str(QStringLiteral("CDSETORDEST"), 4),
         str(QStringLiteral("CDSERIENFSAIDA"), 5), str(QStringLiteral("NRNFSAIDA"), 20),
         str(QStringLiteral("DSMOVBEM"), 250),     str(QStringLiteral("CDOPERADOR"), 12),
         date(QStringLiteral("DTOPERACAO"))});
}

} // namespace

// Ties each wire name to its handler; the handlers live in the unnamed namespace, so other sources
// reach them through the registry.
void registerMovementMethods(rpc::MethodRegistry &registry)
{
    registry.add(wire::method::SimulaBaixaBem, simulaBaixaBem);
    registry.add(wire::method::BaixaBem, baixaBem);
    registry.add(wire::method::EstornaBaixaBem, estornaBaixaBem);
    registry.add(wire::method::TransfereBens, transfereBens);
    registry.add(wire::method::GetMovimentosBem, getMovimentosBem);
}

} // namespace qpx::methods
