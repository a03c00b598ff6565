/*
 * Turns a clip's picture into a side file name and path on the way out, and into stored image
 * files on the way in. A received PNG passes first through prepare_received_picture, which decodes
 * it and makes the thumbnail without touching the store, and its result then goes to
 * store_received_picture, which writes both sizes under one base name.
 */
#include "sync/pictures.hpp"

#include "store/picture_files.hpp"
#include "store/png.hpp"
#include "store/thumbnail.hpp"
#include "sync/side_file.hpp"
#include "vault/hash.hpp"

namespace fen {

std::string sync_picture_name(const Key& key, const std::string& uid) { return side_file_name(key, "picture", uid); }

std::filesystem::path sync_picture_path(const std::filesystem::path& folder, const std::string& device,
                                        const std::string& name) {
    return side_file_path(folder, device, "pictures", name);
}

Result<ReceivedPicture> prepare_received_picture(std::vector<uint8_t> png, const std::string& uid) {
    auto picture = decode_png(png, KeepPng::No, Alongside::Digest);
    if (!picture) return tl::unexpected(picture.error());
    // The id is "i:" and the digest of the decoded picture, so a PNG that decodes well but belongs
    // to another clip is refused before anything is stored.
    if ("i:" + picture_digest(*picture) != uid) return fail("The picture is not the one its clip names");
    auto [tw, th] = thumbnail_size(picture->width, picture->height);
    auto thumb = encode_small_png(scale_area_average(*picture, tw, th));
    if (!thumb) return tl::unexpected(thumb.error());
    return ReceivedPicture{std::move(png), std::move(*thumb), picture->width, picture->height};
}

Result<StoredPicture> store_received_picture(Store& store, const ReceivedPicture& picture, int64_t created,
                                             const std::string& hash, std::vector<std::filesystem::path>& written) {
    StoredPicture stored{picture_base_name(created, hash), picture.width, picture.height,
                         static_cast<int64_t>(picture.png.size())};
    if (auto r = write_picture_file(store, stored.base, PictureSize::Full, picture.png, written); !r) {
        return tl::unexpected(r.error());
    }
    if (auto r = write_picture_file(store, stored.base, PictureSize::Thumbnail, picture.thumbnail, written); !r) {
        // The full picture is already written here, and the caller gets no base name on failure to
        // remove it by.
        remove_picture_files(store, stored.base);
        return tl::unexpected(r.error());
    }
    return stored;
}

}  // namespace fen
