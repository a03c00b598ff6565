#include "store/vault_clean_up.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include "store/picture_files.hpp"
#include "store/picture_text.hpp"
#include "store/vault_state.hpp"
#include "store/wipe.hpp"

namespace fen {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMark =
    "INSERT INTO settings(key, value) VALUES ('vaultCleanUp', 'true') "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kPending = "SELECT 1 FROM settings WHERE key = 'vaultCleanUp'";
constexpr const char* kUnmark = "DELETE FROM settings WHERE key = 'vaultCleanUp'";
constexpr const char* kPictures = "SELECT image FROM clips WHERE image IS NOT NULL";
// The rows' texts are all NULL by now, so the rebuilt index holds no word; the blocks of the
// old one fall free and are zeroed (secure_delete).
constexpr const char* kRebuildIndex = "INSERT INTO clips_fts(clips_fts) VALUES('rebuild')";

// A plain picture file goes once its sealed copy is there. One without a sealed copy is one the
// sealing could not read, and is kept rather than lost.
Status remove_plain_pictures(Store& store) {
    auto select = store.db.prepare(kPictures);
    if (!select) return tl::unexpected(select.error());
    while (true) {
        auto row = select->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) break;
        const std::string base = select->text(0);
        for (auto size : {PictureSize::Full, PictureSize::Thumbnail}) {
            fs::path plain = store.images / picture_file_name(base, size);
            fs::path sealed = plain;
            sealed += ".enc";
            std::error_code ec;
            if (!fs::exists(sealed, ec)) continue;
            fs::remove(plain, ec);
            if (ec) return fail(ec.message() + ": " + plain.string());
        }
    }
    return {};
}

}  // namespace

Status mark_clean_up_pending(Db& db) { return db.exec(kMark); }

bool clean_up_pending(Db& db) {
    auto select = db.prepare(kPending);
    if (!select) return true;
    auto row = select->step();
    return !row || *row;
}

Status finish_clean_up(Store& store, const CleanUpObserver& observer) {
    auto passed = [&](CleanUpStep step) {
        if (observer) observer(step);
    };
    if (!clean_up_pending(store.db)) return {};
    // Turning the vault off ends what its turning on left to do (and the plain pictures are the
    // history then).
    if (!load_vault_record(store.db)) return store.db.exec(kUnmark);
    if (auto r = remove_plain_pictures(store); !r) return r;
    passed(CleanUpStep::PicturesRemoved);
    if (auto r = store.db.exec(kRebuildIndex); !r) return r;
    passed(CleanUpStep::IndexRebuilt);
    if (auto r = rebuild_picture_text_index(store.db); !r) return r;
    passed(CleanUpStep::PictureTextIndexRebuilt);
    // Copies the clean pages into the database file and drops every frame that held the old
    // ones; the marker's removal below starts the log afresh and holds no content.
    if (auto r = empty_log(store.db); !r) return r;
    passed(CleanUpStep::LogEmptied);
    if (auto r = store.db.exec(kUnmark); !r) return r;
    passed(CleanUpStep::Finished);
    return {};
}

}  // namespace fen
