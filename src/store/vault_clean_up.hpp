#pragma once
// The clean-up that follows the sealing of the history. Once the vault is on, the plain history
// can still be on the disk in three places: the plain picture files beside their sealed copies,
// the full-text indexes' blocks (which keep every word with its row and position until they are
// rebuilt) and the write-ahead log's earlier frames. The sealing transaction writes a marker
// row with the rest, and the marker goes only once every step below has succeeded; the store
// finishes a clean-up it finds pending at every open, so that neither a kill nor a full disk
// leaves that history behind for good.
#include <functional>

#include "base/error.hpp"
#include "store/db.hpp"
#include "store/store.hpp"

namespace fen {

// The steps in their order, each named by what is done once it has passed.
enum class CleanUpStep { Committed, PicturesRemoved, IndexRebuilt, PictureTextIndexRebuilt, LogEmptied, Finished };

// Told after each step; a test stops the process there to show that the next open finishes.
using CleanUpObserver = std::function<void(CleanUpStep)>;

// Writes the marker; part of the caller's sealing transaction.
Status mark_clean_up_pending(Db& db);

// Whether a clean-up is still to be finished. A failed read counts as pending.
bool clean_up_pending(Db& db);

// Finishes a pending clean-up; does nothing when none is. Each step's failure ends it with that
// step's error text and leaves the marker for the next try. The caller holds the store lock and
// no statement of its own is open (the log can only be emptied with no reader).
Status finish_clean_up(Store& store, const CleanUpObserver& observer = {});

}  // namespace fen
