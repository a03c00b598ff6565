/*
 * Turns raw RGBA pixels into a stored picture clip: two PNG files in the images folder and one row
 * in `clips`. The capture first turns away a locked vault, a disabled setting and malformed
 * pixels, then looks for a clip with the same hash to refresh, and only after that encodes, writes
 * and inserts. The key slot chooses between the plain and the sealed form for the files and again
 * for the row, so the store lock is held from the first check to the insert to keep them in
 * agreement.
 */
#include "store/picture_capture.hpp"

#include "app/app.hpp"
#include "base/file.hpp"
#include "store/picture_files.hpp"
#include "store/png.hpp"
#include "store/thumbnail.hpp"
#include "vault/hash.hpp"
#include "vault/record.hpp"
#include "vault/seal.hpp"
#include "vault/sealed.hpp"

namespace fen {

namespace {

// ?8 fills both created_at and used_at, so a new clip enters the history as used at the moment of
// its capture.
constexpr const char* kInsertPicture =
    "INSERT INTO clips(kind, text, preview, cipher, image, width, height, bytes, hash, created_at, used_at, source) "
    "VALUES ('image', NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8, ?9)";

// Writes the picture file under its plain name, or sealed under the name plus ".enc".
Status write_picture(Store& store, const std::string& base, PictureSize size, const std::vector<uint8_t>& png) {
    auto path = store.images / picture_file_name(base, size);
    if (!store.key.full()) return write_file_atomically(path, png);
    path += ".enc";
    return write_file_atomically(path, seal(store.key.key(), png));
}

// Checked by division: width × height × 4 can pass 64 bits, and a wrapped product must not
// pass for a match (2^31 × 2^31 would "need" 0 bytes).
bool well_formed(const Picture& picture) {
    // A zero width has to be turned away before the divisions below use it as a divisor.
    if (picture.width == 0 || picture.height == 0) return false;
    size_t n = picture.rgba.size();
    // For 3×2 pixels 24 bytes pass: 24 / 4 is 6, 3 divides 6, and 6 / 3 is the height 2. With 28
    // bytes there are 7 pixels, which 3 does not divide.
    return n % 4 == 0 && n / 4 % picture.width == 0 && n / 4 / picture.width == picture.height;
}

}  // namespace

std::string picture_preview(uint32_t width, uint32_t height) {
    return "Picture " + std::to_string(width) + "\u00D7" + std::to_string(height);
}

Outcome capture_picture(App& app, const Picture& picture, const std::optional<std::string>& source) {
    auto store = app.store.lock();
    int64_t now = app.clock.now_ms();
    // This comes before any write because an empty key slot sends write_picture and the insert
    // down their plain branches.
    if (vault_state(*store) == VaultState::Locked) return Outcome::Skipped;
    Settings settings = load_settings(store->db);
    if (!settings.captureImages) return Outcome::Skipped;
    if (!well_formed(picture)) return Outcome::Skipped;

    // Hashing the pixels rather than the PNG lets a repeated picture be recognised without
    // encoding it.
    std::string hash = clip_hash('i', picture.rgba, store->key);
    auto found = find_and_refresh(store->db, hash, now);
    if (!found) return Outcome::Failed;
    if (*found) return Outcome::Refreshed;

    auto full = encode_png(picture);
    if (!full) return Outcome::Failed;
    // The limit is checked before the thumbnail is made, so an oversized picture costs one
    // encoding and no file writes.
    if (full->size() > uint64_t{settings.imageLimitMb} * 1048576) return Outcome::Skipped;
    auto [tw, th] = thumbnail_size(picture.width, picture.height);
    auto thumb = encode_png(scale_area_average(picture, tw, th));
    if (!thumb) return Outcome::Failed;

    // Both files share this base name, and the row stores it without extension; the readers build
    // the paths from it again.
    std::string base = picture_base_name(now, hash);
    std::string preview = picture_preview(picture.width, picture.height);
    // Both files are written before the row, so a failed write ends the capture with no row
    // referring to it.
    if (!write_picture(*store, base, PictureSize::Full, *full)) return Outcome::Failed;
    if (!write_picture(*store, base, PictureSize::Thumbnail, *thumb)) return Outcome::Failed;

    auto insert = store->db.prepare(kInsertPicture);
    if (!insert) return Outcome::Failed;
    if (store->key.full()) {
        insert->bind(1, "").bind_blob(2, seal_content(store->key.key(), "", preview));
    } else {
        insert->bind(1, preview).bind_null(2);
    }
    // The size stored is that of the full PNG before sealing, without the thumbnail.
    insert->bind(3, base)
        .bind(4, int64_t{picture.width})
        .bind(5, int64_t{picture.height})
        .bind(6, static_cast<int64_t>(full->size()))
        .bind(7, hash)
        .bind(8, now)
        .bind(9, source);
    if (!insert->run()) return Outcome::Failed;
    return Outcome::Stored;
}

}  // namespace fen
