#pragma once
#include "rules/SpedWriter.h"
#include "rules/TaxFileData.h"

// Block G of the ICMS/IPI tax book (CIAP, the ICMS credit on fixed assets) for one month,
// with the block 0 registers it refers to, from data already read: no database here.
//
// Each asset in the CIAP in the month has a G125 "IM" when its first installment is the
// month's (with G130/G140 of its entry invoice), "SI" otherwise (its balance at the start of
// the period); a total write-off in the month adds its exit ("AT", "PE", "OT") and the last
// installment adds "BA". SALDO_IN_ICMS sums the ICMS of the "SI" rows, SOM_PARC the
// installments that may be appropriated, ICMS_APROP = round(SOM_PARC × IND_PER_SAI).

namespace qpx::rules::sped {

struct CiapAsset {
    QString code; // COD_IND_BEM
    QString name;
    QString function;      // empty: the name
    QString principalCode; // a component's principal asset; empty for an asset
    QString account;       // cost account (0500)
    QString costCentre;    // 0600
    int lifeMonths = 0;
    int totalInstallments = 0;
    bool inMonth = false; // has a G125 of the month; false: only named by a component
    // The month's installment; appropriable false after a write-off (kept with nothing passed).
    int installment = 0;
    double installmentValue = 0;
    bool appropriable = true;
    double icmsOwn = 0, icmsSt = 0, icmsFreight = 0, icmsDifal = 0;
    QDate acquired;
    QString exitKind; // AT, PE, OT: written off in the month
    QDate exitDate;
    // The entry invoice, for "IM".
    bool hasInvoice = false;
    QString participant;
    QString model;
    QString series;
    QString invoiceNumber;
    QString accessKey;
    QDate issued;
    int itemNumber = 0;
    QString itemCode;
    double quantity = 0;
    QString unit;
};

struct CiapMonth {
    QDate month; // first day
    bool hasOutputs = false;
    double taxedOutputs = 0;   // VL_TRIB_EXP
    double totalOutputs = 0;   // VL_TOTAL
    QVector<CiapAsset> assets; // in code order
    QVector<Participant> participants;
    QVector<Unit> units;
    QVector<Item> items;
    QVector<Account> accounts;
    QVector<CostCentre> costCentres;
};

struct CiapTotals {
    double openingIcms = 0;  // SALDO_IN_ICMS
    double installments = 0; // SOM_PARC
    double taxedOutputs = 0; // VL_TRIB_EXP
    double totalOutputs = 0; // VL_TOTAL
    double outputShare = 0;  // IND_PER_SAI, 8 decimals
    double appropriated = 0; // ICMS_APROP
    double otherCredits = 0; // SOM_ICMS_OC
    int g125 = 0;
};

// What the month's data lack for the file, one Portuguese line each; empty when it can be made.
QStringList missingForBlockG(const CiapMonth &data);

// The file (precondition: nothing missing). An empty month gives G001 with IND_MOV 1.
QByteArray writeBlockG(const CiapMonth &data, CiapTotals *totals, QMap<QString, int> *counts = nullptr);

} // namespace qpx::rules::sped
