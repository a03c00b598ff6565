#pragma once
// The clips of the last deletion, kept for a few seconds so that it can be undone: copies of
// their rows, of their pictures' recognised texts and of the formats kept beside them in
// temporary tables (in memory: the
// connection's temporary storage never reaches a file), and their picture files left in place
// until the erasure (store/erasure.hpp), which waits for the undo time to pass.
#include <cstdint>
#include <string>

#include "base/error.hpp"

namespace fen {

struct Store;

constexpr const char* kNothingToUndo = "There is nothing to undo";

// How long a deletion can be undone.
constexpr int64_t kUndoMs = 5'000;

struct DeletedClips {
    int64_t until = 0;  // the undo's end
    bool kept = false;
};

// Copies the rows about to be deleted (ids as id_list writes them), replacing the last
// deletion's copies. Called inside the deletion's transaction.
Status keep_deleted(Store& store, const std::string& ids, int64_t until);

// Puts the clips of the last deletion back as they were (ids, times, pins, folders, pictures
// and their recognised texts, kept formats); gives how many came back. A clip whose content was copied again
// meanwhile stays the one copied; a folder deleted meanwhile leaves its clips loose.
Result<int64_t> restore_deleted(Store& store, int64_t now);

// Drops the copies.
void forget_deleted(Store& store);

}  // namespace fen
