// Turning the vault off: every sealed clip, picture file and snippet is opened again.
#include <sodium.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/file.hpp"
#include "base/text.hpp"
#include "store/clip_formats.hpp"
#include "store/picture_files.hpp"
#include "store/picture_text.hpp"
#include "store/sealed_names.hpp"
#include "store/png.hpp"
#include "store/vault_clean_up.hpp"
#include "store/vault_state.hpp"
#include "vault/hash.hpp"
#include "vault/key_wipe.hpp"
#include "vault/record.hpp"
#include "vault/seal.hpp"
#include "vault/sealed.hpp"
#include "vault_lifecycle/lifecycle.hpp"

namespace fen {

namespace {

namespace fs = std::filesystem;
using KeyView = std::span<const uint8_t, kKeyBytes>;

constexpr const char* kSelectClips = "SELECT id, cipher, image, kind FROM clips";
// Only for rows that were never sealed, which the statement above does not give the content of.
constexpr const char* kSelectPlainClip = "SELECT text, preview, hash FROM clips WHERE id = ?1";
constexpr const char* kOpenClip = "UPDATE OR IGNORE clips SET text = ?1, preview = ?2, cipher = NULL, hash = ?3 WHERE id = ?4";
// For a row whose plain hash another row already holds; "OR IGNORE" would leave it sealed.
constexpr const char* kOpenClipUniquely = "UPDATE clips SET text = ?1, preview = ?2, cipher = NULL, hash = ?3 WHERE id = ?4";
constexpr const char* kSelectSnippets = "SELECT id, cipher FROM snippets WHERE cipher IS NOT NULL";
constexpr const char* kOpenSnippet = "UPDATE snippets SET body = ?1, cipher = NULL WHERE id = ?2";
constexpr const char* kDeleteRecord = "DELETE FROM settings WHERE key = 'vault'";

struct SealedClip {
    int64_t id;
    std::optional<std::vector<uint8_t>> cipher;
    std::optional<std::string> image;
    std::string kind;
};

// The columns a clip gets back.
struct OpenedClip {
    std::optional<std::string> text;
    std::string preview;
    std::string hash;
    // Whether `hash` is final whatever the picture gives (a never-sealed row's own plain hash).
    bool keep_hash = false;
};

std::string plain_hash(char letter, std::span<const uint8_t> bytes) {
    return std::string(1, letter) + ":" + sha256_hex(bytes);
}

std::string plain_hash(char letter, std::string_view text) {
    return std::string(1, letter) + ":" + sha256_hex(text);
}

bool is_plain_hash(std::string_view hash) { return hash.starts_with("t:") || hash.starts_with("i:"); }

// The Sealed record in an unsealed plaintext, or the JSON reader's own complaint.
Result<SealedContent> read_sealed(const std::vector<uint8_t>& plain) {
    std::string_view json(reinterpret_cast<const char*>(plain.data()), plain.size());
    if (auto content = read_sealed_json(json)) return std::move(*content);
    try {
        auto parsed = nlohmann::json::parse(json);
        (void)parsed;
    } catch (const nlohmann::json::exception& e) {
        return fail(e.what());
    }
    return fail("The sealed record needs the strings \"text\" and \"preview\"");
}

Result<std::vector<SealedClip>> read_clips(Db& db) {
    auto select = db.prepare(kSelectClips);
    if (!select) return tl::unexpected(select.error());
    std::vector<SealedClip> clips;
    while (true) {
        auto row = select->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) break;
        clips.push_back({select->int64(0), select->blob_or_null(1), select->text_or_null(2), select->text(3)});
    }
    return clips;
}

// A never-sealed row keeps its text and preview. Its hash stays unless it is not in a plain
// form (a keyed hash would make the row unfindable and reveal nothing useful once off).
Result<OpenedClip> keep_plain_clip(Db& db, int64_t id) {
    auto select = db.prepare(kSelectPlainClip);
    if (!select) return tl::unexpected(select.error());
    select->bind(1, id);
    auto row = select->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return fail("That clip is gone");  // not while the transaction holds it
    OpenedClip opened{select->text_or_null(0), select->text(1), select->text(2)};
    opened.keep_hash = is_plain_hash(opened.hash);
    if (!opened.keep_hash) opened.hash = plain_hash('t', opened.text.value_or(""));
    return opened;
}

Result<OpenedClip> open_clip(Db& db, KeyView key, const SealedClip& clip) {
    if (!clip.cipher) return keep_plain_clip(db, clip.id);
    auto plain = unseal(key, *clip.cipher);
    if (!plain) return fail(kUndecryptable);
    auto content = read_sealed(*plain);
    sodium_memzero(plain->data(), plain->size());
    if (!content) return tl::unexpected(content.error());
    OpenedClip opened;
    if (clip.kind != "image") opened.text = content->text;
    opened.preview = std::move(content->preview);
    opened.hash = plain_hash('t', content->text);
    return opened;
}

// Writes the plain full picture and thumbnail from their sealed files, keeping the sealed
// files for removal after the commit. Gives the picture's plain hash when the full picture
// can be read, sealed or (left by an earlier run) plain.
Result<std::optional<std::string>> open_picture_files(Store& store, KeyView key, const std::string& base,
                                                      std::vector<fs::path>& sealed_opened) {
    std::optional<std::string> hash;
    for (auto size : {PictureSize::Full, PictureSize::Thumbnail}) {
        fs::path plain = store.images / picture_file_name(base, size);
        fs::path sealed = plain;
        sealed += ".enc";
        auto blob = read_file(sealed);
        if (!blob) {
            if (size == PictureSize::Full) {
                if (auto bytes = read_file(plain)) {
                    if (auto picture = decode_png(*bytes)) hash = plain_hash('i', picture->rgba);
                }
            }
            continue;
        }
        auto bytes = unseal(key, *blob);
        if (!bytes) return fail(kUndecryptable);
        if (size == PictureSize::Full) {
            auto picture = decode_png(*bytes);
            if (!picture) return tl::unexpected(picture.error());
            hash = plain_hash('i', picture->rgba);
        }
        if (auto w = write_file_atomically(plain, *bytes); !w) return tl::unexpected(w.error());
        sealed_opened.push_back(std::move(sealed));
    }
    return hash;
}

Status write_clip(Db& db, Statement& update, int64_t id, const OpenedClip& opened) {
    update.bind(1, opened.text).bind(2, opened.preview).bind(3, opened.hash).bind(4, id);
    if (auto r = update.run(); !r) return r;
    if (auto r = update.reset(); !r) return r;
    if (db.changes() > 0) return {};
    // Another row holds this plain hash already (two copies of one content under different
    // hash forms, or several pictures whose files are gone, which all hash as the empty text).
    auto unique = db.prepare(kOpenClipUniquely);
    if (!unique) return tl::unexpected(unique.error());
    unique->bind(1, opened.text).bind(2, opened.preview).bind(3, opened.hash + "#" + std::to_string(id)).bind(4, id);
    return unique->run();
}

Status open_clips(Store& store, KeyView key, std::vector<fs::path>& sealed_opened) {
    auto clips = read_clips(store.db);
    if (!clips) return tl::unexpected(clips.error());
    auto update = store.db.prepare(kOpenClip);
    if (!update) return tl::unexpected(update.error());
    for (const auto& clip : *clips) {
        auto opened = open_clip(store.db, key, clip);
        if (!opened) return tl::unexpected(opened.error());
        bool unchanged = !clip.cipher && opened->keep_hash;
        if (clip.image) {
            auto picture_hash = open_picture_files(store, key, *clip.image, sealed_opened);
            if (!picture_hash) return tl::unexpected(picture_hash.error());
            if (*picture_hash && !opened->keep_hash) opened->hash = std::move(**picture_hash);
        }
        if (unchanged) continue;
        if (auto r = write_clip(store.db, *update, clip.id, *opened); !r) return r;
    }
    return {};
}

Status open_snippets(Db& db, KeyView key) {
    auto select = db.prepare(kSelectSnippets);
    if (!select) return tl::unexpected(select.error());
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> sealed;
    while (true) {
        auto row = select->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) break;
        sealed.emplace_back(select->int64(0), select->blob(1));
    }
    auto update = db.prepare(kOpenSnippet);
    if (!update) return tl::unexpected(update.error());
    for (const auto& [id, cipher] : sealed) {
        auto plain = unseal(key, cipher);
        if (!plain) return fail(kUndecryptable);
        std::string body(plain->begin(), plain->end());
        sodium_memzero(plain->data(), plain->size());
        if (!is_valid_utf8(body)) return fail("The snippet's sealed text is not valid UTF-8");
        update->bind(1, body).bind(2, id);
        if (auto r = update->run(); !r) return r;
        if (auto r = update->reset(); !r) return r;
    }
    return {};
}

// Everything between "BEGIN" and "COMMIT"; rolled back on every way out but the commit.
Status open_history(Store& store, KeyView key, std::vector<fs::path>& sealed_opened) {
    auto tx = Transaction::begin(store.db);
    if (!tx) return tl::unexpected(tx.error());
    if (auto r = open_clips(store, key, sealed_opened); !r) return r;
    if (auto r = open_snippets(store.db, key); !r) return r;
    if (auto r = open_picture_texts(store.db, key); !r) return r;
    if (auto r = open_names(store.db, key); !r) return r;
    if (auto r = open_clip_formats(store.db, key); !r) return r;
    if (auto r = store.db.exec(kDeleteRecord); !r) return r;
    // A clean-up that turning the vault on left pending ends with it: it would take the plain
    // pictures now written for sealed leftovers.
    if (auto r = finish_clean_up(store); !r) return r;
    return tx->commit();
}

}  // namespace

Status vault_disable(Store& store, std::string_view passphrase) {
    auto record = load_vault_record(store.db);
    if (!record) return fail(kVaultNotOn);
    auto key = unwrap_data_key(*record, passphrase);
    if (!key) return fail(vault_error_message(key.error()));
    KeyWipe wipe(*key);

    // The sealed files go only once the rows are committed plain: after a rollback the vault
    // is still on and its pictures must still open with the key.
    std::vector<fs::path> sealed_opened;
    if (auto r = open_history(store, *key, sealed_opened); !r) return r;
    std::error_code ec;
    for (const auto& path : sealed_opened) fs::remove(path, ec);
    store.opened.drop(store);
    store.key.clear();
    return {};
}

}  // namespace fen
