#pragma once
#include "qvl/core/Interaction.h"

namespace qvl {

// The production service: Qt message boxes and the framework's lookup and pick-list dialogs.
class QVL_EXPORT QtInteraction : public IInteraction {
public:
    int message(QWidget *parent, const QString &text, MsgType type, int buttons) override;
    int question(QWidget *parent, const QString &text, MsgType type, int buttons, int defaultResult) override;
    bool lookup(QWidget *parent, TDataSet &source, const QString &title) override;
    QString pickList(QWidget *parent, TDataSet &source, const QString &keyField, const QString &title,
                     bool *cancelled) override;
    QString openFile(QWidget *parent, const QString &title, const QString &filter) override;
    QString saveFile(QWidget *parent, const QString &title, const QString &filter, const QString &suggestedName,
                     QString *selectedFilter) override;
    int execModal(QDialog *dialog) override;
    // A tool-tip balloon under the anchor, for a few seconds.
    void notice(QWidget *anchor, const QString &text) override;
};

} // namespace qvl
