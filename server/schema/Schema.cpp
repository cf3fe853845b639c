/*
 * Brings a database's schema up to date from numbered SQL texts built in as resources. migrate
 * collects the texts for the engine, sorts them by number, compares them with the highest version
 * stored in SCHEMA_VERSION and hands each newer one to applyOne, which runs its statements and
 * records its number in one transaction. The version is read once without a lock to plan the work,
 * then again under the lock for each migration. runSteps applies the same all-or-nothing rule to a
 * list of statements given by the caller.
 */
#include "schema/Schema.h"
#include "store/TableColumns.h"
#include "store/Transaction.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

// The SQL texts are resources of this static library: register them explicitly, or the linker
// drops them.
static void initSchemaResources()
{
    // Q_INIT_RESOURCE declares a function where it is used, so it has to stand outside the
    // namespace below. The static local makes it run once, at the first call.
    static const bool done = [] {
        Q_INIT_RESOURCE(schema);
        return true;
    }();
    Q_UNUSED(done);
}

namespace qpx::schema {

using store::Dialect;

namespace {

struct Migration {
    int version = 0;
    QString name;        // file name
    QString path;        // resource path
    bool tokens = false; // single source: type tokens to translate
};

// The single-source migrations, and (for a transition) pairs written per engine.
const QString SingleSourceFolder = QStringLiteral(":/schema/migrations");

// Any dialect other than SQLite gets the PostgreSQL folder.
QString engineFolderOf(Dialect d)
{
    return d == Dialect::SQLite ? QStringLiteral(":/schema/sqlite") : QStringLiteral(":/schema/postgres");
}

// The four leading digits become the version, so 0012_x.sql yields 12. Names of another shape are
// skipped without a message, and a folder that does not exist adds nothing.
void addMigrationsIn(const QString &folder, bool tokens, QVector<Migration> *list)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})_.+\\.sql$"));
    const QDir dir(folder);
    for (const QString &file : dir.entryList(QDir::Files, QDir::Name)) {
        const auto m = pattern.match(file);
        if (m.hasMatch())
            list->append({m.captured(1).toInt(), file, dir.filePath(file), tokens});
    }
}

// NNNN_name.sql of both forms, in version order. False, with the reason, when a number is
// used twice (a single source and a pair, or two files of one form).
bool migrationsFor(Dialect d, QVector<Migration> *list, QString *error)
{
    initSchemaResources();
    list->clear();
    addMigrationsIn(SingleSourceFolder, true, list);
    addMigrationsIn(engineFolderOf(d), false, list);
    std::sort(list->begin(), list->end(), [](const Migration &a, const Migration &b) { return a.version < b.version; });
    // After the sort equal numbers stand side by side, so comparing neighbours finds every
    // duplicate. The list stays filled on false; the callers here then leave it unused.
    for (int i = 1; i < list->size(); ++i)
        if ((*list)[i].version == (*list)[i - 1].version) {
            if (error)
                *error = QStringLiteral("Migração %1 definida duas vezes (%2 e %3).")
                             .arg((*list)[i].version)
                             .arg((*list)[i - 1].path, (*list)[i].path);
            return false;
        }
    return true;
}

// Full-line comments go first (they may hold ';'), then the text is cut after every ';' that
// ends a line. Pieces with nothing but blanks are dropped.
QStringList statementsOf(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().startsWith(QLatin1String("--")))
            lines.append(line);
    }
    QStringList statements;
    QString current;
    for (const QString &line : std::as_const(lines)) {
        const QString trimmed = line.trimmed();
        current += line + QLatin1Char('\n');
        // A ';' inside a line does not cut: "A; B;" on one line stays one piece, and so does a
        // line with a comment after its ';'. A statement with inner ';' must therefore not end a
        // line with one.
        if (trimmed.endsWith(QLatin1Char(';'))) {
            QString stmt = current.trimmed();
            // The piece ends in the ';' just found, so one character goes. A line holding only ';'
            // leaves nothing and is dropped.
            stmt.chop(1);
            if (!stmt.trimmed().isEmpty())
                statements.append(stmt);
            current.clear();
        }
    }
    // A last statement without its ';' still counts.
    if (!current.trimmed().isEmpty())
        statements.append(current.trimmed());
    return statements;
}

// For statements without parameters. The reason quotes the first 200 characters, so that the
// failing piece of a migration can be told from the others.
bool run(QSqlDatabase &db, const QString &sql, QString *error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text() + QLatin1String(" — ") + sql.left(200);
    return false;
}

QString versionTableSql(Dialect d)
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS SCHEMA_VERSION ("
                          " NRVERSAO INTEGER NOT NULL PRIMARY KEY,"
                          " NMMIGRACAO VARCHAR(100) NOT NULL,"
                          " DTAPLICACAO %1 NOT NULL)")
        .arg(store::SqlDialect::of(d).columnType(QStringLiteral("DATETIME")));
}

// *exists is written only when this returns true. The first column of the dialect's query is read
// as a count, anything above 0 meaning yes.
bool tableExists(QSqlDatabase &db, Dialect d, const QString &table, bool *exists, QString *error)
{
    QSqlQuery q(db);
    q.prepare(store::SqlDialect::of(d).tableExistsSql());
    q.addBindValue(table.toUpper());
    if (!q.exec() || !q.next()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    *exists = q.value(0).toInt() > 0;
    return true;
}

// MAX over an empty table still returns one row, holding NULL, and that is version 0. -1 is kept
// for failures, so callers test for a negative number.
int readVersion(QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT MAX(NRVERSAO) FROM SCHEMA_VERSION")) || !q.next()) {
        if (error)
            *error = q.lastError().text();
        return -1;
    }
    return q.value(0).isNull() ? 0 : q.value(0).toInt();
}

bool readText(const QString &path, QString *text, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Migração %1 não encontrada.").arg(path);
        return false;
    }
    *text = QString::fromUtf8(f.readAll());
    return true;
}

// One migration in its own transaction, re-checking the version under the lock so that a
// concurrent runner that got there first is not repeated.
bool applyOne(QSqlDatabase &db, Dialect d, const Migration &m, QString *error)
{
    // Reading and translating come before the transaction, so a text that cannot be read never
    // takes the lock.
    QString text;
    if (!readText(m.path, &text, error))
        return false;
    if (m.tokens)
        text = store::SqlDialect::of(d).translateSchema(text);
    store::Transaction tx(db, d);
    if (!tx.isActive()) {
        if (error)
            *error = tx.error();
        return false;
    }
    // Lock first, then make sure the table exists, then read the version: read before the lock,
    // the version could be out of date by the time the statements run. An empty lock text means
    // there is nothing to execute here.
    const QString lock = store::SqlDialect::of(d).migrationLock();
    if (!lock.isEmpty() && !run(db, lock, error))
        return false;
    if (!run(db, versionTableSql(d), error))
        return false;
    const int current = readVersion(db, error);
    if (current < 0)
        return false;
    // Another runner was faster: if 5 is read here for migration 5, none of its statements run and
    // the transaction is just closed.
    if (current >= m.version)
        return tx.commit();
    for (const QString &stmt : statementsOf(text)) {
        if (!run(db, stmt, error)) {
            if (error)
                *error = QStringLiteral("Migração %1: %2").arg(m.name, *error);
            return false;
        }
    }
    // The row goes in after the last statement and before the commit, so the number is recorded
    // together with its changes or not at all.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO SCHEMA_VERSION (NRVERSAO, NMMIGRACAO, DTAPLICACAO) VALUES (?, ?, ?)"));
    q.addBindValue(m.version);
    q.addBindValue(m.name);
    q.addBindValue(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    q.finish();
    if (!tx.commit()) {
        if (error)
            *error = tx.error();
        return false;
    }
    return true;
}

} // namespace

// Counts from the shared folder and the SQLite one, so the answer holds for PostgreSQL only while
// its folder ends at the same number. Duplicate numbers give 0, as an empty list does.
int latestVersion()
{
    QVector<Migration> list;
    if (!migrationsFor(Dialect::SQLite, &list, nullptr))
        return 0;
    return list.isEmpty() ? 0 : list.last().version;
}

// Looks for the table before reading it, so a database without SCHEMA_VERSION is version 0 and not
// an error. Nothing is created here.
int currentVersion(QSqlDatabase &db, Dialect dialect, QString *error)
{
    bool exists = false;
    if (!tableExists(db, dialect, QStringLiteral("SCHEMA_VERSION"), &exists, error))
        return -1;
    return exists ? readVersion(db, error) : 0;
}

bool migrate(QSqlDatabase &db, Dialect dialect, QString *error)
{
    QVector<Migration> list;
    if (!migrationsFor(dialect, &list, error))
        return false;
    if (list.isEmpty()) {
        if (error)
            *error = QStringLiteral("Nenhuma migração do esquema foi encontrada.");
        return false;
    }
    const int current = currentVersion(db, dialect, error);
    if (current < 0)
        return false;
    if (current > list.last().version) {
        if (error)
            *error = QStringLiteral("O banco de dados está na versão %1 do esquema, mais nova que a"
                                    " deste servidor (%2).")
                         .arg(current)
                         .arg(list.last().version);
        return false;
    }
    // With 3 recorded and files 1 to 5, 4 and 5 run; if 5 fails, 4 stays. Only the highest
    // recorded number counts: at version 12 a file 0011 added later is skipped, so a new migration
    // needs a number above those already applied.
    for (const Migration &m : list) {
        if (m.version <= current)
            continue;
        // The result is held back so that schemaChanged runs before either way out.
        const bool applied = applyOne(db, dialect, m, error);
        store::schemaChanged(); // even a failed one may have been half-seen by a reader
        if (!applied)
            return false;
    }
    return true;
}

// The steps are UTF-8 texts without parameters. An empty list opens and commits a transaction and
// returns true.
bool runSteps(QSqlDatabase &db, store::Dialect dialect, std::span<const char *const> steps, QString *error)
{
    store::Transaction tx(db, dialect);
    if (!tx.isActive()) {
        if (error)
            *error = tx.error();
        return false;
    }
    for (const char *step : steps) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromUtf8(step))) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
    }
    if (!tx.commit()) {
        if (error)
            *error = tx.error();
        return false;
    }
    return true;
}

} // namespace qpx::schema
