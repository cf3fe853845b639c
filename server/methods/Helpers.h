#pragma once
#include "rpc/MethodRegistry.h"
#include "store/ChangeSetApplier.h"
#include "store/Sql.h"

namespace qpx::methods {

// The usual body of a Get… method: runs the SELECT with its binds on the call's connection
// and answers the rows as a data packet with the declared fields, streamed to the client
// while the rows are read (CallContext::stream). The method's last step: return it.
rpc::Result packetResult(rpc::CallContext &ctx, const QString &sql, const store::Binds &binds,
                         const store::Fields &fields);

// The usual body of a Set… method: decodes the change set in argument varIndex and applies
// it to the rules' table in one transaction with the session's operator. Answers null on success,
// the Portuguese reason otherwise (nothing stored). A transaction the database gave up to break
// a deadlock or a serialisation conflict is run again, from the start, up to
// ChangeSetAttempts times in all, before the caller is asked to try again.
rpc::Result applyChangeSet(rpc::CallContext &ctx, const store::TableRules &tableRules, int varIndex);
// The same, with fresh table rules for every attempt (for rules that keep state).
rpc::Result applyChangeSet(rpc::CallContext &ctx, const std::function<store::TableRules()> &rulesForAttempt,
                           int varIndex);

// The same over a change set the caller has already decoded, so that it is parsed once.
rpc::Result applyChangeSet(rpc::CallContext &ctx, const std::function<store::TableRules()> &rulesForAttempt,
                           const store::ChangeSet &set);

constexpr int ChangeSetAttempts = 5;

// Thrown by a write's work to have its transaction run again from the start, as after a
// deadlock; message is the answer when the attempts run out.
struct RetryTransaction {
    QString message;
};

// Runs work in one write transaction and answers its result once committed; a result that is
// an error rolls everything back. A transaction the database gave up to break a deadlock or a
// serialisation conflict (or that work asked to retry) is run again from the start, after a
// short random pause, up to ChangeSetAttempts times in all. notStored is the answer when the
// commit itself fails.
rpc::Result inWriteTransaction(
    rpc::CallContext &ctx, const std::function<rpc::Result()> &work,
    const QString &notStored = QStringLiteral("Não foi possível gravar as alterações. Nenhuma alteração foi gravada."));

} // namespace qpx::methods
