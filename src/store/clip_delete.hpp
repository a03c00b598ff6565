#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "store/store.hpp"

namespace fen {

// Puts a new clip's words into the full-text index. Part of the schema; putting the kept clips
// back after a clearing drops it for the time of the insert and builds the index from them at
// once instead.
constexpr const char* kClipsInsertTrigger = R"SQL(
    CREATE TRIGGER IF NOT EXISTS clips_ai AFTER INSERT ON clips BEGIN
      INSERT INTO clips_fts(rowid, text) VALUES (new.id, new.text);
    END;
)SQL";

// Takes a deleted clip's words out of the full-text index. Part of the schema; a clearing of
// most of the history drops it for the time of the deletion and builds the index anew instead
// of taking every text's words out one by one.
constexpr const char* kClipsDeleteTrigger = R"SQL(
    CREATE TRIGGER IF NOT EXISTS clips_ad AFTER DELETE ON clips BEGIN
      INSERT INTO clips_fts(clips_fts, rowid, text) VALUES ('delete', old.id, old.text);
    END;
)SQL";

// Ids written as decimal integers joined by "," for an "IN (…)" list. Ids are numbers, so
// they are written into the statement rather than bound.
std::string id_list(const std::vector<int64_t>& ids);

// Whether a deletion can be undone for a few seconds (store/clip_undo.hpp).
enum class Undo { No, Yes };

// Deletes the clips with these ids; gives the number of rows deleted. The rows are zeroed at
// once; their picture files, the indexes' merges and the log are left to the erasure
// (store/erasure.hpp), from now on, or once the undo time is over. The caller holds the store
// lock and sends the events.
Result<int64_t> delete_clip_rows(Store& store, const std::vector<int64_t>& ids, int64_t now = 0, Undo undo = Undo::No);

// A clearing of the loose clips puts the kept ones back in a transaction of its own; one that
// a kill or a failure interrupted between the two is finished here: at the store's open, and
// before the next clearing. The caller holds the store lock.
Status finish_clearing(Store& store);

}  // namespace fen
