/*
 * Runs the shared bodies of the RPC methods: a streamed SELECT for reads and, for writes, a
 * transaction that is begun, worked, committed and run again when the database gives it up. The
 * change-set overloads narrow down to the last one, which loops over applyOnce; inWriteTransaction
 * has the same loop for arbitrary work. A failed attempt leaves its Transaction uncommitted, so
 * the end of its scope undoes it, and the pause before the next attempt comes after that.
 */
#include "methods/Helpers.h"
#include "store/Transaction.h"
#include <QDebug>
#include <QRandomGenerator>
#include <QThread>

namespace qpx::methods {

rpc::Result packetResult(rpc::CallContext &ctx, const QString &sql, const store::Binds &binds,
                         const store::Fields &fields)
{
    QSqlDatabase &db = ctx.db();
    return ctx.stream([&](store::PacketSink &sink) { store::streamPacket(db, sql, binds, fields, sink); });
}

rpc::Result applyChangeSet(rpc::CallContext &ctx, const store::TableRules &tableRules, int varIndex)
{
    // The lambda returns by value, so every attempt gets its own copy of tableRules.
    return applyChangeSet(
        ctx, [&tableRules] { return tableRules; }, varIndex);
}

namespace {

enum class Outcome { Done, Refused, Transient };

// One attempt in one transaction. set is taken by value, so what the rules fill in is dropped with
// the attempt.
Outcome applyOnce(rpc::CallContext &ctx, const store::TableRules &tableRules, store::ChangeSet set, QString *error)
{
    store::Transaction tx(ctx.db(), ctx.dialect());
    if (!tx.isActive()) {
        qWarning().noquote() << "begin failed:" << tx.error();
        *error = tx.failureMessage(QStringLiteral("O banco de dados está ocupado. Tente novamente."));
        return Outcome::Refused;
    }
    store::ChangeSetApplier applier(ctx.db(), ctx.dialect(), ctx.operatorCode());
    try {
        // A transient failure arrives in two ways, as a false return with transientFailure() set
        // or as an exception, and both must lead to another attempt.
        if (!applier.apply(tableRules, set, error))
            return applier.transientFailure() ? Outcome::Transient : Outcome::Refused;
    } catch (const store::TransientFailure &e) {
        *error = e.message();
        return Outcome::Transient;
    }
    if (!tx.commit()) {
        qWarning().noquote() << "commit failed:" << tx.error();
        *error =
            tx.failureMessage(QStringLiteral("Não foi possível gravar as alterações. Nenhuma alteração foi gravada."));
        return Outcome::Refused;
    }
    return Outcome::Done;
}

} // namespace

rpc::Result applyChangeSet(rpc::CallContext &ctx, const std::function<store::TableRules()> &rulesForAttempt,
                           int varIndex)
{
    store::ChangeSet set;
    QString error;
    if (!store::ChangeSet::decode(ctx.var(varIndex), &set, &error))
        return rpc::Result::error(error, rpc::ErrorCode::InvalidParams);
    return applyChangeSet(ctx, rulesForAttempt, set);
}

rpc::Result applyChangeSet(rpc::CallContext &ctx, const std::function<store::TableRules()> &rulesForAttempt,
                           const store::ChangeSet &set)
{
    QString error;
    for (int attempt = 1;; ++attempt) {
        // Each attempt starts from the set as sent: the rules may have filled values in.
        switch (applyOnce(ctx, rulesForAttempt(), set, &error)) {
        case Outcome::Done:
            return rpc::Result::null();
        case Outcome::Refused:
            return rpc::Result::error(error);
        case Outcome::Transient:
            break;
        }
        // With ChangeSetAttempts at 5, the fifth transient outcome returns its error, so there are
        // at most four pauses.
        if (attempt >= ChangeSetAttempts)
            return rpc::Result::error(error);
        // Apart by a random few milliseconds, so the two that collided do not meet again.
        QThread::msleep(5 * attempt + QRandomGenerator::global()->bounded(20));
    }
}

// work may run several times, so what it changes outside the database must bear repeating. A
// MethodError it throws is not caught here: it passes to the caller and tx is rolled back on the
// way.
rpc::Result inWriteTransaction(rpc::CallContext &ctx, const std::function<rpc::Result()> &work,
                               const QString &notStored)
{
    for (int attempt = 1;; ++attempt) {
        QString retryMessage;
        try {
            store::Transaction tx(ctx.db(), ctx.dialect());
            if (!tx.isActive()) {
                qWarning().noquote() << "begin failed:" << tx.error();
                return rpc::Result::error(
                    tx.failureMessage(QStringLiteral("O banco de dados está ocupado. Tente novamente.")));
            }
            rpc::Result result = work();
            if (result.isError())
                return result; // rolled back with tx
            if (!tx.commit()) {
                qWarning().noquote() << "commit failed:" << tx.error();
                return rpc::Result::error(tx.failureMessage(notStored));
            }
            return result;
        } catch (const store::TransientFailure &e) {
            retryMessage = e.message();
        } catch (const RetryTransaction &e) {
            retryMessage = e.message;
        }
        if (attempt >= ChangeSetAttempts)
            return rpc::Result::error(retryMessage);
        // bounded(20) gives 0 to 19, so the pause is 5 to 24 ms after the first attempt and 20 to
        // 39 ms after the fourth.
        QThread::msleep(5 * attempt + QRandomGenerator::global()->bounded(20));
    }
}

} // namespace qpx::methods
