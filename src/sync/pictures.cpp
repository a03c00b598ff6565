#include "sync/pictures.hpp"

#include "base/file.hpp"
#include "store/picture_files.hpp"
#include "store/png.hpp"
#include "store/thumbnail.hpp"
#include "vault/hash.hpp"
#include "vault/seal.hpp"

namespace fen {

namespace {

constexpr std::string_view kMagic = "FENSYNC";
constexpr uint8_t kPictureFormat = 1;
constexpr size_t kNameChars = 32;

}  // namespace

std::string sync_picture_name(const Key& key, const std::string& uid) {
    return keyed_hash(key, "picture " + uid).substr(2, kNameChars);
}

bool is_sync_picture_name(const std::string& name) {
    return name.size() == kNameChars && name.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::filesystem::path sync_picture_path(const std::filesystem::path& folder, const std::string& device,
                                        const std::string& name) {
    return folder / device / "pictures" / (name + ".fen");
}

Status write_sync_picture(const std::filesystem::path& path, const Key& key, const std::vector<uint8_t>& png) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return {};
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return fail(ec.message() + ": " + path.parent_path().string());
    std::vector<uint8_t> bytes(kMagic.begin(), kMagic.end());
    bytes.push_back(kPictureFormat);
    auto sealed = seal(key, png);
    bytes.insert(bytes.end(), sealed.begin(), sealed.end());
    return write_file_atomically(path, bytes);
}

std::optional<std::vector<uint8_t>> read_sync_picture(const std::filesystem::path& path, const Key& key) {
    auto bytes = read_file(path);
    if (!bytes || bytes->size() < kMagic.size() + 1 ||
        std::string_view(reinterpret_cast<const char*>(bytes->data()), kMagic.size()) != kMagic ||
        (*bytes)[kMagic.size()] != kPictureFormat) {
        return std::nullopt;
    }
    auto png = unseal(key, std::span<const uint8_t>(*bytes).subspan(kMagic.size() + 1));
    if (!png) return std::nullopt;
    return std::move(*png);
}

Result<StoredPicture> store_received_picture(Store& store, const std::vector<uint8_t>& png, const std::string& uid,
                                             int64_t created, const std::string& hash) {
    auto picture = decode_png(png, KeepPng::No, Alongside::Digest);
    if (!picture) return tl::unexpected(picture.error());
    if ("i:" + picture_digest(*picture) != uid) return fail("The picture is not the one its clip names");
    auto [tw, th] = thumbnail_size(picture->width, picture->height);
    auto thumb = encode_small_png(scale_area_average(*picture, tw, th));
    if (!thumb) return tl::unexpected(thumb.error());
    StoredPicture stored{picture_base_name(created, hash), picture->width, picture->height,
                         static_cast<int64_t>(png.size())};
    std::vector<std::filesystem::path> written;
    if (auto r = write_picture_file(store, stored.base, PictureSize::Full, png, written); !r) {
        return tl::unexpected(r.error());
    }
    if (auto r = write_picture_file(store, stored.base, PictureSize::Thumbnail, *thumb, written); !r) {
        remove_picture_files(store, stored.base);
        return tl::unexpected(r.error());
    }
    sync_files(written);
    return stored;
}

}  // namespace fen
