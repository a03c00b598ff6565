#include "store/sync_journal.hpp"
#include "store/copy.hpp"

#include "store/clip_row.hpp"
#include "store/picture_files.hpp"
#include "store/png.hpp"
#include "vault/hash.hpp"

namespace fen {

Result<ClipboardContent> prepare_copy(Store& store, int64_t id, int64_t now) {
    auto select = store.db.prepare(std::string("SELECT ") + CLIP_COLUMNS + " FROM clips c WHERE c.id = ?1");
    if (!select) return fail(kClipGone);
    select->bind(1, id);
    auto found = select->step();
    if (!found || !*found) return fail(kClipGone);
    ClipRow row = read_clip_row(*select, WithExcerpt::No);
    std::optional<std::string> image = row.image;
    std::string kind = row.kind;
    row = open_clip_row(store, std::move(row));
    if (row.locked) return fail(kUnlockFirst);

    ClipboardContent content;
    if (kind != "image") {
        content = row.text.value_or("");
    } else {
        if (!image) return fail(kPictureMissing);
        auto png = read_picture_file(store, *image, PictureSize::Full);
        if (!png) return tl::unexpected(png.error());
        // The stored file goes back on the clipboard as it is, with its pixels for the digest.
        auto picture = decode_png(*png, KeepPng::Yes, Alongside::Digest);
        if (!picture) return tl::unexpected(picture.error());
        content = std::move(*picture);
    }
    auto count = store.db.prepare("UPDATE clips SET uses = uses + 1, used_at = ?1 WHERE id = ?2");
    if (!count) return tl::unexpected(count.error());
    count->bind(1, now).bind(2, id);
    if (auto r = count->run(); !r) return tl::unexpected(r.error());
    note_change(store, Synced::Clip, {id});
    return content;
}

std::string content_digest(const ClipboardContent& content) {
    if (auto text = std::get_if<std::string>(&content)) return sha256_hex(*text);
    return picture_digest(std::get<Picture>(content));
}

}  // namespace fen
