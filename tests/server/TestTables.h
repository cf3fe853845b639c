#pragma once
// Small tables of the server tests' own, so that the protocol and the change-set engine are
// tested apart from the application schema.
#include "Backend.h"
#include "RpcJson.h"
#include "rpc/Dispatcher.h"
#include "rpc/MethodRegistry.h"
#include "rpc/Password.h"
#include "rpc/SessionStore.h"
#include <memory>

namespace qpx::test {

inline void createTestTables(BackendTest &t, QSqlDatabase &db, Backend backend)
{
    const bool pg = backend == Backend::PostgreSQL;
    const QString real = pg ? "DOUBLE PRECISION" : "REAL";
    const QString stamp = pg ? "TIMESTAMP" : "TEXT";
    const QString blob = pg ? "BYTEA" : "BLOB";
    QSqlQuery q(db);
    const QStringList ddl{
        "CREATE TABLE OPERADOR (CDOPERADOR VARCHAR(12) PRIMARY KEY, NMOPERADOR VARCHAR(40), "
        "IDOPERATIVO CHAR(1), HASHSENHA VARCHAR(200))",
        QStringLiteral("CREATE TABLE SESSAO (HASHTOKEN VARCHAR(64) PRIMARY KEY, CDOPERADOR VARCHAR(12) NOT NULL "
                       "REFERENCES OPERADOR (CDOPERADOR), DTCRIACAO %1 NOT NULL, DTEXPIRACAO %1 NOT NULL)")
            .arg(stamp),
        QStringLiteral("CREATE TABLE TSTITEM (CDEMPRESA VARCHAR(2) NOT NULL, CDITEM VARCHAR(6) NOT NULL, "
                       "NMITEM VARCHAR(40), VRITEM %1, DTITEM %2, FOTO %3, CDOPERINC VARCHAR(12), "
                       "CDOPERATU VARCHAR(12), PRIMARY KEY (CDEMPRESA, CDITEM))")
            .arg(real, stamp, blob)};
    for (const QString &s : ddl)
        ASSERT_TRUE(q.exec(s)) << q.lastError().text().toStdString();
    (void)t;
}

// Adds an operator with a hashed password (fewest iterations the hasher allows).
inline void addOperator(QSqlDatabase &db, const QString &code, const QString &name, const QString &secret,
                        const QString &active = QStringLiteral("A"))
{
    QSqlQuery q(db);
    q.prepare("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, HASHSENHA) VALUES (?, ?, ?, ?)");
    q.addBindValue(code);
    q.addBindValue(name);
    q.addBindValue(active);
    q.addBindValue(secret.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                    : QVariant(rpc::password::hash(secret, 1)));
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    // On the application schema the tests' operators may do everything (the rights tests
    // narrow their own); the tests' own tables have no such column.
    QSqlQuery admin(db);
    admin.prepare("UPDATE OPERADOR SET IDADMINISTRADOR = 'S' WHERE CDOPERADOR = ?");
    admin.addBindValue(code);
    admin.exec();
}

// The test tables, operator ANA with password m_secret, and a dispatcher serving the session
// methods; fixtures add their own methods and operators after it.
class SessionMethodsTest : public DispatchedTest {
protected:
    void prepare() override
    {
        createTestTables(*this, m_db, GetParam());
        addOperator(m_db, "ANA", "Ana Souza", m_secret);
        rpc::registerSessionMethods(m_registry);
        startDispatcher();
    }

    QString m_secret = rpc::password::generate(12);
};

} // namespace qpx::test
