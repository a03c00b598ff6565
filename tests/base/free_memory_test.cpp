#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/free_memory.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FENNIMAR_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FENNIMAR_OWN_ALLOCATOR 1
#endif

namespace fen {
namespace {

// Private memory of this process as the kernel counts it, in KiB.
long anonymous_kib() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        if (line.starts_with("Anonymous:")) return std::stol(line.substr(10));
    }
    return -1;
}

TEST(FreeMemory, PagesFreedInsideTheHeapGoBackToTheSystem) {
#if defined(FENNIMAR_OWN_ALLOCATOR)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory by design";
#endif
    if (anonymous_kib() < 0) GTEST_SKIP() << "no /proc/self/smaps_rollup";
    // 64 MiB in pieces the allocator serves from its heap, all written. The last one stays in
    // use, so the heap cannot shrink from its end by itself: only a trim returns the rest.
    constexpr size_t kPiece = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> pieces;
    for (int i = 0; i < 1024; ++i) {
        pieces.emplace_back(new char[kPiece]);
        std::memset(pieces.back().get(), 1, kPiece);
    }
    auto last = std::move(pieces.back());
    pieces.clear();
    const long before = anonymous_kib();
    give_back_free_memory();
    const long after = anonymous_kib();
    EXPECT_GT(before - after, 48 * 1024) << "before " << before << " KiB, after " << after << " KiB";
}

}  // namespace
}  // namespace fen
