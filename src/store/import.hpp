#pragma once
#include <cstdint>
#include <string_view>

#include "base/error.hpp"
#include "store/store.hpp"

namespace fen {

constexpr const char* kNotAnExport = "That file isn't a Fennimar export (it's damaged or of another kind)";
constexpr const char* kNewerExport = "That export comes from a newer Fennimar; update Fennimar to read it";

// What an import did.
struct ImportCounts {
    // Clips new to the history, and clips it held already (by content) that took the file's
    // pinned and folder state.
    int64_t added = 0;
    int64_t merged = 0;
    int64_t snippets = 0;
};

// Reads an export (versions 1 and 2) into the history, merging by content: a clip whose
// content the history holds already is not added again, but becomes pinned when the file's is,
// goes into the file's folder when it is in none, and keeps the earlier first capture and the
// later last use. Folders are matched by name (made when missing), snippets by name, keyword
// and body. While the vault is unlocked, what is added is sealed. Everything happens in one
// transaction: a file that is damaged, of another kind or holds a value of the wrong kind
// changes nothing (picture files written meanwhile are removed). The caller holds the store
// lock and sends "clips-changed" and "snippets-changed".
Result<ImportCounts> import_export(Store& store, std::string_view text, int64_t now);

}  // namespace fen
