#pragma once
#include "qvl/ui/TWidgetControl.h"
#include <QPlainTextEdit>

namespace qvl {

class TField;

// Multi-line edit bound to a string field; same rules as TDBEdit (AutoEdit on typing, text
// written before OnExit, OnChange on every change). maxLength 0 = the field's size.
class QVL_EXPORT TDBMemo : public TWidgetControl<QPlainTextEdit>, public TFieldControl {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength)
public:
    explicit TDBMemo(QWidget *parent = nullptr);

    void updateRecord() override;

    int maxLength() const { return m_maxLength; }
    void setMaxLength(int n) { m_maxLength = n; }
    int effectiveMaxLength() const; // 0 = no limit

    QString Text() const { return toPlainText(); }
    void SetText(const QString &s);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void loadFromField();
    void onTextChanged();
    int m_maxLength = 0;
    bool m_loading = false;
    bool m_modified = false;
};

} // namespace qvl
