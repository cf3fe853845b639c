#pragma once
#include <QDate>
#include <QString>
#include <QVector>

// The month of a depreciation book and the splits of the monthly close, without a database.
//
// A book's month is whole: the start month and the month of a total write-off take a full
// quota, the month after a total write-off none; a month that overlaps a suspension (dates
// inclusive) has none, and no later month takes two. Accounting quota = round(value ÷ life);
// fiscal quota = round(value × annual rate ÷ 1200), the rate holding the shift coefficient and
// the incentive. The last quota (the book's last month of life, or the one that reaches the
// value) takes exactly what is left, so the accumulated total ends at the value to the cent and
// never passes it. Amounts are rounded half away from zero to cents (rules::roundMoney).
namespace qpx::rules {

enum class Book { Accounting, Fiscal };

// What a book did in a month; the letter is what the close stores and answers.
enum class BookStatus : char {
    Quota = 'D',           // took a quota
    NotDepreciating = 'N', // its "Deprecia?" is "Não"
    NotStarted = 'I',      // the month is before the book's start month
    WrittenOff = 'B',      // written off before the month
    Ended = 'E',           // already at its depreciable value
    Suspended = 'S',       // the month overlaps a suspension
    Error = 'X',           // its figures cannot give a quota (see BookMonth::error)
};

// One book of an asset as the register holds it.
struct BookState {
    bool depreciates = false; // the book's flag and the regime's are "S"
    QDate start;              // DTINIDEPRECBEM / DTINIDEPRECFIS
    double value = 0;         // depreciable value: VRINIDEPBEM / VRINIDEPRECFIS
    double lifeMonths = 0;    // QTMESDEPBEM / QTMESDEPBEMFISC
    double annualRate = 0;    // fiscal: VRTXANODEPBEMFI (accounting: not used)
    double done = 0;          // VRJADEPBEMATIVO / VRJADEPBEMFISC: what registration and runs did
    double monthsDone = 0;    // QTMESJADEPBEM / QTMESJADEPBEMFI
    // A partial write-off reduced the book: its quota is what remains over the months that
    // remain, not the value over the life.
    bool reduced = false;
};

struct BookMonth {
    BookStatus status = BookStatus::NotDepreciating;
    double quota = 0;       // the month's quota (0 unless status is Quota)
    double accumulated = 0; // done after the month
    double remaining = 0;   // value − accumulated, never below 0
    double monthsDone = 0;  // after the month
    double monthsLeft = 0;  // after the month: the book's life less the months done, 0 when ended
    QString error;          // Portuguese reason when status is Error
};

// The month (any day of it) of one book. writeOff: DTBAIXATOTABEMA (invalid when in use);
// suspended: the month overlaps one of the asset's suspension periods.
BookMonth bookMonth(Book book, const BookState &state, const QDate &month, const QDate &writeOff, bool suspended);

// The state after a month: done and months done moved by what the month did.
BookState afterMonth(const BookState &state, const BookMonth &month);

struct Period {
    QDate first, last; // both days included
};
// Does the month (any day of it) overlap one of the periods?
bool monthSuspended(const QVector<Period> &periods, const QDate &month);

// amount split by the percentages (2 decimals each); the largest share (the first of equal
// ones) takes the cents left over, so the parts add up to amount exactly. Shares of percents
// that do not add up to 100 are still shares of amount; the caller checks the total.
QVector<double> splitByPercent(double amount, const QVector<double> &percents);

// The CIAP of a month: total = round(sum of installments × coefficient); each installment's
// appropriated value = round(total × installment ÷ sum), the largest (the first of equal ones,
// so the caller orders them by asset code) taking the leftover cents. Sizes match installments.
QVector<double> appropriateCiap(const QVector<double> &installments, double coefficient, double *total = nullptr);

// The part of a PIS/COFINS credit on depreciation charges that a month's accounting quota
// earns: round(credit × quota ÷ value); the book's last quota takes what the earlier months
// (appropriated, in all) left of the credit, so the months add up to the credit exactly.
double creditOfQuota(double credit, double value, double quota, bool lastQuota, double appropriated);

// "MM/YYYY" → the month's first day; invalid for anything else (also years before 1900 or after
// 2999).
QDate parseCompetence(const QString &text);

} // namespace qpx::rules
