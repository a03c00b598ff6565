#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "base/error.hpp"
#include "vault/key_slot.hpp"

namespace fen {

// The stored descriptor of a vault: the salt and the wrapped data key in base64, and the
// Argon2id costs the record was made with. Field order is the key order of the JSON.
struct VaultRecord {
    std::string salt;
    std::string wrapped;
    uint32_t m_cost = 0;  // KiB
    uint32_t t_cost = 0;

    bool operator==(const VaultRecord&) const = default;
};

enum class VaultError { WrongPassphrase, PassphraseTooShort, Undecryptable };

// The sentence shown to the user for each failure.
const char* vault_error_message(VaultError error);
inline Error to_error(VaultError error) { return Error{vault_error_message(error)}; }

template <class T>
using VaultResult = tl::expected<T, VaultError>;

// Compact JSON with the keys salt, wrapped, m_cost, t_cost in that order.
std::string write_vault_record(const VaultRecord& record);
// None when the text is not a JSON object holding each of the four keys exactly once, the
// two strings as strings and the two costs as whole numbers from 0 to 4294967295. Other keys
// are ignored.
std::optional<VaultRecord> read_vault_record(std::string_view json);

// A new record wrapping `data_key` under a passphrase with a fresh random salt. The caller
// checks the passphrase's length first. Fails only when the costs are unusable or the key
// derivation cannot get its memory.
Result<VaultRecord> make_vault_record(std::string_view passphrase, std::span<const uint8_t, kKeyBytes> data_key,
                                      uint32_t m_cost, uint32_t t_cost);

// The data key, using the record's own costs. Bad base64, or salt and costs that our Argon2id
// cannot run with, give Undecryptable; a wrapped key that does not open gives
// WrongPassphrase. The caller should wipe the returned key once it sits in the key slot.
VaultResult<Key> unwrap_data_key(const VaultRecord& record, std::string_view passphrase);

}  // namespace fen
