/*
 * Walks a depreciation schedule, one row per month, and condenses it into yearly figures or draws
 * its accumulated totals as a chart. Both walks move the data set's own cursor, so they switch its
 * controls off, remember the row number and return to it afterwards. A schedule that is not open
 * gives no years, or a chart with two empty lines.
 */
#include "close/ScheduleFigures.h"
#include "qvl/data/ClientDataSet.h"
#include "qvl/data/Field.h"
#include "qvl/services/Consiste.h"
#include <QChart>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QValueAxis>

namespace qpx {

// Run outranks suspended: with "R" in one book and "S" in the other, the month is Run.
ScheduleMark MarkOfMonth(const QString &situationCont, const QString &situationFisc)
{
    if (situationCont == QLatin1String("R") || situationFisc == QLatin1String("R"))
        return ScheduleMark::Run;
    if (situationCont == QLatin1String("S") || situationFisc == QLatin1String("S"))
        return ScheduleMark::Suspended;
    return ScheduleMark::Projected;
}

QVector<ScheduleYear> ScheduleByYear(qvl::TDataSet &schedule)
{
    QVector<ScheduleYear> years;
    if (!schedule.Active())
        return years;
    static const char *const books[2] = {"CONT", "FISC"};
    auto field = [&schedule](const char *figure, int book) {
        return schedule.FieldByName(QString::fromLatin1(figure) + QLatin1String(books[book]));
    };
    schedule.DisableControls();
    const int at = schedule.RecNo();
    for (schedule.First(); !schedule.Eof(); schedule.Next()) {
        const int year = schedule.FieldByName(QStringLiteral("DTCOMPETENCIA"))->AsDateTime().date().year();
        // Compared with the last entry only, so the rows must come in date order; otherwise one
        // year would be split over several entries.
        if (years.isEmpty() || years.last().year != year)
            years.append(ScheduleYear{.year = year});
        ScheduleYear &y = years.last();
        ++y.months;
        if (MarkOfMonth(field("IDSIT", 0)->AsString(), field("IDSIT", 1)->AsString()) == ScheduleMark::Run)
            ++y.runMonths;
        for (int b = 0; b < 2; ++b) {
            y.quota[b] += field("VRQUOTA", b)->AsFloat();
            // Overwritten, not added: with 100, 200 and null in three months, 200 stays as the
            // year's figure.
            if (!field("VRACUM", b)->IsNull())
                y.accumulated[b] = field("VRACUM", b)->AsFloat();
            if (!field("VRFALTA", b)->IsNull())
                y.remaining[b] = field("VRFALTA", b)->AsFloat();
        }
    }
    if (at > 0)
        schedule.SetRecNo(at);
    schedule.EnableControls();
    // Rounded once, after the last addition: 0.1 + 0.2 gives 0.30000000000000004 in binary and
    // becomes 0.3.
    for (ScheduleYear &y : years)
        for (double &q : y.quota)
            q = qvl::Consiste::RoundDec(q, 2);
    return years;
}

QChart *ScheduleChart(qvl::TClientDataSet &schedule)
{
    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("Depreciação acumulada"));
    auto *axisX = new QDateTimeAxis;
    axisX->setFormat(QStringLiteral("MM/yyyy"));
    auto *axisY = new QValueAxis;
    axisY->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    const struct {
        const char *name, *accumulated;
    } books[] = {{.name = "Contábil", .accumulated = "VRACUMCONT"}, {.name = "Fiscal", .accumulated = "VRACUMFISC"}};
    double top = 0;
    for (const auto &b : books) {
        auto *line = new QLineSeries;
        line->setName(QString::fromUtf8(b.name));
        if (schedule.Active()) {
            schedule.DisableControls();
            const int at = schedule.RecNo();
            for (schedule.First(); !schedule.Eof(); schedule.Next()) {
                const qvl::TField *f = schedule.FieldByName(QString::fromLatin1(b.accumulated));
                if (f->IsNull())
                    continue;
                const QDateTime month = schedule.FieldByName(QStringLiteral("DTCOMPETENCIA"))->AsDateTime();
                line->append(double(month.toMSecsSinceEpoch()), f->AsFloat());
                top = std::max(top, f->AsFloat());
            }
            if (at > 0)
                schedule.SetRecNo(at);
            schedule.EnableControls();
        }
        // Qt attaches an axis only to a series that is already in the chart, so addSeries comes
        // first.
        chart->addSeries(line);
        line->attachAxis(axisX);
        line->attachAxis(axisY);
    }
    // Both lines share one scale, up to the larger book's highest figure; with nothing above zero,
    // 1 keeps the range from collapsing.
    axisY->setRange(0, top > 0 ? top : 1);
    return chart;
}

} // namespace qpx
