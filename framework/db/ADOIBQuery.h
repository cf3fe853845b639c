#pragma once
#include "qvl/data/DataSet.h"
#include <QStringList>
#include <QVariant>
#include <map>

namespace qvl {

struct RpcCall;

// A named parameter of a query (":P_CDEMPRESA"). Unset parameters bind null.
class QVL_EXPORT TParam {
public:
    explicit TParam(QString name = {}) : m_name(std::move(name)) {}
    const QString &Name() const { return m_name; }
    QVariant Value() const { return m_value; }
    void SetValue(const QVariant &v) { m_value = v; }
    QString AsString() const { return m_value.toString(); }
    void SetAsString(const QString &s) { m_value = s; }
    void SetAsFloat(double d) { m_value = d; }
    void SetAsInteger(int i) { m_value = double(i); }
    void SetAsDateTime(const QDateTime &d) { m_value = d.isValid() ? QVariant(d) : QVariant(); }
    bool IsNull() const { return m_value.isNull(); }
    void Clear() { m_value = QVariant(); }

private:
    QString m_name;
    QVariant m_value;
};

// Read-only query over the framework's database connection (Quorvel), a data set like any
// other once open. The SQL text is kept per dialect: SQL is the general form; SQL_SQLITE /
// SQL_PG replace it on those engines when not empty. SQL_IB, SQL_ORACLE and SQL_MSSQL hold
// the texts of engines this system does not run on; they are kept, never executed.
// Parameters are written ":NAME" (any case; "::" casts and text in quotes or comments are
// left alone) and always bound, never pasted into the text.
// Column names are upper-cased (PostgreSQL folds them to lower case). Column types come from
// the driver: numbers → Float, text → String (a text column named DT… holding only ISO dates
// → DateTime), blobs → Blob; persistent fields, when declared, fix the types and the order.
// Opening throws EDatabaseError with a Portuguese message on any database error, including a
// write attempt (the connection is read-only).
// With CatalogName set (and no ConnectionName) the query runs on the application server
// instead: the server holds the same text in its query catalogue under that name and runs it
// with the parameters' values, for the session's operator (Quorvel); the workstation needs no
// database connection and sends no SQL. SQL still names the parameters ParamByName knows.
class QVL_EXPORT TADOIBQuery : public TDataSet {
    Q_OBJECT
public:
    explicit TADOIBQuery(QObject *parent = nullptr);
    ~TADOIBQuery() override;

    // A query of the server's catalogue, owned by parent: objectName name, CatalogName
    // catalog, SQL the text of the resource sqlResource (a missing resource is a build fault
    // and throws std::logic_error naming it).
    static TADOIBQuery *FromCatalog(QObject *parent, const QString &name, const QString &catalog,
                                    const QString &sqlResource);
    // The trimmed UTF-8 text of a resource; throws std::logic_error when it is missing.
    static QString ResourceText(const QString &path);

    QString SQL, SQL_IB, SQL_ORACLE, SQL_MSSQL, SQL_PG, SQL_SQLITE;
    // Connection name of a QSqlDatabase to use instead of Quorvel's (tests, tools).
    QString ConnectionName;
    // Name of the query in the server's catalogue ("qpx00201/qryBem"); see above.
    QString CatalogName;
    // Tables the query reads. When set, reopening with the same text and parameter values
    // reuses the rows read before until one of these tables is invalidated
    // (Quorvel::AtualizaLocalCache).
    QStringList CacheTables;

    QString ActiveSQL() const;      // the text for the engine in use
    QStringList ParamNames() const; // upper case, in order of first use
    // Throws EDatabaseError when the active text has no such parameter.
    TParam &ParamByName(const QString &name);

    void Open() override;
    void Close() override;

    // A catalogue query's open as one call of a batch (TNetConnection::callBatch), with its
    // parameters' values as they stand. HoldAnswer gives it that call's answer (a packet, or
    // a ServerError), which the next Open takes instead of asking the server when its values
    // are still the same (either way the next Open uses it up). DropHeldAnswer forgets it.
    // CatalogCall throws std::logic_error for a query that is not the catalogue's.
    RpcCall CatalogCall() const;
    void HoldAnswer(const QVariant &answer);
    void DropHeldAnswer();

private:
    QString connectionName() const;
    bool fromCatalog() const;
    QString catalogKey() const;
    struct Cached;
    struct Held;
    std::map<QString, TParam> m_params; // upper-case name
    std::unique_ptr<Cached> m_cache;
    std::unique_ptr<Held> m_held;
};

} // namespace qvl
