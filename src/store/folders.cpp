#include "store/folders.hpp"

#include <algorithm>
#include <utility>

#include "base/text.hpp"
#include "store/messages.hpp"
#include "store/sealed_names.hpp"
#include "store/vault_state.hpp"

namespace fen {
namespace {

constexpr const char* kSelectFolders =
    "SELECT f.id, f.name, f.color, (SELECT COUNT(*) FROM clips c WHERE c.folder_id = f.id), f.position FROM "
    "folders f ORDER BY f.position, f.name COLLATE NOCASE";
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
    const VaultState state = vault_state(store);
    auto stmt = store.db.prepare(kSelectFolders);
    if (!stmt) return tl::unexpected(stmt.error());
    std::vector<std::pair<int64_t, Folder>> placed;
    while (true) {
        auto row = stmt->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) break;
        placed.emplace_back(stmt->int64(4), Folder{stmt->int64(0), open_name(store, state, stmt->text(1)),
                                                   stmt->text(2), stmt->int64(3)});
    }
    // Sealed names sort by their opened text, as the database sorts plain ones.
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return ascii_nocase_less(a.second.name, b.second.name);
    });
    std::vector<Folder> folders;
    folders.reserve(placed.size());
    for (auto& [position, folder] : placed) folders.push_back(std::move(folder));
    return folders;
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
    const VaultState state = vault_state(store);
    if (state == VaultState::Locked) return fail(kUnlockFirst);
    std::string stored(trimmed);
    if (state == VaultState::Unlocked) {
        // Sealed names all differ in the database, so it cannot hold them unique: checked here,
        // on the opened names, as the database compares plain ones.
        auto folders = list_folders(store);
        if (!folders) return tl::unexpected(folders.error());
        for (const auto& folder : *folders) {
            if (folder.id != id && ascii_nocase_equal(folder.name, trimmed)) return fail(kFolderExistsMessage);
        }
        stored = seal_name(store.key.key(), trimmed);
    }

    auto stmt = store.db.prepare(id ? kUpdateFolder : kInsertFolder);
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, stored).bind(2, label);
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
