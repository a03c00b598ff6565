#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "store/store.hpp"

namespace fen {

constexpr int kExportVersion = 1;

// The export file's text: every clip that is neither a picture nor sensitive (oldest first,
// sealed ones opened), the folders, the words recognised in pictures and the snippets,
// pretty-printed with two-space indents, members in byte order of their names and non-ASCII
// as it is. The caller holds the store lock; fails with "Unlock Fennimar first" while the
// vault is locked.
Result<std::string> build_export(Store& store);

// "Fennimar-export-{local %Y-%m-%d-%H%M}.json".
std::string export_file_name(int64_t now);

// Writes the text into `folder` (the caller's choice: Downloads, else Documents), replacing a
// file of the same name without ever leaving half a file; gives the file's full path. Runs
// without the store lock.
Result<std::string> write_export(const std::filesystem::path& folder, std::string_view text, int64_t now);

}  // namespace fen
