#pragma once
#include "store/Dialect.h"
#include <QSqlDatabase>
#include <QString>
#include <span>

// The database schema of the register and its demo data.
//
// The schema lives in numbered SQL texts, one per dialect (resources :/schema/sqlite/NNNN_*.sql
// and :/schema/postgres/NNNN_*.sql). Table SCHEMA_VERSION records which of them a database has.
// Every function here works on an open connection owned by the caller, runs its writes in
// transactions of its own (so the caller must not hold one) and reports failures through
// *error (may be null) with false; a failure leaves nothing half-applied.
namespace qpx::schema {

// Highest migration number this build knows.
int latestVersion();

// Version recorded in the database; 0 for an empty database, -1 (and *error) when it cannot be
// read.
int currentVersion(QSqlDatabase &db, store::Dialect dialect, QString *error);

// Applies the missing migrations in order, each in its own transaction together with its
// SCHEMA_VERSION row. Idempotent; safe when several processes run it at once (SQLite: write
// lock; PostgreSQL: advisory lock). Refuses a database newer than this build.
bool migrate(QSqlDatabase &db, store::Dialect dialect, QString *error);

// Fills the demo register (companies "01" and "02", their registers, a few hundred assets with
// their detail rows). A no-op returning true when the demo data are already there; refuses a
// database that holds other companies. Operators get no password (HASHSENHA stays null).
bool fillDemo(QSqlDatabase &db, store::Dialect dialect, QString *error);
// A demo database of an earlier build: its operator "DEMO" becomes 000000000099 (a no-op
// anywhere else). Run by fillDemo.
bool upgradeDemoOperator(QSqlDatabase &db, store::Dialect dialect, QString *error);
// The demo operators' rights: 000000000099 administrator, 000000000098 (created when missing)
// consults company 01 only. A no-op outside a demo database; run by fillDemo.
bool ensureDemoRights(QSqlDatabase &db, store::Dialect dialect, QString *error);
// Runs the statements in order in one transaction; false with the reason at the first failure.
bool runSteps(QSqlDatabase &db, store::Dialect dialect, std::span<const char *const> steps, QString *error);

// Adds count assets to company (two characters), every column of BEMATIVO filled, with the
// incoming invoices they come from. Creates the company and the registers the assets refer to
// when missing. Numbers continue after the company's last asset. One transaction; meant for
// benchmarks and load tests (100,000 assets take seconds, not minutes).
bool fillAssets(QSqlDatabase &db, store::Dialect dialect, const QString &company, int count, QString *error);

// Brings the planner's statistics up to date (ANALYZE) after a bulk load: without them SQLite
// plans from defaults that suit no company size. Outside any transaction.
bool refreshStatistics(QSqlDatabase &db, store::Dialect dialect, QString *error);

} // namespace qpx::schema
