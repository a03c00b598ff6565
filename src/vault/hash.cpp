#include "vault/hash.hpp"

#include <openssl/evp.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>

namespace fen {

// SHA-256 comes from OpenSSL's libcrypto, which uses the processor's SHA extensions where
// present: a picture's 8 MB of pixels hash in a few milliseconds instead of over twenty.
// Everything else of the vault stays with libsodium.
namespace {

constexpr size_t kDigestBytes = 32;

std::string hex(const uint8_t* digest) {
    static const char* digits = "0123456789abcdef";
    std::string out(64, '0');
    for (size_t i = 0; i < kDigestBytes; ++i) {
        out[2 * i] = digits[digest[i] >> 4];
        out[2 * i + 1] = digits[digest[i] & 15];
    }
    return out;
}

struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// The digest of the pieces one after the other. SHA-256 cannot fail on valid input; a failure
// here means the library is broken (or out of memory), and no hash is better than a wrong one.
std::string digest_hex(std::initializer_list<std::span<const uint8_t>> pieces) {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
    for (const auto& piece : pieces) ok = ok && EVP_DigestUpdate(ctx.get(), piece.data(), piece.size()) == 1;
    ok = ok && EVP_DigestFinal_ex(ctx.get(), digest, &length) == 1 && length == kDigestBytes;
    if (!ok) std::abort();
    return hex(digest);
}

std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    auto* ctx = static_cast<EVP_MD_CTX*>(ctx_);
    if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) std::abort();
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Sha256::update(std::span<const uint8_t> bytes) {
    if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size()) != 1) std::abort();
}

std::string Sha256::hex() {
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), digest, &length) != 1 || length != kDigestBytes)
        std::abort();
    return fen::hex(digest);
}

std::string picture_digest(const Picture& picture) {
    return picture.digest.empty() ? sha256_hex(picture.rgba) : picture.digest;
}

std::string sha256_hex(std::span<const uint8_t> bytes) {
    return digest_hex({bytes});
}

std::string sha256_hex(std::string_view bytes) { return sha256_hex(bytes_of(bytes)); }

std::string keyed_hash(std::span<const uint8_t, kKeyBytes> key, std::string_view plain) {
    return "v:" + digest_hex({key, bytes_of(plain)});
}

std::string clip_hash_of_digest(char letter, std::string_view digest, const KeySlot& key) {
    std::string plain = std::string(1, letter) + ":" + std::string(digest);
    if (!key.full()) return plain;
    return keyed_hash(key.key(), plain);
}

std::string clip_hash(char letter, std::span<const uint8_t> content, const KeySlot& key) {
    return clip_hash_of_digest(letter, sha256_hex(content), key);
}

std::string clip_hash(char letter, std::string_view content, const KeySlot& key) {
    return clip_hash(letter, bytes_of(content), key);
}

}  // namespace fen
