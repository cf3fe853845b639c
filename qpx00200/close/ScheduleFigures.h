#pragma once
#include <QString>
#include <QVariant>
#include <QVector>

namespace qvl {
class TClientDataSet;
class TDataSet;
} // namespace qvl
class QChart;

namespace qpx {

// How a month of an asset's schedule is marked: run and stored (either book), suspended (no
// quota in a book that depreciates), or still to come.
enum class ScheduleMark { Projected, Run, Suspended };
ScheduleMark MarkOfMonth(const QString &situationCont, const QString &situationFisc);

// One calendar year of a schedule (GetProjecaoDepreciacao's rows), per book (0 accounting,
// 1 fiscal): the quotas of its months added up, and the accumulated total and what remains at
// its last month with a figure (null when the book has none that year).
struct ScheduleYear {
    int year = 0;
    int months = 0;    // rows of the year
    int runMonths = 0; // of them, run and stored in either book
    double quota[2] = {0, 0};
    QVariant accumulated[2]{}, remaining[2]{};
};
// In year order; the data set's current row is kept.
QVector<ScheduleYear> ScheduleByYear(qvl::TDataSet &schedule);

// The accumulated total of both books month by month, as a line chart (one QLineSeries per
// book, "Contábil" and "Fiscal"); months where a book has no figure are left out of its line.
// The caller owns the chart.
QChart *ScheduleChart(qvl::TClientDataSet &schedule);

} // namespace qpx
