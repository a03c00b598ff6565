#include "store/wipe.hpp"

#include "store/erasure.hpp"
#include "store/log_copy.hpp"

namespace fen {
namespace {

// Merges every segment into one and leaves out the deleted entries on the way.
constexpr const char* kMergeIndex = "INSERT INTO clips_fts(clips_fts) VALUES('optimize')";
// Gives one row: whether a reader or writer kept it from finishing, the log's frames and the
// frames copied.
constexpr const char* kTruncateLog = "PRAGMA wal_checkpoint(TRUNCATE)";

}  // namespace

Status empty_log(Db& db) {
    auto checkpoint = db.prepare(kTruncateLog);
    if (!checkpoint) return tl::unexpected(checkpoint.error());
    auto row = checkpoint->step();
    if (!row) return tl::unexpected(row.error());
    if (*row && checkpoint->int64(0) != 0) return fail("database is locked");
    return {};
}

Status wipe_removed(Db& db, IndexedWords removed) {
    if (removed == IndexedWords::Some) {
        if (auto r = db.exec(kMergeIndex); !r) return r;
    }
    return empty_log(db);
}

void close_store(Store& store) {
    // Then the store's connection is the file's last, which removes the log as it closes.
    close_log_copies(*store.log_copies);
    // What the erasure had still to do, whatever the undo time left.
    (void)erase_everything_now(store);
    store.opened.drop(store);
    store.key.clear();
    store.db = Db();
}

}  // namespace fen
