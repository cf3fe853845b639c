/*
 * Keeps the change history as a chain in which each row's hash covers the hash of the row before
 * it. record takes the last number and hash from the head row in HISTCADEIA, numbers and hashes
 * the new entries from there, inserts them in batches and then moves the head. verifyChain
 * rebuilds the chain from the stored rows with the same rowHash, so whatever is hashed on writing
 * must read back as the same text. record works in its caller's transaction, while recordAlone
 * opens one for it. Separately, CallScope keeps the operator and address of the current call for
 * each thread.
 */
#include "audit/History.h"
#include "store/Sql.h"
#include "store/StoreError.h"
#include "store/Transaction.h"
#include "wire/DateText.h"
#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>

namespace qpx::audit {

namespace {

// The innermost scope of this thread, null outside any; calls on other threads have their own.
thread_local const CallScope *t_scope = nullptr;

// Part of the hashed text: with another format verifyChain would report rows already stored as
// altered.
const QString TimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

// A history row as it is hashed. The time is held as text because that text, not the database
// value, goes into the hash.
struct Row {
    qint64 number = 0;
    QString when{};
    QString operatorCode{};
    QString address{};
    QString kind{};
    HistoryEntry entry{};
};

// SHA-256 over the previous hash and the row's fields, each ended by a unit separator so that
// no two rows read alike.
QString rowHash(const QString &previous, const Row &r)
{
    QByteArray text = previous.toLatin1();
    // The order of these fields is fixed by the hashes already stored; adding, dropping or moving
    // one would break the check of every earlier row.
    for (const QString &part : {QString::number(r.number), r.when, r.operatorCode, r.address, r.kind, r.entry.table,
                                r.entry.company, r.entry.key, r.entry.field, r.entry.oldValue, r.entry.newValue}) {
        // Without the separator, key "AB" with field "C" would hash like key "A" with field "BC".
        text.append('\x1f');
        text.append(part.toUtf8());
    }
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

// Empty text is stored as NULL and reads back as empty text, so the hash is the same on both
// sides.
QVariant nullable(const QString &s)
{
    return s.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s);
}

} // namespace

// Remembers the scope that was current, so that scopes can nest; the destructor puts it back. They
// must therefore end in reverse order, on the thread that made them.
CallScope::CallScope(QString operatorCode, QString address)
    : m_operator(std::move(operatorCode)), m_address(std::move(address)), m_outer(t_scope)
{
    t_scope = this;
}

CallScope::~CallScope()
{
    t_scope = m_outer;
}

// The pointer is good only as long as that scope lives.
const CallScope *CallScope::current()
{
    return t_scope;
}

QString historyText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Six fixed decimals, then trailing zeros and a bare point removed: 12.5 gives "12.5" and
        // 100 gives "100". The point is always there before the removal, which protects the zeros
        // of the whole part.
        return QString::number(value.toDouble(), 'f', 6).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return wire::wireDateText(value);
    case QMetaType::QByteArray:
        // Binary content is recorded by its size alone.
        return QStringLiteral("(%1 bytes)").arg(value.toByteArray().size());
    default:
        // Trimmed, so a value padded by its column reads the same as one without padding.
        return value.toString().trimmed();
    }
}

// Needs an open transaction of the caller: the rows and the head must be stored or dropped
// together, and a rollback then also gives the numbers back, leaving no gap. Throws StoreError
// when the head row is missing, as there is no chain to continue.
void record(QSqlDatabase &db, store::Dialect dialect, const QString &operatorCode, const QString &address,
            const QVector<HistoryEntry> &entries)
{
    // Nothing to record: the head row is not locked.
    if (entries.isEmpty())
        return;
    // The head row is the chain's lock: on PostgreSQL a row lock held to the end of the
    // transaction, across processes; SQLite's writer already excludes every other one.
    qint64 last = 0;
    QString previous;
    {
        QSqlQuery q = store::exec(db, QStringLiteral("SELECT NRULTIMO, HASHULTIMO FROM HISTCADEIA WHERE NRCADEIA = 1") +
                                          store::SqlDialect::of(dialect).rowLock());
        if (!q.next())
            throw store::StoreError(QStringLiteral("O histórico de alterações não está disponível."));
        last = q.value(0).toLongLong();
        previous = q.value(1).toString();
    }
    QDateTime now = QDateTime::currentDateTime();
    // Drops the milliseconds, which TimeFormat leaves out, so that the stored time and the hashed
    // text agree. All entries of one call share this time.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    const QString when = now.toString(TimeFormat);
    // Many rows at a time: a batch that changes every asset of a company writes hundreds of
    // thousands, and one statement each would cost more than the batch itself.
    constexpr int RowsPerStatement = 64;
    static const QString Columns =
        QStringLiteral("INSERT INTO HISTALTERACAO (NRHISTALTERACAO, DTHISTALTERACAO, CDOPERADOR, DSESTACAO, IDEVENTO,"
                       " NMTABELA, CDEMPRESA, DSCHAVE, NMCAMPO, DSVALORANT, DSVALORNOVO, HASHREGISTRO) VALUES ");
    // Each row's parameters carry its position in the statement, :P_NR0 to :P_NR63 in a full one;
    // the binds below use the same suffix.
    const auto statementFor = [](int rows) {
        QString sql = Columns;
        for (int i = 0; i < rows; ++i) {
            if (i > 0)
                sql += QStringLiteral(", ");
            sql += QStringLiteral("(:P_NR%1, :P_DT%1, :P_OP%1, :P_EST%1, :P_EV%1, :P_TAB%1, :P_EMP%1, :P_CH%1,"
                                  " :P_CAMPO%1, :P_ANT%1, :P_NOVO%1, :P_HASH%1)")
                       .arg(i);
        }
        return sql;
    };
    // The full batch has the same text each time and is built once; only a shorter last batch
    // builds its own.
    static const QString fullStatement = statementFor(RowsPerStatement);
    const QVariant at = store::dateBind(now, dialect);
    store::Binds binds;
    int pending = 0;
    // 130 entries go out as 64, 64 and 2. With 128 the last call finds nothing pending and
    // returns.
    const auto flush = [&] {
        if (pending == 0)
            return;
        store::exec(db, pending == RowsPerStatement ? fullStatement : statementFor(pending), binds);
        binds.clear();
        pending = 0;
    };
    for (const HistoryEntry &e : entries) {
        Row r{.number = ++last,
              .when = when,
              .operatorCode = operatorCode,
              .address = address.left(64),
              .kind = QString(QLatin1Char(e.kind)),
              .entry = e};
        // Cut before hashing, like the address above, so that the hash covers the text the row
        // will hold and not the longer original.
        r.entry.table = r.entry.table.left(30);
        r.entry.field = r.entry.field.left(30);
        r.entry.company = r.entry.company.left(2);
        // previous now holds this row's own hash, which is stored with it and feeds the next row.
        previous = rowHash(previous, r);
        const QString n = QString::number(pending);
        binds.append({QStringLiteral(":P_NR") + n, r.number});
        binds.append({QStringLiteral(":P_DT") + n, at});
        binds.append({QStringLiteral(":P_OP") + n, nullable(r.operatorCode)});
        binds.append({QStringLiteral(":P_EST") + n, nullable(r.address)});
        binds.append({QStringLiteral(":P_EV") + n, r.kind});
        binds.append({QStringLiteral(":P_TAB") + n, nullable(r.entry.table)});
        binds.append({QStringLiteral(":P_EMP") + n, nullable(r.entry.company)});
        binds.append({QStringLiteral(":P_CH") + n, nullable(r.entry.key)});
        binds.append({QStringLiteral(":P_CAMPO") + n, nullable(r.entry.field)});
        binds.append({QStringLiteral(":P_ANT") + n, nullable(r.entry.oldValue)});
        binds.append({QStringLiteral(":P_NOVO") + n, nullable(r.entry.newValue)});
        binds.append({QStringLiteral(":P_HASH") + n, previous});
        if (++pending == RowsPerStatement)
            flush();
    }
    flush();
    // The head moves once, to the last row written; the next call goes on from there.
    store::exec(db, QStringLiteral("UPDATE HISTCADEIA SET NRULTIMO = :P_NR, HASHULTIMO = :P_HASH WHERE NRCADEIA = 1"),
                {{QStringLiteral(":P_NR"), last}, {QStringLiteral(":P_HASH"), previous}});
}

// For entries with no surrounding change to join. A StoreError becomes false with the message, and
// error may be null. Leaving before the commit drops the entries.
bool recordAlone(QSqlDatabase &db, store::Dialect dialect, const QString &operatorCode, const QString &address,
                 const QVector<HistoryEntry> &entries, QString *error)
{
    store::Transaction tx(db, dialect);
    if (!tx.isActive()) {
        if (error)
            *error = tx.error();
        return false;
    }
    try {
        record(db, dialect, operatorCode, address, entries);
    } catch (const store::StoreError &e) {
        if (error)
            *error = e.message();
        return false;
    }
    if (!tx.commit()) {
        if (error)
            *error = tx.error();
        return false;
    }
    return true;
}

// Reads the rows in number order, stops at the first one that does not fit, and compares the end
// with the head row.
ChainCheck verifyChain(QSqlDatabase &db, store::Dialect dialect)
{
    Q_UNUSED(dialect);
    ChainCheck out;
    // The chain starts from number 0 and an empty hash, so the first row must be number 1, and an
    // empty history is intact only while the head still holds those values.
    qint64 expected = 0;
    QString previous;
    // The count in out.rows includes the row at which the check stopped.
    const auto broken = [&](qint64 number, const QString &why) {
        out.intact = false;
        out.firstBroken = number;
        out.why = why;
        return out;
    };
    {
        QSqlQuery q = store::exec(db, QStringLiteral("SELECT NRHISTALTERACAO, DTHISTALTERACAO, CDOPERADOR, DSESTACAO,"
                                                     " IDEVENTO, NMTABELA, CDEMPRESA, DSCHAVE, NMCAMPO, DSVALORANT,"
                                                     " DSVALORNOVO, HASHREGISTRO FROM HISTALTERACAO"
                                                     " ORDER BY NRHISTALTERACAO"));
        while (q.next()) {
            Row r;
            r.number = q.value(0).toLongLong();
            const QVariant when = q.value(1);
            // The time may come as a date value or as text. From text only the first 19
            // characters, the length of TimeFormat, are taken; text that does not parse becomes
            // empty and fails the hash.
            r.when = when.typeId() == QMetaType::QDateTime
                         ? when.toDateTime().toString(TimeFormat)
                         : QDateTime::fromString(when.toString().left(19), TimeFormat).toString(TimeFormat);
            r.operatorCode = q.value(2).toString();
            r.address = q.value(3).toString();
            r.kind = q.value(4).toString();
            r.entry.table = q.value(5).toString();
            r.entry.company = q.value(6).toString();
            r.entry.key = q.value(7).toString();
            r.entry.field = q.value(8).toString();
            r.entry.oldValue = q.value(9).toString();
            r.entry.newValue = q.value(10).toString();
            ++expected;
            ++out.rows;
            // Numbers must follow without a gap: after rows 1 and 2, a row 4 reports 3 as missing.
            if (r.number != expected)
                return broken(expected, QStringLiteral("falta o registro %1 do histórico (o seguinte é o %2).")
                                            .arg(expected)
                                            .arg(r.number));
            previous = rowHash(previous, r);
            // Later rows are not looked at, since their hashes build on this one.
            if (previous != q.value(11).toString())
                return broken(r.number, QStringLiteral("o registro %1 do histórico foi alterado.").arg(r.number));
        }
    }
    QSqlQuery head = store::exec(db, QStringLiteral("SELECT NRULTIMO, HASHULTIMO FROM HISTCADEIA WHERE NRCADEIA = 1"));
    if (!head.next())
        return broken(expected + 1, QStringLiteral("o início da cadeia do histórico foi removido."));
    // Rows missing at the end leave the remaining ones consistent, so only the head shows it: with
    // rows up to 8 and a head at 10, the first broken number is 9.
    if (head.value(0).toLongLong() != expected || head.value(1).toString() != previous)
        return broken(expected + 1, QStringLiteral("faltam registros no fim do histórico (o último gravado é o %1).")
                                        .arg(head.value(0).toLongLong()));
    out.intact = true;
    return out;
}

} // namespace qpx::audit
