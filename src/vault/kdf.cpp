#include "vault/kdf.hpp"

#include <sodium.h>

#include <cerrno>
#include <system_error>

namespace fen {

bool kdf_params_usable(size_t salt_bytes, uint32_t m_cost, uint32_t t_cost) {
    // Argon2id accepts salts of 8 bytes and more, but libsodium's interface reads exactly 16.
    static_assert(kSaltBytes == crypto_pwhash_argon2id_SALTBYTES);
    static_assert(uint64_t{kMinMemoryKiB} * 1024 == crypto_pwhash_argon2id_MEMLIMIT_MIN);
    static_assert(kMinPasses == crypto_pwhash_argon2id_OPSLIMIT_MIN);
    if (salt_bytes != kSaltBytes) return false;
    if (m_cost < kMinMemoryKiB || m_cost > kMaxMemoryKiB) return false;
    if (t_cost < kMinPasses) return false;
    return uint64_t{m_cost} * t_cost <= kMaxWorkKiB;
}

Result<Key> derive_kek(std::string_view passphrase, std::span<const uint8_t> salt, uint32_t m_cost, uint32_t t_cost) {
    if (!kdf_params_usable(salt.size(), m_cost, t_cost)) return fail("The key derivation settings are out of range");
    if (sodium_init() < 0) return fail("The cryptography library could not start");
    // Derived straight into the result so that no stray copy of the key is left behind.
    Result<Key> kek{Key{}};
    errno = 0;
    if (crypto_pwhash(kek->data(), kek->size(), passphrase.data(), passphrase.size(), salt.data(), t_cost,
                      size_t{m_cost} * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        sodium_memzero(kek->data(), kek->size());
        // With the parameters checked above, running out of memory is the one way left to fail.
        return fail(std::error_code(errno ? errno : ENOMEM, std::generic_category()).message());
    }
    return kek;
}

}  // namespace fen
