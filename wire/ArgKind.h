#pragma once

namespace qpx::wire {

// The five kinds of positional argument of a call. On the wire each argument is a one-key
// object: {"str":"x"}, {"ref":"x"}, {"var":<packet, change set or null>},
// {"date":"yyyy-MM-ddTHH:mm:ss"|null}, {"num":1.5}. A ref is a string the server may change:
// the answer's "refs" list carries the new values of the ref arguments, in order.
enum class ArgKind { Str, Ref, Var, Date, Num };

const char *argKindKey(ArgKind kind); // "str", "ref", "var", "date", "num"

} // namespace qpx::wire
