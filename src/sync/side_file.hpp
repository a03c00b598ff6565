#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "vault/key_slot.hpp"

namespace fen {

// What is too large to go inside a computer's change files travels as a sealed file of its own
// in that computer's subfolder, written once and never rewritten: a picture under "pictures/",
// a clip's larger formats under "formats/". Its name is keyed by the sync key so that it says
// nothing of what it holds; its content is "FENSYNC", a format byte and the sealed bytes.

// The file name (without ".fen") for the thing of this kind ("picture", "formats") with this id.
std::string side_file_name(const Key& key, std::string_view kind, std::string_view id);
bool is_side_file_name(std::string_view name);
std::filesystem::path side_file_path(const std::filesystem::path& folder, const std::string& device,
                                     std::string_view subfolder, const std::string& name);

// Writes it unless it is there already.
Status write_side_file(const std::filesystem::path& path, const Key& key, std::span<const uint8_t> bytes);
// The bytes, or nothing when the file is not there (yet), is cut short or does not open.
std::optional<std::vector<uint8_t>> read_side_file(const std::filesystem::path& path, const Key& key);

}  // namespace fen
