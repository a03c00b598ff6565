#pragma once
// The names of folders and snippets and the snippets' keywords while the vault is on ("Bank
// passwords" says enough on its own). Each is sealed under the data key and kept as the base64
// text of its sealed blob in its own text column, so that the columns and their constraints
// stay as they are: the random nonce makes every stored name different, and a folder name's
// uniqueness is checked on the opened names instead.
#include <span>
#include <string>
#include <string_view>

#include "store/store.hpp"
#include "store/vault_state.hpp"
#include "vault/key_slot.hpp"

namespace fen {

// The stored form of a name under the key.
std::string seal_name(std::span<const uint8_t, kKeyBytes> key, std::string_view name);

// The name as the user gave it: with the vault off the stored text itself; while locked,
// nothing for a sealed name; unlocked, the opened name. A name kept plain before names were
// sealed (which the next unlock seals) is given as it is.
std::string open_name(const Store& store, VaultState state, const std::string& stored);

// Whether a stored text is a sealed name under this key.
bool is_sealed_name(std::span<const uint8_t, kKeyBytes> key, const std::string& stored);

// Seals every folder name and snippet name and keyword not sealed yet; part of turning the vault
// on, and of unlocking a vault whose names were kept plain. The caller holds the store lock and,
// for the first, the transaction.
Status seal_names(Db& db, std::span<const uint8_t, kKeyBytes> key);

// Opens them all again, as the vault is turned off; a name that does not open stays as it is.
Status open_names(Db& db, std::span<const uint8_t, kKeyBytes> key);

}  // namespace fen
