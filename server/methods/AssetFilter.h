#pragma once
#include "store/Dialect.h"
#include "store/Sql.h"
#include <QDate>
#include <QString>
#include <QStringList>

namespace qpx::methods {

// A list of register codes as the filter screen sends it: "T" (or nothing) for no restriction,
// else codes joined by "_". The codes are only ever bound as data: the whole list travels as
// one bound JSON array that the database unpacks itself, so any count of codes costs one
// parameter and no code can reach the SQL text.
struct CodeList {
    bool all = true;   // no restriction
    QStringList codes; // when !all; never empty
};

// Most codes one list may carry; a longer list is refused with a message.
constexpr int MaxListCodes = 200000;

// Parses a list value. `what` names the register in messages ("bens", "filiais", …); a code
// longer than `width` (the column's width) cannot exist and is refused, as is a list of more
// than MaxListCodes codes. Empty pieces (a doubled or trailing "_") are skipped; a list made
// of separators only matches nothing. Throws rpc::MethodError with a Portuguese message.
CodeList parseCodeList(const QString &text, const QString &what, int width);

// "column IN (<the codes of bound parameter param>)" for the dialect, and the value to bind.
QString inCodesSql(store::Dialect dialect, const QString &column, const QString &param);
QString codesBindValue(const QStringList &codes);

// Appends " AND column IN (…)" with its bind when the list restricts.
void restrictToCodes(QString &where, store::Binds &binds, store::Dialect dialect, const CodeList &list,
                     const QString &column, const QString &param);

// A date of the filter in the short Brazilian form ("31/01/2024"; "31/01/24" and ISO
// "2024-01-31" are read too). Invalid QDate for anything else.
QDate parseFilterDate(const QString &text);

} // namespace qpx::methods
