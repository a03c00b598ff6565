#include "store/clip_ops.hpp"

#include <algorithm>
#include <string>

#include "base/base64.hpp"
#include "store/clip_delete.hpp"
#include "store/clip_row.hpp"
#include "store/picture_files.hpp"
#include "store/picture_text.hpp"
#include "store/png.hpp"
#include "store/sync_journal.hpp"
#include "store/thumbnail.hpp"

namespace fen {

namespace {

constexpr const char* kSelectClip = "SELECT {columns} FROM clips c WHERE c.id = ?1";
constexpr const char* kPin = "UPDATE clips SET pinned = ?1 WHERE id IN ({ids})";
constexpr const char* kMove = "UPDATE clips SET folder_id = ?1 WHERE id IN ({ids})";

// Puts `value` where `hole` stands in a fixed statement text.
std::string fill_in(std::string sql, std::string_view hole, std::string_view value) {
    sql.replace(sql.find(hole), hole.size(), value);
    return sql;
}

Result<ClipRow> read_one(Store& store, int64_t id) {
    auto stmt = store.db.prepare(fill_in(kSelectClip, "{columns}", CLIP_COLUMNS));
    if (!stmt) return fail(kClipGone);
    stmt->bind(1, id);
    auto row = stmt->step();
    if (!row || !*row) return fail(kClipGone);
    return read_clip_row(*stmt, WithExcerpt::No);
}

// Runs one of the "… WHERE id IN ({ids})" updates with ?1 bound by `bind_first`.
template <class Bind>
Status update_ids(Store& store, const char* sql, const std::vector<int64_t>& ids, Bind bind_first) {
    auto stmt = store.db.prepare(fill_in(sql, "{ids}", id_list(ids)));
    if (!stmt) return tl::unexpected(stmt.error());
    bind_first(*stmt);
    return stmt->run();
}

// A picture scaled down to fit `max_side` on its longer side when it is larger: what the view can
// show of it. A very large picture, small as its PNG may be, would otherwise be decoded whole
// by the web process, and kept there as long as the view shows it; here it is scaled as it is
// decoded, so this process never holds it whole either.
Result<std::vector<uint8_t>> fit_picture(std::vector<uint8_t> png, const ClipRow& row, uint32_t max_side) {
    const auto width = static_cast<uint32_t>(row.width.value_or(0));
    const auto height = static_cast<uint32_t>(row.height.value_or(0));
    if (max_side == 0 || (width <= max_side && height <= max_side)) return png;
    auto picture = decode_png_fitted(png, max_side);
    if (!picture) return tl::unexpected(picture.error());
    return encode_png(*picture);
}

}  // namespace

Result<nlohmann::ordered_json> clip_detail(Store& store, int64_t id, bool full, std::optional<uint32_t> max_side) {
    auto read = read_one(store, id);
    if (!read) return tl::unexpected(read.error());
    std::optional<std::string> picture = read->image;
    ClipRow row = open_clip_row(store, std::move(*read));
    if (row.locked) return fail(kUnlockToSee);

    nlohmann::ordered_json image = nullptr;
    if (row.kind == "image" && picture) {
        auto bytes = read_picture_file(store, *picture, full ? PictureSize::Full : PictureSize::Thumbnail);
        if (bytes && full && max_side) bytes = fit_picture(std::move(*bytes), row, *max_side);
        if (!bytes) return tl::unexpected(bytes.error());
        image = "data:image/png;base64," + base64_encode(*bytes);
    }

    row.snippet.reset();
    nlohmann::ordered_json detail = clip_row_json(row);
    detail["text"] = row.text ? nlohmann::ordered_json(*row.text) : nlohmann::ordered_json(nullptr);
    detail["image"] = std::move(image);
    detail["pictureText"] = nullptr;
    if (row.kind == "image") {
        auto words = read_picture_text(store, id);
        if (!words) return tl::unexpected(words.error());
        if (*words) detail["pictureText"] = std::move(**words);
    }
    return detail;
}

Result<std::optional<std::string>> clip_head(Store& store, int64_t id) {
    auto read = read_one(store, id);
    if (!read) return tl::unexpected(read.error());
    ClipRow row = open_clip_row(store, std::move(*read));
    if (row.locked) return fail(kUnlockToSee);
    if (row.kind == "image" || row.sensitive || !row.text) return std::optional<std::string>();
    std::string_view text = *row.text;
    size_t end = 0;
    for (size_t lines = 0; end < text.size() && end < kHeadBytes; ++end) {
        if (text[end] == '\n' && ++lines == kHeadLines) break;
    }
    end = std::min(end, kHeadBytes);
    // Back to the start of a character that the cut would split.
    while (end < text.size() && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::optional<std::string>(text.substr(0, end));
}

Status pin_clips(Store& store, const std::vector<int64_t>& ids, bool pinned) {
    note_change(store, Synced::Clip, ids);
    return update_ids(store, kPin, ids, [&](Statement& s) { s.bind(1, int64_t{pinned ? 1 : 0}); });
}

Status move_clips(Store& store, const std::vector<int64_t>& ids, std::optional<int64_t> folder) {
    note_change(store, Synced::Clip, ids);
    return update_ids(store, kMove, ids, [&](Statement& s) {
        if (folder) {
            s.bind(1, *folder);
        } else {
            s.bind_null(1);
        }
    });
}

}  // namespace fen
