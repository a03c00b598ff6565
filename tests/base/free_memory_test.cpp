#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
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

// What a finished thread's burst leaves in use after a trim, in KiB: first one block large enough
// for the allocator to map on its own (as a language model file read whole is), whose freeing
// raises the free end a heap may keep to twice its size, then 24 MiB in pieces from the heap,
// all written and all freed.
long kept_after_a_threads_burst_kib() {
    const long before = anonymous_kib();
    std::thread([] {
        std::unique_ptr<char[]> model(new char[16 << 20]);
        std::memset(model.get(), 1, 16 << 20);
        model.reset();
        constexpr size_t kPiece = 64 * 1024;
        std::vector<std::unique_ptr<char[]>> pieces;
        for (int i = 0; i < 384; ++i) {
            pieces.emplace_back(new char[kPiece]);
            std::memset(pieces.back().get(), 1, kPiece);
        }
        while (!pieces.empty()) pieces.pop_back();
    }).join();
    give_back_free_memory();
    return anonymous_kib() - before;
}

TEST(FreeMemoryDeathTest, WhatAFinishedThreadFreedGoesBackWithOneSharedHeap) {
#if defined(FENNIMAR_OWN_ALLOCATOR)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory by design";
#endif
    if (anonymous_kib() < 0) GTEST_SKIP() << "no /proc/self/smaps_rollup";
    // In a process of its own: the heaps are chosen when a process's threads first allocate.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            share_one_heap();
            const long kept = kept_after_a_threads_burst_kib();
            std::fprintf(stderr, "kept %ld KiB\n", kept);
            std::exit(kept < 8 * 1024 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "kept");
}

}  // namespace
}  // namespace fen
