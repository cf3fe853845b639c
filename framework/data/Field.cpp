/*
 * Converts between the variant a data set stores for a column and the text, number, date or byte
 * form a caller asks for. No value is kept here: reads go through Value() to the owner's
 * fieldValue, and the SetAs methods go through SetValue, which converts to the column's type
 * before calling setFieldValue. Because conversion comes first, bad input throws EDatabaseError
 * with nothing written. Text for controls takes its own route, where OnGetText and OnSetText
 * replace the built-in formatting and parsing.
 */
#include "qvl/data/Field.h"
#include "qvl/data/DataSet.h"
#include "qvl/data/Format.h"

namespace qvl {

void TField::SetEditMask(const QString &m)
{
    if (m == m_editMask)
        return;
    // Stored before the signal, so a slot that redraws from DisplayText already sees the new mask.
    m_editMask = m;
    if (m_owner && m_owner->Active())
        emit m_owner->dataChanged(this);
}

namespace {
[[noreturn]] void invalidFloat(const QString &s)
{
    throw EDatabaseError(QStringLiteral("'%1' não é um valor numérico válido.").arg(s));
}
[[noreturn]] void invalidDate(const QString &s)
{
    throw EDatabaseError(QStringLiteral("'%1' não é uma data válida.").arg(s));
}

// Brazilian text such as "05/03/2024 14:30" is tried first. ISO text such as "2024-03-05T14:30:00"
// has no slash, so parseDateTime refuses it and the ISO reader takes it.
QDateTime dateFromText(const QString &s)
{
    bool ok = false;
    QDateTime dt = parseDateTime(s, &ok);
    if (ok)
        return dt;
    dt = QDateTime::fromString(s.trimmed(), Qt::ISODate);
    if (!dt.isValid())
        invalidDate(s);
    return dt;
}

bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}
} // namespace

TField::TField(TDataSet *owner, const FieldDef &def, int index) : m_owner(owner), m_def(def), m_index(index) {}

QString TField::DisplayLabel() const
{
    return m_label.isEmpty() ? m_def.name : m_label;
}

QVariant TField::Value() const
{
    return m_owner->fieldValue(m_index);
}

bool TField::IsNull() const
{
    return isNullValue(Value());
}

// The input's own type picks the conversion: the number 1.5 put into a string field is stored as
// "1,5", which parseFloat reads back as 1.5. A null input skips the switch and stores null.
void TField::SetValue(const QVariant &in)
{
    QVariant v;
    if (!isNullValue(in)) {
        const int t = in.typeId();
        switch (m_def.type) {
        case FieldType::String: {
            QString s = t == QMetaType::Double      ? floatToStr(in.toDouble())
                        : t == QMetaType::QDateTime ? dateTimeToStr(in.toDateTime())
                                                    : in.toString();
            if (m_def.size > 0 && s.size() > m_def.size)
                s.truncate(m_def.size);
            if (!s.isEmpty())
                v = s; // an empty string is stored as null
            break;
        }
        case FieldType::Float:
            if (t == QMetaType::QString) {
                const QString s = in.toString();
                // Blank text leaves v unset, so emptying a number box stores null instead of
                // throwing.
                if (s.trimmed().isEmpty())
                    break;
                bool ok = false;
                double d = parseFloat(s, &ok);
                if (!ok)
                    invalidFloat(s);
                v = d;
            } else if (t == QMetaType::QDateTime || t == QMetaType::QDate) {
                v = dateTimeToNumber(in.toDateTime());
            } else {
                bool ok = false;
                double d = in.toDouble(&ok);
                if (!ok)
                    invalidFloat(in.toString());
                v = d;
            }
            break;
        case FieldType::DateTime:
            if (t == QMetaType::QDateTime)
                v = in;
            else if (t == QMetaType::QDate)
                v = QDateTime(in.toDate(), QTime(0, 0));
            else if (t == QMetaType::QString) {
                if (!in.toString().trimmed().isEmpty())
                    v = dateFromText(in.toString());
            } else
                v = dateTimeFromNumber(in.toDouble());
            // A non-null variant can still hold an invalid date; it is refused here rather than
            // stored.
            if (v.isValid() && !v.toDateTime().isValid())
                invalidDate(in.toString());
            break;
        case FieldType::Blob:
            v = t == QMetaType::QString ? in.toString().toUtf8() : in.toByteArray();
            break;
        }
    }
    m_owner->setFieldValue(m_index, v);
}

QString TField::AsString() const
{
    const QVariant v = Value();
    if (isNullValue(v))
        return {};
    switch (m_def.type) {
    case FieldType::String:
        return v.toString();
    case FieldType::Float:
        return floatToStr(v.toDouble());
    case FieldType::DateTime:
        return dateTimeToStr(v.toDateTime());
    case FieldType::Blob:
        return QString::fromUtf8(v.toByteArray());
    }
    return {};
}

void TField::SetAsString(const QString &s)
{
    SetValue(s);
}

double TField::AsFloat() const
{
    const QVariant v = Value();
    if (isNullValue(v))
        return 0;
    switch (m_def.type) {
    case FieldType::Float:
        return v.toDouble();
    case FieldType::DateTime:
        return dateTimeToNumber(v.toDateTime());
    default: {
        // Text is parsed by Brazilian rules, so "1.234,5" gives 1234.5. Blank text counts as 0,
        // but other text that is no number throws.
        const QString s = v.toString();
        if (s.trimmed().isEmpty())
            return 0;
        bool ok = false;
        double d = parseFloat(s, &ok);
        if (!ok)
            invalidFloat(s);
        return d;
    }
    }
}

void TField::SetAsFloat(double d)
{
    SetValue(d);
}

QDateTime TField::AsDateTime() const
{
    const QVariant v = Value();
    if (isNullValue(v))
        return {};
    switch (m_def.type) {
    case FieldType::DateTime:
        return v.toDateTime();
    case FieldType::Float:
        return dateTimeFromNumber(v.toDouble());
    default:
        return v.toString().trimmed().isEmpty() ? QDateTime() : dateFromText(v.toString());
    }
}

void TField::SetAsDateTime(const QDateTime &d)
{
    // An invalid date clears the field here instead of reaching the date check in SetValue.
    SetValue(d.isValid() ? QVariant(d) : QVariant());
}

double TField::AsDateNumber() const
{
    return dateTimeToNumber(AsDateTime());
}

QByteArray TField::AsBytes() const
{
    const QVariant v = Value();
    if (isNullValue(v))
        return {};
    return m_def.type == FieldType::Blob ? v.toByteArray() : AsString().toUtf8();
}

void TField::SetAsBytes(const QByteArray &b)
{
    // Only a null array clears; an empty one reaches a blob field as a non-null value.
    SetValue(b.isNull() ? QVariant() : QVariant(b));
}

QString TField::plainText(bool display) const
{
    const QVariant v = Value();
    if (m_def.type == FieldType::Blob)
        return isNullValue(v) ? QString() : QStringLiteral("(BLOB)");
    if (isNullValue(v)) {
        // A masked string shows its literals even when empty, as the mask edit would.
        return display && m_def.type == FieldType::String && !m_editMask.isEmpty()
                   ? formatMaskText(m_editMask, QString())
                   : QString();
    }
    // An empty display format makes formatFloat and formatDateTime give the same text as the edit
    // branch.
    switch (m_def.type) {
    case FieldType::String:
        return display && !m_editMask.isEmpty() ? formatMaskText(m_editMask, v.toString()) : v.toString();
    case FieldType::Float:
        return display ? formatFloat(m_displayFormat, v.toDouble()) : floatToStr(v.toDouble());
    case FieldType::DateTime:
        return display ? formatDateTime(m_displayFormat, v.toDateTime()) : dateTimeToStr(v.toDateTime());
    default:
        return {};
    }
}

QString TField::Text() const
{
    if (OnGetText) {
        QString text;
        // The handler also runs for null values. If it calls Text or DisplayText on the field it
        // comes straight back to itself; AsString bypasses it.
        OnGetText(const_cast<TField &>(*this), text, false);
        return text;
    }
    return plainText(false);
}

QString TField::DisplayText() const
{
    if (OnGetText) {
        QString text;
        OnGetText(const_cast<TField &>(*this), text, true);
        return text;
    }
    return plainText(true);
}

void TField::SetText(const QString &s)
{
    // A handler takes over completely: unless it stores something itself, the typed text is
    // dropped. It can write through SetAsString, which does not call it again.
    if (OnSetText)
        OnSetText(*this, s);
    else
        SetAsString(s);
}

} // namespace qvl
