/*
 * Serves named SQL queries that are compiled into the program as resources. The catalogue is built
 * once, on first use: each .sql file is checked by readsOnly, scanned for its :NAME parameters and
 * stored under its lower-case path. A call to openQuery finds the entry, converts the JSON
 * parameters to binds, runs the text and returns the rows as one JSON packet of fields and rows.
 * Clients thus send a query's name and values, not SQL.
 */
#include "methods/QueryCatalog.h"
#include "store/Sql.h"
#include "wire/ColumnType.h"
#include "wire/DateText.h"
#include "wire/Json.h"
#include "wire/Methods.h"
#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlRecord>
#include <vector>

// Outside any namespace, as Qt's resource initialiser is declared.
static void initCatalogResource()
{
    // Registers the resources explicitly, which Qt needs when they are linked in from a static
    // library. It has to run before the constructor lists the directory.
    Q_INIT_RESOURCE(catalog);
}

namespace qpx::methods {

namespace {

bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// A catalogue text must read only: one SELECT (or WITH … SELECT), no statement after it.
bool readsOnly(const QString &sql)
{
    // The text must begin with the keyword itself, so a file that opens with a comment is left
    // out.
    static const QRegularExpression start(QStringLiteral("^\\s*(SELECT|WITH)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString t = sql.trimmed();
    if (t.endsWith(QLatin1Char(';')))
        t.chop(1);
    // Only one closing semicolon was removed above. Another one anywhere refuses the text, even
    // inside a literal or a comment, as in SELECT ';' FROM t.
    return start.match(t).hasMatch() && !t.contains(QLatin1Char(';'));
}

void appendValue(QByteArray &out, wire::FieldType type, const QVariant &v)
{
    // Null is settled first, so a null number is not sent as 0 nor a null text as an empty string.
    if (v.isNull() || !v.isValid()) {
        out.append("null");
        return;
    }
    switch (type) {
    case wire::FieldType::String:
        wire::json::appendString(out, v.toString());
        return;
    case wire::FieldType::Float:
        wire::json::appendNumber(out, v.toDouble());
        return;
    case wire::FieldType::DateTime: {
        const QString t = wire::wireDateText(v);
        if (t.isEmpty())
            out.append("null");
        else
            wire::json::appendString(out, t);
        return;
    }
    case wire::FieldType::Blob:
        // Base64 has no character that JSON must escape, so it is quoted directly.
        out.append('"').append(v.toByteArray().toBase64()).append('"');
        return;
    }
}

QByteArray packetOf(QSqlQuery &q)
{
    // All rows are fetched before anything is written, because the fields come first in the packet
    // and columnField is given the rows to describe each column.
    const QSqlRecord record = q.record();
    std::vector<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        row.reserve(record.count());
        for (int c = 0; c < record.count(); ++c)
            row << q.value(c);
        rows.push_back(std::move(row));
    }
    QByteArray out("{\"fields\":[");
    wire::Fields fields;
    for (int c = 0; c < record.count(); ++c) {
        const wire::Field f = wire::columnField(record.field(c).name(), record.field(c).metaType().id(),
                                                record.field(c).length(), rows, c);
        fields.append(f);
        if (c)
            out.append(',');
        out.append("{\"name\":");
        wire::json::appendString(out, f.name);
        out.append(",\"type\":\"").append(wire::fieldTypeName(f.type)).append('"');
        if (f.type == wire::FieldType::String)
            out.append(",\"size\":").append(QByteArray::number(f.size));
        out.append('}');
    }
    out.append("],\"rows\":[");
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r)
            out.append(',');
        out.append('[');
        for (int c = 0; c < fields.size(); ++c) {
            if (c)
                out.append(',');
            appendValue(out, fields[c].type, rows[r][size_t(c)]);
        }
        out.append(']');
    }
    out.append("]}");
    return out;
}

// Turns one JSON value into a bind. Dates come wrapped, as {"date": "..."} or {"date": null}, to
// set them apart from plain text; an array, any other object or an unreadable date sets ok to
// false.
QVariant bindOf(const QJsonValue &v, store::Dialect dialect, bool *ok)
{
    *ok = true;
    // A null that still carries a type, here text.
    if (v.isNull() || v.isUndefined())
        return QVariant(QMetaType::fromType<QString>());
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return v.toDouble();
    if (v.isBool())
        return v.toBool() ? 1.0 : 0.0;
    const QJsonObject o = v.toObject();
    if (v.isObject() && o.size() == 1 && o.contains(QLatin1String("date"))) {
        const QJsonValue d = o.value(QLatin1String("date"));
        if (d.isNull())
            return store::dateBind(QDateTime(), dialect);
        const QDateTime when = wire::parseWireDate(d.toString());
        if (d.isString() && when.isValid())
            return store::dateBind(when, dialect);
    }
    *ok = false;
    return {};
}

rpc::Result openQuery(rpc::CallContext &ctx)
{
    // Argument 0 is the query's name and argument 1 an object of parameters, which may be null or
    // absent.
    const QString name = ctx.str(0).trimmed();
    const QueryCatalog::Entry *entry = QueryCatalog::instance().find(name);
    if (!entry)
        return rpc::Result::error(QStringLiteral("Consulta desconhecida: %1.").arg(name.left(100)),
                                  rpc::ErrorCode::InvalidParams);
    const QJsonValue params = ctx.var(1);
    if (!params.isObject() && !params.isNull() && !params.isUndefined())
        return rpc::Result::error(QStringLiteral("Parâmetros da consulta %1 devem ser um objeto.").arg(name),
                                  rpc::ErrorCode::InvalidParams);
    QHash<QString, QVariant> given;
    const QJsonObject values = params.toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        // Keys are brought to the form paramsOf produces: ":p_id" and "P_ID" both become P_ID, and
        // the later of two such keys replaces the earlier.
        QString key = it.key().toUpper();
        if (key.startsWith(QLatin1Char(':')))
            key = key.mid(1);
        bool ok = false;
        const QVariant v = bindOf(it.value(), ctx.dialect(), &ok);
        // A parameter the query does not name is refused, not ignored, so a misspelt key cannot
        // pass as a missing value.
        if (!entry->params.contains(key) || !ok)
            return rpc::Result::error(
                QStringLiteral("Parâmetro inválido na consulta %1: %2.").arg(name, it.key().left(40)),
                rpc::ErrorCode::InvalidParams);
        given.insert(key, v);
    }
    // A query that names the session's operator gets it from the session, whatever was sent.
    static const QString SessionOperator = QStringLiteral("P_CDUSUARIOATUAL");
    store::Binds binds;
    // Walks the query's own list, so each parameter gets a bind; one that was not sent is bound as
    // null.
    for (const QString &p : entry->params)
        binds.append({QLatin1Char(':') + p, p == SessionOperator
                                                ? QVariant(ctx.operatorCode())
                                                : given.value(p, QVariant(QMetaType::fromType<QString>()))});
    QSqlQuery q = store::exec(ctx.db(), entry->sql, binds);
    return rpc::Result::packet(packetOf(q));
}

} // namespace

// Collects the distinct parameter names in order of first use, in upper case. Quoted text and
// comments are skipped, so a colon inside them is not taken for a parameter. For "a = :p_id AND
// b::date > :P_ID" the result is P_ID alone.
QStringList QueryCatalog::paramsOf(const QString &sql)
{
    QStringList out;
    const int n = int(sql.size());
    int i = 0;
    const auto skipPast = [&](const QString &end) {
        const int stop = int(sql.indexOf(end, i));
        // With no closing mark the rest of the text is skipped and the scan ends.
        i = stop < 0 ? n : stop + int(end.size());
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Steps over the opening quote, which the search would otherwise find at once. A
            // doubled quote, as in 'it''s', closes one literal and opens the next.
            ++i;
            skipPast(QString(c));
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            skipPast(QStringLiteral("\n"));
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            skipPast(QStringLiteral("*/"));
        } else if (c == QLatin1Char(':') && i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
            // A double colon is a cast, so the type name after it must not be read as a parameter.
            i += 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameStart(sql[i + 1])) {
            int j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1).toUpper();
            if (!out.contains(name))
                out << name;
            i = j;
        } else {
            ++i;
        }
    }
    return out;
}

QueryCatalog::QueryCatalog()
{
    initCatalogResource();
    const QString root = QStringLiteral(":/catalog/");
    QDirIterator it(root, {QStringLiteral("*.sql")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // A file that cannot be opened is passed over without a warning.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString sql = QString::fromUtf8(f.readAll()).trimmed();
        QString name = path.mid(root.size());
        // The "*.sql" filter guarantees the four characters: ":/catalog/a/B.sql" becomes "a/B" and
        // is stored as "a/b".
        name.chop(4); // ".sql"
        if (!readsOnly(sql)) {
            qWarning().noquote() << "query catalogue: not a read-only query, left out:" << name;
            continue;
        }
        m_entries.insert(name.toLower(), {sql, paramsOf(sql)});
    }
}

const QueryCatalog &QueryCatalog::instance()
{
    // C++ makes this initialisation run once even when several threads arrive together. Callers
    // get a const reference, so the entries stay as built and pointers from find remain valid.
    static const QueryCatalog catalog;
    return catalog;
}

// Ignores case by lowering the name as the constructor did; returns null for an unknown name. The
// entry still belongs to the catalogue.
const QueryCatalog::Entry *QueryCatalog::find(const QString &name) const
{
    const auto it = m_entries.constFind(name.toLower());
    return it == m_entries.constEnd() ? nullptr : &it.value();
}

QStringList QueryCatalog::names() const
{
    QStringList out;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        out << it.key();
    // Sorted so that the order does not depend on how the container stores its keys.
    out.sort();
    return out;
}

void registerQueryCatalogMethods(rpc::MethodRegistry &registry)
{
    registry.add(wire::method::OpenQuery, openQuery);
}

} // namespace qpx::methods
