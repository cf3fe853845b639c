#pragma once
#include <QDate>
#include <QString>
#include <QVector>

// What the monthly close screen works out on the client from the server's month grid: the
// totals per group and per cost centre, the words for a book's situation and the check of a
// typed competence. No widgets here, so tests reach it without a display.
namespace qpx::close {

// One asset's month as the grid gives it.
struct AssetMonth {
    QString group, groupName, centre;
    double quotaCont = 0, quotaFisc = 0;
};

struct Total {
    QString code, name;
    int assets = 0;
    double quotaCont = 0, quotaFisc = 0; // rounded to cents
};

// Sums by group (name from the first row of the group) / by the asset's own cost centre, in
// code order; an asset without a code counts under "".
QVector<Total> TotalsByGroup(const QVector<AssetMonth> &rows);
QVector<Total> TotalsByCentre(const QVector<AssetMonth> &rows);

// The situation of a book in a month, in words ("Suspenso"…); an unknown code as it is.
QString SituationText(const QString &code);

// "MM/YYYY" with a month 01–12 and a four-digit year: the month's first day, else an invalid
// date.
QDate ParseCompetence(const QString &text);
QString CompetenceText(const QDate &month);

} // namespace qpx::close
