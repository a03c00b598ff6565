/*
 * Builds what a clip puts back on the clipboard, and the digest by which such content is compared.
 * read_copy loads and opens the row, gathers its formats and decodes a picture; prepare_copy does
 * the same and then counts the use. content_digest folds the main content and its formats into one
 * hex text, with the formats first put in the order of kept_formats.
 */
#include "store/copy.hpp"

#include <algorithm>

#include "store/clip_formats.hpp"
#include "store/clip_row.hpp"
#include "store/picture_files.hpp"
#include "store/png.hpp"
#include "store/sync_journal.hpp"
#include "vault/hash.hpp"

namespace fen {

Result<ClipboardContent> read_copy(Store& store, int64_t id, CopyForm form) {
    auto select = store.db.prepare(std::string("SELECT ") + CLIP_COLUMNS + " FROM clips c WHERE c.id = ?1");
    if (!select) return fail(kClipGone);
    select->bind(1, id);
    auto found = select->step();
    if (!found || !*found) return fail(kClipGone);
    ClipRow row = read_clip_row(*select, WithExcerpt::No);
    std::optional<std::string> image = row.image;
    std::string kind = row.kind;
    row = open_clip_row(store, std::move(row));
    // Checked before formats or picture files are read, so a locked clip gives nothing at all.
    if (row.locked) return fail(kUnlockFirst);

    ClipboardContent content;
    auto formats = read_clip_formats(store, id);
    if (!formats) return tl::unexpected(formats.error());
    // Worked out before the branches below, since both move the formats away. When neither is
    // taken (plain text of a clip without files), `content.formats` stays empty.
    const auto files = files_from_formats(*formats);
    if (files) {
        content.formats = with_file_list_forms(std::move(*formats), *files);
    } else if (form == CopyForm::AsKept) {
        content.formats = std::move(*formats);
    }
    if (kind != "image") {
        // A clip without text gives an empty text, not an error.
        content.main = row.text.value_or("");
    } else {
        if (!image) return fail(kPictureMissing);
        auto png = read_picture_file(store, *image, PictureSize::Full);
        if (!png) return tl::unexpected(png.error());
        // The stored file goes back on the clipboard as it is, with its pixels for the digest.
        auto picture = decode_png(*png, KeepPng::Yes, Alongside::Digest);
        if (!picture) return tl::unexpected(picture.error());
        content.main = std::move(*picture);
    }
    return content;
}

Result<std::optional<int64_t>> newest_clip(Db& db) {
    // Clips used at the same moment are told apart by the larger id. An empty history is a success
    // without a value, apart from a database error.
    auto select = db.prepare("SELECT id FROM clips ORDER BY used_at DESC, id DESC LIMIT 1");
    if (!select) return tl::unexpected(select.error());
    auto row = select->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::optional<int64_t>();
    return std::optional<int64_t>(select->int64(0));
}

Result<ClipboardContent> prepare_copy(Store& store, int64_t id, int64_t now, CopyForm form) {
    // Read first, so that a clip that is gone, locked or unreadable is not counted as used. The
    // new used_at then puts the clip first for newest_clip, unless another has a later time.
    auto content = read_copy(store, id, form);
    if (!content) return content;
    auto count = store.db.prepare("UPDATE clips SET uses = uses + 1, used_at = ?1 WHERE id = ?2");
    if (!count) return tl::unexpected(count.error());
    count->bind(1, now).bind(2, id);
    if (auto r = count->run(); !r) return tl::unexpected(r.error());
    note_change(store, Synced::Clip, {id});
    return content;
}

std::string content_digest(const ClipboardContent& content) {
    const auto* text = std::get_if<std::string>(&content.main);
    return content_digest(text ? sha256_hex(*text) : picture_digest(std::get<Picture>(content.main)), content.formats);
}

std::string content_digest(std::string_view main_digest, std::span<const ClipFormat> formats) {
    // Without formats the main digest is returned unchanged, so a bare text has the plain SHA-256
    // of its bytes.
    if (formats.empty()) return std::string(main_digest);
    // Each part with its length, so that no two different contents run together alike.
    Sha256 sha;
    // The parts "ab" and "c" are hashed as "2:ab1:c", while "a" and "bc" give "1:a2:bc"; without
    // the lengths both would be "abc".
    auto add = [&](std::string_view part) {
        const std::string length = std::to_string(part.size()) + ":";
        sha.update({reinterpret_cast<const uint8_t*>(length.data()), length.size()});
        sha.update({reinterpret_cast<const uint8_t*>(part.data()), part.size()});
    };
    add(main_digest);
    // In one order whatever order they were read or made in.
    std::vector<const ClipFormat*> ordered;
    for (const auto& format : formats) ordered.push_back(&format);
    // The rank is the place in kept_formats. A type not listed there ranks after all that are, and
    // the stable sort leaves such types in the order given.
    auto rank = [](const ClipFormat* f) {
        auto kept = kept_formats();
        return std::find(kept.begin(), kept.end(), f->mime) - kept.begin();
    };
    std::stable_sort(ordered.begin(), ordered.end(), [&](auto a, auto b) { return rank(a) < rank(b); });
    for (const ClipFormat* f : ordered) {
        const auto& format = *f;
        add(format.mime);
        add(format.bytes);
    }
    return sha.hex();
}

}  // namespace fen
