#pragma once
#include <QDate>
#include <QString>
#include <QVector>
#include <functional>

// The appropriation installments of an asset's tax credit, computed without a database:
//  - ICMS ("01", CIAP): 48 monthly fractions of 1/48 from the month of acquisition; each month
//    appropriates fraction × the company's coefficient of the month (1.00 where it has none);
//    from the month of a total write-off on, nothing more is appropriated (coefficient 0).
//  - PIS ("50") and COFINS ("60"), by the asset's appropriation type: 10 in 1, 12, 24 or 48
//    months (installment code 01 to 04); 09 and 11 one installment per month of the asset's
//    accounting life; 99 (and no type) none. Coefficient 1.00.
//  - any other tax: no rule, no installments.
// Amounts are rounded half away from zero to cents; the installments add up to the credit
// exactly, the last one taking the rounding difference.

namespace qpx::rules {

double roundMoney(double value);

// "MM/YYYY" of the month of date; a month from that text (its first day), invalid otherwise.
QString competenceText(const QDate &date);
QDate competenceMonth(const QString &text);

// A month is closed when it is not after the month of the company's last closing date.
bool isClosedMonth(const QDate &month, const QDate &lastClosed);

// 01 → 1, 02 → 12, 03 → 24, 04 → 48; 0 for anything else.
int installmentsOfCode(const QString &code);

struct Installment {
    int number = 0;          // 1-based
    QDate month;             // first day of the competence month
    double value = 0;        // the fraction of the credit
    double coefficient = 1;  // appropriation coefficient of the month
    double appropriated = 0; // value × coefficient, rounded

    QString numberText() const; // "00001"
    QString competence() const { return competenceText(month); }
};

struct CreditInput {
    QString taxCode;                                           // IMPOSTO code, two characters
    double credit = 0;                                         // VRIMPOSTPAGOBEM
    QDate acquisition;                                         // DTAQUIBEMATIVO
    QString appropriationType;                                 // IDTPAPROPPISCOF
    QString installmentsCode;                                  // IDNRPARCPISCOF
    double accountingLifeMonths = 0;                           // QTMESDEPBEM, for types 09 and 11 (rounded up)
    QDate writeOff;                                            // DTBAIXATOTABEMA; invalid when in use
    std::function<double(const QDate &month)> icmsCoefficient; // empty: 1.00 every month
};

// The installments of one credit. False with a Portuguese message when the input cannot be
// planned (no acquisition date, a credit not above zero, type 10 without its number of
// installments, types 09/11 without a useful life).
bool planInstallments(const CreditInput &in, QVector<Installment> *out, QString *error);

} // namespace qpx::rules
