#pragma once
#include "rpc/MethodRegistry.h"
#include <QDate>
#include <QSqlDatabase>
#include <QString>

namespace qpx::methods {

// GetImpostoBem, GetImposto, Vd_Impost, GetVdImposto, GetImpostoDFE, SetImposto, SetImpostoPis,
// GetParcela, SetParcela, SetDelParcela, GeraParcelaImposto.
void registerTaxCreditMethods(rpc::MethodRegistry &registry);

// The company's last closed month of its tax books (PARAMEMPRESA.DTFECHAFISCAL); invalid when
// it has closed none.
QDate lastClosedMonth(QSqlDatabase &db, const QString &company);

// How many installments of the asset's credits (of one tax when tax is not empty) lie in a
// closed month: such installments are appropriated and are never deleted or rewritten.
int closedInstallments(QSqlDatabase &db, const QString &company, const QString &asset, const QString &tax = {});

// Locks the asset's credits until commit (PostgreSQL; SQLite's write transaction excludes
// other writers already), so that no installment is generated between a check and a delete.
void lockAssetCredits(rpc::CallContext &ctx, const QString &company, const QString &asset);

} // namespace qpx::methods
