/*
 * Keeps the words recognised in pictures as rows of `picture_text`, each holding either a plain
 * text or a sealed blob with the other column NULL. The existence of a row, not its content, marks
 * a picture as read, so an empty text still takes it out of the queue. Triggers carry changes of
 * the text column into the full-text index, which is why the functions here write only to the
 * table and touch the index just to merge or rebuild it. Sealing and opening walk all rows of one
 * form and turn them into the other.
 */
#include "store/picture_text.hpp"

#include <utility>

#include "store/wipe.hpp"
#include "vault/seal.hpp"

namespace fen {

namespace {

// The row goes with its clip (the connection runs with foreign keys on), and the delete
// trigger takes its words out of the index as it goes. The partial index over the picture
// clips lets the queue find the newest unread picture without reading the text clips.
constexpr const char* kSchema = R"SQL(
    CREATE TABLE IF NOT EXISTS picture_text (
      clip_id INTEGER PRIMARY KEY REFERENCES clips(id) ON DELETE CASCADE,
      text TEXT,
      cipher BLOB
    );
    CREATE VIRTUAL TABLE IF NOT EXISTS picture_text_fts USING fts5(text, content='picture_text', content_rowid='clip_id', tokenize='unicode61 remove_diacritics 2');
    CREATE TRIGGER IF NOT EXISTS picture_text_ai AFTER INSERT ON picture_text BEGIN
      INSERT INTO picture_text_fts(rowid, text) VALUES (new.clip_id, new.text);
    END;
    CREATE TRIGGER IF NOT EXISTS picture_text_ad AFTER DELETE ON picture_text BEGIN
      INSERT INTO picture_text_fts(picture_text_fts, rowid, text) VALUES ('delete', old.clip_id, old.text);
    END;
    CREATE TRIGGER IF NOT EXISTS picture_text_au AFTER UPDATE OF text ON picture_text BEGIN
      INSERT INTO picture_text_fts(picture_text_fts, rowid, text) VALUES ('delete', old.clip_id, old.text);
      INSERT INTO picture_text_fts(rowid, text) VALUES (new.clip_id, new.text);
    END;
    CREATE INDEX IF NOT EXISTS clips_pictures ON clips(id) WHERE kind = 'image';
)SQL";

// Newest means the highest id here, not the latest created_at. Clips without an image name are
// left out because the result hands that name on.
constexpr const char* kNextUnread =
    "SELECT c.id, c.image FROM clips c WHERE c.kind = 'image' AND c.image IS NOT NULL AND NOT EXISTS "
    "(SELECT 1 FROM picture_text p WHERE p.clip_id = c.id) ORDER BY c.id DESC LIMIT 1";
// Selecting the values under WHERE EXISTS inserts nothing when the clip is gone or is no picture,
// where a plain VALUES insert would run into the foreign key for a missing clip. On a second
// recognition both columns are replaced together, so an old plain text cannot stay beside a new
// sealed one.
constexpr const char* kWrite =
    "INSERT INTO picture_text(clip_id, text, cipher) SELECT ?1, ?2, ?3 WHERE EXISTS (SELECT 1 FROM clips WHERE id = "
    "?1 AND kind = 'image') ON CONFLICT(clip_id) DO UPDATE SET text = excluded.text, cipher = excluded.cipher";
constexpr const char* kRead = "SELECT text, cipher FROM picture_text WHERE clip_id = ?1";
constexpr const char* kRemoveAll = "DELETE FROM picture_text";
// FTS5 notes a deletion beside the old entry and leaves that entry in its segment until a merge;
// 'optimize' merges all segments into one, and the deleted words go.
constexpr const char* kMergeIndex = "INSERT INTO picture_text_fts(picture_text_fts) VALUES('optimize')";
// 'rebuild' throws the index away and reads the content table again; a sealed row has a NULL text
// there and adds no words.
constexpr const char* kRebuildIndex = "INSERT INTO picture_text_fts(picture_text_fts) VALUES('rebuild')";
constexpr const char* kSelectPlain = "SELECT clip_id, text FROM picture_text WHERE cipher IS NULL";
// Both columns change in one statement, so no row is ever seen with both forms or neither. Setting
// text fires the update trigger, which needs the old text to take its words out of the index.
constexpr const char* kSeal = "UPDATE picture_text SET text = NULL, cipher = ?1 WHERE clip_id = ?2";
constexpr const char* kSelectSealed = "SELECT clip_id, cipher FROM picture_text WHERE cipher IS NOT NULL";
// The reverse of kSeal: the same trigger puts the opened words back into the index.
constexpr const char* kOpen = "UPDATE picture_text SET text = ?1, cipher = NULL WHERE clip_id = ?2";
constexpr const char* kForget = "DELETE FROM picture_text WHERE clip_id = ?1";
// The column order is tied to export_picture_texts, which reads the text at 4 and the cipher at 5.
constexpr const char* kExport =
    "SELECT c.created_at, c.folder_id, c.pinned, c.uses, p.text, p.cipher FROM picture_text p JOIN clips c ON c.id = "
    "p.clip_id ORDER BY c.created_at";

// The text of a row: its plain text, or its sealed text opened with the key in the slot.
std::optional<std::string> row_text(const Store& store, const Statement& stmt, int text_col, int cipher_col) {
    // The cipher is looked at first, so a sealed row that cannot be opened gives none instead of
    // falling back to its text column.
    if (auto blob = stmt.blob_view(cipher_col)) {
        if (!store.key.full()) return std::nullopt;
        auto opened = unseal(store.key.key(), *blob);
        if (!opened) return std::nullopt;
        return std::string(opened->begin(), opened->end());
    }
    return stmt.text_or_null(text_col);
}

// Reads every row into memory before returning, so the select is finished when the callers begin
// to update the same table. Stepping a select over rows that are being changed could skip some or
// meet them twice. Callers name Row themselves, since it cannot be deduced from a lambda.
template <class Row>
Result<std::vector<Row>> read_rows(Db& db, const char* sql, Row (*read)(const Statement&)) {
    auto select = db.prepare(sql);
    if (!select) return tl::unexpected(select.error());
    std::vector<Row> rows;
    while (true) {
        auto more = select->step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return rows;
        rows.push_back(read(*select));
    }
}

}  // namespace

Status ensure_picture_text_schema(Db& db) { return db.exec(kSchema); }

// A database error is in the outer Result; an empty optional inside it means that no picture is
// waiting.
Result<std::optional<PendingPicture>> next_unread_picture(Db& db) {
    auto stmt = db.prepare(kNextUnread);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::optional<PendingPicture>();
    return std::optional(PendingPicture{stmt->int64(0), stmt->text(1)});
}

Status write_picture_text(Store& store, int64_t clip_id, std::string_view text) {
    auto stmt = store.db.prepare(kWrite);
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, clip_id);
    // Binding NULL as the text of a sealed row is what keeps its words out of the index, since the
    // triggers copy whatever that column holds.
    if (store.key.full()) {
        stmt->bind_null(2).bind_blob(3, seal(store.key.key(), text));
    } else {
        stmt->bind(2, text).bind_null(3);
    }
    // A clip that has gone makes the statement change no row, which still counts as success.
    return stmt->run();
}

Result<std::optional<std::string>> read_picture_text(Store& store, int64_t clip_id) {
    auto stmt = store.db.prepare(kRead);
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, clip_id);
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::optional<std::string>();
    auto text = row_text(store, *stmt, 0, 1);
    // An empty text says only that the picture was read, so it is given to callers as none, just
    // like a missing row.
    if (text && text->empty()) text.reset();
    return text;
}

Result<int64_t> remove_picture_texts(Store& store) {
    if (auto r = store.db.exec(kRemoveAll); !r) return tl::unexpected(r.error());
    // The count is taken straight after the delete, before the merge runs another statement on the
    // same connection.
    int64_t removed = store.db.changes();
    if (removed > 0) {
        if (auto r = merge_picture_text_index(store.db); !r) return tl::unexpected(r.error());
        (void)empty_log(store.db);
    }
    return removed;
}

// The list is pasted into the SQL instead of being bound, so it must be built from integer ids.
// Sealed rows have a NULL text and count as having no words.
Result<bool> has_picture_words(Db& db, const std::string& id_list) {
    auto stmt = db.prepare("SELECT 1 FROM picture_text WHERE text IS NOT NULL AND text != '' AND clip_id IN (" +
                           id_list + ") LIMIT 1");
    if (!stmt) return tl::unexpected(stmt.error());
    return stmt->step();
}

Status merge_picture_text_index(Db& db) { return db.exec(kMergeIndex); }

Status seal_picture_texts(Db& db, std::span<const uint8_t, kKeyBytes> key) {
    using Plain = std::pair<int64_t, std::string>;
    auto rows = read_rows<Plain>(db, kSelectPlain, [](const Statement& s) { return Plain{s.int64(0), s.text(1)}; });
    if (!rows) return tl::unexpected(rows.error());
    auto update = db.prepare(kSeal);
    if (!update) return tl::unexpected(update.error());
    // Empty texts are sealed too, so their pictures stay marked as read. The first error ends the
    // loop, and the rows sealed so far are left to the caller's transaction.
    for (const auto& [id, text] : *rows) {
        update->bind_blob(1, seal(key, text)).bind(2, id);
        if (auto r = update->run(); !r) return r;
        // The statement is used again for the next row and has to be reset before new values can
        // be bound.
        if (auto r = update->reset(); !r) return r;
    }
    return {};
}

Status rebuild_picture_text_index(Db& db) { return db.exec(kRebuildIndex); }

Status open_picture_texts(Db& db, std::span<const uint8_t, kKeyBytes> key) {
    using Sealed = std::pair<int64_t, std::vector<uint8_t>>;
    auto rows = read_rows<Sealed>(db, kSelectSealed, [](const Statement& s) { return Sealed{s.int64(0), s.blob(1)}; });
    if (!rows) return tl::unexpected(rows.error());
    auto open = db.prepare(kOpen);
    if (!open) return tl::unexpected(open.error());
    // Both statements are prepared before the first row is changed, so a failure to prepare either
    // one leaves the table as it was.
    auto forget = db.prepare(kForget);
    if (!forget) return tl::unexpected(forget.error());
    for (const auto& [id, blob] : *rows) {
        auto plain = unseal(key, blob);
        // A recognised text can always be made again from its picture, so one that does not
        // open is no reason to keep the vault on.
        Statement& stmt = plain ? *open : *forget;
        if (plain) {
            // The bound view points into `plain`, which lives until the end of this pass and so
            // outlasts the run below.
            stmt.bind(1, std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size())).bind(2, id);
        } else {
            stmt.bind(1, id);
        }
        if (auto r = stmt.run(); !r) return r;
        if (auto r = stmt.reset(); !r) return r;
    }
    return {};
}

Result<nlohmann::json> export_picture_texts(Store& store) {
    using json = nlohmann::json;
    auto stmt = store.db.prepare(kExport);
    if (!stmt) return tl::unexpected(stmt.error());
    json list = json::array();
    while (true) {
        auto more = stmt->step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return list;
        auto text = row_text(store, *stmt, 4, 5);
        // Pictures without words, and texts that cannot be opened, are left out of the list
        // without failing the export.
        if (!text || text->empty()) continue;
        auto folder = stmt->int64_or_null(1);
        list.push_back(json{{"createdAt", stmt->int64(0)},
                            {"folderId", folder ? json(*folder) : json(nullptr)},
                            {"pinned", stmt->int64(2) != 0},
                            {"text", std::move(*text)},
                            {"uses", stmt->int64(3)}});
    }
}

}  // namespace fen
