#pragma once
#include "qvl/ui/TDBEdit.h"
#include <QDate>

namespace qvl {

// Date edit bound to a date-time field: mask "!99/99/0000;1;_", calendar button; the text
// goes into the field through its SetText (so the field's OnSetText runs). A filled but
// impossible date shows "Data inválida." on leaving and keeps the focus.
class QVL_EXPORT TDBDateEditPlus : public TDBEdit {
    Q_OBJECT
public:
    explicit TDBDateEditPlus(QWidget *parent = nullptr);

    QDate GetDate() const;        // null when empty; aborts on an impossible date
    void SetDate(const QDate &d); // as if typed (written at once when not focused)
    bool IsEmpty() const;
    void CheckValidDate() const; // "Data inválida." + EAbort
    bool IsValidDate() const;

    void setEditMask(const QString &mask) override; // keeps the date mask

protected:
    bool beforeExit() override;
    QString fieldText(TField *f, bool editing) const override;
    void writeField(TField *f, const QString &text) override;
    QString maskFor(TField *f, bool focused) const override;
};

} // namespace qvl
