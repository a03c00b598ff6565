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
// Only picture clips have picture files (whatever writes `image` writes the kind "image", and a
// picture's kind never changes), so the partial index over them finds the files without
// reading the texts' rows.
constexpr const char* kAllPictures = "SELECT image FROM clips WHERE kind = 'image' AND image IS NOT NULL";
constexpr const char* kForeignKeysOff = "PRAGMA foreign_keys=OFF";
constexpr const char* kForeignKeysOn = "PRAGMA foreign_keys=ON";
// A clearing's pages fall free as they are, and the erasure overwrites every free page
// afterwards (store/erasure.hpp); ON is how the store runs otherwise.
constexpr const char* kFreePagesAsTheyAre = "PRAGMA secure_delete=FAST";
constexpr const char* kZeroFreedPages = "PRAGMA secure_delete=ON";
// The clearing's own triggers out of the way, so that SQLite empties each table whole; the
// indexes' contents go with 'delete-all'.
constexpr const char* kDropDeleteTriggers = "DROP TRIGGER IF EXISTS clips_ad; DROP TRIGGER IF EXISTS picture_text_ad;";
constexpr const char* kEmptyClips =
    "DELETE FROM picture_text; INSERT INTO picture_text_fts(picture_text_fts) VALUES('delete-all'); "
    "DELETE FROM clip_formats; DELETE FROM clips; INSERT INTO clips_fts(clips_fts) VALUES('delete-all');";
constexpr const char* kDropDeleteTrigger = "DROP TRIGGER IF EXISTS clips_ad";
// Clearing the loose clips when fewer stay than go: the clips that stay are set aside in a
// table of the database (so that a kill between the two transactions loses none of them), the
// tables emptied as for everything, and in a second transaction the kept clips are put back
// with their ids, then indexed whole and counted anew.
constexpr const char* kFindKeptAside = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'clearing_kept'";
constexpr const char* kSetKeptAside =
    "CREATE TABLE main.clearing_kept AS SELECT * FROM clips WHERE pinned != 0 OR folder_id IS NOT NULL";
constexpr const char* kCountKept = "SELECT count(*) FROM main.clearing_kept";
constexpr const char* kLoosePictures =
    "SELECT image FROM clips WHERE kind = 'image' AND image IS NOT NULL AND id NOT IN (SELECT id FROM main.clearing_kept)";
constexpr const char* kEmptyClipsButKept =
    "DELETE FROM picture_text WHERE clip_id NOT IN (SELECT id FROM main.clearing_kept); "
    "INSERT INTO picture_text_fts(picture_text_fts) VALUES('delete-all'); "
    "DELETE FROM clip_formats WHERE clip_id NOT IN (SELECT id FROM main.clearing_kept); "
    "DELETE FROM clips; INSERT INTO clips_fts(clips_fts) VALUES('delete-all');";
constexpr const char* kPutKeptBack =
    "DROP TRIGGER IF EXISTS clips_ai; INSERT INTO clips SELECT * FROM main.clearing_kept; "
    "INSERT INTO clips_fts(clips_fts) VALUES('rebuild'); INSERT INTO picture_text_fts(picture_text_fts) VALUES('rebuild');";
constexpr const char* kDropKeptAside = "DROP TABLE main.clearing_kept";
// For the choice of the way to clear, read from the counts and the index on folder_id rather
// than from the rows: the clips, and the loose ones (neither pinned nor filed).
constexpr const char* kCountedClips = "SELECT COALESCE(SUM(clips), 0) FROM clip_counts";
constexpr const char* kCountedLoose =
    "SELECT (SELECT COALESCE(SUM(clips) - SUM(pinned), 0) FROM clip_counts) - "
    "(SELECT count(*) FROM clips WHERE folder_id IN (SELECT id FROM folders) AND +pinned = 0)";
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

// For the time of a clearing: foreign keys off (they can only be switched outside a
// transaction), and the pages that fall free left as they are.
Status enter_clearing_mode(Db& db) {
    if (auto r = db.exec(kForeignKeysOff); !r) return r;
    if (auto r = db.exec(kFreePagesAsTheyAre); !r) {
        (void)db.exec(kForeignKeysOn);
        return r;
    }
    return {};
}
struct LeaveClearingMode {
    Db& db;
    ~LeaveClearingMode() {
        (void)db.exec(kZeroFreedPages);
        (void)db.exec(kForeignKeysOn);
    }
};

Result<bool> kept_aside(Db& db) {
    auto find = db.prepare(kFindKeptAside);
    if (!find) return tl::unexpected(find.error());
    return find->step();
}

// The second transaction of a clearing of the loose clips. Apart from the first, so that the
// pages the first let fall free are new pages to this one, which SQLite fills from zeros when
// it takes them again; a page taken again within the transaction that freed it keeps what it
// held wherever the new content does not cover it (the end of a long text's last page). The
// pages this one lets fall free hold kept clips only.
Status put_kept_back(Db& db) {
    auto tx = Transaction::begin(db);
    if (!tx) return tl::unexpected(tx.error());
    if (auto r = set_count_triggers_aside(db); !r) return r;
    if (auto r = db.exec(kPutKeptBack); !r) return r;
    if (auto r = db.exec(kClipsInsertTrigger); !r) return r;
    if (auto r = recount_clips(db); !r) return r;
    // Last, so that none of the pages it lets fall free is taken again by this transaction.
    if (auto r = db.exec(kDropKeptAside); !r) return r;
    return tx->commit();
}

// Every clip at once, or every loose one with the clips that stay set aside and put back
// (kEmptyClipsButKept). With no trigger and no foreign key looking at its rows, SQLite empties a
// table page by page instead of row by row through its five indexes; the full-text indexes are
// emptied whole. The pages fall free without being zeroed: the erasure overwrites them in the
// background. So that no page freed here is taken again by this transaction (it would keep its
// old content where new content does not cover it), everything the transaction writes at length
// comes before the first page falls free: the clips set aside, the erasure's marker. After it,
// only the triggers and the indexes' small records are written, each in a page that SQLite
// zeroes first. The pictures' texts and the kept formats, the tables that refer to clips, go
// first; the counts are counted anew in the same transaction and the triggers put back before
// it ends.
enum class Keep { Nothing, PinnedAndFiled };

Result<int64_t> empty_clips(Store& store, Keep keep) {
    const bool all = keep == Keep::Nothing;
    if (auto r = enter_clearing_mode(store.db); !r) return tl::unexpected(r.error());
    LeaveClearingMode leave{store.db};
    auto tx = Transaction::begin(store.db);
    if (!tx) return tl::unexpected(tx.error());
    auto total = store.db.number(kCountAll);
    if (!total) return tl::unexpected(total.error());
    int64_t removed = *total;
    if (removed == 0) return 0;
    if (!all) {
        if (auto r = store.db.exec(kSetKeptAside); !r) return tl::unexpected(r.error());
        auto kept = store.db.number(kCountKept);
        if (!kept) return tl::unexpected(kept.error());
        removed -= *kept;
    }
    Removal removal;
    auto pictures = read_picture_files(store.db, all ? kAllPictures : kLoosePictures);
    if (!pictures) return tl::unexpected(pictures.error());
    removal.picture_files = std::move(*pictures);
    // The full-text indexes are emptied whole, so no merge is left to do.
    removal.free_pages = true;
    if (auto r = mark_erasure_pending(store.db, removal); !r) return tl::unexpected(r.error());

    if (auto r = set_count_triggers_aside(store.db); !r) return tl::unexpected(r.error());
    if (auto r = store.db.exec(kDropDeleteTriggers); !r) return tl::unexpected(r.error());
    if (auto r = store.db.exec(all ? kEmptyClips : kEmptyClipsButKept); !r) return tl::unexpected(r.error());
    if (auto r = store.db.exec(kClipsDeleteTrigger); !r) return tl::unexpected(r.error());
    if (auto r = ensure_picture_text_schema(store.db); !r) return tl::unexpected(r.error());
    if (auto r = recount_clips(store.db); !r) return tl::unexpected(r.error());
    if (auto r = tx->commit(); !r) return tl::unexpected(r.error());
    note_removal(store, std::move(removal), 0);
    if (!all) {
        // A failure here leaves the kept clips aside for the next open, or the next clearing.
        if (auto r = put_kept_back(store.db); !r) return tl::unexpected(r.error());
    }
    return removed;
}

// While the vault is unlocked the opened texts follow deletions through the update hook, which
// a table emptied at once does not call: after a clearing they are wiped and opened anew (in
// the background) from the clips that stay.
Result<int64_t> reopen_texts(Store& store, Result<int64_t> cleared) {
    if (store.key.full()) {
        store.opened.drop(store);
        (void)store.opened.start(store);
    }
    return cleared;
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
Status finish_clearing(Store& store) {
    auto aside = kept_aside(store.db);
    if (!aside) return tl::unexpected(aside.error());
    if (!*aside) return {};
    if (auto r = enter_clearing_mode(store.db); !r) return r;
    LeaveClearingMode leave{store.db};
    return put_kept_back(store.db);
}

Result<int64_t> clear_history(Store& store, bool everything) {
    if (auto r = finish_clearing(store); !r) return tl::unexpected(r.error());
    // Cleared by hand, so cleared on the user's other computers too.
    if (store.sync_journal) {
        auto cleared = read_ids(store.db, everything ? kAllIds : kLooseIds);
        if (!cleared) return tl::unexpected(cleared.error());
        note_change(store, Synced::Clip, *cleared, Change::Deleted);
    }
    if (everything) return reopen_texts(store, empty_clips(store, Keep::Nothing));
    auto all = store.db.number(kCountedClips);
    if (!all) return tl::unexpected(all.error());
    auto loose = store.db.number(kCountedLoose);
    if (!loose) return tl::unexpected(loose.error());
    if (*all - *loose < *loose) return reopen_texts(store, empty_clips(store, Keep::PinnedAndFiled));
    auto ids = read_ids(store.db, kLooseIds);
    if (!ids) return tl::unexpected(ids.error());
    const auto staying = *all - static_cast<int64_t>(ids->size());
    return delete_rows(store, *ids, 0, Undo::No,
                       staying < static_cast<int64_t>(ids->size()) ? IndexUpdate::Rebuild : IndexUpdate::PerClip);
}

}  // namespace fen
