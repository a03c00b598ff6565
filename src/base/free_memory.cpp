#include "base/free_memory.hpp"

// Any C library header says which library it is; without one, __GLIBC__ is not defined yet and
// the calls below would silently be left out.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace fen {

void share_one_heap() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

void give_back_free_memory() {
#if defined(__GLIBC__)
    // Returns the free end of the main heap, and whole free pages inside every heap.
    malloc_trim(0);
#endif
}

}  // namespace fen
