#pragma once
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/clock.hpp"
#include "base/error.hpp"
#include "base/locks.hpp"
#include "store/store.hpp"
#include "sync/apply.hpp"
#include "sync/sync_runtime.hpp"

namespace fen {

constexpr const char* kSyncAlreadyOn = "Sync is already on";
constexpr const char* kSyncFolderMissing = "Choose a folder that exists for sync";
constexpr const char* kSyncWaitsForUnlock = "Sync waits until Fennimar is unlocked";

// One sync pass: this computer's changes out into its own file, then every other computer's
// new files in, applied in small batches each under the store lock. Nothing is written or
// applied while the vault is locked; the changes wait in the journal. Does nothing while sync
// is off. Gives what changed, for the events.
Result<Applied> sync_pass(Locked<Store>& store, Clock& clock, SyncRuntime& runtime);

// Turns sync on with a folder and the passphrase used on every computer, and sends the whole
// history at the next pass. A passphrase that does not open the folder turns nothing on.
Status sync_enable(Locked<Store>& store, Clock& clock, SyncRuntime& runtime, const std::filesystem::path& folder,
                   std::string_view passphrase);
// Turns sync off: this computer forgets the key and what it knew of the others. Its files in
// the folder stay for the other computers.
Status sync_disable(Locked<Store>& store, SyncRuntime& runtime);

// {on, folder, device, devices: [{name, lastHeard}], lastError, waiting, rejoin, lastSync,
//  skipped: [{file, reason}]}; rejoin: what to do before sync goes on (enter the passphrase again).
Result<nlohmann::ordered_json> sync_status(Locked<Store>& store, SyncRuntime& runtime);

// Whether the journal holds changes not sent yet (a cheap look for the background pass).
bool sync_has_changes(Store& store);

}  // namespace fen
