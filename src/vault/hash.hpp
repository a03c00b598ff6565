#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/picture.hpp"
#include "vault/key_slot.hpp"

namespace fen {

// The 64 lower-case hexadecimal digits of the SHA-256 digest.
std::string sha256_hex(std::span<const uint8_t> bytes);
std::string sha256_hex(std::string_view bytes);

// SHA-256 over bytes handed over piece by piece, for content still being made.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(std::span<const uint8_t> bytes);
    // The digest of everything handed over, as sha256_hex gives it. Once only.
    std::string hex();

private:
    void* ctx_;
};

// The digest of a picture's pixels: the one its decoder worked out alongside, else sha256_hex.
std::string picture_digest(const Picture& picture);

// The content hash of a clip: "t:" (text) or "i:" (picture) and the digest of the content
// bytes; while the key slot is full, "v:" and the digest of the data key followed by that
// plain form, so that a stored hash reveals nothing about sealed content.
std::string clip_hash(char letter, std::span<const uint8_t> content, const KeySlot& key);
std::string clip_hash(char letter, std::string_view content, const KeySlot& key);
// The same from the content's digest (sha256_hex) worked out before.
std::string clip_hash_of_digest(char letter, std::string_view digest, const KeySlot& key);
// The keyed form of a plain hash text.
std::string keyed_hash(std::span<const uint8_t, kKeyBytes> key, std::string_view plain);

}  // namespace fen
