#include "sync/apply.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "capture/picture_capture.hpp"
#include "classify/kind.hpp"
#include "store/clip_formats.hpp"
#include "store/folders.hpp"
#include "store/picture_files.hpp"
#include "store/preview.hpp"
#include "store/snippets.hpp"
#include "sync/formats.hpp"
#include "sync/local_rows.hpp"
#include "sync/log_file.hpp"
#include "sync/side_file.hpp"
#include "sync/sync_tables.hpp"
#include "vault/sealed.hpp"

namespace fen {

namespace {

using json = nlohmann::json;

constexpr const char* kFindClip = "SELECT id FROM clips WHERE hash = ?1";
constexpr const char* kClipHashById = "SELECT hash FROM clips WHERE id = ?1";
constexpr const char* kInsertClip =
    "INSERT INTO clips(kind, text, preview, cipher, bytes, lines, hash, created_at, used_at, uses, pinned, folder_id, "
    "sensitive, source) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 0, ?13)";
constexpr const char* kInsertPicture =
    "INSERT INTO clips(kind, text, preview, cipher, image, width, height, bytes, hash, created_at, used_at, uses, "
    "pinned, folder_id, sensitive, source) VALUES ('image', NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
    "0, ?13)";
constexpr const char* kUpdateClip =
    "UPDATE clips SET pinned = ?1, folder_id = ?2, used_at = MAX(used_at, ?3), uses = MAX(uses, ?4) WHERE id = ?5";
constexpr const char* kFolderExists = "SELECT 1 FROM folders WHERE id = ?1";
constexpr const char* kClipKind = "SELECT kind FROM clips WHERE id = ?1";
// Clips deleted elsewhere go after the batch's commit, in the same hold (store/clip_delete.hpp),
// each zeroing its row and taking its words out of the index: a few of them a batch.
constexpr size_t kDeletionsPerBatch = 8;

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

// A picture clip from elsewhere, with its picture read beforehand from the sealed file of the
// computer that sent it.
Result<bool> add_picture_clip(Exchange& ex, SyncItem& item, const IncomingItem& in, int64_t seen, int64_t uses,
                              bool pinned, std::optional<int64_t> folder) {
    const json& content = in.content;
    int64_t created = std::min(int_value(content.value("created", json(seen))), seen);
    std::string hash = local_hash_of(ex.store, item.uid);
    auto stored = store_received_picture(ex.store, *in.picture, created, hash, ex.written);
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

Result<bool> add_text_clip(Exchange& ex, SyncItem& item, const IncomingItem& in, int64_t seen, int64_t uses,
                           bool pinned, std::optional<int64_t> folder) {
    const IncomingItem::Text& t = *in.text;
    std::string hash = local_hash_of(ex.store, item.uid);
    auto insert = ex.store.db.prepare(kInsertClip);
    if (!insert) return tl::unexpected(insert.error());
    insert->bind(1, t.kind);
    if (ex.store.key.full()) {
        insert->bind_null(2).bind(3, "").bind_blob(4, seal_content(ex.store.key.key(), t.text, t.preview));
    } else {
        insert->bind(2, t.text).bind(3, t.preview).bind_null(4);
    }
    int64_t created = in.content.contains("created") ? int_value(in.content["created"]) : seen;
    insert->bind(5, static_cast<int64_t>(t.text.size()))
        .bind(6, t.lines)
        .bind(7, hash)
        .bind(8, std::min(created, seen))
        .bind(9, seen)
        .bind(10, uses)
        .bind(11, int64_t{pinned ? 1 : 0});
    if (folder) {
        insert->bind(12, *folder);
    } else {
        insert->bind_null(12);
    }
    const json source = in.content.value("source", json());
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

// Whether the item names its formats in a file of their own: those of the value its own state
// holds, which the merge may have passed over for newer ones.
bool names_formats_file(const IncomingItem& in) {
    return in.content.is_object() && in.content.contains("formatsFile");
}

// What a clip's formats need: nothing, or their bytes from the file the item names first.
enum class FormatsNeed { Nothing, Write, File };

FormatsNeed formats_need(const SyncItem& item, const IncomingItem& in, const json& before, bool new_row) {
    const json want = item.state.value("formats");
    const json have = new_row ? json() : item.formats_here.value_or(before);
    if (want == have) return FormatsNeed::Nothing;
    if (!want.is_null() && !in.formats && names_formats_file(in) && in.state.value("formats") == want &&
        !in.formats_tried) {
        return FormatsNeed::File;
    }
    return FormatsNeed::Write;
}

// Brings the row's formats in line with the item's "formats" field, when its bytes are here: the
// newest copy's formats replace the older ones. A list of copied files keeps its own.
Result<bool> apply_formats(Exchange& ex, SyncItem& item, const IncomingItem& in, int64_t row) {
    const json want = item.state.value("formats");
    std::vector<ClipFormat> formats;
    if (!want.is_null()) {
        if (!in.formats || in.state.value("formats") != want) {
            // Formats whose file has not arrived yet are taken in at the next pass.
            if (in.formats_missing && in.state.value("formats") == want) ex.waiting_for_files = true;
            return false;
        }
        formats = *in.formats;
    }
    auto kind = ex.store.db.prepare(kClipKind);
    if (!kind) return tl::unexpected(kind.error());
    kind->bind(1, row);
    auto found = kind->step();
    if (!found) return tl::unexpected(found.error());
    if (!*found || kind->text(0) == kind_name(ClipKind::Files)) return false;
    if (auto r = write_clip_formats(ex.store, row, formats); !r) return tl::unexpected(r.error());
    item.formats_here = want;
    return true;
}

// What applying one item came to.
enum class ItemApplied { Unchanged, Changed, NeedsFile };

Result<ItemApplied> apply_clip(Exchange& ex, SyncItem& item, IncomingItem& in, const json& formats_before) {
    auto row = local_clip_row(ex, item);
    if (!row) return tl::unexpected(row.error());
    const ItemState& s = item.state;
    if (!s.alive()) {
        item.local_id.reset();
        item.local_hash.clear();
        item.formats_here.reset();
        if (!*row) return ItemApplied::Unchanged;
        ex.deleted.push_back(**row);
        return ItemApplied::Changed;
    }
    const bool adding = !*row;
    if (adding) {
        // Removed here by retention and not copied again anywhere since: it stays removed here.
        if (!item.dropped.unset() && !(item.dropped < s.stamp("seen"))) return ItemApplied::Unchanged;
        if (!in.content.is_object()) return ItemApplied::Unchanged;
        if (in.content.value("kind", "") == "image") {
            if (!in.picture && !in.picture_tried) {
                in.wants_picture = true;
                return ItemApplied::NeedsFile;
            }
            if (in.picture_missing) ex.waiting_for_files = true;
            if (!in.picture) return ItemApplied::Unchanged;
        } else if (!in.text) {
            return ItemApplied::Unchanged;
        }
    }
    // Everything the item needs from the folder is read before anything changes.
    if (formats_need(item, in, formats_before, adding) == FormatsNeed::File) {
        in.wants_formats = true;
        return ItemApplied::NeedsFile;
    }
    auto folder = local_folder_of(ex, s.value("folder"));
    if (!folder) return tl::unexpected(folder.error());
    int64_t seen = int_value(s.value("seen"));
    bool pinned = s.value("pinned").is_boolean() && s.value("pinned").get<bool>();
    int64_t uses = int_value(s.value("uses"));
    bool changed = false;
    if (!adding) {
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
        changed = ex.store.db.changes() > 0;
        item.local_id = **row;
        item.local_hash = local_hash_of(ex.store, item.uid);
    } else {
        auto added = in.picture ? add_picture_clip(ex, item, in, seen, uses, pinned, *folder)
                                : add_text_clip(ex, item, in, seen, uses, pinned, *folder);
        if (!added) return tl::unexpected(added.error());
        changed = *added;
        item.formats_here = json();
    }
    if (formats_need(item, in, formats_before, false) != FormatsNeed::Nothing) {
        auto written = apply_formats(ex, item, in, *item.local_id);
        if (!written) return tl::unexpected(written.error());
        changed |= *written;
    }
    return changed ? ItemApplied::Changed : ItemApplied::Unchanged;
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

namespace {

// The formats an item carries, when they are the ones its state names and all of them travel.
std::optional<std::vector<ClipFormat>> checked_formats(const IncomingItem& in,
                                                       std::optional<std::vector<ClipFormat>> formats) {
    if (!formats || formats_digest(*formats) != in.state.value("formats")) return std::nullopt;
    if (travelling_formats(*formats) != *formats) return std::nullopt;
    return formats;
}

}  // namespace

std::vector<IncomingItem> prepare_items(const std::vector<const json*>& items) {
    std::vector<IncomingItem> out;
    out.reserve(items.size());
    for (const json* wire : items) {
        // A member of the wrong type, in a file no version of ours wrote, passes the item over.
        try {
            if (!wire->is_object() || !wire->contains("u") || !(*wire)["u"].is_string()) continue;
            auto state = read_state((*wire)["s"]);
            if (!state) continue;
            IncomingItem in;
            in.uid = (*wire)["u"].get<std::string>();
            in.state = std::move(*state);
            in.content = wire->value("c", json());
            if (in.state.type == ItemType::Clip && in.content.is_object()) {
                const json& c = in.content;
                const std::string kind = c.value("kind", "text");
                // The content must be what the id says: a file that lies about it adds nothing. A
                // list of copied files (from a version that sent them) names files of its computer.
                if (kind != "image" && kind != kind_name(ClipKind::Files) && c.contains("text") &&
                    c["text"].is_string()) {
                    std::string text = c["text"].get<std::string>();
                    if (text_uid(text) == in.uid) {
                        std::string preview = make_preview(text, kPreviewChars);
                        auto lines = static_cast<int64_t>(count_lines(text));
                        in.text = IncomingItem::Text{kind, std::move(text), std::move(preview), lines};
                    }
                }
                if (in.state.fields.contains("formats")) {
                    if (in.state.value("formats").is_null()) {
                        in.formats = std::vector<ClipFormat>{};
                    } else if (c.contains("formats")) {
                        in.formats = checked_formats(in, read_formats_json(c["formats"]));
                    }
                }
            }
            out.push_back(std::move(in));
        } catch (const nlohmann::json::exception&) {
            continue;
        }
    }
    return out;
}

void read_named_files(const Key& key, const std::filesystem::path& folder, IncomingItem& in) {
    auto text_of = [&](const char* member) {
        if (!in.content.is_object()) return std::string();
        auto v = in.content.find(member);
        return v != in.content.end() && v->is_string() ? v->get<std::string>() : std::string();
    };
    const std::string device = text_of("device");
    auto name_of = [&](const char* member) {
        std::string name = text_of(member);
        return is_side_file_name(name) ? name : std::string();
    };
    if (in.wants_picture) {
        in.wants_picture = false;
        in.picture_tried = true;
        const std::string name = name_of("picture");
        if (is_device_id(device) && !name.empty() && in.uid.starts_with("i:")) {
            if (auto png = read_side_file(sync_picture_path(folder, device, name), key)) {
                // A picture that is not what its id says adds nothing.
                if (auto ready = prepare_received_picture(std::move(*png), in.uid)) in.picture = std::move(*ready);
            } else {
                in.picture_missing = true;
            }
        }
    }
    if (in.wants_formats) {
        in.wants_formats = false;
        in.formats_tried = true;
        const std::string name = name_of("formatsFile");
        if (is_device_id(device) && !name.empty()) {
            if (auto bytes = read_side_file(side_file_path(folder, device, kFormatsFolder, name), key)) {
                std::string_view framed(reinterpret_cast<const char*>(bytes->data()), bytes->size());
                in.formats = checked_formats(in, read_formats_bytes(framed));
            } else {
                in.formats_missing = true;
            }
        }
    }
}

namespace {

Result<ItemApplied> apply_one(Exchange& ex, IncomingItem& in, Applied& applied) {
    // A member of the wrong type, in a file no version of ours wrote, passes the item over.
    try {
        auto found = load_item(ex.store.db, ex.key, in.uid);
        if (!found) return tl::unexpected(found.error());
        SyncItem item = found->value_or(SyncItem{in.uid, ItemState{in.state.type, {}}, std::nullopt, "", Stamp{}, std::nullopt});
        if (item.state.type != in.state.type) return ItemApplied::Unchanged;
        for (const auto& [name, field] : in.state.fields) ex.hlc.observe(field.stamp);
        if (item.state.type == ItemType::Clip) {
            if (auto r = note_if_dropped(ex, item); !r) return tl::unexpected(r.error());
        }
        const json formats_before = item.state.value("formats");
        item.state.merge(in.state);
        ItemApplied result = ItemApplied::Unchanged;
        if (item.state.type == ItemType::Clip) {
            auto clip = apply_clip(ex, item, in, formats_before);
            if (!clip) return tl::unexpected(clip.error());
            result = *clip;
        } else {
            auto changed = item.state.type == ItemType::Folder ? apply_folder(ex, item) : apply_snippet(ex, item);
            if (!changed) return tl::unexpected(changed.error());
            result = *changed ? ItemApplied::Changed : ItemApplied::Unchanged;
        }
        if (result == ItemApplied::NeedsFile) return result;
        if (result == ItemApplied::Changed) {
            (item.state.type == ItemType::Snippet ? applied.snippets : applied.clips) = true;
        }
        if (auto r = save_item(ex.store.db, ex.key, item); !r) return tl::unexpected(r.error());
        return result;
    } catch (const nlohmann::json::exception&) {
        return ItemApplied::Unchanged;
    }
}

}  // namespace

Result<size_t> apply_items(Exchange& ex, std::span<IncomingItem> items, std::chrono::steady_clock::time_point until,
                           Applied& applied) {
    size_t done = 0;
    for (IncomingItem& in : items) {
        if (done > 0 && (std::chrono::steady_clock::now() >= until || ex.deleted.size() >= kDeletionsPerBatch)) break;
        auto one = apply_one(ex, in, applied);
        if (!one) return tl::unexpected(one.error());
        // Nothing of it has changed yet: it is applied again once its file has been read.
        if (*one == ItemApplied::NeedsFile) break;
        ++done;
    }
    return done;
}

}  // namespace fen

