#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "store/store.hpp"

namespace fen {

constexpr const char* kPictureMissing = "The picture file is missing";

enum class PictureSize { Full, Thumbnail };

// "{created_at}-{first 12 hex digits of SHA-256 of the hash text}": the name does not
// reveal the content hash.
std::string picture_base_name(int64_t created_at, std::string_view hash);

// "{name}.png" or "{name}.thumb.png".
std::string picture_file_name(std::string_view base, PictureSize size);

// The PNG bytes of a picture clip: the sealed file when the key is present and it exists,
// else the plain file ("The picture file is missing" when that cannot be read).
Result<std::vector<uint8_t>> read_picture_file(Store& store, std::string_view base, PictureSize size);

// Writes a picture file under its plain name, or sealed under the name plus ".enc" while the
// key slot holds the key, and adds its path to `written`. The file is whole when the row refers
// to it, but reaches the disk only after the row is in: waiting for the disk first cost more than
// everything else of a capture. The row is committed without waiting for the disk either
// (synchronous=NORMAL).
Status write_picture_file(Store& store, const std::string& base, PictureSize size, const std::vector<uint8_t>& png,
                          std::vector<std::filesystem::path>& written);

// Removes the plain and sealed files of a picture, ignoring every error.
void remove_picture_files(Store& store, std::string_view base);

}  // namespace fen
