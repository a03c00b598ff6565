/*
 * Keeps one key in guarded libsodium memory that is inaccessible while empty and read-only while
 * full; fill and clear make it writable only for the change.
 */
#include "vault/key_slot.hpp"

#include <sodium.h>

#include <cstring>
#include <new>

namespace fen {

KeySlot::KeySlot() {
    if (sodium_init() < 0) throw std::bad_alloc();
    bytes_ = static_cast<uint8_t*>(sodium_malloc(kKeyBytes));
    if (!bytes_) throw std::bad_alloc();
    sodium_memzero(bytes_, kKeyBytes);
    sodium_mprotect_noaccess(bytes_);
}

KeySlot::~KeySlot() { sodium_free(bytes_); }

// The span points into the slot itself, so reading through it while the slot is empty faults.
std::span<const uint8_t, kKeyBytes> KeySlot::key() const {
    return std::span<const uint8_t, kKeyBytes>(bytes_, kKeyBytes);
}

void KeySlot::fill(std::span<const uint8_t, kKeyBytes> key) {
    sodium_mprotect_readwrite(bytes_);
    std::memmove(bytes_, key.data(), kKeyBytes);
    sodium_mprotect_readonly(bytes_);
    full_ = true;
}

void KeySlot::clear() {
    sodium_mprotect_readwrite(bytes_);
    sodium_memzero(bytes_, kKeyBytes);
    sodium_mprotect_noaccess(bytes_);
    full_ = false;
}

}  // namespace fen
