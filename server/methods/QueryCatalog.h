#pragma once
#include "rpc/MethodRegistry.h"
#include <QHash>
#include <QString>
#include <QStringList>

namespace qpx::methods {

// The read-only queries of the framework and the modules (their TADOIBQuery texts), held by the
// server and run by name for a logged-in caller, so that a workstation needs no database
// connection of its own and never sends SQL. The texts are the modules' own .sql files,
// compiled into the server as resources (catalog.qrc, which CMake writes from the module's own
// .qrc files and the framework's sql folders): ":/catalog/<area>/<query>.sql" is served
// as "<area>/<query>", e.g. "qpx00201/qryBem".
//
// OpenQuery(str name, var params) → a data packet. params: null or an object of the text's
// parameter names (with or without ":", any case) to values: a string, a number, null, or
// {"date":"yyyy-MM-ddTHH:mm:ss"}. A parameter of the text not given binds null; a name the text
// does not have, or an unknown query, is refused. Every value is bound.
class QueryCatalog {
public:
    struct Entry {
        QString sql;
        QStringList params; // upper case, without ":", in order of first use
    };
    static const QueryCatalog &instance(); // loaded once, from the resources

    const Entry *find(const QString &name) const; // nullptr when unknown
    QStringList names() const;

    // The parameter names of a text: ":NAME" outside quotes and comments ("::" casts aside).
    static QStringList paramsOf(const QString &sql);

private:
    QueryCatalog();
    QHash<QString, Entry> m_entries; // by lower-case name
};

void registerQueryCatalogMethods(rpc::MethodRegistry &registry);

} // namespace qpx::methods
