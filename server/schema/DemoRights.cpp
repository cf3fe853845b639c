#include "schema/Schema.h"

// The demo operator may do everything (administrator); the second demo operator only consults
// company 01. The same statements as the migration that brought rights, for a database filled
// after it ran.

namespace qpx::schema {

bool ensureDemoRights(QSqlDatabase &db, store::Dialect dialect, QString *error)
{
    static const char *const steps[] = {
        "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, IDADMINISTRADOR) SELECT '000000000098', 'Operador de Consulta (Demonstração)', 'A', 'N' FROM OPERADOR WHERE CDOPERADOR = '000000000099' AND NMOPERADOR = 'Operador de Demonstração' AND EXISTS (SELECT 1 FROM EMPRESA WHERE CDEMPRESA = '01') AND NOT EXISTS (SELECT 1 FROM OPERADOR WHERE CDOPERADOR = '000000000098')",
        "INSERT INTO DIREITOOPERADOR (CDOPERADOR, CDEMPRESA, IDDIREITO) SELECT '000000000098', '01', 'C' FROM OPERADOR WHERE CDOPERADOR = '000000000098' AND NMOPERADOR = 'Operador de Consulta (Demonstração)' AND NOT EXISTS (SELECT 1 FROM DIREITOOPERADOR WHERE CDOPERADOR = '000000000098')",
        "UPDATE OPERADOR SET IDADMINISTRADOR = 'S' WHERE CDOPERADOR = '000000000099' AND NMOPERADOR = 'Operador de Demonstração'",
    };
    return runSteps(db, dialect, steps, error);
}

} // namespace qpx::schema
