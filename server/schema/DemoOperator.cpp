/*
 * Changes an operator's key by copying the row under the new code, pointing the referring columns
 * at the copy and then deleting the old row. A probe decides first whether there is anything to
 * do; the steps then run in order in one transaction, and the first failure returns without a
 * commit. The function may be called again on a database that is already converted, where it costs
 * one query.
 */
#include "schema/Schema.h"
#include "store/Transaction.h"
#include <QSqlError>
#include <QSqlQuery>

// Demo databases written by earlier builds named their demo operator "DEMO", a code no short
// form can reach (operator codes are twelve characters, zero-padded). Their operator takes the
// current code, with its password and everything it is recorded on; its sessions end.

namespace qpx::schema {

bool upgradeDemoOperator(QSqlDatabase &db, store::Dialect dialect, QString *error)
{
    // The order matters. The copy comes first, so the updates have a row to point at, and the old
    // row goes last, because the updates check that it still exists. The conditions also compare
    // the operator's name: if 000000000099 belongs to an operator with another name, the insert
    // adds nothing, the later steps match no rows, and DEMO stays as it was. If the copy already
    // exists, the insert is skipped and the remaining steps still run.
    static const char *const steps[] = {
        "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, HASHSENHA) SELECT '000000000099', NMOPERADOR, IDOPERATIVO, HASHSENHA FROM OPERADOR WHERE CDOPERADOR = 'DEMO' AND NMOPERADOR = 'Operador de Demonstração' AND NOT EXISTS (SELECT 1 FROM OPERADOR WHERE CDOPERADOR = '000000000099')",
        "UPDATE BEMATIVO SET CDOPERADOR = '000000000099' WHERE CDOPERADOR = 'DEMO' AND EXISTS (SELECT 1 FROM OPERADOR WHERE CDOPERADOR = '000000000099' AND NMOPERADOR = 'Operador de Demonstração') AND EXISTS (SELECT 1 FROM OPERADOR WHERE CDOPERADOR = 'DEMO' AND NMOPERADOR = 'Operador de Demonstração')",
        "UPDATE BEMATIVO SET CDOPERINCBEM = '000000000099' WHERE CDOPERINCBEM = 'DEMO' AND EXISTS (SELECT 1 FROM OPERADOR WHERE CDOPERADOR = '000000000099' AND NMOPERADOR = 'Operador de Demonstração') AND EXISTS (SELECT 1 FROM OPERADOR WHERE CDOPERADOR = 'DEMO' AND NMOPERADOR = 'Operador de Demonstração')",
        "UPDATE BEMATIVO SET CDOPERATUBEM = '000000000099' WHERE CDOPERATUBEM = 'DEMO' AND EXISTS (SELECT 1 FROM OPERADOR WHERE CDOPERADOR = '000000000099' AND NMOPERADOR = 'Operador de Demonstração') AND EXISTS (SELECT 1 FROM OPERADOR WHERE CDOPERADOR = 'DEMO' AND NMOPERADOR = 'Operador de Demonstração')",
        "UPDATE SETOR SET CDOPERESPBEM = '000000000099' WHERE CDOPERESPBEM = 'DEMO' AND EXISTS (SELECT 1 FROM OPERADOR WHERE CDOPERADOR = '000000000099' AND NMOPERADOR = 'Operador de Demonstração') AND EXISTS (SELECT 1 FROM OPERADOR WHERE CDOPERADOR = 'DEMO' AND NMOPERADOR = 'Operador de Demonstração')",
        "UPDATE OPERDEPRECBEM SET CDOPERADOR = '000000000099' WHERE CDOPERADOR = 'DEMO' AND EXISTS (SELECT 1 FROM OPERADOR WHERE CDOPERADOR = '000000000099' AND NMOPERADOR = 'Operador de Demonstração') AND EXISTS (SELECT 1 FROM OPERADOR WHERE CDOPERADOR = 'DEMO' AND NMOPERADOR = 'Operador de Demonstração')",
        "UPDATE ESPECBEMATIVO SET CDOPERINCESPBE = '000000000099' WHERE CDOPERINCESPBE = 'DEMO' AND EXISTS (SELECT 1 FROM OPERADOR WHERE CDOPERADOR = '000000000099' AND NMOPERADOR = 'Operador de Demonstração') AND EXISTS (SELECT 1 FROM OPERADOR WHERE CDOPERADOR = 'DEMO' AND NMOPERADOR = 'Operador de Demonstração')",
        "UPDATE ESPECBEMATIVO SET CDOPERATUESPBE = '000000000099' WHERE CDOPERATUESPBE = 'DEMO' AND EXISTS (SELECT 1 FROM OPERADOR WHERE CDOPERADOR = '000000000099' AND NMOPERADOR = 'Operador de Demonstração') AND EXISTS (SELECT 1 FROM OPERADOR WHERE CDOPERADOR = 'DEMO' AND NMOPERADOR = 'Operador de Demonstração')",
        "UPDATE OPCAOFILTRO SET CDOPERADOR = '000000000099' WHERE CDOPERADOR = 'DEMO' AND EXISTS (SELECT 1 FROM OPERADOR WHERE CDOPERADOR = '000000000099' AND NMOPERADOR = 'Operador de Demonstração') AND EXISTS (SELECT 1 FROM OPERADOR WHERE CDOPERADOR = 'DEMO' AND NMOPERADOR = 'Operador de Demonstração')",
        "DELETE FROM SESSAO WHERE CDOPERADOR = 'DEMO' AND EXISTS (SELECT 1 FROM OPERADOR WHERE CDOPERADOR = '000000000099' AND NMOPERADOR = 'Operador de Demonstração')",
        "DELETE FROM OPERADOR WHERE CDOPERADOR = 'DEMO' AND NMOPERADOR = 'Operador de Demonstração' AND EXISTS (SELECT 1 FROM OPERADOR WHERE CDOPERADOR = '000000000099' AND NMOPERADOR = 'Operador de Demonstração')",
    };
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT COUNT(*) FROM OPERADOR WHERE CDOPERADOR = 'DEMO'")) || !probe.next()) {
        if (error)
            *error = probe.lastError().text();
        return false;
    }
    // Nothing to convert, so no transaction is opened. The probe looks at the code alone; the
    // steps check the name.
    if (probe.value(0).toInt() == 0)
        return true;
    // Closes the probe's result set, so no read is still open on the connection when the
    // transaction starts.
    probe.finish();
    store::Transaction tx(db, dialect);
    if (!tx.isActive()) {
        if (error)
            *error = tx.error();
        return false;
    }
    for (const char *step : steps) {
        QSqlQuery q(db);
        // The statements contain accented names and must be decoded as UTF-8; read as Latin-1,
        // "Demonstração" would match no stored name and the steps would silently change nothing.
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
