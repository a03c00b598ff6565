#include "capture/picture_capture.hpp"

#include <atomic>
#include <future>
#include <thread>

#include "base/file.hpp"
#include "base/trace.hpp"
#include "store/clip_formats.hpp"
#include "store/sync_journal.hpp"
#include "store/picture_files.hpp"
#include "store/png.hpp"
#include "store/settings.hpp"
#include "store/thumbnail.hpp"
#include "store/vault_state.hpp"
#include "vault/hash.hpp"
#include "vault/seal.hpp"
#include "vault/sealed.hpp"

namespace fen {

namespace {

constexpr const char* kInsertPicture =
    "INSERT INTO clips(kind, text, preview, cipher, image, width, height, bytes, hash, created_at, used_at, source) "
    "VALUES ('image', NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8, ?9)";

// Checked by division: width × height × 4 can pass 64 bits, and a wrapped product must not
// pass for a match (2^31 × 2^31 would "need" 0 bytes).
bool well_formed(const Picture& picture) {
    if (picture.width == 0 || picture.height == 0) return false;
    size_t n = picture.rgba.size();
    return n % 4 == 0 && n / 4 % picture.width == 0 && n / 4 / picture.width == picture.height;
}

}  // namespace


PictureWork::PictureWork(const Picture& picture) {
    // The encoding is the longest, and none at all when the picture came as a PNG of exactly
    // these pixels.
    if (picture.png.empty())
        encoding_ = std::async(std::launch::async, [&picture, this] {
            auto png = encode_png(picture, &stop_);
            trace("encoded");
            return png;
        });
    thumbnail_ = std::async(std::launch::async, [&picture] {
        auto [tw, th] = thumbnail_size(picture.width, picture.height);
        // The decoder of a copied picture may have scaled it already.
        const auto& made = picture.thumbnail;
        auto png = made && made->width == tw && made->height == th
                       ? encode_small_png(*made)
                       : encode_small_png(scale_area_average(picture, tw, th));
        trace("thumbnail");
        return png;
    });
}

PictureWork::~PictureWork() {
    stop_ = true;
    if (encoding_.valid()) encoding_.wait();
    if (thumbnail_.valid()) thumbnail_.wait();
}

Result<std::vector<uint8_t>> PictureWork::encoding() {
    return encoding_.valid() ? encoding_.get() : Result<std::vector<uint8_t>>{};
}

Result<std::vector<uint8_t>> PictureWork::thumbnail() {
    return thumbnail_.get();
}

Outcome capture_picture(const CaptureContext& app, const Picture& picture,
                        const std::optional<std::string>& source, std::string_view digest, PictureWork* work,
                        std::span<const ClipFormat> formats) {
    auto store = app.store.lock();
    trace("store-locked");
    int64_t now = app.clock.now_ms();
    if (vault_state(*store) == VaultState::Locked) return Outcome::Skipped;
    Settings settings = load_settings(store->db);
    if (!settings.captureImages) return Outcome::Skipped;
    if (!well_formed(picture)) return Outcome::Skipped;

    // The hash and the lookup here, side by side with the encoding and the thumbnail unless
    // the caller has started those already. A picture already stored drops both.
    std::optional<PictureWork> own;
    if (!work) work = &own.emplace(picture);

    std::string hash = digest.empty() ? clip_hash('i', picture.rgba, store->key)
                                      : clip_hash_of_digest('i', digest, store->key);
    auto found = find_and_refresh(store->db, hash, now);
    trace("lookup");
    if (!found) return Outcome::Failed;
    if (*found) {
        if (!write_clip_formats(*store, **found, formats)) return Outcome::Failed;
        note_change(*store, Synced::Clip, {**found});
        return Outcome::Refreshed;
    }

    Result<std::vector<uint8_t>> encoded = work->encoding();
    if (!encoded) return Outcome::Failed;
    const std::vector<uint8_t>& full = picture.png.empty() ? *encoded : picture.png;
    // An oversized picture writes no file (its thumbnail, made meanwhile, is dropped).
    if (full.size() > uint64_t{settings.imageLimitMb} * 1048576) return Outcome::Skipped;
    auto thumb = work->thumbnail();
    if (!thumb) return Outcome::Failed;

    std::string base = picture_base_name(now, hash);
    std::string preview = picture_preview(picture.width, picture.height);
    std::vector<std::filesystem::path> written;
    if (!write_picture_file(*store, base, PictureSize::Full, full, written)) return Outcome::Failed;
    trace("file-full", full.size());
    if (!write_picture_file(*store, base, PictureSize::Thumbnail, *thumb, written)) return Outcome::Failed;
    trace("file-thumbnail", thumb->size());

    // The row and the formats kept beside it go in together, or neither.
    auto tx = Transaction::begin(store->db);
    if (!tx) return Outcome::Failed;
    auto insert = store->db.prepare(kInsertPicture);
    if (!insert) return Outcome::Failed;
    if (store->key.full()) {
        insert->bind(1, "").bind_blob(2, seal_content(store->key.key(), "", preview));
    } else {
        insert->bind(1, preview).bind_null(2);
    }
    insert->bind(3, base)
        .bind(4, int64_t{picture.width})
        .bind(5, int64_t{picture.height})
        .bind(6, static_cast<int64_t>(full.size()))
        .bind(7, hash)
        .bind(8, now)
        .bind(9, source);
    if (!insert->run()) return Outcome::Failed;
    const int64_t id = store->db.last_insert_rowid();
    if (!formats.empty() && !write_clip_formats(*store, id, formats)) return Outcome::Failed;
    note_change(*store, Synced::Clip, {id});
    if (!tx->commit()) return Outcome::Failed;
    trace("row-inserted");
    std::thread([written = std::move(written)] { sync_files(written); }).detach();
    return Outcome::Stored;
}

}  // namespace fen
