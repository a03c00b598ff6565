/*
 * Carries one clipboard change into the store and reports how it went. capture chooses the text or
 * the picture path by what the event holds, then passes the outcome to finish_capture.
 * capture_text turns away unsuitable texts, then looks for a clip with the same hash: a match is
 * refreshed, anything else becomes a new row, with the formats written in the same transaction. It
 * holds the store lock until it returns; finish_capture takes that lock itself after a failure, so
 * it must be called without it.
 */
#include "capture/capture.hpp"

#include <sys/statvfs.h>

#include "base/text.hpp"
#include "capture/picture_capture.hpp"
#include "classify/kind.hpp"
#include "classify/secret.hpp"
#include "store/clip_formats.hpp"
#include "store/settings.hpp"
#include "store/sync_journal.hpp"
#include "store/vault_state.hpp"
#include "vault/hash.hpp"
#include "vault/sealed.hpp"

namespace fen {

namespace {

constexpr const char* kFindByHash = "SELECT id FROM clips WHERE hash = ?1";
constexpr const char* kTouch = "UPDATE clips SET used_at = ?1 WHERE id = ?2";
constexpr const char* kSelectKind = "SELECT kind FROM clips WHERE id = ?1";
constexpr const char* kSetKind = "UPDATE clips SET kind = ?1 WHERE id = ?2";
// ?8 fills both created_at and used_at, so a new clip starts with the two equal.
constexpr const char* kInsertText =
    "INSERT INTO clips(kind, text, preview, cipher, bytes, lines, hash, created_at, used_at, sensitive, source) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8, ?9, ?10)";

}  // namespace

std::string_view outcome_name(Outcome outcome) {
    switch (outcome) {
        case Outcome::Stored: return "stored";
        case Outcome::Refreshed: return "refreshed";
        case Outcome::Skipped: return "skipped";
        case Outcome::Failed: return "failed";
    }
    // Reached only by a value outside the enum. With no default case, the compiler can warn when a
    // new outcome lacks a name.
    return "failed";
}

// An empty optional means no such clip, and an error means the database failed; callers must keep
// the two apart, since only the first allows an insert. It begins no transaction itself:
// capture_text calls it inside its own.
Result<std::optional<int64_t>> find_and_refresh(Db& db, const std::string& hash, int64_t now) {
    auto find = db.prepare(kFindByHash);
    if (!find) return tl::unexpected(find.error());
    find->bind(1, hash);
    auto row = find->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::optional<int64_t>();
    int64_t id = find->int64(0);
    auto touch = db.prepare(kTouch);
    if (!touch) return tl::unexpected(touch.error());
    touch->bind(1, now).bind(2, id);
    if (auto r = touch->run(); !r) return tl::unexpected(r.error());
    return std::optional<int64_t>(id);
}

std::vector<ClipFormat> keepable_formats(std::vector<ClipFormat> formats) {
    // A format of exactly kMaxTextBytes is kept; one byte more drops it. The others keep their
    // order.
    std::erase_if(formats, [](const ClipFormat& f) { return f.bytes.empty() || f.bytes.size() > kMaxTextBytes; });
    return formats;
}

Outcome capture_text(const CaptureContext& app, std::string_view offered, const std::optional<std::string>& source,
                     const std::optional<std::vector<ClipFormat>>& formats) {
    auto store = app.store.lock();
    int64_t now = app.clock.now_ms();
    // Copied files are known by their list; their text is the paths, whatever text came beside.
    const auto files = formats ? files_from_formats(*formats) : std::nullopt;
    const std::string files_text = files ? paths_text(*files) : std::string();
    std::string_view text = files ? std::string_view(files_text) : offered;
    // The trimmed view serves only the blank check, secret detection and kind detection. Hash,
    // size and stored text use the untrimmed one, so "a" and "a " are hashed as different texts.
    std::string_view trimmed = trim(text);
    if (trimmed.empty()) return Outcome::Skipped;
    if (text.size() > kMaxTextBytes) return Outcome::Skipped;
    // Skipped rather than Failed, so that finish_capture stays silent while the vault is locked.
    if (vault_state(*store) == VaultState::Locked) return Outcome::Skipped;
    Settings settings = load_settings(store->db);

    bool sensitive = false;
    if (trimmed.size() <= kMaxSecretScanBytes && detect_secret(trimmed)) {
        // Any policy other than "skip" stores the text with the sensitive mark.
        if (settings.secretPolicy == "skip") return Outcome::Skipped;
        sensitive = true;
    }

    std::string hash = clip_hash('t', text, store->key);
    // The row and its formats change together, or not at all.
    auto tx = Transaction::begin(store->db);
    if (!tx) return Outcome::Failed;
    auto found = find_and_refresh(store->db, hash, now);
    if (!found) return Outcome::Failed;
    if (*found) {
        // An absent list leaves the clip's formats alone, but an empty one still goes through,
        // because it has to replace those kept earlier. The insert path below can pass over an
        // empty list, as a new row has none.
        if (formats && !keep_formats(*store, **found, *formats, text)) return Outcome::Failed;
        note_change(*store, Synced::Clip, {**found});
        if (!tx->commit()) return Outcome::Failed;
        return Outcome::Refreshed;
    }

    std::string preview = files ? files_preview(*files) : make_preview(text, kPreviewChars);
    auto insert = store->db.prepare(kInsertText);
    if (!insert) return Outcome::Failed;
    insert->bind(1, kind_name(files ? ClipKind::Files : detect_kind(trimmed)));
    // With a key, text and preview go only into the sealed blob: the text column is NULL and the
    // preview empty. Without one, both are stored plainly and cipher is NULL. Each branch must
    // bind parameters 2 to 4.
    if (store->key.full()) {
        insert->bind_null(2).bind(3, "").bind_blob(4, seal_content(store->key.key(), text, preview));
    } else {
        insert->bind(2, text).bind(3, preview).bind_null(4);
    }
    insert->bind(5, static_cast<int64_t>(text.size()))
        .bind(6, static_cast<int64_t>(count_lines(text)))
        .bind(7, hash)
        .bind(8, now)
        .bind(9, int64_t{sensitive ? 1 : 0})
        .bind(10, source);
    if (!insert->run()) return Outcome::Failed;
    // Read before the formats are written, since another insert on this connection could change
    // it.
    const int64_t id = store->db.last_insert_rowid();
    if (formats && !formats->empty() && !write_clip_formats(*store, id, *formats)) return Outcome::Failed;
    if (!sensitive) note_change(*store, Synced::Clip, {id});
    if (!tx->commit()) return Outcome::Failed;
    return Outcome::Stored;
}

Status keep_formats(Store& store, int64_t clip_id, std::span<const ClipFormat> formats, std::string_view text) {
    if (auto r = write_clip_formats(store, clip_id, formats); !r) return r;
    // The same paths copied as files, or as text after having been files, change the kind.
    const bool files = files_from_formats(formats).has_value();
    auto select = store.db.prepare(kSelectKind);
    if (!select) return tl::unexpected(select.error());
    select->bind(1, clip_id);
    auto row = select->step();
    if (!row) return tl::unexpected(row.error());
    // No clip with that id counts as success, with no kind to adjust.
    if (!*row) return {};
    const std::string kind = select->text(0);
    const bool was_files = kind == kind_name(ClipKind::Files);
    // The kind changes only when the clip turns into a file list or stops being one. A text
    // refreshed with HTML keeps its kind, and an image stays an image even if its formats name
    // files.
    if (files == was_files || kind == kind_name(ClipKind::Image)) return {};
    auto update = store.db.prepare(kSetKind);
    if (!update) return tl::unexpected(update.error());
    // Detection runs on the trimmed text, as for a new clip, so both routes give the same kind.
    update->bind(1, kind_name(files ? ClipKind::Files : detect_kind(trim(text)))).bind(2, clip_id);
    return update->run();
}

namespace {

// Below this much free space a failed write is taken for a full disk.
constexpr uint64_t kLowSpaceBytes = 16 * 1048576;

bool disk_is_full(const std::filesystem::path& dir) {
    struct statvfs fs {};
    // If the space cannot be read, the failure is reported as an ordinary one.
    if (::statvfs(dir.c_str(), &fs) != 0) return false;
    // f_bavail counts the blocks open to unprivileged processes, in units of f_frsize. With
    // 4096-byte units, 4095 free blocks count as full and 4096, exactly 16 MiB, do not. The 64-bit
    // factor keeps the product from overflowing where the fields are narrower.
    return uint64_t{fs.f_bavail} * fs.f_frsize < kLowSpaceBytes;
}

}  // namespace

void finish_capture(const CaptureContext& app, Outcome outcome) {
    if (outcome == Outcome::Failed) {
        if (app.stored_or_failed) app.stored_or_failed(false, disk_is_full(app.store.lock()->data_dir));
        return;
    }
    if (outcome != Outcome::Stored && outcome != Outcome::Refreshed) return;
    if (app.stored_or_failed) app.stored_or_failed(true, false);
    // Called without a test, unlike stored_or_failed, so a context must always supply it.
    app.clips_changed();
}

Outcome capture(const CaptureContext& app, const CaptureEvent& event, PictureWork* work) {
    // Text passes the optional on, because capture_text treats absent formats differently from an
    // empty list. A picture gets an empty list in both cases.
    Outcome outcome = std::holds_alternative<std::string>(event.content)
                          ? capture_text(app, std::get<std::string>(event.content), event.source, event.formats)
                          : capture_picture(app, std::get<Picture>(event.content), event.source, event.digest, work,
                                            event.formats.value_or(std::vector<ClipFormat>{}));
    finish_capture(app, outcome);
    return outcome;
}

}  // namespace fen
