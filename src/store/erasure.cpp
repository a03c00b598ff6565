#include "store/erasure.hpp"

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "store/clip_undo.hpp"
#include "store/picture_files.hpp"
#include "store/store.hpp"
#include "store/wipe.hpp"

namespace fen {

namespace {

// Leaf pages merged a step: a millisecond or two of work (about 2.5 ms for 64 pages at 100,000
// clips on a loaded machine, where a step preempted once or twice can take several times its
// work), so that a step stays far below the 20 ms that a command or a capture may wait. A
// negative budget starts merging every segment into one (what 'optimize' does at once);
// positive ones go on with that merge. In the merged segment a deleted text's entries are left
// out.
constexpr int kMergePages = 32;
constexpr const char* kStartClipMerge = "INSERT INTO clips_fts(clips_fts, rank) VALUES('merge', ?1)";
constexpr const char* kStartPictureMerge = "INSERT INTO picture_text_fts(picture_text_fts, rank) VALUES('merge', ?1)";
// Pages written to the log before it is copied (1 MiB with pages of 4 KiB, 2 to 3 ms of copying
// at 100,000 clips): a merge step writes about twice the leaf pages it merges (the merged ones
// and the ones that fall free, zeroed), a step of the free pages' overwriting the pages it takes
// or gives back.
constexpr int64_t kCopyPages = 256;
// Copies what the log holds into the database file, as far as no reader needs it, so that the
// log starts again from its beginning with the next write instead of growing step by step.
constexpr const char* kCopyLog = "PRAGMA wal_checkpoint(PASSIVE)";

// Pictures whose files are removed a step: a large file's removal frees its blocks on the
// spot, which a clearing of many pictures would otherwise pay for all at once.
constexpr size_t kPicturesPerStep = 16;

// The free pages' overwriting: free pages taken into a table of zeros, this many a step (half
// a MiB with pages of 4 KiB: a millisecond or two of writing, and as much to copy the log), and
// the table's rows given back one a step, each of its pages zeroed as it falls free (the
// connection runs with secure_delete). A page given back has no old content left even where a
// row of zeros did not fill it to its end. Taking more pages than are free only lengthens the
// file by a page or two, which falls free zeroed with the rest.
constexpr int64_t kScrubPages = 128;
constexpr const char* kFreePages = "PRAGMA freelist_count";
constexpr const char* kPageSize = "PRAGMA page_size";
constexpr const char* kMakeZeros = "CREATE TABLE IF NOT EXISTS erasure_zeros (id INTEGER PRIMARY KEY, zeros BLOB NOT NULL)";
constexpr const char* kTakeFreePages = "INSERT INTO erasure_zeros(zeros) VALUES (zeroblob(?1))";
constexpr const char* kLastZeros = "SELECT max(id) FROM erasure_zeros";
constexpr const char* kGiveBack = "DELETE FROM erasure_zeros WHERE id = ?1";
constexpr const char* kDropZeros = "DROP TABLE IF EXISTS erasure_zeros";

// The row of zeros to give back next; none when all are back. The statement is done with
// before the row's deletion.
Result<std::optional<int64_t>> last_zeros(Db& db) {
    auto last = db.prepare(kLastZeros);
    if (!last) return tl::unexpected(last.error());
    auto row = last->step();
    if (!row) return tl::unexpected(row.error());
    return *row ? last->int64_or_null(0) : std::nullopt;
}

// One step of the free pages' overwriting; gives whether it goes on.
Result<bool> overwrite_free_pages(Db& db, PendingErasure& p) {
    if (auto r = db.exec(kMakeZeros); !r) return tl::unexpected(r.error());
    if (!p.giving_back) {
        auto free = db.number(kFreePages);
        if (!free) return tl::unexpected(free.error());
        if (*free > 0) {
            auto page = db.number(kPageSize);
            if (!page) return tl::unexpected(page.error());
            // An overflow page holds its page less the link to the next one.
            auto take = db.prepare(kTakeFreePages);
            if (!take) return tl::unexpected(take.error());
            take->bind(1, std::min(*free, kScrubPages) * (*page - 4));
            if (auto r = take->run(); !r) return tl::unexpected(r.error());
            return true;
        }
        p.giving_back = true;
    }
    auto last = last_zeros(db);
    if (!last) return tl::unexpected(last.error());
    if (*last) {
        auto give = db.prepare(kGiveBack);
        if (!give) return tl::unexpected(give.error());
        give->bind(1, **last);
        if (auto r = give->run(); !r) return tl::unexpected(r.error());
        return true;
    }
    if (auto r = db.exec(kDropZeros); !r) return tl::unexpected(r.error());
    p.giving_back = false;
    return false;
}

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

// The marker: the picture files still to remove, as a JSON array of their base names.
constexpr const char* kReadMark = "SELECT value FROM settings WHERE key = 'erasurePending'";
constexpr const char* kWriteMark =
    "INSERT INTO settings(key, value) VALUES ('erasurePending', ?1) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kUnmark = "DELETE FROM settings WHERE key = 'erasurePending'";

// The marker's picture files; none when there is no marker. A marker that does not read still
// counts as pending.
Result<std::optional<std::vector<std::string>>> read_mark(Db& db) {
    auto stmt = db.prepare(kReadMark);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::optional<std::vector<std::string>>();
    std::vector<std::string> pictures;
    auto value = nlohmann::json::parse(stmt->text(0), nullptr, false);
    if (value.is_array()) {
        for (const auto& name : value) {
            if (name.is_string()) pictures.push_back(name.get<std::string>());
        }
    }
    return std::optional(std::move(pictures));
}

Status unmark(Store& store) {
    if (!store.erasure.marked) return {};
    if (auto r = store.db.exec(kUnmark); !r) return r;
    store.erasure.marked = false;
    return {};
}

}  // namespace

Status mark_erasure_pending(Db& db, const Removal& removal) {
    auto pending = read_mark(db);
    if (!pending) return tl::unexpected(pending.error());
    nlohmann::json pictures = nlohmann::json::array();
    for (const auto& name : pending->value_or(std::vector<std::string>{})) pictures.push_back(name);
    for (const auto& name : removal.picture_files) pictures.push_back(name);
    auto stmt = db.prepare(kWriteMark);
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, pictures.dump());
    return stmt->run();
}

Status resume_erasure(Store& store) {
    auto pending = read_mark(store.db);
    if (!pending) return tl::unexpected(pending.error());
    if (!*pending) return {};
    note_removal(store, Removal{true, true, std::move(**pending), true}, 0);
    return {};
}

void note_removal(Store& store, Removal removal, int64_t not_before) {
    PendingErasure& p = store.erasure;
    p.left.clip_words = p.left.clip_words || removal.clip_words;
    p.left.picture_words = p.left.picture_words || removal.picture_words;
    for (auto& name : removal.picture_files) p.left.picture_files.push_back(std::move(name));
    // Pages that fall free after the overwriting has passed them are free pages like the others.
    if (removal.free_pages) {
        p.left.free_pages = true;
        p.giving_back = false;
    }
    p.log = true;
    p.marked = true;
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
    // A step of its own: the copy's time grows with what was written, and the writing's with
    // the pages merged or overwritten, so that neither adds to the other's hold of the store.
    // Once the steps wrote a MiB or so, and once they are all done: a copy waits for two syncs to
    // the disk, which on a disk busy with other work can take longer than the copy itself.
    const bool writing_left = p.left.clip_words || p.left.picture_words || p.left.free_pages;
    if (p.uncopied_pages >= kCopyPages || (p.uncopied_pages > 0 && !writing_left)) {
        (void)copy_log(store.db);
        p.uncopied_pages = 0;
        return more;
    }
    if (p.left.clip_words) {
        auto going = merge_step(store.db, kStartClipMerge, p.clip_merge_started);
        if (!going) return tl::unexpected(going.error());
        if (!*going) p.left.clip_words = p.clip_merge_started = false;
        p.uncopied_pages += 2 * kMergePages;
        return more;
    }
    if (p.left.picture_words) {
        auto going = merge_step(store.db, kStartPictureMerge, p.picture_merge_started);
        if (!going) return tl::unexpected(going.error());
        if (!*going) p.left.picture_words = p.picture_merge_started = false;
        p.uncopied_pages += 2 * kMergePages;
        return more;
    }
    // After the merges, which let pages fall free too (zeroed).
    if (p.left.free_pages) {
        auto going = overwrite_free_pages(store.db, p);
        if (!going) return tl::unexpected(going.error());
        if (!*going) p.left.free_pages = false;
        p.uncopied_pages += kScrubPages;
        return more;
    }
    if (!p.left.picture_files.empty()) {
        auto& files = p.left.picture_files;
        const auto end = files.begin() + static_cast<std::ptrdiff_t>(std::min(files.size(), kPicturesPerStep));
        for (auto it = files.begin(); it != end; ++it) remove_picture_files(store, *it);
        files.erase(files.begin(), end);
        return more;
    }
    // The marker goes before the log is emptied, so that its own deletion leaves no frame.
    if (auto r = unmark(store); !r) return tl::unexpected(r.error());
    // A reader in another process can keep the log from being emptied; the next step tries again.
    if (auto r = empty_log(store.db); !r) return more;
    p.log = false;
    return ErasureStep{};
}

Status erase_everything_now(Store& store) {
    PendingErasure& p = store.erasure;
    p.not_before = 0;
    while (p.steps_left()) {
        if (auto step = erase_step(store, 0); !step) return tl::unexpected(step.error());
    }
    forget_deleted(store);
    if (auto r = unmark(store); !r) return r;
    if (!p.log) return {};
    if (auto r = empty_log(store.db); !r) return r;
    p.log = false;
    return {};
}

}  // namespace fen
