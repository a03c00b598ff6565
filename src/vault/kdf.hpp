#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "base/error.hpp"
#include "vault/key_slot.hpp"

namespace fen {

// Salt length of the records we write; the only one libsodium's Argon2id interface takes.
constexpr size_t kSaltBytes = 16;
// Bounds on a record's costs. Argon2id itself needs at least 8 KiB and one pass. The upper
// bounds are ours: a record from elsewhere must not make unlocking swallow the machine's
// memory or hold the store lock for minutes, so we stop at libsodium's strongest preset
// (1 GiB, 4 passes) measured as memory and as total work.
constexpr uint32_t kMinMemoryKiB = 8;
constexpr uint32_t kMaxMemoryKiB = 1024 * 1024;
constexpr uint32_t kMinPasses = 1;
constexpr uint64_t kMaxWorkKiB = uint64_t{kMaxMemoryKiB} * 4;  // m_cost × t_cost

// Whether derive_kek can run with these parameters.
bool kdf_params_usable(size_t salt_bytes, uint32_t m_cost, uint32_t t_cost);

// The key-encryption key: Argon2id v1.3, parallelism 1, 32-byte tag, the passphrase's UTF-8
// bytes as typed as password, no secret and no associated data. m_cost is in KiB. Fails,
// without running, when kdf_params_usable says no, and when the memory cannot be had.
Result<Key> derive_kek(std::string_view passphrase, std::span<const uint8_t> salt, uint32_t m_cost, uint32_t t_cost);

}  // namespace fen
