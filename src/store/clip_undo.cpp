/*
 * Keeps copies of deleted clips in three temporary tables and puts them back while the undo time
 * runs. keep_deleted fills the tables and then records the deadline and ids in `store.deleted`;
 * restore_deleted checks that record, adjusts the copies to what main holds now and inserts them
 * within a savepoint. forget_deleted drops the tables and clears the record. The copies of one
 * deletion are held at a time.
 */
#include "store/clip_undo.hpp"

#include <algorithm>
#include <vector>

#include "store/store.hpp"
#include "store/sync_journal.hpp"

namespace fen {

namespace {

constexpr const char* kDrop =
    "DROP TABLE IF EXISTS temp.undo_clips; DROP TABLE IF EXISTS temp.undo_picture_text; "
    "DROP TABLE IF EXISTS temp.undo_clip_formats;";
// The copies take over the column order of the main tables, which the "INSERT … SELECT *" lines of
// kRestore count on.
constexpr const char* kKeep =
    "CREATE TEMP TABLE undo_clips AS SELECT * FROM main.clips WHERE id IN ({ids});"
    "CREATE TEMP TABLE undo_picture_text AS SELECT * FROM main.picture_text WHERE clip_id IN ({ids});"
    "CREATE TEMP TABLE undo_clip_formats AS SELECT * FROM main.clip_formats WHERE clip_id IN ({ids});";
// A clip copied again since has its hash; a new clip may have taken a deleted id (ids are the
// table's rowids, given anew from the largest one): that clip comes back under a new id.
constexpr const char* kRestore =
    "DELETE FROM temp.undo_clips WHERE hash IN (SELECT hash FROM main.clips);"
    "UPDATE temp.undo_clips SET folder_id = NULL WHERE folder_id NOT IN (SELECT id FROM main.folders);"
    "CREATE TEMP TABLE undo_moved AS SELECT id AS old, (SELECT max(id) FROM main.clips) + row_number() OVER (ORDER BY id) AS new "
    "FROM temp.undo_clips WHERE id IN (SELECT id FROM main.clips);"
    "UPDATE temp.undo_clips SET id = (SELECT new FROM temp.undo_moved WHERE old = id) WHERE id IN (SELECT old FROM temp.undo_moved);"
    "UPDATE temp.undo_picture_text SET clip_id = (SELECT new FROM temp.undo_moved WHERE old = clip_id) "
    "WHERE clip_id IN (SELECT old FROM temp.undo_moved);"
    "UPDATE temp.undo_clip_formats SET clip_id = (SELECT new FROM temp.undo_moved WHERE old = clip_id) "
    "WHERE clip_id IN (SELECT old FROM temp.undo_moved);"
    "DROP TABLE temp.undo_moved;"
    "INSERT INTO main.clips SELECT * FROM temp.undo_clips;"
    "INSERT INTO main.picture_text SELECT * FROM temp.undo_picture_text WHERE clip_id IN (SELECT id FROM temp.undo_clips);"
    "INSERT INTO main.clip_formats SELECT * FROM temp.undo_clip_formats WHERE clip_id IN (SELECT id FROM temp.undo_clips);";
// Once kRestore has run, undo_clips holds just the rows that were put back, so its count is the
// number restored.
constexpr const char* kCount = "SELECT count(*) FROM temp.undo_clips";
constexpr const char* kPictures = "SELECT image FROM temp.undo_clips WHERE image IS NOT NULL";

// Lets two id lists be compared as sets: {5, 3, 5} becomes {3, 5}. std::unique drops only equal
// neighbours, so the sort has to come first.
std::vector<int64_t> sorted_once(std::vector<int64_t> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// Fills every hole, not just the first. The search goes on from where `ids` was put in, so `ids`
// must not contain the hole itself.
std::string with_ids(std::string sql, const std::string& ids) {
    for (size_t at = sql.find("{ids}"); at != std::string::npos; at = sql.find("{ids}", at)) sql.replace(at, 5, ids);
    return sql;
}

}  // namespace

Status keep_deleted(Store& store, const std::vector<int64_t>& ids, const std::string& id_list, int64_t until) {
    // Frees the table names first: CREATE TEMP TABLE fails on a name still in use.
    forget_deleted(store);
    // On failure `kept` stays false, and tables already made go only when the caller's transaction
    // rolls back.
    if (auto r = store.db.exec(with_ids(kKeep, id_list).c_str()); !r) return r;
    store.deleted = DeletedClips{until, true, sorted_once(ids)};
    return {};
}

Result<int64_t> restore_deleted(Store& store, int64_t now, const std::optional<std::vector<int64_t>>& of) {
    // The deadline itself is too late: with `until` at 5000, a `now` of 4999 restores and 5000
    // does not.
    if (!store.deleted.kept || now >= store.deleted.until) return fail(kNothingToUndo);
    if (of && sorted_once(*of) != store.deleted.ids) return fail(kNothingToUndo);
    // A savepoint also covers the temporary tables, so after a failed restore the copies are as
    // they were and can be tried again in time.
    if (auto r = store.db.exec("SAVEPOINT undo_delete"); !r) return tl::unexpected(r.error());
    if (auto r = store.db.exec(kRestore); !r) {
        (void)store.db.exec("ROLLBACK TO undo_delete; RELEASE undo_delete");
        return tl::unexpected(r.error());
    }
    int64_t restored = 0;
    {
        // Done with before the savepoint ends.
        auto count = store.db.prepare(kCount);
        if (count && count->step().value_or(false)) restored = count->int64(0);
        // The pictures that came back keep their files.
        auto pictures = store.db.prepare(kPictures);
        auto& files = store.erasure.left.picture_files;
        while (pictures && pictures->step().value_or(false)) std::erase(files, pictures->text(0));
        // Back on this computer, so back on the others too.
        std::vector<int64_t> ids;
        auto back = store.db.prepare("SELECT id FROM temp.undo_clips");
        while (back && back->step().value_or(false)) ids.push_back(back->int64(0));
        note_change(store, Synced::Clip, ids);
    }
    if (auto r = store.db.exec("RELEASE undo_delete"); !r) return tl::unexpected(r.error());
    // Comes after the block above because its queries read undo_clips, and SQLite refuses to drop
    // a table that a statement is still reading.
    forget_deleted(store);
    return restored;
}

void forget_deleted(Store& store) {
    if (!store.deleted.kept) return;
    (void)store.db.exec(kDrop);
    store.deleted = DeletedClips{};
}

}  // namespace fen
