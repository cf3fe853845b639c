/*
 * Answers a program's dialogs from queues that a test has filled. The scripting methods append to
 * one queue per kind of interaction, and the overrides that need an answer take the oldest of
 * their kind, so scripts must be queued before the code that asks runs. An empty queue, except for
 * a plain OK message, adds a test failure and still returns a result, so the code under test can
 * run on.
 */
#include "support/ScriptedInteraction.h"
#include "qvl/core/Abort.h"
#include "qvl/data/DataSet.h"
#include <gtest/gtest.h>

using namespace qvl;

namespace {
const char *typeName(MsgType t)
{
    switch (t) {
    case MsgType::Warning:
        return "warning";
    case MsgType::Error:
        return "error";
    case MsgType::Information:
        return "information";
    case MsgType::Confirmation:
        return "confirmation";
    case MsgType::Custom:
        break;
    }
    return "custom";
}

// Prefers refusing: a Yes/No question gets No, and the two listed sets with a Cancel button get
// Cancel. Other sets, a lone OK among them, get mrOk.
int safeAnswer(int buttons)
{
    switch (buttons) {
    case mbYesNo:
        return mrNo;
    case mbOKCancel:
    case mbYesNoCancel:
        return mrCancel;
    default:
        return mrOk;
    }
}
} // namespace

ScriptedInteraction::ScriptedInteraction()
{
    // SetInteraction() hands back the service it replaces, kept for the destructor. Nested
    // instances must therefore end in reverse order of construction.
    m_previous = SetInteraction(this);
}

ScriptedInteraction::~ScriptedInteraction()
{
    SetInteraction(m_previous);
    // Two queued answers and one question leave 1 here, which fails the test: the code asked less
    // than the script expected.
    const qsizetype unused = m_messageAnswers.size() + m_lookupAnswers.size() + m_pickAnswers.size() +
                             m_fileAnswers.size() + m_saveAnswers.size() + m_modalAnswers.size();
    if (unused > 0)
        ADD_FAILURE() << unused << " scripted answer(s) were never asked for (messages: " << m_messageAnswers.size()
                      << ", lookups: " << m_lookupAnswers.size() << ", pick lists: " << m_pickAnswers.size()
                      << ", files: " << m_fileAnswers.size() + m_saveAnswers.size()
                      << ", modals: " << m_modalAnswers.size() << ")";
}

void ScriptedInteraction::answerMessage(int modalResult)
{
    m_messageAnswers.enqueue(modalResult);
}

// The row is looked for when the lookup is asked, not here, so the data may still change in
// between.
void ScriptedInteraction::chooseRow(const QString &field, const QVariant &value)
{
    m_lookupAnswers.enqueue({LookupAnswer::Match, field, value, 0});
}

void ScriptedInteraction::chooseRecNo(int recNo)
{
    m_lookupAnswers.enqueue({LookupAnswer::RecNo, {}, {}, recNo});
}
void ScriptedInteraction::cancelLookup()
{
    m_lookupAnswers.enqueue({LookupAnswer::Cancel, {}, {}, 0});
}
void ScriptedInteraction::pickKeys(const QStringList &keys)
{
    m_pickAnswers.enqueue({false, keys});
}
void ScriptedInteraction::cancelPick()
{
    m_pickAnswers.enqueue({true, {}});
}
void ScriptedInteraction::answerFile(const QString &path)
{
    m_fileAnswers.enqueue(path);
}
// fn runs inside execModal(), so whatever it captures by reference must live until then.
void ScriptedInteraction::answerModal(std::function<int(QDialog *)> fn)
{
    m_modalAnswers.enqueue(std::move(fn));
}
void ScriptedInteraction::answerModal(int result)
{
    m_modalAnswers.enqueue([result](QDialog *) { return result; });
}

QStringList ScriptedInteraction::messageTexts() const
{
    QStringList out;
    for (const Message &m : m_messages)
        out << m.text;
    return out;
}

int ScriptedInteraction::count(MsgType type) const
{
    return int(
        std::count_if(m_messages.begin(), m_messages.end(), [type](const Message &m) { return m.type == type; }));
}

// Queued answers stay, so a test can clear the record between steps without losing its script.
void ScriptedInteraction::clear()
{
    m_messages.clear();
    m_lookups.clear();
    m_notices.clear();
}

void ScriptedInteraction::notice(QWidget *, const QString &text)
{
    m_notices << text;
}

// Recorded before it is answered, so an unexpected message still shows in messages(). A queued
// answer is taken first, even by a message with only an OK button: the script must follow the
// order in which messages appear.
int ScriptedInteraction::message(QWidget *, const QString &text, MsgType type, int buttons)
{
    m_messages.push_back({text, type, buttons});
    if (!m_messageAnswers.isEmpty())
        return m_messageAnswers.dequeue();
    if (buttons == mbOK && !m_strict)
        return mrOk;
    ADD_FAILURE() << "unexpected " << typeName(type) << " message: " << text.toStdString();
    return safeAnswer(buttons);
}

// Relies on message() appending one entry on each of its paths, so that last() is this question.
int ScriptedInteraction::question(QWidget *parent, const QString &text, MsgType type, int buttons, int defaultResult)
{
    const int answer = message(parent, text, type, buttons);
    m_messages.last().defaultResult = defaultResult;
    return answer;
}

// Chooses by moving source to the row. An inactive source is logged with 0 rows. An answer that
// fits no row is used up, fails the test and acts as a cancel.
bool ScriptedInteraction::lookup(QWidget *, TDataSet &source, const QString &title)
{
    m_lookups.push_back({title, source.Active() ? source.RecordCount() : 0});
    if (m_lookupAnswers.isEmpty()) {
        ADD_FAILURE() << "unexpected lookup: " << title.toStdString();
        return false;
    }
    const LookupAnswer a = m_lookupAnswers.dequeue();
    switch (a.kind) {
    case LookupAnswer::Cancel:
        return false;
    case LookupAnswer::RecNo:
        // Record numbers start at 1: with 3 rows, 1 to 3 pass while 0 and 4 fail.
        if (a.recNo < 1 || a.recNo > source.RecordCount()) {
            ADD_FAILURE() << "lookup " << title.toStdString() << " has no row " << a.recNo;
            return false;
        }
        source.SetRecNo(a.recNo);
        return true;
    case LookupAnswer::Match:
        if (!source.Locate(a.field, a.value)) {
            ADD_FAILURE() << "lookup " << title.toStdString() << " has no row with " << a.field.toStdString() << " = "
                          << a.value.toString().toStdString();
            return false;
        }
        return true;
    }
    return false;
}

QString ScriptedInteraction::pickList(QWidget *, TDataSet &source, const QString &keyField, const QString &title,
                                      bool *cancelled)
{
    // Reset on entry, so a true left by an earlier call does not survive a successful pick.
    if (cancelled)
        *cancelled = false;
    m_lookups.push_back({title, source.Active() ? source.RecordCount() : 0});
    if (m_pickAnswers.isEmpty()) {
        ADD_FAILURE() << "unexpected pick list: " << title.toStdString();
        if (cancelled)
            *cancelled = true;
        return {};
    }
    const PickAnswer a = m_pickAnswers.dequeue();
    if (a.cancel) {
        if (cancelled)
            *cancelled = true;
        return {};
    }
    // Keys come back in the list's row order, as the dialog returns them.
    const int key = source.FieldByName(keyField)->Index();
    // For rows 1, 2, 3 and scripted keys 3, 1 the result is "1_3". A scripted key that the list
    // lacks fails the test, but the keys found are still returned.
    QStringList picked, offered;
    for (int row = 0; row < source.RecordCount(); ++row) {
        const QString k = source.RowValue(row, key).toString();
        offered << k;
        if (a.keys.contains(k))
            picked << k;
    }
    for (const QString &k : a.keys)
        if (!offered.contains(k))
            ADD_FAILURE() << "pick list " << title.toStdString() << " does not offer " << k.toStdString();
    return picked.join(QLatin1Char('_'));
}

// A queued empty path returns the same as a missing answer, but without failing the test.
QString ScriptedInteraction::openFile(QWidget *, const QString &title, const QString &)
{
    if (m_fileAnswers.isEmpty()) {
        ADD_FAILURE() << "unexpected file dialog: " << title.toStdString();
        return {};
    }
    return m_fileAnswers.dequeue();
}

void ScriptedInteraction::answerSaveFile(const QString &path, const QString &filter)
{
    m_saveAnswers.enqueue({path, filter});
}

QString ScriptedInteraction::saveFile(QWidget *, const QString &title, const QString &, const QString &suggestedName,
                                      QString *selectedFilter)
{
    m_saveDialogs.append({title, suggestedName});
    if (m_saveAnswers.isEmpty()) {
        ADD_FAILURE() << "unexpected save dialog: " << title.toStdString();
        return {};
    }
    const auto [path, filter] = m_saveAnswers.dequeue();
    // Without a scripted filter the caller's value stays as it was.
    if (selectedFilter && !filter.isEmpty())
        *selectedFilter = filter;
    return path;
}

int ScriptedInteraction::execModal(QDialog *dialog)
{
    if (m_modalAnswers.isEmpty()) {
        ADD_FAILURE() << "unexpected modal dialog: "
                      << (dialog ? dialog->objectName().toStdString() : std::string("(null)"));
        return QDialog::Rejected;
    }
    // As a real modal loop: what the answer does to the dialog are events of their own.
    qvl::ModalLoopScope loop;
    // The answer leaves the queue before it runs, so a function that opens another modal gets the
    // next answer.
    return m_modalAnswers.dequeue()(dialog);
}
