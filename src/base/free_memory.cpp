#include "base/free_memory.hpp"

// Any C library header says which library it is; without one, __GLIBC__ is not defined yet and
// the trim below would silently be left out.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace fen {

void give_back_free_memory() {
#if defined(__GLIBC__)
    // Trims every arena, not only the main one, and returns whole free pages inside them too.
    malloc_trim(0);
#endif
}

}  // namespace fen
