/*
 * Runs a parameterised SELECT directly on libpq and turns each cell into a QVariant according to
 * the column's type OID. The call takes the raw connection out of the QSqlDatabase, sends the
 * parameters as text, checks the status, then walks the finished result and calls back once per
 * row. PQexecParams collects the whole result first, so a failing statement throws before the
 * callback has seen a row.
 */
#include "methods/NativeRows.h"
#include "store/NativeHandle.h"
#include "store/Sql.h"
#include <QDebug>
#include <QSqlDriver>
#include <libpq-fe.h>
#include <memory>

namespace qpx::methods {

namespace {

// Type OIDs of the built-in types the close reads (pg_type.oid, fixed in every server).
constexpr Oid Int8 = 20, Int2 = 21, Int4 = 23, Float4 = 700, Float8 = 701, Numeric = 1700;

} // namespace

bool readPostgresRows(QSqlDatabase &db, const QString &sql, const QStringList &params,
                      const std::function<void(const QVariantList &row)> &row)
{
    PGconn *conn = store::postgresHandle(db);
    if (!conn)
        return false;
    // Owns the UTF-8 bytes that pointers refers to, so it must live until PQexecParams returns. A
    // null QString goes out as empty text, not as SQL NULL.
    QList<QByteArray> values;
    QVector<const char *> pointers;
    for (const QString &p : params)
        values.append(p.toUtf8());
    for (const QByteArray &v : values)
        pointers.append(v.constData());
    const QByteArray text = sql.toUtf8();
    // The deleter frees the result on every exit, including a throw from the row callback.
    std::unique_ptr<PGresult, decltype(&PQclear)> r(
        PQexecParams(conn, text.constData(), int(pointers.size()), nullptr, pointers.data(), nullptr, nullptr, 0),
        &PQclear);
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
        const char *state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
        qWarning().noquote() << "native read failed:" << PQresultErrorMessage(r.get());
        // Deadlock detected (40P01) and serialization failure (40001) can succeed on another try,
        // so they get their own exception type.
        if (state && (qstrcmp(state, "40P01") == 0 || qstrcmp(state, "40001") == 0))
            throw store::TransientFailure();
        throw store::StoreError(QStringLiteral("Não foi possível ler os dados do banco de dados."));
    }
    const int columns = PQnfields(r.get());
    QVector<Oid> types(columns);
    for (int c = 0; c < columns; ++c)
        types[c] = PQftype(r.get(), c);
    // One list serves all rows and is cleared for the next one; a callback that keeps values must
    // copy them.
    QVariantList cells;
    cells.reserve(columns);
    for (int i = 0, rows = PQntuples(r.get()); i < rows; ++i) {
        cells.clear();
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(r.get(), i, c)) {
                cells.append(QVariant());
                continue;
            }
            const char *v = PQgetvalue(r.get(), i, c);
            switch (types[c]) {
            case Float4:
            case Float8:
            case Numeric:
                cells.append(std::strtod(v, nullptr));
                break;
            case Int2:
            case Int4:
            case Int8:
                cells.append(qlonglong(std::strtoll(v, nullptr, 10)));
                break;
            default:
                cells.append(QString::fromUtf8(v, PQgetlength(r.get(), i, c)));
            }
        }
        row(cells);
    }
    return true;
}

} // namespace qpx::methods
