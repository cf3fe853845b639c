#pragma once
#include "audit/Rights.h"
#include "rpc/MethodRegistry.h"
#include <optional>

namespace qpx::rpc {

// Which company a method works on and the right it needs there; checked by the dispatcher
// before the handler runs. Every registered method has one, or the server does not start.
struct MethodRule {
    // The index of the argument naming the company, or one of these:
    static constexpr int NoCompany = -1;     // no company's rows (the session, shared registers)
    static constexpr int InChangeSet = -2;   // each row's CDEMPRESA, checked by the change-set engine
    static constexpr int InQueryParams = -3; // a catalogue query: every CDEMPRESA parameter given
    const char *method = nullptr;
    int companyArg = NoCompany;
    audit::Right right = audit::Right::Consult;
};

// The rule of a method of the wire's table (any letter case); nullptr when it has none.
const MethodRule *ruleOf(const QString &methodName);

// Throws std::logic_error naming every registered method without a rule (and every rule whose
// company argument is not a string argument of its method).
void requireMethodRights(const MethodRegistry &registry);

// The refusal of the call, or nothing when the operator may make it. Reads the operator's
// rights from the database (the call's first statement).
std::optional<QString> refuseCall(const MethodRule &rule, CallContext &ctx);

// The same check, left to travel with the call's first statement (with the session's pending
// check, when there is one: one round trip for both on PostgreSQL). When the operator may not,
// that statement fails with store::CheckRefused and nothing it read or wrote stands; the call
// is then made again and refuseCall gives the reason. False when the rule cannot be deferred
// (no company, or more than one): call refuseCall.
bool deferCall(const MethodRule &rule, CallContext &ctx);

} // namespace qpx::rpc
