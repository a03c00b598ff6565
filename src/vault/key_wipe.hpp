#pragma once
#include <sodium.h>

#include "vault/key_slot.hpp"

namespace fen {

// Wipes a working copy of a key when its scope ends, on every way out, so that the data key
// lingers nowhere but in the key slot.
class KeyWipe {
public:
    explicit KeyWipe(Key& key) : key_(key) {}
    ~KeyWipe() { sodium_memzero(key_.data(), key_.size()); }
    KeyWipe(const KeyWipe&) = delete;
    KeyWipe& operator=(const KeyWipe&) = delete;

private:
    Key& key_;
};

}  // namespace fen
