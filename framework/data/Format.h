#pragma once
#include "qvl/Global.h"
#include <QDateTime>
#include <QString>
#include <QVector>

// Display formats, typed-text parsing and edit masks. Always the Brazilian conventions
// (decimal comma, thousands dot, dd/mm/yyyy) whatever the machine's locale.
namespace qvl {

// Picture formats in the suite's notation: '0' digit, '#' optional digit, '.' decimal point,
// ',' anywhere in the integer part turns on thousands grouping, "…" or '…' literal text,
// up to three sections "positive;negative;zero". Every other character is literal, '%'
// included: the value is NOT multiplied by 100 (12.5 with "#,##0.00%" gives "12,50%").
// Rounds half away from zero on the value's 15 significant digits. An empty format gives
// floatToStr(value).
QVL_EXPORT QString formatFloat(const QString &format, double value);
// Plain text of a number: up to 15 significant digits, decimal comma, no grouping
// ("1234,5", "0,1", "1E20").
QVL_EXPORT QString floatToStr(double value);
// Typed number: optional sign, thousands dots, decimal comma ("1.234,56", "1234,56",
// "-0,5"); a single dot not followed by a group of three digits is taken as the decimal
// point ("1.5"); an exponent and a trailing '%' are accepted. *ok false on anything else.
QVL_EXPORT double parseFloat(const QString &text, bool *ok);

// Dates. Delphi's date number: days since 1899-12-30 plus the fraction of the day.
QVL_EXPORT double dateTimeToNumber(const QDateTime &dt); // 0 for an invalid date-time
QVL_EXPORT QDateTime dateTimeFromNumber(double days);
// "dd/mm/yyyy", plus " hh:nn:ss" when the time is not midnight.
QVL_EXPORT QString dateTimeToStr(const QDateTime &dt);
// Date-time pictures: d dd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz, 'm' after 'h' is
// minutes, "…" literal, "c" = dateTimeToStr. Empty format → dateTimeToStr.
QVL_EXPORT QString formatDateTime(const QString &format, const QDateTime &dt);
// "dd/mm/yyyy", "d/m/yyyy", "dd/mm/yy" (two-digit years within 50 years of currentYear,
// this year when 0), "ddmmyyyy", optionally followed by " hh:nn[:ss]".
QVL_EXPORT QDateTime parseDateTime(const QString &text, bool *ok, int currentYear = 0);
QVL_EXPORT int expandTwoDigitYear(int yy, int currentYear = 0);

// An edit mask "picture;keep-literals;blank", e.g. "999.999.999-99;0; " or "!99/99/00;1;_".
// Picture characters: 0 digit, 9 optional digit, # optional digit or sign, L letter,
// l optional letter, A letter or digit, a optional letter or digit, C any character,
// c optional any, > upper case from here, < lower case, <> no case change, \ next char is
// literal, ! blanks left (kept, no effect here), _ a literal space; others are literals.
// keep-literals 0: the stored value has no literals; default 1; blank default '_'.
class QVL_EXPORT EditMask {
public:
    enum class Slot { Literal, Digit, DigitOpt, DigitSign, Letter, LetterOpt, AlNum, AlNumOpt, Any, AnyOpt };
    enum class Case { None, Upper, Lower };
    struct Item {
        Slot slot;
        QChar ch; // the literal for Literal
        Case caseMode;
    };

    EditMask() = default;
    explicit EditMask(const QString &spec);

    bool isEmpty() const { return m_items.isEmpty(); }
    const QVector<Item> &items() const { return m_items; }
    bool keepLiterals() const { return m_keep; }
    QChar blank() const { return m_blank; }
    int slotCount() const;

    // Raw value → text with literals. Without kept literals the value's characters fill the
    // slots in order; with them, literal positions consume a matching character. Missing
    // characters show as spaces. Case conversion applies.
    QString apply(const QString &value) const;
    // Text as typed (literals in place, blank or space for empty slots) → value to store:
    // without kept literals the literals go; blanks go and trailing spaces are trimmed.
    QString valueFromText(const QString &text) const;
    // True when every required slot of the text holds a character of its kind.
    bool isComplete(const QString &text) const;
    // Equivalent QLineEdit::inputMask ("999.999.999-99; " etc.).
    QString qtInputMask() const;

private:
    QVector<Item> m_items;
    bool m_keep = true;
    QChar m_blank = u'_';
};

// FormatMaskText: value shown through mask (a spec string as above).
QVL_EXPORT QString formatMaskText(const QString &mask, const QString &value);

} // namespace qvl
