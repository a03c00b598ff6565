#include "vault/hash.hpp"

#include <sodium.h>

namespace fen {

namespace {
std::string hex(const uint8_t* digest) {
    static const char* digits = "0123456789abcdef";
    std::string out(64, '0');
    for (size_t i = 0; i < 32; ++i) {
        out[2 * i] = digits[digest[i] >> 4];
        out[2 * i + 1] = digits[digest[i] & 15];
    }
    return out;
}
}  // namespace

std::string sha256_hex(std::span<const uint8_t> bytes) {
    uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    return hex(digest);
}

std::string sha256_hex(std::string_view bytes) {
    return sha256_hex(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::string keyed_hash(std::span<const uint8_t, kKeyBytes> key, std::string_view plain) {
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    crypto_hash_sha256_update(&state, key.data(), key.size());
    crypto_hash_sha256_update(&state, reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
    uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return "v:" + hex(digest);
}

std::string clip_hash(char letter, std::span<const uint8_t> content, const KeySlot& key) {
    std::string plain = std::string(1, letter) + ":" + sha256_hex(content);
    if (!key.full()) return plain;
    return keyed_hash(key.key(), plain);
}

std::string clip_hash(char letter, std::string_view content, const KeySlot& key) {
    return clip_hash(letter, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(content.data()), content.size()),
                     key);
}

}  // namespace fen
