#pragma once
#include <QDate>
#include <QString>
#include <QVector>

// The block 0 registers both tax-book files refer to, as the server reads them.

namespace qpx::rules::sped {

struct Account { // 0500
    QString code;
    QString name;
    QString nature = QStringLiteral("01"); // 01 assets … 09 other
    QString kind = QStringLiteral("A");    // S synthetic, A analytic
    int level = 1;
    QDate changed; // invalid: the file's first day
};

struct CostCentre { // 0600
    QString code;
    QString name;
    QDate changed;
};

struct Participant { // 0150
    QString code;
    QString name;
    QString country = QStringLiteral("01058");
    QString cnpj;
    QString cpf;
    QString stateRegistration;
    QString municipality;
    QString street;
    QString number;
    QString complement;
    QString district;
};

struct Unit { // 0190
    QString code;
    QString description;
};

struct Item { // 0200
    QString code;
    QString description;
    QString unit;
    QString kind = QStringLiteral("08");
    QString ncm;
};

} // namespace qpx::rules::sped

namespace qpx::rules::sped {
class Writer;
// 0600 is the same in both files.
void writeCostCentre(Writer &out, const CostCentre &c, const QDate &fileStart);
} // namespace qpx::rules::sped
