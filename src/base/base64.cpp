#include "base/base64.hpp"

#include <sodium.h>

namespace fen {

namespace {
constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
}

std::string base64_encode(std::span<const uint8_t> bytes) {
    // sodium_base64_ENCODED_LEN counts the terminating NUL.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), kVariant), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), kVariant);
    out.pop_back();
    return out;
}

Result<std::vector<uint8_t>> base64_decode(std::string_view text) {
    std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
    size_t length = 0;
    // Without an end pointer libsodium rejects input that it cannot consume whole, so trailing
    // garbage fails instead of being silently ignored.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr, kVariant) != 0) {
        return fail("The text is not valid base64");
    }
    out.resize(length);
    return out;
}

}  // namespace fen
