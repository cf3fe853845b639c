#pragma once
#include "qvl/core/Interaction.h"
#include <QDialog>
#include <QQueue>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

// Test responder for every modal interaction. Constructing it installs it, destroying it
// puts the previous service back (RAII). It records every message and answers:
// - messages with only an OK button are answered OK without a script (they are recorded,
//   so the test asserts on them); with strictMessages() every message needs an answer;
// - questions, lookups, pick lists, file dialogs and modal dialogs take the next answer of
//   their queue. A modal with no answer queued fails the test (ADD_FAILURE) and gets the
//   safe answer (No / Cancel / nothing chosen). Answers left unused at destruction fail too.
class ScriptedInteraction : public qvl::IInteraction {
public:
    struct Message {
        QString text;
        qvl::MsgType type;
        int buttons;
        int defaultResult = qvl::mrNone; // question(): the Enter answer
    };
    struct Lookup {
        QString title;
        int rowCount;
    };

    ScriptedInteraction();
    ~ScriptedInteraction() override;
    ScriptedInteraction(const ScriptedInteraction &) = delete;
    ScriptedInteraction &operator=(const ScriptedInteraction &) = delete;

    // Scripts
    void answerMessage(int modalResult);                         // next question: mrYes, mrNo…
    void chooseRow(const QString &field, const QVariant &value); // next lookup: first row where field == value
    void chooseRecNo(int recNo);                                 // next lookup: that row (1-based)
    void cancelLookup();
    void pickKeys(const QStringList &keys); // next pick list: marks these keys
    void cancelPick();
    void answerFile(const QString &path); // next file dialog ("" = cancelled)
    // Next save dialog: that path ("" = cancelled) and, when given, that filter chosen.
    void answerSaveFile(const QString &path, const QString &filter = QString());
    void answerModal(std::function<int(QDialog *)> fn); // next modal dialog
    void answerModal(int result);
    void strictMessages(bool on = true) { m_strict = on; }

    // What happened
    const QVector<Message> &messages() const { return m_messages; }
    QStringList messageTexts() const;
    QString lastMessage() const { return m_messages.isEmpty() ? QString() : m_messages.last().text; }
    int count(qvl::MsgType type) const;
    const QVector<Lookup> &lookups() const { return m_lookups; }
    // Notices shown beside a control (they need no answer), in order.
    const QStringList &notices() const { return m_notices; }
    // Each save dialog asked: its title and the name it suggested.
    const QVector<QPair<QString, QString>> &saveDialogs() const { return m_saveDialogs; }
    void clear(); // forgets what was recorded

    // IInteraction
    int message(QWidget *parent, const QString &text, qvl::MsgType type, int buttons) override;
    int question(QWidget *parent, const QString &text, qvl::MsgType type, int buttons, int defaultResult) override;
    bool lookup(QWidget *parent, qvl::TDataSet &source, const QString &title) override;
    QString pickList(QWidget *parent, qvl::TDataSet &source, const QString &keyField, const QString &title,
                     bool *cancelled) override;
    QString openFile(QWidget *parent, const QString &title, const QString &filter) override;
    QString saveFile(QWidget *parent, const QString &title, const QString &filter, const QString &suggestedName,
                     QString *selectedFilter) override;
    int execModal(QDialog *dialog) override;
    void notice(QWidget *anchor, const QString &text) override;

private:
    struct LookupAnswer {
        enum { Match, RecNo, Cancel } kind;
        QString field;
        QVariant value;
        int recNo = 0;
    };
    struct PickAnswer {
        bool cancel = false;
        QStringList keys;
    };

    qvl::IInteraction *m_previous = nullptr;
    bool m_strict = false;
    QVector<Message> m_messages;
    QVector<Lookup> m_lookups;
    QStringList m_notices;
    QQueue<int> m_messageAnswers;
    QQueue<LookupAnswer> m_lookupAnswers;
    QQueue<PickAnswer> m_pickAnswers;
    QQueue<QString> m_fileAnswers;
    QQueue<QPair<QString, QString>> m_saveAnswers;
    QVector<QPair<QString, QString>> m_saveDialogs;
    QQueue<std::function<int(QDialog *)>> m_modalAnswers;
};
