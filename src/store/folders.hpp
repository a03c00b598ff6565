#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "store/store.hpp"

namespace fen {

constexpr const char* kFolderNameMessage = "Give the folder a name (up to 60 characters)";
constexpr const char* kFolderExistsMessage = "There's already a folder with that name";
constexpr size_t kMaxFolderNameChars = 60;
constexpr const char* kDefaultFolderColor = "#FFE45C";

struct Folder {
    int64_t id = 0;
    std::string name;
    std::string color;
    // Clips filed in it.
    int64_t count = 0;

    bool operator==(const Folder&) const = default;
};

// Every folder, by position and then by name without regard to letter case.
Result<std::vector<Folder>> list_folders(Store& store);

// Members id, name, color, count in that order.
nlohmann::ordered_json folder_json(const Folder& folder);
nlohmann::ordered_json folders_json(const std::vector<Folder>& folders);

// Renames and recolours the folder with `id`, or creates one at the end when there is no id;
// gives the folder's id. The caller sends "clips-changed".
Result<int64_t> save_folder(Store& store, std::optional<int64_t> id, std::string_view name, std::string_view color);

// Takes every clip out of the folder (they stay in the history) and deletes it. An unknown id
// succeeds and changes nothing. The caller sends "clips-changed".
Status delete_folder(Store& store, int64_t id);

}  // namespace fen
