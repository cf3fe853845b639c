/*
 * Opens a data set's rows from one of two sources: the server's query catalogue over RPC, or a
 * local SQL connection. Either way the result is a DataPacket handed to loadPacket. The SQL text
 * is parsed in both cases, because the parameter names come from it, but only a local open
 * executes it. Open tries the cached packet first, then, for a catalogue query, an answer held
 * beforehand, and only then runs the query. A caller that fetches the answer itself uses
 * CatalogCall, then HoldAnswer, then Open.
 */
#include "qvl/db/ADOIBQuery.h"
#include "core/LocalCache.h"
#include "qvl/core/Quorvel.h"
#include "qvl/data/RowStore.h"
#include "qvl/net/NetConnection.h"
#include "wire/ColumnType.h"
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <stdexcept>

namespace qvl {

// The packet of the last cacheable open. It is reused only while both the key and the generation
// of CacheTables are unchanged; an open with other parameters replaces it.
struct TADOIBQuery::Cached {
    QString key;
    quint64 generation = 0;
    DataPacket packet;
};

// An answer obtained ahead of Open, rows or server error alike, with the key of the query and
// parameters it belongs to.
struct TADOIBQuery::Held {
    QString key;
    QVariant answer;
};

namespace {

// A digit cannot start a name, so ":30" stays plain text while ":D1" is a placeholder.
bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The text with every ":NAME" replaced by "?", and the names in order of appearance.
struct ParsedSql {
    QString text;
    QStringList names; // one per placeholder, upper case
};

// A single pass that copies literals and comments untouched. "a = :id or b = :ID" gives "a = ? or
// b = ?" and the names ID, ID: a repeated name is listed once per placeholder, which positional
// binding relies on.
ParsedSql parseSql(const QString &sql)
{
    ParsedSql out;
    const int n = int(sql.size());
    int i = 0;
    // Copies from i through the end mark and moves i past it. Without an end mark the rest of the
    // text is taken, so an unclosed literal or comment still ends the loop.
    auto copyUntil = [&](const QString &end) {
        const int stop = int(sql.indexOf(end, i));
        const int to = stop < 0 ? n : stop + int(end.size());
        out.text += sql.mid(i, to - i);
        i = to;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // The opening quote is copied first so that the search finds the closing one. A
            // doubled quote, as in 'it''s', simply reads as two adjacent literals and comes out
            // unchanged.
            out.text += c;
            ++i;
            copyUntil(QString(c));
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            copyUntil(QStringLiteral("\n"));
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            copyUntil(QStringLiteral("*/"));
        } else if (c == QLatin1Char(':') && i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
            // A PostgreSQL cast such as x::text is consumed as a pair; otherwise its second colon
            // would start a placeholder named TEXT.
            out.text += QLatin1String("::");
            i += 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameStart(sql[i + 1])) {
            int j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            out.names << sql.mid(i + 1, j - i - 1).toUpper();
            out.text += QLatin1Char('?');
            i = j;
        } else {
            out.text += c;
            ++i;
        }
    }
    return out;
}

// Accepts a space or a T between date and time. If the whole text does not parse, its first ten
// characters are tried as a date at the start of the day; failing that, the result is invalid and
// appendCell stores null.
QDateTime parseIsoDate(const QString &s)
{
    QString t = s;
    t.replace(QLatin1Char(' '), QLatin1Char('T'));
    QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!d.isValid())
        d = QDate::fromString(t.left(10), Qt::ISODate).startOfDay();
    return d;
}

FieldDef columnDef(const QSqlField &f, const std::vector<QVariantList> &rows, int col)
{
    return wire::columnField(f.name(), f.metaType().id(), f.length(), rows, col);
}

// Appends exactly one cell on every path, null included, since finishAppend throws when the
// columns differ in length.
void appendCell(StoreColumn &column, FieldType type, const QVariant &v)
{
    if (v.isNull()) {
        column.appendNull();
        return;
    }
    switch (type) {
    case FieldType::String: {
        const QByteArray utf8 = v.toString().toUtf8();
        column.appendUtf8(utf8.constData(), size_t(utf8.size()));
        break;
    }
    case FieldType::Float:
        column.appendDouble(v.toDouble());
        break;
    case FieldType::DateTime: {
        const QDateTime d = wire::isDateMetaType(v.metaType().id()) ? v.toDateTime() : parseIsoDate(v.toString());
        if (d.isValid())
            column.appendMsecs(RowStore::toMsecs(d));
        else
            column.appendNull();
        break;
    }
    case FieldType::Blob:
        column.appendBlob(v.toByteArray());
        break;
    }
}

DataPacket buildPacket(QSqlQuery &query)
{
    const QSqlRecord record = query.record();
    // The rows are gathered before any column is built, because columnDef takes the values as well
    // as the driver's metadata, and the RowStore needs its field types at construction.
    std::vector<QVariantList> rows;
    while (query.next()) {
        QVariantList row;
        row.reserve(record.count());
        for (int c = 0; c < record.count(); ++c)
            row << query.value(c);
        rows.push_back(std::move(row));
    }
    DataPacket packet;
    for (int c = 0; c < record.count(); ++c)
        packet.fields << columnDef(record.field(c), rows, c);
    packet.rows = std::make_shared<RowStore>(packet.fields);
    for (int c = 0; c < record.count(); ++c) {
        StoreColumn &column = packet.rows->appendColumn(c);
        const FieldType type = packet.fields[c].type;
        for (const QVariantList &row : rows)
            appendCell(column, type, row[c]);
    }
    packet.rows->finishAppend();
    return packet;
}

// SQLite keeps dates as ISO text without milliseconds: bind them in that form so that
// comparisons hold (the driver's own form carries ".zzz").
QVariant bindable(const QVariant &v, bool textDates)
{
    const int id = v.metaType().id();
    if (!textDates || v.isNull() || !wire::isDateMetaType(id))
        return v;
    return v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// Joins the values in placeholder order, each after a separator. Null has a mark of its own so
// that it differs from an empty string: 5 and null give \x1f5\x1f\x1e. A parameter never set
// counts as null.
QString paramKey(const QStringList &names, const std::map<QString, TParam> &params)
{
    QString key;
    for (const QString &n : names) {
        auto it = params.find(n);
        const QVariant v = it == params.end() ? QVariant() : it->second.Value();
        key += QLatin1Char('\x1f') + (v.isNull() ? QStringLiteral("\x1e") : v.toString());
    }
    return key;
}

// One keep-alive connection for every catalogue query of the session, pointed at the session's
// server each time it connects; it ends with the application.
TNetConnection &catalogConnection()
{
    // The application object owns the connection; the QPointer turns null when it is deleted, so a
    // later call creates a new one instead of using a dangling pointer.
    static QPointer<TNetConnection> net;
    if (!net) {
        net = new TNetConnection(QCoreApplication::instance());
        net->BeforeConnect = [](TNetConnection &c) {
            c.Host = Quorvel::WebURL();
            c.Port = Quorvel::WebPort();
        };
    }
    // BeforeConnect sets host and port only when connecting, so a connection still open to a
    // previous server has to be closed first.
    if (net->Connected() && (net->Host != Quorvel::WebURL() || net->Port != Quorvel::WebPort()))
        net->Close();
    return *net;
}

QList<RpcArg> catalogArgs(const QString &name, const QStringList &params, const std::map<QString, TParam> &values)
{
    QVariantMap bound;
    for (const QString &n : params) {
        const auto it = values.find(n);
        // Unset parameters are sent as null, so every name in the text reaches the server.
        bound.insert(n, it == values.end() ? QVariant() : it->second.Value());
    }
    return {RpcArg::Str(name), RpcArg::Var(QVariant(bound))};
}

// The server's answer to the query's open: its rows, or the error as the open reports it.
DataPacket catalogPacket(const QString &name, const QVariant &answer)
{
    if (IsServerError(answer))
        throw EDatabaseError(QStringLiteral("Erro na consulta %1: %2").arg(name, ToServerError(answer).message));
    if (!answer.canConvert<DataPacket>())
        throw EDatabaseError(QStringLiteral("Resposta inválida do servidor para a consulta %1.").arg(name));
    return answer.value<DataPacket>();
}

DataPacket openFromCatalog(const QString &name, const QStringList &params, const std::map<QString, TParam> &values)
{
    QVariant answer;
    try {
        answer = catalogConnection().callList(wire::method::OpenQuery, catalogArgs(name, params, values));
    } catch (const EServerError &e) {
        // The server's error becomes an answer value, so catalogPacket reports it with the same
        // text as an error in a held answer. Other exceptions pass through.
        answer = QVariant::fromValue(e.error());
    }
    return catalogPacket(name, answer);
}

QStringList distinctNames(const QStringList &names)
{
    QStringList out;
    for (const QString &n : names)
        if (!out.contains(n))
            out << n;
    return out;
}

} // namespace

TADOIBQuery::TADOIBQuery(QObject *parent) : TDataSet(parent) {}

TADOIBQuery *TADOIBQuery::FromCatalog(QObject *parent, const QString &name, const QString &catalog,
                                      const QString &sqlResource)
{
    auto *q = new TADOIBQuery(parent);
    q->setObjectName(name);
    q->SQL = ResourceText(sqlResource);
    q->CatalogName = catalog;
    return q;
}

QString TADOIBQuery::ResourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error("query text not in the resources: " + path.toStdString());
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Defined here because Held is complete only in this file, and std::unique_ptr needs the complete
// type to delete it.
TADOIBQuery::~TADOIBQuery() = default;

QString TADOIBQuery::connectionName() const
{
    return ConnectionName.isEmpty() ? Quorvel::ConnectionName() : ConnectionName;
}

// A query with its own ConnectionName takes the dialect from that connection's driver, QPSQL or
// else SQLite, instead of the session's. A blank dialect text falls back to SQL.
QString TADOIBQuery::ActiveSQL() const
{
    DbDialect dialect = Quorvel::Dialect();
    if (!ConnectionName.isEmpty()) {
        const QString driver = QSqlDatabase::database(ConnectionName, false).driverName();
        dialect = driver == QLatin1String("QPSQL") ? DbDialect::PostgreSQL : DbDialect::SQLite;
    }
    if (dialect == DbDialect::SQLite && !SQL_SQLITE.trimmed().isEmpty())
        return SQL_SQLITE;
    if (dialect == DbDialect::PostgreSQL && !SQL_PG.trimmed().isEmpty())
        return SQL_PG;
    return SQL;
}

QStringList TADOIBQuery::ParamNames() const
{
    QStringList names;
    for (const QString &n : parseSql(ActiveSQL()).names)
        if (!names.contains(n))
            names << n;
    return names;
}

// Names are matched without regard to case against the text active now. The entry is created on
// first use, and the reference stays valid as others are added, since std::map does not move its
// elements.
TParam &TADOIBQuery::ParamByName(const QString &name)
{
    const QString key = name.trimmed().toUpper();
    if (!ParamNames().contains(key))
        throw EDatabaseError(QStringLiteral("Parâmetro '%1' não encontrado na consulta.").arg(name));
    auto it = m_params.find(key);
    if (it == m_params.end())
        it = m_params.emplace(key, TParam(key)).first;
    return it->second;
}

void TADOIBQuery::Open()
{
    // An open data set is left as it is, so changed parameters take effect only after Close and
    // another Open.
    if (Active())
        return;
    const ParsedSql parsed = parseSql(ActiveSQL());
    if (parsed.text.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Consulta sem texto SQL."));

    const bool fromServer = fromCatalog();
    const QString cacheKey = (fromServer ? CatalogName : parsed.text) + paramKey(parsed.names, m_params);
    // Read before the query runs and stored with its rows: if the generation changes meanwhile,
    // the next Open finds a mismatch and reads again.
    const quint64 generation = LocalCache::Generation(CacheTables);
    if (!CacheTables.isEmpty() && m_cache && m_cache->key == cacheKey && m_cache->generation == generation) {
        loadPacket(m_cache->packet);
        return;
    }
    if (fromServer) {
        // Taken out of m_held here, so a held answer serves one open at most and is discarded if
        // its key differs.
        std::unique_ptr<Held> held = std::move(m_held);
        const DataPacket packet = held && held->key == cacheKey
                                      ? catalogPacket(CatalogName, held->answer)
                                      : openFromCatalog(CatalogName, distinctNames(parsed.names), m_params);
        if (!CacheTables.isEmpty())
            m_cache.reset(new Cached{cacheKey, generation, packet});
        loadPacket(packet);
        return;
    }

    if (!QSqlDatabase::contains(connectionName()))
        throw EDatabaseError(QStringLiteral("Banco de dados para consulta não está aberto."));
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(parsed.text))
        throw EDatabaseError(QStringLiteral("Erro na consulta ao banco de dados: %1").arg(query.lastError().text()));
    const bool textDates = db.driverName() == QLatin1String("QSQLITE");
    // One bind per placeholder, in order of appearance, so a repeated name is bound again each
    // time.
    for (const QString &n : parsed.names) {
        auto it = m_params.find(n);
        query.addBindValue(bindable(it == m_params.end() ? QVariant() : it->second.Value(), textDates));
    }
    if (!query.exec())
        throw EDatabaseError(QStringLiteral("Erro na consulta ao banco de dados: %1").arg(query.lastError().text()));
    if (!query.isSelect())
        throw EDatabaseError(QStringLiteral("A consulta não devolveu linhas."));
    const DataPacket packet = buildPacket(query);
    if (!CacheTables.isEmpty())
        m_cache.reset(new Cached{cacheKey, generation, packet});
    loadPacket(packet);
}

// The cached packet and the held answer are left alone, so a reopen with the same key can still
// use them.
void TADOIBQuery::Close()
{
    TDataSet::Close();
}

// An explicit ConnectionName takes precedence over the catalogue and makes the query run locally.
bool TADOIBQuery::fromCatalog() const
{
    return !CatalogName.isEmpty() && ConnectionName.isEmpty();
}

// Must build the same key as Open does for a catalogue query, or held answers would never match.
QString TADOIBQuery::catalogKey() const
{
    return CatalogName + paramKey(parseSql(ActiveSQL()).names, m_params);
}

RpcCall TADOIBQuery::CatalogCall() const
{
    if (!fromCatalog())
        throw std::logic_error("not a query of the server's catalogue: " + objectName().toStdString());
    return RpcCall(wire::method::OpenQuery,
                   catalogArgs(CatalogName, distinctNames(parseSql(ActiveSQL()).names), m_params));
}

// The key is computed from the current parameters, so they must still be the ones CatalogCall was
// built with.
void TADOIBQuery::HoldAnswer(const QVariant &answer)
{
    m_held.reset(new Held{catalogKey(), answer});
}

void TADOIBQuery::DropHeldAnswer()
{
    m_held.reset();
}

} // namespace qvl
