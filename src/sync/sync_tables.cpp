/*
 * Stores sync's own state in the database: a JSON settings row, the items, the files already
 * applied and the other devices. Item states and device names are sealed before writing and
 * unsealed on reading. An item's row is found by a hash made with the same key, so a change of key
 * has to move references as well as blobs. No function here opens a transaction, so steps that
 * belong together need one from the caller. Database errors come back as results, except that
 * load_sync_config answers any failure with nothing.
 */
#include "sync/sync_tables.hpp"

#include <sodium.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "vault/hash.hpp"
#include "vault/seal.hpp"

namespace fen {

namespace {

constexpr const char* kLoadConfig = "SELECT value FROM settings WHERE key = 'sync'";
constexpr const char* kSaveConfig =
    "INSERT INTO settings(key, value) VALUES ('sync', ?1) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
// The index serves load_item_by_local. It is not unique, so the table itself does not stop two
// items from naming the same local row. IF NOT EXISTS lets this run again without touching the
// rows already there.
constexpr const char* kCreate = R"SQL(
    CREATE TABLE IF NOT EXISTS sync_items (
      ref TEXT PRIMARY KEY,
      type INTEGER NOT NULL,
      local_id INTEGER,
      local_hash TEXT,
      state BLOB NOT NULL
    );
    CREATE INDEX IF NOT EXISTS sync_items_local ON sync_items(type, local_id);
    CREATE TABLE IF NOT EXISTS sync_files (
      device TEXT NOT NULL, seq INTEGER NOT NULL, covers_before INTEGER NOT NULL, PRIMARY KEY (device, seq)
    );
    CREATE TABLE IF NOT EXISTS sync_devices (
      device TEXT PRIMARY KEY, name BLOB NOT NULL, heard INTEGER NOT NULL, read_of_ours INTEGER NOT NULL
    );
)SQL";
constexpr const char* kDrop =
    "DROP TABLE IF EXISTS sync_items; DROP TABLE IF EXISTS sync_files; DROP TABLE IF EXISTS sync_devices;"
    "DELETE FROM settings WHERE key = 'sync';";
// read_item takes columns by position, so this order and its indexes 2, 3 and 4 must change
// together; load_items_page takes the reference from index 0.
constexpr const char* kItemColumns = "SELECT ref, type, local_id, local_hash, state FROM sync_items";
constexpr const char* kSaveItem =
    "INSERT INTO sync_items(ref, type, local_id, local_hash, state) VALUES (?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(ref) DO UPDATE SET type = excluded.type, local_id = excluded.local_id, "
    "local_hash = excluded.local_hash, state = excluded.state";

// Rebuilds an item from the row the statement stands on. Fails when the blob is NULL or does not
// open under the key, or when its JSON has no string uid or no readable state.
Result<SyncItem> read_item(Statement& stmt, const Key& key) {
    auto blob = stmt.blob_view(4);
    if (!blob) return fail("sync state missing");
    auto plain = unseal(key, *blob);
    if (!plain) return fail(kUndecryptable);
    // With exceptions off, bad JSON gives a discarded value, which the is_object test below turns
    // away. The decrypted bytes are wiped before any of the returns that follow.
    auto json = nlohmann::json::parse(plain->begin(), plain->end(), nullptr, false);
    sodium_memzero(plain->data(), plain->size());
    if (!json.is_object() || !json.contains("uid") || !json["uid"].is_string()) return fail(kUndecryptable);
    auto state = read_state(json["state"]);
    if (!state) return fail(kUndecryptable);
    SyncItem item;
    item.uid = json["uid"].get<std::string>();
    item.state = std::move(*state);
    item.local_id = stmt.int64_or_null(2);
    item.local_hash = stmt.text_or_null(3).value_or("");
    if (auto dropped = read_stamp(json.value("dropped", nlohmann::json()))) item.dropped = *dropped;
    if (auto here = json.find("formatsHere"); here != json.end()) item.formats_here = *here;
    return item;
}

// Has three outcomes: an error, an empty optional when no row matches, or the item. It steps once,
// so of several matching rows only the first is seen.
Result<std::optional<SyncItem>> load_one(Statement& stmt, const Key& key) {
    auto row = stmt.step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::optional<SyncItem>();
    auto item = read_item(stmt, key);
    if (!item) return tl::unexpected(item.error());
    return std::optional<SyncItem>(std::move(*item));
}

}  // namespace

std::optional<SyncConfig> load_sync_config(Db& db) {
    auto stmt = db.prepare(kLoadConfig);
    if (!stmt) return std::nullopt;
    auto row = stmt->step();
    if (!row || !*row) return std::nullopt;
    auto json = nlohmann::json::parse(stmt->text(0), nullptr, false);
    if (!json.is_object() || !json.contains("folder") || !json.contains("device")) return std::nullopt;
    SyncConfig config;
    config.folder = json.value("folder", "");
    config.device = json.value("device", "");
    // From here on a missing field takes the default of a fresh SyncConfig: a row with only folder
    // and device loads with next_seq 1 and hlc_wall -1.
    config.next_seq = json.value("nextSeq", int64_t{1});
    config.hlc_wall = json.value("hlcWall", int64_t{-1});
    config.hlc_count = json.value("hlcCount", int64_t{0});
    config.snapshot_seq = json.value("snapshotSeq", int64_t{0});
    config.since_snapshot = json.value("sinceSnapshot", int64_t{0});
    config.owes_receipt = json.value("owesReceipt", false);
    config.stale_pictures = json.value("stalePictures", std::vector<std::string>{});
    config.foreign_keys = json.value("foreignKeys", std::vector<std::string>{});
    return config;
}

// Replaces the whole record, so the caller must carry over the fields it does not mean to change.
// The names must match those in load_sync_config, where a name not found quietly becomes a
// default.
Status save_sync_config(Db& db, const SyncConfig& config) {
    nlohmann::ordered_json json{{"folder", config.folder.string()},   {"device", config.device},
                                {"nextSeq", config.next_seq},         {"hlcWall", config.hlc_wall},
                                {"hlcCount", config.hlc_count},       {"snapshotSeq", config.snapshot_seq},
                                {"sinceSnapshot", config.since_snapshot}, {"owesReceipt", config.owes_receipt},
                                {"stalePictures", config.stale_pictures}, {"foreignKeys", config.foreign_keys}};
    auto stmt = db.prepare(kSaveConfig);
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, json.dump());
    return stmt->run();
}

Status create_sync_tables(Db& db) { return db.exec(kCreate); }
Status drop_sync_tables(Db& db) { return db.exec(kDrop); }

// Gives "v:" and 64 hexadecimal digits. The same key and uid give the same reference, so load_item
// finds a row, and save_item overwrites it, without opening any blob.
std::string item_ref(const Key& key, const std::string& uid) { return keyed_hash(key, uid); }

Result<std::optional<SyncItem>> load_item(Db& db, const Key& key, const std::string& uid) {
    auto stmt = db.prepare(std::string(kItemColumns) + " WHERE ref = ?1");
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, item_ref(key, uid));
    return load_one(*stmt, key);
}

Result<std::optional<SyncItem>> load_item_by_local(Db& db, const Key& key, ItemType type, int64_t local_id) {
    auto stmt = db.prepare(std::string(kItemColumns) + " WHERE type = ?1 AND local_id = ?2");
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, int64_t{static_cast<int>(type)}).bind(2, local_id);
    return load_one(*stmt, key);
}

// The type, local id and local hash stay in plain columns, the first two because
// load_item_by_local searches by them. The uid is written only inside the sealed blob.
Status save_item(Db& db, const Key& key, const SyncItem& item) {
    nlohmann::json json{{"uid", item.uid}, {"state", state_json(item.state)}};
    if (!item.dropped.unset()) json["dropped"] = stamp_json(item.dropped);
    if (item.formats_here) json["formatsHere"] = *item.formats_here;
    // Invalid UTF-8 is replaced here, where the default handler would throw.
    std::string plain = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto sealed = seal(key, plain);
    sodium_memzero(plain.data(), plain.size());
    auto stmt = db.prepare(kSaveItem);
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, item_ref(key, item.uid)).bind(2, int64_t{static_cast<int>(item.state.type)});
    // Without a local row both columns become NULL, on an update too, so the item is no longer
    // found by an id it had before.
    if (item.local_id) {
        stmt->bind(3, *item.local_id).bind(4, item.local_hash);
    } else {
        stmt->bind_null(3).bind_null(4);
    }
    stmt->bind_blob(5, sealed);
    return stmt->run();
}

// Each call continues from the last reference of the previous one. With rows a, b and c and a
// limit of 2, the first call gives a and b, and the next, after b, gives c. One item that cannot
// be read fails the whole page.
Result<std::vector<std::pair<std::string, SyncItem>>> load_items_page(Db& db, const Key& key, const std::string& after,
                                                                      int limit) {
    auto stmt = db.prepare(std::string(kItemColumns) + " WHERE ref > ?1 ORDER BY ref LIMIT ?2");
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, after).bind(2, int64_t{limit});
    std::vector<std::pair<std::string, SyncItem>> items;
    while (true) {
        auto row = stmt->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) break;
        auto item = read_item(*stmt, key);
        if (!item) return tl::unexpected(item.error());
        items.emplace_back(stmt->text(0), std::move(*item));
    }
    return items;
}

Result<AppliedFiles> load_applied(Db& db) {
    auto stmt = db.prepare("SELECT device, seq, covers_before FROM sync_files");
    if (!stmt) return tl::unexpected(stmt.error());
    AppliedFiles applied;
    while (true) {
        auto row = stmt->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) break;
        std::string device = stmt->text(0);
        int64_t seq = stmt->int64(1);
        // An older snapshot may be marked after a newer one, and rows come in no set order, so the
        // highest wins. With snapshot 5 and file 7 stored, contains says yes to 3, 5 and 7 and no
        // to 6.
        if (stmt->int64(2)) applied.covered[device] = std::max(applied.covered[device], seq);
        applied.files.emplace(std::move(device), seq);
    }
    return applied;
}

// For a snapshot the delete and the insert need one transaction: after the delete alone, the files
// before the snapshot would count as not applied.
Status mark_applied(Db& db, const std::string& device, int64_t seq, Covers covers) {
    if (covers == Covers::AllBefore) {
        // The snapshot's row stands for the files before it.
        auto del = db.prepare("DELETE FROM sync_files WHERE device = ?1 AND seq < ?2");
        if (!del) return tl::unexpected(del.error());
        del->bind(1, device).bind(2, seq);
        if (auto r = del->run(); !r) return r;
    }
    // Marking a file again is no error and leaves its row as it was.
    auto stmt = db.prepare("INSERT OR IGNORE INTO sync_files(device, seq, covers_before) VALUES (?1, ?2, ?3)");
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, device).bind(2, seq).bind(3, int64_t{covers == Covers::AllBefore ? 1 : 0});
    return stmt->run();
}

// The pruning in mark_applied does not lower these numbers, since the snapshot's own row is above
// those it deletes. A device with no applied file is absent from the map.
Result<std::map<std::string, int64_t>> applied_horizon(Db& db) {
    auto stmt = db.prepare("SELECT device, MAX(seq) FROM sync_files GROUP BY device");
    if (!stmt) return tl::unexpected(stmt.error());
    std::map<std::string, int64_t> horizon;
    while (true) {
        auto row = stmt->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) break;
        horizon[stmt->text(0)] = stmt->int64(1);
    }
    return horizon;
}

Status save_device(Db& db, const Key& key, const KnownDevice& device) {
    // MAX keeps both numbers from going back: with heard at 200, a save with 150 leaves 200. The
    // name is replaced either way.
    auto stmt = db.prepare(
        "INSERT INTO sync_devices(device, name, heard, read_of_ours) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT(device) DO UPDATE SET name = excluded.name, heard = MAX(heard, excluded.heard), "
        "read_of_ours = MAX(read_of_ours, excluded.read_of_ours)");
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, device.device)
        .bind_blob(2, seal(key, device.name))
        .bind(3, device.heard)
        .bind(4, device.read_of_ours);
    return stmt->run();
}

Result<std::vector<KnownDevice>> load_devices(Db& db, const Key& key) {
    auto stmt = db.prepare("SELECT device, name, heard, read_of_ours FROM sync_devices ORDER BY heard DESC");
    if (!stmt) return tl::unexpected(stmt.error());
    std::vector<KnownDevice> devices;
    while (true) {
        auto row = stmt->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) break;
        KnownDevice d;
        d.device = stmt->text(0);
        auto name = unseal(key, stmt->blob(1));
        // A name that does not open becomes empty, so that one such device does not fail the whole
        // list.
        d.name = name ? std::string(name->begin(), name->end()) : "";
        d.heard = stmt->int64(2);
        d.read_of_ours = stmt->int64(3);
        devices.push_back(std::move(d));
    }
    return devices;
}

// On an error `after` keeps its value, so the same batch can be repeated once the caller has
// rolled back.
Status reseal_items(Db& db, const Key& from, const Key& to, std::string& after, int limit) {
    auto rows = db.prepare("SELECT ref, state FROM sync_items WHERE ref > ?1 ORDER BY ref LIMIT ?2");
    if (!rows) return tl::unexpected(rows.error());
    rows->bind(1, after).bind(2, int64_t{limit});
    struct Moved {
        std::string old_ref, new_ref;
        std::vector<uint8_t> state;
    };
    std::vector<Moved> moved;
    int seen = 0;
    std::string last;
    while (true) {
        auto row = rows->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) break;
        ++seen;
        // Noted before the skips below, so that a batch made up only of skipped rows still moves
        // on.
        last = rows->text(0);
        auto blob = rows->blob_view(1);
        // A row that opens under `to` is done already; one that opens under neither key stays as
        // it is.
        if (!blob || unseal(to, *blob)) continue;
        auto plain = unseal(from, *blob);
        if (!plain) continue;
        auto json = nlohmann::json::parse(plain->begin(), plain->end(), nullptr, false);
        if (json.is_object() && json.contains("uid") && json["uid"].is_string()) {
            // The plain bytes are sealed again unchanged; the JSON is parsed only for the uid that
            // the new reference needs.
            moved.push_back({last, item_ref(to, json["uid"].get<std::string>()), seal(to, *plain)});
        }
        sodium_memzero(plain->data(), plain->size());
    }
    (void)rows->reset();
    // Updates wait until the reading is over, because they change the very column the query walks
    // in order, and a moved row could turn up again ahead of it.
    for (const auto& m : moved) {
        auto update = db.prepare("UPDATE sync_items SET ref = ?1, state = ?2 WHERE ref = ?3");
        if (!update) return tl::unexpected(update.error());
        update->bind(1, m.new_ref).bind_blob(2, m.state).bind(3, m.old_ref);
        if (auto r = update->run(); !r) return r;
    }
    // A short batch means the end. If exactly `limit` rows were left, one more call finds none and
    // empties `after`.
    after = seen < limit ? std::string() : last;
    return {};
}

// Rows are keyed by the plain device id, so only the name changes.
Status reseal_devices(Db& db, const Key& from, const Key& to) {
    auto rows = db.prepare("SELECT device, name FROM sync_devices");
    if (!rows) return tl::unexpected(rows.error());
    std::vector<std::pair<std::string, std::vector<uint8_t>>> names;
    while (true) {
        auto row = rows->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) break;
        // A name already sealed under `to` does not open under `from` and stays as it is.
        if (auto name = unseal(from, rows->blob(1))) names.emplace_back(rows->text(0), seal(to, *name));
    }
    (void)rows->reset();
    for (const auto& [device, sealed] : names) {
        auto stmt = db.prepare("UPDATE sync_devices SET name = ?1 WHERE device = ?2");
        if (!stmt) return tl::unexpected(stmt.error());
        stmt->bind_blob(1, sealed).bind(2, device);
        if (auto r = stmt->run(); !r) return r;
    }
    return {};
}

}  // namespace fen
