#pragma once
#include "rpc/MethodRegistry.h"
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

} // namespace qpx::methods
