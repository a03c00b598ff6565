#include "store/erasure.hpp"

#include <algorithm>

#include "store/clip_undo.hpp"
#include "store/picture_files.hpp"
#include "store/store.hpp"
#include "store/wipe.hpp"

namespace fen {

namespace {

// Leaf pages merged a step: a few milliseconds of work on a slow machine. A negative budget
// starts merging every segment into one (what 'optimize' does at once); positive ones go on
// with that merge. In the merged segment a deleted text's entries are left out.
constexpr int kMergePages = 64;
constexpr const char* kStartClipMerge = "INSERT INTO clips_fts(clips_fts, rank) VALUES('merge', ?1)";
constexpr const char* kStartPictureMerge = "INSERT INTO picture_text_fts(picture_text_fts, rank) VALUES('merge', ?1)";
// Copies what the log holds into the database file, as far as no reader needs it, so that the
// log starts again from its beginning with the next write instead of growing step by step.
constexpr const char* kCopyLog = "PRAGMA wal_checkpoint(PASSIVE)";

// One step of an index's merge; gives whether the merge goes on. The command's own insert
// counts as one change; a step that merged anything changes many rows of the index.
Result<bool> merge_step(Db& db, const char* sql, bool& started) {
    auto stmt = db.prepare(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, int64_t{started ? kMergePages : -kMergePages});
    started = true;
    int64_t before = db.total_changes();
    if (auto r = stmt->run(); !r) return tl::unexpected(r.error());
    return db.total_changes() - before > 1;
}

Status copy_log(Db& db) {
    auto stmt = db.prepare(kCopyLog);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    return {};
}

}  // namespace

void note_removal(Store& store, Removal removal, int64_t not_before) {
    PendingErasure& p = store.erasure;
    p.left.clip_words = p.left.clip_words || removal.clip_words;
    p.left.picture_words = p.left.picture_words || removal.picture_words;
    for (auto& name : removal.picture_files) p.left.picture_files.push_back(std::move(name));
    p.log = true;
    p.not_before = std::max(p.not_before, not_before);
    // A merge started before this removal may already have passed the removed text's entries.
    if (removal.clip_words) p.clip_merge_started = false;
    if (removal.picture_words) p.picture_merge_started = false;
}

Result<ErasureStep> erase_step(Store& store, int64_t now) {
    PendingErasure& p = store.erasure;
    if (p.empty()) {
        // Nothing left to erase, but an undo's copy that has run out goes all the same.
        if (now >= p.not_before) forget_deleted(store);
        return ErasureStep{};
    }
    if (now < p.not_before) return ErasureStep{ErasureStep::State::Waiting, p.not_before};
    // The deleted clips can no longer come back: their copies for the undo go first.
    forget_deleted(store);
    const ErasureStep more{ErasureStep::State::More, 0};
    if (p.left.clip_words) {
        auto going = merge_step(store.db, kStartClipMerge, p.clip_merge_started);
        if (!going) return tl::unexpected(going.error());
        if (!*going) p.left.clip_words = p.clip_merge_started = false;
        (void)copy_log(store.db);
        return more;
    }
    if (p.left.picture_words) {
        auto going = merge_step(store.db, kStartPictureMerge, p.picture_merge_started);
        if (!going) return tl::unexpected(going.error());
        if (!*going) p.left.picture_words = p.picture_merge_started = false;
        (void)copy_log(store.db);
        return more;
    }
    if (!p.left.picture_files.empty()) {
        for (const auto& name : p.left.picture_files) remove_picture_files(store, name);
        p.left.picture_files.clear();
        return more;
    }
    // A reader in another process can keep the log from being emptied; the next step tries again.
    if (auto r = empty_log(store.db); !r) return more;
    p.log = false;
    return ErasureStep{};
}

Status erase_everything_now(Store& store) {
    PendingErasure& p = store.erasure;
    p.not_before = 0;
    while (p.left.clip_words || p.left.picture_words || !p.left.picture_files.empty()) {
        if (auto step = erase_step(store, 0); !step) return tl::unexpected(step.error());
    }
    forget_deleted(store);
    if (!p.log) return {};
    if (auto r = empty_log(store.db); !r) return r;
    p.log = false;
    return {};
}

}  // namespace fen
