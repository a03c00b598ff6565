#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "store/store.hpp"
#include "vault/key_slot.hpp"

namespace fen {

// A picture clip's picture travels as a sealed file of its own in the subfolder of a computer
// that had it: "pictures/{name}.fen", the name keyed by the sync key so that it says nothing of
// the picture, the content "FENSYNC", a format byte and the sealed PNG.

// The file name (without ".fen") of the picture with this sync id.
std::string sync_picture_name(const Key& key, const std::string& uid);
bool is_sync_picture_name(const std::string& name);
std::filesystem::path sync_picture_path(const std::filesystem::path& folder, const std::string& device,
                                        const std::string& name);

// Writes it into this computer's subfolder unless it is there already.
Status write_sync_picture(const std::filesystem::path& path, const Key& key, const std::vector<uint8_t>& png);
// The PNG, or nothing when the file is not there (yet), is cut short or does not open.
std::optional<std::vector<uint8_t>> read_sync_picture(const std::filesystem::path& path, const Key& key);

// Stores a received picture as a capture would: the picture and its thumbnail in the "images"
// folder, sealed while the vault key is present. Gives the picture's base name and its size,
// or fails when the PNG does not decode to the picture with this sync id.
struct StoredPicture {
    std::string base;
    uint32_t width = 0, height = 0;
    int64_t bytes = 0;
};
Result<StoredPicture> store_received_picture(Store& store, const std::vector<uint8_t>& png, const std::string& uid,
                                             int64_t created, const std::string& hash);

}  // namespace fen
