#include "methods/Helpers.h"
#include "store/Transaction.h"
#include <QDebug>

namespace qpx::methods {

rpc::Result packetResult(rpc::CallContext &ctx, const QString &sql, const store::Binds &binds,
                         const store::Fields &fields)
{
    return rpc::Result::packet(store::selectPacket(ctx.db(), sql, binds, fields));
}

rpc::Result applyChangeSet(rpc::CallContext &ctx, const store::TableSpec &spec, int varIndex)
{
    store::ChangeSet set;
    QString error;
    if (!store::ChangeSet::decode(ctx.var(varIndex), &set, &error))
        return rpc::Result::error(error, rpc::ErrorCode::InvalidParams);
    store::Transaction tx(ctx.db(), ctx.dialect());
    if (!tx.isActive()) {
        qWarning().noquote() << "begin failed:" << tx.error();
        return rpc::Result::error(QStringLiteral("O banco de dados está ocupado. Tente novamente."));
    }
    store::ChangeSetApplier applier(ctx.db(), ctx.dialect(), ctx.operatorCode());
    if (!applier.apply(spec, set, &error))
        return rpc::Result::error(error);
    if (!tx.commit()) {
        qWarning().noquote() << "commit failed:" << tx.error();
        return rpc::Result::error(QStringLiteral("Não foi possível gravar as alterações. Nenhuma alteração foi gravada."));
    }
    return rpc::Result::null();
}

} // namespace qpx::methods
