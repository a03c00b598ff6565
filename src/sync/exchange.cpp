#include "sync/exchange.hpp"

#include <sodium.h>

#include <algorithm>

#include "base/text.hpp"
#include "capture/picture_capture.hpp"
#include "store/picture_files.hpp"
#include "store/png.hpp"
#include "sync/log_file.hpp"
#include "sync/pictures.hpp"
#include "store/folders.hpp"
#include "store/preview.hpp"
#include "store/snippets.hpp"
#include "sync/sync_tables.hpp"
#include "vault/hash.hpp"
#include "vault/seal.hpp"
#include "vault/sealed.hpp"

namespace fen {

namespace {

using json = nlohmann::json;

constexpr const char* kReadClip =
    "SELECT kind, text, cipher, hash, created_at, used_at, uses, pinned, folder_id, sensitive, source, image, width, "
    "height FROM clips WHERE id = ?1";
constexpr const char* kFindClip = "SELECT id FROM clips WHERE hash = ?1";
constexpr const char* kClipHashById = "SELECT hash FROM clips WHERE id = ?1";
constexpr const char* kInsertClip =
    "INSERT INTO clips(kind, text, preview, cipher, bytes, lines, hash, created_at, used_at, uses, pinned, folder_id, "
    "sensitive, source) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 0, ?13)";
constexpr const char* kUpdateClip =
    "UPDATE clips SET pinned = ?1, folder_id = ?2, used_at = MAX(used_at, ?3), uses = MAX(uses, ?4) WHERE id = ?5";
constexpr const char* kFolderExists = "SELECT 1 FROM folders WHERE id = ?1";

// A clip as its row holds it, opened.
struct ClipRowContent {
    std::string kind;
    std::string text;
    std::string hash;
    int64_t created = 0, used = 0, uses = 0;
    bool pinned = false;
    std::optional<int64_t> folder;
    bool sensitive = false;
    std::optional<std::string> source;
    // A picture clip's picture name in the "images" folder.
    std::optional<std::string> image;
};

Result<std::optional<ClipRowContent>> read_clip(Store& store, int64_t id) {
    auto stmt = store.db.prepare(kReadClip);
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, id);
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::optional<ClipRowContent>();
    ClipRowContent c;
    c.kind = stmt->text(0);
    c.hash = stmt->text(3);
    c.created = stmt->int64(4);
    c.used = stmt->int64(5);
    c.uses = stmt->int64(6);
    c.pinned = stmt->int64(7) != 0;
    c.folder = stmt->int64_or_null(8);
    c.sensitive = stmt->int64(9) != 0;
    c.source = stmt->text_or_null(10);
    c.image = stmt->text_or_null(11);
    if (auto text = stmt->text_or_null(1)) {
        c.text = std::move(*text);
    } else if (auto cipher = stmt->blob_or_null(2)) {
        if (!store.key.full()) return fail(kUndecryptable);
        auto opened = open_sealed(store.key.key(), *cipher);
        if (!opened) return tl::unexpected(opened.error());
        c.text = std::move(opened->text);
    }
    return std::optional<ClipRowContent>(std::move(c));
}

std::string text_uid(std::string_view text) { return "t:" + sha256_hex(text); }

// The hash this computer's row of that content has: the plain form, or keyed by the vault.
std::string local_hash_of(Store& store, const std::string& uid) {
    return store.key.full() ? keyed_hash(store.key.key(), uid) : uid;
}

json wire_item(const SyncItem& item, const json& content) {
    json out{{"u", item.uid}, {"s", state_json(item.state)}};
    if (!content.is_null()) out["c"] = content;
    return out;
}

constexpr const char* kInsertPicture =
    "INSERT INTO clips(kind, text, preview, cipher, image, width, height, bytes, hash, created_at, used_at, uses, "
    "pinned, folder_id, sensitive, source) VALUES ('image', NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
    "0, ?13)";

// A clip's sync id and what the other computers need to add it: its text, or for a picture the
// name of its sealed file in this computer's subfolder (queued for writing). None when a
// picture's file cannot be read here.
struct Outgoing {
    std::string uid;
    json content;
};

// `known_uid` is the clip's sync id when sync knows it already; a picture's is otherwise worked out
// from its pixels while the vault keys the stored hash. A picture already in this computer's
// subfolder is neither read nor written again (it is queued without its bytes).
std::optional<Outgoing> outgoing_content(Exchange& ex, const ClipRowContent& c, const std::string& known_uid = "") {
    json content{{"kind", c.kind}, {"source", c.source ? json(*c.source) : json()}, {"created", c.created}};
    if (!c.image) {
        content["text"] = c.text;
        return Outgoing{text_uid(c.text), std::move(content)};
    }
    std::string uid = !known_uid.empty() ? known_uid : c.hash;
    std::vector<uint8_t> png;
    std::error_code ec;
    auto path = [&] { return sync_picture_path(ex.folder, ex.device, sync_picture_name(ex.key, uid)); };
    if (!uid.starts_with("i:") || !std::filesystem::exists(path(), ec)) {
        auto read = read_picture_file(ex.store, *c.image, PictureSize::Full);
        if (!read) return std::nullopt;
        png = std::move(*read);
    }
    if (!uid.starts_with("i:")) {
        // The stored hash is keyed by the vault: the sync id comes from the pixels.
        auto picture = decode_png(png, KeepPng::No, Alongside::Digest);
        if (!picture) return std::nullopt;
        uid = "i:" + picture_digest(*picture);
        if (std::filesystem::exists(path(), ec)) png.clear();
    }
    std::string name = sync_picture_name(ex.key, uid);
    content["picture"] = name;
    content["device"] = ex.device;
    ex.pictures.emplace_back(path(), std::move(png));
    return Outgoing{std::move(uid), std::move(content)};
}

// Sets a field anew when its value differs from the one sync knew.
void stamp_if_changed(Exchange& ex, SyncItem& item, const std::string& name, const json& value) {
    if (item.state.fields.contains(name) && item.state.value(name) == value) return;
    item.state.set(name, ex.hlc.tick(ex.now), value);
}

std::string random_uid(char letter) {
    uint8_t bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    return std::string(1, letter) + ":" + sha256_hex(std::span<const uint8_t>(bytes, sizeof bytes)).substr(0, 32);
}

Result<std::optional<Folder>> local_folder(Store& store, int64_t id) {
    auto folders = list_folders(store);
    if (!folders) return tl::unexpected(folders.error());
    for (auto& f : *folders) {
        if (f.id == id) return std::optional<Folder>(std::move(f));
    }
    return std::optional<Folder>();
}

Result<std::optional<Snippet>> local_snippet(Store& store, int64_t id) {
    auto snippets = list_snippets(store);
    if (!snippets) return tl::unexpected(snippets.error());
    for (auto& s : *snippets) {
        if (s.id == id) return std::optional<Snippet>(std::move(s));
    }
    return std::optional<Snippet>();
}

// The sync item of a local folder, made and sent when the folder is new to sync.
Result<std::optional<SyncItem>> folder_item(Exchange& ex, int64_t folder_id, json& out) {
    auto item = load_item_by_local(ex.store.db, ex.key, ItemType::Folder, folder_id);
    if (!item) return tl::unexpected(item.error());
    if (*item) return item;
    auto folder = local_folder(ex.store, folder_id);
    if (!folder) return tl::unexpected(folder.error());
    if (!*folder) return std::optional<SyncItem>();
    SyncItem made;
    made.uid = random_uid('f');
    made.state.type = ItemType::Folder;
    made.local_id = folder_id;
    stamp_if_changed(ex, made, "name", (*folder)->name);
    stamp_if_changed(ex, made, "color", (*folder)->color);
    if (auto r = save_item(ex.store.db, ex.key, made); !r) return tl::unexpected(r.error());
    out.push_back(wire_item(made, json()));
    return std::optional<SyncItem>(std::move(made));
}

Status send_clip(Exchange& ex, int64_t id, json& out) {
    auto row = read_clip(ex.store, id);
    if (!row) return tl::unexpected(row.error());
    // Secrets kept for a quarter of an hour stay on this computer.
    if (!*row || (*row)->sensitive) return {};
    const ClipRowContent& c = **row;
    // The item this row was matched with, when it still holds the same content, knows its id.
    std::string known_uid;
    if (c.image) {
        auto matched = load_item_by_local(ex.store.db, ex.key, ItemType::Clip, id);
        if (!matched) return tl::unexpected(matched.error());
        if (*matched && ((*matched)->local_hash == c.hash || local_hash_of(ex.store, (*matched)->uid) == c.hash)) {
            known_uid = (*matched)->uid;
        }
    }
    auto outgoing = outgoing_content(ex, c, known_uid);
    if (!outgoing) return {};
    const std::string uid = outgoing->uid;
    auto found = load_item(ex.store.db, ex.key, uid);
    if (!found) return tl::unexpected(found.error());
    SyncItem item = found->value_or(SyncItem{uid, ItemState{ItemType::Clip, {}}, std::nullopt, "", Stamp{}});
    item.local_id = id;
    item.local_hash = c.hash;
    item.dropped = Stamp{};
    // A clip copied again after it was deleted lives again: its capture comes after the deletion.
    if (!item.state.alive() || item.state.value("seen") != json(c.used)) {
        item.state.set("seen", ex.hlc.tick(ex.now), c.used);
    }
    stamp_if_changed(ex, item, "uses", c.uses);
    stamp_if_changed(ex, item, "pinned", c.pinned);
    json folder_uid;
    if (c.folder) {
        auto folder = folder_item(ex, *c.folder, out);
        if (!folder) return tl::unexpected(folder.error());
        if (*folder) folder_uid = (*folder)->uid;
    }
    stamp_if_changed(ex, item, "folder", folder_uid);
    if (auto r = save_item(ex.store.db, ex.key, item); !r) return r;
    out.push_back(wire_item(item, outgoing->content));
    return {};
}

Status send_deleted_clip(Exchange& ex, const JournalEntry& entry, json& out) {
    auto found = load_item_by_local(ex.store.db, ex.key, ItemType::Clip, entry.id);
    if (!found) return tl::unexpected(found.error());
    std::optional<SyncItem> item = std::move(*found);
    // The row's hash changes form when the vault is turned on or off.
    if (item && entry.hash && item->local_hash != *entry.hash && local_hash_of(ex.store, item->uid) != *entry.hash) {
        item.reset();
    }
    // A clip deleted before it was ever sent is named by its plain hash, when it has one.
    if (!item && entry.hash && entry.hash->starts_with("t:")) {
        auto by_uid = load_item(ex.store.db, ex.key, *entry.hash);
        if (!by_uid) return tl::unexpected(by_uid.error());
        item = std::move(*by_uid);
        if (!item) item = SyncItem{*entry.hash, ItemState{ItemType::Clip, {}}, std::nullopt, "", Stamp{}};
    }
    if (!item) return {};
    item->state.set("deleted", ex.hlc.tick(ex.now), nullptr);
    item->local_id.reset();
    item->local_hash.clear();
    if (auto r = save_item(ex.store.db, ex.key, *item); !r) return r;
    out.push_back(wire_item(*item, json()));
    return {};
}

Status send_collection_item(Exchange& ex, const JournalEntry& entry, json& out) {
    ItemType type = entry.what == Synced::Folder ? ItemType::Folder : ItemType::Snippet;
    auto found = load_item_by_local(ex.store.db, ex.key, type, entry.id);
    if (!found) return tl::unexpected(found.error());
    if (entry.change == Change::Deleted) {
        if (!*found) return {};
        SyncItem item = std::move(**found);
        item.state.set("deleted", ex.hlc.tick(ex.now), nullptr);
        item.local_id.reset();
        if (auto r = save_item(ex.store.db, ex.key, item); !r) return r;
        out.push_back(wire_item(item, json()));
        return {};
    }
    SyncItem item = found->value_or(
        SyncItem{random_uid(type == ItemType::Folder ? 'f' : 's'), ItemState{type, {}}, entry.id, "", Stamp{}});
    if (type == ItemType::Folder) {
        auto folder = local_folder(ex.store, entry.id);
        if (!folder) return tl::unexpected(folder.error());
        if (!*folder) return {};
        stamp_if_changed(ex, item, "name", (*folder)->name);
        stamp_if_changed(ex, item, "color", (*folder)->color);
    } else {
        auto snippet = local_snippet(ex.store, entry.id);
        if (!snippet) return tl::unexpected(snippet.error());
        if (!*snippet) return {};
        stamp_if_changed(ex, item, "name", (*snippet)->name);
        stamp_if_changed(ex, item, "keyword", (*snippet)->keyword);
        stamp_if_changed(ex, item, "body", (*snippet)->body);
    }
    if (auto r = save_item(ex.store.db, ex.key, item); !r) return r;
    out.push_back(wire_item(item, json()));
    return {};
}

// A clip item's row gone without a deletion by hand is retention's doing, which stays on this
// computer: the item remembers the last capture it had then. Checked before anything new is
// merged in, so that a capture that comes with it counts as later.
Status note_if_dropped(Exchange& ex, SyncItem& item) {
    if (!item.local_id) return {};
    auto stmt = ex.store.db.prepare(kClipHashById);
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, *item.local_id);
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    if (*row && (stmt->text(0) == item.local_hash || stmt->text(0) == local_hash_of(ex.store, item.uid))) return {};
    item.dropped = item.state.stamp("seen");
    item.local_id.reset();
    item.local_hash.clear();
    return {};
}

// The local row of a clip item: the one it was matched with, else the row with the same content.
Result<std::optional<int64_t>> local_clip_row(Exchange& ex, SyncItem& item) {
    if (item.local_id) return std::optional<int64_t>(*item.local_id);
    auto stmt = ex.store.db.prepare(kFindClip);
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, local_hash_of(ex.store, item.uid));
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::optional<int64_t>();
    return std::optional<int64_t>(stmt->int64(0));
}

// The local folder a clip item is filed in, when that folder lives here.
Result<std::optional<int64_t>> local_folder_of(Exchange& ex, const json& folder_uid) {
    if (!folder_uid.is_string()) return std::optional<int64_t>();
    auto folder = load_item(ex.store.db, ex.key, folder_uid.get<std::string>());
    if (!folder) return tl::unexpected(folder.error());
    if (!*folder || !(*folder)->state.alive() || !(*folder)->local_id) return std::optional<int64_t>();
    auto stmt = ex.store.db.prepare(kFolderExists);
    if (!stmt) return tl::unexpected(stmt.error());
    stmt->bind(1, *(*folder)->local_id);
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    return *row ? std::optional<int64_t>(*(*folder)->local_id) : std::optional<int64_t>();
}

int64_t int_value(const json& value) { return value.is_number_integer() ? value.get<int64_t>() : 0; }

// A picture clip from elsewhere: its picture from the sealed file of the computer that sent it.
Result<bool> add_picture_clip(Exchange& ex, SyncItem& item, const json& content, int64_t seen, int64_t uses,
                              bool pinned, std::optional<int64_t> folder) {
    const std::string device = content.value("device", "");
    const std::string name = content.value("picture", "");
    if (!is_device_id(device) || !is_sync_picture_name(name) || !item.uid.starts_with("i:")) return false;
    auto png = read_sync_picture(sync_picture_path(ex.folder, device, name), ex.key);
    if (!png) {
        ex.waiting_for_pictures = true;
        return false;
    }
    int64_t created = std::min(int_value(content.value("created", json(seen))), seen);
    std::string hash = local_hash_of(ex.store, item.uid);
    auto stored = store_received_picture(ex.store, *png, item.uid, created, hash);
    // A picture that is not what its id says adds nothing.
    if (!stored) return false;
    std::string preview = picture_preview(stored->width, stored->height);
    auto insert = ex.store.db.prepare(kInsertPicture);
    if (!insert) return tl::unexpected(insert.error());
    if (ex.store.key.full()) {
        insert->bind(1, "").bind_blob(2, seal_content(ex.store.key.key(), "", preview));
    } else {
        insert->bind(1, preview).bind_null(2);
    }
    insert->bind(3, stored->base)
        .bind(4, int64_t{stored->width})
        .bind(5, int64_t{stored->height})
        .bind(6, stored->bytes)
        .bind(7, hash)
        .bind(8, created)
        .bind(9, seen)
        .bind(10, uses)
        .bind(11, int64_t{pinned ? 1 : 0});
    if (folder) {
        insert->bind(12, *folder);
    } else {
        insert->bind_null(12);
    }
    const json source = content.value("source", json());
    if (source.is_string()) {
        insert->bind(13, source.get<std::string>());
    } else {
        insert->bind_null(13);
    }
    if (auto r = insert->run(); !r) {
        remove_picture_files(ex.store, stored->base);
        return tl::unexpected(r.error());
    }
    item.local_id = ex.store.db.last_insert_rowid();
    item.local_hash = hash;
    return true;
}

Result<bool> apply_clip(Exchange& ex, SyncItem& item, const json& content) {
    auto row = local_clip_row(ex, item);
    if (!row) return tl::unexpected(row.error());
    const ItemState& s = item.state;
    if (!s.alive()) {
        item.local_id.reset();
        item.local_hash.clear();
        if (!*row) return false;
        ex.deleted.push_back(**row);
        return true;
    }
    auto folder = local_folder_of(ex, s.value("folder"));
    if (!folder) return tl::unexpected(folder.error());
    int64_t seen = int_value(s.value("seen"));
    bool pinned = s.value("pinned").is_boolean() && s.value("pinned").get<bool>();
    int64_t uses = int_value(s.value("uses"));
    if (*row) {
        auto update = ex.store.db.prepare(kUpdateClip);
        if (!update) return tl::unexpected(update.error());
        update->bind(1, int64_t{pinned ? 1 : 0});
        if (*folder) {
            update->bind(2, **folder);
        } else {
            update->bind_null(2);
        }
        update->bind(3, seen).bind(4, uses).bind(5, **row);
        if (auto r = update->run(); !r) return tl::unexpected(r.error());
        bool changed = ex.store.db.changes() > 0;
        item.local_id = **row;
        item.local_hash = local_hash_of(ex.store, item.uid);
        return changed;
    }
    // Removed here by retention and not copied again anywhere since: it stays removed here.
    if (!item.dropped.unset() && !(item.dropped < s.stamp("seen"))) return false;
    if (!content.is_object()) return false;
    if (content.value("kind", "") == "image") return add_picture_clip(ex, item, content, seen, uses, pinned, *folder);
    if (!content.contains("text") || !content["text"].is_string()) return false;
    const std::string text = content["text"].get<std::string>();
    // The content must be what the id says: a file that lies about it adds nothing.
    if (text_uid(text) != item.uid) return false;
    std::string kind = content.value("kind", "text");
    std::string preview = make_preview(text, kPreviewChars);
    std::string hash = local_hash_of(ex.store, item.uid);
    auto insert = ex.store.db.prepare(kInsertClip);
    if (!insert) return tl::unexpected(insert.error());
    insert->bind(1, kind);
    if (ex.store.key.full()) {
        insert->bind_null(2).bind(3, "").bind_blob(4, seal_content(ex.store.key.key(), text, preview));
    } else {
        insert->bind(2, text).bind(3, preview).bind_null(4);
    }
    int64_t created = content.contains("created") ? int_value(content["created"]) : seen;
    insert->bind(5, static_cast<int64_t>(text.size()))
        .bind(6, static_cast<int64_t>(count_lines(text)))
        .bind(7, hash)
        .bind(8, std::min(created, seen))
        .bind(9, seen)
        .bind(10, uses)
        .bind(11, int64_t{pinned ? 1 : 0});
    if (*folder) {
        insert->bind(12, **folder);
    } else {
        insert->bind_null(12);
    }
    const json source = content.value("source", json());
    if (source.is_string()) {
        insert->bind(13, source.get<std::string>());
    } else {
        insert->bind_null(13);
    }
    if (auto r = insert->run(); !r) return tl::unexpected(r.error());
    item.local_id = ex.store.db.last_insert_rowid();
    item.local_hash = hash;
    return true;
}

std::string text_value(const ItemState& s, const std::string& name) {
    json v = s.value(name);
    return v.is_string() ? v.get<std::string>() : std::string();
}

Result<bool> apply_folder(Exchange& ex, SyncItem& item) {
    std::optional<Folder> local;
    if (item.local_id) {
        auto found = local_folder(ex.store, *item.local_id);
        if (!found) return tl::unexpected(found.error());
        local = std::move(*found);
    }
    if (!item.state.alive()) {
        item.local_id.reset();
        if (!local) return false;
        if (auto r = delete_folder(ex.store, local->id); !r) return tl::unexpected(r.error());
        return true;
    }
    std::string name = text_value(item.state, "name");
    std::string color = text_value(item.state, "color");
    if (local && local->name == name && local->color == color) return false;
    auto saved = save_folder(ex.store, local ? std::optional<int64_t>(local->id) : std::nullopt, name, color);
    if (!saved && saved.error().text == kFolderExistsMessage) {
        // A folder of that name made on both computers is one folder.
        auto folders = list_folders(ex.store);
        if (!folders) return tl::unexpected(folders.error());
        for (const auto& f : *folders) {
            if (to_lower(f.name) == to_lower(name)) item.local_id = f.id;
        }
        return false;
    }
    // A name that does not pass the checks here (none of ours) is passed over.
    if (!saved && saved.error().text == kFolderNameMessage) return false;
    if (!saved) return tl::unexpected(saved.error());
    item.local_id = *saved;
    return true;
}

Result<bool> apply_snippet(Exchange& ex, SyncItem& item) {
    std::optional<Snippet> local;
    if (item.local_id) {
        auto found = local_snippet(ex.store, *item.local_id);
        if (!found) return tl::unexpected(found.error());
        local = std::move(*found);
    }
    if (!item.state.alive()) {
        item.local_id.reset();
        if (!local) return false;
        if (auto r = delete_snippet(ex.store, local->id); !r) return tl::unexpected(r.error());
        return true;
    }
    std::string name = text_value(item.state, "name");
    std::string keyword = text_value(item.state, "keyword");
    std::string body = text_value(item.state, "body");
    if (local && local->name == name && local->keyword == keyword && local->body == body) return false;
    auto saved = save_snippet(ex.store, local ? std::optional<int64_t>(local->id) : std::nullopt, name, keyword,
                              body, ex.now);
    // A snippet that does not pass the checks here (none of ours) is passed over.
    if (!saved) return false;
    item.local_id = *saved;
    return true;
}

}  // namespace

Result<json> outgoing_items(Exchange& ex, const std::vector<JournalEntry>& entries) {
    json out = json::array();
    for (const auto& entry : entries) {
        Status r;
        if (entry.what == Synced::Clip) {
            r = entry.change == Change::Deleted ? send_deleted_clip(ex, entry, out) : send_clip(ex, entry.id, out);
        } else {
            r = send_collection_item(ex, entry, out);
        }
        if (!r) return tl::unexpected(r.error());
    }
    return out;
}

Status snapshot_items(Exchange& ex, std::string& after, int limit, json& out) {
    auto items = load_items_page(ex.store.db, ex.key, after, limit);
    if (!items) return tl::unexpected(items.error());
    after = items->size() < static_cast<size_t>(limit) ? "" : items->back().first;
    for (const auto& [ref, item] : *items) {
        json content;
        if (item.state.type == ItemType::Clip && item.state.alive() && item.local_id) {
            auto row = read_clip(ex.store, *item.local_id);
            if (!row) return tl::unexpected(row.error());
            if (*row && (*row)->hash == item.local_hash && !(*row)->sensitive) {
                if (auto outgoing = outgoing_content(ex, **row, item.uid)) content = std::move(outgoing->content);
            }
        }
        out.push_back(wire_item(item, content));
    }
    return {};
}

Result<Applied> apply_items(Exchange& ex, const std::vector<const json*>& items) {
    Applied applied;
    for (const json* wire : items) {
        // A member of the wrong type, in a file no version of ours wrote, passes the item over.
        try {
            if (!wire->is_object() || !wire->contains("u") || !(*wire)["u"].is_string()) continue;
            auto incoming = read_state((*wire)["s"]);
            if (!incoming) continue;
            const std::string uid = (*wire)["u"].get<std::string>();
            auto found = load_item(ex.store.db, ex.key, uid);
            if (!found) return tl::unexpected(found.error());
            SyncItem item = found->value_or(SyncItem{uid, ItemState{incoming->type, {}}, std::nullopt, "", Stamp{}});
            if (item.state.type != incoming->type) continue;
            for (const auto& [name, field] : incoming->fields) ex.hlc.observe(field.stamp);
            if (item.state.type == ItemType::Clip) {
                if (auto r = note_if_dropped(ex, item); !r) return tl::unexpected(r.error());
            }
            item.state.merge(*incoming);
            Result<bool> changed = false;
            switch (item.state.type) {
                case ItemType::Clip: changed = apply_clip(ex, item, wire->value("c", json())); break;
                case ItemType::Folder: changed = apply_folder(ex, item); break;
                case ItemType::Snippet: changed = apply_snippet(ex, item); break;
            }
            if (!changed) return tl::unexpected(changed.error());
            if (*changed) (item.state.type == ItemType::Snippet ? applied.snippets : applied.clips) = true;
            if (auto r = save_item(ex.store.db, ex.key, item); !r) return tl::unexpected(r.error());
        } catch (const nlohmann::json::exception&) {
            continue;
        }
    }
    return applied;
}

}  // namespace fen
