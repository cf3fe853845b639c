#pragma once
#include "rules/SpedWriter.h"
#include "rules/TaxFileData.h"

// Block F of the PIS/COFINS tax book (EFD-Contribuições) for one month: the credits on fixed
// assets of the establishment, F120 on depreciation or amortisation charges (natures 09, 11)
// and F130 on the acquisition value (nature 10), with the 0500/0600 registers they name. From
// data already read: no database here.
//
// F120: the charge is the month's accounting quota; the part that gives no credit is the
// charge in the proportion the asset's non-credit value has in its cost. F130: the base is the
// acquisition value less its non-credit part, taken in 1, 12, 24 or 48 installments from the
// month of acquisition, the last taking the rounding difference. Each credit = round(base ×
// rate ÷ 100).

namespace qpx::rules::sped {

struct PisCofinsRates {
    double pis = 1.65;
    double cofins = 7.6;
    QString cstPis = QStringLiteral("50");
    QString cstCofins = QStringLiteral("50");
};

struct CreditAsset {
    QString code; // for messages
    QString name;
    QString nature;     // 09, 10, 11
    QString ident;      // IDENT_BEM_IMOB
    QString origin;     // IND_ORIG_CRED
    QString use;        // IND_UTIL_BEM_IMOB
    QString account;    // COD_CTA
    QString costCentre; // COD_CCUS
    double cost = 0;    // acquisition value
    double nonCredit = 0;
    double charge = 0;        // 09, 11: the month's quota
    QDate acquired;           // 10
    QString installmentsCode; // 10: IDNRPARCPISCOF 01–04
};

struct CreditMonth {
    QDate month;
    QString cnpj;
    PisCofinsRates rates;
    QVector<CreditAsset> assets; // in code order; 10 only for months within its installments
    QVector<Account> accounts;
    QVector<CostCentre> costCentres;
};

struct CreditLine {
    double base = 0; // VL_OPER_DEP (F120) / the month's base (F130)
    double pisBase = 0, pis = 0, cofinsBase = 0, cofins = 0;
};

struct CreditTotals {
    int f120 = 0, f130 = 0;
    double charges = 0; // F120 VL_OPER_DEP
    double pis120 = 0, cofins120 = 0;
    double acquisitionBase = 0; // F130 VL_BC_PIS
    double pis130 = 0, cofins130 = 0;
};

// The installment of the month of a nature-10 credit (1-based), 0 when none falls in it.
int acquisitionInstallment(const QDate &acquired, const QString &installmentsCode, const QDate &month);

QStringList missingForBlockF(const CreditMonth &data);
QByteArray writeBlockF(const CreditMonth &data, CreditTotals *totals, QMap<QString, int> *counts = nullptr);

} // namespace qpx::rules::sped
