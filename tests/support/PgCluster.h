#pragma once
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace qpx::test {

// A throwaway PostgreSQL 15 cluster for tests, started on first use and stopped when the
// test program ends. Runs initdb/pg_ctl from /usr/lib/postgresql/15/bin as a non-root user
// (as "postgres" through runuser when the tests run as root), with its data and unix socket
// under /tmp, listening on no TCP address, on an ephemeral port number.
// When QPX_PG_DSN is set, that cluster is used instead (its user must be allowed CREATE
// DATABASE). Tests call available() and GTEST_SKIP with whyUnavailable() when false.
class PgCluster {
public:
    static PgCluster &shared();
    ~PgCluster();

    bool available() const { return m_ok; }
    const QString &whyUnavailable() const { return m_why; }

    // Creates an empty database with a fresh name and answers its DSN (libpq key=value form,
    // or a URL when QPX_PG_DSN is one). Empty, with *error, on failure.
    QString createDatabase(QString *error);

private:
    PgCluster();
    bool start();
    bool runAsOwner(const QStringList &command, QString *output, int timeoutMs = 60000) const;
    bool psql(const QString &sql, QString *error) const;
    QString dsnFor(const QString &dbName) const;

    bool m_ok = false;
    bool m_owned = false; // we started it: we stop it
    QString m_why;
    QString m_externalDsn;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_dataDir;
    int m_port = 0;
    int m_dbCounter = 0;
};

} // namespace qpx::test
