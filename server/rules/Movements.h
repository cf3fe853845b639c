#pragma once
#include "rules/MonthlyClose.h"
#include <QDate>
#include <QString>
#include <QVector>

// The arithmetic of an asset's write-offs, without a database: the kind of exit the tax books
// record for each reason, the share of a partial write-off, how it reduces a book, and what a
// write-off takes out of the register (the result of a sale).
namespace qpx::rules {

// The tax books' kind of exit for a write-off reason: "AT" sold or transferred (VE, TE), "PE"
// perished or lost (SU, RF), "OT" other (OU); empty for a reason that is not one of these.
QString exitKindOfReason(const QString &reason);

// The share of a partial write-off, given by quantity (share = quantity ÷ quantity left) or by
// a percentage of the value (0 < percent < 100); exactly one of them is above 0.
struct PartialShare {
    double share = 0;        // 0 < share < 1
    double quantity = 0;     // written off (0: given by percentage)
    double quantityLeft = 0; // after the write-off
};
// False with the Portuguese reason when the figures cannot make a partial write-off.
bool partialShare(double quantity, double percent, double quantityLeft, PartialShare *out, QString *error);

// A partial write-off of share s from a book: the depreciable value and the accumulated total
// each lose round(x × s) and the book is marked reduced. Answers the accumulated taken out.
double reduceBook(BookState &book, double share);

struct DatedShare {
    QDate date;
    double share = 0;
};

// The book run month by month from `from` through `through` (any days of them) as the close
// runs it: the partial write-offs dated in a month reduce it before the next month's quota.
BookState projectBook(Book book, BookState state, const QDate &from, const QDate &through,
                      const QVector<Period> &suspensions, const QVector<DatedShare> &partials);

// What a write-off of share s takes out of the register: the cost and the accumulated
// depreciation of both books, and the result of a sale (sale − (cost − accumulated), the
// accounting book). A total write-off takes what is left (s = 1).
struct WriteOffFigures {
    double cost = 0, accumulated = 0, accumulatedFiscal = 0, result = 0;
};
WriteOffFigures writeOffFigures(double share, double costLeft, double accumulated, double accumulatedFiscal,
                                double sale);

} // namespace qpx::rules
