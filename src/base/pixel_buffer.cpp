#include "base/pixel_buffer.hpp"

#include <sys/mman.h>

namespace fen {
namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
// Below two huge pages there is too little to gain.
constexpr size_t kWorthAsking = 2 * kHugePage;

}  // namespace

void size_pixel_buffer(std::vector<uint8_t>& buffer, size_t size) {
    if (size >= kWorthAsking && buffer.capacity() < size) {
        buffer.reserve(size);
        // Only whole huge pages inside the buffer can become one.
        const auto begin = reinterpret_cast<uintptr_t>(buffer.data());
        const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
        const uintptr_t end = (begin + size) & ~(kHugePage - 1);
        if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
    buffer.resize(size);
}

}  // namespace fen
