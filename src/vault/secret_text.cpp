#include "vault/secret_text.hpp"

#include <sodium.h>

#include <cstring>

namespace fen {

SecretText::~SecretText() { clear(); }

bool SecretText::hold(std::string_view text) {
    clear();
    if (sodium_init() < 0) return false;
    // One byte more, so that an empty text still has memory of its own.
    auto* bytes = static_cast<uint8_t*>(sodium_malloc(text.size() + 1));
    if (!bytes) return false;
    std::memcpy(bytes, text.data(), text.size());
    bytes[text.size()] = 0;
    bytes_ = bytes;
    size_ = text.size();
    close();
    return true;
}

void SecretText::clear() {
    // sodium_free wipes the memory before it gives it back.
    if (bytes_) sodium_free(bytes_);
    bytes_ = nullptr;
    size_ = 0;
}

void SecretText::open() const { sodium_mprotect_readonly(bytes_); }
void SecretText::close() const { sodium_mprotect_noaccess(bytes_); }

}  // namespace fen
