/*
 * Answers each request for user input at once with OK or a refusal, after a line on stderr, so
 * that callers carry on along their cancel path.
 */
#include "HeadlessInteraction.h"
#include <QDialog>
#include <cstdio>

namespace {
void note(const char *kind, const QString &text)
{
    std::fprintf(stderr, "qpx-host: %s: %s\n", kind, text.toUtf8().constData());
}
} // namespace

int HeadlessInteraction::message(QWidget *, const QString &text, qvl::MsgType type, int buttons)
{
    ++m_messages;
    note(type == qvl::MsgType::Error ? "erro" : "mensagem", text);
    // Only a message offering nothing but OK gets mrOk. OK/Cancel gets mrCancel and every other
    // set mrNo, so the yes/no question in HostTransport::prepare() about an unknown certificate
    // counts as declined.
    if (buttons == qvl::mbOK)
        return qvl::mrOk;
    return buttons == qvl::mbOKCancel ? qvl::mrCancel : qvl::mrNo;
}

bool HeadlessInteraction::lookup(QWidget *, qvl::TDataSet &, const QString &title)
{
    note("pesquisa", title);
    return false;
}

QString HeadlessInteraction::pickList(QWidget *, qvl::TDataSet &, const QString &, const QString &title,
                                      bool *cancelled)
{
    note("lista", title);
    if (cancelled)
        *cancelled = true;
    return {};
}

QString HeadlessInteraction::openFile(QWidget *, const QString &title, const QString &)
{
    note("arquivo", title);
    return {};
}

int HeadlessInteraction::execModal(QDialog *dialog)
{
    note("tela", dialog ? dialog->windowTitle() : QString());
    return QDialog::Rejected;
}
