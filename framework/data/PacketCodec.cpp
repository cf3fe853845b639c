#include "qvl/data/PacketCodec.h"
#include "qvl/data/RowStore.h"
#include "wire/DateText.h"
#include "wire/Json.h"
#include "wire/Packet.h"
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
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
        while (p < m_end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    }
    char peek()
    {
        ws();
        if (p >= m_end)
            fail(QStringLiteral("fim inesperado do texto"));
        return *p;
    }
    void expect(char c)
    {
        if (peek() != c)
            fail(QStringLiteral("esperado '%1'").arg(QLatin1Char(c)));
        ++p;
    }
    bool consume(char c)
    {
        if (peek() != c)
            return false;
        ++p;
        return true;
    }
    void expectWord(const char *w)
    {
        size_t n = std::strlen(w);
        if (size_t(m_end - p) < n || std::memcmp(p, w, n) != 0)
            fail(QStringLiteral("valor inválido"));
        p += n;
    }
    void atEnd()
    {
        ws();
        if (p != m_end)
            fail(QStringLiteral("texto após o fim do valor"));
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
            if (hit & highs)
                break;
            q += 8;
        }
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
            out.append(s, size_t(p - s));
            if (p >= m_end)
                fail(QStringLiteral("texto sem aspas de fechamento"));
            if (*p++ == '"')
                return;
            readEscape(out);
        }
    }
    // A string without escapes is returned as a view of the input; else decoded into tmp.
    std::string_view stringView(std::string &tmp)
    {
        if (peek() != '"')
            fail(QStringLiteral("esperado texto"));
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
        if (consume('}'))
            return;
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
        if (p < m_end && *p == '-')
            ++p;
        if (p >= m_end || !(*p >= '0' && *p <= '9'))
            fail(QStringLiteral("número inválido"));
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
        if (r.ec != std::errc() || r.ptr != t.data() + t.size())
            fail(QStringLiteral("número inválido"));
        return v;
    }

    void skipValue(int depth = 0)
    {
        if (depth > kMaxDepth)
            fail(QStringLiteral("aninhamento profundo demais"));
        switch (peek()) {
        case '"': {
            ++p;
            for (;;) {
                while (p < m_end && *p != '"' && *p != '\\')
                    ++p;
                if (p >= m_end)
                    fail(QStringLiteral("texto sem aspas de fechamento"));
                if (*p++ == '"')
                    return;
                if (p >= m_end)
                    fail(QStringLiteral("texto sem aspas de fechamento"));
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
            readNumber();
            return;
        }
    }

    const char *pos() const { return p; }
    void seek(const char *at) { p = at; }

private:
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
        if (m_end - p < 4)
            fail(QStringLiteral("escape \\u incompleto"));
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
            fail(QStringLiteral("escape incompleto"));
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
            if (cp >= 0xD800 && cp < 0xDC00 && m_end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
                const char *save = p;
                p += 2;
                uint32_t lo = hex4();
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
                if (s.peek() == 'n')
                    s.expectWord("null");
                else {
                    // int(x) of a double beyond int's range is undefined: sizes stay far below it.
                    const double size = s.readNumber();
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
        if (def.type != FieldType::String)
            def.size = 0;
        else if (def.size <= 0)
            def.size = 20;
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
        auto r = QByteArray::fromBase64Encoding(QByteArray(t.data(), qsizetype(t.size())),
                                                QByteArray::AbortOnBase64DecodingErrors);
        if (!r)
            s.fail(QStringLiteral("base64 inválido"));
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
    for (int i = 0; i < n; ++i)
        cols.push_back(&store->appendColumn(i));
    std::string tmp;
    s.expect('[');
    if (!s.consume(']')) {
        do {
            s.expect('[');
            for (int i = 0; i < n; ++i) {
                if (i > 0 && !s.consume(','))
                    s.fail(QStringLiteral("linha com menos colunas que os campos"));
                readCell(s, *cols[size_t(i)], tmp);
            }
            if (!s.consume(']'))
                s.fail(QStringLiteral("linha com mais colunas que os campos"));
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
            if (fields && rows)
                break;
            s.expect(':');
            s.skipValue();
        } while (s.consume(','));
    }
    s.seek(start);
    return fields && rows ? ObjectKind::Packet : ObjectKind::Plain;
}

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
            if (r.ec == std::errc() && r.ptr == t.data() + t.size())
                return v;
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
template <typename T, typename Read> bool readDocument(QByteArrayView json, Read read, T *out, QString *error)
{
    try {
        Scanner s(json);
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

// ---- writing ----

void writeCell(QByteArray &out, const StoreColumn &c, int phys)
{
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
        out.append('"').append(c.blobs[size_t(phys)].toBase64()).append('"');
        break;
    }
}

} // namespace

DataPacket decodePacket(QByteArrayView json, QString *error)
{
    DataPacket p;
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
    out.reserve(rows ? qsizetype(std::min<qint64>(rows->valueBytesUtf8() * 2 + 1024, 1LL << 30)) : 256);
    out.append('{');
    wire::appendFields(out, packet.fields);
    out.append(",\"rows\":[");
    if (rows) {
        const int n = rows->rowCount(), m = std::min(rows->columnCount(), int(packet.fields.size()));
        for (int r = 0; r < n; ++r) {
            if (r)
                out.append(',');
            out.append('[');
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

QVariant parseJson(QByteArrayView json, QString *error)
{
    QVariant v;
    readDocument(
        json, [](Scanner &s) { return readValue(s); }, &v, error);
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
                        if (rk == "value") {
                            r.value = readValue(s);
                            whole = false;
                        } else if (rk == "refs") {
                            whole = false;
                            s.expect('[');
                            if (!s.consume(']')) {
                                do
                                    r.refs << readValue(s).toString();
                                while (s.consume(','));
                                s.expect(']');
                            }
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
                    r.value = readValue(s);
                }
            } else if (k == "error" && s.peek() == '{') {
                haveError = true;
                QVariantMap e = readValue(s).toMap();
                // A code beyond int's range is no code of ours: read as 0, never cast.
                const double code = e.value(QStringLiteral("code")).toDouble();
                r.errorCode = code >= -2147483648.0 && code <= 2147483647.0 ? int(code) : 0;
                r.errorMessage = e.value(QStringLiteral("message")).toString();
            } else {
                s.skipValue();
            }
        });
        s.atEnd();
        if (haveError) {
            r.ok = false;
            r.value = QVariant();
            if (r.errorMessage.isEmpty())
                r.errorMessage = QStringLiteral("Erro no servidor (código %1).").arg(r.errorCode);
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
        out.append('"').append(v.toDate().toString(Qt::ISODate).toLatin1()).append('"');
        return;
    case QMetaType::QByteArray:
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
