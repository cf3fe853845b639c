/*
 * Reads a field as text for callers that may hold no data set, no record or no such field.
 */
#include "shared/CurrentText.h"
#include "qvl/data/DataSet.h"
#include "qvl/data/Field.h"

namespace qpx {

QString CurrentText(const qvl::TDataSet *ds, const char *field)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return {};
    const qvl::TField *f = ds->FindField(QString::fromLatin1(field));
    return f ? f->AsString() : QString();
}

} // namespace qpx
