/*
 * Reads a JSON export into the history within one transaction. The clips are checked and decoded
 * before it opens; then folders go in first, since they build the map from the file's folder ids
 * to ours that the clips look up, followed by clips and snippets. A value of the wrong kind throws
 * Damaged, which leaves the transaction uncommitted and becomes an ordinary error at the entry
 * point. One Work object passes through the steps and gathers the folder map, the counts and the
 * picture files written, because a rollback does not remove files.
 */
#include "store/import.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "base/clip_format.hpp"
#include "base/text.hpp"
#include "classify/kind.hpp"
#include "store/clip_formats.hpp"
#include "store/folders.hpp"
#include "store/picture_files.hpp"
#include "store/png.hpp"
#include "store/preview.hpp"
#include "store/snippets.hpp"
#include "store/sync_journal.hpp"
#include "store/thumbnail.hpp"
#include "store/vault_state.hpp"
#include "vault/hash.hpp"
#include "vault/sealed.hpp"

namespace fen {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// The same limit as a copied text's: a longer one would not have been recorded.
constexpr size_t kMaxImportedText = 2097152;

constexpr const char* kFindFolder = "SELECT id FROM folders WHERE name = ?1";
// The count tells the merge whether the clip already has formats, which it then leaves alone.
constexpr const char* kFindClip = "SELECT id, (SELECT COUNT(*) FROM clip_formats WHERE clip_id = clips.id) FROM clips "
                                  "WHERE hash = ?1";
// Each column moves one way only, so merging the same clip twice gives the same row as merging it
// once: uses of 3 and 5 give 5, not 8, and a folder that is already set stays even when the file
// names another.
constexpr const char* kMerge =
    "UPDATE clips SET pinned = MAX(pinned, ?1), folder_id = COALESCE(folder_id, ?2), created_at = MIN(created_at, ?3), "
    "used_at = MAX(used_at, ?4), uses = MAX(uses, ?5) WHERE id = ?6";
// Places 7 to 13 hold the same columns as in kInsertPicture, and import_clip binds those from 8 on
// once for both statements. A column added to one list must keep that alignment.
constexpr const char* kInsertText =
    "INSERT INTO clips(kind, text, preview, cipher, bytes, lines, hash, created_at, used_at, uses, pinned, folder_id, "
    "source) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";
constexpr const char* kInsertPicture =
    "INSERT INTO clips(kind, text, preview, cipher, image, width, height, bytes, hash, created_at, used_at, uses, "
    "pinned, folder_id, source) VALUES ('image', NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";

// A member of the wrong kind is the file's fault: the whole import is refused.
struct Damaged {};

// A missing member and an explicit null look alike to the readers below. The static null gives the
// returned reference something that outlives the call.
const json& member(const json& object, const char* name) {
    static const json null;
    auto it = object.find(name);
    return it == object.end() ? null : *it;
}
// Without a default, a missing value is refused like one of the wrong kind. So is 1.0, which the
// JSON library reads as a float.
int64_t integer(const json& object, const char* name, std::optional<int64_t> absent = std::nullopt) {
    const json& v = member(object, name);
    if (v.is_null() && absent) return *absent;
    if (!v.is_number_integer()) throw Damaged{};
    return v.get<int64_t>();
}
std::optional<int64_t> integer_or_null(const json& object, const char* name) {
    const json& v = member(object, name);
    if (v.is_null()) return std::nullopt;
    return integer(object, name);
}
// Absent means false, but 0 or 1 in place of a boolean is refused.
bool boolean(const json& object, const char* name) {
    const json& v = member(object, name);
    if (v.is_null()) return false;
    if (!v.is_boolean()) throw Damaged{};
    return v.get<bool>();
}
std::string text(const json& object, const char* name) {
    const json& v = member(object, name);
    if (!v.is_string()) throw Damaged{};
    return v.get<std::string>();
}
std::optional<std::string> text_or_null(const json& object, const char* name) {
    const json& v = member(object, name);
    if (v.is_null()) return std::nullopt;
    return text(object, name);
}
// An absent list reads as an empty one, so an export without folders or snippets is valid. The
// empty array is static because callers loop over the returned reference.
const json& list(const json& object, const char* name) {
    static const json empty = json::array();
    const json& v = member(object, name);
    if (v.is_null()) return empty;
    if (!v.is_array()) throw Damaged{};
    return v;
}
// Bad base64 refuses the whole file, even in a format that read_clip would pass over afterwards.
std::vector<uint8_t> decoded(const std::string& base64) {
    auto bytes = base64_decode(base64);
    if (!bytes) throw Damaged{};
    return std::move(*bytes);
}

// One clip of the file, read whole before anything is written.
struct Clip {
    // The file's word is not final: read_clip replaces it when the formats or the text call for
    // another kind.
    std::string kind;
    std::string text;
    std::vector<ClipFormat> formats;
    std::vector<uint8_t> png;  // a picture's file
    // Its presence, not `kind`, selects the picture path in import_clip. The hash and the
    // thumbnail are made from these pixels, while `png` is what gets stored as the full picture.
    std::optional<Picture> picture;
    int64_t created_at = 0, used_at = 0, uses = 0;
    bool pinned = false;
    std::optional<int64_t> folder;  // the file's folder id
    std::optional<std::string> source;
};

// Tells two failures apart: a value of the wrong kind throws and ends the import, while none skips
// this clip alone, and a skipped clip appears in no count.
std::optional<Clip> read_clip(const json& object) {
    if (!object.is_object()) throw Damaged{};
    Clip clip;
    clip.kind = text(object, "kind");
    clip.created_at = integer(object, "createdAt");
    // A clip without a last use takes its capture time; createdAt itself has no default and must
    // be present.
    clip.used_at = integer(object, "usedAt", clip.created_at);
    clip.uses = integer(object, "uses", 0);
    clip.pinned = boolean(object, "pinned");
    clip.folder = integer_or_null(object, "folderId");
    clip.source = text_or_null(object, "source");
    for (const json& f : list(object, "formats")) {
        if (!f.is_object()) throw Damaged{};
        std::string mime = text(f, "mime");
        auto bytes = decoded(text(f, "data"));
        // Only the formats this program keeps; a later one's others are passed over.
        auto kept = kept_formats();
        // An oversized format is dropped by itself; the clip keeps its text and its other formats.
        if (std::find(kept.begin(), kept.end(), mime) == kept.end() || bytes.size() > kMaxImportedText) continue;
        clip.formats.push_back({std::move(mime), std::string(bytes.begin(), bytes.end())});
    }
    if (clip.kind == kind_name(ClipKind::Image)) {
        // Version 1 left pictures out; a picture without its file cannot come back.
        if (member(object, "picture").is_null()) return std::nullopt;
        clip.png = decoded(text(object, "picture"));
        auto picture = decode_png(clip.png);
        // A picture that can't be decoded or has no area refuses the whole import, unlike a
        // missing one, which skips the clip.
        if (!picture || picture->width == 0 || picture->height == 0) throw Damaged{};
        clip.picture = std::move(*picture);
        return clip;
    }
    clip.text = text(object, "text");
    // The limit counts bytes, and a text of exactly 2097152 still passes. This comes before the
    // file list is looked at, so a clip of files needs a text that isn't blank too.
    if (trim(clip.text).empty() || clip.text.size() > kMaxImportedText) return std::nullopt;
    // A file list among the formats overrides the file's kind and text. Rebuilding the text from
    // the paths makes the hash, which is taken from the text, follow the list.
    if (auto files = files_from_formats(clip.formats)) {
        clip.kind = kind_name(ClipKind::Files);
        clip.text = paths_text(*files);
    } else if (auto kind = kind_from_name(clip.kind); !kind || *kind == ClipKind::Image || *kind == ClipKind::Files) {
        // Reached for an unknown kind, and for files when no format holds a file list. Detection
        // sees the trimmed text, while the stored text keeps its outer white space.
        clip.kind = kind_name(detect_kind(trim(clip.text)));
    }
    return clip;
}

struct Work {
    Store& store;
    std::map<int64_t, int64_t> folders;  // the file's folder id → ours
    // import_export deletes these when the import fails; a file not listed here would stay on disk
    // after the rollback.
    std::vector<fs::path> written;
    ImportCounts counts;
};

// A folder found by name keeps its own colour, and only a newly made one is noted as a change.
// Several file folders may lead to one of ours: ids 4 and 9 with the same name can both map to our
// 2.
Status import_folders(Work& work, const json& file) {
    for (const json& f : list(file, "folders")) {
        if (!f.is_object()) throw Damaged{};
        const int64_t id = integer(f, "id");
        const std::string name = text(f, "name");
        const std::string color = text_or_null(f, "color").value_or("");
        auto find = work.store.db.prepare(kFindFolder);
        if (!find) return tl::unexpected(find.error());
        find->bind(1, name);
        auto row = find->step();
        if (!row) return tl::unexpected(row.error());
        if (*row) {
            work.folders[id] = find->int64(0);
            continue;
        }
        auto made = save_folder(work.store, std::nullopt, name, color);
        if (!made) return tl::unexpected(made.error());
        note_change(work.store, Synced::Folder, {*made});
        work.folders[id] = *made;
    }
    return {};
}

// Looks the content up by hash first: a hit is merged into the existing row, a miss adds a new
// one. Since rows inserted earlier in the same transaction are visible, a clip that occurs twice
// in the file is added once and then merged.
Status import_clip(Work& work, const Clip& clip) {
    Store& store = work.store;
    // A picture is hashed by its decoded pixels, so two PNG files that differ only in compression
    // count as the same content.
    const std::string hash = clip.picture ? clip_hash('i', clip.picture->rgba, store.key) : clip_hash('t', clip.text, store.key);
    std::optional<int64_t> folder;
    if (clip.folder) {
        // A folder id that the file does not define leaves the clip without a folder instead of
        // failing the import.
        if (auto it = work.folders.find(*clip.folder); it != work.folders.end()) folder = it->second;
    }
    auto find = store.db.prepare(kFindClip);
    if (!find) return tl::unexpected(find.error());
    find->bind(1, hash);
    auto row = find->step();
    if (!row) return tl::unexpected(row.error());
    if (*row) {
        const int64_t id = find->int64(0);
        const bool has_formats = find->int64(1) > 0;
        auto merge = store.db.prepare(kMerge);
        if (!merge) return tl::unexpected(merge.error());
        merge->bind(1, int64_t{clip.pinned ? 1 : 0}).bind(3, clip.created_at).bind(4, clip.used_at).bind(5, clip.uses).bind(6, id);
        // With NULL here, COALESCE leaves the clip's folder as it is.
        folder ? merge->bind(2, *folder) : merge->bind_null(2);
        if (auto r = merge->run(); !r) return r;
        // The file's formats go only to a clip that has none, so they never mix with or replace
        // those already held.
        if (!has_formats && !clip.formats.empty()) {
            if (auto r = write_clip_formats(store, id, clip.formats); !r) return r;
        }
        note_change(store, Synced::Clip, {id});
        ++work.counts.merged;
        return {};
    }

    // Holds an error until one of the two branches prepares its statement; the shared binds below
    // need the variable outside both.
    Result<Statement> insert = tl::unexpected(Error{});
    if (clip.picture) {
        const Picture& picture = *clip.picture;
        auto [tw, th] = thumbnail_size(picture.width, picture.height);
        auto thumb = encode_small_png(scale_area_average(picture, tw, th));
        if (!thumb) return tl::unexpected(thumb.error());
        // The full picture and its thumbnail share this base name, which is also what the image
        // column stores.
        const std::string base = picture_base_name(clip.created_at, hash);
        // Both files are written before the row that refers to them, so a failed write ends the
        // import without such a row.
        if (auto r = write_picture_file(store, base, PictureSize::Full, clip.png, work.written); !r) return r;
        if (auto r = write_picture_file(store, base, PictureSize::Thumbnail, *thumb, work.written); !r) return r;
        const std::string preview = picture_preview(picture.width, picture.height);
        insert = store.db.prepare(kInsertPicture);
        if (!insert) return tl::unexpected(insert.error());
        // With a key, the readable preview goes only into the cipher; without one, it is stored
        // plainly and the cipher is NULL.
        if (store.key.full()) {
            insert->bind(1, "").bind_blob(2, seal_content(store.key.key(), "", preview));
        } else {
            insert->bind(1, preview).bind_null(2);
        }
        insert->bind(3, base)
            .bind(4, int64_t{picture.width})
            .bind(5, int64_t{picture.height})
            .bind(6, static_cast<int64_t>(clip.png.size()))
            .bind(7, hash);
    } else {
        // Clip does not carry the file list, so it is read from the formats again to make the
        // preview.
        const auto files = files_from_formats(clip.formats);
        const std::string preview = files ? files_preview(*files) : make_preview(clip.text, kPreviewChars);
        insert = store.db.prepare(kInsertText);
        if (!insert) return tl::unexpected(insert.error());
        insert->bind(1, clip.kind);
        // Either the text or the cipher is set, and the other is NULL. The sealed content holds
        // both text and preview, so neither is left readable in its own column.
        if (store.key.full()) {
            insert->bind_null(2).bind(3, "").bind_blob(4, seal_content(store.key.key(), clip.text, preview));
        } else {
            insert->bind(2, clip.text).bind(3, preview).bind_null(4);
        }
        // Size and line count are taken from the plain text and stored outside the cipher, with or
        // without a key.
        insert->bind(5, static_cast<int64_t>(clip.text.size()))
            .bind(6, static_cast<int64_t>(count_lines(clip.text)))
            .bind(7, hash);
    }
    // The columns after the hash sit at the same places in both statements.
    constexpr int at = 8;
    insert->bind(at, clip.created_at).bind(at + 1, clip.used_at).bind(at + 2, clip.uses).bind(at + 3, int64_t{clip.pinned ? 1 : 0});
    folder ? insert->bind(at + 4, *folder) : insert->bind_null(at + 4);
    insert->bind(at + 5, clip.source);
    if (auto r = insert->run(); !r) return r;
    // Read before the formats are written, because inserting further rows on this connection would
    // change the last row id.
    const int64_t id = store.db.last_insert_rowid();
    if (!clip.formats.empty()) {
        if (auto r = write_clip_formats(store, id, clip.formats); !r) return r;
    }
    note_change(store, Synced::Clip, {id});
    ++work.counts.added;
    return {};
}

// A snippet with a known name but another body is not known here and goes to save_snippet as a new
// one; an error from there ends the whole import.
Status import_snippets(Work& work, const json& file, int64_t now) {
    const json& snippets = list(file, "snippets");
    // Without snippets in the file, ours need not be read at all.
    if (snippets.empty()) return {};
    auto have = list_snippets(work.store);
    if (!have) return tl::unexpected(have.error());
    for (const json& s : snippets) {
        if (!s.is_object()) throw Damaged{};
        const std::string name = text(s, "name"), keyword = text_or_null(s, "keyword").value_or(""),
                          body = text(s, "body");
        // Keywords are compared in the form snippet_keyword gives, and the entry appended below
        // uses that form too.
        const bool known = std::any_of(have->begin(), have->end(), [&](const Snippet& h) {
            return h.name == name && h.keyword == snippet_keyword(keyword) && h.body == body;
        });
        if (known) continue;
        auto made = save_snippet(work.store, std::nullopt, name, keyword, body, now);
        if (!made) return tl::unexpected(made.error());
        note_change(work.store, Synced::Snippet, {*made});
        // Adding it to the list makes a second copy later in the file count as known, so it is
        // stored once.
        have->push_back(Snippet{*made, name, snippet_keyword(keyword), body});
        ++work.counts.snippets;
    }
    return {};
}

// Decoding the clips before the transaction begins means that a damaged clip ends the import with
// no row or picture file written, and that the slow work does not hold the transaction open. Any
// early return or throw after that leaves `tx` uncommitted.
Result<ImportCounts> import_all(Work& work, const json& file, int64_t now) {
    std::vector<Clip> clips;
    for (const json& c : list(file, "clips")) {
        if (auto clip = read_clip(c)) clips.push_back(std::move(*clip));
    }
    auto tx = Transaction::begin(work.store.db);
    if (!tx) return tl::unexpected(tx.error());
    if (auto r = import_folders(work, file); !r) return tl::unexpected(r.error());
    for (const auto& clip : clips) {
        if (auto r = import_clip(work, clip); !r) return tl::unexpected(r.error());
    }
    if (auto r = import_snippets(work, file, now); !r) return tl::unexpected(r.error());
    if (auto r = tx->commit(); !r) return tl::unexpected(r.error());
    return work.counts;
}

}  // namespace

Result<ImportCounts> import_export(Store& store, std::string_view file_text, int64_t now) {
    if (vault_state(store) == VaultState::Locked) return fail(kUnlockFirst);
    // The last argument turns parse exceptions off; malformed JSON comes back as a discarded
    // value, which is tested next.
    const json file = json::parse(file_text, nullptr, false);
    if (file.is_discarded() || !file.is_object() || member(file, "app") != "Fennimar" ||
        !member(file, "version").is_number_integer())
        return fail(kNotAnExport);
    const int64_t version = member(file, "version").get<int64_t>();
    // Version 3 asks for an update of the program, while 0 or -1 belongs to no export and is
    // refused as damaged.
    if (version > 2) return fail(kNewerExport);
    if (version < 1) return fail(kNotAnExport);

    Work work{store, {}, {}, {}};
    Result<ImportCounts> done = tl::unexpected(Error{kNotAnExport});
    try {
        done = import_all(work, file, now);
    } catch (const Damaged&) {
        done = fail(kNotAnExport);
    }
    if (!done) {
        // The rows went with the rolled-back transaction; the files it wrote go now.
        std::error_code ec;
        // With an error_code, remove does not throw on a file it can't delete, so the remaining
        // files still go and the import's own error is the one returned.
        for (const auto& path : work.written) fs::remove(path, ec);
    }
    return done;
}

}  // namespace fen
