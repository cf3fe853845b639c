#pragma once
#include <QString>

namespace qvl {
class TClientDataSet;
}

namespace qpx {

// What a batch answers for each asset it looked at: CDBEMATIVO (hidden), CDPATRIBEMATIVO,
// NMBEMATIVO, IDALTERADO ("S" changed, "N" kept; shown as "Sim"/"Não") and DSSITUACAO, the
// reason an asset kept its data. Declared on cds as its persistent fields.
void DeclareOutcomeFields(qvl::TClientDataSet *cds);

// The counts of the loaded answer (rows without an asset are not counted).
struct OutcomeCounts {
    int changed = 0, kept = 0;
};
OutcomeCounts CountOutcome(qvl::TClientDataSet *cds);
// "3 bens alterados e 2 mantidos sem alteração." in the singular where it applies.
QString OutcomeText(const OutcomeCounts &counts);

// Shows lead, then the counts, and offers the list of the assets with their outcome.
void ReportOutcome(const QString &lead, qvl::TClientDataSet *cds);

} // namespace qpx
