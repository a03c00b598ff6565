/*
 * Turns a row of the clips table into a ClipRow, opens its sealed part and writes the result as
 * JSON. Reading goes by column position and leaves the cipher closed; opening is a second step
 * that needs the store's key and also masks a sensitive preview. clip_row_json writes whatever the
 * row holds by then, so a row has to go through open_clip_row first.
 */
#include "store/clip_row.hpp"

#include "base/visible_text.hpp"
#include "store/query.hpp"
#include "vault/sealed.hpp"

namespace fen {

ClipRow read_clip_row(const Statement& s, WithExcerpt excerpt) {
    ClipRow row;
    row.id = s.int64(0);
    row.kind = s.text(1);
    row.text = s.text_or_null(2);
    row.preview = s.text(3);
    row.cipher = s.blob_or_null(4);
    row.createdAt = s.int64(5);
    row.usedAt = s.int64(6);
    row.uses = s.int64(7);
    row.pinned = s.int64(8) != 0;
    row.folderId = s.int64_or_null(9);
    row.sensitive = s.int64(10) != 0;
    row.source = s.text_or_null(11);
    row.width = s.int64_or_null(12);
    row.height = s.int64_or_null(13);
    row.bytes = s.int64(14);
    row.lines = s.int64(15);
    row.image = s.text_or_null(16);
    // Column 17 is there only in a search's statement, so other statements must pass No. A NULL
    // excerpt leaves `snippet` unset.
    if (excerpt == WithExcerpt::Yes) {
        if (auto raw = s.text_view(17)) row.snippet = index_excerpt(*raw);
    }
    return row;
}

ClipRow open_clip_row(const Store& store, ClipRow row) {
    if (row.cipher) {
        std::optional<SealedContent> opened;
        if (store.key.full()) {
            // An empty key slot and a key that does not open the cipher end alike: `opened` stays
            // empty and the row is locked below.
            if (auto r = open_sealed(store.key.key(), *row.cipher)) opened = std::move(*r);
        }
        if (opened) {
            row.preview = std::move(opened->preview);
            if (row.kind == "image") {
                row.text.reset();
            } else {
                row.text = std::move(opened->text);
            }
        } else {
            row.locked = true;
            row.preview.clear();
        }
    }
    // Last, so that it also covers a preview just unsealed. Only the preview is masked; `text`
    // stays whole, which read_copy needs to copy a sensitive clip.
    if (row.sensitive) row.preview = kMaskedPreview;
    return row;
}

Result<std::unordered_map<int64_t, ClipRow>> opened_rows_by_id(const Store& store, Statement& stmt) {
    std::unordered_map<int64_t, ClipRow> found;
    while (true) {
        auto more = stmt.step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return found;
        ClipRow row = open_clip_row(store, read_clip_row(stmt, WithExcerpt::No));
        // Should an id come twice, the first row stays.
        found.emplace(row.id, std::move(row));
    }
}

nlohmann::ordered_json clip_row_json(const ClipRow& row) {
    using json = nlohmann::ordered_json;
    // A missing value is written as null, so its key is still present.
    auto optional = [](const auto& v) { return v ? json(*v) : json(nullptr); };
    json j;
    j["id"] = row.id;
    j["kind"] = row.kind;
    j["preview"] = visible_text(row.preview, LineBreaks::Kept);
    j["snippet"] = optional(row.snippet);
    j["createdAt"] = row.createdAt;
    j["usedAt"] = row.usedAt;
    j["uses"] = row.uses;
    j["pinned"] = row.pinned;
    j["folderId"] = optional(row.folderId);
    j["sensitive"] = row.sensitive;
    j["source"] = optional(row.source);
    j["width"] = optional(row.width);
    j["height"] = optional(row.height);
    j["bytes"] = row.bytes;
    j["lines"] = row.lines;
    j["locked"] = row.locked;
    j["inPicture"] = row.inPicture;
    return j;
}

}  // namespace fen
