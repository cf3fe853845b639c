#include "store/NativePacket.h"
#include "store/Connection.h"
#include "store/NativeHandle.h"
#include "store/Statements.h"
#include "wire/DateText.h"
#include "wire/Json.h"
#include "wire/Packet.h"
#include <QDebug>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <algorithm>
#include <charconv>
#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <sqlite3.h>

namespace qpx::store::detail {

namespace {

// The text that a StoreError thrown here carries; the engine's own message and the SQL go to the
// log instead.
const QString DatabaseFailure =
    QStringLiteral("Erro ao acessar o banco de dados. Tente novamente ou procure o suporte.");

[[noreturn]] void fail(const QSqlDatabase &db, const QSqlError &error, const QString &sql)
{
    markConnectionSuspect(db);
    qWarning().noquote() << "SQL failed:" << error.text() << "| statement:" << sql.simplified().left(300);
    switch (SqlDialect::of(db.driverName() == QLatin1String("QPSQL") ? Dialect::PostgreSQL : Dialect::SQLite)
                .classify(error)) {
    case SqlDialect::Failure::Transient:
        throw TransientFailure();
    case SqlDialect::Failure::CannotWrite:
        throw StoreError(cannotWriteMessage());
    default:
        throw StoreError(DatabaseFailure);
    }
}

// Qt binds these as NULL (QSqlResultPrivate::isVariantNull).
bool isNullBind(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return true;
    // In Qt 6 a QVariant holding a null QString or QByteArray doesn't itself report isNull(), so
    // these two types are looked into. An empty but non-null string gives false here and is bound
    // as an empty string.
    switch (v.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString *>(v.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(v.constData())->isNull();
    default:
        return false;
    }
}

// Well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF), without U+FFFE
// and U+FFFF (SQLite reads them as U+FFFD): such text reads into Qt's strings and back
// unchanged, so it may go to the packet as it is.
bool isUtf8(const char *p, qsizetype n)
{
    // Unsigned bytes are needed for the range tests below: with a signed char, lead bytes from
    // 0x80 up would compare as negative.
    const auto *s = reinterpret_cast<const unsigned char *>(p);
    qsizetype i = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        // The lead byte fixes the number of continuation bytes and the smallest code point that
        // needs that length. For E2 82 AC, more is 2 and min is 0x800; the mask 0x3F >> 2 keeps 2
        // from the lead, and the two steps give 0x82 and then 0x20AC, which is accepted.
        const unsigned c = s[i];
        int more;
        unsigned min;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            min = 0x10000;
        } else {
            return false;
        }
        unsigned cp = c & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            // The length test comes first, so a sequence cut off at the end of the text is refused
            // without reading past n.
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // The minimum catches overlong forms that the lead byte alone lets through: E0 80 80
        // decodes to 0, below 0x800. Masking off the lowest bit tests U+FFFE and U+FFFF in one
        // comparison.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || (cp & 0xFFFFFFFE) == 0xFFFE)
            return false;
        i += more + 1;
    }
    return true;
}

// Does no bounds check: callers must have made sure that from + n characters exist, which is why
// the length tests come first in their conditions.
bool isAsciiDigits(const char *s, int from, int n)
{
    for (int i = from; i < from + n; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// wireDateText on bytes, for text whose first 19 bytes are ASCII (false otherwise: the caller
// goes through Qt's strings).
bool appendDateText(QByteArray &out, const char *s, qsizetype n)
{
    // Done before anything is appended, so a false return leaves out untouched and the caller can
    // write the cell another way.
    for (qsizetype i = 0; i < n && i < 19; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
    // Text that doesn't start with a date of the form yyyy-MM-dd is written as null and counts as
    // handled. Only the shape is checked, not whether the month or day exists.
    if (n < 10 || !isAsciiDigits(s, 0, 4) || s[4] != '-' || !isAsciiDigits(s, 5, 2) || s[7] != '-' ||
        !isAsciiDigits(s, 8, 2)) {
        out.append("null", 4);
        return true;
    }
    out.append('"');
    out.append(s, 10);
    // The time is used only from hours and minutes up. "2024-03-05 14:30" gives
    // "2024-03-05T14:30:00", while "2024-03-05 14" has no usable time and gives midnight. Whatever
    // follows the seconds, such as a fraction, is dropped.
    const bool sep =
        n >= 16 && (s[10] == 'T' || s[10] == ' ') && isAsciiDigits(s, 11, 2) && s[13] == ':' && isAsciiDigits(s, 14, 2);
    if (sep && n >= 19 && s[16] == ':' && isAsciiDigits(s, 17, 2)) {
        out.append('T');
        out.append(s + 11, 8);
    } else if (sep) {
        out.append('T');
        out.append(s + 11, 5);
        out.append(":00", 3);
    } else {
        out.append("T00:00:00", 9);
    }
    out.append('"');
    return true;
}

// Integers in String fields are written as JSON strings, hence the quotes.
void appendQuotedInteger(QByteArray &out, qint64 v)
{
    out.append('"');
    wire::json::appendInteger(out, v);
    out.append('"');
}

// For a query that prepared well but lacks a column the packet needs. It throws instead of
// returning false, so the statement isn't tried again through Qt.
[[noreturn]] void failColumns(const QSqlDatabase &db, const QString &missing, const QString &sql)
{
    markConnectionSuspect(db);
    qWarning().noquote() << "packet failed: column" << missing
                         << "missing from the query | statement:" << sql.simplified().left(300);
    throw StoreError(DatabaseFailure);
}

// A statement in use for one call: returned to its cache (or freed) when the call ends.
struct Lease {
    // Null when the connection has no cache; the statement then lives only as long as its shared
    // pointers.
    StatementCache *cache = nullptr;
    std::shared_ptr<Statement> s;
    // Must be set before throwing: the destructor runs during unwinding and drops the statement
    // from the cache only if it finds this true.
    bool failed = false;
    ~Lease()
    {
        // Nothing was leased, as when preparing failed and the caller returned early.
        if (!s)
            return;
        s->inUse = false;
        if (cache && failed)
            cache->forget(s);
    }
};

// A register read for a joined packet: its rows by key, each row's value cells already written.
// Keys and cells live in two buffers each of one block, not one block a value: a large
// register's blocks then go back to the system when the call ends, rather than stay in the
// worker's heap.
struct Register {
    QStringList values;                     // its value columns' names
    QVector<int> types;                     // the packet field type of each value column, -1 for none
    QVector<int> keyColumns;                // the base statement's columns of its key
    QByteArray keys, cells;                 // every row's key, and its cells, one after the other
    QVector<qsizetype> keyAt{0}, cellAt{0}; // where each row's key and each cell ends
    QHash<QByteArrayView, qsizetype> rowOf; // over keys, made once they are all read
    qsizetype matched = -1;                 // the current base row's match
    qsizetype rows() const { return keyAt.size() - 1; }
    void rowEnded(const QByteArray &key)
    {
        keys.append(key);
        keyAt.append(keys.size());
    }
    void index()
    {
        rowOf.reserve(rows());
        for (qsizetype r = 0; r < rows(); ++r)
            rowOf.insert(QByteArrayView(keys.constData() + keyAt[r], keyAt[r + 1] - keyAt[r]), r);
    }
};

// Key parts with their lengths, so that no two keys run together.
void appendKeyPart(QByteArray &key, const char *s, qsizetype n)
{
    const quint32 len = quint32(n);
    key.append(reinterpret_cast<const char *>(&len), sizeof len);
    key.append(s, n);
}

// Where each field comes from: a base column, or a register's value column.
struct Source {
    int column = -1;
    int reg = -1, value = -1;
};

// Each field's source, the registers' keys resolved against the base columns; false with
// *missing, the first name nothing answers.
bool mapSources(const Fields &fields, const QStringList &columns, QVector<Register> &regs,
                const QVector<JoinedRegister> &joined, QVector<Source> *out, QString *missing)
{
    out->clear();
    for (const Field &f : fields) {
        Source src;
        for (int r = 0; r < regs.size() && src.reg < 0; ++r)
            for (int v = 0; v < regs[r].values.size(); ++v)
                if (regs[r].values[v].compare(f.name, Qt::CaseInsensitive) == 0) {
                    src.reg = r;
                    src.value = v;
                    break;
                }
        if (src.reg < 0) {
            QVector<int> one;
            if (!mapColumns({f}, columns, &one, missing))
                return false;
            src.column = one[0];
        }
        out->append(src);
    }
    for (int r = 0; r < regs.size(); ++r) {
        regs[r].keyColumns.clear();
        for (const QString &k : joined[r].keys) {
            QVector<int> one;
            if (!mapColumns({str(k, 1)}, columns, &one, missing))
                return false;
            regs[r].keyColumns.append(one[0]);
        }
    }
    return true;
}

// The value columns of a register's statement, typed as the fields of the same names.
void describeRegister(Register *reg, const Fields &fields, const QStringList &columns, int keys)
{
    for (int c = keys; c < columns.size(); ++c) {
        reg->values.append(columns[c]);
        int type = -1;
        for (const Field &f : fields)
            if (f.name.compare(columns[c], Qt::CaseInsensitive) == 0) {
                type = int(f.type);
                break;
            }
        reg->types.append(type);
    }
}

// ------------------------------------------------------------------------------------ SQLite

// The value as Qt's SQLite driver reads it (QSQLiteResult), for the rare cells the fast path
// leaves to the wire's own writer.
QVariant sqliteVariant(sqlite3_stmt *st, int c)
{
    // The storage class is asked for before any value is read, because SQLite leaves the type
    // undefined after a conversion.
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(st, c));
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, c);
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default:
        // SQLite gives the length in bytes while QString counts 16-bit units, so 10 bytes become 5
        // characters.
        return QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(st, c)),
                       sqlite3_column_bytes16(st, c) / qsizetype(sizeof(QChar)));
    }
}

// Chooses by the field's declared type and by what this row really stores, since SQLite lets one
// column hold different storage classes. Where the two fit, the bytes go directly to out; the
// other combinations leave the switch and take the slower path at the end.
void appendSqliteCell(QByteArray &out, FieldType t, sqlite3_stmt *st, int c)
{
    const int kind = sqlite3_column_type(st, c);
    if (kind == SQLITE_NULL) {
        out.append("null", 4);
        return;
    }
    switch (t) {
    case FieldType::String:
        if (kind == SQLITE_TEXT) {
            const char *s = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
            // Asked for after sqlite3_column_text, so that it is the length of the UTF-8 form just
            // obtained.
            const int n = sqlite3_column_bytes(st, c);
            if (isUtf8(s, n)) {
                wire::json::appendString(out, s, n);
                return;
            }
        } else if (kind == SQLITE_INTEGER) {
            appendQuotedInteger(out, sqlite3_column_int64(st, c));
            return;
        }
        break;
    case FieldType::Float:
        if (kind == SQLITE_INTEGER) {
            // Goes through double, so integers beyond 2^53 are rounded: 9007199254740993 is
            // written from 9007199254740992.
            wire::json::appendNumber(out, double(sqlite3_column_int64(st, c)));
            return;
        }
        if (kind == SQLITE_FLOAT) {
            wire::json::appendNumber(out, sqlite3_column_double(st, c));
            return;
        }
        break;
    case FieldType::DateTime:
        if (kind == SQLITE_TEXT && appendDateText(out, reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                                  sqlite3_column_bytes(st, c)))
            return;
        break;
    case FieldType::Blob:
        if (kind == SQLITE_BLOB) {
            const int n = sqlite3_column_bytes(st, c);
            out.append('"');
            // fromRawData only wraps SQLite's buffer, which is enough because toBase64 makes its
            // own copy before the statement moves on.
            out.append(QByteArray::fromRawData(static_cast<const char *>(sqlite3_column_blob(st, c)), n).toBase64());
            out.append('"');
            return;
        }
        break;
    }
    // Reached by a mismatch such as a REAL in a String field or text in a Float field, and by text
    // that isUtf8 or appendDateText refused. Nothing has been appended for the cell at this point.
    wire::appendValue(out, t, sqliteVariant(st, c));
}

// Binds as Qt's SQLite driver binds; false for a value the fast path leaves to Qt.
bool bindSqlite(sqlite3_stmt *st, int i, const QVariant &v)
{
    if (isNullBind(v))
        return sqlite3_bind_null(st, i) == SQLITE_OK;
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QByteArray text = v.toString().toUtf8();
        // text is destroyed on return while the statement runs later, so SQLITE_TRANSIENT is
        // needed to make SQLite take its own copy.
        return sqlite3_bind_text(st, i, text.constData(), int(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(st, i, v.toInt()) == SQLITE_OK;
    case QMetaType::UInt:
    case QMetaType::LongLong:
        // An unsigned int needs the 64-bit call: 4000000000 doesn't fit a signed 32-bit integer.
        return sqlite3_bind_int64(st, i, v.toLongLong()) == SQLITE_OK;
    case QMetaType::Double:
        return sqlite3_bind_double(st, i, v.toDouble()) == SQLITE_OK;
    default:
        return false;
    }
}

QSqlError sqliteError(sqlite3 *h, int rc)
{
    // The result code travels as the native error code, the part of the error that fail() can
    // classify without reading the message.
    return QSqlError(QStringLiteral("Unable to fetch row"), QString::fromUtf8(sqlite3_errmsg(h)),
                     QSqlError::StatementError, QString::number(rc));
}

// A register's rows read through SQLite's API; false where Qt's driver would be left to run it.
bool loadSqliteRegister(QSqlDatabase &db, sqlite3 *h, const JoinedRegister &joined, const Fields &fields, Register *reg)
{
    const QByteArray text = joined.sql.toUtf8();
    sqlite3_stmt *st = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, &tail) != SQLITE_OK || !st) {
        sqlite3_finalize(st);
        return false;
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> owned(st, sqlite3_finalize);
    const int keys = int(joined.keys.size());
    if (sqlite3_bind_parameter_count(st) != joined.binds.size() || sqlite3_column_count(st) < keys)
        return false;
    for (const auto &[name, value] : joined.binds) {
        const int i = sqlite3_bind_parameter_index(st, name.toUtf8().constData());
        if (i <= 0 || !bindSqlite(st, i, value))
            return false;
    }
    QStringList columns;
    for (int c = 0; c < sqlite3_column_count(st); ++c)
        columns.append(QString::fromUtf8(sqlite3_column_name(st, c)).remove(QLatin1Char('"')));
    describeRegister(reg, fields, columns, keys);
    const int nv = int(reg->values.size());
    QByteArray key;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        key.resize(0);
        bool null = false;
        for (int k = 0; k < keys && !null; ++k) {
            null = sqlite3_column_type(st, k) == SQLITE_NULL;
            appendKeyPart(key, reinterpret_cast<const char *>(sqlite3_column_text(st, k)), sqlite3_column_bytes(st, k));
        }
        if (null)
            continue; // a null key matches nothing
        reg->rowEnded(key);
        for (int v = 0; v < nv; ++v) {
            if (reg->types[v] >= 0)
                appendSqliteCell(reg->cells, FieldType(reg->types[v]), st, keys + v);
            reg->cellAt.append(reg->cells.size());
        }
    }
    if (rc != SQLITE_DONE)
        fail(db, sqliteError(h, rc), joined.sql);
    reg->index();
    return true;
}

// The base row's match in each register.
template <typename IsNull, typename Text>
void matchRegisters(QVector<Register> &regs, QByteArray &key, IsNull isNull, Text text)
{
    for (Register &r : regs) {
        key.resize(0);
        r.matched = -1;
        bool null = false;
        for (int c : std::as_const(r.keyColumns)) {
            if ((null = isNull(c)))
                break;
            const auto [p, n] = text(c);
            appendKeyPart(key, p, n);
        }
        if (!null)
            r.matched = r.rowOf.value(QByteArrayView(key), -1);
    }
}

void appendRegisterCell(QByteArray &out, const Register &r, int value)
{
    if (r.matched < 0)
        out.append("null", 4);
    else {
        const qsizetype i = r.matched * r.values.size() + value;
        out.append(r.cells.constData() + r.cellAt[i], r.cellAt[i + 1] - r.cellAt[i]);
    }
}

bool streamSqlite(QSqlDatabase &db, sqlite3 *h, const QString &sql, const Binds &binds, const Fields &fields,
                  PacketSink &sink, qsizetype pieceBytes, QVector<Register> *regs = nullptr,
                  const QVector<JoinedRegister> *joined = nullptr)
{
    StatementCache *cache = statementCache(db);
    const QString key = QStringLiteral("s|") + sql;
    Lease lease;
    lease.cache = cache;
    lease.s = cache ? cache->take(key) : nullptr;
    if (!lease.s) {
        auto s = std::make_shared<Statement>();
        s->key = key;
        s->inUse = true;
        const QByteArray text = sql.toUtf8();
        const char *tail = nullptr;
        if (sqlite3_prepare_v3(h, text.constData(), int(text.size()), cache ? SQLITE_PREPARE_PERSISTENT : 0, &s->sqlite,
                               &tail) != SQLITE_OK ||
            !s->sqlite)
            return false; // Qt's driver reports it as it always has
        for (; tail && *tail; ++tail)
            if (!QChar::isSpace(uchar(*tail)))
                return false; // more than one statement: Qt's driver refuses it
        for (int c = 0; c < sqlite3_column_count(s->sqlite); ++c)
            s->columns.append(
                QString::fromUtf8(sqlite3_column_name(s->sqlite, c)).remove(QLatin1Char('"'))); // as Qt names them
        lease.s = s;
        if (cache)
            cache->adopt(s);
    }
    Statement &s = *lease.s;
    if (s.qtOnly)
        return false;
    sqlite3_stmt *st = s.sqlite;
    // Every parameter named and bound, every bind used: anything else is Qt's to refuse.
    const int params = sqlite3_bind_parameter_count(st);
    if (params != binds.size()) {
        sqlite3_reset(st);
        return false;
    }
    sqlite3_clear_bindings(st);
    for (const auto &[name, value] : binds) {
        const int i = sqlite3_bind_parameter_index(st, name.toUtf8().constData());
        if (i <= 0 || !bindSqlite(st, i, value)) {
            sqlite3_clear_bindings(st);
            return false;
        }
    }
    QVector<int> map;
    QVector<Source> sources;
    QString missing;
    if (regs ? !mapSources(fields, s.columns, *regs, *joined, &sources, &missing)
             : !mapColumns(fields, s.columns, &map, &missing))
        failColumns(db, missing, sql);

    struct Reset {
        sqlite3_stmt *st;
        ~Reset()
        {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
    } reset{st};
    // The connection's mutex held for the whole read (it is recursive, and the connection this
    // thread's alone): each column call below then takes it without an atomic operation.
    struct Hold {
        sqlite3_mutex *m;
        ~Hold() { sqlite3_mutex_leave(m); }
    } hold{sqlite3_db_mutex(h)};
    sqlite3_mutex_enter(hold.m);
    Pieces pieces(sink, pieceBytes);
    QByteArray &out = pieces.text();
    out = wire::packetHeader(fields);
    const int n = int(fields.size());
    bool first = true;
    int rc;
    QByteArray keyBuf;
    // The key columns of a row read once: registers share them (the company above all), and
    // the row's own cells take their text from here too.
    struct Cached {
        qint64 row = -1;
        int kind = SQLITE_NULL;
        const char *p = nullptr;
        int n = 0;
    };
    QVector<Cached> columnCache(regs ? s.columns.size() : 0);
    qint64 rowNo = 0;
    const auto cached = [&](int c) -> const Cached & {
        Cached &x = columnCache[c];
        if (x.row != rowNo) {
            x.row = rowNo;
            x.kind = sqlite3_column_type(st, c);
            x.p = x.kind == SQLITE_NULL ? nullptr : reinterpret_cast<const char *>(sqlite3_column_text(st, c));
            x.n = x.kind == SQLITE_NULL ? 0 : sqlite3_column_bytes(st, c);
        }
        return x;
    };
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        out.append(first ? "[" : ",[", first ? 1 : 2);
        first = false;
        if (regs) {
            ++rowNo;
            matchRegisters(
                *regs, keyBuf, [&](int c) { return cached(c).kind == SQLITE_NULL; },
                [&](int c) {
                    const Cached &x = cached(c);
                    return std::pair<const char *, qsizetype>(x.p, x.n);
                });
            for (int i = 0; i < n; ++i) {
                if (i)
                    out.append(',');
                const Source &src = sources[i];
                if (src.reg >= 0) {
                    appendRegisterCell(out, (*regs)[src.reg], src.value);
                    continue;
                }
                const Cached &x = columnCache[src.column];
                if (x.row == rowNo && x.kind == SQLITE_TEXT && fields[i].type == FieldType::String && x.p &&
                    isUtf8(x.p, x.n))
                    wire::json::appendString(out, x.p, x.n);
                else
                    appendSqliteCell(out, fields[i].type, st, src.column);
            }
        } else {
            for (int i = 0; i < n; ++i) {
                if (i)
                    out.append(',');
                appendSqliteCell(out, fields[i].type, st, map[i]);
            }
        }
        out.append(']');
        pieces.rowEnded();
    }
    if (rc != SQLITE_DONE) {
        lease.failed = true;
        fail(db, sqliteError(h, rc), sql);
    }
    out.append(wire::PacketEnd);
    pieces.flush();
    return true;
}

// -------------------------------------------------------------------------------- PostgreSQL

enum : unsigned {
    // PostgreSQL's built-in types have fixed OIDs, so they can be compared with PQftype without
    // asking the server.
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    RegprocOid = 24,
    XidOid = 28,
    CidOid = 29,
    Float4Oid = 700,
    Float8Oid = 701,
    AbstimeOid = 702,
    ReltimeOid = 703,
    DateOid = 1082,
    TimeOid = 1083,
    TimestampOid = 1114,
    TimestampTzOid = 1184,
    TimeTzOid = 1266,
    QtOidOid = 2278, // Qt reads this one as an integer
};

// Result columns whose Qt reading depends on the session's time zone: left to Qt's driver.
bool pgWritable(unsigned oid)
{
    return oid != TimeOid && oid != TimeTzOid && oid != TimestampTzOid;
}

// A double as Qt's PostgreSQL driver reads it: false when Qt would read no value (null).
bool parsePgDouble(const char *s, int n, double *out)
{
    // std::from_chars ignores the locale, and the whole text must be consumed: "1.5" is read,
    // while "1.5x" stops early and gives false. A number outside double's range is refused as
    // well.
    const auto r = std::from_chars(s, s + n, *out);
    return r.ec == std::errc() && r.ptr == s + n;
}

// The value as Qt's PostgreSQL driver reads it (QPSQLResult::data), for the rare cells the fast
// path leaves to the wire's own writer.
QVariant pgVariant(const char *v, int n, unsigned oid)
{
    switch (oid) {
    case BoolOid:
        return bool(v[0] == 't');
    case Int8Oid:
        // Values without a minus sign are read as unsigned, so the resulting QVariant's type
        // depends on the sign.
        if (v[0] == '-')
            return QByteArray::fromRawData(v, n).toLongLong();
        return QByteArray::fromRawData(v, n).toULongLong();
    case Int2Oid:
    case Int4Oid:
    case RegprocOid:
    case XidOid:
    case CidOid:
    case QtOidOid:
        // Relies on the terminating zero that libpq puts after every value, as n isn't passed on.
        return atoi(v);
    case Float4Oid:
    case Float8Oid:
    case 1700: {
        double d;
        if (parsePgDouble(v, n, &d))
            return d;
        return {};
    }
    case AbstimeOid:
    case ReltimeOid:
    case DateOid:
        return QDate::fromString(QString::fromLatin1(v, n), Qt::ISODate);
    case TimestampOid:
        return QDateTime::fromString(QString::fromLatin1(v, n), Qt::ISODate);
    case ByteaOid: {
        size_t len = 0;
        unsigned char *data = PQunescapeBytea(reinterpret_cast<const unsigned char *>(v), &len);
        // Copies the bytes because libpq allocated data and it is released on the next line.
        QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(len));
        PQfreemem(data);
        return bytes;
    }
    default:
        return QString::fromUtf8(v, n);
    }
}

// The time types are listed as not text although pgVariant has no case for them: a statement with
// such a column among its mapped ones is marked qtOnly and its cells don't get this far.
bool isTextOid(unsigned oid)
{
    switch (oid) {
    case BoolOid:
    case ByteaOid:
    case Int8Oid:
    case Int2Oid:
    case Int4Oid:
    case RegprocOid:
    case XidOid:
    case CidOid:
    case Float4Oid:
    case Float8Oid:
    case 1700:
    case AbstimeOid:
    case ReltimeOid:
    case DateOid:
    case TimeOid:
    case TimestampOid:
    case TimestampTzOid:
    case TimeTzOid:
    case QtOidOid:
        return false;
    default:
        return true; // Qt reads every other type as text
    }
}

// "yyyy-MM-dd HH:mm:ss[.f…]" as the server writes a timestamp in ISO style.
bool isPlainTimestamp(const char *s, int n)
{
    // The length test guards the fixed positions that follow, the last of which is index 18.
    if (n < 19 || !isAsciiDigits(s, 0, 4) || s[4] != '-' || !isAsciiDigits(s, 5, 2) || s[7] != '-' ||
        !isAsciiDigits(s, 8, 2) || s[10] != ' ' || !isAsciiDigits(s, 11, 2) || s[13] != ':' ||
        !isAsciiDigits(s, 14, 2) || s[16] != ':' || !isAsciiDigits(s, 17, 2))
        return false;
    if (n == 19)
        return true;
    // Qt rounds the fraction to milliseconds: one that carries into the seconds is left to it.
    return s[19] == '.' && n > 20 && isAsciiDigits(s, 20, n - 20) && !(n > 23 && qstrncmp(s + 20, "999", 3) == 0);
}

// v is a value in the server's text format and is not NULL; writeRows deals with NULL beforehand.
// As with SQLite, a combination not handled in the switch falls to pgVariant with nothing yet
// appended.
void appendPgCell(QByteArray &out, FieldType t, const char *v, int n, unsigned oid)
{
    switch (t) {
    case FieldType::String:
        if (isTextOid(oid)) {
            if (isUtf8(v, n)) {
                wire::json::appendString(out, v, n);
                return;
            }
        } else if (oid == Int2Oid || oid == Int4Oid || oid == Int8Oid) {
            out.append('"');
            out.append(v, n); // the server's text of an integer is the shortest one
            out.append('"');
            return;
        }
        break;
    case FieldType::Float:
        if (oid == Float8Oid || oid == Float4Oid || oid == 1700 || oid == Int2Oid || oid == Int4Oid || oid == Int8Oid) {
            double d;
            if (parsePgDouble(v, n, &d))
                wire::json::appendNumber(out, d);
            else
                out.append("null", 4);
            return;
        }
        break;
    case FieldType::DateTime:
        // The fraction is cut off: "2024-03-05 14:30:07.25" gives "2024-03-05T14:30:07".
        // "14:30:07.9996" would round up to the next second, so isPlainTimestamp refuses it and
        // pgVariant reads it instead.
        if (oid == TimestampOid && isPlainTimestamp(v, n)) {
            out.append('"');
            out.append(v, 10);
            out.append('T');
            out.append(v + 11, 8);
            out.append('"');
            return;
        }
        // A date of any other length, such as one with a five-digit year, goes through QDate.
        if (oid == DateOid && n == 10 && appendDateText(out, v, n))
            return;
        if (isTextOid(oid) && appendDateText(out, v, n))
            return;
        break;
    case FieldType::Blob:
        if (oid == ByteaOid) {
            size_t len = 0;
            unsigned char *data = PQunescapeBytea(reinterpret_cast<const unsigned char *>(v), &len);
            out.append('"');
            // Wraps the buffer without copying, so PQfreemem may only follow once the Base64 text
            // exists.
            out.append(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(len)).toBase64());
            out.append('"');
            PQfreemem(data);
            return;
        }
        break;
    }
    wire::appendValue(out, t, pgVariant(v, n, oid));
}

// ":NAME" placeholders to "$n", one per occurrence, where Qt's driver finds them (outside
// quotes, not after a colon); the bind name of each $n in *names.
QByteArray pgPositional(const QString &sql, QVector<QString> *names)
{
    QString out;
    out.reserve(sql.size() + 16);
    // The quote character now open, or null outside quotes. A different quote character inside is
    // ordinary text, and a doubled one closes and reopens the quotes with no effect on the result.
    QChar quote;
    const qsizetype n = sql.size();
    auto word = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        if (quote.isNull() && c == QLatin1Char(':') && (i == 0 || sql[i - 1] != QLatin1Char(':')) && i + 1 < n &&
            word(sql[i + 1])) {
            qsizetype end = i + 2;
            while (end < n && word(sql[end]))
                ++end;
            names->append(sql.mid(i, end - i));
            out += QLatin1Char('$') + QString::number(names->size());
            i = end;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            if (quote.isNull())
                quote = c;
            else if (quote == c)
                quote = QChar();
        }
        out += c;
        ++i;
    }
    return out.toUtf8();
}

// A bind as text in the form the server reads for the parameter's type; false for a value the
// fast path leaves to Qt.
bool pgParam(const QVariant &v, QByteArray *text, bool *null)
{
    *null = isNullBind(v);
    if (*null)
        return true;
    switch (v.typeId()) {
    case QMetaType::QString:
        *text = v.toString().toUtf8();
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        *text = QByteArray::number(v.toLongLong());
        return true;
    case QMetaType::ULongLong:
        *text = QByteArray::number(v.toULongLong());
        return true;
    case QMetaType::Bool:
        *text = v.toBool() ? "true" : "false";
        return true;
    // Doubles, dates and byte arrays, among others, end here and send the whole statement to Qt.
    default:
        return false;
    }
}

// Must be called before r is cleared, because state and message point into it. With no result, or
// an empty message, the connection's own text is used. The SQLSTATE goes in as the native error
// code.
QSqlError pgError(PGconn *conn, const PGresult *r)
{
    const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const char *message = r ? PQresultErrorMessage(r) : nullptr;
    return QSqlError(QStringLiteral("QPSQL: Unable to create query"),
                     QString::fromUtf8(message && *message ? message : PQerrorMessage(conn)), QSqlError::StatementError,
                     QString::fromLatin1(state ? state : ""));
}

// Reads and drops whatever the connection still has to deliver: the rest of a result Qt's
// driver left unread (as its next statement would), or of ours after a failure.
void discardPending(PGconn *conn)
{
    // A null result means the connection is idle only outside pipeline mode. Inside a pipeline it
    // merely ends one query, so finish leaves that mode before calling this.
    while (PGresult *r = PQgetResult(conn))
        PQclear(r);
}

// Statements the connection must run before ours (stale names to deallocate).
void deallocateStale(PGconn *conn, StatementCache *cache)
{
    // In a failed transaction the DEALLOCATE would be refused: the names wait for its end.
    if (!cache || PQtransactionStatus(conn) == PQTRANS_INERROR)
        return;
    for (const QByteArray &name : cache->takeStale())
        PQclear(PQexec(conn, "DEALLOCATE " + name));
}

// Leases the statement kept under key, preparing it (named when the connection keeps
// statements) the first time. False when the statement is better left to Qt's driver.
bool leasePrepared(PGconn *conn, StatementCache *cache, const QString &key, const QString &sql, Lease *lease,
                   bool *fresh = nullptr)
{
    if (fresh)
        *fresh = false;
    lease->cache = cache;
    lease->s = cache ? cache->take(key) : nullptr;
    if (lease->s)
        return true;
    auto s = std::make_shared<Statement>();
    s->key = key;
    s->inUse = true;
    const QByteArray text = pgPositional(sql, &s->pgParams);
    s->pgText = text;
    const QByteArray name = cache ? "qpx_" + QByteArray::number(cache->nextId()) : QByteArray();
    countRoundTrip();
    PGresult *r = PQprepare(conn, name.constData(), text.constData(), int(s->pgParams.size()), nullptr);
    const bool prepared = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!prepared)
        return false; // Qt's driver reports it as it always has (an aborted transaction too)
    countRoundTrip();
    r = PQdescribePrepared(conn, name.constData());
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        PQclear(r);
        return false;
    }
    for (int c = 0; c < PQnfields(r); ++c) {
        s->columns.append(QString::fromUtf8(PQfname(r, c)));
        s->pgTypes.append(PQftype(r, c));
    }
    PQclear(r);
    s->pgName = name;
    lease->s = s;
    if (cache)
        cache->adopt(s);
    else
        s->pgName.clear(); // unnamed: sent whole with its values (a pipelined SET would replace it)
    if (fresh)
        *fresh = true;
    return true;
}

// The text of each $n of s from binds; false for a bind the fast path leaves to Qt's driver.
bool pgValues(const Statement &s, const Binds &binds, QVector<QByteArray> *texts, QVector<const char *> *values)
{
    // Every placeholder bound and every bind taken: anything else is Qt's driver's to refuse.
    for (const auto &b : binds)
        if (!s.pgParams.contains(b.first))
            return false;
    texts->resize(s.pgParams.size());
    values->fill(nullptr, s.pgParams.size());
    for (int i = 0; i < s.pgParams.size(); ++i) {
        const auto it =
            std::find_if(binds.begin(), binds.end(), [&](const auto &b) { return b.first == s.pgParams[i]; });
        if (it == binds.end())
            return false;
        bool null = false;
        if (!pgParam(it->second, &(*texts)[i], &null))
            return false;
        (*values)[i] = null ? nullptr : (*texts)[i].constData();
    }
    return true;
}

bool sendPrepared(PGconn *conn, const Statement &s, const QVector<const char *> &values)
{
    if (s.pgName.isEmpty())
        return PQsendQueryParams(conn, s.pgText.constData(), int(values.size()), nullptr, values.constData(), nullptr,
                                 nullptr, 0) == 1;
    return PQsendQueryPrepared(conn, s.pgName.constData(), int(values.size()), values.constData(), nullptr, nullptr,
                               0) == 1;
}

// A register's rows read through libpq, in one round trip; false where Qt's driver would be
// left to run it.
bool loadPgRegister(QSqlDatabase &db, PGconn *conn, const JoinedRegister &joined, const Fields &fields, Register *reg)
{
    Statement s;
    s.pgText = pgPositional(joined.sql, &s.pgParams);
    QVector<QByteArray> texts;
    QVector<const char *> values;
    if (!pgValues(s, joined.binds, &texts, &values))
        return false;
    countRoundTrip();
    const std::unique_ptr<PGresult, void (*)(PGresult *)> r(
        PQexecParams(conn, s.pgText.constData(), int(values.size()), nullptr, values.constData(), nullptr, nullptr, 0),
        PQclear);
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK)
        fail(db, pgError(conn, r.get()), joined.sql);
    const int keys = int(joined.keys.size());
    QStringList columns;
    for (int c = 0; c < PQnfields(r.get()); ++c) {
        columns.append(QString::fromUtf8(PQfname(r.get(), c)));
        if (c >= keys && !pgWritable(PQftype(r.get(), c)))
            return false;
    }
    if (columns.size() < keys)
        return false;
    describeRegister(reg, fields, columns, keys);
    const int nv = int(reg->values.size());
    QByteArray key;
    const int rows = PQntuples(r.get());
    reg->cellAt.reserve(qsizetype(rows) * nv + 1);
    for (int row = 0; row < rows; ++row) {
        key.resize(0);
        bool null = false;
        for (int k = 0; k < keys && !null; ++k) {
            null = PQgetisnull(r.get(), row, k);
            appendKeyPart(key, PQgetvalue(r.get(), row, k), PQgetlength(r.get(), row, k));
        }
        if (null)
            continue; // a null key matches nothing
        reg->rowEnded(key);
        for (int v = 0; v < nv; ++v) {
            const int c = keys + v;
            if (reg->types[v] < 0) {
            } else if (PQgetisnull(r.get(), row, c)) {
                reg->cells.append("null", 4);
            } else {
                appendPgCell(reg->cells, FieldType(reg->types[v]), PQgetvalue(r.get(), row, c),
                             PQgetlength(r.get(), row, c), PQftype(r.get(), c));
            }
            reg->cellAt.append(reg->cells.size());
        }
    }
    reg->index();
    return true;
}

bool streamPostgres(QSqlDatabase &db, PGconn *conn, const QString &sql, const Binds &binds, const Fields &fields,
                    PacketSink &sink, qsizetype pieceBytes, QVector<Register> *regs = nullptr,
                    const QVector<JoinedRegister> *joined = nullptr)
{
    if (PQpipelineStatus(conn) != PQ_PIPELINE_OFF || PQstatus(conn) != CONNECTION_OK)
        return false;
    StatementCache *cache = statementCache(db);
    const int hints = planHints(db);
    const int needed = hints & ~appliedPlanHints(db);
    const QString key = QStringLiteral("p%1|").arg(hints) + sql;
    Lease lease;
    discardPending(conn);
    deallocateStale(conn, cache);
    bool fresh = false;
    if (!leasePrepared(conn, cache, key, sql, &lease, &fresh))
        return false;
    if (fresh) {
        QVector<int> firstMap;
        QString missing;
        if (mapColumns(fields, lease.s->columns, &firstMap, &missing))
            for (int c : std::as_const(firstMap))
                if (!pgWritable(lease.s->pgTypes[c]))
                    lease.s->qtOnly = true;
    }
    Statement &s = *lease.s;
    if (s.qtOnly)
        return false;
    QVector<int> map;
    QVector<Source> sources;
    QString missing;
    if (regs ? !mapSources(fields, s.columns, *regs, *joined, &sources, &missing)
             : !mapColumns(fields, s.columns, &map, &missing))
        failColumns(db, missing, sql);
    if (regs) {
        for (const Source &src : std::as_const(sources))
            if (src.column >= 0 && !pgWritable(s.pgTypes[src.column]))
                return false;
        // The rest of the writer reads base columns through map.
        for (const Source &src : std::as_const(sources))
            map.append(std::max(src.column, 0));
    }
    QVector<QByteArray> texts;
    QVector<const char *> values;
    if (!pgValues(s, binds, &texts, &values))
        return false;

    // The call's pending check goes first in the same pipeline, its statement kept like ours.
    Lease checkLease;
    QVector<QByteArray> checkTexts;
    QVector<const char *> checkValues;
    std::optional<DeferredCheck> check;
    if (hasPendingCheck(db)) {
        check = takePendingCheck(db);
        if (!leasePrepared(conn, cache, QStringLiteral("p0|") + check->sql, check->sql, &checkLease) ||
            !pgValues(*checkLease.s, check->binds, &checkTexts, &checkValues)) {
            deferCheck(db, std::move(*check)); // Qt's path runs it before the statement
            return false;
        }
    }

    // Hints not set on the connection travel with the statement: set, run, reset in one
    // round trip (a failure rolls the SET back with its transaction).
    const QStringList before = planHintStatements(needed, true), after = planHintStatements(needed, false);
    const bool pipeline = needed != 0 || check;
    const auto send = [&] { return sendPrepared(conn, s, values); };
    bool sent;
    countRoundTrip();
    if (pipeline) {
        sent = PQenterPipelineMode(conn) == 1;
        if (check)
            sent = sent && sendPrepared(conn, *checkLease.s, checkValues);
        for (const QString &set : before)
            sent = sent && PQsendQueryParams(conn, set.toUtf8().constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        sent = sent && send();
        for (const QString &reset : after)
            sent =
                sent && PQsendQueryParams(conn, reset.toUtf8().constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        sent = sent && PQpipelineSync(conn);
    } else {
        sent = send() && PQsetSingleRowMode(conn);
    }
    auto finish = [&] {
        if (pipeline) {
            int idle = 0; // NULLs in a row: each ends one query's results
            while (PQpipelineStatus(conn) != PQ_PIPELINE_OFF && !PQexitPipelineMode(conn)) {
                PGresult *r = PQgetResult(conn);
                if (!r && (PQstatus(conn) != CONNECTION_OK || ++idle > 16))
                    break; // left for the probe of the next call
                if (r)
                    idle = 0;
                PQclear(r);
            }
        }
        discardPending(conn);
    };
    if (!sent) {
        const QSqlError error(QStringLiteral("QPSQL: Unable to send query"), QString::fromUtf8(PQerrorMessage(conn)),
                              QSqlError::ConnectionError);
        if (pipeline)
            PQpipelineSync(conn); // what was queued must end for the connection to be free again
        finish();
        lease.failed = true;
        checkLease.failed = bool(check);
        fail(db, error, sql);
    }

    Pieces pieces(sink, pieceBytes);
    QByteArray &out = pieces.text();
    out = wire::packetHeader(fields);
    const int nf = int(fields.size());
    QVector<unsigned> types(nf);
    for (int i = 0; i < nf; ++i)
        types[i] = s.pgTypes[map[i]];
    bool first = true;
    QByteArray keyBuf;
    auto writeRows = [&](const PGresult *r) {
        const int rows = PQntuples(r);
        for (int row = 0; row < rows; ++row) {
            out.append(first ? "[" : ",[", first ? 1 : 2);
            first = false;
            if (regs)
                matchRegisters(
                    *regs, keyBuf, [&](int c) { return PQgetisnull(r, row, c) != 0; },
                    [&](int c) {
                        return std::pair<const char *, qsizetype>(PQgetvalue(r, row, c), PQgetlength(r, row, c));
                    });
            for (int i = 0; i < nf; ++i) {
                if (i)
                    out.append(',');
                if (regs && sources[i].reg >= 0) {
                    appendRegisterCell(out, (*regs)[sources[i].reg], sources[i].value);
                    continue;
                }
                const int c = map[i];
                if (PQgetisnull(r, row, c))
                    out.append("null", 4);
                else
                    appendPgCell(out, fields[i].type, PQgetvalue(r, row, c), PQgetlength(r, row, c), types[i]);
            }
            out.append(']');
            pieces.rowEnded();
        }
    };

    // Results in order: the check's, the SETs', ours, the RESETs', then the pipeline's sync.
    const int checkAt = check ? 0 : -1;
    const int ours = int(before.size()) + (check ? 1 : 0);
    int query = 0;
    bool atStart = true, refused = false;
    std::optional<QSqlError> error;
    try {
        for (;;) {
            if (pipeline && atStart && query == ours && !PQsetSingleRowMode(conn)) {
                // not fatal: the rows then come in one result
            }
            PGresult *r = PQgetResult(conn);
            if (!r) {
                if (!pipeline || PQstatus(conn) != CONNECTION_OK)
                    break;
                ++query;
                atStart = true;
                continue;
            }
            atStart = false;
            const ExecStatusType status = PQresultStatus(r);
            if (status == PGRES_TUPLES_OK && query == checkAt) {
                if (!error) {
                    QVariantList row;
                    for (int c = 0; PQntuples(r) > 0 && c < PQnfields(r); ++c)
                        row.append(PQgetisnull(r, 0, c)
                                       ? QVariant()
                                       : pgVariant(PQgetvalue(r, 0, c), PQgetlength(r, 0, c), PQftype(r, c)));
                    refused = !check->accept(PQntuples(r) > 0 ? &row : nullptr);
                }
            } else if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
                if (query == ours && !error && !refused)
                    writeRows(r);
            } else if (status == PGRES_PIPELINE_SYNC) {
                PQclear(r);
                break;
            } else if (status != PGRES_COMMAND_OK && status != PGRES_PIPELINE_ABORTED && !error) {
                error = pgError(conn, r);
            }
            PQclear(r);
        }
    } catch (...) {
        // The reader went away: stop the server's work rather than read what nobody wants.
        if (PGcancel *cancel = PQgetCancel(conn)) {
            char buf[256];
            PQcancel(cancel, buf, sizeof buf);
            PQfreeCancel(cancel);
        }
        finish();
        markConnectionSuspect(db);
        throw;
    }
    finish();
    if (error) {
        lease.failed = true;
        checkLease.failed = bool(check);
        fail(db, *error, sql);
    }
    if (refused)
        throw CheckRefused(); // nothing of ours was written
    out.append(wire::PacketEnd);
    pieces.flush();
    return true;
}

} // namespace

// The result is in field order: fields NAME, ID over columns id, name, total give 1, 0. Columns
// that no field asks for are ignored, and two fields of the same name share a column. On failure
// *map holds just the fields matched so far.
bool mapColumns(const Fields &fields, const QStringList &columns, QVector<int> *map, QString *missing)
{
    map->clear();
    for (const Field &f : fields) {
        int idx = -1;
        for (int c = 0; c < columns.size(); ++c)
            if (columns[c].compare(f.name, Qt::CaseInsensitive) == 0) {
                idx = c;
                break;
            }
        if (idx < 0) {
            *missing = f.name;
            return false;
        }
        map->append(idx);
    }
    return true;
}

QStringList planHintStatements(int plans, bool on)
{
    QStringList out;
    const SqlDialect &pg = SqlDialect::of(Dialect::PostgreSQL);
    if (plans & PlanHints::Generic)
        out.append(on ? pg.genericPlansOn() : pg.genericPlansOff());
    if (plans & PlanHints::JoinsAsWritten)
        out.append(on ? pg.writtenJoinOrderOn() : pg.writtenJoinOrderOff());
    if (plans & PlanHints::IndexedReads)
        out.append(on ? pg.indexedReadsOn() : pg.indexedReadsOff());
    if (plans & PlanHints::Serial)
        out.append(on ? pg.serialPlansOn() : pg.serialPlansOff());
    return out;
}

void applyPlanHintsForQt(QSqlDatabase &db)
{
    const int wanted = planHints(db), applied = appliedPlanHints(db);
    const int needed = wanted & ~applied;
    if (!needed)
        return;
    int done = applied;
    for (int bit : {int(PlanHints::Generic), int(PlanHints::JoinsAsWritten), int(PlanHints::IndexedReads),
                    int(PlanHints::Serial)}) {
        if (!(needed & bit))
            continue;
        QSqlQuery q(db);
        if (q.exec(planHintStatements(bit, true).constFirst()))
            done |= bit;
        else { // only the plan is at stake: go on with the default
            markConnectionSuspect(db);
            qWarning().noquote() << "plan setting not made:" << q.lastError().text();
        }
    }
    setPlanHints(db, wanted, done);
}

bool streamNative(QSqlDatabase &db, const QString &sql, const Binds &binds, const Fields &fields, PacketSink &sink,
                  qsizetype pieceBytes)
{
    if (sqlite3 *h = sqliteHandle(db)) {
        runPendingCheck(db);
        return streamSqlite(db, h, sql, binds, fields, sink, pieceBytes);
    }
    if (PGconn *conn = postgresHandle(db))
        return streamPostgres(db, conn, sql, binds, fields, sink, pieceBytes);
    return false;
}

bool streamNativeJoined(QSqlDatabase &db, const QString &baseSql, const QVector<JoinedRegister> &registers,
                        const Binds &binds, const Fields &fields, PacketSink &sink, qsizetype pieceBytes)
{
    QVector<Register> regs(registers.size());
    if (sqlite3 *h = sqliteHandle(db)) {
        runPendingCheck(db);
        for (int r = 0; r < registers.size(); ++r)
            if (!loadSqliteRegister(db, h, registers[r], fields, &regs[r]))
                return false;
        return streamSqlite(db, h, baseSql, binds, fields, sink, pieceBytes, &regs, &registers);
    }
    if (PGconn *conn = postgresHandle(db)) {
        if (PQpipelineStatus(conn) != PQ_PIPELINE_OFF || PQstatus(conn) != CONNECTION_OK)
            return false;
        discardPending(conn);
        // The call's session check stays pending: it goes with the base statement, and nothing
        // is written before it confirms the session.
        for (int r = 0; r < registers.size(); ++r)
            if (!loadPgRegister(db, conn, registers[r], fields, &regs[r]))
                return false;
        return streamPostgres(db, conn, baseSql, binds, fields, sink, pieceBytes, &regs, &registers);
    }
    return false;
}

} // namespace qpx::store::detail
