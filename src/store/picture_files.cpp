/*
 * Maps the base name stored with a picture clip to its files on disk, and reads, writes and
 * removes them. The size picks the extension and sealing adds ".enc" after it, so one base name
 * can stand for up to four files. Reading and writing go by the key slot, while removal covers
 * both forms whatever the slot holds.
 */
#include "store/picture_files.hpp"

#include "base/file.hpp"
#include "vault/hash.hpp"
#include "vault/seal.hpp"

namespace fen {

// Pictures captured in the same millisecond still get separate names as long as their 12 digits
// differ.
std::string picture_base_name(int64_t created_at, std::string_view hash) {
    return std::to_string(created_at) + "-" + sha256_hex(hash).substr(0, 12);
}

std::string picture_file_name(std::string_view base, PictureSize size) {
    return std::string(base) + (size == PictureSize::Thumbnail ? ".thumb.png" : ".png");
}

Result<std::vector<uint8_t>> read_picture_file(Store& store, std::string_view base, PictureSize size) {
    auto plain = store.images / picture_file_name(base, size);
    if (store.key.full()) {
        auto sealed = plain;
        sealed += ".enc";
        std::error_code ec;
        // Only a sealed file that is not there falls through to the plain one; one that exists but
        // cannot be read or opened gives its own error.
        if (std::filesystem::exists(sealed, ec)) {
            auto blob = read_file(sealed);
            if (!blob) return tl::unexpected(blob.error());
            return unseal(store.key.key(), *blob);
        }
    }
    auto bytes = read_file(plain);
    if (!bytes) return fail(kPictureMissing);
    return bytes;
}

Status write_picture_file(Store& store, const std::string& base, PictureSize size, const std::vector<uint8_t>& png,
                          std::vector<std::filesystem::path>& written) {
    auto path = store.images / picture_file_name(base, size);
    Status status;
    if (!store.key.full()) {
        status = write_file_unsynced(path, png);
    } else {
        path += ".enc";
        status = write_file_unsynced(path, seal(store.key.key(), png));
    }
    // A failed write leaves `written` as it was, so the list names finished files only. The path
    // is moved last, after its final use.
    if (status) written.push_back(std::move(path));
    return status;
}

void remove_picture_files(Store& store, std::string_view base) {
    for (auto size : {PictureSize::Full, PictureSize::Thumbnail}) {
        auto plain = store.images / picture_file_name(base, size);
        auto sealed = plain;
        sealed += ".enc";
        // With an error code passed in, a file that does not exist or cannot be removed throws
        // nothing, and the loop goes on to the others.
        std::error_code ec;
        std::filesystem::remove(plain, ec);
        std::filesystem::remove(sealed, ec);
    }
}

}  // namespace fen
