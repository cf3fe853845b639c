#pragma once
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

namespace qvl {
class TClientDataSet;
class TDataSet;
} // namespace qvl
class QChart;

namespace qpx {

struct ScreenParts;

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

// The projected schedule of the current asset on the Depreciação page (grdProjecao, chtProjecao),
// from GetProjecaoDepreciacao: loaded when the page is in view for an asset not loaded yet,
// and again after the list was reloaded (a save, a refresh); not while the page is hidden.
// Loaded once the event that asked is over (a list being loaded is whole by then). A server
// refusal (a company without close parameters, say) empties the table and is told in
// lblProjecao, never as a dialog: browsing goes on.
class DepreciationSchedule : public QObject {
    Q_OBJECT
public:
    explicit DepreciationSchedule(ScreenParts &parts);

    // Run after every enabling of the screen (scroll, page change, state change).
    void Follow();

    qvl::TClientDataSet *cdsProjecao = nullptr;

private:
    void refresh();
    void load(const QString &asset);
    void clear(const QString &why = {});

    ScreenParts &p;
    QString m_loaded{}; // company and asset shown; empty when nothing is
    bool m_stale = true;
    bool m_pending = false; // a refresh is queued
};

} // namespace qpx
