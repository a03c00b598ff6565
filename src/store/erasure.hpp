#pragma once
// What removing content leaves in the files, erased in the background in short steps.
//
// A deletion zeroes its rows at once (the connection runs with secure_delete). What stays is
// the full-text indexes, whose older segments keep a deleted text's words until every segment
// is merged, the picture files, kept while the deletion can still be undone, and the
// write-ahead log, whose earlier frames hold the pages as they were. Merging a whole index at
// once costs time in proportion to the index (a third of a second at 100,000 clips on two
// cores), all of it under the store lock; here it runs as FTS5's incremental merge, a bounded
// number of pages a step, with the store lock let go between steps, and the log copied back now
// and then so that it never grows long, then emptied: by the erasure thread with a connection
// of its own, outside the store lock (LogCopies::ByCaller).
//
// A clearing of the history lets its pages fall free without zeroing them (writing every page
// of a large history twice, to the log and back, cost more than the rest of the clearing); the
// erasure then overwrites every free page, a bounded number a step: it takes them all into a
// table of zeros, then gives them back, zeroed again as they fall free.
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
    bool free_pages = false;  // pages fell free without being zeroed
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
    // The marker row (mark_erasure_pending) is there, and goes once the erasure is done.
    bool marked = false;
    // Every free page has been taken into the table of zeros, which now gives them back.
    bool giving_back = false;
    // About how many pages the steps wrote to the log since it was last copied into the
    // database file.
    int64_t uncopied_pages = 0;
    // Removals noted so far: a log emptied outside the store lock counts for those before it.
    uint64_t noted = 0;

    // Whether anything but emptying the log is left.
    bool steps_left() const {
        return left.clip_words || left.picture_words || !left.picture_files.empty() || left.free_pages || uncopied_pages > 0;
    }
    bool empty() const { return !log && !steps_left(); }
};

// Writes (or adds to) the marker row that says an erasure is still to do, with the removal's
// picture files; part of the removing transaction, so that a kill before the erasure ends
// leaves it pending for the next open (resume_erasure) rather than undone for good. Written
// before the transaction lets any page fall free.
Status mark_erasure_pending(Db& db, const Removal& removal);

// At the store's open: an erasure a kill left pending is taken up again, in full (the index
// merges, the free pages, the marked picture files, the log) and from now on, in the
// background as any other.
// The undo's copies did not outlive the process, so nothing waits for them.
Status resume_erasure(Store& store);

// Adds what a removal left to the erasure, which starts at `not_before` at the earliest (later
// when an earlier removal asked for later).
void note_removal(Store& store, Removal removal, int64_t not_before);

// Where a step's copies of the log into the database file run: within the step, on the store's
// connection, or left to the caller (State::CopyLog), who makes them with a connection of its own
// outside the store lock (store/log_copy.hpp): a copy waits for the disk, which, busy with other
// work, can take longer than any step should hold the store.
enum class LogCopies { InStep, ByCaller };

// One bounded step of the erasure: a part of an index's merge, of the free pages' overwriting,
// the removal of some picture files, or the copy of what the steps before wrote to the log. The
// caller holds the store lock for the step only.
struct ErasureStep {
    enum class State { Idle, Waiting, More, CopyLog } state = State::Idle;
    int64_t wait_until = 0;  // for Waiting
    // For CopyLog: the last copy, which empties the log; the caller then says log_emptied.
    bool empty_log = false;
    uint64_t noted = 0;
};
Result<ErasureStep> erase_step(Store& store, int64_t now, LogCopies copies = LogCopies::InStep);

// After the caller emptied the log for a CopyLog step: the erasure is done, unless a removal
// came in the meantime.
void log_emptied(Store& store, const ErasureStep& step);

// Every step at once, whatever the time: at the store's end, and for tests.
Status erase_everything_now(Store& store);

}  // namespace fen
