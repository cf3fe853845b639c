/*
 * Writes a client's set of inserts, updates and deletes into one table and refuses it when someone
 * else changed the same data meanwhile. apply is the way in: prepare maps the set's fields to
 * table columns in a Plan, checkRights and lockRows go over the whole set, then the changes run in
 * order, each reading its row again before writing. History entries gather in m_history and are
 * stored last. The first failure stops the run. No transaction is opened or ended here, so the
 * caller has to hold one and roll it back on false.
 */
#include "store/ChangeSetApplier.h"
#include "audit/Rights.h"
#include "store/Sql.h"
#include "store/Statements.h"
#include "store/StoreError.h"
#include "store/TableColumns.h"
#include "wire/DateText.h"
#include <QDebug>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>

namespace qpx::store {

const QString ChangeSetApplier::ConflictMessage =
    QStringLiteral("O registro foi alterado por outro usuário. Recarregue os dados e tente novamente.");

static const QString DuplicateMessage =
    QStringLiteral("Já existe um registro com esta chave. Recarregue os dados e tente novamente.");
static const QString InUseMessage =
    QStringLiteral("O registro não pode ser excluído porque é usado por outros registros.");
// %1 is the field name, both when the set or table lacks the key field and when an insert leaves
// it blank.
static const QString MissingKeyMessage = QStringLiteral("A chave do registro (%1) não foi informada.");
static const QString AuditMessage = QStringLiteral("O operador informado em %1 (%2) não é o operador conectado.");
static const QString WriteFailure =
    QStringLiteral("Não foi possível gravar as alterações. Nenhuma alteração foi gravada.");
static const QString ReferenceMessage =
    QStringLiteral("Um código informado não está cadastrado. Nenhuma alteração foi gravada.");

// Which columns of the set go where, worked out once per set.
struct ChangeSetApplier::Plan {
    QString table;
    QVector<int> keys;       // set indexes of the key fields
    // Parallel to keys. The WHERE clause is built from this list and its values are bound from
    // keys, so the two must keep one order.
    QStringList keyColumns;  // their column names
    QVector<int> columns;    // set indexes of fields that are columns of the table
    QStringList columnNames; // their column names, parallel to columns
    QVector<bool> writable;  // parallel to columns
    QVector<bool> isAudit;   // parallel to columns: audit or stamp, the server's to write
    // A column that takes the operator's code. setIndex is negative when the set does not carry
    // the field; the server writes the column all the same.
    struct Audit {
        AuditColumn col;
        QString column;
        int setIndex;
    };
    QVector<Audit> audit;
    // A column that takes the server's time. It needs no set index, since a value sent by the
    // client is neither compared nor written.
    struct Stamp {
        StampColumn col;
        QString column;
    };
    QVector<Stamp> stamps;
};

// The table name is pasted into the SQL text, where no parameter can stand for it, so only plain
// letters, digits and underscores pass. A name with a dot, such as a.b, is refused.
static bool isIdentifier(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

static bool containsName(const QStringList &list, const QString &name)
{
    return list.contains(name, Qt::CaseInsensitive);
}

static bool blank(const QVariant &v)
{
    return v.isNull() || !v.isValid() || v.toString().trimmed().isEmpty();
}

// Equal as the client would see them: strings without trailing blanks (CHAR columns pad),
// null and empty text alike; floats within rounding; dates in their wire form.
static bool sameValue(FieldType type, const QVariant &a, const QVariant &b)
{
    // An invalid QVariant counts as null, as a value missing from the row would be.
    const bool an = a.isNull() || !a.isValid();
    const bool bn = b.isNull() || !b.isValid();
    switch (type) {
    // "AB" equals "AB  ", and null equals "". Only blanks at the end are cut, so " AB" still
    // differs from "AB".
    case FieldType::String: {
        auto norm = [](const QVariant &v) {
            QString s = v.isNull() ? QString() : v.toString();
            while (!s.isEmpty() && s.back() == QLatin1Char(' '))
                s.chop(1);
            return s;
        };
        return norm(a) == norm(b);
    }
    // Null and 0 are different here. The margin grows with the size of the numbers: at 1,000,000
    // it is 0.001, so a change of 0.01 is still seen; for values up to 1 it is 1e-9.
    case FieldType::Float: {
        if (an || bn)
            return an == bn;
        const double x = a.toDouble(), y = b.toDouble();
        return std::fabs(x - y) <= 1e-9 * std::max({1.0, std::fabs(x), std::fabs(y)});
    }
    case FieldType::DateTime:
        return wire::wireDateText(a) == wire::wireDateText(b);
    // Unlike text, a null blob and an empty one are different.
    case FieldType::Blob:
        if (an || bn)
            return an == bn;
        return a.toByteArray() == b.toByteArray();
    }
    return false;
}

ChangeSetApplier::ChangeSetApplier(QSqlDatabase &db, Dialect dialect, QString operatorCode)
    : m_db(db), m_dialect(dialect), m_operator(std::move(operatorCode))
{}

// Settles all questions of names before any row is touched. The set's fields are matched to the
// real table without regard to case, and the database's own spelling goes into the SQL. Key, audit
// and stamp columns must exist in the table; other fields may be missing from it.
bool ChangeSetApplier::prepare(const TableRules &tableRules, const ChangeSet &set, Plan *plan, QString *error)
{
    if (!isIdentifier(tableRules.table) || tableRules.keyFields.isEmpty()) {
        qWarning() << "change set: bad table tableRules" << tableRules.table;
        *error = WriteFailure;
        return false;
    }
    const QSqlRecord rec = tableColumns(m_db, m_dialect, tableRules.table);
    if (rec.isEmpty()) {
        qWarning() << "change set: table not found" << tableRules.table;
        *error = WriteFailure;
        return false;
    }
    auto columnName = [&](const QString &field) -> QString {
        for (int c = 0; c < rec.count(); ++c)
            if (rec.fieldName(c).compare(field, Qt::CaseInsensitive) == 0)
                return rec.fieldName(c);
        return {};
    };
    plan->table = tableRules.table;
    for (const QString &k : tableRules.keyFields) {
        // Every key field is needed on both sides. Without one the WHERE clause would cover more
        // than one row.
        const int idx = set.indexOf(k);
        const QString col = columnName(k);
        if (idx < 0 || col.isEmpty()) {
            *error = MissingKeyMessage.arg(k);
            return false;
        }
        plan->keys.append(idx);
        plan->keyColumns.append(col);
    }
    for (int i = 0; i < set.fields.size(); ++i) {
        const QString col = columnName(set.fields[i].name);
        if (col.isEmpty())
            continue; // a joined display field: not ours to write
        plan->columns.append(i);
        plan->columnNames.append(col);
        const QString &name = set.fields[i].name;
        // Audit and stamp columns share one flag because both are left out of the client's writes
        // and of the conflict checks.
        bool isAudit = false;
        for (const AuditColumn &a : tableRules.audit)
            isAudit = isAudit || a.name.compare(name, Qt::CaseInsensitive) == 0;
        for (const StampColumn &st : tableRules.stamps)
            isAudit = isAudit || st.name.compare(name, Qt::CaseInsensitive) == 0;
        plan->isAudit.append(isAudit);
        // An empty writable list opens all columns. Otherwise only the listed ones and the keys
        // pass: with writable {A} and key K, A and K are written and B is not. readOnly and the
        // audit flag win over both, even for a key.
        plan->writable.append(!isAudit && !containsName(tableRules.readOnly, name) &&
                              (tableRules.writable.isEmpty() || containsName(tableRules.writable, name) ||
                               containsName(tableRules.keyFields, name)));
    }
    // Looked up in the table and not in the set, because the server fills these columns even when
    // the client never sends them.
    for (const AuditColumn &a : tableRules.audit) {
        const QString col = columnName(a.name);
        if (col.isEmpty()) {
            qWarning() << "change set: audit column not in table" << a.name;
            *error = WriteFailure;
            return false;
        }
        plan->audit.append({a, col, set.indexOf(a.name)});
    }
    for (const StampColumn &st : tableRules.stamps) {
        const QString col = columnName(st.name);
        if (col.isEmpty()) {
            qWarning() << "change set: stamp column not in table" << st.name;
            *error = WriteFailure;
            return false;
        }
        plan->stamps.append({st, col});
    }
    return true;
}

// The server's time for stamp columns, in whole seconds as the wire carries dates.
static QDateTime stampTime()
{
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

// Nulls keep the type of their field, so the driver binds a typed null and not an untyped one.
// Dates go through dateBind, as their form depends on the dialect.
QVariant ChangeSetApplier::bindValue(const Field &f, const QVariant &v) const
{
    const bool isNull = v.isNull() || !v.isValid();
    switch (f.type) {
    case FieldType::String:
        return isNull ? QVariant(QMetaType::fromType<QString>()) : QVariant(v.toString());
    case FieldType::Float:
        return isNull ? QVariant(QMetaType::fromType<double>()) : QVariant(v.toDouble());
    case FieldType::DateTime:
        return dateBind(isNull ? QDateTime() : v.toDateTime(), m_dialect);
    case FieldType::Blob:
        return isNull ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(v.toByteArray());
    }
    return v;
}

// Gives "A = ? AND B = ?" for keys A and B; callers bind the values in the same order. A null key
// value matches no row, since "= NULL" is never true in SQL.
static QString whereKeys(const QStringList &keyColumns)
{
    QStringList parts;
    for (const QString &k : keyColumns)
        parts.append(k + QStringLiteral(" = ?"));
    return parts.join(QStringLiteral(" AND "));
}

// apply compares its final message with this text to tell whether the failure was transient, so
// such failures have to carry it unchanged.
static const QString TransientMessage = TransientFailure().message();

// Turns a driver failure into the user's message; the driver text goes to the log.
static QString describeFailure(const QSqlQuery &q, Dialect dialect)
{
    const QSqlError e = q.lastError();
    qWarning().noquote() << "change set statement failed:" << e.text();
    switch (SqlDialect::of(dialect).classify(e)) {
    case SqlDialect::Failure::Duplicate:
        return DuplicateMessage;
    case SqlDialect::Failure::MissingReference:
        return ReferenceMessage;
    case SqlDialect::Failure::Transient:
        return TransientMessage;
    case SqlDialect::Failure::CannotWrite:
        return cannotWriteMessage();
    case SqlDialect::Failure::Other:
        break;
    }
    return WriteFailure;
}

// Reads the row named by the change's old key, locking it where the dialect can. current follows
// the order of plan.columns, so current[i] belongs to columns[i]. A missing row is no failure: the
// result is true with *found false, and each caller decides what that means.
bool ChangeSetApplier::readCurrent(const Plan &plan, const ChangeSet::Change &c, QVariantList *current, bool *found,
                                   QString *error)
{
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                      .arg(plan.columnNames.join(QStringLiteral(", ")), plan.table, whereKeys(plan.keyColumns));
    sql += SqlDialect::of(m_dialect).rowLock();
    QSqlQuery q(m_db);
    const detail::ParkOnFailure parked(m_db, q);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        *error = describeFailure(q, m_dialect);
        return false;
    }
    // The key comes from oldValues, because an update may be changing the key itself.
    for (int k : plan.keys)
        q.addBindValue(bindValue(fieldOf(k), c.oldValues[k]));
    if (!q.exec()) {
        *error = describeFailure(q, m_dialect);
        return false;
    }
    *found = q.next();
    current->clear();
    if (*found)
        for (int i = 0; i < plan.columns.size(); ++i)
            current->append(q.value(i));
    return true;
}

// Refuses a change that claims another operator's name. A blank or unchanged value passes, since
// the server writes its own operator code and not the one sent.
bool ChangeSetApplier::checkAudit(const Plan &plan, const ChangeSet::Change &c, QString *error) const
{
    for (const Plan::Audit &a : plan.audit) {
        if (a.setIndex < 0)
            continue;
        const QVariant &nv = c.newValues[a.setIndex];
        // An insert has no earlier value to compare, so whatever it carries counts as changed.
        const bool changed =
            c.op == ChangeSet::Op::Insert || !sameValue(FieldType::String, c.oldValues[a.setIndex], nv);
        if (!changed || blank(nv))
            continue;
        // On insert only columns filled at insert are checked. On update each audit column is,
        // also one that updates do not write: changing it from "A" to "B" while "C" is connected
        // is refused.
        const bool applies = c.op == ChangeSet::Op::Insert ? a.col.onInsert : true;
        if (applies && nv.toString().trimmed() != m_operator) {
            *error = AuditMessage.arg(a.col.name, nv.toString().trimmed());
            return false;
        }
    }
    return true;
}

bool ChangeSetApplier::applyInsert(const Plan &plan, const ChangeSet::Change &c, QString *error)
{
    for (int k : plan.keys)
        if (blank(c.newValues[k])) {
            *error = MissingKeyMessage.arg(fieldOf(k).name);
            return false;
        }
    if (!checkAudit(plan, c, error))
        return false;
    // readCurrent searches by old values, and an insert has its key in the new ones, so a copy
    // with these swapped in is searched for.
    ChangeSet::Change probe = c;
    probe.oldValues = c.newValues;
    QVariantList current;
    bool found = false;
    if (!readCurrent(plan, probe, &current, &found, error))
        return false;
    // Catches the usual duplicate before the insert. One that appears after this look fails in the
    // database and gets the same message through describeFailure.
    if (found) {
        *error = DuplicateMessage;
        return false;
    }
    QStringList cols, marks;
    QVariantList values;
    // Audit and stamp columns are never marked writable, so the two loops below cannot name a
    // column a second time. cols, marks and values grow together and must stay in step, as the
    // values are bound by position.
    for (int i = 0; i < plan.columns.size(); ++i) {
        if (!plan.writable[i])
            continue;
        cols.append(plan.columnNames[i]);
        marks.append(QStringLiteral("?"));
        values.append(bindValue(fieldOf(plan.columns[i]), c.newValues[plan.columns[i]]));
    }
    for (const Plan::Audit &a : plan.audit) {
        if (!a.col.onInsert)
            continue;
        cols.append(a.column);
        marks.append(QStringLiteral("?"));
        values.append(m_operator);
    }
    for (const Plan::Stamp &st : plan.stamps) {
        if (!st.col.onInsert)
            continue;
        cols.append(st.column);
        marks.append(QStringLiteral("?"));
        values.append(dateBind(stampTime(), m_dialect));
    }
    QSqlQuery q(m_db);
    const detail::ParkOnFailure parked(m_db, q);
    if (!q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(plan.table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))))) {
        *error = describeFailure(q, m_dialect);
        return false;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        *error = describeFailure(q, m_dialect);
        return false;
    }
    // Counted only after success. apply does not reset the counters, so they add up over several
    // sets given to one applier.
    ++m_inserted;
    return true;
}

// Compares three versions of each column: what the client read, what it sends and what the row
// holds now. Only the columns the client changed are checked and written, so two users may alter
// different columns of one row without a conflict.
bool ChangeSetApplier::applyUpdate(const Plan &plan, const ChangeSet::Change &c, QString *error)
{
    if (!checkAudit(plan, c, error))
        return false;
    QVariantList current;
    bool found = false;
    if (!readCurrent(plan, c, &current, &found, error))
        return false;
    // The old key finds nothing: the row was deleted or its key was changed since the client read
    // it.
    if (!found) {
        *error = ConflictMessage;
        return false;
    }
    QStringList sets;
    QVariantList values;
    // With "A" read and "B" sent, a row now holding "C" is a conflict. With "A" read and "A" sent,
    // the "C" is left alone and the loop goes on.
    for (int i = 0; i < plan.columns.size(); ++i) {
        const int f = plan.columns[i];
        const FieldType type = fieldOf(f).type;
        // Audit columns are the server's to write; the client stamps them at every save.
        if (plan.isAudit[i] || sameValue(type, c.oldValues[f], c.newValues[f]))
            continue;
        // Someone else changed what this user changes: refuse rather than overwrite.
        if (!sameValue(type, current[i], c.oldValues[f])) {
            *error = ConflictMessage;
            return false;
        }
        // Tested after the conflict check, so a changed column that may not be written is dropped
        // silently but can still raise a conflict.
        if (!plan.writable[i])
            continue;
        sets.append(plan.columnNames[i] + QStringLiteral(" = ?"));
        values.append(bindValue(fieldOf(f), c.newValues[f]));
    }
    if (sets.isEmpty())
        return true; // nothing of this table changed (only display fields)
    // Added only once a real change is known, so a save that changes nothing leaves operator and
    // time as they were.
    for (const Plan::Audit &a : plan.audit) {
        if (!a.col.onUpdate)
            continue;
        sets.append(a.column + QStringLiteral(" = ?"));
        values.append(m_operator);
    }
    for (const Plan::Stamp &st : plan.stamps) {
        if (!st.col.onUpdate)
            continue;
        sets.append(st.column + QStringLiteral(" = ?"));
        values.append(dateBind(stampTime(), m_dialect));
    }
    QSqlQuery q(m_db);
    const detail::ParkOnFailure parked(m_db, q);
    if (!q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                       .arg(plan.table, sets.join(QStringLiteral(", ")), whereKeys(plan.keyColumns)))) {
        *error = describeFailure(q, m_dialect);
        return false;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    // The SET values come first and the key last, as the marks stand in the text. The old key is
    // bound, so a row whose key changes is still found.
    for (int k : plan.keys)
        q.addBindValue(bindValue(fieldOf(k), c.oldValues[k]));
    if (!q.exec()) {
        *error = describeFailure(q, m_dialect);
        return false;
    }
    // Exactly one row must be hit; none or several counts as a conflict.
    if (q.numRowsAffected() != 1) {
        *error = ConflictMessage;
        return false;
    }
    ++m_updated;
    return true;
}

// Stricter than an update: every table column in the set, apart from audit and stamp ones, must
// still hold what the client read. A delete would otherwise remove a change the user never saw.
bool ChangeSetApplier::applyDelete(const Plan &plan, const ChangeSet::Change &c, QString *error)
{
    QVariantList current;
    bool found = false;
    if (!readCurrent(plan, c, &current, &found, error))
        return false;
    if (!found) {
        *error = ConflictMessage;
        return false;
    }
    for (int i = 0; i < plan.columns.size(); ++i) {
        const int f = plan.columns[i];
        // The server stamps the audit columns after the client read the row: a row just stored
        // still holds the client's blanks there, and that is no change by someone else.
        if (plan.isAudit[i])
            continue;
        if (!sameValue(fieldOf(f).type, current[i], c.oldValues[f])) {
            *error = ConflictMessage;
            return false;
        }
    }
    QSqlQuery q(m_db);
    const detail::ParkOnFailure parked(m_db, q);
    if (!q.prepare(QStringLiteral("DELETE FROM %1 WHERE %2").arg(plan.table, whereKeys(plan.keyColumns)))) {
        *error = describeFailure(q, m_dialect);
        return false;
    }
    for (int k : plan.keys)
        q.addBindValue(bindValue(fieldOf(k), c.oldValues[k]));
    if (!q.exec()) {
        // On a delete a reference failure means that other rows still point at this one, so the
        // text about an unknown code is replaced by the one about a row in use.
        const QString why = describeFailure(q, m_dialect);
        *error = why == ReferenceMessage ? InUseMessage : why;
        return false;
    }
    if (q.numRowsAffected() != 1) {
        *error = ConflictMessage;
        return false;
    }
    ++m_deleted;
    return true;
}

// Rows of a company go by the rights of the operator there: an asset by the kind of change, the
// rows that hang from it (its details) as an alteration of the asset, an inclusion also taking
// new detail rows.
bool ChangeSetApplier::checkRights(const Plan &plan, QString *error)
{
    // Without a call scope no rights are looked up and every change is allowed; noteHistory
    // likewise records nothing then.
    if (!audit::CallScope::current())
        return true;
    const int companyField = m_set->indexOf(QStringLiteral("CDEMPRESA"));
    if (companyField < 0)
        return true; // a shared register
    const bool isAsset = plan.table.compare(QLatin1String("BEMATIVO"), Qt::CaseInsensitive) == 0;
    // Rights are read once per company for the whole set. Names are trimmed first, so "01" and "01
    // " share an entry.
    QHash<QString, QString> rightsOf; // company → letters
    // Either right is enough, and a refusal names the first. Callers with no alternative pass the
    // same right twice.
    const auto allowed = [&](const QVariant &value, audit::Right right, audit::Right alternative) {
        const QString company = value.toString().trimmed();
        auto it = rightsOf.find(company);
        if (it == rightsOf.end())
            it = rightsOf.insert(company, audit::rightsIn(m_db, m_operator, company));
        if (it->contains(QChar(char(right))) || it->contains(QChar(char(alternative))))
            return true;
        *error = audit::refusal(m_operator, company, right);
        return false;
    };
    using audit::Right;
    for (const ChangeSet::Change &c : m_set->changes) {
        switch (c.op) {
        case ChangeSet::Op::Insert:
            // A new asset needs Include. A new detail row passes with Alter or with Include.
            if (!allowed(c.newValues.value(companyField), isAsset ? Right::Include : Right::Alter, Right::Include))
                return false;
            break;
        case ChangeSet::Op::Update: {
            if (!allowed(c.oldValues.value(companyField), Right::Alter, Right::Alter))
                return false;
            // Moving a row to another company needs Alter there as well as in the company it
            // leaves. value gives an invalid QVariant when the row holds no such position, and
            // then there is nothing more to check.
            const QVariant &moved = c.newValues.value(companyField);
            if (moved.isValid() && !allowed(moved, Right::Alter, Right::Alter))
                return false;
            break;
        }
        case ChangeSet::Op::Delete:
            if (!allowed(c.oldValues.value(companyField), isAsset ? Right::Delete : Right::Alter,
                         isAsset ? Right::Delete : Right::Alter))
                return false;
            break;
        }
    }
    return true;
}

// One entry per row included or deleted, one per field altered (the server's own audit columns
// aside: the entry already names who and when).
void ChangeSetApplier::noteHistory(const Plan &plan, const ChangeSet::Change &c)
{
    if (!audit::CallScope::current())
        return;
    // An inserted row has only its new key. For the others the old one is used, so an update that
    // changes the key is filed under the key the row had before.
    const QVariantList &keyRow = c.op == ChangeSet::Op::Insert ? c.newValues : c.oldValues;
    QStringList key;
    // Several key fields become one text, such as 01|000123.
    for (int k : plan.keys)
        key.append(audit::historyText(keyRow.value(k)));
    const int companyField = m_set->indexOf(QStringLiteral("CDEMPRESA"));
    audit::HistoryEntry base{.table = plan.table,
                             .company = companyField < 0 ? QString() : audit::historyText(keyRow.value(companyField)),
                             .key = key.join(QLatin1Char('|'))};
    if (c.op != ChangeSet::Op::Update) {
        base.kind = c.op == ChangeSet::Op::Insert ? audit::Event::Inserted : audit::Event::Deleted;
        m_history.append(base);
        return;
    }
    for (int i = 0; i < plan.columns.size(); ++i) {
        const int f = plan.columns[i];
        // The same tests as in applyUpdate, so an entry stands for a column that was really
        // written. An update that wrote nothing adds no entry.
        if (plan.isAudit[i] || !plan.writable[i] || sameValue(fieldOf(f).type, c.oldValues[f], c.newValues[f]))
            continue;
        audit::HistoryEntry e = base;
        e.kind = audit::Event::Altered;
        e.field = plan.columnNames[i].toUpper();
        e.oldValue = audit::historyText(c.oldValues[f]);
        e.newValue = audit::historyText(c.newValues[f]);
        m_history.append(e);
    }
}

// The old keys of the set's updates and deletes, each once, in one order every writer shares.
static QVector<QVariantList> keysInLockOrder(const QVector<int> &keys, const ChangeSet &set)
{
    QVector<QVariantList> out;
    for (const ChangeSet::Change &c : set.changes) {
        // An insert has no row to lock yet.
        if (c.op == ChangeSet::Op::Insert)
            continue;
        QVariantList key;
        for (int k : keys)
            key.append(c.oldValues[k]);
        out.append(key);
    }
    // Compares the keys as text, field by field, so "10" comes before "9". The order need not make
    // sense to people; it only has to be the same for every set.
    const auto less = [](const QVariantList &a, const QVariantList &b) {
        for (int i = 0; i < a.size(); ++i) {
            const QString x = a[i].toString(), y = b[i].toString();
            if (x != y)
                return x < y;
        }
        return false;
    };
    std::sort(out.begin(), out.end(), less);
    // Two changes to one row leave equal keys next to each other after the sort, and one is kept.
    out.erase(std::unique(out.begin(), out.end(),
                          [&](const QVariantList &a, const QVariantList &b) { return !less(a, b) && !less(b, a); }),
              out.end());
    return out;
}

// Locks the rows the set changes before changing any, in key order, so that two sets over the
// same rows wait for each other instead of each holding what the other needs. (Where the
// dialect has no row lock, its write transaction already excludes every other writer.)
bool ChangeSetApplier::lockRows(const Plan &plan, QString *error)
{
    const QString lock = SqlDialect::of(m_dialect).rowLock();
    if (lock.isEmpty())
        return true;
    const QVector<QVariantList> keys = keysInLockOrder(plan.keys, *m_set);
    if (keys.isEmpty())
        return true;
    // One prepared statement serves all keys; binding by position replaces the previous key's
    // values at each round.
    QSqlQuery q(m_db);
    const detail::ParkOnFailure parked(m_db, q);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(plan.table, whereKeys(plan.keyColumns)) + lock)) {
        *error = describeFailure(q, m_dialect);
        return false;
    }
    for (const QVariantList &key : keys) {
        for (int i = 0; i < key.size(); ++i)
            q.bindValue(i, bindValue(fieldOf(plan.keys[i]), key[i]));
        // A key without a row is no failure here. The change itself finds that out later in
        // readCurrent and answers with a conflict.
        if (!q.exec()) {
            *error = describeFailure(q, m_dialect);
            return false;
        }
    }
    return true;
}

bool ChangeSetApplier::apply(const TableRules &tableRules, ChangeSet &set, QString *error)
{
    // The helpers write *error without testing it, so they get this local text; the caller's
    // pointer may be null and is filled only at the end.
    QString why;
    Plan plan;
    // Points at the caller's set for the length of this call. It has to be set before checkRights
    // and lockRows, which read it.
    m_set = &set;
    m_history.clear();
    // The order matters: the plan comes first because the others need it, and rights are checked
    // before any row is locked, so a refused operator holds up nobody.
    bool ok = prepare(tableRules, set, &plan, &why) && checkRights(plan, &why) && lockRows(plan, &why);
    for (int i = 0; ok && i < set.changes.size(); ++i) {
        ChangeSet::Change &c = set.changes[i];
        // Runs just before its own change, when the earlier ones of the set are already written.
        // Returning false stops the set with the reason it gave.
        if (tableRules.beforeChange && !tableRules.beforeChange(c, set, &why)) {
            ok = false;
            break;
        }
        switch (c.op) {
        case ChangeSet::Op::Insert:
            ok = applyInsert(plan, c, &why);
            break;
        case ChangeSet::Op::Update:
            ok = applyUpdate(plan, c, &why);
            break;
        case ChangeSet::Op::Delete:
            ok = applyDelete(plan, c, &why);
            break;
        }
        // Noted only after the row was written, so a refused change leaves no entry.
        if (ok)
            noteHistory(plan, c);
    }
    // Stored through the same connection as the changes, so in the caller's transaction both are
    // kept or both are lost.
    if (ok && !m_history.isEmpty()) {
        const audit::CallScope *scope = audit::CallScope::current();
        try {
            audit::record(m_db, m_dialect, m_operator, scope ? scope->address() : QString(), m_history);
        } catch (const StoreError &e) {
            qWarning().noquote() << "history not written:" << e.message();
            // The exception is turned into the same two messages a failed statement gives, with
            // the connection's last error deciding whether trying again makes sense.
            why = isTransientFailure(m_db.lastError(), m_dialect) ? TransientMessage : WriteFailure;
            ok = false;
        }
    }
    m_set = nullptr;
    // Set anew at each call, so it describes the latest set only; a success clears it.
    m_transient = !ok && why == TransientMessage;
    if (!ok && error)
        *error = why;
    return ok;
}

} // namespace qpx::store
