/*
 * Turns JSON text into data packets, generic values and RPC answers, and writes such values back
 * as JSON. One cursor does all the lexing; the free readers take it by reference and leave it just
 * past what they read, so they nest without a token list. Row cells go straight into the columns
 * of a RowStore, which is closed with finishAppend after its last row. Malformed text travels as a
 * JsonError and becomes an error text or a failed answer at the entry points. The reader for
 * arriving bodies runs the same functions on partial text and, when that runs out, goes back to
 * the end of the last whole row.
 */
#include "qvl/data/PacketCodec.h"
#include "qvl/data/RowStore.h"
#include "wire/DateText.h"
#include "wire/ErrorCodes.h"
#include "wire/Json.h"
#include "wire/Packet.h"
#include <QHash>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace qvl {

namespace {

// Bounds the recursion of skipValue and readValue, so that deeply nested input ends in a JsonError
// and not in an exhausted stack. The outermost value has depth 0, so depth 256 is still read and
// 257 fails.
constexpr int kMaxDepth = 256;

struct JsonError {
    // In bytes from the start of the whole body, not of the current piece: fail and starved add
    // m_base to the cursor's distance.
    size_t offset;
    QString message;
    bool truncated = false; // the text ended before the value did
};

// Thrown instead of a truncated JsonError while more of the text is still to come.
struct NeedMore {};

// Cursor over a JSON text. Every reader throws JsonError on malformed input. A scanner over
// a text that is not final (pieces of a body still arriving) throws NeedMore where the text
// runs out, so the reader can try again from a point it marked once more has arrived; base is
// where the text starts in the whole body, for the positions in messages.
class Scanner {
public:
    // Keeps bare pointers into json, so the bytes must outlive the scanner and the views that
    // stringView and numberText hand out.
    explicit Scanner(QByteArrayView json, bool final = true, size_t base = 0)
        : m_begin(json.data()), p(json.data()), m_end(json.data() + json.size()), m_final(final), m_base(base)
    {}

    // The position is where the cursor stands now, which can be after the culprit: an unknown
    // field type is reported just past its closing quote.
    [[noreturn]] void fail(const QString &what) const { throw JsonError{m_base + size_t(p - m_begin), what}; }
    [[noreturn]] void starved(const QString &what) const
    {
        if (!m_final)
            throw NeedMore{};
        throw JsonError{m_base + size_t(p - m_begin), what, true};
    }

    void ws()
    {
        while (p < m_end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    }
    // Moves the cursor over whitespace, so afterwards it stands on the token itself. It never
    // answers for the end of the text but throws, which is why callers may do ++p after it without
    // a check.
    char peek()
    {
        ws();
        if (p >= m_end)
            starved(QStringLiteral("fim inesperado do texto"));
        return *p;
    }
    void expect(char c)
    {
        if (peek() != c)
            fail(QStringLiteral("esperado '%1'").arg(QLatin1Char(c)));
        ++p;
    }
    // At the end of the text this throws instead of answering false, so a loop on consume(',')
    // cannot take a cut list for a finished one. Whitespace is skipped even when the answer is
    // false.
    bool consume(char c)
    {
        if (peek() != c)
            return false;
        ++p;
        return true;
    }
    void expectWord(const char *w)
    {
        // What is left of the text may be the start of the word: "tr" at the end counts as cut
        // short, "tx" as wrong. What follows the word is not looked at; in "truex" the caller's
        // next expect trips over the x.
        const size_t n = std::strlen(w), have = size_t(m_end - p);
        if (have < n && std::memcmp(p, w, have) == 0)
            starved(QStringLiteral("valor inválido"));
        if (have < n || std::memcmp(p, w, n) != 0)
            fail(QStringLiteral("valor inválido"));
        p += n;
    }
    void atEnd()
    {
        // Tests the pointers directly, because peek would throw at the very place that means
        // success here.
        ws();
        if (p != m_end)
            fail(QStringLiteral("texto após o fim do valor"));
    }

    // Next '"' or '\\' from q, eight bytes at a time (bit tricks on a 64-bit word).
    const char *scanQuote(const char *q) const
    {
        // The XOR turns a matching byte into 0, and (x - ones) & ~x then sets that byte's high
        // bit: 0x22 ^ 0x22 = 0, and 0 - 1 = 0xFF. A borrow may also mark a byte above a real
        // match, so the result only says that the word holds one; the byte loop below finds where.
        constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        while (m_end - q >= 8) {
            uint64_t w;
            // A memcpy because q has no particular alignment.
            std::memcpy(&w, q, 8);
            uint64_t a = w ^ (ones * '"'), b = w ^ (ones * '\\');
            uint64_t hit = ((a - ones) & ~a) | ((b - ones) & ~b);
            if (hit & highs)
                break;
            q += 8;
        }
        // Finds the place inside the word that stopped the loop, and covers the last bytes when
        // fewer than eight are left. Without a match the result is m_end, which callers must test
        // before they dereference it.
        while (q < m_end && *q != '"' && *q != '\\')
            ++q;
        return q;
    }

    // Appends the UTF-8 of the string at the cursor (which is on its opening quote).
    template <typename Out> void readString(Out &out)
    {
        ++p;
        for (;;) {
            const char *s = p;
            p = scanQuote(p);
            // The run is appended before the end of the text is noticed, so out may hold part of a
            // string when this throws. The reader of arriving rows undoes that by truncating its
            // columns.
            out.append(s, size_t(p - s));
            if (p >= m_end)
                starved(QStringLiteral("texto sem aspas de fechamento"));
            // scanQuote stops only on a quote or a backslash, so anything but a quote here is a
            // backslash, already stepped over when readEscape starts.
            if (*p++ == '"')
                return;
            readEscape(out);
        }
    }
    // A string without escapes is returned as a view of the input; else decoded into tmp.
    std::string_view stringView(std::string &tmp)
    {
        // The result points into the input or into tmp, so a second call with the same tmp can
        // overwrite an earlier result.
        if (peek() != '"')
            fail(QStringLiteral("esperado texto"));
        const char *s = p + 1;
        const char *q = scanQuote(s);
        if (q < m_end && *q == '"') {
            p = q + 1;
            return {s, size_t(q - s)};
        }
        // An escape or the end of the text came first. The cursor is still on the opening quote,
        // so readString starts the string over.
        tmp.clear();
        readString(tmp);
        return tmp;
    }
    // Walks an object: onMember(key) for each member, with the cursor on the value, which
    // onMember must read or skip. The key stays valid during the call.
    template <typename OnMember> void readObject(OnMember onMember)
    {
        expect('{');
        if (consume('}'))
            return;
        std::string tmp;
        // Repeated keys are all passed on, in text order, and the callback decides what a repeat
        // does. A trailing comma fails, since stringView then finds no quote.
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
        // The cursor must already be on the number, as whitespace is not skipped here. The run of
        // number characters is taken without checking its grammar: "1-2" comes out whole, and
        // readNumber rejects it because from_chars stops after the 1.
        const char *s = p;
        if (p < m_end && *p == '-')
            ++p;
        if (p >= m_end)
            starved(QStringLiteral("número inválido"));
        if (!(*p >= '0' && *p <= '9'))
            fail(QStringLiteral("número inválido"));
        while (p < m_end && ((*p >= '0' && *p <= '9') || *p == '.' || *p == 'e' || *p == 'E' || *p == '+' || *p == '-'))
            ++p;
        if (p >= m_end && !m_final)
            throw NeedMore{}; // the number may go on in the next piece
        return {s, size_t(p - s)};
    }
    // Beyond a double: ±infinity or ±0, as strtod gives, without strtod's use of the C
    // locale's decimal point (a comma locale would read "1.5e400" as 1).
    static double outOfRange(std::string_view t)
    {
        // from_chars leaves its result untouched when out of range, so the text has to tell which
        // side was passed. "1e400" gives infinity, "-1e400" minus infinity and "1.5e-400" 0;
        // without an exponent only a text starting with "0." can be too small.
        const bool negative = t.front() == '-';
        const auto e = t.find_first_of("eE");
        const bool tiny =
            e != std::string_view::npos ? (e + 1 < t.size() && t[e + 1] == '-') : t.substr(negative ? 1 : 0, 2) == "0.";
        const double v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return negative ? -v : v;
    }
    double readNumber()
    {
        std::string_view t = numberText();
        double v = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        if (r.ec == std::errc::result_out_of_range)
            return outOfRange(t);
        // The pointer test demands that the whole run was used, not just a valid beginning.
        if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
            // Reached only with a final text, since numberText has already thrown NeedMore for a
            // piece whose number touches its end.
            if (t.data() + t.size() == m_end)
                starved(QStringLiteral("número inválido")); // "1e" may be a cut "1e5"
            fail(QStringLiteral("número inválido"));
        }
        return v;
    }

    // Steps over one value without building anything; objectKind, readPacket and the envelope
    // readers use it to pass members they do not want. Structure, words and numbers are still
    // checked, so a malformed value fails here too.
    void skipValue(int depth = 0)
    {
        if (depth > kMaxDepth)
            fail(QStringLiteral("aninhamento profundo demais"));
        switch (peek()) {
        case '"': {
            ++p;
            for (;;) {
                p = scanQuote(p);
                if (p >= m_end)
                    starved(QStringLiteral("texto sem aspas de fechamento"));
                if (*p++ == '"')
                    return;
                if (p >= m_end)
                    starved(QStringLiteral("texto sem aspas de fechamento"));
                ++p;
            }
        }
        case '[':
            ++p;
            if (consume(']'))
                return;
            do
                skipValue(depth + 1);
            while (consume(','));
            expect(']');
            return;
        case '{':
            ++p;
            if (consume('}'))
                return;
            do {
                if (peek() != '"')
                    fail(QStringLiteral("esperado nome de chave"));
                // The key goes through the string case, which is why the quote is tested first:
                // skipValue alone would accept any value as a key.
                skipValue(depth + 1);
                expect(':');
                skipValue(depth + 1);
            } while (consume(','));
            expect('}');
            return;
        case 't':
            expectWord("true");
            return;
        case 'f':
            expectWord("false");
            return;
        case 'n':
            expectWord("null");
            return;
        default:
            // Whatever starts no other kind of value must be a number; readNumber fails on a stray
            // character.
            readNumber();
            return;
        }
    }

    const char *pos() const { return p; }
    // Takes only a position that pos gave on this same scanner. Readers use the pair to look ahead
    // or to read a value twice.
    void seek(const char *at) { p = at; }

private:
    // For example 0xE9 is below 0x800 and becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9. Four
    // bytes are enough, because a joined surrogate pair reaches 0x10FFFF at most.
    template <typename Out> void appendUtf8(Out &out, uint32_t cp)
    {
        char b[4];
        size_t n;
        if (cp < 0x80) {
            b[0] = char(cp);
            n = 1;
        } else if (cp < 0x800) {
            b[0] = char(0xC0 | (cp >> 6));
            b[1] = char(0x80 | (cp & 0x3F));
            n = 2;
        } else if (cp < 0x10000) {
            b[0] = char(0xE0 | (cp >> 12));
            b[1] = char(0x80 | ((cp >> 6) & 0x3F));
            b[2] = char(0x80 | (cp & 0x3F));
            n = 3;
        } else {
            b[0] = char(0xF0 | (cp >> 18));
            b[1] = char(0x80 | ((cp >> 12) & 0x3F));
            b[2] = char(0x80 | ((cp >> 6) & 0x3F));
            b[3] = char(0x80 | (cp & 0x3F));
            n = 4;
        }
        out.append(b, n);
    }
    uint32_t hex4()
    {
        // Tested once for all four digits, so the loop needs no check for the end.
        if (m_end - p < 4)
            starved(QStringLiteral("escape \\u incompleto"));
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = *p++;
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= uint32_t(c - 'A' + 10);
            else
                fail(QStringLiteral("escape \\u inválido"));
        }
        return v;
    }
    template <typename Out> void readEscape(Out &out)
    {
        if (p >= m_end)
            starved(QStringLiteral("escape incompleto"));
        char c = *p++;
        switch (c) {
        case '"':
            out.append("\"", 1);
            break;
        case '\\':
            out.append("\\", 1);
            break;
        case '/':
            out.append("/", 1);
            break;
        case 'b':
            out.append("\b", 1);
            break;
        case 'f':
            out.append("\f", 1);
            break;
        case 'n':
            out.append("\n", 1);
            break;
        case 'r':
            out.append("\r", 1);
            break;
        case 't':
            out.append("\t", 1);
            break;
        case 'u': {
            uint32_t cp = hex4();
            // The low half takes six bytes, a backslash, u and four digits. In a final text with
            // fewer left, the high half counts as alone and becomes 0xFFFD below.
            if (cp >= 0xD800 && cp < 0xDC00 && m_end - p < 6 && !m_final)
                throw NeedMore{}; // its low half may be in the next piece
            if (cp >= 0xD800 && cp < 0xDC00 && m_end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
                // If the second escape is no low half, the cursor returns to its backslash and
                // readString decodes it as a character of its own.
                const char *save = p;
                p += 2;
                uint32_t lo = hex4();
                // Each half carries ten bits above its base: D83D and DE00 give 0x10000 + (0x3D <<
                // 10) + 0x200 = 0x1F600.
                if (lo >= 0xDC00 && lo < 0xE000)
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                else
                    p = save;
            }
            if (cp >= 0xD800 && cp < 0xE000)
                cp = 0xFFFD; // lone surrogate
            appendUtf8(out, cp);
            break;
        }
        default:
            fail(QStringLiteral("escape inválido"));
        }
    }

    const char *m_begin;
    const char *p;
    const char *m_end;
    bool m_final;
    size_t m_base;
};

// A string cell's bytes into its column's text.
struct TextOut {
    StoreColumn &col;
    void append(const char *s, size_t n)
    {
        col.reserveText(n);
        col.text.append(s, n);
    }
};

// Adapter so readString can append to a std::string or a QByteArray alike.
struct ByteOut {
    QByteArray &b;
    void append(const char *s, size_t n) { b.append(s, qsizetype(n)); }
};

// ---- packet reading ----

FieldDefs readFields(Scanner &s)
{
    FieldDefs defs;
    s.expect('[');
    if (s.consume(']'))
        return defs;
    do {
        FieldDef def;
        // A name is required, while a missing type means String. Both are judged after the object
        // ends, since members may come in any order.
        bool named = false, typed = false;
        s.readObject([&](std::string_view k) {
            if (k == "name") {
                def.name = s.readQString();
                named = true;
            } else if (k == "type") {
                QString t = s.readQString();
                if (!fieldTypeFromName(t, &def.type))
                    s.fail(QStringLiteral("tipo de campo desconhecido '%1'").arg(t));
                typed = true;
            } else if (k == "size") {
                // A null size is the same as none: def.size keeps its initial value.
                if (s.peek() == 'n')
                    s.expectWord("null");
                else {
                    // int(x) of a double beyond int's range is undefined: sizes stay far below it.
                    const double size = s.readNumber();
                    // A literal beyond double's range, such as 1e400, arrives as infinity and is
                    // turned away here as well, before the cast.
                    if (!(size >= 0 && size <= double(1 << 20)))
                        s.fail(QStringLiteral("tamanho de campo inválido"));
                    def.size = int(size);
                }
            } else
                s.skipValue();
        });
        if (!named || def.name.isEmpty())
            s.fail(QStringLiteral("campo sem nome"));
        if (!typed)
            def.type = FieldType::String;
        // Settled only now because "size" may stand before "type" in the object. Other types lose
        // any size they were given, and a String left with 0 or less gets 20.
        if (def.type != FieldType::String)
            def.size = 0;
        else if (def.size <= 0)
            def.size = 20;
        defs << def;
    } while (s.consume(','));
    s.expect(']');
    return defs;
}

// Appends exactly one cell on every normal return, which keeps the columns equally long. When it
// throws, the cells of the row before this one stay appended. tmp is scratch space shared by all
// cells, to spare an allocation for each.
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
            // The text is decoded straight into the column, with beginUtf8 and endUtf8 marking the
            // cell around the appends that readString makes.
            col.beginUtf8();
            TextOut out{col};
            s.readString(out);
            col.endUtf8();
        } else if (c == 't' || c == 'f') {
            s.expectWord(c == 't' ? "true" : "false");
            col.appendUtf8(c == 't' ? "true" : "false", c == 't' ? 4 : 5);
        } else {
            // A number's text as the string, once it reads as a number.
            const char *start = s.pos();
            // Run only to check the number and move past it. The sender's own digits are stored,
            // so 1.50 stays "1.50" and does not become "1.5".
            s.readNumber();
            col.appendUtf8(start, size_t(s.pos() - start));
        }
        return;
    case FieldType::Float:
        if (c == '"') {
            // A quoted number must be used up entirely, so "" and "1,5" fail. Unlike a bare
            // number, one beyond double's range fails too and does not become infinity or 0.
            std::string_view t = s.stringView(tmp);
            double v = 0;
            auto r = std::from_chars(t.data(), t.data() + t.size(), v);
            if (r.ec != std::errc() || r.ptr != t.data() + t.size())
                s.fail(QStringLiteral("número inválido"));
            col.appendDouble(v);
        } else if (c == 't' || c == 'f') {
            s.expectWord(c == 't' ? "true" : "false");
            col.appendDouble(c == 't' ? 1 : 0);
        } else {
            col.appendDouble(s.readNumber());
        }
        return;
    case FieldType::DateTime: {
        if (c != '"')
            s.fail(QStringLiteral("data inválida"));
        std::string_view t = s.stringView(tmp);
        qint64 ms = 0;
        // An empty text stands for no date and is stored as null; any other text must parse.
        if (t.empty()) {
            col.appendNull();
            return;
        }
        if (!wire::parseWireDateMsecs(t, &ms))
            s.fail(QStringLiteral("data inválida"));
        col.appendMsecs(ms);
        return;
    }
    case FieldType::Blob: {
        if (c != '"')
            s.fail(QStringLiteral("blob inválido"));
        std::string_view t = s.stringView(tmp);
        // With this option a bad character makes the decoding fail, where the default would skip
        // it and yield other bytes.
        auto r = QByteArray::fromBase64Encoding(QByteArray(t.data(), qsizetype(t.size())),
                                                QByteArray::AbortOnBase64DecodingErrors);
        if (!r)
            s.fail(QStringLiteral("base64 inválido"));
        col.appendBlob(std::move(*r));
        return;
    }
    }
}

// One row, `[v1,…,vn]`, a cell appended to each column.
void readRow(Scanner &s, const std::vector<StoreColumn *> &cols, std::string &tmp)
{
    s.expect('[');
    // With two fields, "[1]" fails at the comma test and "[1,2,3]" at the closing bracket after
    // the loop. With no fields only "[]" passes.
    for (size_t i = 0; i < cols.size(); ++i) {
        if (i > 0 && !s.consume(','))
            s.fail(QStringLiteral("linha com menos colunas que os campos"));
        readCell(s, *cols[i], tmp);
    }
    if (!s.consume(']'))
        s.fail(QStringLiteral("linha com mais colunas que os campos"));
}

// Gathers the column pointers once, so that readRow need not ask the store for them per row. The
// columns belong to the store, which must outlive the vector.
std::vector<StoreColumn *> columnsOf(RowStore &store)
{
    std::vector<StoreColumn *> cols;
    for (int i = 0; i < store.columnCount(); ++i)
        cols.push_back(&store.appendColumn(i));
    return cols;
}

// defs must be complete before this runs, as the store takes its columns from them. If a row
// throws, the unfinished store is simply dropped.
std::shared_ptr<RowStore> readRows(Scanner &s, const FieldDefs &defs)
{
    auto store = std::make_shared<RowStore>(defs);
    const std::vector<StoreColumn *> cols = columnsOf(*store);
    std::string tmp;
    s.expect('[');
    if (!s.consume(']')) {
        do
            readRow(s, cols, tmp);
        while (s.consume(','));
        s.expect(']');
    }
    store->finishAppend();
    return store;
}

DataPacket readPacket(Scanner &s)
{
    DataPacket pk;
    bool haveFields = false;
    // Stays null unless "rows" came before the field list; then it marks where the rows start.
    const char *rowsAt = nullptr;
    s.readObject([&](std::string_view k) {
        if (k == "fields") {
            pk.fields = readFields(s);
            haveFields = true;
        } else if (k == "rows") {
            if (haveFields)
                pk.rows = readRows(s, pk.fields);
            else {
                rowsAt = s.pos();
                s.skipValue();
            } // rows before fields: come back later
        } else {
            s.skipValue();
        }
    });
    if (!haveFields)
        s.fail(QStringLiteral("pacote sem lista de campos"));
    if (rowsAt) {
        // The cursor goes back for the rows, now that the column types are known, and then returns
        // to the end of the object so that the caller continues after it.
        const char *end = s.pos();
        s.seek(rowsAt);
        pk.rows = readRows(s, pk.fields);
        s.seek(end);
    }
    // A packet without "rows" gets an empty store, so on return pk.rows is never null.
    if (!pk.rows) {
        pk.rows = std::make_shared<RowStore>(pk.fields);
    }
    return pk;
}

// ---- generic values ----

enum class ObjectKind { Plain, Packet };

// Looks at an object's keys (without decoding) to see whether it is a packet.
ObjectKind objectKind(Scanner &s)
{
    const char *start = s.pos();
    bool fields = false, rows = false;
    std::string tmp;
    s.expect('{');
    if (!s.consume('}')) {
        do {
            std::string_view k = s.stringView(tmp);
            fields |= k == "fields";
            rows |= k == "rows";
            // Stops as soon as both keys are seen, before the second one's value. With "fields"
            // first only the field list is scanned here, and a long row list is not walked twice.
            if (fields && rows)
                break;
            s.expect(':');
            s.skipValue();
        } while (s.consume(','));
    }
    // Nothing counts as read: the cursor is back on the brace for whichever reader takes the
    // object. Keys of nested objects were passed inside skipValue and do not count.
    s.seek(start);
    return fields && rows ? ObjectKind::Packet : ObjectKind::Plain;
}

// Objects become a QVariantMap, or a DataPacket when objectKind finds both of its keys; null
// becomes an invalid QVariant. Depth grows only through lists and plain objects, as readPacket
// starts its own count for what it skips.
QVariant readValue(Scanner &s, int depth = 0)
{
    if (depth > kMaxDepth)
        s.fail(QStringLiteral("aninhamento profundo demais"));
    switch (s.peek()) {
    case '"':
        return s.readQString();
    case 't':
        s.expectWord("true");
        return true;
    case 'f':
        s.expectWord("false");
        return false;
    case 'n':
        s.expectWord("null");
        return {};
    case '[': {
        s.expect('[');
        QVariantList list;
        if (s.consume(']'))
            return list;
        do
            list << readValue(s, depth + 1);
        while (s.consume(','));
        s.expect(']');
        return list;
    }
    case '{': {
        switch (objectKind(s)) {
        case ObjectKind::Packet:
            return QVariant::fromValue(readPacket(s));
        case ObjectKind::Plain:
            break;
        }
        QVariantMap map;
        s.readObject([&](std::string_view k) {
            // A repeated key replaces the earlier value.
            map.insert(QString::fromUtf8(k.data(), qsizetype(k.size())), readValue(s, depth + 1));
        });
        return map;
    }
    default: {
        const char *start = s.pos();
        std::string_view t = s.numberText();
        // Whole numbers stay qlonglong, so 9007199254740993, which a double cannot hold, keeps its
        // last digit. One too large for 64 bits falls through and is read as a double. parseBatch
        // relies on this type to recognise an id.
        if (t.find_first_of(".eE") == std::string_view::npos) {
            qlonglong v = 0;
            auto r = std::from_chars(t.data(), t.data() + t.size(), v);
            if (r.ec == std::errc() && r.ptr == t.data() + t.size())
                return v;
        }
        // numberText has moved past the number, so it is read again from its first character.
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
template <typename T, typename Read> bool readDocument(QByteArrayView json, Read read, T *out, QString *error)
{
    try {
        Scanner s(json);
        // Read into a local first, which is what keeps *out untouched when read or atEnd throws.
        T v = read(s);
        s.atEnd();
        *out = std::move(v);
        if (error)
            error->clear();
        return true;
    } catch (const JsonError &e) {
        if (error)
            *error = errorText(e);
    }
    return false;
}

// ---- JSON-RPC answers ----

QStringList readRefs(Scanner &s)
{
    QStringList refs;
    s.expect('[');
    if (!s.consume(']')) {
        // Elements go through readValue, so one that is no string becomes its text form and still
        // keeps its place in the list.
        do
            refs << readValue(s).toString();
        while (s.consume(','));
        s.expect(']');
    }
    return refs;
}

// The value of "result": {"value": …, "refs": […]} in any order, or any other value taken whole.
void readResult(Scanner &s, RpcResponse &r)
{
    if (s.peek() == '{' && objectKind(s) == ObjectKind::Plain) {
        const char *start = s.pos();
        // Stays true while neither "value" nor "refs" turns up. {"a":1} is then read again from
        // its brace as a plain map, while {"refs":[]} counts as the wrapped form and leaves the
        // value invalid.
        bool whole = true;
        s.readObject([&](std::string_view rk) {
            if (rk == "value") {
                r.value = readValue(s);
                whole = false;
            } else if (rk == "refs") {
                whole = false;
                r.refs = readRefs(s);
            } else
                s.skipValue();
        });
        if (whole) {
            const char *end = s.pos();
            s.seek(start);
            r.value = readValue(s);
            s.seek(end);
        }
    } else {
        // Lists, simple values and a bare packet come here, the packet because objectKind does not
        // call it Plain.
        r.value = readValue(s);
    }
}

// One member of the envelope; "result" and "error" are kept in r.
void readEnvelopeMember(Scanner &s, std::string_view k, RpcResponse &r, bool &haveResult, bool &haveError)
{
    if (k == "result") {
        // Set by the key alone, so "result":null is a successful answer with an invalid value.
        haveResult = true;
        readResult(s, r);
    } else if (k == "error" && s.peek() == '{') {
        // Only an object counts as an error. "error":null falls to the branch below and does not
        // spoil a result beside it.
        haveError = true;
        QVariantMap e = readValue(s).toMap();
        // A code beyond int's range is no code of ours: read as 0, never cast.
        const double code = e.value(QStringLiteral("code")).toDouble();
        r.errorCode = code >= -2147483648.0 && code <= 2147483647.0 ? int(code) : 0;
        r.errorMessage = e.value(QStringLiteral("message")).toString();
        r.errorField = e.value(QStringLiteral("data")).toMap().value(QStringLiteral("field")).toString();
    } else {
        s.skipValue();
    }
}

// Called after every member has been read, because "result" and "error" may come in either order.
void settleResponse(RpcResponse &r, bool haveResult, bool haveError)
{
    // An error outweighs a result: the value is dropped even if one was read.
    if (haveError) {
        r.ok = false;
        r.value = QVariant();
        if (r.errorMessage.isEmpty())
            r.errorMessage = QStringLiteral("Erro no servidor (código %1).").arg(r.errorCode);
    } else if (!haveResult) {
        // JSON-RPC's code for an internal error.
        r.errorCode = -32603;
        r.errorMessage = QStringLiteral("Resposta inválida do servidor: sem resultado.");
    } else {
        r.ok = true;
    }
}

RpcResponse malformedResponse(const JsonError &e)
{
    RpcResponse r;
    // JSON-RPC's code for a parse error. The answer is built afresh, so nothing from the half-read
    // one leaks into it.
    r.errorCode = -32700;
    r.errorMessage = QStringLiteral("Resposta inválida do servidor: %1").arg(errorText(e));
    return r;
}

// A whole answer; *truncated tells a text that ended too soon from one that is malformed.
RpcResponse parseResponse(QByteArrayView body, bool *truncated)
{
    // *truncated is written only when reading fails, so callers must set it to false beforehand.
    RpcResponse r;
    try {
        Scanner s(body);
        bool haveResult = false, haveError = false;
        s.readObject([&](std::string_view k) { readEnvelopeMember(s, k, r, haveResult, haveError); });
        s.atEnd();
        settleResponse(r, haveResult, haveError);
    } catch (const JsonError &e) {
        *truncated = e.truncated;
        return malformedResponse(e);
    }
    return r;
}

// A batch's answers by id. Every element is read, so that a malformed one fails the whole
// body as a malformed single answer does.
QList<RpcResponse> parseBatch(QByteArrayView body, const QList<qint64> &ids, RpcResponse *failure, bool *truncated)
{
    QHash<qint64, RpcResponse> byId;
    try {
        Scanner s(body);
        // A server may refuse a whole batch with one answer. The body is then read again from its
        // start as a single answer, whose own error is passed on.
        if (s.peek() != '[') {
            bool cut = false;
            *failure = parseResponse(body, &cut);
            *truncated = cut;
            // A lone success cannot be matched to the calls of the batch, so it is turned into a
            // failure and its value dropped.
            if (failure->ok) {
                failure->ok = false;
                failure->value = QVariant();
                failure->errorCode = -32603;
                failure->errorMessage = QStringLiteral("Resposta inválida do servidor: um lote foi respondido por uma "
                                                       "única resposta.");
            }
            return {};
        }
        s.expect('[');
        if (!s.consume(']')) {
            do {
                RpcResponse r;
                // -1 means no usable id. Such an answer is still read to its end but then left
                // out, and its call is reported as unanswered below.
                qint64 id = -1;
                bool haveResult = false, haveError = false;
                s.readObject([&](std::string_view k) {
                    if (k == "id") {
                        const QVariant v = readValue(s);
                        bool ok = false;
                        const qlonglong n = v.toLongLong(&ok);
                        // Only a bare integer is an id. The text "7" would convert too, but its
                        // type is not LongLong, and neither is that of 7.0.
                        id = ok && v.metaType().id() == QMetaType::LongLong ? n : -1;
                    } else {
                        readEnvelopeMember(s, k, r, haveResult, haveError);
                    }
                });
                settleResponse(r, haveResult, haveError);
                // When two answers carry the same id, the later one replaces the earlier.
                if (id >= 0)
                    byId.insert(id, std::move(r));
            } while (s.consume(','));
            s.expect(']');
        }
        s.atEnd();
    } catch (const JsonError &e) {
        *truncated = e.truncated;
        *failure = malformedResponse(e);
        return {};
    }
    // The list follows ids and not the order of the body, with one entry per id; calls without an
    // answer get an error of their own.
    QList<RpcResponse> out;
    out.reserve(ids.size());
    for (qint64 id : ids) {
        auto it = byId.find(id);
        if (it != byId.end()) {
            // Moved out while its entry stays in the hash, so ids must not hold the same id twice.
            out.append(std::move(*it));
            continue;
        }
        RpcResponse missing;
        missing.errorCode = -32603;
        missing.errorMessage =
            QStringLiteral("Resposta inválida do servidor: sem resposta para uma das chamadas do lote.");
        out.append(missing);
    }
    return out;
}

// ---- writing ----

void writeCell(QByteArray &out, const StoreColumn &c, int phys)
{
    // phys is the row's index in storage, as physicalRow gives it, and not its place in the
    // visible order. Null is tested first, before any value is fetched.
    if (c.isNull(phys)) {
        out.append("null", 4);
        return;
    }
    switch (c.type) {
    case FieldType::String: {
        const std::string_view u = c.utf8(phys);
        wire::json::appendString(out, u.data(), qsizetype(u.size()));
        break;
    }
    case FieldType::Float:
        wire::json::appendNumber(out, c.nums[size_t(phys)]);
        break;
    case FieldType::DateTime:
        wire::appendWireDateMsecs(out, c.times[size_t(phys)]);
        break;
    case FieldType::Blob:
        // Base64 has no quote or backslash in its alphabet, so the text needs no escaping.
        out.append('"').append(c.blobs[size_t(phys)].toBase64()).append('"');
        break;
    }
}

} // namespace

DataPacket decodePacket(QByteArrayView json, QString *error)
{
    DataPacket p;
    // JsonError is dealt with inside readDocument. This catch is for library exceptions, such as
    // lack of memory. Either way the caller gets a default-constructed packet, and only *error
    // tells why.
    try {
        readDocument(json, readPacket, &p, error);
    } catch (const std::exception &e) {
        if (error)
            *error = QStringLiteral("Pacote de dados inválido: %1").arg(QString::fromUtf8(e.what()));
    }
    return p;
}

QByteArray encodePacket(const DataPacket &packet)
{
    QByteArray out;
    const RowStore *rows = packet.rows.get();
    // Only a first guess to save regrowth: twice the value bytes plus 1024, so 10,000 bytes
    // reserve 21,024. The cap of 1 GiB limits the reservation, not the output.
    out.reserve(rows ? qsizetype(std::min<qint64>(rows->valueBytesUtf8() * 2 + 1024, 1LL << 30)) : 256);
    out.append('{');
    wire::appendFields(out, packet.fields);
    out.append(",\"rows\":[");
    if (rows) {
        // The smaller count wins, so no column is asked for that the store lacks and no cell is
        // written without a field.
        const int n = rows->rowCount(), m = std::min(rows->columnCount(), int(packet.fields.size()));
        for (int r = 0; r < n; ++r) {
            if (r)
                out.append(',');
            out.append('[');
            // Rows go out in the store's logical order, and physicalRow finds where each one lies.
            const int phys = rows->physicalRow(r);
            for (int c = 0; c < m; ++c) {
                if (c)
                    out.append(',');
                writeCell(out, rows->column(c), phys);
            }
            out.append(']');
        }
    }
    out.append("]}");
    return out;
}

// A failed parse and the text null both give an invalid QVariant; the error text, empty after
// success, tells them apart.
QVariant parseJson(QByteArrayView json, QString *error)
{
    QVariant v;
    readDocument(
        json, [](Scanner &s) { return readValue(s); }, &v, error);
    return v;
}

RpcResponse parseRpcResponse(QByteArrayView body)
{
    bool truncated = false;
    return parseResponse(body, &truncated);
}

QList<RpcResponse> parseRpcBatchResponse(QByteArrayView body, const QList<qint64> &ids, RpcResponse *failure,
                                         bool *truncated)
{
    // Locals let both output pointers be null. After success *failure is overwritten with a
    // default RpcResponse.
    bool cut = false;
    RpcResponse whole;
    QList<RpcResponse> out = parseBatch(body, ids, &whole, &cut);
    if (failure)
        *failure = whole;
    if (truncated)
        *truncated = cut;
    return out;
}

// ---- an answer read as it arrives ----

// The answer the server writes, {"jsonrpc":…,"id":…,"result":{"refs":[…],"value":{"fields":[…],
// "rows":[…]}}}, is read in three stages: the text up to the first row (kept until it is
// whole, then read), the rows (read as they come; an unfinished last row waits for the next
// piece) and the rest after them (kept, read at the end). An answer of any other form is kept
// whole and read at the end as parseRpcResponse reads it.
struct RpcResponseReader::Impl {
    // Prefix leads to Rows and Rows to Tail, possibly all within one call of read. Prefix turns to
    // Whole when the form differs, Rows to Failed on an error, and finish sets Done.
    enum class Stage { Prefix, Rows, Tail, Whole, Failed, Done };
    Stage stage = Stage::Prefix;
    qsizetype batch = 1;   // pieces are gathered up to this before they are read
    QByteArray pending;    // what is not read yet
    qsizetype retryAt = 0; // text that ran out is read again once pending has grown to this
    // Passed to each Scanner as its base, so that error positions count from the start of the body
    // though earlier bytes are gone.
    size_t consumed = 0;   // bytes of the body before pending
    QStringList refs;
    DataPacket packet;
    std::vector<StoreColumn *> cols;
    std::string tmp;
    int rows = 0; // whole rows read
    RpcResponse failure;
    bool incomplete = false;

    // The text up to the first row, when it has the server's form; false for any other form.
    bool readPrefix(Scanner &s)
    {
        // A prefix that ran out is read again from its first byte, so what the last attempt
        // collected must go.
        refs.clear();
        s.expect('{');
        for (;;) {
            if (s.peek() != '"')
                return false;
            const std::string key(s.stringView(tmp));
            s.expect(':');
            if (key == "result")
                break;
            // An error answer has no rows to stream, so it is left to parseResponse.
            if (key == "error")
                return false;
            s.skipValue();
            if (!s.consume(','))
                return false;
        }
        if (!s.consume('{'))
            return false;
        for (;;) {
            if (s.peek() != '"')
                return false;
            const std::string key(s.stringView(tmp));
            s.expect(':');
            if (key == "value")
                break;
            if (key != "refs")
                return false;
            refs = readRefs(s);
            if (!s.consume(','))
                return false;
        }
        // The order is strict: "fields" must be the packet's first key and "rows" the next, since
        // no row can be stored before its columns exist.
        if (!s.consume('{') || s.peek() != '"' || s.stringView(tmp) != "fields")
            return false;
        s.expect(':');
        packet.fields = readFields(s);
        if (!s.consume(',') || s.peek() != '"' || s.stringView(tmp) != "rows")
            return false;
        s.expect(':');
        // Leaves the cursor just after the opening bracket, where the row loop in read takes over.
        return s.consume('[');
    }

    void fail(const RpcResponse &why)
    {
        // Lets go of the rows received so far, as a failed answer has no use for them.
        failure = why;
        stage = Stage::Failed;
        packet = DataPacket();
        cols.clear();
        pending.clear();
    }

    // Reads what it can of text in the current stage; answers the bytes it is done with.
    qsizetype read(QByteArrayView text, bool final)
    {
        Scanner s(text, final, consumed);
        if (stage == Stage::Prefix) {
            try {
                if (!readPrefix(s)) {
                    // Nothing is reported as used, so pending keeps the body from its first byte
                    // for parseResponse.
                    stage = Stage::Whole;
                    return 0;
                }
            } catch (const NeedMore &) {
                // Waiting for twice the text keeps repeated attempts cheap: a prefix that ran out
                // at 4,000 bytes is tried again at 8,000, not at every piece.
                retryAt = 2 * text.size();
                return 0;
            } catch (const JsonError &) {
                stage = Stage::Whole; // read again at the end, for its message
                return 0;
            }
            packet.rows = std::make_shared<RowStore>(packet.fields);
            cols = columnsOf(*packet.rows);
            stage = Stage::Rows;
        }
        // The end of the last whole row, or the start of the row list before there is one.
        // Everything after it is read again when the text runs out.
        const char *mark = s.pos();
        try {
            for (;;) {
                // Before the first row a ']' means an empty list. After a row anything but a comma
                // must be that bracket.
                if (rows == 0 ? s.consume(']') : !s.consume(',')) {
                    if (rows > 0)
                        s.expect(']');
                    packet.rows->finishAppend();
                    stage = Stage::Tail;
                    return s.pos() - text.data();
                }
                readRow(s, cols, tmp);
                ++rows;
                // Set before the comma, so the next attempt begins with it, just as the test above
                // expects once rows is above 0.
                mark = s.pos();
            }
        } catch (const NeedMore &) {
            // The unfinished row may have filled some columns and part of another. Cutting all of
            // them back to the whole rows makes them equally long again before the row is read
            // anew.
            for (StoreColumn *c : cols)
                c->truncate(rows);
            // Counted from the unfinished row alone: with 300 bytes of it left over, the next
            // attempt waits for at least 600.
            retryAt = 2 * (text.data() + text.size() - mark);
            return mark - text.data();
        } catch (const JsonError &e) {
            incomplete = e.truncated;
            fail(malformedResponse(e));
        } catch (const std::exception &) {
            // A column beyond its offsets' range, or no memory left for it.
            RpcResponse tooLarge;
            tooLarge.errorCode = wire::ErrorCode::BadAnswer;
            tooLarge.errorMessage =
                QStringLiteral("A lista recebida do servidor é grande demais para este computador.");
            fail(tooLarge);
        }
        // After a failure all of text counts as used. It may have been a view of pending, which
        // fail has cleared, so only its length is touched here.
        return text.size();
    }

    // Reads pending as far as it goes and keeps what is left.
    void advance(bool final)
    {
        const qsizetype used = read(pending, final);
        // In the other stages pending must stay as it is: complete for a later attempt or for
        // parseResponse, or already emptied by fail.
        if (stage == Stage::Rows || stage == Stage::Tail) {
            pending.remove(0, used);
            consumed += size_t(used);
        }
    }

    // The rest after the rows: of the packet, of the result and of the envelope.
    RpcResponse readTail()
    {
        RpcResponse r;
        try {
            Scanner s(pending, true, consumed);
            // Finishes an object whose first members were read earlier, so it starts at a comma or
            // at the closing brace. The three calls close the packet, the result and the envelope,
            // from the inside out: for }},"id":7} the first two take one brace each and the third
            // reads the id.
            const auto rest = [&](const auto &onMember) {
                while (s.consume(',')) {
                    const std::string key(s.stringView(tmp));
                    s.expect(':');
                    onMember(std::string_view(key));
                }
                s.expect('}');
            };
            rest([&](std::string_view) { s.skipValue(); });
            // Set before the rest of the result is read, so a repeated "value" or "refs" after the
            // rows replaces what was there, as in a body read whole.
            r.value = QVariant::fromValue(packet);
            r.refs = refs;
            rest([&](std::string_view k) {
                if (k == "value")
                    r.value = readValue(s);
                else if (k == "refs")
                    r.refs = readRefs(s);
                else
                    s.skipValue();
            });
            // The result has already been seen, but an "error" that follows it still turns the
            // answer into a failure.
            bool haveResult = true, haveError = false;
            rest([&](std::string_view k) { readEnvelopeMember(s, k, r, haveResult, haveError); });
            s.atEnd();
            settleResponse(r, haveResult, haveError);
        } catch (const JsonError &e) {
            incomplete = e.truncated;
            return malformedResponse(e);
        }
        return r;
    }
};

RpcResponseReader::RpcResponseReader(qsizetype batchBytes) : d(std::make_unique<Impl>())
{
    // At least 1, so an empty pending never sets off a read.
    d->batch = std::max<qsizetype>(batchBytes, 1);
}
RpcResponseReader::~RpcResponseReader() = default;

// False means that more data is pointless, because the answer has failed or was already finished;
// finish still gives the reason for a failure.
bool RpcResponseReader::feed(const char *data, size_t size)
{
    Impl &m = *d;
    switch (m.stage) {
    case Impl::Stage::Failed:
    case Impl::Stage::Done:
        return false;
    case Impl::Stage::Tail:
    case Impl::Stage::Whole:
        // Nothing is parsed in these stages; the bytes wait for finish.
        m.pending.append(data, qsizetype(size));
        return true;
    case Impl::Stage::Prefix:
    case Impl::Stage::Rows:
        break;
    }
    // Possible only while pending is empty, since leftover bytes belong in front of the piece. It
    // saves copying large pieces.
    if (m.stage == Impl::Stage::Rows && m.pending.isEmpty() && qsizetype(size) >= m.batch) {
        // Rows straight from the piece: only what is left of it (an unfinished row) is kept.
        const qsizetype used = m.read(QByteArrayView(data, qsizetype(size)), false);
        if (m.stage != Impl::Stage::Failed) {
            m.consumed += size_t(used);
            // Holds the unfinished row or, if the list ended inside this piece, the start of the
            // text after the rows.
            m.pending.append(data + used, qsizetype(size) - used);
        }
    } else {
        m.pending.append(data, qsizetype(size));
        // Both limits must be reached: batch keeps small pieces from being read one by one, and
        // retryAt spares a repeat that would likely run out again.
        if (m.pending.size() >= std::max(m.retryAt, m.batch))
            m.advance(false);
    }
    return m.stage != Impl::Stage::Failed;
}

RpcResponse RpcResponseReader::finish()
{
    Impl &m = *d;
    // A body that never reached the batch size is read here for the first time and can go from
    // Prefix to Tail in this one call.
    if (m.stage == Impl::Stage::Prefix || m.stage == Impl::Stage::Rows)
        m.advance(true); // with the text final, the rows end or fail
    RpcResponse r;
    switch (m.stage) {
    case Impl::Stage::Prefix:
    case Impl::Stage::Rows:
    case Impl::Stage::Whole:
    case Impl::Stage::Done: {
        bool truncated = false;
        // pending is the whole body here, as no byte is removed before the rows start. A second
        // call of finish finds it empty and gives an answer marked as incomplete.
        r = parseResponse(m.pending, &truncated);
        m.incomplete = truncated;
        break;
    }
    case Impl::Stage::Failed:
        r = m.failure;
        break;
    case Impl::Stage::Tail:
        r = m.readTail();
        break;
    }
    // From here on feed refuses data. The answer has its own copy of the packet, so the reader can
    // drop its share.
    m.stage = Impl::Stage::Done;
    m.pending.clear();
    m.packet = DataPacket();
    m.cols.clear();
    return r;
}

// Tells a transfer that was cut off from malformed text. It has its final value once feed has
// answered false or finish has run.
bool RpcResponseReader::incomplete() const
{
    return d->incomplete;
}

namespace json {

void writeNull(QByteArray &out)
{
    out.append("null", 4);
}

void writeString(QByteArray &out, QStringView s)
{
    wire::json::appendString(out, s.toString());
}

void writeNumber(QByteArray &out, double v)
{
    wire::json::appendNumber(out, v);
}

void writeDateTime(QByteArray &out, const QDateTime &dt)
{
    // An invalid date goes out as null, since it has no milliseconds to write.
    if (!dt.isValid())
        writeNull(out);
    else
        wire::appendWireDateMsecs(out, RowStore::toMsecs(dt));
}

void writeValue(QByteArray &out, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        writeNull(out);
        return;
    }
    // The packet and change-set types are picked out by exact type before the switch, whose
    // default branch would write them as plain toString text.
    if (v.canConvert<DataPacket>() && v.metaType() == QMetaType::fromType<DataPacket>()) {
        out.append(encodePacket(v.value<DataPacket>()));
        return;
    }
    if (v.metaType() == QMetaType::fromType<ChangeSet>()) {
        out.append(wire::encodeChangeSet(v.value<ChangeSet>()));
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        out.append(v.toBool() ? "true" : "false");
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        out.append(QByteArray::number(v.toLongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        writeNumber(out, v.toDouble());
        return;
    case QMetaType::QDateTime:
        writeDateTime(out, v.toDateTime());
        return;
    case QMetaType::QDate:
        // An ISO date is plain ASCII, so neither toLatin1 nor the missing escaping can lose
        // anything. An invalid date gives "", which readCell takes as null in a date column.
        out.append('"').append(v.toDate().toString(Qt::ISODate).toLatin1()).append('"');
        return;
    case QMetaType::QByteArray:
        // The same base64 form that readCell decodes for a Blob column.
        out.append('"').append(v.toByteArray().toBase64()).append('"');
        return;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList l = v.toList();
        out.append('[');
        for (int i = 0; i < l.size(); ++i) {
            if (i)
                out.append(',');
            writeValue(out, l[i]);
        }
        out.append(']');
        return;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // A QMap iterates in key order, so the members come out sorted by key and equal maps give
        // equal text.
        const QVariantMap m = v.toMap();
        out.append('{');
        bool first = true;
        for (auto it = m.begin(); it != m.end(); ++it) {
            if (!first)
                out.append(',');
            first = false;
            writeString(out, it.key());
            out.append(':');
            writeValue(out, it.value());
        }
        out.append('}');
        return;
    }
    default:
        // Types not listed above go out as their text form, which is an empty string where
        // QVariant knows no conversion.
        writeString(out, v.toString());
        return;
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
