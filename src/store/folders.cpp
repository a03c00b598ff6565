#include "store/folders.hpp"

#include "base/text.hpp"

namespace fen {
namespace {

constexpr const char* kSelectFolders =
    "SELECT f.id, f.name, f.color, (SELECT COUNT(*) FROM clips c WHERE c.folder_id = f.id) FROM folders f "
    "ORDER BY f.position, f.name COLLATE NOCASE";
constexpr const char* kUpdateFolder = "UPDATE folders SET name = ?1, color = ?2 WHERE id = ?3";
constexpr const char* kInsertFolder =
    "INSERT INTO folders(name, color, position) VALUES (?1, ?2, (SELECT COALESCE(MAX(position), 0) + 1 FROM "
    "folders))";
constexpr const char* kUnfileClips = "UPDATE clips SET folder_id = NULL WHERE folder_id = ?1";
constexpr const char* kDeleteFolder = "DELETE FROM folders WHERE id = ?1";

// The colour label as given when it has the form "#" and six more bytes; anything else
// gets the default.
std::string folder_color(std::string_view color) {
    if (color.size() == 7 && color[0] == '#') return std::string(color);
    return kDefaultFolderColor;
}

// Folder names are unique without regard to letter case; the database enforces it.
Error folder_write_error(Error error) {
    if (error.text.find("UNIQUE") != std::string::npos) return Error{kFolderExistsMessage};
    return error;
}

Status run_with_id(Db& db, const char* sql, int64_t id) {
    auto stmt = db.prepare(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, id);
    return stmt->run();
}

}  // namespace

Result<std::vector<Folder>> list_folders(Store& store) {
    auto stmt = store.db.prepare(kSelectFolders);
    if (!stmt) return tl::unexpected(stmt.error());
    std::vector<Folder> folders;
    while (true) {
        auto row = stmt->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return folders;
        folders.push_back(Folder{stmt->int64(0), stmt->text(1), stmt->text(2), stmt->int64(3)});
    }
}

nlohmann::ordered_json folder_json(const Folder& folder) {
    nlohmann::ordered_json j;
    j["id"] = folder.id;
    j["name"] = folder.name;
    j["color"] = folder.color;
    j["count"] = folder.count;
    return j;
}

nlohmann::ordered_json folders_json(const std::vector<Folder>& folders) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& folder : folders) list.push_back(folder_json(folder));
    return list;
}

Result<int64_t> save_folder(Store& store, std::optional<int64_t> id, std::string_view name, std::string_view color) {
    std::string_view trimmed = trim(name);
    if (trimmed.empty() || char_count(trimmed) > kMaxFolderNameChars) return fail(kFolderNameMessage);
    std::string label = folder_color(color);

    auto stmt = store.db.prepare(id ? kUpdateFolder : kInsertFolder);
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, trimmed).bind(2, label);
    if (id) stmt->bind(3, *id);
    if (auto r = stmt->run(); !r) return tl::unexpected(folder_write_error(r.error()));
    return id ? *id : store.db.last_insert_rowid();
}

Status delete_folder(Store& store, int64_t id) {
    // Two statements without a transaction: should the second fail, the clips have already
    // left the folder, which loses nothing.
    if (auto r = run_with_id(store.db, kUnfileClips, id); !r) return r;
    return run_with_id(store.db, kDeleteFolder, id);
}

}  // namespace fen
