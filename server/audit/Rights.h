#pragma once
#include "store/Dialect.h"
#include <QSqlDatabase>
#include <QString>

namespace qpx::audit {

// What an operator may do in a company (DIREITOOPERADOR.IDDIREITO); an administrator may do
// everything everywhere.
enum class Right : char {
    Consult = 'C',
    Include = 'I',
    Alter = 'A',
    Delete = 'E',
    Close = 'F',
    Reopen = 'R',
    TaxFiles = 'T',
};

// Every right, in the order they are shown: "CIAEFRT".
const QString &allRightLetters();
// "consulta", "inclusão", … as the refusal names it.
QString rightName(Right right);
bool rightOf(QChar letter, Right *right);

// Read from the database at each call, so that a right taken away holds from the next one.
// An unknown or inactive operator has none.
bool mayDo(QSqlDatabase &db, const QString &operatorCode, const QString &company, Right right);
// The letters of the rights the operator has in the company ("CIAEFRT" for an administrator).
QString rightsIn(QSqlDatabase &db, const QString &operatorCode, const QString &company);

// "O operador 000000000100 não tem permissão de alteração na empresa 02."
QString refusal(const QString &operatorCode, const QString &company, Right right);

} // namespace qpx::audit
