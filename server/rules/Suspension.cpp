/*
 * Checks suspension periods of assets against the stored ones and locks asset rows for writers.
 * Stored rows are read for a company, turned into SuspensionPeriod values and compared in memory
 * by suspensionConflicts, which rests on periodsOverlap; results come back ordered by start. One
 * query form serves a single asset, the other groups conflicts by asset for many. A lock from
 * lockAssets protects a check only when it is taken before it, in the same transaction as the
 * write.
 */
#include "rules/Suspension.h"
#include "store/Sql.h"
#include "texts/ModuleTexts.h"
#include "wire/DateText.h"
#include <QSet>
#include <algorithm>

namespace qpx::rules {

namespace {

QDate dayOf(const QVariant &v)
{
    // Goes through the wire text and back, so whatever type the driver returns ends as a plain
    // date without its time.
    return wire::parseWireDate(wire::wireDateText(v)).date();
}

SuspensionPeriod periodOf(const QSqlQuery &q)
{
    // Reads by position: the order has to match the columns of SelectPeriods and the fields of
    // SuspensionPeriod. The codes are trimmed so that they compare equal to trimmed asset codes.
    return {q.value(0).toString().trimmed(), q.value(1).toString().trimmed(), dayOf(q.value(2)), dayOf(q.value(3)),
            q.value(4).toString()};
}

// The stored periods are compared here rather than in SQL: SQLite keeps dates as text, and
// text written by other tools need not share our form.
const QString SelectPeriods =
    QStringLiteral("SELECT CDEMPRESA, CDBEMATIVO, DTINISUSPATIVO, DTFINSUSPATIVO, DSMOTISUSPATIVO FROM SUSPBEMATIVO"
                   " WHERE CDEMPRESA = :P_CDEMPRESA");

void byStart(QVector<SuspensionPeriod> &periods)
{
    std::sort(periods.begin(), periods.end(),
              [](const SuspensionPeriod &a, const SuspensionPeriod &b) { return a.start < b.start; });
}

} // namespace

QString suspensionPeriodError(const QDate &start, const QDate &end)
{
    if (!start.isValid())
        return texts::details("DTINI");
    if (!end.isValid())
        return texts::details("DTFIN");
    // Equal dates are refused too, so a period covers at least two days. Both dates are known to
    // be valid by now.
    if (end <= start)
        return texts::details("DTMAIOR");
    return {};
}

bool periodsOverlap(const QDate &aStart, const QDate &aEnd, const QDate &bStart, const QDate &bEnd)
{
    // Both ends count as suspended days: periods of 1–10 March and 10–20 March overlap, while one
    // starting on the 11th does not. An invalid date on either side means no overlap.
    return aStart.isValid() && aEnd.isValid() && bStart.isValid() && bEnd.isValid() && aStart <= bEnd && bStart <= aEnd;
}

bool suspensionConflicts(const SuspensionPeriod &stored, const QDate &start, const QDate &end, const QDate &skipStart)
{
    // Leaves out the stored period that starts on skipStart, so a period being changed need not
    // conflict with itself. An invalid skipStart leaves nothing out.
    if (skipStart.isValid() && stored.start == skipStart)
        return false;
    return periodsOverlap(stored.start, stored.end, start, end);
}

QVector<SuspensionPeriod> conflictingSuspensions(QSqlDatabase &db, const QString &company, const QString &asset,
                                                 const QDate &start, const QDate &end)
{
    // Passes the new start as the one to skip, so a stored period starting on that same day is not
    // reported by this overload.
    return conflictingSuspensions(db, company, asset, start, end, start);
}

QVector<SuspensionPeriod> conflictingSuspensions(QSqlDatabase &db, const QString &company, const QString &asset,
                                                 const QDate &start, const QDate &end, const QDate &skipStart)
{
    QSqlQuery q = store::exec(db, SelectPeriods + QStringLiteral(" AND CDBEMATIVO = :P_CDBEMATIVO"),
                              {{QStringLiteral(":P_CDEMPRESA"), company}, {QStringLiteral(":P_CDBEMATIVO"), asset}});
    QVector<SuspensionPeriod> out;
    while (q.next()) {
        SuspensionPeriod p = periodOf(q);
        if (suspensionConflicts(p, start, end, skipStart))
            out.append(std::move(p));
    }
    byStart(out);
    return out;
}

QHash<QString, QVector<SuspensionPeriod>> conflictingSuspensionsByAsset(QSqlDatabase &db, const QString &company,
                                                                        const QStringList &assets, const QDate &start,
                                                                        const QDate &end)
{
    QHash<QString, QVector<SuspensionPeriod>> out;
    // Comparing the period with itself is true only when both dates are valid and start is not
    // after end; otherwise the answer is empty without a query.
    if (!periodsOverlap(start, end, start, end))
        return out;
    // Only periods that reach into the given one can conflict; the rest is left in the table.
    QSqlQuery q = store::exec(db, SelectPeriods, {{QStringLiteral(":P_CDEMPRESA"), company}});
    QSet<QString> wanted;
    for (const QString &a : assets)
        wanted.insert(a.trimmed());
    while (q.next()) {
        SuspensionPeriod p = periodOf(q);
        // An empty asset list means every asset of the company, not none. Assets without a
        // conflict get no entry in the result.
        if ((!wanted.isEmpty() && !wanted.contains(p.asset)) || !suspensionConflicts(p, start, end))
            continue;
        out[p.asset].append(std::move(p));
    }
    for (auto it = out.begin(); it != out.end(); ++it)
        byStart(it.value());
    return out;
}

void lockAssets(QSqlDatabase &db, store::Dialect dialect, const QString &company, QStringList assets)
{
    const store::SqlDialect &sql = store::SqlDialect::of(dialect);
    // An empty lock clause marks a dialect that has no such row lock, and no query is run for it.
    if (sql.keyShareLock().isEmpty())
        return; // the write transaction already excludes other writers
    QString where = QStringLiteral(" WHERE CDEMPRESA = :P_CDEMPRESA");
    store::Binds binds{{QStringLiteral(":P_CDEMPRESA"), company}};
    // With no assets given the filter stays on the company alone, so all its asset rows are
    // locked.
    if (!assets.isEmpty()) {
        for (QString &a : assets)
            a = a.trimmed();
        // Done after trimming, so that "0001" and "0001 " count as one code.
        assets.removeDuplicates();
        // The whole list as one bound array.
        where += QStringLiteral(" AND ") + sql.inCodes(QStringLiteral("CDBEMATIVO"), QStringLiteral(":P_LISTA"));
        binds.append({QStringLiteral(":P_LISTA"), store::SqlDialect::codesBind(assets)});
    }
    // Asset-number order: two writers of overlapping sets never wait on each other in a cycle.
    store::exec(db,
                QStringLiteral("SELECT CDBEMATIVO FROM BEMATIVO") + where + QStringLiteral(" ORDER BY CDBEMATIVO") +
                    sql.keyShareLock(),
                binds);
}

} // namespace qpx::rules
