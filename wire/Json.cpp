/*
 * Writes JSON scalars straight onto the end of a caller's buffer. The string forms, quoted
 * included, end up in the pointer-and-length appendString, which copies clean text in one block
 * and otherwise escapes it run by run; numbers are formatted in a stack buffer first.
 */
#include "wire/Json.h"
#include <charconv>
#include <cmath>
#include <cstring>

namespace qpx::wire::json {

void appendString(QByteArray &out, const QByteArray &utf8)
{
    appendString(out, utf8.constData(), utf8.size());
}

void appendString(QByteArray &out, const char *utf8, qsizetype size)
{
    static const char hex[] = "0123456789abcdef";
    const char *p = utf8;
    const char *end = p + size;
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and pass
    // for control characters.
    while (p < end && static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != '\\')
        ++p;
    if (p == end) { // nothing to escape, the usual case: one copy, quotes and all
        const qsizetype at = out.size();
        out.resize(at + size + 2);
        char *to = out.data() + at;
        to[0] = '"';
        std::memcpy(to + 1, utf8, size_t(size));
        to[size + 1] = '"';
        return;
    }
    out.append('"');
    // Starts at utf8, not p, so the first flush also copies the prefix already scanned: a"b
    // appends a, the escape, then b.
    const char *run = utf8; // start of the bytes that need no escaping
    for (; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(run, p - run);
        run = p + 1;
        switch (c) {
        case '"':
            out.append("\\\"", 2);
            break;
        case '\\':
            out.append("\\\\", 2);
            break;
        case '\n':
            out.append("\\n", 2);
            break;
        case '\r':
            out.append("\\r", 2);
            break;
        case '\t':
            out.append("\\t", 2);
            break;
        default: {
            const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(esc, 6);
        }
        }
    }
    out.append(run, end - run);
    out.append('"');
}

void appendString(QByteArray &out, const QString &s)
{
    appendString(out, s.toUtf8());
}

void appendNumber(QByteArray &out, double d)
{
    if (!std::isfinite(d)) {
        out.append("null", 4);
        return;
    }
    // The longest double text is 24 characters, so to_chars has room.
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, res.ptr - buf);
}

void appendInteger(QByteArray &out, qint64 i)
{
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, i);
    out.append(buf, res.ptr - buf);
}

QByteArray quoted(const QString &s)
{
    QByteArray out;
    appendString(out, s);
    return out;
}

} // namespace qpx::wire::json
