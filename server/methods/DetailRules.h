#pragma once
#include "rpc/MethodRegistry.h"
#include "store/ChangeSetApplier.h"
#include "store/Sql.h"
#include "wire/ChangeSet.h"
#include <QDate>
#include <QSet>
#include <QString>
#include <functional>

// What every detail register of an asset (specifications, accounts, apportionment, suspension)
// keeps whatever the client checked: each row names an asset of a company that exists and is
// not written off, an update never moves a row to another asset, and the assets of a set are
// locked before the first change so that two writers on one asset take turns (PostgreSQL; on
// SQLite the write transaction already excludes other writers).

namespace qpx::methods {

// The text of a field in a change row, trimmed; empty when absent or null.
QString rowText(const store::ChangeSet &set, const QVariantList &row, const char *field);
// A field's value in a change row; invalid when absent.
QVariant rowValue(const store::ChangeSet &set, const QVariantList &row, const char *field);
QDate rowDate(const store::ChangeSet &set, const QVariantList &row, const char *field);
// The row a change describes as stored after it: new values, or old ones for a delete.
const QVariantList &currentRow(const store::ChangeSet::Change &c);

// A company and asset argument of a Get…/Set… call, trimmed; the company may not be empty.
QString companyArgument(const rpc::CallContext &ctx, int i);

class DetailSetRules {
public:
    explicit DetailSetRules(rpc::CallContext &ctx) : m_ctx(ctx) {}

    // Run first in a TableRules::beforeChange. False with the message when refused.
    bool check(const store::ChangeSet::Change &c, const store::ChangeSet &set, QString *error);

    // The same test of one asset for a call that is not a change set (the loads from the
    // group): existence, not written off, locked.
    bool checkAsset(const QString &company, const QString &asset, QString *error);

    rpc::CallContext &ctx() { return m_ctx; }

private:
    bool lockSet(const store::ChangeSet &set, QString *error);
    bool assetWritable(const QString &company, const QString &asset, QString *error);

    rpc::CallContext &m_ctx;
    bool m_locked = false;
    QSet<QString> m_checked; // company + asset already found writable
};

// A load from the asset's group (SetEspecBemAtivoGrupo, SetCtblBemAtivoGrupo), arguments
// company, asset, group, operator, operator: in one transaction the operators are checked
// against the session, the asset is checked and locked, the group must be the asset's, then
// copy() runs with the binds :P_CDEMPRESA, :P_CDBEMATIVO, :P_CDGRUPOBEM, :P_CDOPERADOR and
// :P_DTAGORA (the server's time). Answers null, or the Portuguese reason (nothing stored).
rpc::Result runGroupLoad(rpc::CallContext &ctx, const std::function<void(const store::Binds &)> &copy);

// Registers the detail registers' methods (one source per register).
void registerDetailMethods(rpc::MethodRegistry &registry);
void registerEspecificacaoMethods(rpc::MethodRegistry &registry);
void registerAccountingMethods(rpc::MethodRegistry &registry);
void registerApportionmentMethods(rpc::MethodRegistry &registry);
void registerSuspensionMethods(rpc::MethodRegistry &registry);

} // namespace qpx::methods
