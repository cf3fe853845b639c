#pragma once
#include "store/Dialect.h"
#include <QDate>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

// The depreciation suspension rule: which stored periods of an asset a period conflicts with.
//
// Periods are whole days, both ends inclusive. A stored period conflicts with a given one when
// the two overlap; the stored period that starts on the same day as the given one is the one
// being edited and is left out. Inside a write, a caller may instead name the one stored period
// to leave out (the row's own old start) so that a new row on an existing start is refused too.
//
// The functions read the stored periods on the caller's connection (and so inside the caller's
// transaction, seeing its earlier writes). They throw store::StoreError when the database fails. Callers that write
// take lockAssets() first, so that two writers on the same asset cannot both pass the test.

namespace qpx::rules {

struct SuspensionPeriod {
    QString company;
    QString asset;
    QDate start;
    QDate end;
    QString reason;
};

// The period's own rule, as the screen states it: both dates, end strictly after start.
// Empty when valid, else the Portuguese message.
QString suspensionPeriodError(const QDate &start, const QDate &end);

// True when the two periods share at least one day.
bool periodsOverlap(const QDate &aStart, const QDate &aEnd, const QDate &bStart, const QDate &bEnd);

// The conflict test of one stored period against a given one; skipStart is the start of the
// stored period to leave out (by default the given start, the period being edited).
bool suspensionConflicts(const SuspensionPeriod &stored, const QDate &start, const QDate &end, const QDate &skipStart);
inline bool suspensionConflicts(const SuspensionPeriod &stored, const QDate &start, const QDate &end)
{
    return suspensionConflicts(stored, start, end, start);
}

// One asset, one period: the stored periods that conflict, ordered by start.
QVector<SuspensionPeriod> conflictingSuspensions(QSqlDatabase &db, const QString &company, const QString &asset,
                                                 const QDate &start, const QDate &end);
QVector<SuspensionPeriod> conflictingSuspensions(QSqlDatabase &db, const QString &company, const QString &asset,
                                                 const QDate &start, const QDate &end, const QDate &skipStart);

// Many assets, one period, in one read: for each asset of the company that has a conflicting
// stored period, those periods (ordered by start). assets limits the test to those asset
// numbers; an empty list tests every asset of the company. Assets without conflict are absent.
QHash<QString, QVector<SuspensionPeriod>> conflictingSuspensionsByAsset(QSqlDatabase &db, const QString &company,
                                                                        const QStringList &assets, const QDate &start,
                                                                        const QDate &end);

// Serialises writers of these assets' suspensions until the caller's transaction ends. On
// PostgreSQL it locks the asset rows in asset-number order (one fixed order, no deadlock);
// SQLite's write transaction already excludes other writers. An empty list locks every asset
// of the company, in the same order.
void lockAssets(QSqlDatabase &db, store::Dialect dialect, const QString &company, QStringList assets);

} // namespace qpx::rules
