#pragma once
#include <QByteArray>
#include <QString>

namespace qpx::wire {

// Appends JSON text to a byte buffer without building a document: the fast path for large
// packets. The caller is responsible for the structure (commas, brackets). Strings: '"', '\\',
// and every byte below 0x20 escaped (\n \r \t, others \u00XX); other bytes, UTF-8 included,
// kept as they are.
namespace json {
void appendString(QByteArray &out, const QString &s);       // quoted and escaped, UTF-8
void appendString(QByteArray &out, const QByteArray &utf8); // quoted and escaped
void appendString(QByteArray &out, const char *utf8, qsizetype size);
void appendNumber(QByteArray &out, double d); // shortest round-trip; NaN/inf → null
void appendInteger(QByteArray &out, qint64 i);
QByteArray quoted(const QString &s);
} // namespace json

} // namespace qpx::wire
