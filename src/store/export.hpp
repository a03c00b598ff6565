#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "store/store.hpp"

namespace fen {

// 1: the texts only. 2: every clip with what restoring it needs: pictures (their PNG files, in
// base64), the formats kept beside a text (base64) and the source; readers of 2 read 1 too.
constexpr int kExportVersion = 2;

// The export file's text: every clip that is not sensitive (oldest first, sealed ones opened),
// the folders, the words recognised in pictures and the snippets, pretty-printed with two-space
// indents, members in byte order of their names and non-ASCII as it is. A picture whose file
// cannot be read is left out. The caller holds the store lock; fails with "Unlock Fennimar first" while the
// vault is locked.
Result<std::string> build_export(Store& store);

// "Fennimar-export-{local %Y-%m-%d-%H%M}.json".
std::string export_file_name(int64_t now);

// Writes the text into `folder` (the caller's choice: Downloads, else Documents), replacing a
// file of the same name without ever leaving half a file; gives the file's full path. Runs
// without the store lock.
Result<std::string> write_export(const std::filesystem::path& folder, std::string_view text, int64_t now);

}  // namespace fen
