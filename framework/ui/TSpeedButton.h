#pragma once
#include "qvl/ui/Control.h"
#include <QToolButton>

namespace qvl {

// Tool-bar button. It does not take the focus (the edit being typed in keeps it and its
// OnExit does not run); before OnClick the focused data-aware control writes its pending
// text into its field, so a "save" handler sees what was typed. hint is the tool tip;
// glyph an optional icon (resource or file path).
class QVL_EXPORT TSpeedButton : public QToolButton, public TControl {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(int tag READ tag WRITE setTag)
    Q_PROPERTY(QString hint READ hint WRITE setHint)
    Q_PROPERTY(QString glyph READ glyph WRITE setGlyph)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    explicit TSpeedButton(QWidget *parent = nullptr);

    QString hint() const { return toolTip(); }
    void setHint(const QString &s) { setToolTip(s); }
    QString glyph() const { return m_glyph; }
    void setGlyph(const QString &path);
    QString caption() const { return text(); }
    void setCaption(const QString &s) { setText(s); }

    // Runs the click as the user would (for menu items that call the button's handler);
    // nothing when the button is disabled.
    void Click();

protected:
    // The click: writes the focused control's pending text, then OnClick.
    virtual void doClick();

private:
    QString m_glyph;
};

} // namespace qvl
