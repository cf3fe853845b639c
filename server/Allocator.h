#pragma once

namespace qpx {

// Sets up the C library's allocator for a long-running process that now and then builds a large
// answer: called once, before the workers start.
void boundAllocator();

} // namespace qpx
