#pragma once
#include "qvl/Global.h"
#include <QString>
#include <exception>
#include <functional>

namespace qvl {

// The silent abort: thrown after a message was already shown (Consiste::MensErro,
// CheckResultServ) to abandon the event in progress. Never shown by the boundary.
class QVL_EXPORT EAbort : public std::exception {
public:
    const char *what() const noexcept override { return "aborted"; }
};

[[noreturn]] QVL_EXPORT void Abort();

// Every event the user starts (key, click, focus move, a data-set operation started by a
// button) runs inside one boundary: a silent abort ends it quietly, any other exception is
// shown through the interaction service as an error. Nested boundaries rethrow to the
// outermost one, so a handler's abort also stops the action that called it.
// Returns true when fn ran to its end.
QVL_EXPORT bool RunEvent(const std::function<void()> &fn);
// True while some RunEvent is on the stack.
QVL_EXPORT bool InEvent();

// A modal loop (QDialog::exec) run from inside an event: the events handled in that loop are
// new user events with their own outermost boundary, so an abort in one of them ends there
// instead of being thrown through the loop (Qt cannot carry exceptions through it).
// The interaction services hold one around every modal dialog they run.
class QVL_EXPORT ModalLoopScope {
public:
    ModalLoopScope();
    ~ModalLoopScope();
    ModalLoopScope(const ModalLoopScope &) = delete;
    ModalLoopScope &operator=(const ModalLoopScope &) = delete;

private:
    int m_savedDepth;
};

} // namespace qvl
