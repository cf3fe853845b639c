#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <string_view>

namespace qpx::wire {

// The one text form of a date-time on the wire and in SQLite: "yyyy-MM-ddTHH:mm:ss".
constexpr const char *WireDateFormat = "yyyy-MM-ddTHH:mm:ss";

// Brings a value read from either database (QDateTime, QDate, or text such as "2024-01-31",
// "2024-01-31 10:00:00", "2024-01-31T10:00:00.000") to the wire form; empty for null or
// unreadable values.
QString wireDateText(const QVariant &value);

// Parses the wire form (also date-only, with milliseconds or a zone suffix). Invalid on failure.
QDateTime parseWireDate(const QString &text);

// The same text as naive milliseconds since 1970-01-01T00:00 of the wall clock (no zone is
// consulted, so a data set can keep its dates as numbers): parses "yyyy-MM-dd[(T| )HH:mm[:ss
// [.fff]]][Z|±hh:mm]" (a zone suffix is accepted and not applied), false for anything else;
// appends the quoted text "yyyy-MM-ddTHH:mm:ss", with ".zzz" when there are milliseconds.
bool parseWireDateMsecs(std::string_view text, qint64 *ms);
void appendWireDateMsecs(QByteArray &out, qint64 ms);

} // namespace qpx::wire
