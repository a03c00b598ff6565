#pragma once
// What removing content leaves in the files, erased in the background in short steps.
//
// A deletion zeroes its rows at once (the connection runs with secure_delete). What stays is
// the full-text indexes, whose older segments keep a deleted text's words until every segment
// is merged, the picture files, kept while the deletion can still be undone, and the
// write-ahead log, whose earlier frames hold the pages as they were. Merging a whole index at
// once costs time in proportion to the index (a third of a second at 100,000 clips on two
// cores), all of it under the store lock; here it runs as FTS5's incremental merge, a bounded
// number of pages a step, with the store lock let go between steps, and the log copied back a
// step at a time so that it never grows long, then emptied.
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "store/db.hpp"

namespace fen {

struct Store;

// What one removal left, for note_removal.
struct Removal {
    bool clip_words = false;     // indexed text left clips_fts
    bool picture_words = false;  // recognised text left picture_text_fts
    std::vector<std::string> picture_files;  // base names whose files go at the erasure
};

// The erasure still to do; lives in the Store, under the store lock.
struct PendingErasure {
    Removal left;
    bool log = false;
    // Not before this time (an undo may still need what is left).
    int64_t not_before = 0;
    // A merge of the clips' (or the pictures') index has been started and goes on.
    bool clip_merge_started = false;
    bool picture_merge_started = false;

    bool empty() const { return !log && !left.clip_words && !left.picture_words && left.picture_files.empty(); }
};

// Adds what a removal left to the erasure, which starts at `not_before` at the earliest (later
// when an earlier removal asked for later).
void note_removal(Store& store, Removal removal, int64_t not_before);

// One bounded step of the erasure. The caller holds the store lock for the step only.
struct ErasureStep {
    enum class State { Idle, Waiting, More } state = State::Idle;
    int64_t wait_until = 0;  // for Waiting
};
Result<ErasureStep> erase_step(Store& store, int64_t now);

// Every step at once, whatever the time: at the store's end, and for tests.
Status erase_everything_now(Store& store);

}  // namespace fen
