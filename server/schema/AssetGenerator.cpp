/*
 * Fills a company's asset register with generated data: purchase invoices with items and taxes,
 * the assets bought on them and, when asked for, each asset's detail rows. Generator::run first
 * reads the next free numbers, then loops over drawn groups, dates and invoices, and writeAsset
 * turns them into asset rows, with computeBook working out the accounting and fiscal positions.
 * Rows leave through Tables, which batches them per table and keeps parents ahead of children. The
 * random choices share one source seeded by the run, so an added, dropped or moved draw changes
 * the data that follows. Number counters are written last, once the batches are out.
 */
#include "schema/AssetGenerator.h"
#include "schema/BulkInsert.h"
#include "schema/Registers.h"
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <memory>

namespace qpx::schema {

using store::Dialect;
using namespace reg;

namespace {

// The demo's calendar: registers were taken over at the end of 2023 (positions as of then) and
// the monthly depreciation ran through 2024 for part of the assets.
const QDate TakeOver(2023, 12, 31);
// FirstRun and LastRun are first days of months because computeBook steps from one to the other
// with addMonths(1) and includes both ends, which gives at most twelve runs.
const QDate FirstRun(2024, 1, 1);
const QDate LastRun(2024, 12, 1);
// Upper end of the drawn acquisition dates; a partial write-off that would fall after it is
// dropped.
const QDate Latest(2025, 6, 15);

// Rounds to cents, so 16.666 becomes 16.67. Amounts are rounded again after each sum or product,
// which keeps running totals equal to the sum of the stored figures.
double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
} // values here are positive

// A null that still carries the string type, so the column is bound as a typed null and the row
// keeps its place for it.
QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}
QVariant nullReal()
{
    return QVariant(QMetaType::fromType<double>());
}
QVariant text(const QString &v)
{
    return v.isEmpty() ? nullText() : QVariant(v);
}
// An invalid date is the sign for "did not happen" throughout the generator (no write-off, no
// monthly run) and ends up as null here.
QVariant date(const QDate &d)
{
    return d.isValid() ? QVariant(dateText(d)) : nullText();
}
QDate monthStart(const QDate &d)
{
    return QDate(d.year(), d.month(), 1);
}
// Goes through the first day of the next month, so month lengths and leap years need no table:
// 2024-02-10 gives 2024-02-01, then 2024-03-01, then 2024-02-29.
QDate monthEnd(const QDate &d)
{
    return monthStart(d).addMonths(1).addDays(-1);
}
// Counts both end months whole, whatever the day: 2023-10-15 to 2023-12-31 gives 0 * 12 + 12 - 10
// + 1 = 3. The result is zero or negative when "to" lies in an earlier month, so callers test the
// order first.
int monthsInclusive(const QDate &from, const QDate &to)
{
    return (to.year() - from.year()) * 12 + to.month() - from.month() + 1;
}
// Month and year as in "03/2024". The same text is the key of m_coefficients, so it has to match
// the COMPETENCIA values that prepare() reads.
QString competence(const QDate &d)
{
    return QStringLiteral("%1/%2").arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.year());
}

// Column names are taken from the first row built, so the order is written once.
class Row {
public:
    // Whether this row records the names is settled here, while the list is still empty, and not
    // in set(), where the list would stop being empty after the first column. Later rows on the
    // same list add values only, so each row of a table must set the same columns in the same
    // order, with a null where there is no value.
    explicit Row(QStringList *columns) : m_columns(columns), m_first(columns->isEmpty()) {}
    void set(const char *name, const QVariant &v)
    {
        if (m_first)
            m_columns->append(QString::fromLatin1(name));
        m_values.append(v);
    }
    // Moves the values out, so a row can be taken once.
    QVariantList take() { return std::move(m_values); }

private:
    QStringList *m_columns;
    bool m_first;
    QVariantList m_values;
};

// One inserter per table, created on first use. Tables are listed parents first; before a
// table writes a batch, every table before it writes what it holds, so a row never reaches the
// database before the rows it refers to.
//
// Each table's statistics are refreshed (where the engine plans by them) whenever it has
// doubled since the last refresh. The
// foreign-key checks of its children are planned once per connection from what the table held
// then: planned on a nearly empty table they scan it whole, once per row written, and a fill
// on an empty PostgreSQL database grew with the square of its size. A refresh makes them
// planned again; doubling keeps the refreshes' total within a small multiple of the rows.
class Tables {
public:
    Tables(QSqlDatabase &db, Dialect dialect, QStringList order)
        : m_db(db), m_dialect(dialect), m_order(std::move(order))
    {}
    // Hands one row to the table's inserter, which takes its column list from the first call.
    // nextAddWrites() is asked beforehand because the tables listed earlier have to be flushed
    // before this add sends its batch. Growth is checked only after a write, as rowsWritten() is
    // what it looks at. On failure the text is in error().
    bool add(const QString &table, QStringList *columns, QVariantList row)
    {
        auto &ins = m_inserters[table];
        if (!ins)
            ins = std::make_shared<BulkInsert>(m_db, table, *columns);
        const bool writes = ins->nextAddWrites();
        if (writes && !flushBefore(table))
            return false;
        if (!ins->add(std::move(row)))
            return fail(ins->error());
        return !writes || refreshGrown();
    }
    // An empty name matches no entry of the order, so the loop runs through the whole list and
    // parents still go out before children.
    bool finish() { return flushBefore(QString()); }
    const QString &error() const { return m_error; }

private:
    static constexpr qsizetype FirstRefresh = 200;
    bool refreshGrown()
    {
        // Looks at every table and not just the one that triggered the write, since flushBefore()
        // may have written several parents too. With the first threshold at 200, a table seen at
        // 250 written rows is refreshed and then left alone until it reaches 500.
        for (auto it = m_inserters.cbegin(); it != m_inserters.cend(); ++it) {
            qsizetype &next = m_refreshAt[it.key()];
            if (next == 0)
                next = FirstRefresh;
            if ((*it)->rowsWritten() < next)
                continue;
            // An empty statement means the engine needs no refresh; that holds for the dialect and
            // so for the remaining tables, hence the early return.
            const QString refresh = store::SqlDialect::of(m_dialect).refreshTableStatistics(it.key());
            if (refresh.isEmpty())
                return true;
            QSqlQuery q(m_db);
            if (!q.exec(refresh))
                return fail(it.key() + QLatin1String(": ") + q.lastError().text());
            next = 2 * (*it)->rowsWritten();
        }
        return true;
    }
    bool flushBefore(const QString &table) // empty: all tables
    {
        // Tables without an inserter have had no row yet and are passed over. The order list must
        // name every parent of a table before that table, or its rows would reach the database
        // first.
        for (const QString &t : m_order) {
            if (t == table)
                break;
            auto it = m_inserters.find(t);
            if (it != m_inserters.end() && !(*it)->flush())
                return fail((*it)->error());
        }
        return true;
    }
    // Keeps the message and returns false, so that a caller can report and leave in one statement.
    bool fail(const QString &e)
    {
        m_error = e;
        return false;
    }
    QSqlDatabase &m_db;
    Dialect m_dialect;
    QStringList m_order;
    QHash<QString, std::shared_ptr<BulkInsert>> m_inserters;
    QHash<QString, qsizetype> m_refreshAt; // rows written at which a table's statistics are refreshed next
    QString m_error;
};

// One asset's position in one book, accounting or fiscal. rate is a percentage per year, life,
// monthsDone and monthsLeft are months, and initial, done, valueLeft and lastValue are amounts.
// lastDate stays invalid when there was no monthly run, which later makes the "last depreciation"
// columns null.
struct Book {
    double rate = 0, life = 0, initial = 0, done = 0, monthsDone = 0, monthsLeft = 0, valueLeft = 0;
    QDate lastDate;
    double lastValue = 0;
    bool active = false; // group and regime flags both "S"
    struct Posting {
        QDate month;
        double quota, accumulated;
    };
    QVector<Posting> postings;
};

// Position of one book: registered with the depreciation up to the take-over (or the write-off),
// then the monthly runs of 2024 when the asset takes part in them.
Book computeBook(bool active, double baseLife, double coefficient, double incentive, double value, const QDate &start,
                 const QDate &writeOff, bool runs)
{
    // Worked case: value 12000, base life 120, coefficient 1, no incentive, start 2023-10-15, runs
    // on. The rate is 10, the life 120 and the quota 100; three months up to the take-over give
    // 300, twelve runs bring done to 1500, so 15 months are done, 105 are left and 10500 remains.
    // The value must be above zero, as the quota derived from it is a divisor.
    Book b;
    b.initial = value;
    b.active = active && baseLife > 0;
    // A book without depreciation keeps its whole value as the remaining value and zero elsewhere.
    // Leaving here also keeps a base life of 0 away from the division below.
    if (!b.active) {
        b.valueLeft = value;
        return b;
    }
    const double coef = coefficient > 0 ? coefficient : 1.0;
    // 1200 is 100 percent times 12 months, so a base life of 60 gives 20 percent a year, and a
    // coefficient of 2 makes it 40. The life is then derived back from the rounded rate so that
    // the two stored figures agree: a base of 84 gives 14.29 and a life of 83.97, which is why
    // life need not be whole.
    b.rate = round2(1200.0 / baseLife * coef + incentive);
    b.life = round2(1200.0 / b.rate);
    const double quota = value / b.life;
    QDate registeredUpTo = TakeOver;
    if (writeOff.isValid() && writeOff < registeredUpTo)
        registeredUpTo = writeOff;
    // A start after the cut-off leaves done at 0; without the test the month count could turn
    // negative. The cap at value covers assets whose life ended before the cut-off.
    if (start <= registeredUpTo)
        b.done = std::min(value, round2(quota * monthsInclusive(start, registeredUpTo)));
    if (runs) {
        // Starts at the later of January 2024 and the start month, so it continues where the
        // registered part ended. The month of the write-off gets no posting, and an asset written
        // off before 2024 leaves the loop at once.
        for (QDate m = std::max(FirstRun, monthStart(start)); m <= LastRun; m = m.addMonths(1)) {
            if (writeOff.isValid() && m >= monthStart(writeOff))
                break;
            // The last quota is whatever is left: with value 1000, done 950 and quota 100 it is
            // 50, and the next pass finds nothing to post and stops. So done never passes the
            // value.
            const double q = round2(std::min(quota, value - b.done));
            if (q <= 0)
                break;
            b.done = round2(b.done + q);
            b.postings.append({m, q, b.done});
            b.lastDate = monthEnd(m);
            b.lastValue = q;
        }
    }
    // Months done come from the amount and not from the calendar, so they stay in step with done
    // when it was capped or a run was cut short.
    b.monthsDone = round2(b.done / quota);
    b.monthsLeft = round2(std::max(0.0, b.life - b.monthsDone));
    b.valueLeft = round2(value - b.done);
    return b;
}

// A tiny 24-bit BMP with a gradient, so that photo rows hold a real picture.
QByteArray bitmap(Random &rnd)
{
    // The size is 54 header bytes (14 for the file header, 40 for the picture header) plus the
    // rows. BMP rows are padded to a multiple of 4 bytes: 48 * 3 = 144 needs no padding here, but
    // the formula keeps other widths valid. The total is 54 + 144 * 32 = 4662. Header bytes not
    // set below stay 0 from the fill.
    const int w = 48, h = 32, rowBytes = (w * 3 + 3) & ~3, size = 54 + rowBytes * h;
    QByteArray b(size, '\0');
    // BMP stores its numbers with the lowest byte first, so they are written byte by byte and do
    // not depend on the machine's own byte order.
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, quint32(size));
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(w));
    put32(22, quint32(h));
    b[26] = 1;
    b[28] = 24;
    put32(34, quint32(rowBytes * h));
    const int r0 = rnd.below(256), g0 = rnd.below(256), b0 = rnd.below(256);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each pixel is stored as blue, green, red. The mask lets the gradient wrap around at
            // 256.
            const int at = 54 + y * rowBytes + x * 3;
            b[at] = char((b0 + x * 4) & 0xFF);
            b[at + 1] = char((g0 + y * 6) & 0xFF);
            b[at + 2] = char((r0 + (x + y) * 2) & 0xFF);
        }
    return b;
}

// Returned as text because leading zeros count: the result has exactly n characters.
QString digits(Random &rnd, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar(u'0' + rnd.below(10));
    return s;
}

QString letters(Random &rnd, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar(u'A' + rnd.below(26));
    return s;
}

// Up to ten significant digits without trailing zeros: 12.5 gives "12,5" and 450 gives "450".
QString decimalText(double v) // the local (Brazilian) text form of a number
{
    return QString::number(v, 'g', 10).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The data of an invoice that its assets repeat in their own rows. lanc is the key that links
// invoice, items, taxes and assets.
struct Invoice {
    QString number, series, supplier, lanc, description;
    int supplierIndex = -1;
    QDate date;
    QString branch;
};

// One drawn invoice line, kept so that run() can turn it into assets. unit is the price of one
// piece, while icms, pis and cofins are amounts for the whole line. They stay 0 on an invoice
// without tax rows, and writeDetails() then writes no credits.
struct InvoiceItem {
    int group = 0, templ = 0, quantity = 1;
    double unit = 0, icms = 0, pis = 0, cofins = 0;
};

// Holds the state of one generation run. The table order given to m_tables puts invoices before
// assets and assets before their details, since rows refer upwards in that order. Each m_c... list
// is the column list of one table, filled by the first Row built on it and kept for the whole run.
class Generator {
public:
    Generator(QSqlDatabase &db, Dialect dialect, const AssetRun &run)
        : m_db(db), m_run(run), m_rnd(run.seed),
          m_tables(db, dialect,
                   {QStringLiteral("NFENTRADA"), QStringLiteral("ITEMNFENTRADA"), QStringLiteral("IMPITEMNFENTRADA"),
                    QStringLiteral("BEMATIVO"), QStringLiteral("OPERDEPRECBEM"), QStringLiteral("ESPECBEMATIVO"),
                    QStringLiteral("CTBLBEMATIVO"), QStringLiteral("RATEIOBEM"), QStringLiteral("IMPOSTOBEM"),
                    QStringLiteral("PARCELACIAP"), QStringLiteral("SUSPBEMATIVO"), QStringLiteral("FOTOBEM")})
    {}

    bool run(QString *error);

private:
    bool prepare(QString *error);
    bool newInvoice(int group, bool used, QDate when, Invoice *inv, QVector<InvoiceItem> *items);
    bool writeAsset(const Invoice *inv, const InvoiceItem *item, int group, int templ, int quantity, QDate acquired,
                    bool used);
    bool writeDetails(const QString &asset, int group, const QVariantList &row, const Book &acc, const Book &fis,
                      const InvoiceItem *item, const QDate &acquired, const QDate &writeOff, const QString &pisType,
                      const QString &pisParcels, const QString &incOperator, const QDate &incDate);
    bool add(const char *table, QStringList &columns, Row &row)
    {
        return m_tables.add(QString::fromLatin1(table), &columns, row.take());
    }
    int pickSupplier(int group, bool used, const QDate &when);

    QSqlDatabase &m_db;
    AssetRun m_run;
    Random m_rnd;
    Tables m_tables;
    QStringList m_branches;
    QVector<QPair<QString, QString>> m_links; // branch, cost centre
    QHash<QString, double> m_coefficients;    // ICMS coefficient per competence
    int m_nextAsset = 1, m_nextLanc = 1, m_written = 0;
    QHash<QString, QStringList> m_centresOf;             // branch -> cost centres
    QHash<QString, QVector<const Sector *>> m_sectorsOf; // cost centre -> sectors
    QHash<QString, QVector<QString>> m_principals;       // branch -> assets that may be principal
    QHash<QString, int> m_photoCount;
    QStringList m_cBem, m_cNf, m_cItem, m_cTax, m_cOps, m_cSpec, m_cCtbl, m_cRat, m_cImp, m_cParc, m_cSusp, m_cFoto,
        m_cNum;
};

// Must run before anything is drawn: it fills the branch, cost centre and sector lookups that
// writeAsset() indexes without testing, and finds the first free asset and invoice numbers so that
// a second run on the same company continues after the first.
bool Generator::prepare(QString *error)
{
    const QString &c = m_run.company;
    m_branches = branchesOf(c);
    for (int b = 0; b < m_branches.size(); ++b)
        for (const QString &cc : centresOfBranch(b)) {
            m_links.append({m_branches[b], cc});
            m_centresOf[m_branches[b]].append(cc);
        }
    for (const auto &sec : sectors())
        m_sectorsOf[QString::fromLatin1(sec.centre)].append(&sec);

    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT MAX(CDBEMATIVO) FROM BEMATIVO WHERE CDEMPRESA = ?"));
    q.addBindValue(c);
    // The comma expression stores the message only when the caller passed an error pointer, and
    // yields false either way.
    if (!q.exec() || !q.next())
        return (error && (*error = q.lastError().text(), true), false);
    // The codes are written with leading zeros to ten places, so the text maximum is also the
    // numeric one. An empty table gives a null, which converts to 0, and numbering starts at 1.
    m_nextAsset = q.value(0).toString().toInt() + 1;
    q.prepare(QStringLiteral(
        "SELECT NRULTIMO FROM NUMERACAO WHERE CDEMPRESA = ? AND IDNUMERACAO = 'BEMATIVO' AND CDCHAVE = ''"));
    q.addBindValue(c);
    // The counter can be ahead of the highest stored asset, so the larger of the two wins. A
    // missing counter row is no error and leaves the number from the table in place.
    if (q.exec() && q.next())
        m_nextAsset = std::max(m_nextAsset, q.value(0).toInt() + 1);
    q.prepare(QStringLiteral("SELECT MAX(NRLANCTONF) FROM NFENTRADA WHERE CDEMPRESA = ?"));
    q.addBindValue(c);
    if (!q.exec() || !q.next())
        return (error && (*error = q.lastError().text(), true), false);
    m_nextLanc = q.value(0).toString().toInt() + 1;
    q.prepare(QStringLiteral("SELECT COMPETENCIA, VRCOEFICIAP FROM COEFCIAP WHERE CDEMPRESA = ?"));
    q.addBindValue(c);
    // A competence without a coefficient is no error either: writeDetails() falls back to 1.0 for
    // it.
    if (q.exec())
        while (q.next())
            m_coefficients.insert(q.value(0).toString(), q.value(1).toDouble());
    return true;
}

// Picks among the suppliers that prefer this group, as an index into suppliers(), or -1 when there
// are none. Used goods come from a person if one is available; new goods come from a company, with
// a person as the fallback.
int Generator::pickSupplier(int group, bool used, const QDate &when)
{
    QVector<int> candidates, people;
    for (int i = 0; i < suppliers().size(); ++i) {
        const auto &s = suppliers()[i];
        if (s.preferredGroup != group)
            continue;
        const bool inactive = QLatin1String(s.situation) == QLatin1String("I");
        if (inactive && when.year() >= 2020)
            continue; // inactive suppliers sold only in the past
        (QLatin1String(s.personType) == QLatin1String("F") ? people : candidates).append(i);
    }
    if (used && !people.isEmpty())
        return people[m_rnd.below(int(people.size()))];
    if (candidates.isEmpty())
        return people.isEmpty() ? -1 : people[m_rnd.below(int(people.size()))];
    return candidates[m_rnd.below(int(candidates.size()))];
}

bool Generator::newInvoice(int group, bool used, QDate when, Invoice *inv, QVector<InvoiceItem> *items)
{
    // The supplier comes first, so that a group without one leaves before an invoice number is
    // used up; run() then writes the asset without an invoice.
    const int sup = pickSupplier(group, used, when);
    if (sup < 0)
        return false;
    const auto &g = groups()[group];
    const bool company = QLatin1String(suppliers()[sup].personType) == QLatin1String("J");
    inv->supplierIndex = sup;
    inv->supplier = QString::fromLatin1(suppliers()[sup].code);
    inv->lanc = QStringLiteral("%1").arg(m_nextLanc++, 10, 10, QLatin1Char('0'));
    // Evaluated left to right as ((company * 97) % 50) * 100, which spreads the companies over
    // different ranges. m_nextLanc has already moved on by one here: company 1 with its first
    // invoice gives 1000 + 4700 + 2 = 5702.
    inv->number = QString::number(1000 + m_run.company.toInt() * 97 % 50 * 100 + m_nextLanc);
    const int seriesPick = m_rnd.below(20);
    inv->series = seriesPick < 16 ? QStringLiteral("1") : seriesPick < 19 ? QStringLiteral("2") : QStringLiteral("3");
    inv->date = when;
    // The weight list needs one entry per branch, because the drawn position is used as an index;
    // it covers companies with two or three branches.
    inv->branch = m_branches[m_rnd.weighted(m_branches.size() == 2 ? QVector<int>{3, 1} : QVector<int>{4, 2, 1})];
    // Number, separator and date, as in "5702 - 14/03/22". The separator and date take 11
    // characters, so the cut at 17 leaves the date whole for numbers of up to six digits.
    inv->description = (inv->number + QLatin1String(" - ") + when.toString(QStringLiteral("dd/MM/yy"))).left(17);

    items->clear();
    const int n = company ? m_rnd.weighted({6, 3, 1}) + 1 : 1;
    double total = 0, ipiTotal = 0;
    // Item and tax rows are held back until the lines are all drawn, because the invoice row needs
    // their total and has to be added first. A child batch may be written at any add, and Tables
    // can only put a parent ahead that it already holds.
    QVector<QVariantList> itemRows, taxRows;
    for (int i = 0; i < n; ++i) {
        InvoiceItem it;
        it.group = group;
        it.templ = m_rnd.below(int(g.templates.size()));
        const auto &t = g.templates[it.templ];
        // For templates sold in lots the quantity is the size of the lot; for the others it is one
        // to three pieces, which run() turns into separate assets.
        it.quantity = t.maxQuantity > 1 ? m_rnd.between(1, t.maxQuantity) : m_rnd.weighted({7, 2, 1}) + 1;
        it.unit = round2(m_rnd.real(t.minValue, t.maxValue) * (used ? 0.55 : 1.0));
        const double itemTotal = round2(it.unit * it.quantity);
        total += itemTotal;
        Row r(&m_cItem);
        r.set("CDEMPRESA", m_run.company);
        r.set("NRLANCTONF", inv->lanc);
        r.set("NRITEMNF", i + 1);
        r.set("CDPRODUTO", productCode(group, it.templ));
        r.set("SGUNIDADE", QString::fromLatin1(g.unit));
        r.set("QTITEMNF", double(it.quantity));
        r.set("VRUNITITEMNF", it.unit);
        r.set("VRTOTITEMNF", itemTotal);
        itemRows.append(r.take());
        if (company) {
            // Adds a tax row for the current line and returns the amount, so the caller can keep
            // it for the credits: 2000.00 at 1.65 gives 33.00.
            auto tax = [&](const char *code, double aliquot) {
                Row tr(&m_cTax);
                const double v = round2(itemTotal * aliquot / 100.0);
                tr.set("CDEMPRESA", m_run.company);
                tr.set("NRLANCTONF", inv->lanc);
                tr.set("NRITEMNF", i + 1);
                tr.set("CDIMPOSTONFE", QString::fromLatin1(code));
                tr.set("VRBASEIMPOSTO", itemTotal);
                tr.set("VRALIQIMPOSTO", aliquot);
                tr.set("VRIMPOSTO", v);
                taxRows.append(tr.take());
                return v;
            };
            it.icms = tax("01", m_rnd.chance(0.7) ? 18.0 : 12.0);
            // This tax is charged on top of the goods: it raises the invoice total but is not kept
            // in the item, so it enters neither the asset's value nor its credits.
            if (group == 2 || group == 5 || group == 6)
                ipiTotal += tax("02", 5.0);
            it.pis = tax("03", 1.65);
            it.cofins = tax("04", 7.6);
        }
        items->append(it);
    }
    Row r(&m_cNf);
    r.set("CDEMPRESA", m_run.company);
    r.set("NRLANCTONF", inv->lanc);
    r.set("CDFORNECED", inv->supplier);
    r.set("CDSERIEENTR", inv->series);
    r.set("NRNOTAFISC", inv->number);
    r.set("DTEMISSAO", date(when.addDays(-m_rnd.between(0, 5))));
    r.set("DTENTRSAID", date(when));
    r.set("VRNOTAFISC", round2(total + ipiTotal));
    r.set("CDFILIRECE", inv->branch);
    r.set("DESCRICAO", inv->description);
    if (!add("NFENTRADA", m_cNf, r))
        return false;
    for (auto &row : itemRows)
        if (!m_tables.add(QStringLiteral("ITEMNFENTRADA"), &m_cItem, std::move(row)))
            return false;
    for (auto &row : taxRows)
        if (!m_tables.add(QStringLiteral("IMPITEMNFENTRADA"), &m_cTax, std::move(row)))
            return false;
    return true;
}

// Draws and writes one asset. inv and item are both null for an asset without an invoice; its
// price is then drawn here and the invoice columns stay null. quantity is the number of pieces
// this one asset stands for.
bool Generator::writeAsset(const Invoice *inv, const InvoiceItem *item, int group, int templ, int quantity,
                           QDate acquired, bool used)
{
    const auto &g = groups()[group];
    const auto &t = g.templates[templ];
    const QString &c = m_run.company;
    const QString number = QStringLiteral("%1").arg(m_nextAsset, 10, 10, QLatin1Char('0'));
    const QString patrimony =
        m_run.patrimonyPrefix + QStringLiteral("%1").arg(m_nextAsset, m_run.patrimonyDigits, 10, QLatin1Char('0'));
    ++m_nextAsset;

    // Location: the invoice's branch most of the time, a cost centre of that branch, a sector.
    QString branch = inv && m_rnd.chance(0.85) ? inv->branch : m_branches[m_rnd.below(int(m_branches.size()))];
    const QStringList &centres = m_centresOf[branch];
    const QString centre = centres[m_rnd.below(int(centres.size()))];
    // A cost centre without sectors gets an empty list from the lookup, and the asset then has no
    // sector and a drawn operator as the responsible one.
    const QVector<const Sector *> &secs = m_sectorsOf[centre];
    const Sector *sector = !secs.isEmpty() && m_rnd.chance(0.8) ? secs[m_rnd.below(int(secs.size()))] : nullptr;
    const QString responsible = sector ? QString::fromLatin1(sector->responsible)
                                       : QString::fromLatin1(operators()[m_rnd.below(int(operators().size()))].code);

    // Regime and depreciation type.
    int regime = 0;
    if ((group == 2 || group == 5 || group == 6) && m_rnd.chance(0.12))
        regime = 1;
    else if ((group == 2 || group == 4) && m_rnd.chance(0.05))
        regime = 2;
    int type = 0;
    if (group == 2)
        type = m_rnd.weighted({5, 3, 2, 1});
    else if (group == 6)
        type = m_rnd.weighted({4, 1, 0, 0});
    const auto &rg = regimes()[regime];
    const auto &tp = depreciationTypes()[type];

    // Used assets: months of previous use below the new life.
    int monthsUsed = 0;
    if (used) {
        static const int options[] = {12, 18, 24, 36, 48, 60, 72};
        monthsUsed = options[m_rnd.below(7)];
        // Halves the earlier use until it is below the new life: 72 months against a life of 60
        // become 36. The test against 6 ends the loop for a life of 0, where the first condition
        // holds forever: 72, 36, 18, 9, 4.
        while (monthsUsed >= g.lifeAccounting && monthsUsed > 6)
            monthsUsed /= 2;
    }
    // The remaining life of a used asset, but at least half of the full one: 120 with 36 months
    // used gives 84, and 60 with 48 used gives 30 instead of 12. A base of 0 stays 0, which
    // computeBook() reads as not depreciating.
    auto usedLife = [&](int base) {
        return used && base > 0 ? std::max(base / 2.0, double(base - monthsUsed)) : double(base);
    };

    const double value = item ? round2(item->unit * quantity)
                              : round2(m_rnd.real(t.minValue, t.maxValue) * (used ? 0.55 : 1.0)) * quantity;
    QDate writeOff, partial;
    // A full write-off falls at least a year after the purchase and before 2025-05-31. A partial
    // one is considered only for lots that were not fully written off, so an asset never has both
    // dates.
    if (acquired < QDate(2023, 1, 1) && m_rnd.chance(0.09)) {
        const int span = std::max(1, int(acquired.addMonths(12).daysTo(QDate(2025, 5, 31))));
        writeOff = acquired.addMonths(12).addDays(m_rnd.below(span));
    } else if (quantity > 1 && m_rnd.chance(0.3)) {
        partial = acquired.addDays(m_rnd.between(90, 900));
        if (partial > Latest)
            partial = QDate();
    }
    // A book depreciates only when both the group and the regime allow it, and the two books are
    // decided separately.
    const bool accActive =
        QLatin1String(g.depAccounting) == QLatin1String("S") && QLatin1String(rg.depAccounting) == QLatin1String("S");
    const bool fisActive =
        QLatin1String(g.depFiscal) == QLatin1String("S") && QLatin1String(rg.depFiscal) == QLatin1String("S");
    const QDate start = acquired.addDays(m_rnd.between(0, 20));
    // Decides once for both books whether the asset takes part in the 2024 runs. The fiscal book
    // follows the accounting one, so it has no postings when accounting does not depreciate.
    const bool runs =
        accActive && start < LastRun && (!writeOff.isValid() || writeOff > FirstRun.addMonths(1)) && m_rnd.chance(0.4);
    const Book acc = computeBook(accActive, usedLife(g.lifeAccounting), tp.coefAccounting, tp.incentiveAccounting,
                                 value, start, writeOff, runs);
    const Book fis = computeBook(fisActive, usedLife(g.lifeFiscal), tp.coefFiscal, tp.incentiveFiscal, value, start,
                                 writeOff, runs && fisActive);

    // PIS/COFINS indicators for recent acquisitions with an invoice.
    QString pisType, pisIdent, pisUse, pisParcels;
    if (inv && acquired.year() >= 2019 && g.lifeAccounting > 0) {
        if (group == 0 || group == 8)
            pisType = m_rnd.chance(0.6) ? QStringLiteral("11") : QStringLiteral("99");
        else {
            // The middle weight drops to 0 when accounting does not depreciate or the life is
            // above 120 months, so that type cannot be drawn there. Type "99" leaves the
            // identifier, use and parcel columns null, and only type "10" gets a parcel code,
            // which writeDetails() later turns into a number of installments.
            const int k = m_rnd.weighted({40, accActive && g.lifeAccounting <= 120 ? 35 : 0, 25});
            pisType = k == 0 ? QStringLiteral("10") : k == 1 ? QStringLiteral("09") : QStringLiteral("99");
        }
        if (pisType != QLatin1String("99")) {
            pisIdent = QString::fromLatin1(g.pisIdentifier);
            pisUse = group == 2                 ? QStringLiteral("01")
                     : group == 4 || group == 5 ? QStringLiteral("02")
                                                : QStringLiteral("09");
            if (pisType == QLatin1String("10"))
                pisParcels = QStringLiteral("0%1").arg(m_rnd.between(1, 4));
        }
    }

    const auto &op = operators()[m_rnd.weighted({6, 2, 2, 1, 1})];
    const QString incOperator = QString::fromLatin1(op.code);
    // Assets bought before the take-over were registered at the take-over: a purchase in 2018 is
    // entered between 2023-12-31 and 2024-01-10.
    const QDate incDate = std::max(acquired, TakeOver).addDays(m_rnd.between(0, 10));
    const QDate updated = incDate.addDays(m_rnd.between(0, 400));
    const QString updOperator = QString::fromLatin1(operators()[m_rnd.weighted({5, 2, 2, 1, 0})].code);

    QString name = QString::fromUtf8(t.name);
    if (t.manufacturer >= 0 && t.model >= 0) {
        // The model's words that the kind of asset does not already say ("Monitor CA-27").
        for (const QString &word : manufacturers()[t.manufacturer].models[t.model].split(QLatin1Char(' ')))
            if (!name.contains(word, Qt::CaseInsensitive))
                name += QLatin1Char(' ') + word;
    }
    if (quantity > 1)
        name += QStringLiteral(" (lote de %1)").arg(quantity);

    // The candidates come from m_principals, which is filled only after an asset's row was added,
    // so a principal is always an earlier asset of the same branch and never the asset itself.
    QString principal;
    if ((group == 4 && templ >= 3) || group == 1) {
        // Peripherals and installations may hang on a computer or a building of the same branch.
        const QVector<QString> &options = m_principals[branch];
        if (!options.isEmpty() && m_rnd.chance(0.3))
            principal = options[m_rnd.below(int(options.size()))];
    }

    // Each column is set for each asset, with a null where nothing applies, because the column
    // list comes from the first asset alone. A set() under a condition would shift the values of
    // later rows.
    Row r(&m_cBem);
    r.set("CDEMPRESA", c);
    r.set("CDBEMATIVO", number);
    r.set("CDPATRIBEMATIVO", patrimony);
    r.set("NMBEMATIVO", name);
    r.set("NMABREVBEMATIVO", name.left(15));
    r.set("IDTIPOBEMATIVO", QStringLiteral("R"));
    r.set("CDBARRABEMATIVO", m_rnd.chance(0.8) ? QVariant(QStringLiteral("789") + digits(m_rnd, 10)) : nullText());
    r.set("CDFORNECED", inv ? QVariant(inv->supplier) : nullText());
    r.set("CDSERIEENTRBEM", inv ? QVariant(inv->series) : nullText());
    r.set("NRNOTAFISCBEM", inv ? QVariant(inv->number) : nullText());
    r.set("NRLANCTONF", inv ? QVariant(inv->lanc) : nullText());
    r.set("CDFILIALNF", inv ? QVariant(inv->branch) : nullText());
    r.set("CDPRODUTO", inv || m_rnd.chance(0.5) ? QVariant(productCode(group, templ)) : nullText());
    r.set("DTAQUIBEMATIVO", date(acquired));
    r.set("QTORIGBEMATIVO", double(quantity));
    // A partial write-off takes one piece out of the lot; the original quantity and the values
    // stay as bought.
    r.set("QTATUABEMATIVO", double(partial.isValid() ? quantity - 1 : quantity));
    r.set("SGUNIDADE", QString::fromLatin1(g.unit));
    r.set("VRAQUIBEMATIVO", value);
    r.set("IDNOVOUSABEM", used ? QStringLiteral("U") : QStringLiteral("N"));
    r.set("QTMESUSOBEM", double(monthsUsed));
    r.set("DTINIUSOBEM", date(start));
    r.set("CDGRUPOBEM", QString::fromLatin1(g.code));
    r.set("CDTIPODEPREC", QString::fromLatin1(tp.code));
    r.set("CDREGIMEBEM", QString::fromLatin1(rg.code));
    r.set("CDCLASSIFICABEM", m_rnd.chance(0.9) ? QVariant(classificationCode(group, templ)) : nullText());
    r.set("CDESTCONSERVA", QStringLiteral("00000%1").arg(writeOff.isValid() ? 6
                                                         : used             ? m_rnd.between(3, 5)
                                                                            : m_rnd.between(1, 4)));
    r.set("CDFABRIC",
          t.manufacturer >= 0 ? QVariant(QString::fromLatin1(manufacturers()[t.manufacturer].code)) : nullText());
    r.set("CDMODELO", t.manufacturer >= 0 && t.model >= 0
                          ? QVariant(QStringLiteral("%1").arg(t.model + 1, 10, 10, QLatin1Char('0')))
                          : nullText());
    r.set("CDBEMPRINCIPAL", text(principal));
    r.set("CDFILIAL", branch);
    r.set("CDCENTCUST", centre);
    r.set("CDSETOR", sector ? QVariant(QString::fromLatin1(sector->code)) : nullText());
    r.set("CDOPERADOR", responsible);
    r.set("IDBEMALOC", m_rnd.chance(0.3) ? QStringLiteral("S") : QStringLiteral("N"));
    static const char *places[] = {
        "Galpão 1 - linha de usinagem", "Sala 204 - 2º andar", "Almoxarifado central", "Recepção",
        "Sala de servidores",           "Pátio de veículos",   "Linha de montagem 3",  "Escritório da diretoria"};
    r.set("DSLOCALBEMATIVO", m_rnd.chance(0.6) ? QVariant(QString::fromUtf8(places[m_rnd.below(8)])) : nullText());
    r.set("IDDEPRECIAGRBEM", QString::fromLatin1(g.depAccounting));
    r.set("VRTAXANODEPBEM", acc.rate);
    r.set("QTMESDEPBEM", acc.life);
    r.set("VRINIDEPBEM", value);
    r.set("DTINIDEPRECBEM", date(start));
    r.set("VRJADEPBEMATIVO", acc.done);
    r.set("QTMESJADEPBEM", acc.monthsDone);
    r.set("VRFALTADEPBEM", acc.valueLeft);
    r.set("QTMESFALTADBEM", acc.active ? acc.monthsLeft : 0.0);
    r.set("DTULTDEPBEM", date(acc.lastDate));
    r.set("VRULTDEPBEM", acc.lastDate.isValid() ? QVariant(acc.lastValue) : nullReal());
    r.set("IDDEPRECIAFISC", QString::fromLatin1(g.depFiscal));
    r.set("VRAQUIBEMFISC", value);
    r.set("VRTXANODEPBEMFI", fis.rate);
    r.set("QTMESDEPBEMFISC", fis.life);
    r.set("VRINIDEPRECFIS", value);
    r.set("DTINIDEPRECFIS", date(start));
    r.set("VRJADEPBEMFISC", fis.done);
    r.set("QTMESJADEPBEMFI", fis.monthsDone);
    // Follows the group's flag alone: where the group depreciates but the regime does not, the
    // whole value is shown as remaining, and where the group does not, the column is 0.
    r.set("VRFALTDEPBEMFIS", QLatin1String(g.depFiscal) == QLatin1String("S") ? fis.valueLeft : 0.0);
    r.set("QTMESFALTDBEMFIS", fis.active ? fis.monthsLeft : 0.0);
    r.set("DTULTDEPBEMFIS", date(fis.lastDate));
    r.set("VRULTDEPBEMFIS", fis.lastDate.isValid() ? QVariant(fis.lastValue) : nullReal());
    r.set("IDTPAPROPPISCOF", text(pisType));
    r.set("IDIDENTBEMPISCOF", text(pisIdent));
    r.set("IDINDICUTLPISCOF", text(pisUse));
    r.set("IDNRPARCPISCOF", text(pisParcels));
    // The tax-file columns take no draw, so the assets drawn before them stay as they were.
    r.set("IDORIGCREDPISCOF", QStringLiteral("0"));
    r.set("VRNAOBCCREDPISCOF", 0.0);
    r.set("DSFUNCBEM", m_written % 5 == 0 ? QVariant(QStringLiteral("Uso na atividade produtiva")) : nullText());
    r.set("DTBAIXATOTABEMA", date(writeOff));
    r.set("DTBAIXAPARCBEMA", date(partial));
    static const char *notes[] = {"Bem conferido no inventário anual.", "Manutenção preventiva semestral obrigatória.",
                                  "Nota fiscal arquivada na contabilidade.", "Bem segurado pela apólice patrimonial."};
    r.set("DSOBSBEMATIVO", m_rnd.chance(0.3) ? QVariant(QString::fromUtf8(notes[m_rnd.below(4)])) : nullText());
    r.set("DTINCBEMATIVO", date(incDate));
    r.set("CDOPERINCBEM", incOperator);
    r.set("DTULTATU", date(updated));
    r.set("CDOPERATUBEM", updOperator);
    const QVariantList row = r.take();
    if (!m_tables.add(QStringLiteral("BEMATIVO"), &m_cBem, row))
        return false;
    // Counted only after the row was accepted; run() stops on this number.
    ++m_written;
    if (!writeOff.isValid() && (group == 0 || (group == 4 && templ <= 2)))
        m_principals[branch].append(number);
    if (!m_run.details)
        return true;
    return writeDetails(number, group, row, acc, fis, item, acquired, writeOff, pisType, pisParcels, incOperator,
                        incDate);
}

// Writes the optional rows that hang on one asset. The blocks are drawn independently of each
// other, and the first failed add ends the method with false. It must follow the add of the
// asset's own row, which these rows refer to.
bool Generator::writeDetails(const QString &asset, int group, const QVariantList &, const Book &acc, const Book &fis,
                             const InvoiceItem *item, const QDate &acquired, const QDate &writeOff,
                             const QString &pisType, const QString &pisParcels, const QString &incOperator,
                             const QDate &incDate)
{
    const QString &c = m_run.company;
    const auto &g = groups()[group];
    auto base = [&](Row &r) {
        r.set("CDEMPRESA", c);
        r.set("CDBEMATIVO", asset);
    };

    // The postings computeBook() made, one row each. Comparing the pointer with &acc tells the
    // books apart for the IDLIVRO column. The operation is dated the first day of the next month,
    // so the run for 2024-03-01 shows 2024-04-01.
    for (const auto *book : {&acc, &fis})
        for (const auto &p : book->postings) {
            Row r(&m_cOps);
            base(r);
            r.set("IDLIVRO", book == &acc ? QStringLiteral("C") : QStringLiteral("F"));
            r.set("DTCOMPETENCIA", date(p.month));
            r.set("VRQUOTADEPREC", p.quota);
            r.set("VRACUMDEPREC", p.accumulated);
            r.set("DTOPERACAO", date(p.month.addMonths(1)));
            r.set("CDOPERADOR", QStringLiteral("000000000099"));
            if (!add("OPERDEPRECBEM", m_cOps, r))
                return false;
        }

    if (!g.characteristics.isEmpty() && m_rnd.chance(0.6)) {
        for (const QString &characteristic : g.characteristics) {
            Row r(&m_cSpec);
            base(r);
            r.set("CDESPECIFICABEM", characteristic);
            // The characteristic's code decides which one of the three columns gets a value; the
            // others stay null. VRESPECBEMATIVO holds its numbers as text, hence the text null and
            // the formatted values.
            QVariant ds = nullText(), dt = nullText(), vr = nullText();
            const int code = characteristic.toInt();
            if (code == 2 || code == 7 || code == 10)
                dt = date(acquired.addMonths(m_rnd.between(12, 36)));
            else if (code == 3)
                vr = decimalText(m_rnd.between(5, 900) / 2.0);
            else if (code == 4)
                vr = QString::number(m_rnd.between(5, 250) * 10);
            else if (code == 8)
                vr = QString::number(4 << m_rnd.below(5));
            else if (code == 9)
                vr = decimalText(m_rnd.between(2000, 60000) / 4.0);
            else if (code == 5)
                ds = letters(m_rnd, 3) + digits(m_rnd, 1) + letters(m_rnd, 1) + digits(m_rnd, 2);
            else if (code == 6)
                ds = QStringLiteral("9BW") + letters(m_rnd, 3) + digits(m_rnd, 11);
            else
                ds = QStringLiteral("SN") + digits(m_rnd, 8);
            r.set("DSESPECBEMATIVO", ds);
            r.set("DTESPECBEMATIVO", dt);
            r.set("VRESPECBEMATIVO", vr);
            r.set("CDOPERINCESPBE", incOperator);
            r.set("DTINCESPBE", date(incDate));
            r.set("CDOPERATUESPBE", incOperator);
            r.set("DTULTATU", date(incDate));
            if (!add("ESPECBEMATIVO", m_cSpec, r))
                return false;
        }
    }

    const auto accounts = groupAccounts(group);
    if (!accounts.isEmpty() && m_rnd.chance(0.6)) {
        for (const auto &a : accounts) {
            Row r(&m_cCtbl);
            base(r);
            r.set("CDTIPOCONTABEM", a.type);
            r.set("CDCONTCTBLBEM", a.account);
            r.set("CDHISTPADR", a.history);
            r.set("CDOPEINCCTBLBEM", incOperator);
            r.set("DTINCLUCTBLBEM", date(incDate));
            r.set("CDOPEATUCTBLBEM", incOperator);
            r.set("DTULTATU", date(incDate));
            if (!add("CTBLBEMATIVO", m_cCtbl, r))
                return false;
        }
    }

    if (m_rnd.chance(0.25)) {
        // Each pattern adds up to 100; the thirds put the rounding rest in the last share.
        static const QVector<QVector<double>> patterns = {{100},    {60, 40},    {50, 30, 20}, {33.333, 33.333, 33.334},
                                                          {70, 30}, {25, 25, 50}};
        const auto &pattern = patterns[m_rnd.below(int(patterns.size()))];
        QVector<int> used;
        for (double pct : pattern) {
            int k;
            // Draws again until the branch and cost centre pair is new, so no pair appears twice
            // for an asset. The longest pattern has three shares, so the loop needs at least three
            // links to come to an end.
            do
                k = m_rnd.below(int(m_links.size()));
            while (used.contains(k));
            used.append(k);
            Row r(&m_cRat);
            base(r);
            r.set("CDFILICCUST", m_links[k].first);
            r.set("CDCENTCUSBEM", m_links[k].second);
            r.set("VRRATEBEM", pct);
            if (!add("RATEIOBEM", m_cRat, r))
                return false;
        }
    }

    // Tax credits of recent acquisitions still in use, with their installments.
    if (item && !writeOff.isValid() && acquired >= QDate(2021, 4, 1)) {
        // Writes one tax credit and its installments. A zero amount or zero installments counts as
        // success with nothing written, so the callers can pass every tax without testing it
        // first.
        auto credit = [&](const char *tax, double amount, int installments, bool ciap) {
            if (amount <= 0 || installments <= 0)
                return true;
            Row r(&m_cImp);
            base(r);
            r.set("CDIMPOSTO", QString::fromLatin1(tax));
            r.set("VRIMPOSTPAGOBEM", amount);
            if (!add("IMPOSTOBEM", m_cImp, r))
                return false;
            const double each = round2(amount / installments);
            double sum = 0;
            for (int i = 1; i <= installments; ++i) {
                // The last installment takes the rounding rest so that the sum matches the credit:
                // 100.00 in 48 parts is 47 times 2.08, or 97.76, and a last one of 2.24.
                const double v = i == installments ? round2(amount - sum) : each;
                sum = round2(sum + v);
                // The first installment falls in the month of purchase: bought on 2022-11-20, the
                // first is "11/2022" and the third "01/2023".
                const QString comp = competence(monthStart(acquired).addMonths(i - 1));
                const double coef = ciap ? m_coefficients.value(comp, 1.0) : 1.0;
                Row p(&m_cParc);
                base(p);
                p.set("CDIMPOSTO", QString::fromLatin1(tax));
                p.set("NRPARCELACIAP", QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')));
                p.set("COMPETENCIA", comp);
                p.set("VRPARCELACIAP", v);
                p.set("VRCOEFIPARCCIAP", coef);
                p.set("VRAPROPARCCIAP", round2(v * coef));
                if (!add("PARCELACIAP", m_cParc, p))
                    return false;
            }
            return true;
        };
        // The item's taxes cover the whole line, so each credit is one piece's share: 540.00 on
        // three pieces gives 180.00.
        const double units = std::max(1, item->quantity);
        if (!credit("01", round2(item->icms / units), 48, true))
            return false;
        // For type "10" the last digit of the parcel code picks the number, so "02" gives 12.
        // Types "09" and "11" spread the credit over the accounting life, rounded up: 83.97 gives
        // 84. Other types keep 0, and credit() then writes nothing.
        int n = 0;
        if (pisType == QLatin1String("10"))
            n = QVector<int>{1, 12, 24, 48}.value(pisParcels.right(1).toInt() - 1, 1);
        else if (pisType == QLatin1String("09") || pisType == QLatin1String("11"))
            n = int(std::ceil(acc.life));
        if (!credit("50", round2(item->pis / units), n, false) || !credit("60", round2(item->cofins / units), n, false))
            return false;
    }

    if (!writeOff.isValid() && m_rnd.chance(0.05)) {
        static const char *reasons[] = {"Equipamento parado para reforma geral.",
                                        "Bem cedido temporariamente sem uso produtivo.",
                                        "Paralisação da linha por falta de demanda."};
        // The first period starts by February 20 and lasts at most 60 days, so it ends by
        // 2025-04-21, before the second begins on May 1. The two periods of an asset therefore
        // never overlap, and each ends after it starts.
        const QDate first(2025, m_rnd.between(1, 2), m_rnd.between(1, 20));
        const QDate periods[][2] = {{first, first.addDays(m_rnd.between(20, 60))},
                                    {QDate(2025, 5, 1), QDate(2025, 6, 30)}};
        const int count = m_rnd.chance(0.3) ? 2 : 1;
        for (int i = 0; i < count; ++i) {
            Row r(&m_cSusp);
            base(r);
            r.set("DTINISUSPATIVO", date(periods[i][0]));
            r.set("DTFINSUSPATIVO", date(periods[i][1]));
            r.set("DSMOTISUSPATIVO", QString::fromUtf8(reasons[m_rnd.below(3)]));
            if (!add("SUSPBEMATIVO", m_cSusp, r))
                return false;
        }
    }

    // The size test limits photos to eight assets per run. m_photoCount also remembers how many
    // each one got, for the counters that run() writes at the end.
    if ((group == 2 || group == 4 || group == 5) && m_photoCount.size() < 8 && m_rnd.chance(0.15)) {
        const int count = m_rnd.between(1, 2);
        for (int i = 1; i <= count; ++i) {
            Row r(&m_cFoto);
            base(r);
            r.set("NRSEQFOTOBEM", QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')));
            r.set("FGFOTOBEM", bitmap(m_rnd));
            r.set("IDAJUSFOTO", i == 1 ? QStringLiteral("S") : QStringLiteral("N"));
            if (!add("FOTOBEM", m_cFoto, r))
                return false;
        }
        m_photoCount.insert(asset, count);
    }
    return true;
}

// The order matters: prepare() supplies numbers and lookups, the loop fills the batches, finish()
// writes what is left, and only then are the counters stored.
bool Generator::run(QString *error)
{
    if (!prepare(error))
        return false;
    QVector<int> weights;
    for (const auto &g : groups())
        weights.append(g.weight);
    const int span = int(QDate(2014, 1, 2).daysTo(Latest));
    while (m_written < m_run.count) {
        const int group = m_rnd.weighted(weights);
        const auto &g = groups()[group];
        QDate when = QDate(2014, 1, 2).addDays(m_rnd.below(span));
        if (when.dayOfWeek() > 5)
            when = when.addDays(8 - when.dayOfWeek());
        const bool used = g.usedAllowed && m_rnd.chance(0.1);
        Invoice inv;
        QVector<InvoiceItem> items;
        if (group != 7 && m_rnd.chance(0.72) && newInvoice(group, used, when, &inv, &items)) {
            for (const auto &it : std::as_const(items)) {
                const auto &t = g.templates[it.templ];
                // A lot becomes one asset carrying the whole quantity; anything else becomes one
                // asset per piece. The count is tested before each asset because one invoice can
                // hold more pieces than are still wanted; the invoice rows then still show the
                // full quantity.
                if (t.maxQuantity > 1) {
                    if (m_written < m_run.count && !writeAsset(&inv, &it, group, it.templ, it.quantity, when, used))
                        return (error && (*error = m_tables.error(), true), false);
                } else {
                    for (int u = 0; u < it.quantity && m_written < m_run.count; ++u)
                        if (!writeAsset(&inv, &it, group, it.templ, 1, when, used))
                            return (error && (*error = m_tables.error(), true), false);
                }
            }
        } else {
            const int templ = m_rnd.below(int(g.templates.size()));
            const int qty = g.templates[templ].maxQuantity > 1 ? m_rnd.between(1, g.templates[templ].maxQuantity) : 1;
            if (!writeAsset(nullptr, nullptr, group, templ, qty, when, used))
                return (error && (*error = m_tables.error(), true), false);
        }
    }
    // Batches that never filled up are written here, so an error in the last rows shows up only at
    // this point.
    if (!m_tables.finish())
        return (error && (*error = m_tables.error(), true), false);

    // Counters: the last asset number, and the last photo number of each photographed asset.
    QSqlQuery q(m_db);
    // The same upsert text serves both dialects.
    q.prepare(
        QStringLiteral("INSERT INTO NUMERACAO (CDEMPRESA, IDNUMERACAO, CDCHAVE, NRULTIMO) VALUES (?, ?, ?, ?)"
                       " ON CONFLICT (CDEMPRESA, IDNUMERACAO, CDCHAVE) DO UPDATE SET NRULTIMO = EXCLUDED.NRULTIMO"));
    // Binds by position on the statement prepared once above, so the four values must keep the
    // order of the column list.
    auto counter = [&](const QString &kind, const QString &key, int value) {
        q.bindValue(0, m_run.company);
        q.bindValue(1, kind);
        q.bindValue(2, key);
        q.bindValue(3, value);
        if (q.exec())
            return true;
        if (error)
            *error = q.lastError().text();
        return false;
    };
    // m_nextAsset is the next free number, so the last one issued is one less. prepare() started
    // above the stored counter, so this never lowers it.
    if (!counter(QStringLiteral("BEMATIVO"), QStringLiteral(""), m_nextAsset - 1))
        return false;
    for (auto it = m_photoCount.cbegin(); it != m_photoCount.cend(); ++it)
        if (!counter(QStringLiteral("FOTOBEM"), it.key(), it.value()))
            return false;
    return true;
}

} // namespace

// Returns false when the run fails, with the text in error if a pointer was given. No transaction
// is opened or ended here and batches are written along the way, so a caller that wants all or
// nothing has to wrap the call in one.
bool generateAssets(QSqlDatabase &db, Dialect dialect, const AssetRun &run, QString *error)
{
    Generator g(db, dialect, run); // every statement here reads the same in both dialects
    return g.run(error);
}

} // namespace qpx::schema
