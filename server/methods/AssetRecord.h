#pragma once
#include "store/PacketWriter.h"
#include "store/Sql.h"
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

// The same record for a large list, joined by the server (store::streamJoinedPacket): the
// asset's own columns and the keys of its registers, from BEMATIVO B alone (without WHERE and
// ORDER BY), and one statement per register read straight from the asset, with those it
// reaches through it, restricted to what the company's assets can name.
struct AssetListing {
    QString baseSelect;
    QVector<store::JoinedRegister> registers;
};
const AssetListing &assetRecordListing(); // binds without their values
AssetListing assetRecordListing(const QString &company);

} // namespace qpx::methods
