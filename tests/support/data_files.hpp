#pragma once
// What the files of a data folder hold, byte for byte, for the tests that show removed content
// gone from the disk.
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
