#pragma once
#include "wire/Fields.h"
#include <QByteArray>
#include <QSqlQuery>
#include <QString>

namespace qpx::store {

// Writes a data packet in its wire form straight from a query:
//   {"fields":[{"name":"CDEMPRESA","type":"string","size":2},{"name":"VR","type":"float"},…],
//    "rows":[["01",1.5,"2024-01-31T00:00:00",null,"<base64>"],…]}
// Values are positional in field order; null is null; dates "yyyy-MM-ddTHH:mm:ss"; blobs base64;
// floats JSON numbers. No document is built: rows are appended as the query steps.
class PacketWriter {
public:
    // Each declared field is matched to the query column of the same name, in any letter case
    // (PostgreSQL folds unquoted names to lower case). A declared field missing from the query
    // is an error (the method's SQL and its field list disagree).
    static bool write(QSqlQuery &query, const Fields &fields, QByteArray *out, QString *error);

    // Same, with the fields taken from the query's own columns (names upper-cased, types
    // from the driver). For quick generic answers; declared fields are preferred.
    static bool writeInferred(QSqlQuery &query, QByteArray *out, QString *error);

    static QByteArray header(const Fields &fields);   // `{"fields":[…],"rows":[` without rows
};

} // namespace qpx::store
