#pragma once
#include "store/Dialect.h"
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The operators' administration from the command line (`qpx-server operator …`): each change
// in one transaction with its history entry. Messages are Portuguese, for the administrator.
namespace qpx::audit {

// Who ran the command, as the history records its workstation: "linha de comando (USER)".
QString commandLineOrigin();

bool addOperator(QSqlDatabase &db, store::Dialect dialect, const QString &code, const QString &name, bool admin,
                 QString *error);
// Sets exactly these rights (letters of allRightLetters(), "" for none) on the company.
bool setRights(QSqlDatabase &db, store::Dialect dialect, const QString &code, const QString &company,
               const QString &letters, QString *error);
bool setAdministrator(QSqlDatabase &db, store::Dialect dialect, const QString &code, bool admin, QString *error);
// Inactive: its sessions end at once, on every server process.
bool deactivateOperator(QSqlDatabase &db, store::Dialect dialect, const QString &code, QString *error);
// One line per operator: code, active, administrator, name, then COMPANY=LETTERS.
QStringList listOperators(QSqlDatabase &db, QString *error);

} // namespace qpx::audit
