#pragma once
#include "store/PacketSink.h"
#include "wire/Fields.h"
#include <QByteArray>
#include <QSqlQuery>
#include <QString>

namespace qpx::store {

// A method declares its packet with the wire's field types: store::str("CDEMPRESA", 2), ….
using wire::blob;
using wire::date;
using wire::Field;
using wire::Fields;
using wire::FieldType;
using wire::num;
using wire::str;

// Writes a data packet in its wire form (wire/Packet.h) straight from a query: no document
// is built, rows are appended as the query steps.
class PacketWriter {
public:
    // Each declared field is matched to the query column of the same name, in any letter case
    // (PostgreSQL folds unquoted names to lower case). A declared field missing from the query
    // is an error (the method's SQL and its field list disagree).
    static bool write(QSqlQuery &query, const Fields &fields, QByteArray *out, QString *error);
    // Same, handed to sink in pieces of about pieceBytes as the rows are read. Nothing is
    // written when a field is missing from the query.
    static bool write(QSqlQuery &query, const Fields &fields, PacketSink &sink, qsizetype pieceBytes, QString *error);

    // Same, with the fields taken from the query's own columns (names upper-cased, types
    // from the driver). For quick generic answers; declared fields are preferred.
    static bool writeInferred(QSqlQuery &query, QByteArray *out, QString *error);

    static QByteArray header(const Fields &fields); // `{"fields":[…],"rows":[` without rows
};

} // namespace qpx::store
