#pragma once
#include "qvl/core/Interaction.h"
#include <QHash>
#include <QObject>

namespace qvl {

// A screen's message table. Source lines read KEY|Text (UTF-8); blank lines and lines
// without "|" are skipped; the text is kept exactly as written after the first "|"
// (trailing blanks included). Keys match in any letter case; for a duplicate key the first
// line wins. A key that is not in the table yields the key itself, so a missing text shows
// up on screen instead of an empty box.
class QVL_EXPORT TMessages : public QObject {
    Q_OBJECT
public:
    explicit TMessages(QObject *parent = nullptr);

    // Adds the lines of a Qt resource (":/…") or file. Throws std::runtime_error when it
    // cannot be read: a screen without its texts is a build fault, not a user error.
    void LoadFromResource(const QString &path);
    void LoadFromText(const QString &text);
    void Clear() { m_texts.clear(); }
    int Count() const { return int(m_texts.size()); }
    bool Contains(const QString &key) const;

    QString Msg(const QString &key) const;
    // Shows the key's text modally through the interaction service; returns the button
    // (ModalResult: mrYes 6, mrNo 7, mrOk 1, mrCancel 2). helpContext is accepted and unused.
    int ShowMsg(const QString &key, MsgType type, int buttons = mbOK, int helpContext = 0) const;

private:
    QHash<QString, QString> m_texts; // upper-case key → text
};

} // namespace qvl
