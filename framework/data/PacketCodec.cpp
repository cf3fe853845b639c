#include "qvl/data/PacketCodec.h"
#include <QHash>
#include <functional>
#include "qvl/data/RowStore.h"
#include <charconv>
#include <limits>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace qvl {

namespace {

constexpr int kMaxDepth = 256;

struct JsonError {
    size_t offset;
    QString message;
};

// Cursor over a JSON text. Every reader throws JsonError on malformed input.
class Scanner {
public:
    explicit Scanner(QByteArrayView json) : m_begin(json.data()), p(json.data()), m_end(json.data() + json.size()) {}

    [[noreturn]] void fail(const QString &what) const { throw JsonError{size_t(p - m_begin), what}; }

    void ws()
    {
        while (p < m_end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
    }
    char peek()
    {
        ws();
        if (p >= m_end) fail(QStringLiteral("fim inesperado do texto"));
        return *p;
    }
    void expect(char c)
    {
        if (peek() != c) fail(QStringLiteral("esperado '%1'").arg(QLatin1Char(c)));
        ++p;
    }
    bool consume(char c)
    {
        if (peek() != c) return false;
        ++p;
        return true;
    }
    void expectWord(const char *w)
    {
        size_t n = std::strlen(w);
        if (size_t(m_end - p) < n || std::memcmp(p, w, n) != 0) fail(QStringLiteral("valor inválido"));
        p += n;
    }
    void atEnd()
    {
        ws();
        if (p != m_end) fail(QStringLiteral("texto após o fim do valor"));
    }

    // Next '"' or '\\' from q, eight bytes at a time (bit tricks on a 64-bit word).
    const char *scanQuote(const char *q) const
    {
        constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        while (m_end - q >= 8) {
            uint64_t w;
            std::memcpy(&w, q, 8);
            uint64_t a = w ^ (ones * '"'), b = w ^ (ones * '\\');
            uint64_t hit = ((a - ones) & ~a) | ((b - ones) & ~b);
            if (hit & highs) break;
            q += 8;
        }
        while (q < m_end && *q != '"' && *q != '\\') ++q;
        return q;
    }

    // Appends the UTF-8 of the string at the cursor (which is on its opening quote).
    template <typename Out> void readString(Out &out)
    {
        ++p;
        for (;;) {
            const char *s = p;
            p = scanQuote(p);
            out.append(s, size_t(p - s));
            if (p >= m_end) fail(QStringLiteral("texto sem aspas de fechamento"));
            if (*p++ == '"') return;
            readEscape(out);
        }
    }
    // A string without escapes is returned as a view of the input; else decoded into tmp.
    std::string_view stringView(std::string &tmp)
    {
        if (peek() != '"') fail(QStringLiteral("esperado texto"));
        const char *s = p + 1;
        const char *q = scanQuote(s);
        if (q < m_end && *q == '"') {
            p = q + 1;
            return {s, size_t(q - s)};
        }
        tmp.clear();
        readString(tmp);
        return tmp;
    }
    // Walks an object: onMember(key) for each member, with the cursor on the value, which
    // onMember must read or skip. The key stays valid during the call.
    template <typename OnMember> void readObject(OnMember onMember)
    {
        expect('{');
        if (consume('}')) return;
        std::string tmp;
        do {
            const std::string key(stringView(tmp));
            expect(':');
            onMember(std::string_view(key));
        } while (consume(','));
        expect('}');
    }
    QString readQString()
    {
        std::string tmp;
        std::string_view v = stringView(tmp);
        return QString::fromUtf8(v.data(), qsizetype(v.size()));
    }

    // The number at the cursor; *integral when it has no fraction or exponent.
    std::string_view numberText()
    {
        const char *s = p;
        if (p < m_end && *p == '-') ++p;
        if (p >= m_end || !(*p >= '0' && *p <= '9')) fail(QStringLiteral("número inválido"));
        while (p < m_end && ((*p >= '0' && *p <= '9') || *p == '.' || *p == 'e' || *p == 'E' || *p == '+' || *p == '-'))
            ++p;
        return {s, size_t(p - s)};
    }
    // Beyond a double: ±infinity or ±0, as strtod gives, without strtod's use of the C
    // locale's decimal point (a comma locale would read "1.5e400" as 1).
    static double outOfRange(std::string_view t)
    {
        const bool negative = t.front() == '-';
        const auto e = t.find_first_of("eE");
        const bool tiny = e != std::string_view::npos ? (e + 1 < t.size() && t[e + 1] == '-')
                                                       : t.substr(negative ? 1 : 0, 2) == "0.";
        const double v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return negative ? -v : v;
    }
    double readNumber()
    {
        std::string_view t = numberText();
        double v = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        if (r.ec == std::errc::result_out_of_range) return outOfRange(t);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size()) fail(QStringLiteral("número inválido"));
        return v;
    }

    void skipValue(int depth = 0)
    {
        if (depth > kMaxDepth) fail(QStringLiteral("aninhamento profundo demais"));
        switch (peek()) {
        case '"': {
            ++p;
            for (;;) {
                while (p < m_end && *p != '"' && *p != '\\') ++p;
                if (p >= m_end) fail(QStringLiteral("texto sem aspas de fechamento"));
                if (*p++ == '"') return;
                if (p >= m_end) fail(QStringLiteral("texto sem aspas de fechamento"));
                ++p;
            }
        }
        case '[':
            ++p;
            if (consume(']')) return;
            do skipValue(depth + 1);
            while (consume(','));
            expect(']');
            return;
        case '{':
            ++p;
            if (consume('}')) return;
            do {
                if (peek() != '"') fail(QStringLiteral("esperado nome de chave"));
                skipValue(depth + 1);
                expect(':');
                skipValue(depth + 1);
            } while (consume(','));
            expect('}');
            return;
        case 't': expectWord("true"); return;
        case 'f': expectWord("false"); return;
        case 'n': expectWord("null"); return;
        default: readNumber(); return;
        }
    }

    const char *pos() const { return p; }
    void seek(const char *at) { p = at; }

private:
    template <typename Out> void appendUtf8(Out &out, uint32_t cp)
    {
        char b[4];
        size_t n;
        if (cp < 0x80) { b[0] = char(cp); n = 1; }
        else if (cp < 0x800) { b[0] = char(0xC0 | (cp >> 6)); b[1] = char(0x80 | (cp & 0x3F)); n = 2; }
        else if (cp < 0x10000) {
            b[0] = char(0xE0 | (cp >> 12)); b[1] = char(0x80 | ((cp >> 6) & 0x3F)); b[2] = char(0x80 | (cp & 0x3F)); n = 3;
        } else {
            b[0] = char(0xF0 | (cp >> 18)); b[1] = char(0x80 | ((cp >> 12) & 0x3F));
            b[2] = char(0x80 | ((cp >> 6) & 0x3F)); b[3] = char(0x80 | (cp & 0x3F)); n = 4;
        }
        out.append(b, n);
    }
    uint32_t hex4()
    {
        if (m_end - p < 4) fail(QStringLiteral("escape \\u incompleto"));
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = *p++;
            v <<= 4;
            if (c >= '0' && c <= '9') v |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f') v |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= uint32_t(c - 'A' + 10);
            else fail(QStringLiteral("escape \\u inválido"));
        }
        return v;
    }
    template <typename Out> void readEscape(Out &out)
    {
        if (p >= m_end) fail(QStringLiteral("escape incompleto"));
        char c = *p++;
        switch (c) {
        case '"': out.append("\"", 1); break;
        case '\\': out.append("\\", 1); break;
        case '/': out.append("/", 1); break;
        case 'b': out.append("\b", 1); break;
        case 'f': out.append("\f", 1); break;
        case 'n': out.append("\n", 1); break;
        case 'r': out.append("\r", 1); break;
        case 't': out.append("\t", 1); break;
        case 'u': {
            uint32_t cp = hex4();
            if (cp >= 0xD800 && cp < 0xDC00 && m_end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
                const char *save = p;
                p += 2;
                uint32_t lo = hex4();
                if (lo >= 0xDC00 && lo < 0xE000) cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                else p = save;
            }
            if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;   // lone surrogate
            appendUtf8(out, cp);
            break;
        }
        default: fail(QStringLiteral("escape inválido"));
        }
    }

    const char *m_begin;
    const char *p;
    const char *m_end;
};

// Adapter so readString can append to a std::string or a QByteArray alike.
struct ByteOut {
    QByteArray &b;
    void append(const char *s, size_t n) { b.append(s, qsizetype(n)); }
};

// ---- ISO date-times ----

qint64 daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return qint64(era) * 146097 + doe - 719468;
}

bool digitsAt(std::string_view s, size_t at, size_t n, int *out)
{
    if (s.size() < at + n) return false;
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    *out = v;
    return true;
}

// "yyyy-MM-dd[(T| )HH:mm[:ss[.fff]]][Z|±hh:mm]" → naive msecs. The zone is not applied:
// dates travel as the local wall-clock values they are.
bool parseIso(std::string_view s, qint64 *ms)
{
    int y, mo, d, h = 0, mi = 0, se = 0, msec = 0;
    if (!digitsAt(s, 0, 4, &y) || s.size() < 10 || s[4] != '-' || !digitsAt(s, 5, 2, &mo) || s[7] != '-'
        || !digitsAt(s, 8, 2, &d))
        return false;
    static const int mdays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mo < 1 || mo > 12 || d < 1 || d > mdays[mo - 1]) return false;
    if (mo == 2 && d == 29 && !(y % 4 == 0 && (y % 100 != 0 || y % 400 == 0))) return false;
    size_t i = 10;
    if (i < s.size() && (s[i] == 'T' || s[i] == ' ')) {
        if (!digitsAt(s, i + 1, 2, &h) || s.size() < i + 6 || s[i + 3] != ':' || !digitsAt(s, i + 4, 2, &mi))
            return false;
        i += 6;
        if (i < s.size() && s[i] == ':') {
            if (!digitsAt(s, i + 1, 2, &se)) return false;
            i += 3;
            if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
                ++i;
                int scale = 100;
                while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                    msec += (s[i] - '0') * scale;
                    scale /= 10;
                    ++i;
                }
            }
        }
        if (h > 23 || mi > 59 || se > 59) return false;
    }
    if (i < s.size()) {
        if (s[i] == 'Z' && i + 1 == s.size()) i = s.size();
        else if ((s[i] == '+' || s[i] == '-') && (s.size() == i + 6 || s.size() == i + 5 || s.size() == i + 3)) i = s.size();
        else return false;
    }
    *ms = daysFromCivil(y, mo, d) * 86400000 + ((h * 60 + mi) * 60 + se) * qint64(1000) + msec;
    return true;
}

void appendIso(QByteArray &out, qint64 ms)
{
    // Civil date by arithmetic: building a QDateTime per cell would consult the time zone.
    qint64 days = ms >= 0 ? ms / 86400000 : -((-ms + 86400000 - 1) / 86400000);
    int rest = int(ms - days * 86400000);
    qint64 z = days + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const qint64 y = qint64(yoe) + era * 400 + (m <= 2);
    char buf[40];
    int n = std::snprintf(buf, sizeof buf, "\"%04lld-%02u-%02uT%02d:%02d:%02d", static_cast<long long>(y), m, d,
                          rest / 3600000, rest / 60000 % 60, rest / 1000 % 60);
    if (rest % 1000) n += std::snprintf(buf + n, sizeof buf - size_t(n), ".%03d", rest % 1000);
    buf[n++] = '"';
    out.append(buf, n);
}

// ---- packet reading ----

FieldDefs readFields(Scanner &s)
{
    FieldDefs defs;
    s.expect('[');
    if (s.consume(']')) return defs;
    do {
        FieldDef def;
        bool named = false, typed = false;
        s.readObject([&](std::string_view k) {
            if (k == "name") { def.name = s.readQString(); named = true; }
            else if (k == "type") {
                QString t = s.readQString();
                if (!fieldTypeFromName(t, &def.type)) s.fail(QStringLiteral("tipo de campo desconhecido '%1'").arg(t));
                typed = true;
            } else if (k == "size") {
                if (s.peek() == 'n') s.expectWord("null");
                else def.size = int(s.readNumber());
            } else s.skipValue();
        });
        if (!named || def.name.isEmpty()) s.fail(QStringLiteral("campo sem nome"));
        if (!typed) def.type = FieldType::String;
        if (def.type != FieldType::String) def.size = 0;
        else if (def.size <= 0) def.size = 20;
        defs << def;
    } while (s.consume(','));
    s.expect(']');
    return defs;
}

void readCell(Scanner &s, StoreColumn &col, std::string &tmp)
{
    const char c = s.peek();
    if (c == 'n') {
        s.expectWord("null");
        col.appendNull();
        return;
    }
    switch (col.type) {
    case FieldType::String:
        if (c == '"') {
            col.beginUtf8();
            s.readString(col.text);
            col.endUtf8();
        } else if (c == 't' || c == 'f') {
            s.expectWord(c == 't' ? "true" : "false");
            col.appendUtf8(c == 't' ? "true" : "false", c == 't' ? 4 : 5);
        } else {
            std::string_view t = s.numberText();
            col.appendUtf8(t.data(), t.size());
        }
        return;
    case FieldType::Float:
        if (c == '"') {
            std::string_view t = s.stringView(tmp);
            double v = 0;
            auto r = std::from_chars(t.data(), t.data() + t.size(), v);
            if (r.ec != std::errc() || r.ptr != t.data() + t.size()) s.fail(QStringLiteral("número inválido"));
            col.appendDouble(v);
        } else if (c == 't' || c == 'f') {
            s.expectWord(c == 't' ? "true" : "false");
            col.appendDouble(c == 't' ? 1 : 0);
        } else {
            col.appendDouble(s.readNumber());
        }
        return;
    case FieldType::DateTime: {
        if (c != '"') s.fail(QStringLiteral("data inválida"));
        std::string_view t = s.stringView(tmp);
        qint64 ms = 0;
        if (t.empty()) { col.appendNull(); return; }
        if (!parseIso(t, &ms)) s.fail(QStringLiteral("data inválida"));
        col.appendMsecs(ms);
        return;
    }
    case FieldType::Blob: {
        if (c != '"') s.fail(QStringLiteral("blob inválido"));
        std::string_view t = s.stringView(tmp);
        auto r = QByteArray::fromBase64Encoding(QByteArray(t.data(), qsizetype(t.size())),
                                                QByteArray::AbortOnBase64DecodingErrors);
        if (!r) s.fail(QStringLiteral("base64 inválido"));
        col.appendBlob(std::move(*r));
        return;
    }
    }
}

std::shared_ptr<RowStore> readRows(Scanner &s, const FieldDefs &defs)
{
    auto store = std::make_shared<RowStore>(defs);
    const int n = defs.size();
    std::vector<StoreColumn *> cols;
    for (int i = 0; i < n; ++i) cols.push_back(&store->appendColumn(i));
    std::string tmp;
    s.expect('[');
    if (!s.consume(']')) {
        do {
            s.expect('[');
            for (int i = 0; i < n; ++i) {
                if (i > 0 && !s.consume(',')) s.fail(QStringLiteral("linha com menos colunas que os campos"));
                readCell(s, *cols[size_t(i)], tmp);
            }
            if (!s.consume(']')) s.fail(QStringLiteral("linha com mais colunas que os campos"));
        } while (s.consume(','));
        s.expect(']');
    }
    store->finishAppend();
    return store;
}

DataPacket readPacket(Scanner &s)
{
    DataPacket pk;
    bool haveFields = false;
    const char *rowsAt = nullptr;
    s.readObject([&](std::string_view k) {
        if (k == "fields") {
            pk.fields = readFields(s);
            haveFields = true;
        } else if (k == "rows") {
            if (haveFields) pk.rows = readRows(s, pk.fields);
            else { rowsAt = s.pos(); s.skipValue(); }   // rows before fields: come back later
        } else {
            s.skipValue();
        }
    });
    if (!haveFields) s.fail(QStringLiteral("pacote sem lista de campos"));
    if (rowsAt) {
        const char *end = s.pos();
        s.seek(rowsAt);
        pk.rows = readRows(s, pk.fields);
        s.seek(end);
    }
    if (!pk.rows) {
        pk.rows = std::make_shared<RowStore>(pk.fields);
    }
    return pk;
}

// earlier(field, k): the value of field in change k's row of the same side, for a cell sent
// as {"=":k} (see encodeChangeSet); null when the reader takes no such cells.
using EarlierValue = std::function<QVariant(int field, int change)>;

QVariantList readTypedRow(Scanner &s, const FieldDefs &defs, const EarlierValue &earlier = {})
{
    // One row through a one-row store, so values convert exactly as packet rows do.
    RowStore store(defs);
    std::string tmp;
    QHash<int, QVariant> repeated;
    s.expect('[');
    for (int i = 0; i < defs.size(); ++i) {
        if (i > 0 && !s.consume(',')) s.fail(QStringLiteral("linha com menos colunas que os campos"));
        if (earlier && s.peek() == '{') {
            int k = -1;
            s.readObject([&](std::string_view key) {
                if (key == "=") k = int(s.readNumber());
                else s.skipValue();
            });
            repeated.insert(i, earlier(i, k));
            store.appendColumn(i).appendNull();
            continue;
        }
        readCell(s, store.appendColumn(i), tmp);
    }
    if (!s.consume(']')) s.fail(QStringLiteral("linha com mais colunas que os campos"));
    store.finishAppend();
    QVariantList row = store.rowValues(0);
    for (auto it = repeated.cbegin(); it != repeated.cend(); ++it)
        row[it.key()] = it.value();
    return row;
}

ChangeSet readChangeSet(Scanner &s)
{
    ChangeSet cs;
    bool haveFields = false;
    const char *changesAt = nullptr;
    auto readChanges = [&] {
        s.expect('[');
        if (s.consume(']')) return;
        do {
            QString op;
            const char *oldAt = nullptr, *newAt = nullptr;
            s.readObject([&](std::string_view k) {
                if (k == "op") op = s.readQString();
                else if (k == "old") { oldAt = s.pos(); s.skipValue(); }
                else if (k == "new") { newAt = s.pos(); s.skipValue(); }
                else s.skipValue();
            });
            const char *end = s.pos();
            ChangeSet::Change ch{ChangeSet::Op::Insert, {}, {}};
            if (op == u"insert") ch.op = ChangeSet::Op::Insert;
            else if (op == u"update") ch.op = ChangeSet::Op::Update;
            else if (op == u"delete") ch.op = ChangeSet::Op::Delete;
            else s.fail(QStringLiteral("operação desconhecida '%1'").arg(op));
            const bool needOld = ch.op != ChangeSet::Op::Insert, needNew = ch.op != ChangeSet::Op::Delete;
            if ((needOld && !oldAt) || (needNew && !newAt)) s.fail(QStringLiteral("alteração sem valores"));
            auto earlierOf = [&](bool oldSide) {
                return [&, oldSide](int field, int k) {
                    if (k < 0 || k >= cs.changes.size()) s.fail(QStringLiteral("referência a alteração inexistente"));
                    const QVariantList &row = oldSide ? cs.changes[k].oldValues : cs.changes[k].newValues;
                    if (field >= row.size()) s.fail(QStringLiteral("referência a alteração sem esses valores"));
                    return row[field];
                };
            };
            if (needOld) { s.seek(oldAt); ch.oldValues = readTypedRow(s, cs.fields, earlierOf(true)); }
            if (needNew) { s.seek(newAt); ch.newValues = readTypedRow(s, cs.fields, earlierOf(false)); }
            s.seek(end);
            cs.changes << ch;
        } while (s.consume(','));
        s.expect(']');
    };
    s.readObject([&](std::string_view k) {
        if (k == "fields") { cs.fields = readFields(s); haveFields = true; }
        else if (k == "changes") {
            if (haveFields) readChanges();
            else { changesAt = s.pos(); s.skipValue(); }
        } else s.skipValue();
    });
    if (!haveFields) s.fail(QStringLiteral("conjunto de alterações sem lista de campos"));
    if (changesAt) {
        const char *end = s.pos();
        s.seek(changesAt);
        readChanges();
        s.seek(end);
    }
    return cs;
}

// ---- generic values ----

enum class ObjectKind { Plain, Packet, Changes };

// Looks at an object's keys (without decoding) to see whether it is a packet or change set.
ObjectKind objectKind(Scanner &s)
{
    const char *start = s.pos();
    bool fields = false, rows = false, changes = false;
    std::string tmp;
    s.expect('{');
    if (!s.consume('}')) {
        do {
            std::string_view k = s.stringView(tmp);
            fields |= k == "fields";
            rows |= k == "rows";
            changes |= k == "changes";
            if (fields && (rows || changes)) break;
            s.expect(':');
            s.skipValue();
        } while (s.consume(','));
    }
    s.seek(start);
    return fields && rows ? ObjectKind::Packet : fields && changes ? ObjectKind::Changes : ObjectKind::Plain;
}

QVariant readValue(Scanner &s, int depth = 0)
{
    if (depth > kMaxDepth) s.fail(QStringLiteral("aninhamento profundo demais"));
    switch (s.peek()) {
    case '"': return s.readQString();
    case 't': s.expectWord("true"); return true;
    case 'f': s.expectWord("false"); return false;
    case 'n': s.expectWord("null"); return {};
    case '[': {
        s.expect('[');
        QVariantList list;
        if (s.consume(']')) return list;
        do list << readValue(s, depth + 1);
        while (s.consume(','));
        s.expect(']');
        return list;
    }
    case '{': {
        switch (objectKind(s)) {
        case ObjectKind::Packet: return QVariant::fromValue(readPacket(s));
        case ObjectKind::Changes: return QVariant::fromValue(readChangeSet(s));
        case ObjectKind::Plain: break;
        }
        QVariantMap map;
        s.readObject([&](std::string_view k) {
            map.insert(QString::fromUtf8(k.data(), qsizetype(k.size())), readValue(s, depth + 1));
        });
        return map;
    }
    default: {
        const char *start = s.pos();
        std::string_view t = s.numberText();
        if (t.find_first_of(".eE") == std::string_view::npos) {
            qlonglong v = 0;
            auto r = std::from_chars(t.data(), t.data() + t.size(), v);
            if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return v;
        }
        s.seek(start);
        return s.readNumber();
    }
    }
}

QString errorText(const JsonError &e)
{
    return QStringLiteral("JSON inválido: %1 (posição %2).").arg(e.message).arg(e.offset);
}

// Reads one whole document with read: on success stores it in *out and clears *error; when it
// is no valid JSON or has more after it, leaves *out alone and gives the error text. Errors
// other than JsonError pass through.
template <typename T, typename Read>
bool readDocument(QByteArrayView json, Read read, T *out, QString *error)
{
    try {
        Scanner s(json);
        T v = read(s);
        s.atEnd();
        *out = std::move(v);
        if (error) error->clear();
        return true;
    } catch (const JsonError &e) {
        if (error) *error = errorText(e);
    }
    return false;
}

// ---- writing ----

void writeUtf8String(QByteArray &out, std::string_view s)
{
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    const char *run = s.data();
    const char *end = s.data() + s.size();
    for (const char *p = run; p < end; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(run, qsizetype(p - run));
        run = p + 1;
        switch (c) {
        case '"': out.append("\\\"", 2); break;
        case '\\': out.append("\\\\", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        case '\t': out.append("\\t", 2); break;
        default: {
            const char e[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(e, 6);
        }
        }
    }
    out.append(run, qsizetype(end - run));
    out.append('"');
}

void writeFields(QByteArray &out, const FieldDefs &defs)
{
    out.append("\"fields\":[");
    for (int i = 0; i < defs.size(); ++i) {
        if (i) out.append(',');
        out.append("{\"name\":");
        json::writeString(out, defs[i].name);
        out.append(",\"type\":\"").append(fieldTypeName(defs[i].type).toLatin1()).append('"');
        if (defs[i].type == FieldType::String) out.append(",\"size\":").append(QByteArray::number(defs[i].size));
        out.append('}');
    }
    out.append(']');
}

void writeCell(QByteArray &out, const StoreColumn &c, int phys)
{
    if (c.isNull(phys)) { out.append("null", 4); return; }
    switch (c.type) {
    case FieldType::String: writeUtf8String(out, c.utf8(phys)); break;
    case FieldType::Float: json::writeNumber(out, c.nums[size_t(phys)]); break;
    case FieldType::DateTime: appendIso(out, c.times[size_t(phys)]); break;
    case FieldType::Blob: out.append('"').append(c.blobs[size_t(phys)].toBase64()).append('"'); break;
    }
}

void writeTypedRow(QByteArray &out, const FieldDefs &defs, const QVariantList &row)
{
    RowStore one(defs);
    one.appendRow();
    one.setPhysRowValues(0, row);
    out.append('[');
    for (int i = 0; i < defs.size(); ++i) {
        if (i) out.append(',');
        writeCell(out, one.column(i), 0);
    }
    out.append(']');
}

} // namespace

DataPacket decodePacket(QByteArrayView json, QString *error)
{
    DataPacket p;
    try {
        readDocument(json, readPacket, &p, error);
    } catch (const std::exception &e) {
        if (error) *error = QStringLiteral("Pacote de dados inválido: %1").arg(QString::fromUtf8(e.what()));
    }
    return p;
}

QByteArray encodePacket(const DataPacket &packet)
{
    QByteArray out;
    const RowStore *rows = packet.rows.get();
    out.reserve(rows ? qsizetype(std::min<qint64>(rows->valueBytesUtf8() * 2 + 1024, 1LL << 30)) : 256);
    out.append('{');
    writeFields(out, packet.fields);
    out.append(",\"rows\":[");
    if (rows) {
        const int n = rows->rowCount(), m = std::min(rows->columnCount(), int(packet.fields.size()));
        for (int r = 0; r < n; ++r) {
            if (r) out.append(',');
            out.append('[');
            const int phys = rows->physicalRow(r);
            for (int c = 0; c < m; ++c) {
                if (c) out.append(',');
                writeCell(out, rows->column(c), phys);
            }
            out.append(']');
        }
    }
    out.append("]}");
    return out;
}

namespace {

// A long text or blob that repeats the same field's value of an earlier change (same side,
// old or new) is sent as {"=":k}, k the index of the change that carried it: a batch of rows
// sharing one motive stays small on the wire. Short values are always sent as they are.
constexpr qsizetype RepeatMinBytes = 64;

struct RepeatAnchors {
    QVector<int> change;        // per field: the change whose value is the anchor, -1 none
    QVector<QVariant> value;
    explicit RepeatAnchors(int fields) : change(fields, -1), value(fields) {}
};

bool repeatable(const FieldDef &d, const QVariant &v)
{
    if (d.type == FieldType::String)
        return v.typeId() == QMetaType::QString && v.toString().size() >= RepeatMinBytes;
    if (d.type == FieldType::Blob)
        return v.typeId() == QMetaType::QByteArray && v.toByteArray().size() >= RepeatMinBytes;
    return false;
}

void writeChangeRow(QByteArray &out, const FieldDefs &defs, const QVariantList &row, int changeIndex,
                    RepeatAnchors &anchors)
{
    RowStore one(defs);
    one.appendRow();
    one.setPhysRowValues(0, row);
    out.append('[');
    for (int i = 0; i < defs.size(); ++i) {
        if (i) out.append(',');
        const QVariant v = i < row.size() ? row[i] : QVariant();
        if (repeatable(defs[i], v)) {
            if (anchors.change[i] >= 0 && anchors.value[i] == v) {
                out.append("{\"=\":").append(QByteArray::number(anchors.change[i])).append('}');
                continue;
            }
            anchors.change[i] = changeIndex;
            anchors.value[i] = v;
        }
        writeCell(out, one.column(i), 0);
    }
    out.append(']');
}

} // namespace

QByteArray encodeChangeSet(const ChangeSet &cs)
{
    QByteArray out;
    out.append('{');
    writeFields(out, cs.fields);
    out.append(",\"changes\":[");
    RepeatAnchors oldAnchors(int(cs.fields.size())), newAnchors(int(cs.fields.size()));
    for (int i = 0; i < cs.changes.size(); ++i) {
        const ChangeSet::Change &c = cs.changes[i];
        if (i) out.append(',');
        out.append("{\"op\":");
        out.append(c.op == ChangeSet::Op::Insert ? "\"insert\"" : c.op == ChangeSet::Op::Update ? "\"update\"" : "\"delete\"");
        if (c.op != ChangeSet::Op::Insert) { out.append(",\"old\":"); writeChangeRow(out, cs.fields, c.oldValues, i, oldAnchors); }
        if (c.op != ChangeSet::Op::Delete) { out.append(",\"new\":"); writeChangeRow(out, cs.fields, c.newValues, i, newAnchors); }
        out.append('}');
    }
    out.append("]}");
    return out;
}

bool decodeChangeSet(QByteArrayView json, ChangeSet *out, QString *error)
{
    *out = ChangeSet();
    return readDocument(json, readChangeSet, out, error);
}

QVariant parseJson(QByteArrayView json, QString *error)
{
    QVariant v;
    readDocument(json, [](Scanner &s) { return readValue(s); }, &v, error);
    return v;
}

RpcResponse parseRpcResponse(QByteArrayView body)
{
    RpcResponse r;
    try {
        Scanner s(body);
        bool haveResult = false, haveError = false;
        s.readObject([&](std::string_view k) {
            if (k == "result") {
                haveResult = true;
                if (s.peek() == '{' && objectKind(s) == ObjectKind::Plain) {
                    const char *start = s.pos();
                    bool whole = true;
                    s.readObject([&](std::string_view rk) {
                        if (rk == "value") { r.value = readValue(s); whole = false; }
                        else if (rk == "refs") {
                            whole = false;
                            s.expect('[');
                            if (!s.consume(']')) {
                                do r.refs << readValue(s).toString();
                                while (s.consume(','));
                                s.expect(']');
                            }
                        } else s.skipValue();
                    });
                    if (whole) {
                        const char *end = s.pos();
                        s.seek(start);
                        r.value = readValue(s);
                        s.seek(end);
                    }
                } else {
                    r.value = readValue(s);
                }
            } else if (k == "error" && s.peek() == '{') {
                haveError = true;
                QVariantMap e = readValue(s).toMap();
                r.errorCode = e.value(QStringLiteral("code")).toInt();
                r.errorMessage = e.value(QStringLiteral("message")).toString();
            } else {
                s.skipValue();
            }
        });
        s.atEnd();
        if (haveError) {
            r.ok = false;
            r.value = QVariant();
            if (r.errorMessage.isEmpty()) r.errorMessage = QStringLiteral("Erro no servidor (código %1).").arg(r.errorCode);
        } else if (!haveResult) {
            r.errorCode = -32603;
            r.errorMessage = QStringLiteral("Resposta inválida do servidor: sem resultado.");
        } else {
            r.ok = true;
        }
    } catch (const JsonError &e) {
        r = RpcResponse();
        r.errorCode = -32700;
        r.errorMessage = QStringLiteral("Resposta inválida do servidor: %1").arg(errorText(e));
    }
    return r;
}

namespace json {

void writeNull(QByteArray &out) { out.append("null", 4); }

void writeString(QByteArray &out, QStringView s)
{
    const QByteArray u = s.toUtf8();
    writeUtf8String(out, std::string_view(u.constData(), size_t(u.size())));
}

void writeNumber(QByteArray &out, double v)
{
    if (!std::isfinite(v)) { writeNull(out); return; }
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, qsizetype(r.ptr - buf));
}

void writeDateTime(QByteArray &out, const QDateTime &dt)
{
    if (!dt.isValid()) writeNull(out);
    else appendIso(out, RowStore::toMsecs(dt));
}

void writeValue(QByteArray &out, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) { writeNull(out); return; }
    if (v.canConvert<DataPacket>() && v.metaType() == QMetaType::fromType<DataPacket>()) {
        out.append(encodePacket(v.value<DataPacket>()));
        return;
    }
    if (v.metaType() == QMetaType::fromType<ChangeSet>()) {
        out.append(encodeChangeSet(v.value<ChangeSet>()));
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool: out.append(v.toBool() ? "true" : "false"); return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short: out.append(QByteArray::number(v.toLongLong())); return;
    case QMetaType::Double:
    case QMetaType::Float: writeNumber(out, v.toDouble()); return;
    case QMetaType::QDateTime: writeDateTime(out, v.toDateTime()); return;
    case QMetaType::QDate:
        out.append('"').append(v.toDate().toString(Qt::ISODate).toLatin1()).append('"');
        return;
    case QMetaType::QByteArray: out.append('"').append(v.toByteArray().toBase64()).append('"'); return;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList l = v.toList();
        out.append('[');
        for (int i = 0; i < l.size(); ++i) {
            if (i) out.append(',');
            writeValue(out, l[i]);
        }
        out.append(']');
        return;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const QVariantMap m = v.toMap();
        out.append('{');
        bool first = true;
        for (auto it = m.begin(); it != m.end(); ++it) {
            if (!first) out.append(',');
            first = false;
            writeString(out, it.key());
            out.append(':');
            writeValue(out, it.value());
        }
        out.append('}');
        return;
    }
    default: writeString(out, v.toString()); return;
    }
}

} // namespace json

QByteArray toJson(const QVariant &v)
{
    QByteArray out;
    json::writeValue(out, v);
    return out;
}

} // namespace qvl
