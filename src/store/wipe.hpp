#pragma once
// What the store does so that content it no longer holds leaves no copy in the data folder's
// files, and the closing of the store that removes its log.
#include "base/error.hpp"
#include "store/db.hpp"
#include "store/store.hpp"

namespace fen {

// Whether the content just removed had words in the full-text index: a text clip while the
// vault is off. Sealed clips and pictures have none.
enum class IndexedWords { None, Some };

// After clips were deleted or sealed, or the vault record replaced. The rows themselves are
// zeroed as they go (the connection runs with secure_delete). What remains is the full-text
// index, whose segments keep a deleted text's words with their positions until all segments
// are merged into one, and the write-ahead log, whose earlier frames still hold the pages as
// they were. The caller holds the store lock. The merge costs time in proportion to the whole
// index, so it runs only when words were removed.
Status wipe_removed(Db& db, IndexedWords removed);

// Copies the log into the database file and truncates it to nothing.
Status empty_log(Db& db);

// The end of the store's life: the opened texts and the key wiped and the connection closed,
// which folds the log into the database file and removes it with its shared-memory file. The
// store is not used again; no statement of the caller's may still be prepared (SQLite would
// keep the connection, and the log, until it is finalized).
void close_store(Store& store);

}  // namespace fen
