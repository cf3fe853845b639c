#pragma once
#include "rpc/MethodRegistry.h"
#include "rules/Movements.h"
#include <QString>

namespace qpx::methods {

// The monthly close of a company: simulation, run, reopening, its ledger entries and errors,
// the progress of a run, and an asset's projected schedule (see the registration in
// CloseMethods.cpp for each method's arguments and answer).
void registerCloseMethods(rpc::MethodRegistry &registry);

// The progress of the close running in this process for company (simulations of the session
// token included): assets done and in all, the competence; false when none runs.
struct CloseProgress {
    QString competence;
    qint64 done = 0;
    qint64 total = 0;
    bool simulation = false;
};
bool closeProgress(const QString &company, const QString &sessionToken, CloseProgress *out);

// One asset's two books as the close of `month` starts them (the partial write-offs of the
// month before already taken out), its suspension periods and its partial write-offs dated
// in the month or later. False when the company has no such asset.
struct AssetBooks {
    rules::BookState books[2];
    QVector<rules::Period> suspensions;
    QVector<rules::DatedShare> laterPartials;
};
bool assetBooks(rpc::CallContext &ctx, const QString &company, const QString &asset, const QDate &month,
                AssetBooks *out);

} // namespace qpx::methods
