#pragma once
#include "store/ChangeSetApplier.h"
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

namespace qpx::methods {

// A coded field of an asset refused: the record's field and the message the screen's own
// lookup gives for it.
struct CodedFieldRefusal {
    QString field;
    QString message;
};

// Checks the asset's coded fields (supplier, unit, group, depreciation type, regime, branch,
// cost centre, sector, responsible, classification, conservation state, manufacturer, model,
// principal asset) against their registers of company, inside the caller's transaction. An
// inserted row (oldRow null) is checked in every filled field; an update only where the value,
// or the code it hangs on (the branch of a cost centre…), changed, so that an asset kept since
// before a register changed can still be saved. False with the first refusal.
bool checkCodedFields(QSqlDatabase &db, const QString &company, const store::ChangeSet &set, const QVariantList *oldRow,
                      const QVariantList &row, CodedFieldRefusal *refusal);

} // namespace qpx::methods
