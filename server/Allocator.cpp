#include "Allocator.h"
#include <cstddef> // defines __GLIBC__ on glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qpx {

void boundAllocator()
{
#if defined(__GLIBC__)
    // After a large block is freed glibc raises its mmap threshold (up to 32 MiB): from then on
    // blocks below it come from the arena of the thread that asked and stay there, fragmented,
    // and a listing of a large company would leave tens of MB resident in each worker.
    // A fixed threshold gives every block of 128 KiB or more a mapping of its own, returned to
    // the system when freed; small blocks, all a keyed call needs, keep their per-thread arenas.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

} // namespace qpx
