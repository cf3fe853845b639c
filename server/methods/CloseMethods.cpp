#include "methods/CloseMethods.h"
#include "audit/History.h"
#include "methods/Helpers.h"
#include "methods/NativeRows.h"
#include "methods/RowInserter.h"
#include "rules/Installments.h"
#include "rules/MonthlyClose.h"
#include "rules/Movements.h"
#include "store/PacketWriter.h"
#include "store/Sql.h"
#include "store/Transaction.h"
#include "wire/DateText.h"
#include "wire/Methods.h"
#include "wire/Packet.h"
#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <cstddef> // defines __GLIBC__ on glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <memory>

// The monthly close of a company. A run reads the company's assets once, works out each
// book's month (rules/MonthlyClose.h) and writes, in one transaction, what it did per asset
// (FECHAMENTOBEM: the figures before and after), its ledger entries, its errors and the
// installments it appropriated, in multi-row inserts; then a few set-wide statements post the
// OPERDEPRECBEM rows and bring the assets' figures and installments up to date from those
// rows. A server killed midway leaves nothing: the transaction was never committed. Reopening
// the last closed month puts back the figures kept in the same rows and deletes what the run
// added, so running again gives the same rows.

namespace qpx::methods {

using rpc::MethodError;
using rules::Book;
using rules::BookMonth;
using rules::BookState;
using rules::BookStatus;

namespace {

// ---------------------------------------------------------------- the closes running here

struct Progress {
    QString competence;
    bool simulation = false;
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
};

// One run or reopening per company at a time in this process (the database's lock stops
// other processes); each session's simulations are counted apart.
class RunningCloses {
public:
    std::shared_ptr<Progress> claim(const QString &key, const QString &competence, bool simulation)
    {
        QMutexLocker lock(&m_mutex);
        if (m_runs.contains(key))
            return {};
        auto p = std::make_shared<Progress>();
        p->competence = competence;
        p->simulation = simulation;
        m_runs.insert(key, p);
        return p;
    }
    void release(const QString &key)
    {
        QMutexLocker lock(&m_mutex);
        m_runs.remove(key);
    }
    std::shared_ptr<Progress> find(const QString &key)
    {
        QMutexLocker lock(&m_mutex);
        return m_runs.value(key);
    }

private:
    QMutex m_mutex;
    QHash<QString, std::shared_ptr<Progress>> m_runs;
};

RunningCloses &running()
{
    static RunningCloses closes;
    return closes;
}

QString runKey(const QString &company)
{
    return company;
}
QString simulationKey(const QString &company, const QString &token)
{
    return company + QLatin1Char('#') + token;
}

class Claim {
public:
    Claim(QString key, const QString &competence, bool simulation) : m_key(std::move(key))
    {
        m_progress = running().claim(m_key, competence, simulation);
    }
    ~Claim()
    {
        if (m_progress)
            running().release(m_key);
    }
    Claim(const Claim &) = delete;
    Claim &operator=(const Claim &) = delete;
    Progress *progress() const { return m_progress.get(); }

private:
    QString m_key;
    std::shared_ptr<Progress> m_progress;
};

// A run leaves a few hundred thousand small blocks freed in its worker's arena; each worker
// keeping its own peak would make the server grow with every month run on another worker.
class HeapTrim {
public:
    HeapTrim() = default;
    ~HeapTrim()
    {
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }
    HeapTrim(const HeapTrim &) = delete;
    HeapTrim &operator=(const HeapTrim &) = delete;
};

// ---------------------------------------------------------------- engine differences

// The company's parameters row, locked for the run: on PostgreSQL without waiting, so that a
// second run of the company is told at once; SQLite's write transaction already excludes it.
struct CloseSql {
    QString readCompany;
    QString lockCompany;
    QString lockBusyCode; // native error code of a row another transaction holds
};

const CloseSql &closeSql(store::Dialect d)
{
    static const QString select =
        QStringLiteral("SELECT CDEMPRESA, DTFECHAFISCAL FROM PARAMEMPRESA WHERE CDEMPRESA = :P_CDEMPRESA");
    static const CloseSql sqlite{select, select, {}};
    static const CloseSql postgres{select, select + QStringLiteral(" FOR UPDATE NOWAIT"), QStringLiteral("55P03")};
    return d == store::Dialect::PostgreSQL ? postgres : sqlite;
}

// ---------------------------------------------------------------- arguments and values

const QString Busy = QStringLiteral(
    "O cálculo mensal da empresa %1 já está em execução por outro usuário. Aguarde o término e tente novamente.");

QString companyArg(const rpc::CallContext &ctx, int i)
{
    const QString c = ctx.str(i).trimmed();
    if (c.isEmpty())
        throw MethodError(QStringLiteral("Empresa deve ser informada."));
    if (c.size() > 2)
        throw MethodError(QStringLiteral("Empresa \"%1\" inválida.").arg(c.left(10)));
    return c;
}

QDate competenceArg(const rpc::CallContext &ctx, int i)
{
    const QDate m = rules::parseCompetence(ctx.str(i));
    if (!m.isValid())
        throw MethodError(QStringLiteral("Competência \"%1\" inválida: informe o mês no formato MM/AAAA.")
                              .arg(ctx.str(i).trimmed().left(20)));
    return m;
}

QDate dateOf(const QVariant &v)
{
    // The stored text of SQLite ("yyyy-MM-ddTHH:mm:ss") without the general parser: the close
    // reads four dates of every asset.
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString();
        if (t.size() >= 10 && t[4] == QLatin1Char('-') && t[7] == QLatin1Char('-')) {
            const QDate d(QStringView(t).left(4).toInt(), QStringView(t).mid(5, 2).toInt(),
                          QStringView(t).mid(8, 2).toInt());
            if (d.isValid())
                return d;
        }
    }
    return wire::parseWireDate(wire::wireDateText(v)).date();
}

QDate firstOf(const QDate &d)
{
    return d.isValid() ? QDate(d.year(), d.month(), 1) : QDate();
}

QString monthText(const QDate &d)
{
    return rules::competenceText(d);
}

QVariant dayBind(store::Dialect d, const QDate &day)
{
    return store::SqlDialect::of(d).dateBind(day.isValid() ? day.startOfDay() : QDateTime());
}

bool isYes(const QVariant &v)
{
    return v.toString().trimmed() == QLatin1String("S");
}

QString bindName(const char *name)
{
    return QLatin1String(name);
}

// ---------------------------------------------------------------- the company's month

struct CompanyMonth {
    QString company;
    QDate month;      // first day
    QDate lastClosed; // first day of PARAMEMPRESA.DTFECHAFISCAL's month; invalid: none
    QVariant lastClosedStored;
};

// Reads (and for a run, locks) the company's parameters. Throws the Portuguese reason.
CompanyMonth companyMonth(rpc::CallContext &ctx, const QString &company, const QDate &month, bool lock)
{
    CompanyMonth cm{company, month, {}, {}};
    const CloseSql &sql = closeSql(ctx.dialect());
    QSqlQuery q(ctx.db());
    q.setForwardOnly(true);
    q.prepare(lock ? sql.lockCompany : sql.readCompany);
    q.bindValue(bindName(":P_CDEMPRESA"), company);
    if (!q.exec()) {
        if (!sql.lockBusyCode.isEmpty() && q.lastError().nativeErrorCode() == sql.lockBusyCode)
            throw MethodError(Busy.arg(company));
        if (store::isTransientFailure(q.lastError(), ctx.dialect()))
            throw store::TransientFailure();
        qWarning().noquote() << "close: parameters:" << q.lastError().text();
        throw MethodError(QStringLiteral("Não foi possível ler os parâmetros da empresa."));
    }
    if (!q.next())
        throw MethodError(
            QStringLiteral("Empresa %1 sem parâmetros cadastrados: o cálculo mensal não pode ser feito.").arg(company));
    cm.lastClosedStored = q.value(1);
    cm.lastClosed = firstOf(dateOf(q.value(1)));
    return cm;
}

QDate nextOpenMonth(const CompanyMonth &cm)
{
    return cm.lastClosed.isValid() ? cm.lastClosed.addMonths(1) : QDate();
}

// Months are run in order, without a gap, from the month after the last closed one.
void checkOrder(const CompanyMonth &cm)
{
    if (!cm.lastClosed.isValid())
        return;
    if (cm.month <= cm.lastClosed)
        throw MethodError(QStringLiteral("A competência %1 já está fechada (último mês fechado da empresa %2: %3).")
                              .arg(monthText(cm.month), cm.company, monthText(cm.lastClosed)));
    if (cm.month > nextOpenMonth(cm))
        throw MethodError(QStringLiteral("A competência %1 não pode ser calculada antes de %2: os meses são fechados "
                                         "em ordem, sem lacunas.")
                              .arg(monthText(cm.month), monthText(nextOpenMonth(cm))));
}

// The month's ICMS coefficient: 1.00 without a row; refused outside 0 to 1.
double ciapCoefficient(rpc::CallContext &ctx, const CompanyMonth &cm)
{
    const QVariant v = store::selectValue(
        ctx.db(),
        QStringLiteral("SELECT VRCOEFICIAP FROM COEFCIAP WHERE CDEMPRESA = :P_CDEMPRESA AND COMPETENCIA = :P_COMP"),
        {{bindName(":P_CDEMPRESA"), cm.company}, {bindName(":P_COMP"), monthText(cm.month)}});
    if (!v.isValid() || v.isNull())
        return 1.0;
    const double c = v.toDouble();
    if (!std::isfinite(c) || c < 0 || c > 1)
        throw MethodError(
            QStringLiteral("Coeficiente do CIAP de %1 (%2) fora do intervalo de 0 a 1: corrija-o antes "
                           "do cálculo.")
                .arg(monthText(cm.month), QString::number(c, 'f', 4).replace(QLatin1Char('.'), QLatin1Char(','))));
    return c;
}

// ---------------------------------------------------------------- the assets as stored

// The twelve position figures of an asset, accounting then fiscal, as FECHAMENTOBEM keeps them.
const QStringList Figures = {
    QStringLiteral("VRJADEPBEMATIVO"), QStringLiteral("QTMESJADEPBEM"),   QStringLiteral("QTMESFALTADBEM"),
    QStringLiteral("VRFALTADEPBEM"),   QStringLiteral("VRULTDEPBEM"),     QStringLiteral("DTULTDEPBEM"),
    QStringLiteral("VRJADEPBEMFISC"),  QStringLiteral("QTMESJADEPBEMFI"), QStringLiteral("QTMESFALTDBEMFIS"),
    QStringLiteral("VRFALTDEPBEMFIS"), QStringLiteral("VRULTDEPBEMFIS"),  QStringLiteral("DTULTDEPBEMFIS")};
constexpr int FiguresPerBook = 6;
constexpr int QuotaFigure = 4; // VRULTDEPBEM / VRULTDEPBEMFIS within a book: the quota, not kept twice
constexpr int DateFigure = 5;  // DTULTDEPBEM / DTULTDEPBEMFIS: the month, not kept twice

struct AssetIn {
    QString code, patrimony, name, group, groupName, branch, centre;
    QDate writeOff;
    BookState books[2];
    bool suspended = false;
    bool posted[2] = {false, false}; // the month already has the book's OPERDEPRECBEM row
    QVariantList before;             // Figures, as stored (dates as the dialect binds them)
    // Partial write-offs of the month before reduced the books (valueBefore: as stored).
    bool reduced = false;
    double valueBefore[2] = {0, 0};
    QVector<rules::DatedShare> laterPartials; // dated in the month or after (the schedule applies them)
};

QString assetSelect(const QString &where)
{
    QString figures;
    for (const QString &f : Figures)
        figures += QStringLiteral(", B.") + f;
    return QStringLiteral(
               "SELECT B.CDBEMATIVO, B.CDPATRIBEMATIVO, SUBSTR(B.NMBEMATIVO, 1, 60), B.CDGRUPOBEM, G.NMGRUPOBEM,"
               " B.CDFILIAL, B.CDCENTCUST, B.DTBAIXATOTABEMA,"
               " B.IDDEPRECIAGRBEM, R.IDDEPREGBEM, B.DTINIDEPRECBEM, B.VRINIDEPBEM, B.QTMESDEPBEM,"
               " B.IDDEPRECIAFISC, R.IDDEPREGBEMFIS, B.DTINIDEPRECFIS, B.VRINIDEPRECFIS, B.QTMESDEPBEMFISC,"
               " B.VRTXANODEPBEMFI") +
           figures +
           QStringLiteral(" FROM BEMATIVO B"
                          " LEFT JOIN GRUPOBEM G ON G.CDEMPRESA = B.CDEMPRESA AND G.CDGRUPOBEM = B.CDGRUPOBEM"
                          " LEFT JOIN REGIMEBEM R ON R.CDEMPRESA = B.CDEMPRESA AND R.CDREGIMEBEM = B.CDREGIMEBEM"
                          " WHERE B.CDEMPRESA = :P_CDEMPRESA") +
           where + QStringLiteral(" ORDER BY B.CDBEMATIVO");
}

QSet<QString> assetsOf(rpc::CallContext &ctx, const QString &sql, const store::Binds &binds)
{
    QSet<QString> codes;
    QSqlQuery q = store::exec(ctx.db(), sql, binds);
    while (q.next())
        codes.insert(q.value(0).toString());
    return codes;
}

QVector<AssetIn> readAssets(rpc::CallContext &ctx, const QString &company, const QDate &month,
                            const QString &asset = {})
{
    const store::Dialect d = ctx.dialect();
    store::Binds binds{{bindName(":P_CDEMPRESA"), company}};
    QString where;
    if (!asset.isEmpty()) {
        where = QStringLiteral(" AND B.CDBEMATIVO = :P_CDBEMATIVO");
        binds.append({bindName(":P_CDBEMATIVO"), asset});
    }
    // The few assets suspended in the month or already posted for it, apart: a lookup per
    // asset inside the main read would cost more than the read itself.
    const QSet<QString> suspended =
        assetsOf(ctx,
                 QStringLiteral("SELECT DISTINCT S.CDBEMATIVO FROM SUSPBEMATIVO S WHERE S.CDEMPRESA = :P_CDEMPRESA"
                                " AND S.DTINISUSPATIVO < :P_PROXIMO AND S.DTFINSUSPATIVO >= :P_MES"),
                 {{bindName(":P_CDEMPRESA"), company},
                  {bindName(":P_PROXIMO"), store::SqlDialect::of(d).periodBind(month.addMonths(1))},
                  {bindName(":P_MES"), store::SqlDialect::of(d).periodBind(month)}});
    QSet<QString> posted[2];
    {
        QSqlQuery q = store::exec(ctx.db(),
                                  QStringLiteral("SELECT CDBEMATIVO, IDLIVRO FROM OPERDEPRECBEM WHERE CDEMPRESA ="
                                                 " :P_CDEMPRESA AND DTCOMPETENCIA = :P_MES"),
                                  {{bindName(":P_CDEMPRESA"), company}, {bindName(":P_MES"), dayBind(d, month)}});
        while (q.next())
            posted[q.value(1).toString() == QLatin1String("F") ? 1 : 0].insert(q.value(0).toString());
    }
    // Partial write-offs: those of earlier months changed how the books' quotas are worked out,
    // those of the month before reduce them now, the later ones are still to come.
    struct Partials {
        bool earlier = false;
        QVector<double> lastMonth;
        QVector<rules::DatedShare> later;
    };
    QHash<QString, Partials> partials;
    {
        QString sql = QStringLiteral("SELECT CDBEMATIVO, DTMOVBEM, PCBAIXA FROM MOVBEMATIVO WHERE CDEMPRESA ="
                                     " :P_CDEMPRESA AND IDTIPOMOVBEM = 'BP'");
        store::Binds b{{bindName(":P_CDEMPRESA"), company}};
        if (!asset.isEmpty()) {
            sql += QStringLiteral(" AND CDBEMATIVO = :P_CDBEMATIVO");
            b.append({bindName(":P_CDBEMATIVO"), asset});
        }
        QSqlQuery q = store::exec(ctx.db(), sql + QStringLiteral(" ORDER BY CDBEMATIVO, NRSEQMOVBEM"), b);
        const QDate before = month.addMonths(-1);
        while (q.next()) {
            Partials &p = partials[q.value(0).toString()];
            const QDate day = dateOf(q.value(1));
            const double share = q.value(2).toDouble() / 100.0;
            if (firstOf(day) >= month)
                p.later.append({day, share});
            else
                p.earlier = true;
            if (firstOf(day) == before)
                p.lastMonth.append(share);
        }
    }
    QVector<AssetIn> out;
    constexpr int first = 19; // first of the Figures columns
    const auto add = [&](const auto &value) {
        AssetIn a;
        a.code = value(0).toString();
        a.patrimony = value(1).toString();
        a.name = value(2).toString();
        a.group = value(3).toString();
        a.groupName = value(4).toString();
        a.branch = value(5).toString();
        a.centre = value(6).toString();
        a.writeOff = dateOf(value(7));
        // The regime's flag counts where the asset has a regime (as getCalculosQpx counts it).
        auto depreciates = [&](int own, int regime) {
            return isYes(value(own)) && (value(regime).isNull() || isYes(value(regime)));
        };
        BookState &c = a.books[0];
        c.depreciates = depreciates(8, 9);
        c.start = dateOf(value(10));
        c.value = value(11).toDouble();
        c.lifeMonths = value(12).toDouble();
        BookState &f = a.books[1];
        f.depreciates = depreciates(13, 14);
        f.start = dateOf(value(15));
        f.value = value(16).toDouble();
        f.lifeMonths = value(17).toDouble();
        f.annualRate = value(18).toDouble();
        a.suspended = suspended.contains(a.code);
        a.posted[0] = posted[0].contains(a.code);
        a.posted[1] = posted[1].contains(a.code);
        c.done = value(first + 0).toDouble();
        c.monthsDone = value(first + 1).toDouble();
        f.done = value(first + FiguresPerBook).toDouble();
        f.monthsDone = value(first + FiguresPerBook + 1).toDouble();
        a.before.reserve(Figures.size());
        for (int i = 0; i < Figures.size(); ++i) {
            const QVariant v = value(first + i);
            // Dates go back as they were stored (the engine's text) or as the dialect binds them.
            a.before.append(
                i % FiguresPerBook != DateFigure || v.typeId() == QMetaType::QString ? v : dayBind(d, dateOf(v)));
        }
        if (const auto p = partials.constFind(a.code); p != partials.constEnd()) {
            for (int b = 0; b < 2; ++b) {
                a.valueBefore[b] = a.books[b].value;
                a.books[b].reduced = p->earlier;
                for (double share : p->lastMonth)
                    rules::reduceBook(a.books[b], share);
            }
            a.reduced = !p->lastMonth.isEmpty();
            a.laterPartials = p->later;
        }
        out.append(std::move(a));
    };
    QString native = assetSelect(where);
    native.replace(QLatin1String(":P_CDEMPRESA"), QLatin1String("$1"))
        .replace(QLatin1String(":P_CDBEMATIVO"), QLatin1String("$2"));
    QStringList params{company};
    if (!asset.isEmpty())
        params.append(asset);
    if (readPostgresRows(ctx.db(), native, params,
                         [&](const QVariantList &row) { add([&](int i) -> const QVariant & { return row[i]; }); }))
        return out;
    QSqlQuery q = store::exec(ctx.db(), assetSelect(where), binds);
    while (q.next())
        add([&](int i) { return q.value(i); });
    return out;
}

// ---------------------------------------------------------------- accounts and apportionment

struct Account {
    QString account, history;
};
struct Accounts {
    Account expense, accumulated; // empty account: none
};

// The expense and accumulated-depreciation accounts of each asset (by code) and of each group
// (by group code): the first account type of each role.
void readAccounts(rpc::CallContext &ctx, const QString &company, QHash<QString, Accounts> *own,
                  QHash<QString, Accounts> *groups)
{
    auto load = [&](const QString &sql, QHash<QString, Accounts> *into) {
        QSqlQuery q = store::exec(ctx.db(), sql, {{bindName(":P_CDEMPRESA"), company}});
        while (q.next()) {
            Accounts &a = (*into)[q.value(0).toString()];
            Account &slot = q.value(1).toString() == QLatin1String("D") ? a.expense : a.accumulated;
            if (slot.account.isEmpty())
                slot = {q.value(2).toString(), q.value(3).toString()};
        }
    };
    load(QStringLiteral("SELECT C.CDBEMATIVO, T.IDPAPELCONTA, C.CDCONTCTBLBEM, C.CDHISTPADR"
                        " FROM CTBLBEMATIVO C JOIN TIPOCONTABEM T ON T.CDEMPRESA = C.CDEMPRESA"
                        " AND T.CDTIPOCONTABEM = C.CDTIPOCONTABEM"
                        " WHERE C.CDEMPRESA = :P_CDEMPRESA AND T.IDPAPELCONTA IN ('D', 'A')"
                        " ORDER BY C.CDBEMATIVO, C.CDTIPOCONTABEM"),
         own);
    load(QStringLiteral("SELECT G.CDGRUPOBEM, T.IDPAPELCONTA, G.CDCONTCTBLGRBEM, G.CDHISTPADR"
                        " FROM CTBLGRUPOBEM G JOIN TIPOCONTABEM T ON T.CDEMPRESA = G.CDEMPRESA"
                        " AND T.CDTIPOCONTABEM = G.CDTIPOCONTABEM"
                        " WHERE G.CDEMPRESA = :P_CDEMPRESA AND T.IDPAPELCONTA IN ('D', 'A')"
                        " ORDER BY G.CDGRUPOBEM, G.CDTIPOCONTABEM"),
         groups);
}

struct Share {
    QString branch, centre;
    double percent = 0;
};

QHash<QString, QVector<Share>> readApportionment(rpc::CallContext &ctx, const QString &company)
{
    QHash<QString, QVector<Share>> out;
    QSqlQuery q = store::exec(ctx.db(),
                              QStringLiteral("SELECT CDBEMATIVO, CDFILICCUST, CDCENTCUSBEM, VRRATEBEM FROM RATEIOBEM"
                                             " WHERE CDEMPRESA = :P_CDEMPRESA"
                                             " ORDER BY CDBEMATIVO, CDFILICCUST, CDCENTCUSBEM"),
                              {{bindName(":P_CDEMPRESA"), company}});
    while (q.next())
        out[q.value(0).toString()].append({q.value(1).toString(), q.value(2).toString(), q.value(3).toDouble()});
    return out;
}

// ---------------------------------------------------------------- the month of every asset

struct EntryLine {
    bool debit = true;
    Account account;
    QString branch, centre;
    double amount = 0;
};

struct AssetOut {
    BookMonth books[2];
    QStringList errors;
    QVector<EntryLine> entries;
    bool changed() const { return books[0].status == BookStatus::Quota || books[1].status == BookStatus::Quota; }
};

QString posted(const QDate &month, int book)
{
    return QStringLiteral("Depreciação %1 de %2 já lançada para o bem.")
        .arg(book == 0 ? QStringLiteral("contábil") : QStringLiteral("fiscal"), monthText(month));
}

AssetOut closeAsset(const AssetIn &a, const QDate &month, const QHash<QString, Accounts> &own,
                    const QHash<QString, Accounts> &groups, const QHash<QString, QVector<Share>> &apportionment)
{
    AssetOut out;
    for (int b = 0; b < 2; ++b) {
        if (a.posted[b] && a.books[b].depreciates) {
            out.books[b].status = BookStatus::Error;
            out.books[b].error = posted(month, b);
        } else {
            out.books[b] =
                rules::bookMonth(b == 0 ? Book::Accounting : Book::Fiscal, a.books[b], month, a.writeOff, a.suspended);
        }
        if (out.books[b].status == BookStatus::Error)
            out.errors.append(out.books[b].error);
    }
    const double quota = out.books[0].quota;
    if (out.books[0].status != BookStatus::Quota || quota <= 0)
        return out;

    const Accounts mine = own.value(a.code);
    const Accounts group = groups.value(a.group);
    const Account expense = mine.expense.account.isEmpty() ? group.expense : mine.expense;
    const Account accumulated = mine.accumulated.account.isEmpty() ? group.accumulated : mine.accumulated;
    const qsizetype before = out.errors.size();
    if (expense.account.isEmpty())
        out.errors.append(QStringLiteral("Bem sem conta de despesa de depreciação (nem no bem, nem no grupo): "
                                         "lançamento não gerado."));
    if (accumulated.account.isEmpty())
        out.errors.append(QStringLiteral("Bem sem conta de depreciação acumulada (nem no bem, nem no grupo): "
                                         "lançamento não gerado."));
    const QVector<Share> shares = apportionment.value(a.code);
    double total = 0;
    for (const Share &s : shares)
        total += s.percent;
    if (!shares.isEmpty() && std::fabs(total - 100.0) > 0.001)
        out.errors.append(QStringLiteral("Rateio do bem soma %1%, não 100%: lançamento não gerado.")
                              .arg(QString::number(total, 'f', 3)));
    if (out.errors.size() > before)
        return out; // no entries rather than entries the ledger would have to put right

    if (shares.isEmpty()) {
        out.entries.append({true, expense, a.branch, a.centre, quota});
    } else {
        QVector<double> percents;
        for (const Share &s : shares)
            percents.append(s.percent);
        const QVector<double> parts = rules::splitByPercent(quota, percents);
        for (int i = 0; i < shares.size(); ++i)
            out.entries.append({true, expense, shares[i].branch, shares[i].centre, parts[i]});
    }
    out.entries.append({false, accumulated, a.branch, a.centre, quota});
    return out;
}

// ---------------------------------------------------------------- the answer's grid

const store::Fields &gridFields()
{
    using store::num;
    using store::str;
    static const store::Fields fields{str(QStringLiteral("CDBEMATIVO"), 10), str(QStringLiteral("CDPATRIBEMATIVO"), 20),
                                      str(QStringLiteral("NMBEMATIVO"), 60), str(QStringLiteral("CDGRUPOBEM"), 6),
                                      str(QStringLiteral("NMGRUPOBEM"), 50), str(QStringLiteral("CDFILIAL"), 4),
                                      str(QStringLiteral("CDCENTCUST"), 4),  str(QStringLiteral("IDSITCONT"), 1),
                                      num(QStringLiteral("VRQUOTACONT")),    num(QStringLiteral("VRACUMCONT")),
                                      num(QStringLiteral("VRFALTACONT")),    str(QStringLiteral("IDSITFISC"), 1),
                                      num(QStringLiteral("VRQUOTAFISC")),    num(QStringLiteral("VRACUMFISC")),
                                      num(QStringLiteral("VRFALTAFISC")),    str(QStringLiteral("DSERRO"), 250)};
    return fields;
}

void appendGridRow(QByteArray &packet, bool first, const AssetIn &a, const AssetOut &o)
{
    if (!first)
        packet.append(',');
    auto status = [](const BookMonth &m) { return QString(QChar::fromLatin1(char(m.status))); };
    wire::appendRow(packet, gridFields(),
                    {a.code, a.patrimony, a.name, a.group, a.groupName, a.branch, a.centre, status(o.books[0]),
                     o.books[0].quota, o.books[0].accumulated, o.books[0].remaining, status(o.books[1]),
                     o.books[1].quota, o.books[1].accumulated, o.books[1].remaining,
                     o.errors.isEmpty() ? QVariant() : QVariant(o.errors.join(QStringLiteral("; ")).left(250))});
}

// ---------------------------------------------------------------- credits of the month

struct InstallmentChange {
    QString asset, tax, number;
    bool added = false;
    double value = 0, coefficient = 0, appropriated = 0;
    QVariant valueBefore, coefficientBefore, appropriatedBefore;
};

// CIAP: the month's ICMS installments appropriated with the month's coefficient; those of an
// asset written off by the month, or past the 48th, are kept with nothing appropriated.
QVector<InstallmentChange> ciapOfMonth(rpc::CallContext &ctx, const CompanyMonth &cm, double coefficient, double *total)
{
    QSqlQuery q = store::exec(
        ctx.db(),
        QStringLiteral("SELECT P.CDBEMATIVO, P.NRPARCELACIAP, P.VRPARCELACIAP, P.VRCOEFIPARCCIAP, P.VRAPROPARCCIAP,"
                       " B.DTBAIXATOTABEMA FROM PARCELACIAP P JOIN BEMATIVO B ON B.CDEMPRESA = P.CDEMPRESA"
                       " AND B.CDBEMATIVO = P.CDBEMATIVO WHERE P.CDEMPRESA = :P_CDEMPRESA AND P.CDIMPOSTO = '01'"
                       " AND P.COMPETENCIA = :P_COMP ORDER BY P.CDBEMATIVO, P.NRPARCELACIAP"),
        {{bindName(":P_CDEMPRESA"), cm.company}, {bindName(":P_COMP"), monthText(cm.month)}});
    QVector<InstallmentChange> all;
    QVector<int> appropriable;
    QVector<double> values;
    while (q.next()) {
        InstallmentChange c{q.value(0).toString(),
                            QStringLiteral("01"),
                            q.value(1).toString(),
                            false,
                            q.value(2).toDouble(),
                            coefficient,
                            0,
                            q.value(2),
                            q.value(3),
                            q.value(4)};
        const QDate writeOff = firstOf(dateOf(q.value(5)));
        if ((!writeOff.isValid() || writeOff > cm.month) && c.number.toInt() <= 48) {
            appropriable.append(int(all.size()));
            values.append(c.value);
        }
        all.append(c);
    }
    const QVector<double> parts = rules::appropriateCiap(values, coefficient, total);
    for (int i = 0; i < appropriable.size(); ++i)
        all[appropriable[i]].appropriated = parts[i];
    return all;
}

// PIS/COFINS credits on depreciation charges (types 09 and 11): the month's installment is
// what the month's accounting quota earns of the credit; a month without a quota earns none.
// A month past the planned installments (after a suspension) gets an installment of its own.
QVector<InstallmentChange> pisCofinsOfMonth(rpc::CallContext &ctx, const CompanyMonth &cm,
                                            const QHash<QString, int> &index, const QVector<AssetIn> &assets,
                                            const QVector<AssetOut> &results)
{
    QSqlQuery q = store::exec(
        ctx.db(),
        QStringLiteral("SELECT I.CDBEMATIVO, I.CDIMPOSTO, I.VRIMPOSTPAGOBEM, P.NRPARCELACIAP, P.VRPARCELACIAP,"
                       " P.VRCOEFIPARCCIAP, P.VRAPROPARCCIAP, (SELECT MAX(X.NRPARCELACIAP) FROM PARCELACIAP X"
                       " WHERE X.CDEMPRESA = I.CDEMPRESA AND X.CDBEMATIVO = I.CDBEMATIVO AND X.CDIMPOSTO = I.CDIMPOSTO)"
                       " FROM IMPOSTOBEM I JOIN BEMATIVO B ON B.CDEMPRESA = I.CDEMPRESA AND B.CDBEMATIVO = I.CDBEMATIVO"
                       " LEFT JOIN PARCELACIAP P ON P.CDEMPRESA = I.CDEMPRESA AND P.CDBEMATIVO = I.CDBEMATIVO"
                       " AND P.CDIMPOSTO = I.CDIMPOSTO AND P.COMPETENCIA = :P_COMP"
                       " WHERE I.CDEMPRESA = :P_CDEMPRESA AND I.CDIMPOSTO IN ('50', '60')"
                       " AND B.IDTPAPROPPISCOF IN ('09', '11') ORDER BY I.CDBEMATIVO, I.CDIMPOSTO, P.NRPARCELACIAP"),
        {{bindName(":P_COMP"), monthText(cm.month)}, {bindName(":P_CDEMPRESA"), cm.company}});
    struct Credit {
        InstallmentChange change;
        double credit = 0;
        int asset = -1;
        QString lastNumber;
    };
    QVector<Credit> credits;
    QStringList ending; // assets whose book takes its last quota: their credits take the rest
    QString last;
    while (q.next()) {
        const QString asset = q.value(0).toString();
        const QString tax = q.value(1).toString();
        if (asset + tax == last)
            continue; // one installment of a credit per month
        last = asset + tax;
        const int i = index.value(asset, -1);
        // A book that does not depreciate, or whose month could not be worked out, leaves its
        // credit as planned.
        if (i < 0 || results[i].books[0].status == BookStatus::NotDepreciating ||
            results[i].books[0].status == BookStatus::Error)
            continue;
        Credit c;
        c.asset = i;
        c.credit = q.value(2).toDouble();
        c.change.asset = asset;
        c.change.tax = tax;
        c.change.coefficient = 1.0;
        if (q.value(3).isNull()) {
            c.change.added = true;
            c.lastNumber = q.value(7).toString();
        } else {
            c.change.number = q.value(3).toString();
            c.change.valueBefore = q.value(4);
            c.change.coefficientBefore = q.value(5);
            c.change.appropriatedBefore = q.value(6);
        }
        const BookMonth &m = results[i].books[0];
        if (m.status == BookStatus::Quota && m.remaining <= 0 && (ending.isEmpty() || ending.last() != asset))
            ending.append(asset);
        credits.append(c);
    }
    // What the earlier months appropriated of the credits that end this month.
    QHash<QString, double> appropriated;
    if (!ending.isEmpty()) {
        const store::SqlDialect &sql = store::SqlDialect::of(ctx.dialect());
        QSqlQuery sums =
            store::exec(ctx.db(),
                        QStringLiteral("SELECT P.CDBEMATIVO, P.CDIMPOSTO, SUM(P.VRAPROPARCCIAP) FROM PARCELACIAP P"
                                       " WHERE P.CDEMPRESA = :P_CDEMPRESA AND P.CDIMPOSTO IN ('50', '60') AND ") +
                            sql.inCodes(QStringLiteral("P.CDBEMATIVO"), QStringLiteral(":P_BENS")) +
                            QStringLiteral(" AND SUBSTR(P.COMPETENCIA, 4, 4) || SUBSTR(P.COMPETENCIA, 1, 2) < :P_MES"
                                           " GROUP BY P.CDBEMATIVO, P.CDIMPOSTO"),
                        {{bindName(":P_CDEMPRESA"), cm.company},
                         {bindName(":P_BENS"), store::SqlDialect::codesBind(ending)},
                         {bindName(":P_MES"), cm.month.toString(QStringLiteral("yyyyMM"))}});
        while (sums.next())
            appropriated.insert(sums.value(0).toString() + sums.value(1).toString(), sums.value(2).toDouble());
    }
    QVector<InstallmentChange> out;
    out.reserve(credits.size());
    for (Credit &c : credits) {
        const BookMonth &m = results[c.asset].books[0];
        const bool quota = m.status == BookStatus::Quota;
        const double earned =
            quota ? rules::creditOfQuota(c.credit, assets[c.asset].books[0].value, m.quota, m.remaining <= 0,
                                         appropriated.value(c.change.asset + c.change.tax))
                  : 0.0;
        if (c.change.added) {
            if (earned <= 0)
                continue;
            c.change.number = QStringLiteral("%1").arg(c.lastNumber.toInt() + 1, 5, 10, QLatin1Char('0'));
        }
        c.change.value = earned;
        c.change.appropriated = earned;
        out.append(c.change);
    }
    return out;
}

// ---------------------------------------------------------------- the run

struct RunTotals {
    qint64 assets = 0, depreciated = 0, errors = 0;
    double accounting = 0, fiscal = 0, ciap = 0;
};

// A failed bulk write: the driver's text to the log, the generic message to the caller.
[[noreturn]] void bulkFailed(const RowInserter &ins)
{
    qWarning().noquote() << "close: write failed:" << ins.error();
    throw MethodError(QStringLiteral("Não foi possível gravar o cálculo mensal. Nada foi gravado."));
}

void put(RowInserter &ins, QVariantList row)
{
    if (!ins.add(std::move(row)))
        bulkFailed(ins);
}
void finish(RowInserter &ins)
{
    if (!ins.finish())
        bulkFailed(ins);
}

// Works the month out for every asset; with store, writes it all (the caller commits).
// Answers the grid packet.
QByteArray runMonth(rpc::CallContext &ctx, const CompanyMonth &cm, bool store, Progress *progress, RunTotals *totals)
{
    const store::Dialect d = ctx.dialect();
    const double coefficient = ciapCoefficient(ctx, cm);
    const QVector<AssetIn> assets = readAssets(ctx, cm.company, cm.month);
    if (progress)
        progress->total = assets.size();
    QHash<QString, Accounts> own, groups;
    readAccounts(ctx, cm.company, &own, &groups);
    const QHash<QString, QVector<Share>> apportionment = readApportionment(ctx, cm.company);

    const QVariant month = dayBind(d, cm.month);
    const QVariant now = store::SqlDialect::of(d).dateBind(QDateTime::currentDateTime());
    if (store)
        store::exec(ctx.db(),
                    QStringLiteral("INSERT INTO FECHAMENTO (CDEMPRESA, DTCOMPETENCIA, DTFECHAANTERIOR, QTBENS,"
                                   " QTDEPRECIADOS, QTERROS, VRTOTALCONT, VRTOTALFISC, VRAPROPCIAP, VRCOEFCIAP,"
                                   " DTOPERACAO, CDOPERADOR) VALUES (:P_CDEMPRESA, :P_MES, :P_ANTERIOR, 0, 0, 0, 0,"
                                   " 0, 0, :P_COEF, :P_AGORA, :P_OPERADOR)"),
                    {{bindName(":P_CDEMPRESA"), cm.company},
                     {bindName(":P_MES"), month},
                     {bindName(":P_ANTERIOR"), dayBind(d, dateOf(cm.lastClosedStored))},
                     {bindName(":P_COEF"), coefficient},
                     {bindName(":P_AGORA"), now},
                     {bindName(":P_OPERADOR"), ctx.operatorCode().isEmpty() ? QVariant() : ctx.operatorCode()}});

    QStringList changedColumns{QStringLiteral("CDEMPRESA"),   QStringLiteral("DTCOMPETENCIA"),
                               QStringLiteral("CDBEMATIVO"),  QStringLiteral("IDQUOTACONT"),
                               QStringLiteral("IDQUOTAFISC"), QStringLiteral("VRQUOTACONT"),
                               QStringLiteral("VRQUOTAFISC")};
    for (int i = 0; i < Figures.size(); ++i)
        if (i % FiguresPerBook < QuotaFigure)
            changedColumns.append(Figures[i]);
    for (const QString &f : Figures)
        changedColumns.append(f + QStringLiteral("ANT"));
    changedColumns << QStringLiteral("VRINIDEPBEM") << QStringLiteral("VRINIDEPRECFIS")
                   << QStringLiteral("VRINIDEPBEMANT") << QStringLiteral("VRINIDEPRECFISANT");
    RowInserter changed(ctx.db(), QStringLiteral("FECHAMENTOBEM"), changedColumns);
    RowInserter entries(ctx.db(), QStringLiteral("LANCTOFECHAMENTO"),
                        {QStringLiteral("CDEMPRESA"), QStringLiteral("DTCOMPETENCIA"), QStringLiteral("CDBEMATIVO"),
                         QStringLiteral("NRLINHA"), QStringLiteral("IDDEBCRED"), QStringLiteral("CDCONTCTBL"),
                         QStringLiteral("CDFILIAL"), QStringLiteral("CDCENTCUST"), QStringLiteral("VRLANCAMENTO"),
                         QStringLiteral("CDHISTPADR")});
    RowInserter errors(ctx.db(), QStringLiteral("ERROFECHAMENTO"),
                       {QStringLiteral("CDEMPRESA"), QStringLiteral("DTCOMPETENCIA"), QStringLiteral("NRERRO"),
                        QStringLiteral("CDBEMATIVO"), QStringLiteral("DSERRO")});

    QByteArray grid = wire::packetHeader(gridFields());
    QVector<AssetOut> results;
    results.reserve(assets.size());
    QHash<QString, int> index;
    index.reserve(assets.size());
    const QVariant nullText{QMetaType(QMetaType::QString)};
    for (const AssetIn &a : assets) {
        AssetOut o = closeAsset(a, cm.month, own, groups, apportionment);
        appendGridRow(grid, results.isEmpty(), a, o);
        ++totals->assets;
        totals->accounting += o.books[0].quota;
        totals->fiscal += o.books[1].quota;
        if (o.changed())
            ++totals->depreciated;
        if (store) {
            if (o.changed() || a.reduced) {
                QVariantList row{cm.company,
                                 month,
                                 a.code,
                                 o.books[0].status == BookStatus::Quota ? QStringLiteral("S") : QStringLiteral("N"),
                                 o.books[1].status == BookStatus::Quota ? QStringLiteral("S") : QStringLiteral("N"),
                                 o.books[0].quota,
                                 o.books[1].quota};
                for (int b = 0; b < 2; ++b) {
                    const BookMonth &m = o.books[b];
                    const BookState &s = a.books[b];
                    if (m.status == BookStatus::Quota)
                        row << m.accumulated << m.monthsDone << m.monthsLeft << m.remaining;
                    else if (a.reduced) // the reduced figures, without a quota
                        row << s.done << a.before[b * FiguresPerBook + 1] << a.before[b * FiguresPerBook + 2]
                            << std::max(0.0, rules::roundMoney(s.value - s.done));
                    else
                        row << a.before.mid(b * FiguresPerBook, QuotaFigure);
                }
                row << a.before;
                if (a.reduced)
                    row << a.books[0].value << a.books[1].value << a.valueBefore[0] << a.valueBefore[1];
                else
                    row << QVariant(QMetaType(QMetaType::Double)) << QVariant(QMetaType(QMetaType::Double))
                        << QVariant(QMetaType(QMetaType::Double)) << QVariant(QMetaType(QMetaType::Double));
                put(changed, std::move(row));
            }
            int line = 0;
            for (const EntryLine &e : o.entries)
                put(entries, {cm.company, month, a.code, ++line, e.debit ? QStringLiteral("D") : QStringLiteral("C"),
                              e.account.account, e.branch.isEmpty() ? nullText : QVariant(e.branch),
                              e.centre.isEmpty() ? nullText : QVariant(e.centre), e.amount,
                              e.account.history.isEmpty() ? nullText : QVariant(e.account.history)});
            for (const QString &why : o.errors)
                put(errors, {cm.company, month, qint64(++totals->errors), a.code, why.left(250)});
        } else {
            totals->errors += o.errors.size();
        }
        index.insert(a.code, int(results.size()));
        results.append(std::move(o));
        if (progress)
            progress->done = results.size();
    }
    grid.append(wire::PacketEnd);

    double ciapTotal = 0;
    QVector<InstallmentChange> credits = ciapOfMonth(ctx, cm, coefficient, &ciapTotal);
    credits += pisCofinsOfMonth(ctx, cm, index, assets, results);
    totals->ciap = ciapTotal;
    if (!store)
        return grid;

    RowInserter installments(
        ctx.db(), QStringLiteral("FECHAMENTOPARC"),
        {QStringLiteral("CDEMPRESA"), QStringLiteral("DTCOMPETENCIA"), QStringLiteral("CDBEMATIVO"),
         QStringLiteral("CDIMPOSTO"), QStringLiteral("NRPARCELACIAP"), QStringLiteral("COMPETENCIA"),
         QStringLiteral("IDINCLUIDA"), QStringLiteral("VRPARCELACIAP"), QStringLiteral("VRCOEFIPARCCIAP"),
         QStringLiteral("VRAPROPARCCIAP"), QStringLiteral("VRPARCELACIAPANT"), QStringLiteral("VRCOEFIPARCCIAPANT"),
         QStringLiteral("VRAPROPARCCIAPANT")});
    for (const InstallmentChange &c : credits)
        put(installments, {cm.company, month, c.asset, c.tax, c.number, monthText(cm.month),
                           c.added ? QStringLiteral("S") : QStringLiteral("N"), c.value, c.coefficient, c.appropriated,
                           c.valueBefore, c.coefficientBefore, c.appropriatedBefore});
    finish(changed);
    finish(entries);
    finish(errors);
    finish(installments);

    const store::Binds ofMonth{{bindName(":P_CDEMPRESA"), cm.company}, {bindName(":P_MES"), month}};
    const QString fromChanged =
        QStringLiteral(" FROM FECHAMENTOBEM F WHERE F.CDEMPRESA = :P_CDEMPRESA AND F.DTCOMPETENCIA = :P_MES");
    // The run's time and operator come from its FECHAMENTO row: a bound value in a SELECT list
    // has no type on PostgreSQL.
    for (const auto &[book, flag, quota, accumulated] :
         {std::tuple{"C", "IDQUOTACONT", "VRQUOTACONT", "VRJADEPBEMATIVO"},
          std::tuple{"F", "IDQUOTAFISC", "VRQUOTAFISC", "VRJADEPBEMFISC"}})
        store::exec(
            ctx.db(),
            QStringLiteral("INSERT INTO OPERDEPRECBEM (CDEMPRESA, CDBEMATIVO, IDLIVRO, DTCOMPETENCIA,"
                           " VRQUOTADEPREC, VRACUMDEPREC, DTOPERACAO, CDOPERADOR)"
                           " SELECT F.CDEMPRESA, F.CDBEMATIVO, '%1', F.DTCOMPETENCIA, F.%2, F.%3, R.DTOPERACAO,"
                           " R.CDOPERADOR FROM FECHAMENTOBEM F JOIN FECHAMENTO R ON R.CDEMPRESA = F.CDEMPRESA"
                           " AND R.DTCOMPETENCIA = F.DTCOMPETENCIA WHERE F.CDEMPRESA = :P_CDEMPRESA"
                           " AND F.DTCOMPETENCIA = :P_MES AND F.%4 = 'S'")
                .arg(QLatin1String(book), QLatin1String(quota), QLatin1String(accumulated), QLatin1String(flag)),
            ofMonth);
    QStringList sets;
    for (int i = 0; i < Figures.size(); ++i) {
        const QString flag = i < FiguresPerBook ? QStringLiteral("IDQUOTACONT") : QStringLiteral("IDQUOTAFISC");
        if (i % FiguresPerBook == QuotaFigure)
            sets.append(QStringLiteral("%1 = CASE WHEN F.%2 = 'S' THEN F.%3 ELSE F.%1ANT END")
                            .arg(Figures[i], flag,
                                 i < FiguresPerBook ? QStringLiteral("VRQUOTACONT") : QStringLiteral("VRQUOTAFISC")));
        else if (i % FiguresPerBook == DateFigure)
            sets.append(QStringLiteral("%1 = CASE WHEN F.%2 = 'S' THEN F.DTCOMPETENCIA ELSE F.%1ANT END")
                            .arg(Figures[i], flag));
        else
            sets.append(QStringLiteral("%1 = F.%1").arg(Figures[i]));
    }
    for (const char *v : {"VRINIDEPBEM", "VRINIDEPRECFIS"})
        sets.append(QStringLiteral("%1 = COALESCE(F.%1, BEMATIVO.%1)").arg(QLatin1String(v)));
    store::exec(ctx.db(),
                QStringLiteral("UPDATE BEMATIVO SET ") + sets.join(QStringLiteral(", ")) + fromChanged +
                    QStringLiteral(" AND BEMATIVO.CDEMPRESA = F.CDEMPRESA AND BEMATIVO.CDBEMATIVO = F.CDBEMATIVO"),
                ofMonth);
    const QString fromInstallments =
        QStringLiteral(" FROM FECHAMENTOPARC F WHERE F.CDEMPRESA = :P_CDEMPRESA AND F.DTCOMPETENCIA = :P_MES");
    store::exec(ctx.db(),
                QStringLiteral("UPDATE PARCELACIAP SET VRPARCELACIAP = F.VRPARCELACIAP,"
                               " VRCOEFIPARCCIAP = F.VRCOEFIPARCCIAP, VRAPROPARCCIAP = F.VRAPROPARCCIAP") +
                    fromInstallments +
                    QStringLiteral(" AND F.IDINCLUIDA = 'N' AND PARCELACIAP.CDEMPRESA = F.CDEMPRESA"
                                   " AND PARCELACIAP.CDBEMATIVO = F.CDBEMATIVO AND PARCELACIAP.CDIMPOSTO = F.CDIMPOSTO"
                                   " AND PARCELACIAP.NRPARCELACIAP = F.NRPARCELACIAP"),
                ofMonth);
    store::exec(ctx.db(),
                QStringLiteral("INSERT INTO PARCELACIAP (CDEMPRESA, CDBEMATIVO, CDIMPOSTO, NRPARCELACIAP, COMPETENCIA,"
                               " VRPARCELACIAP, VRCOEFIPARCCIAP, VRAPROPARCCIAP) SELECT F.CDEMPRESA, F.CDBEMATIVO,"
                               " F.CDIMPOSTO, F.NRPARCELACIAP, F.COMPETENCIA, F.VRPARCELACIAP, F.VRCOEFIPARCCIAP,"
                               " F.VRAPROPARCCIAP") +
                    fromInstallments + QStringLiteral(" AND F.IDINCLUIDA = 'S'"),
                ofMonth);
    store::exec(ctx.db(),
                QStringLiteral("UPDATE FECHAMENTO SET QTBENS = :P_QTBENS, QTDEPRECIADOS = :P_QTDEP, QTERROS = :P_QTERR,"
                               " VRTOTALCONT = :P_VRCONT, VRTOTALFISC = :P_VRFISC, VRAPROPCIAP = :P_VRCIAP"
                               " WHERE CDEMPRESA = :P_CDEMPRESA AND DTCOMPETENCIA = :P_MES"),
                {{bindName(":P_QTBENS"), totals->assets},
                 {bindName(":P_QTDEP"), totals->depreciated},
                 {bindName(":P_QTERR"), totals->errors},
                 {bindName(":P_VRCONT"), rules::roundMoney(totals->accounting)},
                 {bindName(":P_VRFISC"), rules::roundMoney(totals->fiscal)},
                 {bindName(":P_VRCIAP"), totals->ciap},
                 {bindName(":P_CDEMPRESA"), cm.company},
                 {bindName(":P_MES"), month}});
    store::exec(ctx.db(),
                QStringLiteral("UPDATE PARAMEMPRESA SET DTFECHAFISCAL = :P_MES WHERE CDEMPRESA = :P_CDEMPRESA"),
                ofMonth);
    return grid;
}

// A month closed or reopened: one history entry with its competence, in the run's transaction.
void recordMonth(rpc::CallContext &ctx, char kind, const QString &company, const QDate &month)
{
    audit::record(ctx.db(), ctx.dialect(), ctx.operatorCode(), ctx.clientAddress(),
                  {{.kind = kind,
                    .table = QStringLiteral("FECHAMENTO"),
                    .company = company,
                    .key = company + QLatin1Char('|') + monthText(month),
                    .field = QStringLiteral("COMPETENCIA"),
                    .newValue = monthText(month)}});
}

rpc::Result simulate(rpc::CallContext &ctx)
{
    const QString company = companyArg(ctx, 0);
    const QDate month = competenceArg(ctx, 1);
    HeapTrim trim;
    Claim claim(simulationKey(company, ctx.sessionToken()), monthText(month), true);
    const CompanyMonth cm = companyMonth(ctx, company, month, false);
    checkOrder(cm);
    RunTotals totals;
    return rpc::Result::packet(runMonth(ctx, cm, false, claim.progress(), &totals));
}

rpc::Result run(rpc::CallContext &ctx)
{
    const QString company = companyArg(ctx, 0);
    const QDate month = competenceArg(ctx, 1);
    HeapTrim trim;
    Claim claim(runKey(company), monthText(month), false);
    if (!claim.progress())
        throw MethodError(Busy.arg(company));
    return inWriteTransaction(ctx, [&] {
        claim.progress()->done = 0;
        const CompanyMonth cm = companyMonth(ctx, company, month, true);
        checkOrder(cm);
        RunTotals totals;
        QByteArray grid = runMonth(ctx, cm, true, claim.progress(), &totals);
        recordMonth(ctx, audit::Event::Closed, cm.company, cm.month);
        return rpc::Result::packet(std::move(grid));
    });
}

// Only the last closed month, closed by a run, can be reopened: what the run wrote goes, and
// the assets and installments take back the figures they had.
rpc::Result reopen(rpc::CallContext &ctx)
{
    const QString company = companyArg(ctx, 0);
    const QDate month = competenceArg(ctx, 1);
    Claim claim(runKey(company), monthText(month), false);
    if (!claim.progress())
        throw MethodError(Busy.arg(company));
    return inWriteTransaction(ctx, [&] {
        const CompanyMonth cm = companyMonth(ctx, company, month, true);
        if (!cm.lastClosed.isValid() || cm.month != cm.lastClosed)
            throw MethodError(
                QStringLiteral("Somente o último mês fechado pode ser estornado%1.")
                    .arg(cm.lastClosed.isValid() ? QStringLiteral(" (%1)").arg(monthText(cm.lastClosed)) : QString()));
        const store::Dialect d = ctx.dialect();
        const QVariant m = dayBind(d, cm.month);
        const store::Binds ofMonth{{bindName(":P_CDEMPRESA"), cm.company}, {bindName(":P_MES"), m}};
        const QVariant before =
            store::selectValue(ctx.db(),
                               QStringLiteral("SELECT DTFECHAANTERIOR FROM FECHAMENTO WHERE CDEMPRESA = :P_CDEMPRESA"
                                              " AND DTCOMPETENCIA = :P_MES"),
                               ofMonth);
        if (!before.isValid())
            throw MethodError(QStringLiteral("A competência %1 não foi fechada pelo cálculo mensal: não há o que "
                                             "estornar.")
                                  .arg(monthText(cm.month)));
        QStringList sets;
        for (const QString &f : Figures)
            sets.append(QStringLiteral("%1 = F.%1ANT").arg(f));
        for (const char *v : {"VRINIDEPBEM", "VRINIDEPRECFIS"})
            sets.append(QStringLiteral("%1 = COALESCE(F.%1ANT, BEMATIVO.%1)").arg(QLatin1String(v)));
        const QString ofChanged = QStringLiteral(" F.CDEMPRESA = :P_CDEMPRESA AND F.DTCOMPETENCIA = :P_MES");
        store::exec(ctx.db(),
                    QStringLiteral("UPDATE BEMATIVO SET ") + sets.join(QStringLiteral(", ")) +
                        QStringLiteral(" FROM FECHAMENTOBEM F WHERE") + ofChanged +
                        QStringLiteral(" AND BEMATIVO.CDEMPRESA = F.CDEMPRESA AND BEMATIVO.CDBEMATIVO = F.CDBEMATIVO"),
                    ofMonth);
        store::exec(ctx.db(),
                    QStringLiteral("DELETE FROM OPERDEPRECBEM WHERE CDEMPRESA = :P_CDEMPRESA AND DTCOMPETENCIA = :P_MES"
                                   " AND EXISTS (SELECT 1 FROM FECHAMENTOBEM F WHERE") +
                        ofChanged +
                        QStringLiteral(" AND F.CDBEMATIVO = OPERDEPRECBEM.CDBEMATIVO AND ((OPERDEPRECBEM.IDLIVRO = 'C'"
                                       " AND F.IDQUOTACONT = 'S') OR (OPERDEPRECBEM.IDLIVRO = 'F'"
                                       " AND F.IDQUOTAFISC = 'S')))"),
                    ofMonth);
        store::exec(ctx.db(),
                    QStringLiteral("UPDATE PARCELACIAP SET VRPARCELACIAP = F.VRPARCELACIAPANT,"
                                   " VRCOEFIPARCCIAP = F.VRCOEFIPARCCIAPANT, VRAPROPARCCIAP = F.VRAPROPARCCIAPANT"
                                   " FROM FECHAMENTOPARC F WHERE") +
                        ofChanged +
                        QStringLiteral(" AND F.IDINCLUIDA = 'N' AND PARCELACIAP.CDEMPRESA = F.CDEMPRESA"
                                       " AND PARCELACIAP.CDBEMATIVO = F.CDBEMATIVO"
                                       " AND PARCELACIAP.CDIMPOSTO = F.CDIMPOSTO"
                                       " AND PARCELACIAP.NRPARCELACIAP = F.NRPARCELACIAP"),
                    ofMonth);
        store::exec(ctx.db(),
                    QStringLiteral("DELETE FROM PARCELACIAP WHERE EXISTS (SELECT 1 FROM FECHAMENTOPARC F WHERE") +
                        ofChanged +
                        QStringLiteral(" AND F.IDINCLUIDA = 'S' AND F.CDBEMATIVO = PARCELACIAP.CDBEMATIVO"
                                       " AND F.CDIMPOSTO = PARCELACIAP.CDIMPOSTO"
                                       " AND F.NRPARCELACIAP = PARCELACIAP.NRPARCELACIAP)"
                                       " AND PARCELACIAP.CDEMPRESA = :P_CDEMPRESA2"),
                    {ofMonth[0], ofMonth[1], {bindName(":P_CDEMPRESA2"), cm.company}});
        for (const char *table :
             {"LANCTOFECHAMENTO", "ERROFECHAMENTO", "FECHAMENTOPARC", "FECHAMENTOBEM", "FECHAMENTO"})
            store::exec(ctx.db(),
                        QStringLiteral("DELETE FROM %1 WHERE CDEMPRESA = :P_CDEMPRESA AND DTCOMPETENCIA = :P_MES")
                            .arg(QLatin1String(table)),
                        ofMonth);
        store::exec(
            ctx.db(),
            QStringLiteral("UPDATE PARAMEMPRESA SET DTFECHAFISCAL = :P_ANTERIOR WHERE CDEMPRESA = :P_CDEMPRESA"),
            {{bindName(":P_ANTERIOR"), before.isNull() ? dayBind(d, QDate()) : dayBind(d, dateOf(before))},
             {bindName(":P_CDEMPRESA"), cm.company}});
        recordMonth(ctx, audit::Event::Reopened, cm.company, cm.month);
        return rpc::Result::null();
    });
}

// ---------------------------------------------------------------- reading closed months

rpc::Result nextCompetence(rpc::CallContext &ctx)
{
    const QString company = companyArg(ctx, 0);
    const CompanyMonth cm = companyMonth(ctx, company, QDate(), false);
    const QDate next = cm.lastClosed.isValid() ? nextOpenMonth(cm) : firstOf(QDate::currentDate());
    return rpc::Result::string(monthText(next));
}

rpc::Result closedMonths(rpc::CallContext &ctx)
{
    using store::date;
    using store::num;
    using store::str;
    return packetResult(ctx,
                        QStringLiteral("SELECT CDEMPRESA, DTCOMPETENCIA, DTFECHAANTERIOR, QTBENS, QTDEPRECIADOS,"
                                       " QTERROS, VRTOTALCONT, VRTOTALFISC, VRAPROPCIAP, VRCOEFCIAP, DTOPERACAO,"
                                       " CDOPERADOR FROM FECHAMENTO WHERE CDEMPRESA = :P_CDEMPRESA"
                                       " ORDER BY DTCOMPETENCIA DESC"),
                        {{bindName(":P_CDEMPRESA"), companyArg(ctx, 0)}},
                        {str(QStringLiteral("CDEMPRESA"), 2), date(QStringLiteral("DTCOMPETENCIA")),
                         date(QStringLiteral("DTFECHAANTERIOR")), num(QStringLiteral("QTBENS")),
                         num(QStringLiteral("QTDEPRECIADOS")), num(QStringLiteral("QTERROS")),
                         num(QStringLiteral("VRTOTALCONT")), num(QStringLiteral("VRTOTALFISC")),
                         num(QStringLiteral("VRAPROPCIAP")), num(QStringLiteral("VRCOEFCIAP")),
                         date(QStringLiteral("DTOPERACAO")), str(QStringLiteral("CDOPERADOR"), 12)});
}

const QString EntriesSql =
    QStringLiteral("SELECT L.CDBEMATIVO, B.CDPATRIBEMATIVO, L.NRLINHA, L.IDDEBCRED, L.CDCONTCTBL, L.CDFILIAL,"
                   " L.CDCENTCUST, L.VRLANCAMENTO, L.CDHISTPADR, H.DSHISTPADR FROM LANCTOFECHAMENTO L"
                   " JOIN BEMATIVO B ON B.CDEMPRESA = L.CDEMPRESA AND B.CDBEMATIVO = L.CDBEMATIVO"
                   " LEFT JOIN HISTPADR H ON H.CDHISTPADR = L.CDHISTPADR"
                   " WHERE L.CDEMPRESA = :P_CDEMPRESA AND L.DTCOMPETENCIA = :P_MES ORDER BY L.CDBEMATIVO, L.NRLINHA");

rpc::Result entries(rpc::CallContext &ctx)
{
    using store::num;
    using store::str;
    return packetResult(ctx, EntriesSql,
                        {{bindName(":P_CDEMPRESA"), companyArg(ctx, 0)},
                         {bindName(":P_MES"), dayBind(ctx.dialect(), competenceArg(ctx, 1))}},
                        {str(QStringLiteral("CDBEMATIVO"), 10), str(QStringLiteral("CDPATRIBEMATIVO"), 20),
                         num(QStringLiteral("NRLINHA")), str(QStringLiteral("IDDEBCRED"), 1),
                         str(QStringLiteral("CDCONTCTBL"), 20), str(QStringLiteral("CDFILIAL"), 4),
                         str(QStringLiteral("CDCENTCUST"), 4), num(QStringLiteral("VRLANCAMENTO")),
                         str(QStringLiteral("CDHISTPADR"), 4), str(QStringLiteral("DSHISTPADR"), 60)});
}

QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csvAmount(double v)
{
    return QString::number(rules::roundMoney(v), 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The month's ledger entries as the ledger imports them (layout in the README).
rpc::Result entriesCsv(rpc::CallContext &ctx)
{
    const QString company = companyArg(ctx, 0);
    const QDate month = competenceArg(ctx, 1);
    const QString competence = monthText(month);
    const QString day = month.addMonths(1).addDays(-1).toString(QStringLiteral("dd/MM/yyyy"));
    QString csv = QStringLiteral("EMPRESA;COMPETENCIA;DATA;BEM;PATRIMONIO;LINHA;DC;CONTA;FILIAL;CENTRO_CUSTO;VALOR;"
                                 "HISTORICO;DESCRICAO_HISTORICO\r\n");
    QSqlQuery q =
        store::exec(ctx.db(), EntriesSql,
                    {{bindName(":P_CDEMPRESA"), company}, {bindName(":P_MES"), dayBind(ctx.dialect(), month)}});
    while (q.next()) {
        const QStringList fields{company,
                                 competence,
                                 day,
                                 q.value(0).toString(),
                                 q.value(1).toString(),
                                 QString::number(q.value(2).toInt()),
                                 q.value(3).toString(),
                                 q.value(4).toString(),
                                 q.value(5).toString(),
                                 q.value(6).toString(),
                                 csvAmount(q.value(7).toDouble()),
                                 q.value(8).toString(),
                                 q.value(9).toString()};
        QStringList out;
        for (const QString &f : fields)
            out.append(csvField(f));
        csv += out.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    }
    return rpc::Result::string(csv);
}

rpc::Result runErrors(rpc::CallContext &ctx)
{
    using store::num;
    using store::str;
    return packetResult(
        ctx,
        QStringLiteral("SELECT E.NRERRO, E.CDBEMATIVO, B.CDPATRIBEMATIVO, E.DSERRO FROM ERROFECHAMENTO E"
                       " LEFT JOIN BEMATIVO B ON B.CDEMPRESA = E.CDEMPRESA"
                       " AND B.CDBEMATIVO = E.CDBEMATIVO"
                       " WHERE E.CDEMPRESA = :P_CDEMPRESA AND E.DTCOMPETENCIA = :P_MES"
                       " ORDER BY E.NRERRO"),
        {{bindName(":P_CDEMPRESA"), companyArg(ctx, 0)},
         {bindName(":P_MES"), dayBind(ctx.dialect(), competenceArg(ctx, 1))}},
        {num(QStringLiteral("NRERRO")), str(QStringLiteral("CDBEMATIVO"), 10),
         str(QStringLiteral("CDPATRIBEMATIVO"), 20), str(QStringLiteral("DSERRO"), 250)});
}

rpc::Result progressOf(rpc::CallContext &ctx)
{
    CloseProgress p;
    if (!closeProgress(companyArg(ctx, 0), ctx.sessionToken(), &p))
        return rpc::Result::null();
    return rpc::Result::json(QStringLiteral("[\"%1\",%2,%3,\"%4\"]")
                                 .arg(p.competence)
                                 .arg(p.done)
                                 .arg(p.total)
                                 .arg(p.simulation ? QLatin1Char('S') : QLatin1Char('C'))
                                 .toUtf8());
}

// ---------------------------------------------------------------- an asset's schedule

QVector<rules::Period> suspensionsOf(rpc::CallContext &ctx, const QString &company, const QString &asset)
{
    QVector<rules::Period> periods;
    QSqlQuery q = store::exec(ctx.db(),
                              QStringLiteral("SELECT DTINISUSPATIVO, DTFINSUSPATIVO FROM SUSPBEMATIVO"
                                             " WHERE CDEMPRESA = :P_CDEMPRESA AND CDBEMATIVO = :P_CDBEMATIVO"),
                              {{bindName(":P_CDEMPRESA"), company}, {bindName(":P_CDBEMATIVO"), asset}});
    while (q.next())
        periods.append({dateOf(q.value(0)), dateOf(q.value(1))});
    return periods;
}

constexpr int LongestSchedule = 2400; // months: a life of 100 years and as many suspended

rpc::Result schedule(rpc::CallContext &ctx)
{
    using store::date;
    using store::num;
    using store::str;
    const QString company = companyArg(ctx, 0);
    const QString asset = ctx.str(1).trimmed();
    if (asset.isEmpty() || asset.size() > 10)
        throw MethodError(QStringLiteral("Bem \"%1\" inválido.").arg(asset.left(20)));
    const CompanyMonth cm = companyMonth(ctx, company, QDate(), false);

    // The months already run, as stored.
    struct Stored {
        bool has[2] = {false, false};
        double quota[2] = {0, 0}, accumulated[2] = {0, 0};
    };
    QMap<QDate, Stored> stored;
    {
        QSqlQuery q = store::exec(ctx.db(),
                                  QStringLiteral("SELECT IDLIVRO, DTCOMPETENCIA, VRQUOTADEPREC, VRACUMDEPREC"
                                                 " FROM OPERDEPRECBEM WHERE CDEMPRESA = :P_CDEMPRESA"
                                                 " AND CDBEMATIVO = :P_CDBEMATIVO ORDER BY DTCOMPETENCIA"),
                                  {{bindName(":P_CDEMPRESA"), company}, {bindName(":P_CDBEMATIVO"), asset}});
        while (q.next()) {
            const int b = q.value(0).toString() == QLatin1String("F") ? 1 : 0;
            Stored &s = stored[firstOf(dateOf(q.value(1)))];
            s.has[b] = true;
            s.quota[b] = q.value(2).toDouble();
            s.accumulated[b] = q.value(3).toDouble();
        }
    }
    const QVector<rules::Period> periods = suspensionsOf(ctx, company, asset);
    // The asset as it stands now: the projection goes on from its figures.
    const QDate from = [&] {
        QDate m = cm.lastClosed.isValid() ? nextOpenMonth(cm) : QDate();
        if (!stored.isEmpty() && (!m.isValid() || stored.lastKey() >= m))
            m = stored.lastKey().addMonths(1);
        return m;
    }();
    const QVector<AssetIn> found = readAssets(ctx, company, from.isValid() ? from : QDate(2000, 1, 1), asset);
    if (found.isEmpty())
        throw MethodError(QStringLiteral("Bem %1 não encontrado na empresa %2.").arg(asset, company));
    AssetIn a = found.first();

    const store::Fields fields{str(QStringLiteral("COMPETENCIA"), 7), date(QStringLiteral("DTCOMPETENCIA")),
                               str(QStringLiteral("IDSITCONT"), 1),   num(QStringLiteral("VRQUOTACONT")),
                               num(QStringLiteral("VRACUMCONT")),     num(QStringLiteral("VRFALTACONT")),
                               str(QStringLiteral("IDSITFISC"), 1),   num(QStringLiteral("VRQUOTAFISC")),
                               num(QStringLiteral("VRACUMFISC")),     num(QStringLiteral("VRFALTAFISC"))};
    QByteArray packet = wire::packetHeader(fields);
    bool first = true;
    auto row = [&](const QDate &month, const QVariantList &books) {
        if (!first)
            packet.append(',');
        first = false;
        wire::appendRow(packet, fields, QVariantList{monthText(month), month.startOfDay()} + books);
    };
    auto letter = [](char c) { return QString(QChar::fromLatin1(c)); };

    // Months run: 'R' with the stored figures; a book without a row that month shows why.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        QVariantList books;
        for (int b = 0; b < 2; ++b) {
            const BookState &s = a.books[b];
            if (it.value().has[b])
                books << letter('R') << it.value().quota[b] << it.value().accumulated[b]
                      << std::max(0.0, rules::roundMoney(s.value - it.value().accumulated[b]));
            else
                books << (s.depreciates ? (rules::monthSuspended(periods, it.key()) ? letter('S') : QVariant())
                                        : letter('N'))
                      << QVariant() << QVariant() << QVariant();
        }
        row(it.key(), books);
    }

    // Months to come, from the asset's figures, until both books are done.
    QDate month = from;
    if (!month.isValid()) {
        for (const BookState &s : a.books)
            if (s.depreciates && s.start.isValid() && (!month.isValid() || firstOf(s.start) < month))
                month = firstOf(s.start);
    }
    auto over = [](BookStatus s) {
        return s == BookStatus::NotDepreciating || s == BookStatus::WrittenOff || s == BookStatus::Ended ||
               s == BookStatus::Error;
    };
    for (int n = 0; month.isValid() && n < LongestSchedule; ++n, month = month.addMonths(1)) {
        const bool suspended = rules::monthSuspended(periods, month);
        for (const rules::DatedShare &p : a.laterPartials)
            if (firstOf(p.date) == month.addMonths(-1))
                for (BookState &s : a.books)
                    rules::reduceBook(s, p.share);
        BookMonth m[2];
        for (int b = 0; b < 2; ++b)
            m[b] = rules::bookMonth(b == 0 ? Book::Accounting : Book::Fiscal, a.books[b], month, a.writeOff, suspended);
        if (over(m[0].status) && over(m[1].status))
            break;
        QVariantList books;
        for (int b = 0; b < 2; ++b) {
            books << letter(char(m[b].status)) << (m[b].status == BookStatus::Quota ? QVariant(m[b].quota) : QVariant())
                  << m[b].accumulated << m[b].remaining;
            a.books[b] = rules::afterMonth(a.books[b], m[b]);
        }
        row(month, books);
    }
    packet.append(wire::PacketEnd);
    return rpc::Result::packet(packet);
}

} // namespace

bool assetBooks(rpc::CallContext &ctx, const QString &company, const QString &asset, const QDate &month,
                AssetBooks *out)
{
    const QVector<AssetIn> found = readAssets(ctx, company, month, asset);
    if (found.isEmpty())
        return false;
    out->books[0] = found.first().books[0];
    out->books[1] = found.first().books[1];
    out->laterPartials = found.first().laterPartials;
    out->suspensions = suspensionsOf(ctx, company, asset);
    return true;
}

bool closeProgress(const QString &company, const QString &sessionToken, CloseProgress *out)
{
    std::shared_ptr<Progress> p = running().find(simulationKey(company, sessionToken));
    if (!p)
        p = running().find(runKey(company));
    if (!p)
        return false;
    *out = {p->competence, p->done.load(), p->total.load(), p->simulation};
    return true;
}

// The monthly close (company: two characters; competence: "MM/YYYY", the month after the
// company's last closed one):
//   SimulaFechamento(str company, str competence) → the month's grid, nothing stored
//   CalculaFechamento(str company, str competence) → the same grid; the month stored and closed
//     The grid: one row per asset — CDBEMATIVO, CDPATRIBEMATIVO, NMBEMATIVO, CDGRUPOBEM,
//     NMGRUPOBEM, CDFILIAL, CDCENTCUST, and per book (CONT accounting, FISC fiscal) IDSIT…
//     (D quota, S suspended, E ended, B written off, I not started, N not depreciating,
//     X error), VRQUOTA…, VRACUM…, VRFALTA…; DSERRO the asset's errors of the run.
//   EstornaFechamento(str company, str competence) → null; reopens the last closed month
//   GetProgressoFechamento(str company) → ["MM/YYYY", done, total, "C" run | "S" simulation]
//     of the close running in this process (the caller's simulations included), or null
//   GetProxCompetencia(str company) → "MM/YYYY", the month to run next
//   GetFechamento(str company) → packet of the closed months (FECHAMENTO), newest first
//   GetLanctoFechamento(str company, str competence) → packet of the month's ledger entries
//   GetLanctoFechamentoCsv(str company, str competence) → the same as CSV text (README)
//   GetErroFechamento(str company, str competence) → packet of the run's errors
//   GetProjecaoDepreciacao(str company, str asset) → packet, one row per month of the asset's
//     schedule: COMPETENCIA, DTCOMPETENCIA, and per book IDSIT… (R run and stored, D quota to
//     come, S suspended, I not started, …), VRQUOTA…, VRACUM…, VRFALTA…
void registerCloseMethods(rpc::MethodRegistry &registry)
{
    registry.add(wire::method::SimulaFechamento, simulate);
    registry.add(wire::method::CalculaFechamento, run);
    registry.add(wire::method::EstornaFechamento, reopen);
    registry.add(wire::method::GetProgressoFechamento, progressOf);
    registry.add(wire::method::GetProxCompetencia, nextCompetence);
    registry.add(wire::method::GetFechamento, closedMonths);
    registry.add(wire::method::GetLanctoFechamento, entries);
    registry.add(wire::method::GetLanctoFechamentoCsv, entriesCsv);
    registry.add(wire::method::GetErroFechamento, runErrors);
    registry.add(wire::method::GetProjecaoDepreciacao, schedule);
}

} // namespace qpx::methods
