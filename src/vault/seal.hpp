#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "vault/key_slot.hpp"

namespace fen {

constexpr const char* kUndecryptable = "This item couldn't be decrypted";
constexpr size_t kNonceBytes = 24;
constexpr size_t kTagBytes = 16;
constexpr size_t kSealOverhead = kNonceBytes + kTagBytes;

// XChaCha20-Poly1305 (IETF) with a fresh random nonce: nonce | ciphertext | tag.
std::vector<uint8_t> seal(std::span<const uint8_t, kKeyBytes> key, std::span<const uint8_t> plaintext);
std::vector<uint8_t> seal(std::span<const uint8_t, kKeyBytes> key, std::string_view plaintext);
// Opens a blob; fails with kUndecryptable when it is short or does not authenticate.
Result<std::vector<uint8_t>> unseal(std::span<const uint8_t, kKeyBytes> key, std::span<const uint8_t> blob);

}  // namespace fen
