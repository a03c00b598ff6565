#include "vault_lifecycle/lifecycle.hpp"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/file.hpp"
#include "base/text.hpp"
#include "store/clip_formats.hpp"
#include "store/picture_files.hpp"
#include "store/picture_text.hpp"
#include "store/sealed_names.hpp"
#include "store/vault_state.hpp"
#include "store/wipe.hpp"
#include "store/vault_clean_up.hpp"
#include "vault/hash.hpp"
#include "vault/key_wipe.hpp"
#include "vault/record.hpp"
#include "vault/seal.hpp"
#include "vault/sealed.hpp"

namespace fen {

namespace {

namespace fs = std::filesystem;
using KeyView = std::span<const uint8_t, kKeyBytes>;

// Enough to keep the disk busy with flushes; the work between them is small.
constexpr size_t kPictureWriters = 4;

constexpr const char* kSelectClips = "SELECT id, text, preview, image, hash FROM clips";
constexpr const char* kSealClip = "UPDATE clips SET text = NULL, preview = '', cipher = ?1, hash = ?2 WHERE id = ?3";
constexpr const char* kSelectSnippets = "SELECT id, body FROM snippets";
constexpr const char* kSealSnippet = "UPDATE snippets SET body = NULL, cipher = ?1 WHERE id = ?2";
constexpr const char* kInsertRecord =
    "INSERT INTO settings(key, value) VALUES ('vault', ?1) ON CONFLICT(key) DO UPDATE SET value = excluded.value";

struct PlainClip {
    int64_t id;
    std::optional<std::string> text;
    std::string preview;
    std::optional<std::string> image;
    std::string hash;
};

// The sealed picture files written, removed again when the run fails. The plain files they
// replace go in the clean-up after the commit.
struct PictureWork {
    std::vector<fs::path> sealed_written;
};

void remove_all(const std::vector<fs::path>& paths) {
    std::error_code ec;
    for (const auto& path : paths) fs::remove(path, ec);
}

Result<std::vector<PlainClip>> read_clips(Db& db) {
    auto select = db.prepare(kSelectClips);
    if (!select) return tl::unexpected(select.error());
    std::vector<PlainClip> clips;
    while (true) {
        auto row = select->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) break;
        clips.push_back({select->int64(0), select->text_or_null(1), select->text(2), select->text_or_null(3),
                         select->text(4)});
    }
    return clips;
}

// Seals the full picture and then the thumbnail beside their plain files. A plain file that
// cannot be read is left as it is.
Status seal_picture_files(const fs::path& images, KeyView key, const std::string& base, PictureWork& work) {
    for (auto size : {PictureSize::Full, PictureSize::Thumbnail}) {
        fs::path plain = images / picture_file_name(base, size);
        auto bytes = read_file(plain);
        if (!bytes) continue;
        fs::path sealed = plain;
        sealed += ".enc";
        if (auto w = write_file_atomically(sealed, seal(key, *bytes)); !w) return w;
        work.sealed_written.push_back(std::move(sealed));
    }
    return {};
}

// Seals the picture files of many clips on threads of its own while the caller goes on with
// the rows. Each file is flushed to disk on its own, and waiting for those flushes one after
// another is most of what the pictures cost; writers side by side let them overlap.
class PictureSealer {
public:
    PictureSealer(const fs::path& images, KeyView key, std::vector<std::string> bases)
        : images_(images), key_(key), bases_(std::move(bases)), jobs_(bases_.size()) {
        for (size_t n = 0; n < std::min(kPictureWriters, bases_.size()); ++n) {
            try {
                writers_.emplace_back([this] { write_some(); });
            } catch (const std::system_error&) {
                break;  // fewer writers are only slower; finish() does the rest itself
            }
        }
    }
    ~PictureSealer() {
        cancel();
        join();
    }
    PictureSealer(const PictureSealer&) = delete;
    PictureSealer& operator=(const PictureSealer&) = delete;

    // Takes no further picture.
    void cancel() { stop_.store(true); }

    // Waits for the writers (helping them), hands over every file written and gives the first
    // failure in clip order.
    Status finish(PictureWork& work) {
        write_some();
        join();
        std::optional<Error> first;
        for (auto& job : jobs_) {
            for (auto& path : job.done.sealed_written) work.sealed_written.push_back(std::move(path));
            job.done = {};
            if (job.error && !first) first = std::move(job.error);
        }
        if (first) return tl::unexpected(*first);
        return {};
    }

private:
    struct Job {
        PictureWork done;
        std::optional<Error> error;
    };

    void write_some() {
        while (!stop_.load()) {
            size_t i = next_.fetch_add(1);
            if (i >= jobs_.size()) return;
            if (auto r = seal_picture_files(images_, key_, bases_[i], jobs_[i].done); !r) {
                jobs_[i].error = r.error();
                cancel();
            }
        }
    }

    void join() {
        for (auto& writer : writers_)
            if (writer.joinable()) writer.join();
    }

    const fs::path images_;
    const KeyView key_;
    const std::vector<std::string> bases_;
    std::vector<Job> jobs_;
    std::atomic<size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> writers_;  // last: started once everything above exists
};

Status seal_rows(Db& db, KeyView key, const std::vector<PlainClip>& clips) {
    auto update = db.prepare(kSealClip);
    if (!update) return tl::unexpected(update.error());
    for (const auto& clip : clips) {
        update->bind_blob(1, seal_content(key, clip.text.value_or(""), clip.preview))
            .bind(2, keyed_hash(key, clip.hash))
            .bind(3, clip.id);
        if (auto r = update->run(); !r) return r;
        if (auto r = update->reset(); !r) return r;
    }
    return {};
}

// Everything between "BEGIN" and "COMMIT" of turning the vault on. The transaction is rolled
// back on every way out but the commit.
Status seal_history(Store& store, KeyView key, const VaultRecord& record, PictureWork& work) {
    auto tx = Transaction::begin(store.db);
    if (!tx) return tl::unexpected(tx.error());

    auto clips = read_clips(store.db);
    if (!clips) return tl::unexpected(clips.error());
    std::vector<std::string> bases;
    for (const auto& clip : *clips)
        if (clip.image) bases.push_back(*clip.image);
    // Each picture's files are sealed on other threads while the rows are updated here rather
    // than after its row: the outcome is the same, as nothing else reads them meanwhile.
    PictureSealer pictures(store.images, key, std::move(bases));
    auto rows = seal_rows(store.db, key, *clips);
    if (!rows) pictures.cancel();
    auto files = pictures.finish(work);
    if (!rows) return rows;
    if (!files) return files;

    {
        auto select = store.db.prepare(kSelectSnippets);
        if (!select) return tl::unexpected(select.error());
        std::vector<std::pair<int64_t, std::string>> snippets;
        while (true) {
            auto row = select->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) break;
            snippets.emplace_back(select->int64(0), select->text(1));  // NULL reads as no bytes
        }
        auto update = store.db.prepare(kSealSnippet);
        if (!update) return tl::unexpected(update.error());
        for (const auto& [id, body] : snippets) {
            update->bind_blob(1, seal(key, body)).bind(2, id);
            if (auto r = update->run(); !r) return r;
            if (auto r = update->reset(); !r) return r;
        }
    }

    if (auto r = seal_picture_texts(store.db, key); !r) return r;
    if (auto r = seal_names(store.db, key); !r) return r;
    if (auto r = seal_clip_formats(store.db, key); !r) return r;

    {
        auto insert = store.db.prepare(kInsertRecord);
        if (!insert) return tl::unexpected(insert.error());
        insert->bind(1, write_vault_record(record));
        if (auto r = insert->run(); !r) return r;
    }
    if (auto r = mark_clean_up_pending(store.db); !r) return r;
    return tx->commit();
}

Status check_length(std::string_view passphrase) {
    if (char_count(passphrase) < kMinPassphraseChars) return fail(vault_error_message(VaultError::PassphraseTooShort));
    return {};
}

}  // namespace

std::string not_wiped_message(const std::string& reason) {
    return "Encryption is on, but the earlier history couldn’t be wiped from the disk yet (" + reason +
           "). Fennimar tries again at its next start.";
}

Status vault_enable(Store& store, std::string_view passphrase, const CleanUpObserver& observer) {
    if (load_vault_record(store.db)) return fail(kVaultAlreadyOn);
    if (auto r = check_length(passphrase); !r) return r;
    if (sodium_init() < 0) return fail("The cryptography library could not start");

    Key key;
    KeyWipe wipe(key);
    randombytes_buf(key.data(), key.size());
    auto record = make_vault_record(passphrase, key, store.m_cost, store.t_cost);
    if (!record) return tl::unexpected(record.error());

    PictureWork work;
    if (auto r = seal_history(store, key, *record, work); !r) {
        // The rows are plain again and so must the pictures be: the plain files were never
        // touched, and the sealed copies would only be stale once the vault is off.
        remove_all(work.sealed_written);
        return r;
    }
    if (observer) observer(CleanUpStep::Committed);
    // The vault is on from here, whatever the clean-up gives: the key goes into the slot first.
    store.key.fill(key);
    auto cleaned = finish_clean_up(store, observer);
    // Searching works without it (rows are then opened one by one), so it cannot fail this.
    (void)store.opened.start(store);
    if (!cleaned) return fail(not_wiped_message(cleaned.error().text));
    return {};
}

Status vault_unlock(Store& store, std::string_view passphrase) {
    auto record = load_vault_record(store.db);
    if (!record) return fail(kVaultNotOn);
    auto key = unwrap_data_key(*record, passphrase);
    if (!key) return fail(vault_error_message(key.error()));
    KeyWipe wipe(*key);
    store.key.fill(*key);
    // Names kept plain by a vault turned on before names were sealed are sealed now; the vault
    // works without it, so its failure is not the command's.
    (void)seal_names(store.db, *key);
    (void)store.opened.start(store);
    return {};
}

Status vault_lock(Store& store) {
    store.opened.drop(store);
    if (load_vault_record(store.db)) store.key.clear();
    return {};
}

Status vault_change(Store& store, std::string_view old_passphrase, std::string_view new_passphrase) {
    auto record = load_vault_record(store.db);
    if (!record) return fail(kVaultNotOn);
    auto key = unwrap_data_key(*record, old_passphrase);
    if (!key) return fail(vault_error_message(key.error()));
    KeyWipe wipe(*key);
    if (auto r = check_length(new_passphrase); !r) return r;
    auto fresh = make_vault_record(new_passphrase, *key, store.m_cost, store.t_cost);
    if (!fresh) return tl::unexpected(fresh.error());
    if (auto r = save_vault_record(store.db, *fresh); !r) return r;
    // The old record opens the data key with the old passphrase: its row was zeroed as it was
    // replaced, and the log's copy goes now. The new record is stored either way.
    (void)empty_log(store.db);
    store.key.fill(*key);
    (void)store.opened.start(store);
    return {};
}

}  // namespace fen
