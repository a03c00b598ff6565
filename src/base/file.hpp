#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace fen {

// The whole file; the error is the system's text.
Result<std::vector<uint8_t>> read_file(const std::filesystem::path& path);

// Writes to a temporary name beside the target, flushes it to disk and renames it over the
// target, so that a crash never leaves a half-written file under the final name.
Status write_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> bytes);
Status write_file_atomically(const std::filesystem::path& path, std::string_view text);

// The same without waiting for the disk: the file is whole and under its name when this
// returns, and reaches the disk when the system writes it back or sync_files asks for it.
Status write_file_unsynced(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Waits until each of the files has reached the disk. Files gone meanwhile are skipped.
void sync_files(const std::vector<std::filesystem::path>& paths);

}  // namespace fen
