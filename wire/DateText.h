#pragma once
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace qpx::wire {

// The one text form of a date-time on the wire and in SQLite: "yyyy-MM-ddTHH:mm:ss".
constexpr const char *WireDateFormat = "yyyy-MM-ddTHH:mm:ss";

// Brings a value read from either database (QDateTime, QDate, or text such as "2024-01-31",
// "2024-01-31 10:00:00", "2024-01-31T10:00:00.000") to the wire form; empty for null or
// unreadable values.
QString wireDateText(const QVariant &value);

// Parses the wire form (also date-only, with milliseconds or a zone suffix). Invalid on failure.
QDateTime parseWireDate(const QString &text);

} // namespace qpx::wire
