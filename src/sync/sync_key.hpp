#pragma once
#include <filesystem>
#include <string_view>

#include "base/error.hpp"
#include "store/store.hpp"
#include "vault/key_slot.hpp"

namespace fen {

constexpr const char* kWrongSyncPassphrase =
    "That isn't the sync passphrase your other computers use. Nothing was synced.";
constexpr const char* kSyncPassphraseTooShort = "The sync passphrase needs at least 8 characters";
constexpr const char* kNewerSyncFolder = "This sync folder was set up by a newer version of Fennimar";
// The sync folder's file that holds the salt of the key and a check that tells a wrong
// passphrase from a damaged file. Both are of no use without the passphrase.
constexpr const char* kFolderKeyFile = "fennimar-sync.json";

// The sync key: Argon2id over the passphrase with the salt of the folder's key file, made by
// the first computer that joins. A passphrase that does not open the folder's check fails with
// kWrongSyncPassphrase. Slow (the derivation): run it without the store lock.
Result<Key> join_sync_folder(const std::filesystem::path& folder, std::string_view passphrase);
// Whether this key still opens the folder's check (another computer may have made the file
// anew at the same moment as this one).
bool sync_key_opens_folder(const std::filesystem::path& folder, const Key& key);

// This computer's copy of the sync key, in the data folder, readable by the user alone: sealed
// under the vault's data key while the vault is on, as it is otherwise the key to everything
// synced. The caller holds the store lock.
Status save_local_sync_key(Store& store, const Key& key);
// Fails while the vault is locked, or when the key was kept under a vault since turned off.
Result<Key> load_local_sync_key(Store& store);
void remove_local_sync_key(Store& store);

}  // namespace fen
