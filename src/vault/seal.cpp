/*
 * Encrypts and authenticates bytes into one self-contained blob and opens such blobs again. The
 * nonce is stored in front, where unseal reads it back, so both must keep to the same layout.
 */
#include "vault/seal.hpp"

#include <sodium.h>

namespace fen {

std::vector<uint8_t> seal(std::span<const uint8_t, kKeyBytes> key, std::span<const uint8_t> plaintext) {
    // A static is initialised once, even when several threads seal their first blob together.
    static const int ready = sodium_init();
    (void)ready;
    // A 32-byte key becomes 24 + 32 + 16 = 72 bytes.
    std::vector<uint8_t> blob(plaintext.size() + kSealOverhead);
    randombytes_buf(blob.data(), kNonceBytes);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(blob.data() + kNonceBytes, &written, plaintext.data(),
                                               plaintext.size(), nullptr, 0, nullptr, blob.data(), key.data());
    return blob;
}

std::vector<uint8_t> seal(std::span<const uint8_t, kKeyBytes> key, std::string_view plaintext) {
    return seal(key, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(plaintext.data()), plaintext.size()));
}

Result<std::vector<uint8_t>> unseal(std::span<const uint8_t, kKeyBytes> key, std::span<const uint8_t> blob) {
    // Even an empty plaintext seals to 40 bytes; with fewer, the subtraction below would wrap
    // around.
    if (blob.size() < kSealOverhead) return fail(kUndecryptable);
    std::vector<uint8_t> plain(blob.size() - kSealOverhead);
    unsigned long long written = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &written, nullptr, blob.data() + kNonceBytes,
                                                   blob.size() - kNonceBytes, nullptr, 0, blob.data(),
                                                   key.data()) != 0) {
        return fail(kUndecryptable);
    }
    return plain;
}

}  // namespace fen
