#pragma once
#include "qvl/ui/TWidgetControl.h"
#include <QComboBox>
#include <QElapsedTimer>

namespace qvl {

class TField;

// Drop-down list bound to a field whose items carry a code: an item "01 - Edificações" shows
// that text and stores "01" (the text before " - "; an item without " - " stores its whole
// text). Items come from the .ui as ordinary combo items or through the `items` property
// (one item text per entry). A field value that no item carries shows no selection (empty
// text). A field with get- and set-text handlers shows and takes the items' whole texts
// instead, its handlers converting between text and code. Choosing an item puts a browsing data set into edit
// (AutoEdit) and writes the code at once; OnChange fires on every change of the selection, chosen or loaded.
// Typing picks as in every list: the item whose text (its code) begins with what was typed,
// else the one whose description (after " - ") does, without case or accents; keys typed in
// quick succession narrow the search, one key typed again steps to the next item it begins.
// A pick by key is a choice of the user (activated).
class QVL_EXPORT TDBComboBox : public TWidgetControl<QComboBox>, public TFieldControl {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(QStringList items READ Items WRITE setItems)
    Q_PROPERTY(bool readOnly READ readOnly WRITE setReadOnly)
public:
    explicit TDBComboBox(QWidget *parent = nullptr);

    QStringList Items() const;
    void SetItems(const QStringList &texts);
    void setItems(const QStringList &texts) { SetItems(texts); }
    static QString codeOf(const QString &itemText);

    QString CurrentCode() const; // "" when nothing is selected
    // Selects the item carrying code (-1 / none when no item does). While the data set is
    // editing the code is written into the field. Returns whether an item was found.
    bool SelectCode(const QString &code);
    QString Text() const { return currentText(); }

    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    void loadFromField();
    void onActivated(int index);
    void onIndexChanged(int index);
    void storeChoice(TField *f);
    int findTyped(const QString &typed, int from) const; // -1 when no item matches
    void pickTyped(const QString &typed);
    QString m_typed;
    QElapsedTimer m_typedAt;
    bool prepareChange(); // readOnly, then the link's rule
    bool m_loading = false;
    bool m_readOnly = false;
};

} // namespace qvl
