#pragma once
#include "qvl/Global.h"
#include <QString>
#include <QStringList>
#include <functional>

class QSqlDatabase;

namespace qvl {

enum class DbDialect { None, SQLite, PostgreSQL };

// Values of the logged-in session, set by the host after login, and the read-only database
// connection of the framework's queries. UI thread only.
class QVL_EXPORT Quorvel {
public:
    static QString WebURL(); // application server host
    static void SetWebURL(const QString &host);
    static int WebPort();
    static void SetWebPort(int port);
    static QString Operador(); // operator code of the session
    static void SetOperador(const QString &op);
    static QString Token(); // session token for the server (never shown or logged)
    static void SetToken(const QString &token);
    static void ClearSession(); // logout: token and operator dropped

    // Opens the query connection, read-only, from a DSN: "sqlite:PATH" (opened with
    // QSQLITE_OPEN_READONLY) or a PostgreSQL connection string ("host=… dbname=… user=…" or
    // "postgresql://user@host:port/db"; every session is set read-only, and production
    // gives this user a role with SELECT rights only). Replaces a previous connection.
    // Throws EDatabaseError with a Portuguese message when it cannot be opened.
    static void OpenDatabase(const QString &dsn);
    static void CloseDatabase();
    static bool DatabaseOpen();
    static DbDialect Dialect();
    static QString ConnectionName(); // QSqlDatabase connection name of the queries
    static QSqlDatabase Database();  // throws EDatabaseError when not open

    // Edit mask (picture;0; form) of a coded field kind: 0 product tree, 2 accounting
    // account, others as configured. Read from table PARAMPICT (IDTPPICT = kind, DSPICT the
    // picture, e.g. "9.9.9.99.9999", or a full mask) and kept until that table is invalidated
    // or the database reopened; "" (no mask) when the setting or the table is missing.
    static QString DBPict(int kind);
    // Where DBPict reads DSPICT when no query connection is open: the host points it at the
    // server's query catalogue. Answers the stored picture text ("" when none).
    static void SetPictureSource(std::function<QString(int kind)> source);

    // After a save: drops every cached lookup that read one of these tables.
    static void AtualizaLocalCache(const QStringList &tables);
};

} // namespace qvl
