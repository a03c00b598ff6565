/*
 * Stores a clip's extra formats as rows whose bytes lie either plain in `data` or sealed in
 * `cipher`, with null in the other column. Writing chooses the column by whether the store holds
 * the key, and reading goes by the column that is filled. Sealing and opening convert the whole
 * table, loading the matching rows first and then updating them one by one. Nothing here begins a
 * transaction, so a caller whose steps must stand or fall together holds one around the call.
 */
#include "store/clip_formats.hpp"

#include <algorithm>

#include "vault/seal.hpp"

namespace fen {

namespace {

constexpr const char* kSchema = R"SQL(
    CREATE TABLE IF NOT EXISTS clip_formats (
      clip_id INTEGER NOT NULL REFERENCES clips(id) ON DELETE CASCADE,
      mime TEXT NOT NULL,
      data BLOB,
      cipher BLOB,
      PRIMARY KEY (clip_id, mime)
    );
)SQL";

constexpr const char* kRemove = "DELETE FROM clip_formats WHERE clip_id = ?1";
constexpr const char* kInsert = "INSERT INTO clip_formats(clip_id, mime, data, cipher) VALUES (?1, ?2, ?3, ?4)";
constexpr const char* kRead = "SELECT mime, data, cipher FROM clip_formats WHERE clip_id = ?1";
// A null `cipher` marks a row as plain, so rows already sealed are passed over and never sealed
// twice.
constexpr const char* kSelectPlain = "SELECT clip_id, mime, data FROM clip_formats WHERE cipher IS NULL";
constexpr const char* kSeal = "UPDATE clip_formats SET data = NULL, cipher = ?1 WHERE clip_id = ?2 AND mime = ?3";
constexpr const char* kSelectSealed = "SELECT clip_id, mime, cipher FROM clip_formats WHERE cipher IS NOT NULL";
constexpr const char* kOpen = "UPDATE clip_formats SET data = ?1, cipher = NULL WHERE clip_id = ?2 AND mime = ?3";

// The span borrows the string's memory, so the string must outlive its use.
std::span<const uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

struct Row {
    int64_t clip_id;
    std::string mime;
    std::vector<uint8_t> bytes;
};

// Expects clip id, MIME type and bytes as the columns, in that order. All rows are gathered before
// returning, so the SELECT is over before the caller updates `cipher`, the column it filters on;
// the price is holding all those bytes in memory at once.
Result<std::vector<Row>> read_rows(Db& db, const char* sql) {
    auto select = db.prepare(sql);
    if (!select) return tl::unexpected(select.error());
    std::vector<Row> rows;
    while (true) {
        auto more = select->step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return rows;
        rows.push_back({select->int64(0), select->text(1), select->blob(2)});
    }
}

// A type missing from the list gets the list's length: with three kept formats it gives 3, after
// 0, 1 and 2, and so sorts last.
size_t order_of(std::string_view mime) {
    auto kept = kept_formats();
    return static_cast<size_t>(std::find(kept.begin(), kept.end(), mime) - kept.begin());
}

}  // namespace

Status ensure_clip_formats_schema(Db& db) { return db.exec(kSchema); }

// The old rows go first, so a failing insert leaves them deleted unless the caller rolls back. Two
// formats of one MIME type break the primary key and fail the second insert.
Status write_clip_formats(Store& store, int64_t clip_id, std::span<const ClipFormat> formats) {
    auto remove = store.db.prepare(kRemove);
    if (!remove) return tl::unexpected(remove.error());
    remove->bind(1, clip_id);
    if (auto r = remove->run(); !r) return r;
    if (formats.empty()) return {};
    auto insert = store.db.prepare(kInsert);
    if (!insert) return tl::unexpected(insert.error());
    for (const auto& format : formats) {
        insert->bind(1, clip_id).bind(2, format.mime);
        if (store.key.full()) {
            insert->bind_null(3).bind_blob(4, seal(store.key.key(), std::string_view(format.bytes)));
        } else {
            insert->bind_blob(3, bytes_of(format.bytes)).bind_null(4);
        }
        if (auto r = insert->run(); !r) return r;
        // SQLite takes new bindings only after a reset. Bindings outlast it, so each turn sets all
        // four, the null one included.
        if (auto r = insert->reset(); !r) return r;
    }
    return {};
}

Result<std::vector<ClipFormat>> read_clip_formats(Store& store, int64_t clip_id) {
    auto select = store.db.prepare(kRead);
    if (!select) return tl::unexpected(select.error());
    select->bind(1, clip_id);
    std::vector<ClipFormat> formats;
    while (true) {
        auto more = select->step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) break;
        if (auto sealed = select->blob_view(2)) {
            // One sealed row without the key empties the whole answer, plain formats already
            // gathered included, so the caller never gets a partial set.
            if (!store.key.full()) return std::vector<ClipFormat>{};
            auto plain = unseal(store.key.key(), *sealed);
            if (!plain) continue;
            formats.push_back({select->text(0), std::string(plain->begin(), plain->end())});
        } else {
            // A plain row without bytes still counts as a format, with empty content.
            auto data = select->blob_view(1).value_or(std::span<const uint8_t>());
            formats.push_back({select->text(0), std::string(data.begin(), data.end())});
        }
    }
    // The SELECT promises no order. The stable sort leaves types outside the list in the order
    // their rows came.
    std::stable_sort(formats.begin(), formats.end(),
                     [](const ClipFormat& a, const ClipFormat& b) { return order_of(a.mime) < order_of(b.mime); });
    return formats;
}

Status seal_clip_formats(Db& db, std::span<const uint8_t, kKeyBytes> key) {
    auto rows = read_rows(db, kSelectPlain);
    if (!rows) return tl::unexpected(rows.error());
    auto update = db.prepare(kSeal);
    if (!update) return tl::unexpected(update.error());
    for (const auto& row : *rows) {
        update->bind_blob(1, seal(key, row.bytes)).bind(2, row.clip_id).bind(3, row.mime);
        if (auto r = update->run(); !r) return r;
        if (auto r = update->reset(); !r) return r;
    }
    return {};
}

Status open_clip_formats(Db& db, std::span<const uint8_t, kKeyBytes> key) {
    auto rows = read_rows(db, kSelectSealed);
    if (!rows) return tl::unexpected(rows.error());
    auto update = db.prepare(kOpen);
    if (!update) return tl::unexpected(update.error());
    for (const auto& row : *rows) {
        auto plain = unseal(key, row.bytes);
        // kOpen clears `cipher`, so going on without the plain bytes would lose the row's content.
        // Rows opened earlier in the loop stay changed until the caller rolls back.
        if (!plain) return fail(kUndecryptable);
        update->bind_blob(1, *plain).bind(2, row.clip_id).bind(3, row.mime);
        if (auto r = update->run(); !r) return r;
        if (auto r = update->reset(); !r) return r;
    }
    return {};
}

}  // namespace fen
