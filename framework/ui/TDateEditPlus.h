#pragma once
#include "qvl/ui/TMaskEdit.h"
#include <QDate>

namespace qvl {

// Unbound date edit: mask "!99/99/0000;1;_" (dd/mm/yyyy) and a calendar button.
// Leaving it with a filled but impossible date shows "Data inválida." and keeps the focus
// (OnExit does not run).
class QVL_EXPORT TDateEditPlus : public TMaskEdit {
    Q_OBJECT
public:
    explicit TDateEditPlus(QWidget *parent = nullptr);

    // The date typed; a null QDate when the edit is empty. Throws EAbort after showing
    // "Data inválida." when the text is filled but no valid date.
    QDate GetDate() const;
    void SetDate(const QDate &d); // a null date empties the edit
    bool IsEmpty() const;         // no digit typed
    // Shows "Data inválida." and aborts (EAbort) when the text is filled but not a date.
    void CheckValidDate() const;
    bool IsValidDate() const; // empty counts as valid

protected:
    bool beforeExit() override;
};

// Parses "dd/mm/yyyy" (blanks ignored); null when empty, invalid QDate when impossible.
QVL_EXPORT QDate parseBrazilianDate(const QString &text, bool *empty = nullptr);
// Adds the calendar popup button to a date edit (shared by both date edits).
QVL_EXPORT void addCalendarButton(QLineEdit *edit, const std::function<void(const QDate &)> &chosen);

} // namespace qvl
