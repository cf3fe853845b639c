#pragma once
#include <QHash>
#include <QString>

namespace qpx::wire {

// A message table as the module's .msg files hold it: one "KEY|Text" a line. The key is read
// trimmed and in upper case; the text is kept exactly as written (trailing spaces included,
// a final carriage return dropped). Lines without a key are skipped; the first of two equal
// keys holds. The screens and the server read the same files through this, so a text that
// both can send reads alike.
QHash<QString, QString> parseMessageTable(const QString &text);

} // namespace qpx::wire
