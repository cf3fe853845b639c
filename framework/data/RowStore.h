#pragma once
#include "qvl/data/FieldDef.h"
#include <QByteArray>
#include <QDateTime>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qvl {

// One column of a RowStore, indexed by physical row. Strings are UTF-8 in one buffer with
// n+1 offsets (cell i spans offs[i]..offs[i+1]); a rewritten cell is appended to the buffer
// and re-pointed through `moved`, so edits never shift other cells. Floats are doubles,
// date-times naive local milliseconds (see RowStore::toMsecs), blobs one QByteArray each.
// Nulls are one bit per row. Columns are shared between stores and copied on first write.
struct QVL_EXPORT StoreColumn {
    FieldType type = FieldType::String;
    int rows = 0;
    std::vector<uint64_t> nulls;
    std::string text;
    std::vector<uint32_t> offs{0};
    std::unordered_map<int, std::pair<uint32_t, uint32_t>> moved; // row → (offset, length)
    std::vector<double> nums;                                     // Float
    std::vector<qint64> times;                                    // DateTime
    std::vector<QByteArray> blobs;                                // Blob
    size_t garbage = 0;                                           // dead text bytes

    explicit StoreColumn(FieldType t = FieldType::String) : type(t) {}

    bool isNull(int r) const { return (nulls[size_t(r) >> 6] >> (r & 63)) & 1u; }
    void setNullBit(int r, bool on)
    {
        uint64_t bit = uint64_t(1) << (r & 63);
        if (on)
            nulls[size_t(r) >> 6] |= bit;
        else
            nulls[size_t(r) >> 6] &= ~bit;
    }
    std::string_view utf8(int r) const
    {
        if (!moved.empty()) {
            auto it = moved.find(r);
            if (it != moved.end())
                return {text.data() + it->second.first, it->second.second};
        }
        return {text.data() + offs[size_t(r)], size_t(offs[size_t(r) + 1] - offs[size_t(r)])};
    }

    // Appenders for decoders: one call per cell, in row order. A column being filled grows by
    // a quarter at a time rather than doubling, so that it holds little more than its cells.
    template <typename V> static void pushBack(V &v, typename V::value_type x)
    {
        if (v.size() == v.capacity())
            v.reserve(v.size() + v.size() / 4 + 64);
        v.push_back(std::move(x));
    }
    // Room for more bytes of text (std::string's own growth doubles).
    void reserveText(size_t more)
    {
        if (text.size() + more > text.capacity())
            growText(text.size() + more);
    }
    void beginRow()
    {
        if ((rows & 63) == 0)
            pushBack(nulls, 0);
    }
    void appendNull()
    {
        beginRow();
        setNullBit(rows, true);
        pushEmpty();
        ++rows;
    }
    void appendUtf8(const char *p, size_t n) // String
    {
        beginRow();
        reserveText(n);
        text.append(p, n);
        checkOffset();
        pushBack(offs, uint32_t(text.size()));
        ++rows;
    }
    // Opens a string cell whose bytes the caller appends to `text`; close with endUtf8().
    void beginUtf8() { beginRow(); }
    void endUtf8()
    {
        checkOffset();
        pushBack(offs, uint32_t(text.size()));
        ++rows;
    }
    void appendDouble(double v)
    {
        beginRow();
        pushBack(nums, v);
        ++rows;
    }
    void appendMsecs(qint64 v)
    {
        beginRow();
        pushBack(times, v);
        ++rows;
    }
    void appendBlob(QByteArray b)
    {
        beginRow();
        pushBack(blobs, std::move(b));
        ++rows;
    }

    // Drops every cell from row n on, also one begun and not ended (a decoder's way back).
    void truncate(int n);
    void shrink();
    size_t memoryBytes() const;
    void checkOffset() const; // throws when the text outgrows 32-bit offsets

private:
    void pushEmpty();
    void growText(size_t need);
};

// Columnar storage behind data sets and packets. Rows are kept in a view order (a vector of
// physical rows), so inserting or deleting in the middle moves only ints; deleted rows stay
// physically until compacted(). All row arguments are view rows unless named `phys`.
// Values read as QVariant: String → QString, Float → double, DateTime → QDateTime (local),
// Blob → QByteArray; null → invalid QVariant. Not thread safe.
class QVL_EXPORT RowStore {
public:
    explicit RowStore(const FieldDefs &fields);
    RowStore(const RowStore &other) = default; // shares columns (copy on write)
    RowStore &operator=(const RowStore &other) = default;

    const FieldDefs &fields() const { return m_fields; }
    int columnCount() const { return int(m_cols.size()); }
    int rowCount() const { return int(m_order.size()); }
    int physicalRowCount() const { return m_cols.empty() ? m_physRows : m_cols[0]->rows; }
    int physicalRow(int row) const { return m_order[size_t(row)]; }
    const std::vector<int> &order() const { return m_order; }
    void setOrder(std::vector<int> order) { m_order = std::move(order); }

    // Reading
    bool isNull(int row, int col) const { return m_cols[size_t(col)]->isNull(m_order[size_t(row)]); }
    QVariant value(int row, int col) const { return physValue(m_order[size_t(row)], col); }
    QVariant physValue(int phys, int col) const;
    QVariantList rowValues(int row) const;
    QVariantList physRowValues(int phys) const;
    QString stringValue(int row, int col) const;
    double doubleValue(int row, int col) const; // 0 when null
    const StoreColumn &column(int col) const { return *m_cols[size_t(col)]; }

    // Writing. Values are converted to the column's type; an invalid QVariant stores null.
    void setValue(int row, int col, const QVariant &v) { setPhysValue(m_order[size_t(row)], col, v); }
    void setPhysValue(int phys, int col, const QVariant &v);
    void setPhysRowValues(int phys, const QVariantList &values);

    // Rows
    int insertRow(int row); // new all-null physical row placed at view row `row`
    int appendRow() { return insertRow(rowCount()); }
    void removeRow(int row); // leaves the view; the physical row stays until compacted
    // Linear search in view order; strings compare exactly or case-insensitively.
    int find(int col, const QVariant &v, bool caseInsensitive) const;

    // For decoders: the columns to append to (all the same length when done), then
    // finishAppend() puts every physical row in view order.
    StoreColumn &appendColumn(int col) { return *m_cols[size_t(col)]; }
    void finishAppend(); // throws std::runtime_error on ragged columns

    // A store with the given fields, each taken from column src[i] of this one (shared, or
    // converted when the type differs), same physical rows and order.
    std::shared_ptr<RowStore> select(const FieldDefs &fields, const QVector<int> &src) const;
    // A store holding only the rows in view, physically in view order, without dead text.
    std::shared_ptr<RowStore> compacted() const;

    // Sizes for benchmarks: raw bytes of the values (UTF-16 for strings, 8 per number or
    // date, blob sizes; nulls 0), the same with UTF-8 strings, and what the store occupies.
    qint64 valueBytes() const;
    qint64 valueBytesUtf8() const;
    qint64 memoryBytes() const;

    // Naive local date-time <-> milliseconds since 1970-01-01 00:00 (no time zone, no DST).
    static qint64 toMsecs(const QDateTime &dt);
    static QDateTime fromMsecs(qint64 ms);

private:
    StoreColumn &mutableColumn(int col);
    // Sum of the value sizes, strings measured by stringBytes (given their UTF-8 bytes).
    qint64 sumValueBytes(qint64 (*stringBytes)(std::string_view)) const;
    static QVariant convert(FieldType to, const QVariant &v);

    FieldDefs m_fields;
    std::vector<std::shared_ptr<StoreColumn>> m_cols;
    std::vector<int> m_order;
    int m_physRows = 0;
};

} // namespace qvl
