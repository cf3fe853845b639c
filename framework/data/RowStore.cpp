/*
 * Stores table data column by column and presents it through a list of physical row numbers that
 * sets the view order. Reads turn a view row into a physical one, test the column's null bit and
 * only then read the value. Writes convert the incoming QVariant to the column's type first, and
 * copy a column that another store still shares. Decoders take another path: they append cells
 * straight to the columns and must end with finishAppend(), since until then the new rows are not
 * in view. Removed rows and replaced text stay in the columns until compacted() builds a new store
 * from the rows in view.
 */
#include "qvl/data/RowStore.h"
#include "qvl/data/Format.h"
#include <algorithm>
#include <stdexcept>

namespace qvl {

namespace {
constexpr qint64 kMsecsPerDay = 86400000;
// Day numbers are counted from this Julian day, so 1970-01-02 is day 1 and earlier dates are
// negative.
const qint64 kEpochJd = QDate(1970, 1, 1).toJulianDay();

// UTF-16 code units of a UTF-8 run: one per lead byte, two for 4-byte sequences.
qint64 utf16Units(std::string_view s)
{
    qint64 n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80)
            ++n;
        // The lead byte of a 4-byte sequence counts twice, for its surrogate pair: F0 9F 98 80
        // gives 2, while C3 A9 gives 1.
        if (c >= 0xF0)
            ++n;
    }
    return n;
}
} // namespace

// Adds a placeholder so that the value array keeps one entry per row (offs one more than that).
// The null bit and the row count are left to appendNull().
void StoreColumn::pushEmpty()
{
    switch (type) {
    case FieldType::String:
        pushBack(offs, uint32_t(text.size()));
        break;
    case FieldType::Float:
        pushBack(nums, 0.0);
        break;
    case FieldType::DateTime:
        pushBack(times, qint64(0));
        break;
    case FieldType::Blob:
        pushBack(blobs, QByteArray());
        break;
    }
}

void StoreColumn::growText(size_t need)
{
    // A fresh string takes the capacity asked for; reserve() on this one would double it.
    std::string bigger;
    // With 1,000,000 bytes held and 1,000,100 needed, this reserves 1,254,096; a single need
    // larger than that is met exactly.
    bigger.reserve(std::max(need, text.size() + text.size() / 4 + 4096));
    bigger.append(text);
    text.swap(bigger);
}

void StoreColumn::checkOffset() const
{
    // Runs after the bytes are in `text` but before an offset to them is stored, so the narrowing
    // to uint32_t at the callers loses nothing.
    if (text.size() > 0xFFFFFFF0u)
        throw std::runtime_error("string column exceeds 4 GB");
}

void StoreColumn::truncate(int n)
{
    // Once a cell has been rewritten its bytes lie at the end of `text`, beyond what offs
    // describes, and cutting there could lose them. Such a column is left as it is, as is a call
    // with n past the end.
    if (n > rows || !moved.empty())
        return;
    switch (type) {
    case FieldType::String:
        // offs[n] is where cell n starts, so this also drops the bytes of a string cell that was
        // begun and not ended, even when n equals rows.
        text.resize(offs[size_t(n)]);
        offs.resize(size_t(n) + 1);
        break;
    case FieldType::Float:
        nums.resize(size_t(n));
        break;
    case FieldType::DateTime:
        times.resize(size_t(n));
        break;
    case FieldType::Blob:
        blobs.resize(size_t(n));
        break;
    }
    nulls.resize((size_t(n) + 63) / 64);
    // Clears the null bits of the dropped rows in the last word kept. The value appenders never
    // clear a bit, so a stale one would make a later value read as null. For n = 70 two words stay
    // and the second keeps bits 0 to 5; for a multiple of 64 there is nothing to mask, and with n
    // = 0 no word to touch.
    if (n & 63)
        nulls.back() &= (uint64_t(1) << (n & 63)) - 1;
    rows = n;
}

void StoreColumn::shrink()
{
    text.shrink_to_fit();
    offs.shrink_to_fit();
    nums.shrink_to_fit();
    times.shrink_to_fit();
    blobs.shrink_to_fit();
    nulls.shrink_to_fit();
}

size_t StoreColumn::memoryBytes() const
{
    size_t b = sizeof(*this) + text.capacity() + offs.capacity() * 4 + nums.capacity() * 8 + times.capacity() * 8 +
               nulls.capacity() * 8 + blobs.capacity() * sizeof(QByteArray) + moved.size() * 32;
    for (const QByteArray &x : blobs)
        b += size_t(x.capacity());
    return b;
}

RowStore::RowStore(const FieldDefs &fields) : m_fields(fields)
{
    m_cols.reserve(size_t(fields.size()));
    for (const FieldDef &f : fields)
        m_cols.push_back(std::make_shared<StoreColumn>(f.type));
}

qint64 RowStore::toMsecs(const QDateTime &dt)
{
    // Uses the date and time as they read, whatever time zone dt carries: 1970-01-02 00:00:01
    // gives 86401000.
    return (dt.date().toJulianDay() - kEpochJd) * kMsecsPerDay + dt.time().msecsSinceStartOfDay();
}

QDateTime RowStore::fromMsecs(qint64 ms)
{
    // Rounds down for times before 1970 too, so that the rest is never negative: -1 gives day -1
    // and rest 86399999, which is 1969-12-31 23:59:59.999.
    qint64 days = ms >= 0 ? ms / kMsecsPerDay : -((-ms + kMsecsPerDay - 1) / kMsecsPerDay);
    qint64 rest = ms - days * kMsecsPerDay;
    return QDateTime(QDate::fromJulianDay(days + kEpochJd), QTime::fromMSecsSinceStartOfDay(int(rest)));
}

// Every edit of existing cells must get its column here, or the change would show in the other
// stores sharing it. The copy replaces the pointer in this store only.
StoreColumn &RowStore::mutableColumn(int col)
{
    auto &c = m_cols[size_t(col)];
    if (c.use_count() > 1)
        c = std::make_shared<StoreColumn>(*c);
    return *c;
}

QVariant RowStore::physValue(int phys, int col) const
{
    const StoreColumn &c = *m_cols[size_t(col)];
    // Null cells hold placeholders such as 0.0, so the bit has to be tested before the value is
    // read.
    if (c.isNull(phys))
        return {};
    switch (c.type) {
    case FieldType::String: {
        std::string_view s = c.utf8(phys);
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    case FieldType::Float:
        return c.nums[size_t(phys)];
    case FieldType::DateTime:
        return fromMsecs(c.times[size_t(phys)]);
    case FieldType::Blob:
        return c.blobs[size_t(phys)];
    }
    return {};
}

QVariantList RowStore::rowValues(int row) const
{
    return physRowValues(m_order[size_t(row)]);
}

QVariantList RowStore::physRowValues(int phys) const
{
    QVariantList out;
    out.reserve(columnCount());
    for (int c = 0; c < columnCount(); ++c)
        out.append(physValue(phys, c));
    return out;
}

QString RowStore::stringValue(int row, int col) const
{
    const StoreColumn &c = *m_cols[size_t(col)];
    int phys = m_order[size_t(row)];
    if (c.isNull(phys))
        return {};
    if (c.type == FieldType::String) {
        std::string_view s = c.utf8(phys);
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    return physValue(phys, col).toString();
}

double RowStore::doubleValue(int row, int col) const
{
    const StoreColumn &c = *m_cols[size_t(col)];
    int phys = m_order[size_t(row)];
    if (c.isNull(phys))
        return 0;
    if (c.type == FieldType::Float)
        return c.nums[size_t(phys)];
    return physValue(phys, col).toDouble();
}

// Brings a value to a column's type for both storing and searching, so find() compares like with
// like. An invalid result stands for null.
QVariant RowStore::convert(FieldType to, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (to) {
    case FieldType::String:
        return v.toString();
    case FieldType::Float:
        if (v.typeId() == QMetaType::QString) {
            bool ok = false;
            double d = parseFloat(v.toString(), &ok);
            // Text that is not a number becomes null rather than 0.
            return ok ? QVariant(d) : QVariant();
        }
        if (v.typeId() == QMetaType::QDateTime)
            return dateTimeToNumber(v.toDateTime());
        return v.toDouble();
    case FieldType::DateTime:
        if (v.typeId() == QMetaType::QDateTime)
            return v;
        if (v.typeId() == QMetaType::QDate)
            return QDateTime(v.toDate(), QTime(0, 0));
        if (v.typeId() == QMetaType::QString) {
            bool ok = false;
            // The library's own format is tried first and ISO 8601 second; text that fits neither
            // becomes null.
            QDateTime dt = parseDateTime(v.toString(), &ok);
            if (!ok)
                dt = QDateTime::fromString(v.toString(), Qt::ISODate);
            return dt.isValid() ? QVariant(dt) : QVariant();
        }
        // Whatever is left is taken as a date in numeric form.
        return dateTimeFromNumber(v.toDouble());
    case FieldType::Blob:
        if (v.typeId() == QMetaType::QString)
            return v.toString().toUtf8();
        return v.toByteArray();
    }
    return {};
}

void RowStore::setPhysValue(int phys, int col, const QVariant &in)
{
    StoreColumn &c = mutableColumn(col);
    QVariant v = convert(c.type, in);
    bool null = !v.isValid();
    if (c.type == FieldType::String) {
        std::string_view old = c.utf8(phys);
        QByteArray u = null ? QByteArray() : v.toString().toUtf8();
        // The old bytes stay in the buffer, so they are counted as dead before the cell is pointed
        // elsewhere.
        c.garbage += old.size();
        if (u.isEmpty()) {
            // An entry is needed even for no text, because without one utf8() would go on
            // returning the old span. Null and empty text are told apart by the null bit alone.
            c.moved[phys] = {0, 0};
        } else {
            // Taken before the append, so it is where the new bytes start: with 100 bytes in
            // `text`, writing "abc" gives (100, 3).
            uint32_t off = uint32_t(c.text.size());
            c.text.append(u.constData(), size_t(u.size()));
            c.checkOffset();
            c.moved[phys] = {off, uint32_t(u.size())};
        }
    } else if (c.type == FieldType::Float) {
        c.nums[size_t(phys)] = null ? 0 : v.toDouble();
    } else if (c.type == FieldType::DateTime) {
        c.times[size_t(phys)] = null ? 0 : toMsecs(v.toDateTime());
    } else {
        c.blobs[size_t(phys)] = null ? QByteArray() : v.toByteArray();
    }
    // Written for values as well as nulls, since a value stored over a null must clear the bit.
    c.setNullBit(phys, null);
}

void RowStore::setPhysRowValues(int phys, const QVariantList &values)
{
    // Extra values are ignored, and columns beyond the end of a short list keep what they had.
    for (int c = 0; c < columnCount() && c < values.size(); ++c)
        setPhysValue(phys, c, values[c]);
}

// `row` may run from 0 to rowCount(), the latter adding at the end. The cells go at the physical
// end of each column, which copies any column still shared.
int RowStore::insertRow(int row)
{
    // Read before the appends, which raise the count; the old count is the new row's index.
    int phys = physicalRowCount();
    for (int c = 0; c < columnCount(); ++c)
        mutableColumn(c).appendNull();
    // Without columns there is no column length to count by, so the store counts the rows itself.
    if (m_cols.empty())
        ++m_physRows;
    m_order.insert(m_order.begin() + row, phys);
    return row;
}

void RowStore::removeRow(int row)
{
    // Later view rows move up by one, while physical row numbers stay valid.
    m_order.erase(m_order.begin() + row);
}

int RowStore::find(int col, const QVariant &v, bool caseInsensitive) const
{
    const StoreColumn &c = *m_cols[size_t(col)];
    QVariant want = convert(c.type, v);
    if (c.type == FieldType::String && want.isValid()) {
        QString ws = want.toString();
        QByteArray w = ws.toUtf8();
        for (int r = 0; r < rowCount(); ++r) {
            int p = m_order[size_t(r)];
            if (c.isNull(p))
                continue;
            std::string_view s = c.utf8(p);
            // Comparing UTF-8 bytes needs no decoding; a QString is built only when this fails and
            // case is to be ignored.
            if (s == std::string_view(w.constData(), size_t(w.size())))
                return r;
            if (caseInsensitive &&
                QString::fromUtf8(s.data(), qsizetype(s.size())).compare(ws, Qt::CaseInsensitive) == 0)
                return r;
        }
        return -1;
    }
    // Also reached for a String column when the value sought is null. A value that convert() turns
    // into null finds the first null cell.
    for (int r = 0; r < rowCount(); ++r) {
        QVariant x = physValue(m_order[size_t(r)], col);
        if (x.isValid() != want.isValid())
            continue;
        if (!want.isValid() || x == want)
            return r;
    }
    return -1;
}

void RowStore::finishAppend()
{
    int n = m_cols.empty() ? m_physRows : m_cols[0]->rows;
    for (auto &c : m_cols) {
        // Checked before m_order is rebuilt, as one physical row number has to be valid in all
        // columns.
        if (c->rows != n)
            throw std::runtime_error("ragged columns");
        c->shrink();
    }
    // The old order is discarded, so rows removed earlier would come back into view.
    m_order.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        m_order[size_t(i)] = i;
}

std::shared_ptr<RowStore> RowStore::select(const FieldDefs &fields, const QVector<int> &src) const
{
    auto out = std::make_shared<RowStore>(fields);
    out->m_order = m_order;
    out->m_physRows = physicalRowCount();
    for (int i = 0; i < fields.size(); ++i) {
        const auto &from = m_cols[size_t(src[i])];
        if (from->type == fields[i].type) {
            // src may name one column twice: both then share it until the first write separates
            // them.
            out->m_cols[size_t(i)] = from;
            continue;
        }
        StoreColumn &to = *out->m_cols[size_t(i)];
        // setPhysValue() only overwrites existing cells, so the rows are made first. Rows no
        // longer in view are converted too, because the copied order refers to the same physical
        // numbers.
        for (int p = 0; p < from->rows; ++p)
            to.appendNull();
        for (int p = 0; p < from->rows; ++p)
            out->setPhysValue(p, i, physValue(p, src[i]));
    }
    return out;
}

std::shared_ptr<RowStore> RowStore::compacted() const
{
    auto out = std::make_shared<RowStore>(m_fields);
    for (int c = 0; c < columnCount(); ++c) {
        const StoreColumn &from = *m_cols[size_t(c)];
        StoreColumn &to = *out->m_cols[size_t(c)];
        // Following the view order drops removed rows and renumbers the rest: order {2, 0} becomes
        // physical rows 0 and 1. Reading through utf8() picks up rewritten strings, which land in
        // the new buffer as ordinary cells.
        for (int phys : m_order) {
            if (from.isNull(phys)) {
                to.appendNull();
                continue;
            }
            switch (from.type) {
            case FieldType::String: {
                std::string_view s = from.utf8(phys);
                to.appendUtf8(s.data(), s.size());
                break;
            }
            case FieldType::Float:
                to.appendDouble(from.nums[size_t(phys)]);
                break;
            case FieldType::DateTime:
                to.appendMsecs(from.times[size_t(phys)]);
                break;
            case FieldType::Blob:
                to.appendBlob(from.blobs[size_t(phys)]);
                break;
            }
        }
    }
    out->m_physRows = rowCount();
    out->finishAppend();
    return out;
}

// Counts rows in view only, so removed rows and dead text do not add to the total.
qint64 RowStore::sumValueBytes(qint64 (*stringBytes)(std::string_view)) const
{
    qint64 total = 0;
    for (const auto &cp : m_cols) {
        const StoreColumn &c = *cp;
        for (int phys : m_order) {
            if (c.isNull(phys))
                continue;
            switch (c.type) {
            case FieldType::String:
                total += stringBytes(c.utf8(phys));
                break;
            case FieldType::Blob:
                total += c.blobs[size_t(phys)].size();
                break;
            default:
                total += 8;
            }
        }
    }
    return total;
}

qint64 RowStore::valueBytes() const
{
    // Two bytes per UTF-16 unit: "aé" is 3 bytes in UTF-8 but counts as 4 here.
    return sumValueBytes([](std::string_view s) { return 2 * utf16Units(s); });
}

qint64 RowStore::valueBytesUtf8() const
{
    return sumValueBytes([](std::string_view s) { return qint64(s.size()); });
}

qint64 RowStore::memoryBytes() const
{
    qint64 b = qint64(sizeof(*this)) + qint64(m_order.capacity() * sizeof(int));
    // A shared column is counted in full by each store that holds it, so sums over several stores
    // can exceed the memory really used.
    for (const auto &c : m_cols)
        b += qint64(c->memoryBytes());
    return b;
}

} // namespace qvl
