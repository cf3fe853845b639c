#pragma once
#include "wire/Fields.h"
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <QVector>

namespace qpx::wire {

// A client data set's changes, as sent to a Set… method. Wire form (the fields and values are
// written as in a data packet, wire/Packet.h):
//   {"fields":[…as in a packet…],
//    "changes":[{"op":"insert","new":[…]},
//               {"op":"update","old":[…],"new":[…]},
//               {"op":"delete","old":[…]}]}
// Rows are full positional rows in field order, values encoded as in a packet; a cell may be
// {"=":k} instead, meaning "this field's value in change k's row of the same side" (k earlier
// than the change): the client sends a long text or blob repeated down a batch once.
// Decoded values: String → QString, Float → double, DateTime → QDateTime, Blob → QByteArray,
// null → an invalid QVariant.
struct ChangeSet {
    enum class Op { Insert, Update, Delete };
    struct Change {
        Op op = Op::Insert;
        QVariantList oldValues; // empty for Insert
        QVariantList newValues; // empty for Delete
    };
    Fields fields;
    QVector<Change> changes;

    int indexOf(const QString &field) const; // any letter case; -1 when absent
    bool isEmpty() const { return changes.isEmpty(); }

    // False, with a Portuguese message, for anything but a well-formed change set.
    static bool decode(const QJsonValue &value, ChangeSet *out, QString *error);
};

// The writer: the change set's wire text.
QByteArray encodeChangeSet(const ChangeSet &changes);
// The reader over a whole JSON text: false with *error set (and *out left empty) for
// anything but one well-formed change set.
bool decodeChangeSet(QByteArrayView json, ChangeSet *out, QString *error = nullptr);

} // namespace qpx::wire

Q_DECLARE_METATYPE(qpx::wire::ChangeSet)
