#pragma once
// What the files of a data folder hold, byte for byte, for the tests that show removed content
// gone from the disk.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/file.hpp"

namespace fen {

// The files under `dir` that hold `needle`, each with the number of times. It looks for the
// needle's second half, so that a word the full-text index keeps behind a prefix shared with
// the word before it is found too.
inline std::vector<std::string> files_holding(const std::filesystem::path& dir, std::string_view needle) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::string_view tail = needle.substr(needle.size() / 2);
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        auto bytes = read_file(entry.path());
        if (!bytes) {
            found.push_back(entry.path().string() + ": " + bytes.error().text);
            continue;
        }
        std::string_view all(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        size_t count = 0;
        for (size_t at = all.find(tail); at != std::string_view::npos; at = all.find(tail, at + 1)) ++count;
        if (count) found.push_back(fs::relative(entry.path(), dir).string() + " (" + std::to_string(count) + ")");
    }
    return found;
}

// The free pages of a database file (one with its log folded in) that still hold something of
// what they held before they fell free: a page of the free list must be zeros, and one of its
// trunk pages zeros beyond the page numbers of the list (SQLite leaves the number of a page
// taken off the list behind the list's end, so a word there may be a page number too).
inline std::vector<uint32_t> free_pages_holding_content(const std::filesystem::path& db) {
    std::vector<uint32_t> found;
    auto bytes = read_file(db);
    if (!bytes || bytes->size() < 100) return {0};
    const std::vector<uint8_t>& b = *bytes;
    auto word = [&](size_t at) {
        return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | uint32_t{b[at + 3]};
    };
    size_t page_size = size_t{b[16]} << 8 | b[17];
    if (page_size == 1) page_size = 65536;
    const size_t pages = b.size() / page_size;
    auto is_page = [&](uint32_t page) { return page >= 1 && page <= pages; };
    for (uint32_t trunk = word(32), seen = 0; trunk != 0 && seen <= pages; trunk = word((trunk - 1) * page_size), ++seen) {
        if (!is_page(trunk)) return {trunk};
        const size_t at = (trunk - 1) * page_size;
        const uint32_t leaves = word(at + 4);
        if (8 + size_t{leaves} * 4 > page_size) return {trunk};
        for (uint32_t i = 0; i < leaves; ++i) {
            const uint32_t leaf = word(at + 8 + size_t{i} * 4);
            if (!is_page(leaf)) return {leaf};
            const auto* page = &b[(leaf - 1) * page_size];
            if (std::any_of(page, page + page_size, [](uint8_t x) { return x != 0; })) found.push_back(leaf);
        }
        for (size_t w = 8 + size_t{leaves} * 4; w + 4 <= page_size; w += 4) {
            const uint32_t value = word(at + w);
            if (value != 0 && !is_page(value)) {
                found.push_back(trunk);
                break;
            }
        }
    }
    return found;
}

// The database's log, shared-memory and journal files still beside it.
inline std::vector<std::string> log_files(const std::filesystem::path& dir) {
    std::vector<std::string> found;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::string name = std::string("fennimar.db") + suffix;
        if (std::filesystem::exists(dir / name)) found.push_back(name);
    }
    return found;
}

}  // namespace fen
