#include "store/clip_delete.hpp"

#include "store/clip_counts.hpp"
#include "store/clip_ops.hpp"
#include "store/picture_text.hpp"
#include "store/sync_journal.hpp"

namespace fen {

namespace {

constexpr const char* kAllIds = "SELECT id FROM clips";
constexpr const char* kLooseIds = "SELECT id FROM clips WHERE pinned = 0 AND folder_id IS NULL";
constexpr const char* kCountAll = "SELECT count(*) FROM clips";
constexpr const char* kAllPictures = "SELECT image FROM clips WHERE image IS NOT NULL";
constexpr const char* kAnyText = "SELECT 1 FROM clips WHERE text IS NOT NULL LIMIT 1";
constexpr const char* kAnyPictureText = "SELECT 1 FROM picture_text WHERE text IS NOT NULL AND text != '' LIMIT 1";
constexpr const char* kForeignKeysOff = "PRAGMA foreign_keys=OFF";
constexpr const char* kForeignKeysOn = "PRAGMA foreign_keys=ON";
constexpr const char* kEmptyClips =
    "DELETE FROM picture_text; DELETE FROM clip_formats; DROP TRIGGER IF EXISTS clips_ad; DELETE FROM clips; "
    "INSERT INTO clips_fts(clips_fts) VALUES('delete-all');";
constexpr const char* kDropDeleteTrigger = "DROP TRIGGER IF EXISTS clips_ad";
// Clearing the loose clips when fewer stay than go: the clips that stay are set aside in memory
// (temp_store is MEMORY), the table emptied at once as for everything, and they are put back
// with their ids, which indexes them and counts them again through the insert triggers.
constexpr const char* kSetKeptAside =
    "DROP TABLE IF EXISTS temp.kept_clips; "
    "CREATE TEMP TABLE kept_clips AS SELECT * FROM clips WHERE pinned != 0 OR folder_id IS NOT NULL";
// Served by the indexes on pinned and on folder_id, without reading the rows of the loose clips.
constexpr const char* kCountLoose =
    "SELECT (SELECT count(*) FROM clips WHERE pinned = 0) - "
    "(SELECT count(*) FROM clips WHERE folder_id IS NOT NULL AND pinned = 0)";
constexpr const char* kCountKept = "SELECT count(*) FROM temp.kept_clips";
constexpr const char* kLoosePictures =
    "SELECT image FROM clips WHERE image IS NOT NULL AND id NOT IN (SELECT id FROM temp.kept_clips)";
constexpr const char* kAnyLooseText =
    "SELECT 1 FROM clips WHERE text IS NOT NULL AND pinned = 0 AND folder_id IS NULL LIMIT 1";
constexpr const char* kAnyLoosePictureText =
    "SELECT 1 FROM picture_text WHERE text IS NOT NULL AND text != '' AND clip_id NOT IN (SELECT id FROM "
    "temp.kept_clips) LIMIT 1";
constexpr const char* kEmptyClipsButKept =
    "DELETE FROM picture_text WHERE clip_id NOT IN (SELECT id FROM temp.kept_clips); "
    "DELETE FROM clip_formats WHERE clip_id NOT IN (SELECT id FROM temp.kept_clips); "
    "DROP TRIGGER IF EXISTS clips_ad; DELETE FROM clips; INSERT INTO clips_fts(clips_fts) VALUES('delete-all'); "
    "INSERT INTO clips SELECT * FROM temp.kept_clips; DROP TABLE temp.kept_clips;";
// Builds the index from the clips that stay (an external-content index reads them from clips).
constexpr const char* kRebuildIndex = "INSERT INTO clips_fts(clips_fts) VALUES('rebuild')";

// Whether any of the clips has words in the full-text index. The statement is done with
// before the deletion: one left open would keep the deletion's transaction open too.
Result<bool> has_indexed_words(Db& db, const std::string& list) {
    auto indexed = db.prepare("SELECT 1 FROM clips WHERE text IS NOT NULL AND id IN (" + list + ") LIMIT 1");
    if (!indexed) return tl::unexpected(indexed.error());
    return indexed->step();
}

Result<std::vector<int64_t>> read_ids(Db& db, const char* sql) {
    auto select = db.prepare(sql);
    if (!select) return tl::unexpected(select.error());
    std::vector<int64_t> ids;
    while (true) {
        auto row = select->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return ids;
        ids.push_back(select->int64(0));
    }
}

// The picture files of the clips that `sql` selects (their `image` column).
Result<std::vector<std::string>> read_picture_files(Db& db, const std::string& sql) {
    auto select = db.prepare(sql);
    if (!select) return tl::unexpected(select.error());
    std::vector<std::string> files;
    while (true) {
        auto row = select->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return files;
        files.push_back(select->text(0));
    }
}

Result<int64_t> count_of(Db& db, const char* sql) {
    auto stmt = db.prepare(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    return *row ? stmt->int64(0) : 0;
}

// Taking each text's words out of the index costs a tokenizing of that text; building the
// index from the clips that stay costs one of each of those. The cheaper one is taken.
enum class IndexUpdate { PerClip, Rebuild };

Result<int64_t> delete_rows(Store& store, const std::vector<int64_t>& ids, int64_t now, Undo undo, IndexUpdate index) {
    if (ids.empty()) return 0;
    std::string list = id_list(ids);
    Removal removal;
    auto files = read_picture_files(store.db, std::string(kAllPictures) + " AND id IN (" + list + ")");
    if (!files) return tl::unexpected(files.error());
    removal.picture_files = std::move(*files);
    auto words = has_indexed_words(store.db, list);
    if (!words) return tl::unexpected(words.error());
    auto picture_words = has_picture_words(store.db, list);
    if (!picture_words) return tl::unexpected(picture_words.error());
    removal.clip_words = *words;
    removal.picture_words = *picture_words;

    auto tx = Transaction::begin(store.db);
    if (!tx) return tl::unexpected(tx.error());
    const int64_t until = now + kUndoMs;
    if (undo == Undo::Yes) {
        if (auto r = keep_deleted(store, ids, list, until); !r) return tl::unexpected(r.error());
    }
    if (auto r = mark_erasure_pending(store.db, removal); !r) return tl::unexpected(r.error());
    if (index == IndexUpdate::Rebuild) {
        if (auto r = store.db.exec(kDropDeleteTrigger); !r) return tl::unexpected(r.error());
    }
    auto del = store.db.prepare("DELETE FROM clips WHERE id IN (" + list + ")");
    if (!del) return tl::unexpected(del.error());
    if (auto r = del->run(); !r) return tl::unexpected(r.error());
    int64_t deleted = store.db.changes();
    if (index == IndexUpdate::Rebuild) {
        if (auto r = store.db.exec(kRebuildIndex); !r) return tl::unexpected(r.error());
        if (auto r = store.db.exec(kClipsDeleteTrigger); !r) return tl::unexpected(r.error());
    }
    if (auto r = tx->commit(); !r) {
        if (undo == Undo::Yes) forget_deleted(store);
        return tl::unexpected(r.error());
    }
    if (deleted > 0) note_removal(store, std::move(removal), undo == Undo::Yes ? until : now);
    return deleted;
}

// Every clip at once, or every loose one with the clips that stay set aside and put back
// (kEmptyClipsButKept). With no trigger and no foreign key looking at its rows, SQLite empties a
// table page by page (each page zeroed, with secure_delete) instead of row by row through its
// five indexes: a tenth of the time at 100,000 clips. The pictures' texts and the kept formats,
// the tables that refer to clips, go first; the index and the counts are emptied in the same
// transaction and the triggers put back before it ends. Foreign keys can only be switched
// outside a transaction.
enum class Keep { Nothing, PinnedAndFiled };

Result<int64_t> empty_clips(Store& store, Keep keep) {
    const bool all = keep == Keep::Nothing;
    if (auto r = store.db.exec(kForeignKeysOff); !r) return tl::unexpected(r.error());
    struct KeysBack {
        Db& db;
        ~KeysBack() { (void)db.exec(kForeignKeysOn); }
    } keys_back{store.db};
    auto tx = Transaction::begin(store.db);
    if (!tx) return tl::unexpected(tx.error());
    auto total = count_of(store.db, kCountAll);
    if (!total) return tl::unexpected(total.error());
    int64_t removed = *total;
    if (!all) {
        if (auto r = store.db.exec(kSetKeptAside); !r) return tl::unexpected(r.error());
        auto kept = count_of(store.db, kCountKept);
        if (!kept) return tl::unexpected(kept.error());
        removed -= *kept;
    }
    Removal removal;
    auto pictures = read_picture_files(store.db, all ? kAllPictures : kLoosePictures);
    if (!pictures) return tl::unexpected(pictures.error());
    removal.picture_files = std::move(*pictures);
    auto words = count_of(store.db, all ? kAnyText : kAnyLooseText);
    if (!words) return tl::unexpected(words.error());
    auto picture_words = count_of(store.db, all ? kAnyPictureText : kAnyLoosePictureText);
    if (!picture_words) return tl::unexpected(picture_words.error());
    removal.clip_words = *words > 0;
    removal.picture_words = *picture_words > 0;

    if (removed > 0) {
        if (auto r = mark_erasure_pending(store.db, removal); !r) return tl::unexpected(r.error());
    }
    if (auto r = zero_counts_for_clearing(store.db); !r) return tl::unexpected(r.error());
    if (auto r = store.db.exec(all ? kEmptyClips : kEmptyClipsButKept); !r) return tl::unexpected(r.error());
    if (auto r = store.db.exec(kClipsDeleteTrigger); !r) return tl::unexpected(r.error());
    if (auto r = restore_count_triggers(store.db); !r) return tl::unexpected(r.error());
    if (auto r = tx->commit(); !r) return tl::unexpected(r.error());
    if (removed > 0) note_removal(store, std::move(removal), 0);
    return removed;
}

}  // namespace

std::string id_list(const std::vector<int64_t>& ids) {
    std::string list;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i) list += ',';
        list += std::to_string(ids[i]);
    }
    return list;
}

Result<int64_t> delete_clip_rows(Store& store, const std::vector<int64_t>& ids, int64_t now, Undo undo) {
    return delete_rows(store, ids, now, undo, IndexUpdate::PerClip);
}

// Never undone: the user confirmed it, and asked for the history to go now. The erasure
// starts at once.
Result<int64_t> clear_history(Store& store, bool everything) {
    // Cleared by hand, so cleared on the user's other computers too.
    if (store.sync_journal) {
        auto cleared = read_ids(store.db, everything ? kAllIds : kLooseIds);
        if (!cleared) return tl::unexpected(cleared.error());
        note_change(store, Synced::Clip, *cleared, Change::Deleted);
    }
    // While the vault is unlocked the opened texts follow deletions row by row (through the
    // update hook, which a table emptied at once does not call).
    if (everything && !store.key.full()) return empty_clips(store, Keep::Nothing);
    auto all = count_of(store.db, kCountAll);
    if (!all) return tl::unexpected(all.error());
    if (!everything && !store.key.full()) {
        auto loose = count_of(store.db, kCountLoose);
        if (!loose) return tl::unexpected(loose.error());
        if (*all - *loose < *loose) return empty_clips(store, Keep::PinnedAndFiled);
    }
    auto ids = read_ids(store.db, everything ? kAllIds : kLooseIds);
    if (!ids) return tl::unexpected(ids.error());
    const auto staying = *all - static_cast<int64_t>(ids->size());
    return delete_rows(store, *ids, 0, Undo::No,
                       staying < static_cast<int64_t>(ids->size()) ? IndexUpdate::Rebuild : IndexUpdate::PerClip);
}

}  // namespace fen
