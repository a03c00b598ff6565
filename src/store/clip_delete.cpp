#include "store/clip_delete.hpp"

#include "store/picture_files.hpp"
#include "store/picture_text.hpp"
#include "store/wipe.hpp"

namespace fen {

namespace {

// Whether any of the clips has words in the full-text index. The statement is done with
// before the deletion: one left open would keep the deletion's transaction open too.
Result<bool> has_indexed_words(Db& db, const std::string& list) {
    auto indexed = db.prepare("SELECT 1 FROM clips WHERE text IS NOT NULL AND id IN (" + list + ") LIMIT 1");
    if (!indexed) return tl::unexpected(indexed.error());
    return indexed->step();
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

Result<int64_t> delete_clip_rows(Store& store, const std::vector<int64_t>& ids) {
    if (ids.empty()) return 0;
    std::string list = id_list(ids);
    auto select = store.db.prepare("SELECT image FROM clips WHERE image IS NOT NULL AND id IN (" + list + ")");
    if (!select) return tl::unexpected(select.error());
    std::vector<std::string> names;
    while (true) {
        auto row = select->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) break;
        names.push_back(select->text(0));
    }
    auto words = has_indexed_words(store.db, list);
    if (!words) return tl::unexpected(words.error());
    auto picture_words = has_picture_words(store.db, list);
    if (!picture_words) return tl::unexpected(picture_words.error());
    auto del = store.db.prepare("DELETE FROM clips WHERE id IN (" + list + ")");
    if (!del) return tl::unexpected(del.error());
    if (auto r = del->run(); !r) return tl::unexpected(r.error());
    int64_t deleted = store.db.changes();
    for (const auto& name : names) remove_picture_files(store, name);
    // The recognised texts went with their clips; their words leave the index at its merge.
    if (deleted > 0 && *picture_words) (void)merge_picture_text_index(store.db);
    // The rows are gone whatever happens here; a wipe that another process's reader keeps from
    // finishing is done by the next one, or at the end.
    if (deleted > 0) (void)wipe_removed(store.db, *words ? IndexedWords::Some : IndexedWords::None);
    return deleted;
}

}  // namespace fen
