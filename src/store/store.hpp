#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "base/error.hpp"
#include "store/clip_undo.hpp"
#include "store/db.hpp"
#include "store/erasure.hpp"
#include "store/opened_texts.hpp"
#include "vault/key_slot.hpp"

namespace fen {

// The data directory's database, its "images" folder and the vault's working values.
// Every use happens under the store lock (see App).
struct Store {
    std::filesystem::path data_dir;
    std::filesystem::path images;
    Db db;
    // Argon2id costs for new vault records.
    uint32_t m_cost = 19456;  // KiB
    uint32_t t_cost = 2;
    // The data key while the vault is unlocked.
    KeySlot key;
    // Whether changes are noted for sync (store/sync_journal.hpp).
    bool sync_journal = false;
    // What removals left for the erasure in the background, and the last deletion's undo.
    PendingErasure erasure;
    DeletedClips deleted;
    // While unlocked, the opened texts the search in memory matches; last, so that it goes
    // before the connection whose changes it follows.
    OpenedTexts opened;
};

// FENNIMAR_DATA_DIR; else $XDG_DATA_HOME (or ~/.local/share) joined with "com.fennimar.app";
// else ".".
std::filesystem::path resolve_data_dir();

// The database file of a data directory: "fennimar.db" in it.
std::filesystem::path database_file(const std::filesystem::path& data_dir);

// Creates what is missing (folders private to the user) and keeps existing data.
Result<std::unique_ptr<Store>> open_store(const std::filesystem::path& data_dir);

}  // namespace fen
