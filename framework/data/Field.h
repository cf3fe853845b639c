#pragma once
#include "qvl/data/FieldDef.h"
#include <QDateTime>
#include <QVariant>
#include <functional>

namespace qvl {

class TDataSet;

// A persistent field of a data set: a typed view on the current record (or the edit
// buffer while editing). Owned by its data set.
class QVL_EXPORT TField {
public:
    TField(TDataSet *owner, const FieldDef &def, int index);

    TDataSet *DataSet() const { return m_owner; }
    const QString &FieldName() const { return m_def.name; }
    FieldType DataType() const { return m_def.type; }
    int Size() const { return m_def.size; }
    int Index() const { return m_index; }
    const FieldDef &Def() const { return m_def; }

    // Presentation
    QString DisplayLabel() const; // the field name when no label was set
    void SetDisplayLabel(const QString &s) { m_label = s; }
    QString DisplayFormat() const { return m_displayFormat; } // "#,##0.00", "#0", "#,##0.00%"…
    void SetDisplayFormat(const QString &f) { m_displayFormat = f; }
    QString EditMask() const { return m_editMask; } // "mask;keep;blank"
    // A new mask is shown at once by the controls of an open data set.
    void SetEditMask(const QString &m);
    bool Visible() const { return m_visible; }
    void SetVisible(bool v) { m_visible = v; }
    int DisplayWidth() const { return m_displayWidth; } // characters; 0 = from size
    void SetDisplayWidth(int w) { m_displayWidth = w; }

    // Text handlers. OnGetText(field, text, displayText) replaces the text shown: text comes
    // in empty and what the handler leaves in it is shown. OnSetText(field, text) replaces
    // the parsing of typed text.
    std::function<void(TField &, QString &, bool)> OnGetText;
    std::function<void(TField &, const QString &)> OnSetText;
    // Fired after the value of the field changed in the edit buffer.
    std::function<void(TField &)> OnChange;

    // Value access on the current record. Writing outside edit/insert throws EDatabaseError.
    QVariant Value() const;
    void SetValue(const QVariant &v); // null QVariant clears
    bool IsNull() const;
    void Clear() { SetValue(QVariant()); }
    QString AsString() const;           // floats as Brazilian text ("1,5"), dates dd/mm/yyyy
    void SetAsString(const QString &s); // strings are cut at Size(); "" stores null
    double AsFloat() const;             // 0 when null
    void SetAsFloat(double d);
    QDateTime AsDateTime() const; // invalid when null
    void SetAsDateTime(const QDateTime &d);
    double AsDateNumber() const; // days since 1899-12-30; 0 when null
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray &b);

    // Edit text (OnGetText with displayText=false): floats without grouping ("1234,5"),
    // dates dd/mm/yyyy[ hh:nn:ss], strings as stored.
    QString Text() const;
    // OnSetText or parse (Brazilian locale); invalid numbers or dates throw EDatabaseError;
    // empty text clears the field.
    void SetText(const QString &s);
    // Display text (OnGetText true): floats with DisplayFormat, dates with DisplayFormat
    // (dd/mm/yyyy when empty), strings through EditMask when one is set.
    QString DisplayText() const;

private:
    QString plainText(bool display) const;

    TDataSet *m_owner;
    FieldDef m_def;
    int m_index;
    QString m_label, m_displayFormat, m_editMask;
    bool m_visible = true;
    int m_displayWidth = 0;
};

} // namespace qvl
