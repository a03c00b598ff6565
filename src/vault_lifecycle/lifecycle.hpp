#pragma once
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "store/store.hpp"
#include "store/vault_clean_up.hpp"

namespace fen {

// The vault commands. Each runs under the store lock, which the caller holds from before the
// call until after it returns (Argon2id included), and sends no event: the dispatcher sends
// them once the lock is released. A failure leaves the key slot and the database as they were.

constexpr const char* kVaultAlreadyOn = "Encryption is already on";
constexpr const char* kVaultNotOn = "Encryption isn't on";
// Passphrases are counted in Unicode scalar values, not bytes.
constexpr size_t kMinPassphraseChars = 8;

// Off → unlocked: seals every clip, snippet and picture file under a new random data key
// wrapped by the passphrase. Picture files are sealed beside their plain forms (by a few
// threads of its own, while the rows are updated) and the plain files removed only once the
// transaction has committed; a failed run removes the sealed files it wrote, so every picture
// stays readable in the state the database is left in. Once the sealing has committed, the
// plain history's remains on the disk are cleaned up (store/vault_clean_up.hpp); when that
// cannot be finished the vault is on and unlocked, and the command fails with
// not_wiped_message, as the store tries again at every open until it is done.
Status vault_enable(Store& store, std::string_view passphrase, const CleanUpObserver& observer = {});

// "Encryption is on, but…": what the user is told when the earlier history could not yet be
// wiped from the disk, with the reason.
std::string not_wiped_message(const std::string& reason);

// Locked or unlocked → unlocked. No length check on the passphrase.
Status vault_unlock(Store& store, std::string_view passphrase);

// Empties the key slot when a vault exists; never fails.
Status vault_lock(Store& store);

// Re-wraps the same data key under `new_passphrase` with a fresh salt and the store's costs,
// and leaves the vault unlocked. The old passphrase is checked before the new one's length.
Status vault_change(Store& store, std::string_view old_passphrase, std::string_view new_passphrase);

// Locked or unlocked → off: opens every clip, snippet and picture file again and deletes the
// record. A row whose plain hash another row already holds gets "{hash}#{id}" instead:
// unique, and never equal to a captured hash, so no row is left sealed or merged away and a
// later capture of that content finds the row that kept the plain hash. A row without a
// cipher keeps its text and preview; its hash is recomputed only when it is not already in
// plain form. Plain picture files are written as each row is opened and sealed files removed
// after the commit, so a failed run leaves the sealed files (readable with the key) and any
// plain files written.
Status vault_disable(Store& store, std::string_view passphrase);

}  // namespace fen
