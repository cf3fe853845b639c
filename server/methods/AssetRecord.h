#pragma once
#include "store/PacketWriter.h"
#include <QString>
#include <QVector>

namespace qpx::methods {

// One column of the asset record: its packet field and the SQL expression that yields it over
// the joins of assetRecordFrom(). Field list and select list come from the same table, so
// they cannot drift apart.
struct AssetColumn {
    store::Field field;
    const char *expr;
};

// The 102 columns of the asset record (cdsBem), in the record's order.
const QVector<AssetColumn> &assetRecordColumns();
const store::Fields &assetRecordFields();

// "SELECT <expr> AS <name>, … FROM BEMATIVO B LEFT JOIN …" without WHERE and ORDER BY. The
// asset table is B; every register the record names is joined by its key.
const QString &assetRecordSelect();

// The same record with each register read by a subquery of its own instead of a join: for a
// few listed assets, where a lookup per value costs less than binding and running twenty joins.
const QString &assetRecordLookupSelect();

} // namespace qpx::methods
