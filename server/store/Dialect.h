#pragma once

namespace qpx::store {

// The two database engines the server speaks. Every SQL text that differs between them is
// chosen by this value, in one place per statement.
enum class Dialect { SQLite, PostgreSQL };

} // namespace qpx::store
