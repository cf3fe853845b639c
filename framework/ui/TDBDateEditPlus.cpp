/*
 * Specialises the bound edit for dates by replacing how its text is masked, shown and written.
 * Typed text and calendar picks take the same path: they become edit text, are parsed as a
 * Brazilian date and reach the field as dd/MM/yyyy. Empty text is valid and clears the field.
 */
#include "qvl/ui/TDBDateEditPlus.h"
#include "qvl/core/Abort.h"
#include "qvl/core/ErrorReport.h"
#include "qvl/data/Field.h"
#include "qvl/ui/TDateEditPlus.h"

namespace qvl {

namespace {
const QString kDateMask = QStringLiteral("!99/99/0000;1;_");
}

TDBDateEditPlus::TDBDateEditPlus(QWidget *parent) : TDBEdit(parent)
{
    // Calls the base class directly because this class's own setEditMask ignores its argument.
    TCustomEdit::setEditMask(kDateMask);
    addCalendarButton(this, [this](const QDate &d) {
        // beforeTyping brings the record into edit, as a key would, before the picked date is set.
        if (!isReadOnly() && beforeTyping(nullptr))
            SetDate(d);
    });
}

void TDBDateEditPlus::setEditMask(const QString &)
{
    // A date edit always edits dd/mm/yyyy.
}

QString TDBDateEditPlus::maskFor(TField *, bool) const
{
    return kDateMask;
}

QString TDBDateEditPlus::fieldText(TField *f, bool editing) const
{
    if (f->IsNull())
        return {};
    // 5 March 2024 is edited as "05/03/2024"; a display format applies only outside editing.
    if (editing || f->DisplayFormat().isEmpty())
        return f->AsDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
    return f->DisplayText();
}

void TDBDateEditPlus::writeField(TField *f, const QString &text)
{
    bool empty = false;
    const QDate d = parseBrazilianDate(text, &empty);
    if (empty)
        f->SetText(QString());
    else if (!d.isValid())
        Consiste::MensErro(QStringLiteral("Data inválida."), true);
    else
        f->SetText(d.toString(QStringLiteral("dd/MM/yyyy")));
}

bool TDBDateEditPlus::IsEmpty() const
{
    bool empty = false;
    parseBrazilianDate(displayText(), &empty);
    return empty;
}

bool TDBDateEditPlus::IsValidDate() const
{
    bool empty = false;
    const QDate d = parseBrazilianDate(displayText(), &empty);
    return empty || d.isValid();
}

void TDBDateEditPlus::CheckValidDate() const
{
    if (!IsValidDate())
        Consiste::MensErro(QStringLiteral("Data inválida."), true);
}

QDate TDBDateEditPlus::GetDate() const
{
    CheckValidDate();
    return parseBrazilianDate(displayText());
}

void TDBDateEditPlus::SetDate(const QDate &d)
{
    setText(d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString());
}

bool TDBDateEditPlus::beforeExit()
{
    // Checked even when the text was not modified, and before the base class writes it.
    if (!RunEvent([this] { CheckValidDate(); }))
        return false;
    return TDBEdit::beforeExit();
}

} // namespace qvl
