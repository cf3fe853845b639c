#pragma once
#include "qvl/data/FieldDef.h"
#include <QMetaType>
#include <memory>

namespace qvl {

class RowStore;

// What the server returns for a load: a field list plus rows, stored column by column
// (see RowStore). Copies share the rows; a data set takes them over in SetData.
//
// Wire form (JSON), written by the server, read by decodePacket():
//   {"fields":[{"name":"CDEMPRESA","type":"string","size":2},{"name":"VR","type":"float"},...],
//    "rows":[["01",1.5,"2024-01-31T00:00:00",null,"<base64>"],...]}
// Values are positional in field order; null is null; dates are ISO 8601 text
// (yyyy-MM-ddTHH:mm:ss, local time); blobs are base64 text; floats are JSON numbers.
struct QVL_EXPORT DataPacket {
    FieldDefs fields;
    std::shared_ptr<RowStore> rows;   // never null for a valid packet
    bool isValid() const { return rows != nullptr; }
    int rowCount() const;
};

// A data set's changes since its last merge, handed to a Set… method.
//
// Wire form (JSON):
//   {"fields":[...as in a packet...],
//    "changes":[{"op":"insert","new":[...]},
//               {"op":"update","old":[...],"new":[...]},
//               {"op":"delete","old":[...]}]}
// Rows are full positional rows in field order, encoded as in a packet. For an update the
// server compares old with new to see which fields changed. A text or blob of 64 bytes or
// more that repeats the same field's value of an earlier change (same side) is written
// {"=":k}, k that change's index, so a batch of rows sharing one long value stays small.
struct QVL_EXPORT ChangeSet {
    enum class Op { Insert, Update, Delete };
    struct Change {
        Op op;
        QVariantList oldValues;   // empty for Insert
        QVariantList newValues;   // empty for Delete
    };
    FieldDefs fields;
    QVector<Change> changes;
    bool isEmpty() const { return changes.isEmpty(); }
};

} // namespace qvl

Q_DECLARE_METATYPE(qvl::DataPacket)
Q_DECLARE_METATYPE(qvl::ChangeSet)
