#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "store/store.hpp"
#include "vault/key_slot.hpp"

namespace fen {

// A picture clip's picture travels as a sealed file of its own (sync/side_file.hpp) in the
// subfolder of a computer that had it: "pictures/{name}.fen", the sealed PNG.

// The file name (without ".fen") of the picture with this sync id.
std::string sync_picture_name(const Key& key, const std::string& uid);
std::filesystem::path sync_picture_path(const std::filesystem::path& folder, const std::string& device,
                                        const std::string& name);

// A received picture read, opened, checked against its sync id and made into a thumbnail, the
// slow part of taking it in, done without the store lock.
struct ReceivedPicture {
    std::vector<uint8_t> png;
    std::vector<uint8_t> thumbnail;
    uint32_t width = 0, height = 0;
};
// Fails when the PNG does not decode to the picture with this sync id.
Result<ReceivedPicture> prepare_received_picture(std::vector<uint8_t> png, const std::string& uid);

// Stores a received picture as a capture would: the picture and its thumbnail in the "images"
// folder, sealed while the vault key is present. Gives the picture's base name and its size, and
// adds the files written to `written`, for the caller to flush to disk once the store lock is
// let go.
struct StoredPicture {
    std::string base;
    uint32_t width = 0, height = 0;
    int64_t bytes = 0;
};
Result<StoredPicture> store_received_picture(Store& store, const ReceivedPicture& picture, int64_t created,
                                             const std::string& hash, std::vector<std::filesystem::path>& written);

}  // namespace fen
