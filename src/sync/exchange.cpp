#include "sync/exchange.hpp"

#include <sodium.h>

#include <algorithm>

#include "base/text.hpp"
#include "capture/picture_capture.hpp"
#include "classify/kind.hpp"
#include "store/clip_formats.hpp"
#include "store/folders.hpp"
#include "store/picture_files.hpp"
#include "store/png.hpp"
#include "store/preview.hpp"
#include "store/snippets.hpp"
#include "sync/formats.hpp"
#include "sync/local_rows.hpp"
#include "sync/log_file.hpp"
#include "sync/pictures.hpp"
#include "sync/side_file.hpp"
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

// A clip as its row holds it, opened.
struct ClipRowContent {
    int64_t id = 0;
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
    c.id = id;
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

// Secrets kept for a quarter of an hour stay on this computer, and so do lists of copied files:
// they name files of this computer, which on another name nothing, or other files. The same
// paths copied as text travel as any text.
bool stays_here(const ClipRowContent& c) { return c.sensitive || c.kind == kind_name(ClipKind::Files); }

json wire_item(const SyncItem& item, const json& content) {
    json out{{"u", item.uid}, {"s", state_json(item.state)}};
    if (!content.is_null()) out["c"] = content;
    return out;
}

// A clip's sync id and what the other computers need to add it: its text, or for a picture the
// name of its sealed file in this computer's subfolder (queued for writing), and its formats.
// None when a picture's file cannot be read here.
struct Outgoing {
    std::string uid;
    json content;
    // The value of the clip's "formats" field for the formats that go.
    json formats;
};

// The clip's formats that travel, into its content: in it when they are small, else as a file of
// their own in this computer's subfolder (queued for writing unless it is there already).
Result<json> add_formats(Exchange& ex, const ClipRowContent& c, json& content) {
    auto kept = read_clip_formats(ex.store, c.id);
    if (!kept) return tl::unexpected(kept.error());
    const std::vector<ClipFormat> formats = travelling_formats(*kept);
    json digest = formats_digest(formats);
    if (formats.empty()) return digest;
    if (formats_size(formats) <= kInlineFormatsBytes) {
        content["formats"] = formats_json(formats);
        return digest;
    }
    const std::string name = side_file_name(ex.key, kFormatsFolder, digest.get<std::string>());
    const auto path = side_file_path(ex.folder, ex.device, kFormatsFolder, name);
    content["formatsFile"] = name;
    content["device"] = ex.device;
    std::vector<uint8_t> bytes;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        const std::string framed = formats_bytes(formats);
        bytes.assign(framed.begin(), framed.end());
    }
    ex.side_files.emplace_back(path, std::move(bytes));
    return digest;
}

// `known_uid` is the clip's sync id when sync knows it already; a picture's is otherwise worked out
// from its pixels while the vault keys the stored hash. A picture already in this computer's
// subfolder is neither read nor written again (it is queued without its bytes).
Result<std::optional<Outgoing>> outgoing_content(Exchange& ex, const ClipRowContent& c,
                                                 const std::string& known_uid = "") {
    json content{{"kind", c.kind}, {"source", c.source ? json(*c.source) : json()}, {"created", c.created}};
    std::string uid;
    if (!c.image) {
        content["text"] = c.text;
        uid = text_uid(c.text);
    } else {
        uid = !known_uid.empty() ? known_uid : c.hash;
        std::vector<uint8_t> png;
        std::error_code ec;
        auto path = [&] { return sync_picture_path(ex.folder, ex.device, sync_picture_name(ex.key, uid)); };
        if (!uid.starts_with("i:") || !std::filesystem::exists(path(), ec)) {
            auto read = read_picture_file(ex.store, *c.image, PictureSize::Full);
            if (!read) return std::optional<Outgoing>();
            png = std::move(*read);
        }
        if (!uid.starts_with("i:")) {
            // The stored hash is keyed by the vault: the sync id comes from the pixels.
            auto picture = decode_png(png, KeepPng::No, Alongside::Digest);
            if (!picture) return std::optional<Outgoing>();
            uid = "i:" + picture_digest(*picture);
            if (std::filesystem::exists(path(), ec)) png.clear();
        }
        content["picture"] = sync_picture_name(ex.key, uid);
        content["device"] = ex.device;
        ex.side_files.emplace_back(path(), std::move(png));
    }
    auto formats = add_formats(ex, c, content);
    if (!formats) return tl::unexpected(formats.error());
    return std::optional<Outgoing>(Outgoing{std::move(uid), std::move(content), std::move(*formats)});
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
    if (!*row || stays_here(**row)) return {};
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
    auto made = outgoing_content(ex, c, known_uid);
    if (!made) return tl::unexpected(made.error());
    if (!*made) return {};
    const Outgoing& outgoing = **made;
    const std::string uid = outgoing.uid;
    auto found = load_item(ex.store.db, ex.key, uid);
    if (!found) return tl::unexpected(found.error());
    SyncItem item = found->value_or(SyncItem{uid, ItemState{ItemType::Clip, {}}, std::nullopt, "", Stamp{}, std::nullopt});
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
    // The row's formats changed here (copied again with other formatting) when they are not what
    // sync last knew of them; newer formats from elsewhere that could not be taken in yet are not
    // a change of this computer's.
    if (!item.formats_here) {
        stamp_if_changed(ex, item, "formats", outgoing.formats);
    } else if (*item.formats_here != outgoing.formats) {
        item.state.set("formats", ex.hlc.tick(ex.now), outgoing.formats);
    }
    item.formats_here = outgoing.formats;
    if (auto r = save_item(ex.store.db, ex.key, item); !r) return r;
    out.push_back(wire_item(item, outgoing.content));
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
        if (!item) item = SyncItem{*entry.hash, ItemState{ItemType::Clip, {}}, std::nullopt, "", Stamp{}, std::nullopt};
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
        SyncItem{random_uid(type == ItemType::Folder ? 'f' : 's'), ItemState{type, {}}, entry.id, "", Stamp{}, std::nullopt});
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
            if (*row && (*row)->hash == item.local_hash && !stays_here(**row)) {
                auto outgoing = outgoing_content(ex, **row, item.uid);
                if (!outgoing) return tl::unexpected(outgoing.error());
                if (*outgoing) content = std::move((*outgoing)->content);
            }
        }
        out.push_back(wire_item(item, content));
    }
    return {};
}

}  // namespace fen
