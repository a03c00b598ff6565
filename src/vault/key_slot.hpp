#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace fen {

constexpr size_t kKeyBytes = 32;
using Key = std::array<uint8_t, kKeyBytes>;

// Holds the vault's data key while the vault is unlocked. The bytes live in memory that is
// locked against swapping and guarded (libsodium's secure allocation) and are wiped when
// the slot is emptied.
class KeySlot {
public:
    KeySlot();
    ~KeySlot();
    KeySlot(const KeySlot&) = delete;
    KeySlot& operator=(const KeySlot&) = delete;

    bool full() const { return full_; }
    // The key; only meaningful while full().
    std::span<const uint8_t, kKeyBytes> key() const;
    void fill(std::span<const uint8_t, kKeyBytes> key);
    // Wipes the key.
    void clear();

private:
    uint8_t* bytes_;
    bool full_ = false;
};

}  // namespace fen
