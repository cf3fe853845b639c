#pragma once
#include "qvl/core/Interaction.h"

// For runs nobody watches (the smoke test's --screenshot): every message goes to stderr and
// every modal gets the safe answer at once (OK / No / Cancel / nothing chosen), so the
// program never waits for a click.
class HeadlessInteraction : public qvl::IInteraction {
public:
    int message(QWidget *, const QString &text, qvl::MsgType type, int buttons) override;
    bool lookup(QWidget *, qvl::TDataSet &, const QString &title) override;
    QString pickList(QWidget *, qvl::TDataSet &, const QString &, const QString &title, bool *cancelled) override;
    QString openFile(QWidget *, const QString &title, const QString &) override;
    int execModal(QDialog *dialog) override;
    int messageCount() const { return m_messages; }

private:
    int m_messages = 0;
};
