/*
 * Adds operators, sets their company rights and administrator flag, and deactivates them, all
 * through inTransaction. Each change first reads the stored state inside the transaction, refuses
 * an unknown or already used code with a message, and returns true without writing when nothing
 * would differ. Otherwise it writes the rows and then the history entry on the same connection, so
 * a failure in either leaves neither. Checks that need no database come before the transaction
 * opens. listOperators only reads and joins the rights to the operators in memory.
 */
#include "audit/Admin.h"
#include "audit/History.h"
#include "audit/Rights.h"
#include "rpc/SessionStore.h"
#include "store/Sql.h"
#include "store/StoreError.h"
#include "store/Transaction.h"
#include <QRegularExpression>

namespace qpx::audit {

namespace {

// Runs change in one transaction; false with the reason when anything fails (nothing stored).
bool inTransaction(QSqlDatabase &db, store::Dialect dialect, QString *error, const std::function<bool()> &change)
{
    // Every return before the commit below leaves tx uncommitted, which is how a refused or failed
    // change is dropped.
    store::Transaction tx(db, dialect);
    if (!tx.isActive()) {
        *error = QStringLiteral("banco de dados ocupado; nada foi alterado");
        return false;
    }
    try {
        // A false from change is a refusal, not a failure: change has already put its own message
        // in *error, so none is set here.
        if (!change())
            return false;
    } catch (const std::exception &e) { // the store's failure
        *error = QStringLiteral("falha ao gravar (%1); nada foi alterado").arg(QString::fromUtf8(e.what()));
        return false;
    }
    if (!tx.commit()) {
        *error = QStringLiteral("falha ao gravar; nada foi alterado");
        return false;
    }
    return true;
}

// An operator's stored flags as text. A NULL column reads as an empty string, so active and admin
// can be empty even when found is true.
struct OperatorRow {
    bool found = false;
    QString active{}, admin{};
};

// Does not filter on IDOPERATIVO: a deactivated operator is found too. The query ends with this
// function, before the caller starts to write.
OperatorRow readOperator(QSqlDatabase &db, const QString &code)
{
    OperatorRow out;
    QSqlQuery q = store::exec(
        db, QStringLiteral("SELECT IDOPERATIVO, IDADMINISTRADOR FROM OPERADOR WHERE CDOPERADOR = :P_CDOPERADOR"),
        {{QStringLiteral(":P_CDOPERADOR"), code}});
    if (q.next())
        out = {true, q.value(0).toString(), q.value(1).toString()};
    return out;
}

// The operator code is left empty, which record stores as NULL: a command line change is
// identified by its origin text alone, in the workstation column.
void recordHere(QSqlDatabase &db, store::Dialect dialect, const HistoryEntry &entry)
{
    record(db, dialect, {}, commandLineOrigin(), {entry});
}

} // namespace

QString commandLineOrigin()
{
    // The "?" stands in only when USER is unset; a USER set to nothing gives "linha de comando
    // ()".
    const QString user = qEnvironmentVariable("USER", QStringLiteral("?"));
    // The fixed text takes 19 characters, so a user name of up to 45 fits whole; a longer one
    // loses its end and the closing parenthesis. record cuts the workstation at the same 64.
    return QStringLiteral("linha de comando (%1)").arg(user).left(64);
}

bool addOperator(QSqlDatabase &db, store::Dialect dialect, const QString &code, const QString &name, bool admin,
                 QString *error)
{
    // Lower case is refused, not converted: "OP1" passes, "op1" does not.
    static const QRegularExpression codeForm(QStringLiteral("^[0-9A-Z]{1,12}$"));
    if (!codeForm.match(code).hasMatch()) {
        *error = QStringLiteral("código de operador inválido: use até 12 letras maiúsculas ou algarismos");
        return false;
    }
    // The length is taken before trimming, so surrounding spaces count towards the 40, although
    // the trimmed name is what gets stored.
    if (name.trimmed().isEmpty() || name.size() > 40) {
        *error = QStringLiteral("informe o nome do operador (até 40 caracteres)");
        return false;
    }
    return inTransaction(db, dialect, error, [&] {
        // A deactivated operator still holds its code, so that code cannot be registered again.
        // Checking first gives the user this message instead of a failed INSERT.
        if (readOperator(db, code).found) {
            *error = QStringLiteral("operador %1 já cadastrado; nada foi alterado").arg(code);
            return false;
        }
        store::exec(db,
                    QStringLiteral("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, IDADMINISTRADOR)"
                                   " VALUES (:P_CDOPERADOR, :P_NMOPERADOR, 'A', :P_ADMIN)"),
                    {{QStringLiteral(":P_CDOPERADOR"), code},
                     {QStringLiteral(":P_NMOPERADOR"), name.trimmed()},
                     {QStringLiteral(":P_ADMIN"), admin ? QStringLiteral("S") : QStringLiteral("N")}});
        // The creation is recorded as a name that had no old value.
        recordHere(db, dialect,
                   {.kind = Event::OperatorChanged,
                    .table = QStringLiteral("OPERADOR"),
                    .key = code,
                    .field = QStringLiteral("NMOPERADOR"),
                    .newValue = name.trimmed()});
        // Administrator status granted at creation gets an entry of its own, of the rights kind,
        // so that a search for rights changes finds it. It reads N to S although the row was
        // inserted with S. Without the flag the name entry is the only one.
        if (admin)
            recordHere(db, dialect,
                       {.kind = Event::RightsChanged,
                        .table = QStringLiteral("OPERADOR"),
                        .key = code,
                        .field = QStringLiteral("IDADMINISTRADOR"),
                        .oldValue = QStringLiteral("N"),
                        .newValue = QStringLiteral("S")});
        return true;
    });
}

// Replaces the operator's whole set of rights on one company. The requested and the stored letters
// are both brought to the order of allRightLetters(), so they can be compared as plain strings.
bool setRights(QSqlDatabase &db, store::Dialect dialect, const QString &code, const QString &company,
               const QString &letters, QString *error)
{
    QString wanted;
    // One unknown letter refuses the whole request before the database is touched. Only the result
    // of rightOf matters here; r is not used further.
    for (QChar c : letters.toUpper()) {
        Right r;
        if (!rightOf(c, &r)) {
            *error = QStringLiteral("direito desconhecido: %1 (use letras de %2)").arg(c).arg(allRightLetters());
            return false;
        }
    }
    // Walking the full list instead of the input sorts the letters and drops repeats: if the list
    // were "ABC", then "ca" and "CAC" would both give "AC". Each letter is therefore inserted once
    // below.
    for (QChar c : allRightLetters())
        if (letters.toUpper().contains(c))
            wanted += c;
    return inTransaction(db, dialect, error, [&] {
        if (!readOperator(db, code).found) {
            *error = QStringLiteral("operador %1 não cadastrado; nada foi alterado").arg(code);
            return false;
        }
        if (!store::selectValue(db, QStringLiteral("SELECT 1 FROM EMPRESA WHERE CDEMPRESA = :P_CDEMPRESA"),
                                {{QStringLiteral(":P_CDEMPRESA"), company}})
                 .isValid()) {
            *error = QStringLiteral("empresa %1 não cadastrada; nada foi alterado").arg(company);
            return false;
        }
        // The rights as stored, one letter per row, put in the same order as wanted. The inner
        // block ends the query before the DELETE on the same table.
        QString before;
        {
            QSqlQuery q = store::exec(db,
                                      QStringLiteral("SELECT IDDIREITO FROM DIREITOOPERADOR WHERE CDOPERADOR = :P_OP"
                                                     " AND CDEMPRESA = :P_EMP"),
                                      {{QStringLiteral(":P_OP"), code}, {QStringLiteral(":P_EMP"), company}});
            QString got;
            while (q.next())
                got += q.value(0).toString().trimmed();
            for (QChar c : allRightLetters())
                if (got.contains(c))
                    before += c;
        }
        // Same set: success, with no rows rewritten and no history entry.
        if (before == wanted)
            return true;
        // The INSERT below takes these two binds by position, so operator and company must stay
        // first and second.
        const store::Binds ofBoth{{QStringLiteral(":P_OP"), code}, {QStringLiteral(":P_EMP"), company}};
        // All rows go and the wanted ones are inserted anew; an empty wanted leaves the operator
        // with no row for this company. If an INSERT fails, the transaction brings the old rights
        // back.
        store::exec(db, QStringLiteral("DELETE FROM DIREITOOPERADOR WHERE CDOPERADOR = :P_OP AND CDEMPRESA = :P_EMP"),
                    ofBoth);
        for (QChar c : wanted)
            store::exec(db,
                        QStringLiteral("INSERT INTO DIREITOOPERADOR (CDOPERADOR, CDEMPRESA, IDDIREITO)"
                                       " VALUES (:P_OP, :P_EMP, :P_DIR)"),
                        {ofBoth[0], ofBoth[1], {QStringLiteral(":P_DIR"), QString(c)}});
        // One entry describes the whole change, with the letters before and after, instead of one
        // for each letter. The key joins both parts of the row's identity: operator OP1 on company
        // 01 gives "OP1|01".
        recordHere(db, dialect,
                   {.kind = Event::RightsChanged,
                    .table = QStringLiteral("DIREITOOPERADOR"),
                    .company = company,
                    .key = code + QLatin1Char('|') + company,
                    .field = QStringLiteral("IDDIREITO"),
                    .oldValue = before,
                    .newValue = wanted});
        return true;
    });
}

bool setAdministrator(QSqlDatabase &db, store::Dialect dialect, const QString &code, bool admin, QString *error)
{
    return inTransaction(db, dialect, error, [&] {
        const OperatorRow row = readOperator(db, code);
        if (!row.found) {
            *error = QStringLiteral("operador %1 não cadastrado; nada foi alterado").arg(code);
            return false;
        }
        const QString flag = admin ? QStringLiteral("S") : QStringLiteral("N");
        // A NULL flag reads as empty and differs from "N", so withdrawing the status from such an
        // operator still writes N and records the change from empty.
        if (row.admin == flag)
            return true;
        store::exec(db, QStringLiteral("UPDATE OPERADOR SET IDADMINISTRADOR = :P_ADMIN WHERE CDOPERADOR = :P_OP"),
                    {{QStringLiteral(":P_ADMIN"), flag}, {QStringLiteral(":P_OP"), code}});
        recordHere(db, dialect,
                   {.kind = Event::RightsChanged,
                    .table = QStringLiteral("OPERADOR"),
                    .key = code,
                    .field = QStringLiteral("IDADMINISTRADOR"),
                    .oldValue = row.admin,
                    .newValue = flag});
        return true;
    });
}

// Marks the operator inactive and keeps the row, its rights and its administrator flag.
bool deactivateOperator(QSqlDatabase &db, store::Dialect dialect, const QString &code, QString *error)
{
    return inTransaction(db, dialect, error, [&] {
        const OperatorRow row = readOperator(db, code);
        if (!row.found) {
            *error = QStringLiteral("operador %1 não cadastrado; nada foi alterado").arg(code);
            return false;
        }
        // An operator already inactive is left as it is: this returns before the sessions are
        // touched and before any entry is recorded.
        if (row.active == QLatin1String("I"))
            return true;
        store::exec(db, QStringLiteral("UPDATE OPERADOR SET IDOPERATIVO = 'I' WHERE CDOPERADOR = :P_OP"),
                    {{QStringLiteral(":P_OP"), code}});
        // Called on the same connection before the commit, so that the flag and the end of the
        // sessions belong to one change.
        rpc::SessionStore::endSessionsOf(db, code);
        recordHere(db, dialect,
                   {.kind = Event::OperatorChanged,
                    .table = QStringLiteral("OPERADOR"),
                    .key = code,
                    .field = QStringLiteral("IDOPERATIVO"),
                    .oldValue = row.active,
                    .newValue = QStringLiteral("I")});
        return true;
    });
}

// Gathers the rights of all operators with one query and then reads the operators, instead of
// querying the rights once for each of them.
QStringList listOperators(QSqlDatabase &db, QString *error)
{
    QStringList out;
    try {
        QHash<QString, QStringList> rights;
        {
            QSqlQuery q = store::exec(db, QStringLiteral("SELECT CDOPERADOR, CDEMPRESA, IDDIREITO FROM DIREITOOPERADOR"
                                                         " ORDER BY CDOPERADOR, CDEMPRESA"));
            // Operator to company to letters. The inner QMap keeps the companies sorted within a
            // line; the order of the outer hash does not matter, because the lines follow the
            // second query.
            QHash<QString, QMap<QString, QString>> letters;
            while (q.next())
                letters[q.value(0).toString()][q.value(1).toString()] += q.value(2).toString().trimmed();
            for (auto it = letters.begin(); it != letters.end(); ++it)
                for (auto c = it->begin(); c != it->end(); ++c) {
                    QString ordered;
                    // The rows come in no set letter order within a company, so the letters are
                    // put in the order setRights uses.
                    for (QChar r : allRightLetters())
                        if (c->contains(r))
                            ordered += r;
                    rights[it.key()].append(c.key() + QLatin1Char('=') + ordered);
                }
        }
        QSqlQuery q = store::exec(db, QStringLiteral("SELECT CDOPERADOR, IDOPERATIVO, IDADMINISTRADOR, NMOPERADOR"
                                                     " FROM OPERADOR ORDER BY CDOPERADOR"));
        while (q.next()) {
            const QString code = q.value(0).toString();
            // The code is padded on the right to 12, the longest addOperator accepts, and the
            // blanks after "ativo" and in place of "administrador" match the longer words, so the
            // names line up.
            QString line = QStringLiteral("%1  %2  %3  %4")
                               .arg(code, -12)
                               .arg(q.value(1).toString() == QLatin1String("I") ? QStringLiteral("inativo")
                                                                                : QStringLiteral("ativo  "))
                               .arg(q.value(2).toString() == QLatin1String("S") ? QStringLiteral("administrador")
                                                                                : QStringLiteral("             "))
                               .arg(q.value(3).toString());
            // An operator without rights ends its line at the name; others go on with, for
            // example, "01=AC 02=A".
            if (rights.contains(code))
                line += QStringLiteral("  ") + rights.value(code).join(QLatin1Char(' '));
            out.append(line);
        }
    } catch (const store::StoreError &e) {
        *error = e.message();
        // An empty list alone does not tell a failure from a table without operators; only a
        // failure sets *error.
        return {};
    }
    return out;
}

} // namespace qpx::audit
