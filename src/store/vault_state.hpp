#pragma once
#include <optional>

#include "base/error.hpp"
#include "store/db.hpp"
#include "store/store.hpp"
#include "vault/record.hpp"

namespace fen {

// The "vault" row; none when it is missing, unreadable or the database fails.
std::optional<VaultRecord> load_vault_record(Db& db);
// Writes the "vault" row, replacing an existing one.
Status save_vault_record(Db& db, const VaultRecord& record);

enum class VaultState { Off, Locked, Unlocked };

// "off", "locked" or "unlocked".
const char* vault_state_text(VaultState state);
// Read from the database on every call; without a readable record the vault is off whatever
// the key slot holds.
VaultState vault_state(Store& store);

}  // namespace fen
