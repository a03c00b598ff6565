#pragma once
// The clips of the last deletion, kept for a few seconds so that it can be undone: copies of
// their rows, of their pictures' recognised texts and of the formats kept beside them in
// temporary tables (in memory: the
// connection's temporary storage never reaches a file), and their picture files left in place
// until the erasure (store/erasure.hpp), which waits for the undo time to pass.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace fen {

struct Store;

constexpr const char* kNothingToUndo = "There is nothing to undo";

// How long a deletion can be undone.
constexpr int64_t kUndoMs = 5'000;

struct DeletedClips {
    int64_t until = 0;  // the undo's end
    bool kept = false;
    std::vector<int64_t> ids;  // the deletion's ids, sorted, each once
};

// Copies the rows about to be deleted (ids as id_list writes them), replacing the last
// deletion's copies. Called inside the deletion's transaction.
Status keep_deleted(Store& store, const std::vector<int64_t>& ids, const std::string& id_list, int64_t until);

// Puts the clips of the last deletion back as they were (ids, times, pins, folders, pictures
// and their recognised texts, kept formats); gives how many came back. A clip whose content was copied again
// meanwhile stays the one copied; a folder deleted meanwhile leaves its clips loose. With
// `of`, only when the last deletion is the one of those ids: each window offers the undo of
// its own deletion, and a newer deletion elsewhere has replaced it.
Result<int64_t> restore_deleted(Store& store, int64_t now, const std::optional<std::vector<int64_t>>& of = std::nullopt);

// Drops the copies.
void forget_deleted(Store& store);

}  // namespace fen
