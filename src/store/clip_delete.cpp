#include "store/clip_delete.hpp"

#include "store/picture_files.hpp"

namespace fen {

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
    auto del = store.db.prepare("DELETE FROM clips WHERE id IN (" + list + ")");
    if (!del) return tl::unexpected(del.error());
    if (auto r = del->run(); !r) return tl::unexpected(r.error());
    int64_t deleted = store.db.changes();
    for (const auto& name : names) remove_picture_files(store, name);
    return deleted;
}

}  // namespace fen
