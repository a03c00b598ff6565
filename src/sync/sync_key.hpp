#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// One key file of the sync folder: the folder's own, or a copy the sync program kept when two
// computers made theirs at the same moment, before either had seen the other's (Syncthing's
// "fennimar-sync.sync-conflict-….json"; other programs name their copies in their own ways).
struct FolderKeyFile {
    std::string name;
    std::vector<uint8_t> salt;
    uint32_t m_cost = 0, t_cost = 0;
    std::vector<uint8_t> check;
    // When it was made, by its computer's clock (0 in files made before it was written down).
    int64_t created = 0;

    // The salt as it is written in the file, which names the key in the sync configuration.
    std::string salt_text() const;
};

// Whether a file name of the sync folder is a sync program's copy of its key file.
bool is_folder_key_copy(std::string_view name);
// The folder's key files, the one every computer settles on first: the oldest, and of equally
// old ones the smallest salt. A damaged or newer key file of the folder's own fails (with what
// is wrong with it); damaged copies are passed over.
Result<std::vector<FolderKeyFile>> read_folder_keys(const std::filesystem::path& folder);
bool key_opens(const FolderKeyFile& file, const Key& key);

// What a passphrase opens among the folder's key files. Every computer settles on the same one
// whatever the order in which the files reached it and whichever the sync program kept under
// the folder's own name: of those the passphrase opens, the first in read_folder_keys' order.
// The oldest goes first because the computer that turned sync on last is the likeliest to still
// hold the passphrase it needs to move (a second computer turned on before the sync program had
// carried the first one's key file across); the salt only breaks ties.
struct FolderKeyChoice {
    Key key{};
    // The other keys the passphrase opens: files sealed under them are another computer's
    // that has not yet sealed them again under `key`.
    std::vector<Key> others;
    // The salts of the key files it does not open (made with another passphrase), so that
    // they are not asked about again.
    std::vector<std::string> foreign;
};
// Fails with kWrongSyncPassphrase when it opens none. `known`, a key this computer holds, is
// tried on each file before the slow derivation; salts in `skip` are taken as foreign at once.
// Slow (the derivations): run it without the store lock.
Result<FolderKeyChoice> choose_folder_key(const std::vector<FolderKeyFile>& files, std::string_view passphrase,
                                          const Key* known = nullptr,
                                          const std::vector<std::string>& skip = {});

// The sync key: Argon2id over the passphrase with the salt of the folder's key file, made by
// the first computer that joins, at `now` (see choose_folder_key when there are copies). A
// passphrase that opens none of them fails with kWrongSyncPassphrase. Slow: run it without the
// store lock.
Result<Key> join_sync_folder(const std::filesystem::path& folder, std::string_view passphrase, int64_t now);
// Whether this key opens the check of the folder's own key file.
bool sync_key_opens_folder(const std::filesystem::path& folder, const Key& key);

// This computer's copy of the sync key, in the data folder, readable by the user alone: sealed
// under the vault's data key while the vault is on, as it is otherwise the key to everything
// synced. The caller holds the store lock.
Status save_local_sync_key(Store& store, const Key& key);
// Fails while the vault is locked, or when the key was kept under a vault since turned off.
Result<Key> load_local_sync_key(Store& store);
void remove_local_sync_key(Store& store);

// The key this computer used before it moved to the folder's winning key, kept the same way
// while its own records are sealed again under the new one, so that a crash in between can
// finish the work at the next pass. Nothing while there is no such work.
Status save_previous_sync_key(Store& store, const Key& key);
std::optional<Key> load_previous_sync_key(Store& store);
void remove_previous_sync_key(Store& store);

}  // namespace fen
