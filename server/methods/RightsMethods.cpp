#include "audit/Rights.h"
#include "methods/Helpers.h"
#include "rpc/MethodRegistry.h"
#include "wire/Methods.h"

// The operator's own rights, for the screens to follow (the server still decides every call),
// and the history of an asset.
namespace qpx::methods {

namespace {

// GetDireitosEmpresa(company) → the letters of the session operator's rights there, e.g. "C".
rpc::Result getDireitosEmpresa(rpc::CallContext &ctx)
{
    return rpc::Result::string(audit::rightsIn(ctx.db(), ctx.operatorCode(), ctx.str(0).trimmed()));
}

// GetHistoricoBem(company, asset) → the changes of the asset's record, newest first.
rpc::Result getHistoricoBem(rpc::CallContext &ctx)
{
    using store::str;
    const QString company = ctx.str(0).trimmed(), asset = ctx.str(1).trimmed();
    return packetResult(
        ctx,
        QStringLiteral("SELECT H.NRHISTALTERACAO, H.DTHISTALTERACAO, H.CDOPERADOR, O.NMOPERADOR,"
                       " H.IDEVENTO, H.NMCAMPO, H.DSVALORANT, H.DSVALORNOVO, H.DSESTACAO"
                       " FROM HISTALTERACAO H LEFT JOIN OPERADOR O ON O.CDOPERADOR = H.CDOPERADOR"
                       " WHERE H.NMTABELA = 'BEMATIVO' AND H.CDEMPRESA = :P_CDEMPRESA"
                       " AND H.DSCHAVE = :P_DSCHAVE ORDER BY H.NRHISTALTERACAO DESC"),
        {{QStringLiteral(":P_CDEMPRESA"), company}, {QStringLiteral(":P_DSCHAVE"), company + QLatin1Char('|') + asset}},
        {store::num(QStringLiteral("NRHISTALTERACAO")), store::date(QStringLiteral("DTHISTALTERACAO")),
         str(QStringLiteral("CDOPERADOR"), 12), str(QStringLiteral("NMOPERADOR"), 40),
         str(QStringLiteral("IDEVENTO"), 1), str(QStringLiteral("NMCAMPO"), 30),
         str(QStringLiteral("DSVALORANT"), 4000), str(QStringLiteral("DSVALORNOVO"), 4000),
         str(QStringLiteral("DSESTACAO"), 64)});
}

} // namespace

void registerRightsMethods(rpc::MethodRegistry &registry)
{
    registry.add(wire::method::GetDireitosEmpresa, getDireitosEmpresa);
    registry.add(wire::method::GetHistoricoBem, getHistoricoBem);
}

} // namespace qpx::methods
