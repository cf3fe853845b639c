#pragma once
#include "qvl/data/FieldDef.h"
#include "wire/ChangeSet.h"
#include <QMetaType>
#include <memory>

namespace qvl {

class RowStore;

// What the server returns for a load: a field list plus rows, stored column by column
// (see RowStore). Copies share the rows; a data set takes them over in SetData. Its wire form
// is described in wire/Packet.h, beside its writer; decodePacket() reads it into a RowStore.
struct QVL_EXPORT DataPacket {
    FieldDefs fields;
    std::shared_ptr<RowStore> rows; // never null for a valid packet
    bool isValid() const { return rows != nullptr; }
    int rowCount() const;
};

// A data set's changes since its last merge, handed to a Set… method: the wire's change set
// (wire/ChangeSet.h, with its writer and reader). For an update the server compares old with
// new to see which fields changed.
using wire::ChangeSet;

} // namespace qvl

Q_DECLARE_METATYPE(qvl::DataPacket)
